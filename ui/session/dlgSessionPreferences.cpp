// dlgSessionPreferences: alpha levels, the permutation test's seed and the empirical quantile's seed.
#include "ui/session/dlgSessionPreferences.h"

#include "app/bmHelpLinks.h"
#include "app/bmNumberEntry.h"
#include "app/bmRegistry.h"
#include "platform/Prompter.h"
#include "ui/session/detail/bmModalPrompt.h"
#include "session/bmSession.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

namespace {

// Numbers as the system writes them: C locale, shortest exact form.
QString Text(double d) { return QString::number(d, 'g', 15); }

// The upper bound is left out, so a seed runs from 0 to 32767. That is at most five digits and
// always fits the seed boxes, which take no more than five.
int NewSeed() { return static_cast<int>(QRandomGenerator::global()->bounded(32768)); }

// All the numeric getters go through here, with the same reader that accept() uses for its range
// check, so after OK an alpha getter returns the very number that was checked.
double Value(const QLineEdit* e)
{
    double d = 0.0;
    (void)bmNumberEntry::Read(e->text(), d);
    return d;
}

} // namespace

// Fills the boxes from the session, which is only read; the results leave through the getters. The
// signal connections and entry rules come after the boxes exist, and m_bLoading is cleared last.
dlgSessionPreferences::dlgSessionPreferences(const bmSession& session, const QString& sChangeLabel, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgSessionPreferences"));
    setWindowTitle(QStringLiteral("Session Preferences"));
    auto* layout = new QVBoxLayout(this);
    auto* alpha = new QGroupBox(QStringLiteral("Alpha Levels"), this);
    auto* form = new QFormLayout(alpha);
    // Each box reports through textEdited, which Qt sends when the user types but not for setText.
    // Code that fills a box itself must therefore call edited() when the new text should count as
    // a change.
    auto edit = [this](const char* name, const QString& text, const QString& accessible, QWidget* parentWidget) {
        auto* e = new QLineEdit(text, parentWidget);
        e->setObjectName(QString::fromLatin1(name));
        e->setAccessibleName(accessible);
        connect(e, &QLineEdit::textEdited, this, &dlgSessionPreferences::edited);
        return e;
    };
    // One label serves two rows: "mpc" gives "MPC:" for the single change and "AMPC:" for the
    // average.
    const QString sChange = sChangeLabel.toUpper();
    edtBM = edit("edtBM", Text(session.GetDouble(bmSession::BENDMARK_ALPHA)), QStringLiteral("Bendmark Locations"), alpha);
    edtAPC = edit("edtAPC", Text(session.GetDouble(bmSession::APC_ALPHA)), sChange, alpha);
    edtAAPC = edit("edtAAPC", Text(session.GetDouble(bmSession::AAPC_ALPHA)), QStringLiteral("A") + sChange, alpha);
    edtJumpCR = edit("edtJumpCR", Text(session.GetDouble(bmSession::JUMP_CR_ALPHA)),
                     QStringLiteral("Jump Value and Comparability Ratio"), alpha);
    form->addRow(QStringLiteral("Bendmark Locations:"), edtBM);
    form->addRow(sChange + QStringLiteral(":"), edtAPC);
    form->addRow(QStringLiteral("A") + sChange + QStringLiteral(":"), edtAAPC);
    form->addRow(QStringLiteral("Jump Value and Comparability Ratio:"), edtJumpCR);
    layout->addWidget(alpha);

    auto* perm = new QGroupBox(QStringLiteral("Permutation Test Seed"), this);
    auto* permLayout = new QVBoxLayout(perm);
    permLayout->addWidget(new QLabel(QStringLiteral("Initial seed for random number generation"), perm));
    auto* permRow = new QHBoxLayout;
    permRow->addWidget(new QLabel(QStringLiteral("Seed Value:"), perm));
    edtSeed = edit("edtSeed", QString::number(session.GetInt(bmSession::RANDOM_SEED)), QStringLiteral("Seed Value"), perm);
    // The limit holds for setText as well as for typing: Qt cuts longer text to five characters,
    // so the largest seed is 99999.
    edtSeed->setMaxLength(5);
    permRow->addWidget(edtSeed);
    btnResetSeed = new QPushButton(QStringLiteral("Reset Seed"), perm);
    btnResetSeed->setObjectName(QStringLiteral("btnResetSeed"));
    permRow->addWidget(btnResetSeed);
    permLayout->addLayout(permRow);
    layout->addWidget(perm);

    auto* empq = new QGroupBox(QStringLiteral("Empirical Quantile Seed"), this);
    auto* empqLayout = new QVBoxLayout(empq);
    // The two buttons exclude each other because they share the group box as parent. Any stored
    // type other than EMPQ_VARYING_SEED selects the constant seed.
    rdoConstantSeed = new QRadioButton(QStringLiteral("Constant Seed"), empq);
    rdoVaryingSeed = new QRadioButton(QStringLiteral("Varying Seed"), empq);
    rdoConstantSeed->setObjectName(QStringLiteral("rdoConstantSeed"));
    rdoVaryingSeed->setObjectName(QStringLiteral("rdoVaryingSeed"));
    (session.GetInt(bmSession::EMPQ_SEED_TYPE) == bmSession::EMPQ_VARYING_SEED ? rdoVaryingSeed : rdoConstantSeed)->setChecked(true);
    empqLayout->addWidget(rdoConstantSeed);
    empqLayout->addWidget(rdoVaryingSeed);
    auto* empqRow = new QHBoxLayout;
    empqRow->addWidget(new QLabel(QStringLiteral("Seed Value:"), empq));
    edtEmpQSeed = edit("edtEmpQSeed", QString::number(session.GetInt(bmSession::EMPQ_SEED)), QStringLiteral("Empirical Quantile Seed Value"), empq);
    edtEmpQSeed->setMaxLength(5);
    empqRow->addWidget(edtEmpQSeed);
    btnResetEmpQSeed = new QPushButton(QStringLiteral("Reset Seed"), empq);
    btnResetEmpQSeed->setObjectName(QStringLiteral("btnResetEmpQSeed"));
    empqRow->addWidget(btnResetEmpQSeed);
    empqLayout->addLayout(empqRow);
    layout->addWidget(empq);

    auto* buttons = new QHBoxLayout;
    btnLoadDefaults = new QPushButton(QStringLiteral("&Load Defaults"), this);
    btnSetAsDefault = new QPushButton(QStringLiteral("&Set As Default"), this);
    // Nothing has been changed yet, so there is nothing new to save. Load Defaults stays enabled,
    // since the session's values may differ from the user's defaults.
    btnSetAsDefault->setEnabled(false);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    ok->setDefault(true);
    for (QPushButton* b : {btnLoadDefaults, btnSetAsDefault}) buttons->addWidget(b);
    buttons->addStretch(1);
    for (QPushButton* b : {ok, cancel, help}) buttons->addWidget(b);
    layout->addLayout(buttons);

    // accept() is virtual, so the connection through QDialog's pointer still runs this class's
    // checks before the dialog closes.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { LoadHelpPage(26); });
    // The question comes before the new seed is drawn, so a refusal leaves the old one in place.
    // edited() is called by hand because setText sends no textEdited.
    connect(btnResetSeed, &QPushButton::clicked, this, [this] {
        if (!askSeedChange()) return;
        edtSeed->setText(QString::number(NewSeed()));
        edited();
    });
    // No question here: the warning is about repeating the permutation test, which this seed does
    // not drive.
    connect(btnResetEmpQSeed, &QPushButton::clicked, this, [this] {
        edtEmpQSeed->setText(QString::number(NewSeed()));
        edited();
    });
    connect(btnLoadDefaults, &QPushButton::clicked, this, &dlgSessionPreferences::loadDefaults);
    connect(btnSetAsDefault, &QPushButton::clicked, this, &dlgSessionPreferences::setAsDefault);
    edtSeed->installEventFilter(this);
    edtEmpQSeed->installEventFilter(this);
    for (QLineEdit* e : {edtBM, edtAPC, edtAAPC, edtJumpCR}) bmNumberEntry::Install(e, NumberEntry::Unsigned);
    for (QLineEdit* e : {edtSeed, edtEmpQSeed}) bmNumberEntry::Install(e, NumberEntry::Whole);
    // Until this point edited() returns at once, so building the form cannot enable Set As
    // Default.
    m_bLoading = false;
}

// Typing in the seed box and Reset Seed share this question. A Yes is kept for the life of the
// dialog and the question is not shown again; a No is not kept, so the next attempt asks once
// more.
bool dlgSessionPreferences::askSeedChange()
{
    if (m_bSeedQuestionShown) return true;
    const int iAnswer = Prompter::Current().Message(
        QStringLiteral("Warning"),
        QStringLiteral("Repeatedly testing the same data with different random number seeds can inflate the Type I error.\n\n"
                       "Do you still want to change the random number seed?"),
        PromptIcon::Warning, PromptYes | PromptNo, PromptNo);
    // Anything but an explicit Yes counts as a refusal.
    if (iAnswer != PromptYes) return false;
    m_bSeedQuestionShown = true;
    return true;
}

bool dlgSessionPreferences::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == edtSeed || watched == edtEmpQSeed) && event->type() == QEvent::KeyPress) {
        // What the box takes is the number-entry rule's to say; a digit or Backspace that would
        // change the permutation seed asks first.
        auto* key = static_cast<QKeyEvent*>(event);
        const QString t = key->text();
        // Keys that only move about must not raise the question: "7" and Backspace ask, while the
        // Left arrow carries no digit and passes.
        const bool bChange = key->key() == Qt::Key_Backspace || (t.size() == 1 && t.at(0).isDigit());
        // Returning true swallows the key, so after a refusal the box keeps its text. The
        // empirical quantile box never gets this far, as its seed needs no consent.
        if (watched == edtSeed && bChange && !askSeedChange()) return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Brings back both buttons after loadDefaults() or setAsDefault() has switched them off: once a
// box is edited, it may differ from the stored defaults again.
void dlgSessionPreferences::edited()
{
    if (m_bLoading) return;
    btnLoadDefaults->setEnabled(true);
    btnSetAsDefault->setEnabled(true);
}

// Replaces the four levels and the permutation seed by the user's stored defaults. The empirical
// quantile seed and its type are not among the stored values and stay as they are.
void dlgSessionPreferences::loadDefaults()
{
    double dBM = 0, dAPC = 0, dAAPC = 0, dJump = 0, dSeed = 0;
    bmRegistry().GetUserDataSessionPref(dBM, dAPC, dAAPC, dJump, dSeed);
    edtBM->setText(Text(dBM));
    edtAPC->setText(Text(dAPC));
    edtAAPC->setText(Text(dAAPC));
    edtJumpCR->setText(Text(dJump));
    // The seed arrives as a double and is shown as a whole number, 1234.0 as "1234".
    edtSeed->setText(QString::number(static_cast<int>(dSeed)));
    // The boxes now equal the defaults, so neither button has work to do. setText sent no
    // textEdited, so nothing switches them on again until the next edit.
    btnLoadDefaults->setEnabled(false);
    btnSetAsDefault->setEnabled(false);
}

// Takes the values from the boxes, not from the session, and stores them at once; a later Cancel
// does not take them back.
void dlgSessionPreferences::setAsDefault()
{
    bmRegistry().SetUserDataSessionPref(GetBMSigLevel(), GetAPCSigLevel(), GetAAPCSigLevel(), GetJumpCRSigLevel(), GetSeed());
    Prompter::Current().Message(QStringLiteral("Notice"), QStringLiteral("Default settings have been saved."),
                                PromptIcon::Information);
    btnLoadDefaults->setEnabled(false);
    btnSetAsDefault->setEnabled(false);
}

// Each failed check returns without calling the base class, which keeps the dialog open with the
// user's entries for correction.
void dlgSessionPreferences::accept()
{
    // Trimming first makes a seed of blanks count as empty.
    edtSeed->setText(edtSeed->text().trimmed());
    if (edtSeed->text().isEmpty()) {
        Prompter::Current().Message(QStringLiteral("Note"),
                                    QStringLiteral("You must enter (or have the computer generate) an initial seed for the random "
                                                   "number generator."),
                                    PromptIcon::Information);
        return;
    }
    for (const QLineEdit* e : {edtBM, edtAPC, edtAAPC, edtJumpCR}) {
        double d = 0.0;
        const bool bOk = bmNumberEntry::Read(e->text(), d);
        // Both ends are excluded: 0.05 passes, 0 and 1 do not. Written as a negated range, the
        // test also refuses a NaN, for which every comparison is false.
        if (!bOk || !(d > 0.0 && d < 1.0)) {
            Prompter::Current().Message(QStringLiteral("Note"), QStringLiteral("Alpha levels must be between 0 and 1."),
                                        PromptIcon::Information);
            return;
        }
    }
    QDialog::accept();
}

// The getters read the widgets on each call and no copy is kept, so the dialog must still exist
// when its results are fetched.
double dlgSessionPreferences::GetSeed() const { return Value(edtSeed); }
double dlgSessionPreferences::GetBMSigLevel() const { return Value(edtBM); }
double dlgSessionPreferences::GetAPCSigLevel() const { return Value(edtAPC); }
double dlgSessionPreferences::GetAAPCSigLevel() const { return Value(edtAAPC); }
double dlgSessionPreferences::GetJumpCRSigLevel() const { return Value(edtJumpCR); }
double dlgSessionPreferences::GetEmpQSeed() const { return Value(edtEmpQSeed); }
// The constructor picks the button by bmSession::EMPQ_VARYING_SEED while this returns plain 1 or
// 0, so the two must be kept in agreement.
int dlgSessionPreferences::GetEmpQSeedType() const { return rdoVaryingSeed->isChecked() ? 1 : 0; }

bool dlgSessionPreferences::Ask() { return bmSessionUi::AskModal(*this, PromptCancel); }
