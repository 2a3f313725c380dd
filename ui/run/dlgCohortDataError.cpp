// The cohort error dialog of the session window's own cohort check.
#include "ui/run/dlgCohortDataError.h"

#include "ui/run/detail/ErrorGrid.h"

#include "platform/Prompter.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace bm_ui_run_detail;

// Builds and runs a modal list of cohort errors whose one outcome is a refusal. Show describes the
// dialog to the prompter and hands over a callback that constructs and executes it; the
// constructor fills the grid completely, so no call is needed between construction and exec. The
// saving flag picks the wording, in the window and in the prompt request alike. The dialog keeps a
// reference to the caller's cohort vector, which therefore has to outlive it.
dlgCohortDataError::dlgCohortDataError(const BmVector<bmCohort>& cohortsWithErrors, bool bSaving, QWidget* parent)
    : QDialog(parent), m_cohorts(cohortsWithErrors)
{
    setWindowTitle(QStringLiteral("Cohort Errors"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Issues Found in Cohort Data"), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    layout->addWidget(title);
    m_message = new QLabel(bSaving ? QStringLiteral("The following issues were found in the cohort data.  Bendmark "
                                                    "cannot save this session until these issues are resolved.")
                                   : QStringLiteral("The following issues were found in the cohort data.  Bendmark "
                                                    "cannot run this session until these issues are resolved."),
                           this);
    m_message->setObjectName(QStringLiteral("lblErrorType"));
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    m_grid = MakeTextGrid(this, m_model, {QStringLiteral("Type"), QStringLiteral("Description")}, {200, 400});
    m_grid->setObjectName(QStringLiteral("dgvCohortErrorList"));
    m_grid->setMinimumHeight(220);
    layout->addWidget(m_grid, 1);
    // A cohort with three messages gives three rows, each repeating the cohort's label; a cohort
    // without messages gives none.
    for (const bmCohort& cohort : m_cohorts)
        for (int i = 0; i < cohort.GetNumErrorMessages(); ++i)
            AddTextRow(m_model, QString::fromUtf8(cohort.GetFullCohortFormat().GetCString()),
                       QString::fromUtf8(cohort.GetErrorMessage(i).GetCString()));
    FitRows(m_grid, 1.0);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_close = new QPushButton(QStringLiteral("&Close"), this);
    m_close->setDefault(true);
    // The button rejects, as Escape does in a QDialog, so no path through this dialog accepts.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    resize(660, 380);
}

void dlgCohortDataError::showEvent(QShowEvent* event)
{
    // Without a parent, as when Show creates the dialog, no position is set here.
    if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
    QDialog::showEvent(event);
}

int dlgCohortDataError::Show(const BmVector<bmCohort>& cohortsWithErrors, bool bSaving)
{
    PromptRequest request;
    request.kind = PromptKind::Dialog;
    request.dialog = QStringLiteral("dlgCohortDataError");
    request.title = QStringLiteral("Cohort Errors");
    request.text = bSaving ? QStringLiteral("Bendmark cannot save this session until these issues are resolved.")
                           : QStringLiteral("Bendmark cannot run this session until these issues are resolved.");
    request.buttons = PromptCancel;
    request.defaultButton = PromptCancel;
    // The callback captures the arguments by reference, so it is valid only until Show returns.
    // The result of exec is dropped: however the dialog was closed, the answer is Cancel.
    Prompter::Current().RunDialog(request, [&] {
        dlgCohortDataError dialog(cohortsWithErrors, bSaving);
        dialog.exec();
        return static_cast<int>(PromptCancel);
    });
    return PromptCancel;
}
