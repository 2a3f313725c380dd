// dlgEmpQFSMNag: three answers and two checks.
#include "app/dlgEmpQFSMNag.h"

#include "app/detail/DialogPrompt.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Asks how an empirical-quantile run shall go and returns one of three answers plus two check box
// states. Ask runs the dialog through the prompter; a button click goes to Choose, which stores
// the answer and closes the window, and Ask then reads the answer and the checks from the closed
// dialog. The answer travels as the int value of EmpQFSMOResult, not as a prompt button.
const char* const dlgEmpQFSMNag::kTitle = "Empirical Quantile Method -  Final Selected Model Only";

dlgEmpQFSMNag::dlgEmpQFSMNag(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromLatin1(kTitle));
    auto* layout = new QVBoxLayout(this);
    const char* const captions[3] = {"&Execute Using EmpQ For FSM Only", "E&xecute Using EmpQ For All Models",
                                     "&Cancel, Do Not Execute"};
    for (int i = 0; i < 3; ++i) {
        m_buttons[i] = new QPushButton(QString::fromLatin1(captions[i]), this);
        // The index is the enum value, so the captions must keep the enum's order: i = 1 is the
        // "All Models" button and EMPQ_ALL_MODELS.
        const auto result = static_cast<EmpQFSMOResult>(i);
        connect(m_buttons[i], &QPushButton::clicked, this, [this, result] { Choose(result); });
        layout->addWidget(m_buttons[i]);
    }
    m_nag = new QCheckBox(QStringLiteral("Do not show this message in future."), this);
    m_default = new QCheckBox(
        QStringLiteral("Always use Final Selected Model Only option when using Empirical Quantile method"), this);
    layout->addWidget(m_nag);
    layout->addWidget(m_default);
}

bool dlgEmpQFSMNag::GetNagCheck() const { return m_nag->isChecked(); }

bool dlgEmpQFSMNag::GetSetDefault() const { return m_default->isChecked(); }

void dlgEmpQFSMNag::Choose(EmpQFSMOResult result)
{
    // Accept or reject alone could not tell the two execute answers apart, so the answer is kept
    // here.
    m_result = result;
    if (result == EMPQ_CANCEL)
        reject();
    else
        accept();
}

EmpQFSMOResult dlgEmpQFSMNag::Ask(bool& nagCheck, bool& setDefault)
{
    nagCheck = false;
    setDefault = false;
    const int answer = bm_app_detail::AskDialog("dlgEmpQFSMNag", QString::fromLatin1(kTitle), QString(),
                                                PromptOk | PromptCancel, EMPQ_CANCEL, [&] {
                                                    dlgEmpQFSMNag dialog;
                                                    dialog.exec();
                                                    // Read whichever way the dialog closed, so the
                                                    // checks can come back set together with
                                                    // EMPQ_CANCEL.
                                                    nagCheck = dialog.GetNagCheck();
                                                    setDefault = dialog.GetSetDefault();
                                                    return static_cast<int>(dialog.GetResult());
                                                });
    // A number outside 0 to 2, such as 4, becomes EMPQ_CANCEL and so does not start a run.
    return (answer >= EMPQ_FSM_ONLY && answer <= EMPQ_CANCEL) ? static_cast<EmpQFSMOResult>(answer) : EMPQ_CANCEL;
}
