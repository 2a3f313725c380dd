// dlgNumberOfObservations: the three ways of treating cohorts with too few observations.
#include "ui/session/dlgNumberOfObservations.h"

#include "app/bmHelpLinks.h"
#include "platform/Prompter.h"
#include "ui/session/detail/bmModalPrompt.h"
#include "session/bmSession.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Builds a modal question with three radio buttons and stores the answer in the session as a
// number from 0 to 2. The option's current value picks the button checked at the start. Ok runs
// accept(), which writes the index of the checked button and closes the dialog, while Cancel goes
// to reject() and leaves the option alone. A null session is allowed: the dialog then starts on
// the first choice and stores nothing.
dlgNumberOfObservations::dlgNumberOfObservations(const BmVector<NumOfObs>& summary, int iMaxBM, int iMinBM,
                                                 bmSession* pSession, QWidget* parent)
    : QDialog(parent), m_summary(summary), m_iMaxBM(iMaxBM), m_iMinBM(iMinBM), m_pSession(pSession)
{
    setObjectName(QStringLiteral("dlgNumberOfObservations"));
    setWindowTitle(QStringLiteral("Unequal Number of Observations"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("Bendmark detected cohorts with fewer observations than recommended to run with a "
                                           "setting of %1 maximum Bendmarks.  Please choose how you would like Bendmark to "
                                           "handle these cohorts.").arg(iMaxBM), this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* box = new QGroupBox(QStringLiteral("Maximum Bendmark Adjustment"), this);
    auto* boxLayout = new QVBoxLayout(box);
    // The order is part of the stored data: a text's position here is the value written to
    // TOO_FEW_OBS_OPTION, so reordering the texts would change what already stored settings mean.
    const QString texts[3] = {
        QStringLiteral("Use the recommened default maximum number of bendmarks for all cohorts"),
        QStringLiteral("Lower the maximum number of bendmarks to the number closest to %1 (Note: This could result in using a "
                       "maximum number of bendmarks that is higher than the recommended default setting)").arg(iMaxBM),
        QStringLiteral("Do not execute cohorts that do not have enough observations to meet the default recommendations for a "
                       "maximum of %1 bendmarks").arg(iMaxBM),
    };
    const int iCurrent = pSession ? pSession->GetInt(bmSession::TOO_FEW_OBS_OPTION) : 0;
    for (int i = 0; i < 3; ++i) {
        m_choices[i] = new QRadioButton(texts[i], box);
        m_choices[i]->setObjectName(QStringLiteral("rdoChoice%1").arg(i));
        m_choices[i]->setAccessibleName(texts[i]);
        // The buttons share the parent box, which makes them exclusive: checking one clears the
        // others, so one index at most is stored.
        m_choices[i]->setChecked(i == iCurrent);
        boxLayout->addWidget(m_choices[i]);
    }
    // A stored value outside 0 to 2, such as 5, matches no button in the loop, so the first is
    // checked to keep the question from opening without an answer.
    if (iCurrent < 0 || iCurrent > 2) m_choices[0]->setChecked(true);
    layout->addWidget(box);
    auto* note = new QLabel(QStringLiteral("If you want to continue the analysis, please press the Ok button. If you wish to "
                                           "cancel the analysis, please press the Cancel button."), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* learn = new QLabel(QStringLiteral("Learn more about these options"), this);
    layout->addWidget(learn);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    layout->addLayout(buttons);
    // accept() is virtual, so connecting to the base class's slot still runs the override below,
    // which saves the choice.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { LoadHelpPage(33); });
    // Fixes only the starting width; the height is what the layout asks for with its texts.
    resize(520, sizeHint().height());
}

void dlgNumberOfObservations::accept()
{
    // The choice is written before the dialog closes, so a caller that sees OK can read the new
    // value from the session at once.
    for (int i = 0; i < 3; ++i)
        if (m_choices[i]->isChecked() && m_pSession) m_pSession->SetInt(bmSession::TOO_FEW_OBS_OPTION, i);
    QDialog::accept();
}

bool dlgNumberOfObservations::Ask() { return bmSessionUi::AskModal(*this, PromptOk); }
