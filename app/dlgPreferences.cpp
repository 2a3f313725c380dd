// The preferences dialog over the shared option rules.
#include "app/dlgPreferences.h"

#include "app/bmErrorDisplay.h"
#include "app/bmGuardedHandler.h"
#include "app/bmHelpLinks.h"
#include "app/bmOptions.h"
#include "app/bmRegistry.h"
#include "app/detail/DialogParts.h"
#include "app/detail/DialogPrompt.h"
#include "app/frmMain.h"
#include "foundation/BmException.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace bm_app_detail;

// Lets the user edit the splash screen choice, the default data directory and the thread limit.
// Showing the dialog fills the controls from the settings; Save hands them to bmOptions and closes
// the window only if that succeeds. The thread count also lives in giNumberOfThreads: Show gives
// it the main window's number, a successful save replaces it, and Show writes it back to the main
// window on OK.
dlgPreferences::dlgPreferences(int numberOfThreads, QWidget* parent)
    : QDialog(parent), giNumberOfThreads(numberOfThreads)
{
    setWindowTitle(QStringLiteral("Options"));
    auto* layout = new QVBoxLayout(this);
    m_splash = new QCheckBox(QStringLiteral("Display Splashscreen on startup"), this);
    layout->addWidget(m_splash);
    layout->addWidget(new QLabel(QStringLiteral("Default data directory"), this));
    auto* dirRow = new QHBoxLayout;
    m_directory = new QLineEdit(this);
    m_directory->setAccessibleName(QStringLiteral("Default user data directory"));
    m_directory->setMinimumWidth(320);
    auto* browse = new QPushButton(QStringLiteral("&Browse"), this);
    dirRow->addWidget(m_directory, 1);
    dirRow->addWidget(browse);
    layout->addLayout(dirRow);
    auto* threadRow = new QHBoxLayout;
    threadRow->addWidget(new QLabel(QStringLiteral("Maximum Number of Threads:"), this));
    m_threads = new QComboBox(this);
    m_threads->setAccessibleName(QStringLiteral("Maximum number of threads"));
    threadRow->addWidget(m_threads);
    threadRow->addStretch(1);
    layout->addLayout(threadRow);
    auto* nags = new QPushButton(QStringLiteral("&Turn on all Bendmark warning messages"), this);
    layout->addWidget(nags);
    QHBoxLayout* row = ButtonRow(layout);
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    // ButtonRow has put a stretch at index 0; inserting Help before it keeps Help at the left edge
    // while Save and Cancel stay at the right.
    row->insertWidget(0, help);
    // Not made with AddButton, whose button would close the dialog at once; here the dialog must
    // stay open when OnOkClick() returns false.
    auto* save = new QPushButton(QStringLiteral("&Save"), this);
    row->addWidget(save);
    AddButton(row, QStringLiteral("&Cancel"), this, false);
    connect(save, &QPushButton::clicked, this, Guarded("save clicked", "dlgPreferences", [this]() {
                if (OnOkClick()) accept();
            }));
    connect(nags, &QPushButton::clicked, this,
            Guarded("OnTurnOnNagsClick()", "dlgPreferences", [this] { OnTurnOnNagsClick(); }));
    connect(help, &QPushButton::clicked, this, Guarded("help clicked", "dlgPreferences", []() { LoadHelpPage(22); }));
    connect(browse, &QPushButton::clicked, this, Guarded("browse clicked", "dlgPreferences", [this]() {
                const QString folder =
                    Prompter::Current().Folder(QStringLiteral("Default data directory"), m_directory->text());
                // With an empty answer the path already in the field stays. On Windows a folder
                // C:/data is entered as C:\data.
                if (!folder.isEmpty()) m_directory->setText(QDir::toNativeSeparators(folder));
            }));
}

void dlgPreferences::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

// Runs on each show, so edits given up with Cancel do not come back when the same object is shown
// again. If a read fails, the error is displayed and the controls not yet filled keep what they
// had.
void dlgPreferences::FormActivate()
try {
    bmRegistry settings;
    m_splash->setChecked(settings.GetNagOption(bmOptions::kNagSplash));
    m_directory->setText(bmOptions::StoredDataDirectory());
    bmOptions::FillThreadList(m_threads, giNumberOfThreads);
} catch (BmException& e) {
    e.AddCallpath("FormActivate()", "TfrmPreferences");
    DisplayBasisException(e);
}

bool dlgPreferences::OnOkClick()
try {
    // Counts the list as starting at one thread: index 0 is 1, index 3 is 4.
    const int threads = m_threads->currentIndex() + 1;
    if (!bmOptions::SaveOptions(m_directory->text(), m_splash->isChecked(), threads)) return false;
    // Reached only after the save went through, so a refused save leaves the old count for Show().
    giNumberOfThreads = threads;
    return true;
} catch (BmException& e) {
    e.AddCallpath("OnOkClick()", "frmPreferences");
    DisplayBasisException(e);
    return false;
}

// Acts at once, without waiting for Save, and passes the splash box as it stands now, saved or
// not. Cancel does not take it back.
void dlgPreferences::OnTurnOnNagsClick()
try {
    bmOptions::TurnOnAllNagWarnings(m_splash->isChecked());
} catch (BmException& e) {
    e.AddCallpath("OnTurnOnNagsClick()", "TdlgPreferences");
    DisplayBasisException(e);
}

// The count starts as the main window's own, so a prompter that answers OK without showing the
// dialog writes the same number back. On Cancel nothing is written.
void dlgPreferences::Show(frmMain& main)
{
    int threads = main.GetNumThreads();
    const int answer = AskDialog("dlgPreferences", QStringLiteral("Options"), QString(), PromptOk | PromptCancel,
                                 PromptCancel, [&]() {
                                     dlgPreferences dialog(threads);
                                     const int result = dialog.exec();
                                     threads = dialog.giNumberOfThreads;
                                     return ButtonOf(result);
                                 });
    if (answer == PromptOk) main.SetNumThreads(threads);
}
