// dlgEmpQJumpWarning: message and the two answers.
#include "app/dlgEmpQJumpWarning.h"

#include "app/detail/DialogParts.h"
#include "app/detail/DialogPrompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Tells the user that the empirical-quantile interval does not go with a kind of model and asks
// whether to run with the parametric method instead. Ask and the constructor both take the message
// from TextFor, so the prompter's request and the dialog carry the same words.
const char* const dlgEmpQJumpWarning::kTitle = "Empirical Quantile Method Cannot Be Used";

QString dlgEmpQJumpWarning::TextFor(const QString& kind)
{
    // kind goes in twice, each time after "the", so it must be a noun phrase without an article,
    // such as "spatial model".
    return QStringLiteral("The Empirical Quantile Confidence Interval option cannot be used with the ") + kind +
           QStringLiteral(" at this time.\n\n\nTo run this session with the ") + kind +
           QStringLiteral(" you must use the Parametric method for calculating confidence intervals.");
}

dlgEmpQJumpWarning::dlgEmpQJumpWarning(const QString& modelKind, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromLatin1(kTitle));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bm_app_detail::MessageLabel(TextFor(modelKind), this), 1);
    QHBoxLayout* buttons = bm_app_detail::ButtonRow(layout);
    bm_app_detail::AddButton(buttons, QStringLiteral("&Execute Using Parametric Method"), this, true);
    bm_app_detail::AddButton(buttons, QStringLiteral("&Cancel, Do Not Execute"), this, false);
}

int dlgEmpQJumpWarning::Ask(const QString& modelKind)
{
    // Closing the window without a button rejects it and so gives PromptCancel.
    return bm_app_detail::AskDialog("dlgEmpQJumpWarning", QString::fromLatin1(kTitle), TextFor(modelKind),
                                    PromptOk | PromptCancel, PromptCancel,
                                    [&] { return bm_app_detail::ButtonOf(dlgEmpQJumpWarning(modelKind).exec()); });
}
