// dlgEmpQJumpWarning: message and the two answers.
#include "app/dlgEmpQJumpWarning.h"

#include "app/detail/DialogPrompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

const char* const dlgEmpQJumpWarning::kTitle = "Empirical Quantile Method Cannot Be Used";

QString dlgEmpQJumpWarning::TextFor(const QString& kind)
{
    return QStringLiteral("The Empirical Quantile Confidence Interval option cannot be used with the ") + kind +
           QStringLiteral(" at this time.\n\n\nTo run this session with the ") + kind +
           QStringLiteral(" you must use the Parametric method for calculating confidence intervals.");
}

dlgEmpQJumpWarning::dlgEmpQJumpWarning(const QString& modelKind, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromLatin1(kTitle));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(TextFor(modelKind), this);
    text->setWordWrap(true);
    text->setMinimumWidth(420);
    layout->addWidget(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* run = new QPushButton(QStringLiteral("&Execute Using Parametric Method"), this);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel, Do Not Execute"), this);
    connect(run, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(run);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

int dlgEmpQJumpWarning::Ask(const QString& modelKind)
{
    return bm_app_detail::AskDialog("dlgEmpQJumpWarning", QString::fromLatin1(kTitle), TextFor(modelKind),
                                    PromptOk | PromptCancel, PromptCancel,
                                    [&] { return bm_app_detail::ButtonOf(dlgEmpQJumpWarning(modelKind).exec()); });
}
