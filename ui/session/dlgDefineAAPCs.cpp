// dlgDefineAAPCs: the AAPC ranges dialog (entire range, two last-N ranges, three other ranges) with defaults in the settings file.
#include "ui/session/dlgDefineAAPCs.h"

#include "app/bmGuardedHandler.h"
#include "app/bmHelpLinks.h"
#include "app/bmRegistry.h"
#include "foundation/BmException.h"
#include "platform/Prompter.h"
#include "session/bmSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
constexpr const char* kClass = "dlgDefineAAPCs";
// Settings of the defaults: output display options "AAPC Full Range" and "AAPC End
// Ranges" (bits 64 and 128), output string "AAPC EndRanges".
constexpr int kFullRangeOption = 19;
constexpr int kEndRangesOption = 20;
constexpr int kEndRangesString = 0;
// Summed into the single integer of kEndRangesOption: both rows checked store 192, the second
// alone 128, none 0. LoadDefaults() tests each bit separately.
constexpr int kEndBit[2] = {64, 128};
// Indexed by row number in the messages: the two end ranges use the first two words, the other
// ranges all three.
const char* const kOrdinal[3] = {"first", "second", "third"};
constexpr int kHelpTopic = 27;
} // namespace

QString dlgDefineAAPCs::ValueText(double d) { return QString::number(d, 'g', QLocale::FloatingPointShortest); }

// The order of the steps matters: the labels are null until buildControls() has run, and
// loadFromSession() can select a bound only after fillLists() has made it a list item. The lock
// comes last, so that the disabled rows already show the session's ranges.
dlgDefineAAPCs::dlgDefineAAPCs(bmSession& session, const std::vector<double>& vdValues, bool bFromOutput,
                               double dJumpLocation, QWidget* parent)
try : QDialog(parent), m_session(session), m_bFromOutput(bFromOutput), m_dJumpLocation(dJumpLocation) {
    // Zeros are dropped and the order is kept, so -2, 0, 1 becomes -2, 1. showEndBounds() and
    // PressOk() depend on the values still being ascending.
    for (double d : vdValues)
        if (d != 0.0) m_vdValues.push_back(d);
    BmString sAbbrev, sName;
    // fromUtf8() copies the text, so m_sAbbrev does not depend on the local BmString after the
    // constructor ends.
    m_sAbbrev = QString::fromUtf8(session.GetIntervalAbbrev(&sAbbrev, bmSession::ABBREV_AVERAGE_CHANGE, bmSession::INTERVAL_UPPER));
    const QString sInterval = QString::fromUtf8(session.GetIntervalName(&sName, bmSession::INTERVAL_CAPITALIZED));
    buildControls();
    setWindowTitle(QStringLiteral("Specify ") + m_sAbbrev + QStringLiteral(" Ranges"));
    lblIntro->setText(QStringLiteral("The Average ") + sInterval +
                      QStringLiteral(" Percent Change can be calculated across any range of consecutive observations."));
    lblDisplay->setText(QStringLiteral("Display the Average ") + sInterval + QStringLiteral(" Percent Change across:"));
    lblLocked->setText(QStringLiteral("You cannot redefine the ") + m_sAbbrev +
                       QStringLiteral(" ranges when using the Empirical Quantile method for calculating Confidence Intervals."));
    fillLists();
    loadFromSession();
    // Both conditions are needed: a dialog not opened from an output window stays editable even
    // with the empirical quantile method.
    m_bLocked = m_bFromOutput && session.GetInt(bmSession::AAPC_CI_METHOD) == bmSession::CI_EMPIRICAL_QUANTILE;
    if (m_bLocked) {
        // followRows() ran during loading, when m_bLocked was still false, so the range controls
        // have to be disabled here one by one. OK and Cancel stay usable.
        lblLocked->setVisible(true);
        chkFullRange->setEnabled(false);
        for (int k = 0; k < 2; ++k)
            for (QWidget* w : {static_cast<QWidget*>(chkEnd[k]), static_cast<QWidget*>(cmbEnd[k]),
                               static_cast<QWidget*>(edtEndLower[k]), static_cast<QWidget*>(edtEndUpper[k])})
                w->setEnabled(false);
        for (int k = 0; k < 3; ++k)
            for (QWidget* w : {static_cast<QWidget*>(chkOther[k]), static_cast<QWidget*>(cmbOtherLower[k]),
                               static_cast<QWidget*>(cmbOtherUpper[k])})
                w->setEnabled(false);
        edtFullLower->setEnabled(false);
        edtFullUpper->setEnabled(false);
        btnLoadDefaults->setEnabled(false);
        btnSetAsDefault->setEnabled(false);
    }
} catch (BmException& e) {
    // In the handler of a constructor's function try block the members are already destroyed, so
    // it may use only the exception and file-level names such as kClass.
    e.AddCallpath("dlgDefineAAPCs()", kClass);
    throw;
}

// Creates and connects the controls but leaves lists and labels empty. The connections exist
// before fillLists() and loadFromSession() run, so their changes already trigger the handlers
// below; m_bFilling keeps loading from counting as a user's edit.
void dlgDefineAAPCs::buildControls()
{
    auto* top = new QVBoxLayout(this);
    lblIntro = new QLabel(this);
    lblIntro->setWordWrap(true);
    lblDisplay = new QLabel(this);
    top->addWidget(lblIntro);
    top->addWidget(lblDisplay);

    // Row 0 is the entire range, rows 1 and 2 the end ranges, rows 3 to 5 the other ranges. Lower
    // bounds sit in column 3 and upper bounds in column 4 throughout, which is why the wider check
    // boxes span the first three columns.
    auto* grid = new QGridLayout;
    auto readOnly = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setFixedWidth(80);
        return e;
    };
    chkFullRange = new QCheckBox(QStringLiteral("The entire range of data"), this);
    edtFullLower = readOnly("edtFullLower");
    edtFullUpper = readOnly("edtFullUpper");
    grid->addWidget(chkFullRange, 0, 0, 1, 3);
    grid->addWidget(edtFullLower, 0, 3);
    grid->addWidget(edtFullUpper, 0, 4);
    for (int k = 0; k < 2; ++k) {
        chkEnd[k] = new QCheckBox(QStringLiteral("The last"), this);
        cmbEnd[k] = new QComboBox(this);
        cmbEnd[k]->setMinimumWidth(70);
        edtEndLower[k] = readOnly(k == 0 ? "edtEnd1Lower" : "edtEnd2Lower");
        edtEndUpper[k] = readOnly(k == 0 ? "edtEnd1Upper" : "edtEnd2Upper");
        grid->addWidget(chkEnd[k], 1 + k, 0);
        grid->addWidget(cmbEnd[k], 1 + k, 1);
        grid->addWidget(new QLabel(QStringLiteral("observations:"), this), 1 + k, 2);
        grid->addWidget(edtEndLower[k], 1 + k, 3);
        grid->addWidget(edtEndUpper[k], 1 + k, 4);
    }
    for (int k = 0; k < 3; ++k) {
        chkOther[k] = new QCheckBox(QStringLiteral("Other range:"), this);
        cmbOtherLower[k] = new QComboBox(this);
        cmbOtherUpper[k] = new QComboBox(this);
        cmbOtherLower[k]->setMinimumWidth(80);
        cmbOtherUpper[k]->setMinimumWidth(80);
        grid->addWidget(chkOther[k], 3 + k, 0, 1, 3);
        grid->addWidget(cmbOtherLower[k], 3 + k, 3);
        grid->addWidget(cmbOtherUpper[k], 3 + k, 4);
    }
    top->addLayout(grid);
    lblLocked = new QLabel(this);
    lblLocked->setWordWrap(true);
    lblLocked->setStyleSheet(QStringLiteral("color: #b00000;"));
    // Stays hidden unless the constructor finds the dialog locked.
    lblLocked->setVisible(false);
    top->addWidget(lblLocked);

    auto* buttons = new QHBoxLayout;
    btnLoadDefaults = new QPushButton(QStringLiteral("&Load Defaults"), this);
    btnSetAsDefault = new QPushButton(QStringLiteral("&Set As Default"), this);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnHelp = new QPushButton(QStringLiteral("&Help"), this);
    for (QPushButton* b : {btnLoadDefaults, btnSetAsDefault}) buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton* b : {btnOK, btnCancel, btnHelp}) buttons->addWidget(b);
    top->addLayout(buttons);
    btnOK->setDefault(true);

    connect(btnOK, &QPushButton::clicked, this, Guarded("btnOK clicked", kClass, [this] { PressOk(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, Guarded("btnHelp clicked", kClass, [] { LoadHelpPage(kHelpTopic); }));
    connect(btnLoadDefaults, &QPushButton::clicked, this,
            Guarded("btnLoadDefaults clicked", kClass, [this] { LoadDefaults(); }));
    connect(btnSetAsDefault, &QPushButton::clicked, this,
            Guarded("btnSetAsDefault clicked", kClass, [this] { SetAsDefault(); }));
    // No followRows() here: the two bounds of the entire range do not depend on the check box.
    connect(chkFullRange, &QCheckBox::toggled, this,
            Guarded("chkFullRange toggled", kClass, [this] { defaultsChanged(); }));
    for (int k = 0; k < 2; ++k) {
        // The check box both enables its row and is part of the saved defaults, hence the two
        // calls.
        connect(chkEnd[k], &QCheckBox::toggled, this, Guarded("option toggled", kClass, [this] {
                    followRows();
                    defaultsChanged();
                }));
        // Captures k by value, because the handler runs long after the loop has ended and must
        // refresh the bounds of its own row.
        connect(cmbEnd[k], &QComboBox::currentIndexChanged, this,
                Guarded("option currentIndexChanged", kClass, [this, k] {
                    showEndBounds(k);
                    defaultsChanged();
                }));
        connect(edtEndLower[k], &QLineEdit::textChanged, this,
                Guarded("option textChanged", kClass, [this] { defaultsChanged(); }));
        connect(edtEndUpper[k], &QLineEdit::textChanged, this,
                Guarded("option textChanged", kClass, [this] { defaultsChanged(); }));
    }
    // The other ranges are not among the saved defaults, so toggling them must not enable the
    // default buttons.
    for (int k = 0; k < 3; ++k)
        connect(chkOther[k], &QCheckBox::toggled, this, Guarded("option toggled", kClass, [this] { followRows(); }));
}

void dlgDefineAAPCs::fillLists()
{
    // Zeros are neither bounds nor counted: the end-range lengths run from 2 to the
    // number of other values.
    for (size_t i = 0; i < m_vdValues.size(); ++i) {
        const QString s = ValueText(m_vdValues[i]);
        for (int k = 0; k < 3; ++k) {
            cmbOtherLower[k]->addItem(s);
            cmbOtherUpper[k]->addItem(s);
        }
        // Starts at the second value because a range needs at least two observations. With five
        // values the list reads 2, 3, 4, 5, so item index i stands for a length of i + 2;
        // showEndBounds() and setEndRange() both rely on that offset.
        if (i > 0)
            for (int k = 0; k < 2; ++k) cmbEnd[k]->addItem(QString::number(i + 1));
    }
}

// Enables both default buttons after an edit to the entire range or an end range. Changes made by
// the loading code, and any change while locked, are ignored.
void dlgDefineAAPCs::defaultsChanged()
{
    if (m_bFilling || m_bLocked) return;
    btnLoadDefaults->setEnabled(true);
    btnSetAsDefault->setEnabled(true);
}

// Makes the controls of each end and other row usable only while its box is checked and the dialog
// is not locked. It recomputes all the rows, so it can be called after any change.
void dlgDefineAAPCs::followRows()
{
    for (int k = 0; k < 2; ++k) {
        const bool b = chkEnd[k]->isChecked() && !m_bLocked;
        cmbEnd[k]->setEnabled(b);
        edtEndLower[k]->setEnabled(b);
        edtEndUpper[k]->setEnabled(b);
    }
    for (int k = 0; k < 3; ++k) {
        const bool b = chkOther[k]->isChecked() && !m_bLocked;
        cmbOtherLower[k]->setEnabled(b);
        cmbOtherUpper[k]->setEnabled(b);
    }
}

// Derives the two bounds of end row k from the chosen length. The upper bound is the last value;
// the lower one is found by counting back from the end.
void dlgDefineAAPCs::showEndBounds(int k)
{
    const int iIndex = cmbEnd[k]->currentIndex();
    // Nothing selected: the bounds are blanked, so no stale range stays beside an empty list.
    if (iIndex < 0) {
        edtEndLower[k]->clear();
        edtEndUpper[k]->clear();
        return;
    }
    const size_t n = m_vdValues.size();
    // With five values and item 1 selected, iN is 3: the lower bound is value index 5 - 3 = 2 and
    // the upper bound index 4, three observations in all. The list never offers more than n, so
    // the subtraction cannot go below zero.
    const size_t iN = static_cast<size_t>(iIndex) + 2;
    edtEndLower[k]->setText(ValueText(m_vdValues[n - iN]));
    edtEndUpper[k]->setText(ValueText(m_vdValues[n - 1]));
}

// Checks end row k and selects the length iN, or clears the row if the data cannot supply that
// many values.
void dlgDefineAAPCs::setEndRange(int k, int iN, bool bWarn)
{
    // Lengths below 2 are refused too, since they have no list item and would give a negative
    // index further down.
    if (iN > static_cast<int>(m_vdValues.size()) || iN < 2) {
        if (bWarn)
            Prompter::Current().Message(QStringLiteral("Warning"),
                                        QStringLiteral("There are not enough observations in your data for the ") +
                                            QString::fromLatin1(kOrdinal[k]) + QStringLiteral(" default End Range value of:  ") +
                                            QString::number(iN),
                                        PromptIcon::Warning);
        chkEnd[k]->setChecked(false);
        cmbEnd[k]->setCurrentIndex(-1);
        return;
    }
    chkEnd[k]->setChecked(true);
    cmbEnd[k]->setCurrentIndex(iN - 2);
    // Called directly because setCurrentIndex() emits no signal when the index is already the
    // wanted one.
    showEndBounds(k);
}

// Fills the controls from the session's ranges, which override whatever the saved defaults put
// there first. m_bFilling stays set throughout, so that the signals fired on the way do not enable
// the default buttons.
void dlgDefineAAPCs::loadFromSession()
{
    m_bFilling = true;
    LoadDefaults();
    m_bFilling = true;
    const bmAAPCRanges* pRanges = m_session.GetAAPCRanges();
    if (!m_vdValues.empty()) {
        // Without any nonzero value front() and back() would be undefined, so the two boxes are
        // left blank.
        edtFullLower->setText(ValueText(m_vdValues.front()));
        edtFullUpper->setText(ValueText(m_vdValues.back()));
    }
    chkFullRange->setChecked(pRanges->GetFullRange());
    const BmVector<int32_t> vLast = pRanges->GetLastObsVector();
    for (int k = 0; k < 2; ++k) {
        // The session's list holds only the lengths that were checked, without gaps. A single
        // stored length therefore appears in the first row, and the second row is cleared.
        if (static_cast<int>(vLast.GetNumElements()) > k) {
            setEndRange(k, vLast.GetElement(k), true);
        } else {
            chkEnd[k]->setChecked(false);
            cmbEnd[k]->setCurrentIndex(-1);
        }
    }
    const BmVector<double> vStart = pRanges->GetStartRangeVector();
    const BmVector<double> vEnd = pRanges->GetEndRangeVector();
    auto findValue = [this](double d) {
        // Exact comparison is enough, because ValueText() round-trips. A bound that is no longer
        // in the data gives -1.
        for (size_t i = 0; i < m_vdValues.size(); ++i)
            if (m_vdValues[i] == d) return static_cast<int>(i);
        return -1;
    };
    for (int k = 0; k < 3; ++k) {
        const bool bHas = static_cast<int>(vStart.GetNumElements()) > k && static_cast<int>(vEnd.GetNumElements()) > k;
        // A stored range whose bound is not found stays checked with an empty list, so PressOk()
        // reports it instead of dropping it silently.
        chkOther[k]->setChecked(bHas);
        cmbOtherLower[k]->setCurrentIndex(bHas ? findValue(vStart.GetElement(k)) : -1);
        cmbOtherUpper[k]->setCurrentIndex(bHas ? findValue(vEnd.GetElement(k)) : -1);
    }
    followRows();
    m_bFilling = false;
    // Set As Default stays off until defaultsChanged() sees an edit.
    btnLoadDefaults->setEnabled(true);
    btnSetAsDefault->setEnabled(false);
}

// Replaces the entire range and end range rows with the saved defaults; the other ranges are left
// alone. It runs both from the button and inside loadFromSession().
void dlgDefineAAPCs::LoadDefaults()
try {
    // The previous state is restored at the end rather than set to false, because
    // loadFromSession() calls this while it is still filling.
    const bool bWasFilling = m_bFilling;
    m_bFilling = true;
    bmRegistry settings;
    chkFullRange->setChecked(settings.GetSingleOutputDisplayOptionInt(kFullRangeOption) != 0);
    const int iBits = settings.GetSingleOutputDisplayOptionInt(kEndRangesOption);
    BmString sText;
    settings.GetOutputDisplayOptionString(kEndRangesString, sText);
    const QStringList parts = QString::fromUtf8(sText.GetCString()).split(QLatin1Char(','));
    for (int k = 0; k < 2; ++k) {
        bool bChecked = false;
        // Both lengths come as one text such as "5,10". A text without a comma splits into a
        // single part, and reading parts[1] would then be out of range; in that case both rows are
        // just unchecked.
        if (parts.size() >= 2) {
            const int iItem = cmbEnd[k]->findText(parts[k].trimmed());
            cmbEnd[k]->setCurrentIndex(iItem);
            showEndBounds(k);
            // A default length beyond the data is not in the list, so the row stays unchecked even
            // with its bit set. Unlike setEndRange(), this shows no warning.
            bChecked = iItem >= 0 && (iBits & kEndBit[k]) != 0;
        }
        chkEnd[k]->setChecked(bChecked);
    }
    // toggled is not emitted for a box that keeps its state, so the rows are brought in line
    // explicitly.
    followRows();
    m_bFilling = bWasFilling;
    // The controls now equal the defaults, so there is nothing to load or save until the next
    // edit.
    btnLoadDefaults->setEnabled(false);
    btnSetAsDefault->setEnabled(false);
} catch (BmException& e) {
    e.AddCallpath("LoadDefaults()", kClass);
    throw;
}

void dlgDefineAAPCs::SetAsDefault()
try {
    bmRegistry settings;
    settings.SetSingleOutputDisplayOption(kFullRangeOption, chkFullRange->isChecked() ? 1 : 0);
    int iBits = 0;
    for (int k = 0; k < 2; ++k)
        if (chkEnd[k]->isChecked()) iBits += kEndBit[k];
    settings.SetSingleOutputDisplayOption(kEndRangesOption, iBits);
    // The lengths are saved whether or not their boxes are checked, so an unchecked row keeps its
    // number for later. An empty selection leaves its part blank, as in "5,", which LoadDefaults()
    // still splits into two parts.
    const QString sText = cmbEnd[0]->currentText() + QLatin1Char(',') + cmbEnd[1]->currentText();
    settings.SetOutputDisplayOptionString(kEndRangesString, BmString(sText.toUtf8().constData()));
    btnLoadDefaults->setEnabled(false);
    btnSetAsDefault->setEnabled(false);
    Prompter::Current().Message(QStringLiteral("Notice"),
                                QStringLiteral("Default settings for the Entire Range Of Data section and The Last # "
                                               "Observations section saved."),
                                PromptIcon::Information);
} catch (BmException& e) {
    e.AddCallpath("SetAsDefault()", kClass);
    throw;
}

bool dlgDefineAAPCs::PressOk()
try {
    // Locked, the rows show what the run used: OK keeps the ranges as they are.
    if (m_bLocked) {
        accept();
        return true;
    }
    // Problems are collected over all the rows, so the user sees them in one message. The session
    // is not touched until this text has stayed empty.
    QString sProblems;
    for (int k = 0; k < 2; ++k)
        if (chkEnd[k]->isChecked() && cmbEnd[k]->currentText().isEmpty())
            sProblems += QStringLiteral("The ") + QString::fromLatin1(kOrdinal[k]) +
                         QStringLiteral(" Last N Observations has been checked, but no value has been specified.  Please "
                                        "uncheck the box or select the number of observations.\n");
    for (int k = 0; k < 3; ++k) {
        if (!chkOther[k]->isChecked()) continue;
        // The lists are in ascending order, so comparing indices compares the values. Equal
        // indices pass, which allows a range of one observation.
        if (cmbOtherLower[k]->currentText().isEmpty() || cmbOtherUpper[k]->currentText().isEmpty())
            sProblems += QStringLiteral("The ") + QString::fromLatin1(kOrdinal[k]) +
                         QStringLiteral(" 'Other ranges' has been checked, but is missing a low and/or high range value.  "
                                        "Please uncheck the box or define the range.\n");
        else if (cmbOtherLower[k]->currentIndex() > cmbOtherUpper[k]->currentIndex())
            sProblems += QStringLiteral("The ") + QString::fromLatin1(kOrdinal[k]) +
                         QStringLiteral(" 'Other ranges' lower limit is higher than the upper limit.  Please select a "
                                        "higher upper limit.\n");
    }
    if (!sProblems.isEmpty()) {
        Prompter::Current().Message(QStringLiteral("Warning!"),
                                    QStringLiteral("The following problems were found in your AAPC Ranges:\n\n") + sProblems,
                                    PromptIcon::Warning);
        return false;
    }
    // Built apart from the session and handed over in one call after every row has been read.
    bmAAPCRanges ranges;
    ranges.SetFullRange(chkFullRange->isChecked());
    BmVector<int32_t> vLast;
    for (int k = 0; k < 2; ++k)
        if (chkEnd[k]->isChecked()) vLast.AddElement(cmbEnd[k]->currentText().toInt());
    ranges.SetLastObsVector(vLast);
    BmVector<double> vStart, vEnd;
    for (int k = 0; k < 3; ++k)
        if (chkOther[k]->isChecked()) {
            // Both vectors grow together, so entry i of each belongs to the same range.
            // loadFromSession() reads them back on that basis.
            vStart.AddElement(cmbOtherLower[k]->currentText().toDouble());
            vEnd.AddElement(cmbOtherUpper[k]->currentText().toDouble());
        }
    ranges.SetStartRange(vStart);
    ranges.SetEndRange(vEnd);
    m_session.SetAAPCRanges(ranges);
    accept();
    return true;
} catch (BmException& e) {
    e.AddCallpath("PressOk()", kClass);
    throw;
}
