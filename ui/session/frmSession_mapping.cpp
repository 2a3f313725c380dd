// frmSession: the mapping between the controls and the session's options, both ways (UpdateControls, UpdateSession).
#include "ui/session/frmSession.h"

#include "app/bmNumberEntry.h"
#include "app/dlgWarning.h"
#include "datainput/bmCohortManager.h"
#include "foundation/BmException.h"
#include "foundation/BmFormat.h"
#include "session/bmAAPCRanges.h"
#include "session/bmSession.h"
#include "session/bmTools.h"
#include "ui/session/bmSessionPreview.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include "ui/session/bmBatchPath.h"

#include <QPushButton>
#include <QRadioButton>

#include <cmath>

namespace {

// Number text of the controls is C-locale text, whatever the desktop's locale.
QString Number(double d) { return QString::number(d, 'g', 15); }

// A decimal box's number as its check reads it; the box shows the point form it was stored as.
double StoreDecimalBox(QLineEdit* pBox)
{
    double d = 0.0;
    // Only text that reads as a number and contains a comma is rewritten: "0,05" becomes "0.05".
    // Other text stays as typed.
    if (bmNumberEntry::Read(pBox->text(), d) && pBox->text().contains(QChar(',')))
        pBox->setText(pBox->text().trimmed().replace(QChar(','), QChar('.')));
    return d;
}
double ToNumber(const QString& s) { return s.trimmed().toDouble(); }
// Rounds instead of cutting off: "4.6" gives 5. Empty or unreadable text gives 0.
int ToInt(const QString& s) { return static_cast<int>(std::lround(s.trimmed().toDouble())); }

QString Text(const bmSession& s, int iSlot)
{
    BmString out;
    s.GetString(iSlot, &out);
    return QString::fromUtf8(out.GetCString());
}

// Texts go into the session as UTF-8, and Text above reads them back the same way.
void SetText(bmSession& s, int iSlot, const QString& text) { s.SetString(iSlot, text.toUtf8().constData()); }

// Option 30's text: ten decimals, trailing zeros removed, "0." becoming "0".
QString VarianceText(double d)
{
    BmString s;
    s.printf("%1.10f", d);
    QString t = QString::fromUtf8(s.GetCString());
    // The test for a point protects the zeros of a whole number: without it "100" would shrink to
    // "1". 0.0025 is printed as "0.0025000000" and ends as "0.0025".
    if (t.contains(QChar('.'))) {
        while (t.endsWith(QChar('0'))) t.chop(1);
        if (t.endsWith(QChar('.'))) t.chop(1);
    }
    return t;
}

// Rates per N as the list writes it: a comma every three digits from the right.
QString WithThousands(long long n)
{
    // The sign is left off while the commas are placed, so that it does not count as a digit, and
    // is put back at the end.
    QString digits = QString::number(n < 0 ? -n : n);
    // Going from right to left keeps the positions still to come valid: 1234567 becomes "1234,567"
    // and then "1,234,567". The stop at 0 avoids a leading comma, as 100000 gives "100,000".
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, QChar(','));
    return n < 0 ? QStringLiteral("-") + digits : digits;
}

} // namespace

// ---------------------------------------------------------------- helpers of one group

int frmSession::DetermineDepVarType() const
{
    // Each table translates a position in the type list into the type's code, and each run type
    // has its own list. The tables must stay in the order of the list's items and equal to those
    // in SetTypeControls. With the provided list, position 2 gives 3.
    static const int kCalculated[] = {4, 1, 3, 2};
    static const int kProvided[] = {4, 1, 3, 2, 0, 5};
    static const int kDelay[] = {4, 1, 0};
    const int i = cmbDependentVariableType->currentIndex();
    switch (cmbRunType->currentIndex()) {
    case RUN_CALCULATED: return i >= 0 && i < 4 ? kCalculated[i] : -1;
    case RUN_PROVIDED: return i >= 0 && i < 6 ? kProvided[i] : -1;
    // Serves both delay run types, which share one list. No selection (-1) and positions beyond
    // the table give -1.
    default: return i >= 0 && i < 3 ? kDelay[i] : -1;
    }
}

// The reverse of DetermineDepVarType: looks for the code in the table of the current run type and
// selects its position. The run type must therefore be set first. A code that the table lacks,
// such as 3 for a delay run, leaves the selection as it was.
void frmSession::SetTypeControls(int iDepVarType)
{
    static const int kCalculated[] = {4, 1, 3, 2};
    static const int kProvided[] = {4, 1, 3, 2, 0, 5};
    static const int kDelay[] = {4, 1, 0};
    // The delay table is the starting choice and is replaced for the calculated and provided run
    // types.
    const int* items = kDelay;
    int n = 3;
    if (cmbRunType->currentIndex() == RUN_CALCULATED) items = kCalculated, n = 4;
    else if (cmbRunType->currentIndex() == RUN_PROVIDED) items = kProvided, n = 6;
    for (int i = 0; i < n; ++i)
        if (items[i] == iDepVarType) {
            cmbDependentVariableType->setCurrentIndex(i);
            return;
        }
}

// Goes by the text shown in the list, not by its position, because the same position means
// different types under different run types. Text that matches none of the names is stored as
// DEP_OTHER.
void frmSession::SetDependentVariableType()
{
    const QString s = cmbDependentVariableType->currentText();
    int iType = bmSession::DEP_OTHER;
    if (s == QStringLiteral("Age-Adjusted Rate")) iType = bmSession::DEP_AGE_ADJUSTED_RATE;
    else if (s == QStringLiteral("Count")) iType = bmSession::DEP_COUNT;
    else if (s == QStringLiteral("Crude Rate")) iType = bmSession::DEP_CRUDE_RATE;
    else if (s == QStringLiteral("Proportion")) iType = bmSession::DEP_PROPORTION;
    else if (s == QStringLiteral("Percent")) iType = bmSession::DEP_PERCENT;
    // A type that is already right is not written again.
    if (m_pSession->GetInt(bmSession::DEP_VAR_TYPE) != iType) m_pSession->SetInt(bmSession::DEP_VAR_TYPE, iType);
}

namespace {
// Column positions in the session count from 1 and list positions from 0, so column 3 selects item
// 2. Position 0 means no column and clears the selection.
void SelectRole(QComboBox* list, int iColumn)
{
    // SetComboSelectedIndex: an index below -1 or beyond the list is ignored.
    const int i = iColumn - 1;
    if (i < -1 || i >= list->count()) return;
    list->setCurrentIndex(i);
}
} // namespace

// Selects the error model stored in the session and the columns that belong to it. An unknown code
// leaves the controls as they are.
void frmSession::SetHeterControls()
{
    const bmSession& s = *m_pSession;
    switch (s.GetInt(bmSession::HETER_ERRORS)) {
    case bmSession::HETER_CONSTANT: cmbHetErrors->setCurrentIndex(HET_CONSTANT); break;
    case bmSession::HETER_STD_ERRORS:
        cmbHetErrors->setCurrentIndex(HET_STD_ERROR);
        SelectRole(ddlStdErrorVariable, s.GetBMVarPosition(bmSession::VAR_STD_ERROR));
        SelectRole(ddlPopVariable, s.GetBMVarPosition(bmSession::VAR_POPULATION));
        SelectRole(ddlStandardPopVariable, s.GetBMVarPosition(bmSession::VAR_STD_POPULATION));
        SelectRole(ddlCountVariable, s.GetBMVarPosition(bmSession::VAR_COUNT));
        break;
    case bmSession::HETER_POISSON:
        cmbHetErrors->setCurrentIndex(HET_POISSON);
        SelectRole(ddlPopVariable, s.GetBMVarPosition(bmSession::VAR_POPULATION));
        break;
    case bmSession::HETER_POISSON_NO_POP: cmbHetErrors->setCurrentIndex(HET_POISSON); break;
    case bmSession::HETER_VCM:
        // The list does not always have this item, so its length is tested before it is selected.
        if (cmbHetErrors->count() > HET_VCM) cmbHetErrors->setCurrentIndex(HET_VCM);
        break;
    case bmSession::HETER_INPUT_VARIANCE:
        // This model has no item of its own any more. The standard error item is selected in its
        // place, and the message tells the user what the column should now contain.
        cmbHetErrors->setCurrentIndex(HET_STD_ERROR);
        showMessage(QStringLiteral("Warning"),
                    QStringLiteral("\"Input Variance\" is no longer an option so \"Input Standard Error of the Dependent "
                                   "Variable\" should be selected instead, using the square root of the estimate for variance."));
        break;
    default: break;
    }
}

// Fills the column lists for sessions of an old file version, where UpdateControls calls it
// instead of LoadGroupVarControls. The error model decides which roles are read, and for some
// models the count has to be taken from the response.
void frmSession::SetupDependentVariable()
{
    const bmSession& s = *m_pSession;
    switch (s.GetInt(bmSession::HETER_ERRORS)) {
    case bmSession::HETER_CONSTANT: {
        const int iResponse = s.GetBMVarPosition(bmSession::VAR_RESPONSE);
        if (iResponse > 0) {
            // The response column's name decides its list: "Death Count" goes to the count list
            // because it contains "count" in any case, and other names go to the rate list. GetVar
            // counts from 0, hence the minus 1.
            QString sName = QString::fromUtf8(s.GetVar(static_cast<int16_t>(iResponse - 1))->GetName()).toLower();
            SelectRole(sName.contains(QStringLiteral("count")) ? ddlCountVariable : ddlRatePropVariable, iResponse);
        }
        break;
    }
    case bmSession::HETER_STD_ERRORS:
        SelectRole(ddlStdErrorVariable, s.GetBMVarPosition(bmSession::VAR_STD_ERROR));
        SelectRole(ddlCountVariable, s.GetBMVarPosition(bmSession::VAR_COUNT));
        SelectRole(ddlAdjustmentVariable, s.GetBMVarPosition(bmSession::VAR_ADJUSTMENT));
        SelectRole(ddlPopVariable, s.GetBMVarPosition(bmSession::VAR_POPULATION));
        SelectRole(ddlStandardPopVariable, s.GetBMVarPosition(bmSession::VAR_STD_POPULATION));
        break;
    case bmSession::HETER_POISSON:
        // With this model the response column is the count, so the count list is filled from the
        // response role.
        SelectRole(ddlCountVariable, s.GetBMVarPosition(bmSession::VAR_RESPONSE));
        SelectRole(ddlPopVariable, s.GetBMVarPosition(bmSession::VAR_POPULATION));
        break;
    case bmSession::HETER_POISSON_NO_POP:
        if (s.GetBMVarPosition(bmSession::VAR_RESPONSE) > 0) SelectRole(ddlCountVariable, s.GetBMVarPosition(bmSession::VAR_RESPONSE));
        break;
    // The replacement of this model and its message are left to SetHeterControls.
    case bmSession::HETER_INPUT_VARIANCE: SetHeterControls(); break;
    default: break;
    }
}

void frmSession::LoadIndepVarControls()
{
    const int iColumn = m_pSession->GetBMVarPosition(bmSession::VAR_INDEPENDENT);
    // Position 0, meaning no column, and positions beyond the list both end as -1, which is no
    // selection.
    ddlIndependentVariable->setCurrentIndex(iColumn - 1 < ddlIndependentVariable->count() ? iColumn - 1 : -1);
    // The button works on the chosen column and so stays disabled without one.
    btnDefineIndVar->setEnabled(ddlIndependentVariable->currentIndex() >= 0);
}

// The delay selection is the delay-adjusted rate (role 8) for rates and the delay count
// (role 9) for a count; a count session also names its delay column in role 8, which the
// reader's verification reads for every type. Sessions saved with the count's delay in
// role 8 only still load.
void frmSession::LoadGroupVarControls()
{
    const bmSession& s = *m_pSession;
    SelectRole(ddlCountVariable, s.GetBMVarPosition(bmSession::VAR_COUNT));
    SelectRole(ddlPopVariable, s.GetBMVarPosition(bmSession::VAR_POPULATION));
    SelectRole(ddlRatePropVariable, s.GetBMVarPosition(bmSession::VAR_RATE_PROPORTION));
    SelectRole(ddlStdErrorVariable, s.GetBMVarPosition(bmSession::VAR_STD_ERROR));
    SelectRole(ddlStandardPopVariable, s.GetBMVarPosition(bmSession::VAR_STD_POPULATION));
    SelectRole(ddlAdjustmentVariable, s.GetBMVarPosition(bmSession::VAR_ADJUSTMENT));
    btnDefineAdjustmentVar->setEnabled(ddlAdjustmentVariable->currentIndex() >= 0);
    // The delay run types are the last two in the list, so this comparison takes in both.
    if (cmbRunType->currentIndex() >= RUN_DELAY) {
        int iDelay = s.GetBMVarPosition(bmSession::VAR_DELAY_RATE);
        if (cmbDependentVariableType->currentIndex() == 2 && s.GetBMVarPosition(bmSession::VAR_DELAY_COUNT) > 0)
            iDelay = s.GetBMVarPosition(bmSession::VAR_DELAY_COUNT);
        SelectRole(ddlDelayVariable, iDelay);
        SelectRole(ddlDelaySE, s.GetBMVarPosition(bmSession::VAR_DELAY_STD_ERROR));
    }
}

// Shows the interval method of the session; SetAAPCMethod does the reverse. Codes without a case
// of their own appear as the parametric method.
void frmSession::UpdateAAPCMethod()
{
    bmSession& s = *m_pSession;
    switch (s.GetInt(bmSession::AAPC_CI_METHOD)) {
    case bmSession::CI_RESAMPLING_T: rdoAAPCResamplingT->setChecked(true); break;
    case bmSession::CI_EMPIRICAL_QUANTILE:
        rdoAAPCResamplingEmpirical->setChecked(true);
        chkEmpQFSMOnly->setChecked(s.GetBool(bmSession::EMPQ_FINAL_MODEL_ONLY));
        if (s.GetInt(bmSession::EMPQ_METHOD) == bmSession::EMPQ_METHOD_1) {
            dlgWarning::Ask(QStringLiteral("The session you are loading was saved with the confidence interval setting of "
                                           "Empirical Quantile Method 1.  As of Bendmark 5.0, Empirical Quantile Method 1 is "
                                           "no longer available.\n\nThis session is now set to run using Empirical Quantile "
                                           "Method 2.  You can change the Confidence Interval method on the Methods and "
                                           "Parameters tab."),
                            HELP_LINK_METHOD_1);
            // The session itself is changed, so later steps and a later save work with method 2
            // and the warning does not come up again for this session.
            s.SetInt(bmSession::EMPQ_METHOD, bmSession::EMPQ_METHOD_2);
        }
        break;
    case bmSession::CI_RESAMPLING_Z: rdoAAPCResamplingZ->setChecked(true); break;
    default: rdoAAPCOldMethod->setChecked(true); break;
    }
}

// Copies the chosen interval method into the session. If none of the four buttons is checked, the
// stored method stays.
void frmSession::SetAAPCMethod()
{
    bmSession& s = *m_pSession;
    // Reset first, so that only the empirical branch can turn it on and no setting is left over
    // from an earlier choice.
    s.SetBool(bmSession::EMPQ_FINAL_MODEL_ONLY, false);
    if (rdoAAPCOldMethod->isChecked()) s.SetInt(bmSession::AAPC_CI_METHOD, bmSession::CI_PARAMETRIC);
    else if (rdoAAPCResamplingT->isChecked()) s.SetInt(bmSession::AAPC_CI_METHOD, bmSession::CI_RESAMPLING_T);
    else if (rdoAAPCResamplingEmpirical->isChecked()) {
        s.SetInt(bmSession::AAPC_CI_METHOD, bmSession::CI_EMPIRICAL_QUANTILE);
        s.SetInt(bmSession::EMPQ_METHOD, bmSession::EMPQ_METHOD_2);
        s.SetBool(bmSession::EMPQ_FINAL_MODEL_ONLY, chkEmpQFSMOnly->isChecked());
    } else if (rdoAAPCResamplingZ->isChecked()) s.SetInt(bmSession::AAPC_CI_METHOD, bmSession::CI_RESAMPLING_Z);
}

// Refills the range lists from the values of the independent variable and then selects what the
// session holds. Without values or without a session nothing is touched, so the values must be
// read before this is called.
void frmSession::LoadAAPCControls()
{
    const int n = static_cast<int>(m_vsIndependentValues.size());
    if (n == 0 || !m_pSession) return;
    // The old state is kept and put back at the end, because UpdateControls calls this while it is
    // loading itself; setting false at the end would finish its loading too early.
    const bool bWasLoading = m_bLoading;
    m_bLoading = true;
    const bmAAPCRanges* pRanges = m_pSession->GetAAPCRanges();
    chkFullRange->setChecked(pRanges->GetFullRange());
    edtFullRangeLower->setText(bmSessionPreview::DisplayText(m_vsIndependentValues.front()));
    edtFullRangeUpper->setText(bmSessionPreview::DisplayText(m_vsIndependentValues.back()));
    for (QComboBox* c : {cmbEndRanges1, cmbEndRanges2}) {
        c->clear();
        // The lists start at 2 observations, so the number k stands at position k - 2. With a
        // single value they stay empty.
        for (int k = 2; k <= n; ++k) c->addItem(QString::number(k));
        // A combo box selects its first item when items are added to an empty list, so the
        // selection is taken away again.
        c->setCurrentIndex(-1);
    }
    for (QComboBox* c : {cmbOthRange1Lower, cmbOthRange1Upper, cmbOthRange2Lower, cmbOthRange2Upper, cmbOthRange3Lower, cmbOthRange3Upper}) {
        c->clear();
        for (const BmString& v : m_vsIndependentValues) c->addItem(bmSessionPreview::DisplayText(v));
        c->setCurrentIndex(-1);
    }
    // The last-observations ranges.
    const BmVector<int32_t> vLast = pRanges->GetLastObsVector();
    QCheckBox* ends[] = {chkEndRanges1, chkEndRanges2};
    QComboBox* endLists[] = {cmbEndRanges1, cmbEndRanges2};
    QLineEdit* endBounds[][2] = {{edtEndRanges1Lower, edtEndRanges1Upper}, {edtEndRanges2Lower, edtEndRanges2Upper}};
    for (uint32_t i = 0; i < 2; ++i) {
        // A range that the session lacks counts as 0, which fails the test below and clears its
        // row.
        const int k = i < vLast.GetNumElements() ? vLast.GetElement(i) : 0;
        if (k >= 2 && k <= n) {
            ends[i]->setChecked(true);
            // A range of the last 5 observations is item 3. The test above keeps the position
            // within the list.
            endLists[i]->setCurrentIndex(k - 2);
            OnEndRangeChanged(static_cast<int>(i));
        } else {
            ends[i]->setChecked(false);
            endLists[i]->setCurrentIndex(-1);
            endBounds[i][0]->clear();
            endBounds[i][1]->clear();
        }
    }
    // The other ranges: items chosen by their numbers, not their texts.
    const BmVector<double> vStart = pRanges->GetStartRangeVector();
    const BmVector<double> vEnd = pRanges->GetEndRangeVector();
    QCheckBox* others[] = {chkOtherRange1, chkOtherRange2, chkOtherRange3};
    QComboBox* lows[] = {cmbOthRange1Lower, cmbOthRange2Lower, cmbOthRange3Lower};
    QComboBox* highs[] = {cmbOthRange1Upper, cmbOthRange2Upper, cmbOthRange3Upper};
    // Compares numbers, so an item "2000.0" matches a stored 2000. The match must be exact; a
    // value not in the list gives -1 and leaves the list without a selection.
    auto itemOf = [](QComboBox* c, double d) {
        for (int j = 0; j < c->count(); ++j)
            if (c->itemText(j).toDouble() == d) return j;
        return -1;
    };
    for (uint32_t i = 0; i < 3; ++i) {
        // A range needs both its start and its end; with only one of them the row is cleared.
        if (i < vStart.GetNumElements() && i < vEnd.GetNumElements()) {
            others[i]->setChecked(true);
            lows[i]->setCurrentIndex(itemOf(lows[i], vStart.GetElement(i)));
            highs[i]->setCurrentIndex(itemOf(highs[i], vEnd.GetElement(i)));
        } else {
            others[i]->setChecked(false);
            lows[i]->setCurrentIndex(-1);
            highs[i]->setCurrentIndex(-1);
        }
    }
    m_bLoading = bWasLoading;
}

// Builds a new set of ranges from the controls and replaces the session's set with it, so a range
// unchecked in the window also disappears from the session.
void frmSession::UpdateAAPCRanges()
{
    bmAAPCRanges ranges;
    ranges.SetFullRange(chkFullRange->isChecked());
    BmVector<int32_t> vLast;
    // A checked range without a chosen number is left out. If only the second row is used, its
    // number is stored first, and LoadAAPCControls shows it in the first row.
    if (chkEndRanges1->isChecked() && !cmbEndRanges1->currentText().isEmpty()) vLast.AddElement(ToInt(cmbEndRanges1->currentText()));
    if (chkEndRanges2->isChecked() && !cmbEndRanges2->currentText().isEmpty()) vLast.AddElement(ToInt(cmbEndRanges2->currentText()));
    ranges.SetLastObsVector(vLast);
    BmVector<double> vStart, vEnd;
    QCheckBox* others[] = {chkOtherRange1, chkOtherRange2, chkOtherRange3};
    QComboBox* lows[] = {cmbOthRange1Lower, cmbOthRange2Lower, cmbOthRange3Lower};
    QComboBox* highs[] = {cmbOthRange1Upper, cmbOthRange2Upper, cmbOthRange3Upper};
    for (int i = 0; i < 3; ++i)
        if (others[i]->isChecked() && !lows[i]->currentText().isEmpty() && !highs[i]->currentText().isEmpty()) {
            // Start and end are added together, so the two vectors keep equal lengths and matching
            // positions.
            vStart.AddElement(ToNumber(lows[i]->currentText()));
            vEnd.AddElement(ToNumber(highs[i]->currentText()));
        }
    ranges.SetStartRange(vStart);
    ranges.SetEndRange(vEnd);
    m_pSession->SetAAPCRanges(ranges);
}

// Counts the lines of the independent variable's format whose label carries the delete flag.
// Without a variable or a format the count is 0, and it is stored all the same so that an earlier
// number does not remain.
void frmSession::CheckForTrendLines()
{
    int iNotUsed = 0;
    const int iColumn = m_pSession->GetBMVarPosition(bmSession::VAR_INDEPENDENT);
    const bmVariable* pVar = iColumn > 0 ? m_pSession->GetVar(static_cast<int16_t>(iColumn - 1)) : nullptr;
    if (pVar != nullptr && pVar->HasFormat()) {
        const BmFormat* pFormat = pVar->GetFormat();
        // Find gives the position of the flag, so 0 or more means that it occurs anywhere in the
        // label.
        for (int32_t i = 0; i < pFormat->GetNumLines(); ++i)
            if (pFormat->GetLabel(i).Find(bmSession::DELETE_LINE_FLAG) >= 0) ++iNotUsed;
    }
    m_pSession->SetInt(bmSession::NUM_EXCLUDED_INDEP_LINES, iNotUsed);
}

// Lists the values from index iFrom up to and including index n - iToFromEnd. With 10 values, 2
// and 3 give the indices 2 to 7, which are the third value and the third from last. iToFromEnd
// must be at least 1, since 0 would reach one past the end.
void frmSession::fillLastObsList(int iFrom, int iToFromEnd)
{
    const bool bWasLoading = m_bLoading;
    m_bLoading = true;
    // Blocks the list's signals while it is cleared and refilled, so no handler runs on a
    // half-filled list.
    const QSignalBlocker block(cmbLastObsOldCode);
    cmbLastObsOldCode->clear();
    const int n = static_cast<int>(m_vsIndependentValues.size());
    for (int i = iFrom; i <= n - iToFromEnd; ++i) cmbLastObsOldCode->addItem(bmSessionPreview::DisplayText(m_vsIndependentValues[i]));
    cmbLastObsOldCode->setCurrentIndex(-1);
    m_bLoading = bWasLoading;
}

// Splits the stored code into three boxes and fills the fields of the jump model. It reads the
// chosen error model and the values of the independent variable, so both must be in place first.
void frmSession::loadJumpOptions()
{
    const bmSession& s = *m_pSession;
    const int iType = s.GetInt(bmSession::JUMP_COMP_TYPE);
    // 1 is the jump, 2 the ratio and 3 both; 4, 5 and 6 are the same three with the standard
    // analysis added. UpdateSession builds the code by the same scheme.
    const bool bJump = iType == 1 || iType == 3 || iType == 4 || iType == 6;
    const bool bRatio = iType == 2 || iType == 3 || iType == 5 || iType == 6;
    const bool bStandard = iType >= 4;
    chkJump->setChecked(bJump);
    chkComparability->setChecked(bRatio);
    chkIncludeStdAnalysis->setChecked(bStandard);
    const double dLocation = s.GetDouble(bmSession::JUMP_LOCATION);
    // -1 is what UpdateSession stores for an empty box, so it is shown as empty.
    edtJumpLocation->setText(dLocation == -1.0 ? QString() : Number(dLocation));
    // The list holds the values from the third to the third from last.
    fillLastObsList(2, 3);
    if (dLocation != 0.0) {
        for (int i = 0; i < cmbLastObsOldCode->count(); ++i)
            if (cmbLastObsOldCode->itemText(i).toDouble() > dLocation) {
                const QSignalBlocker block(cmbLastObsOldCode);
                cmbLastObsOldCode->setCurrentIndex(i - 1);
                break;
            }
    }
    const int iSel = cmbLastObsOldCode->currentIndex();
    if (iSel >= 0) {
        // Item 0 of the list is the value at index 2, so the chosen item is the value at iSel + 2
        // and the observation after it is at iSel + 3.
        const int iNext = iSel + 3;
        if (iNext < static_cast<int>(m_vsIndependentValues.size()))
            edtFirstObsNewCode->setText(bmSessionPreview::DisplayText(m_vsIndependentValues[iNext]));
    }
    // False when the first or the last item is chosen. An empty list gives -1 on both sides of the
    // second test and is false as well.
    m_bShowLastObsJumpMessage = !(iSel == 0 || iSel == cmbLastObsOldCode->count() - 1);
    const double dRatio = s.GetDouble(bmSession::COMPARABILITY_RATIO);
    // Zero and the -1 stored for an empty box both appear as an empty box.
    edtCompRatio->setText(dRatio > 0.0 ? Number(dRatio) : QString());
    const double dVariance = s.GetDouble(bmSession::CR_VARIANCE);
    if (dVariance >= 0.0) {
        QString t = VarianceText(dVariance);
        // With constant variance a zero is shown as "N/A", which UpdateSession reads back as -1.
        if (t == QStringLiteral("0") && cmbHetErrors->currentIndex() == HET_CONSTANT) t = QStringLiteral("N/A");
        edtVarianceCR->setText(t);
    } else {
        edtVarianceCR->clear();
    }
}

// ---------------------------------------------------------------- session -> controls

void frmSession::UpdateControls(bool bFromNewDataFile)
try {
    if (!m_pSession) return;
    const bool bWasLoading = m_bLoading;
    m_bLoading = true;
    bmSession& s = *m_pSession;
    edtInputFile->setText(Text(s, bmSession::STR_DATA_FILE));
    // A session that names no file version was never read from an old file.
    const double dFileVersion = s.GetFileVersionAsDouble();
    // Version 3.5 counts as old, 4.0 does not, and 0 stands for no version named.
    const bool bOldSession = dFileVersion > 0.0 && dFileVersion < 4.0;
    LoadIndepVarControls();
    if (s.GetInt(bmSession::DECIMAL_SEPARATOR) == 1) rdoSeparatorDecimalComma->setChecked(true);
    else rdoSeparatorDecimalPeriod->setChecked(true);
    if (s.GetInt(bmSession::THOUSANDS_SEPARATOR) == 0) rdoSeparatorThousandsPeriod->setChecked(true);
    else rdoSeparatorThousandsComma->setChecked(true);

    // Run type, then its lists.
    int iRunType = RUN_PROVIDED;
    // Calculated rates take precedence over the delay settings. A delay run needs both the delay
    // session mark and its run type; otherwise the run counts as provided.
    if (s.GetBool(bmSession::DEP_VAR_CALCULATED)) iRunType = RUN_CALCULATED;
    else if (s.GetInt(bmSession::DELAY_SESSION) == 1 && s.GetInt(bmSession::DELAY_RUN_TYPE) == 2) iRunType = RUN_DELAY_NON_DELAY;
    else if (s.GetInt(bmSession::DELAY_SESSION) == 1 && s.GetInt(bmSession::DELAY_RUN_TYPE) == 1) iRunType = RUN_DELAY;
    {
        // The list's signals stay blocked while it is rebuilt; OnRunTypeChange is then called once
        // by hand for the final selection.
        const QSignalBlocker block(cmbRunType);
        cmbRunType->clear();
        cmbRunType->addItems({QStringLiteral("Calculated From Data File"), QStringLiteral("Provided in Data File")});
        // The two delay items are offered only to a session that has a delay run type, so other
        // sessions see two items.
        if (s.GetInt(bmSession::DELAY_RUN_TYPE) == 1 || s.GetInt(bmSession::DELAY_RUN_TYPE) == 2)
            cmbRunType->addItems({QStringLiteral("Delay Adjusted Data"), QStringLiteral("Delay & Non-Delay Data")});
        cmbRunType->setCurrentIndex(iRunType < cmbRunType->count() ? iRunType : RUN_PROVIDED);
    }
    OnRunTypeChange();
    // Uses the table of the run type selected above, so it cannot move ahead of that step.
    SetTypeControls(s.GetInt(bmSession::DEP_VAR_TYPE));
    // Writes the type back from the text now shown, so the session agrees with the list even if
    // the stored code was not found in it.
    SetDependentVariableType();
    setDelimiterRadios(s.GetInt(bmSession::DELIMITER));
    SetHeterControls();
    chkHasColumnHeaders->setChecked(s.GetBool(bmSession::HAS_HEADER_LINE));
    loadByVarList();
    {
        BmString sMissing;
        s.GetMissingString(&sMissing);
        // Whatever is neither a point nor "NA" is shown as a space.
        if (sMissing == ".") rdoPeriod->setChecked(true);
        else if (sMissing == "NA") rdoNA->setChecked(true);
        else rdoMCSpace->setChecked(true);
    }
    // An old session takes its columns from the error model and the response. Other sessions load
    // them by role, unless a new data file was just chosen: then the column positions stored in
    // the session are not put into the lists.
    if (bOldSession) SetupDependentVariable();
    else if (!bFromNewDataFile) LoadGroupVarControls();
    OnTypeOfVariableChange();
    OnHetErrorsChange();
    edtSessionNote->setText(Text(s, bmSession::STR_SESSION_NOTE));
    {
        BmString sMatrix;
        s.GetString(bmSession::STR_VCM_FILE, &sMatrix);
        edtVarianceCovarianceMatrix->setText(QString::fromUtf8(bmSessionUi::BatchPathSubstitution(sMatrix).GetCString()));
    }
    // The button's caption depends on whether a matrix file is named, so it is set after the box
    // is filled.
    btnBrowseVCM->setText(edtVarianceCovarianceMatrix->text().isEmpty() ? QStringLiteral("&Browse...") : QStringLiteral("Preview..."));
    edtMinBM->setText(QString::number(s.GetInt(bmSession::MIN_BENDMARKS)));
    edtMaxBM->setText(QString::number(s.GetInt(bmSession::MAX_BENDMARKS)));
    // While this is false, UpdateSession replaces the maximum with an estimate made from the
    // largest cohort.
    m_bMaxBMSet = false;
    edtNEND->setText(QString::number(s.GetInt(bmSession::MIN_OBS_FROM_END)));
    edtNBETW->setText(QString::number(s.GetInt(bmSession::MIN_OBS_BETWEEN)));
    edtNMIDPT->setText(QString::number(s.GetInt(bmSession::GRID_POINTS_BETWEEN)));
    edtShiftDataPoints->setText(Number(m_dPreviousShiftValue));
    edtResample->setText(QString::number(s.GetInt(bmSession::NUM_RESAMPLES)));
    // Item 3 is the fallback when the session's number is not among the items.
    ddlRatesPerN->setCurrentIndex(3);
    {
        // The items carry commas, so 100000 must be written as "100,000" to be found.
        const int i = ddlRatesPerN->findText(WithThousands(s.GetInt(bmSession::RATES_PER_N)));
        if (i >= 0) ddlRatesPerN->setCurrentIndex(i);
    }
    if (s.GetInt(bmSession::FIT_METHOD) == bmSession::METHOD_GRID_SEARCH) rdoGridSearch->setChecked(true);
    else if (s.GetInt(bmSession::FIT_METHOD) == bmSession::METHOD_HUDSON) rdoHudsons->setChecked(true);
    else {
        // A checked radio button in an exclusive group cannot be unchecked from code, so the
        // exclusion is lifted for the moment in which both are cleared and then set again.
        rdoGridSearch->setAutoExclusive(false);
        rdoHudsons->setAutoExclusive(false);
        rdoGridSearch->setChecked(false);
        rdoHudsons->setChecked(false);
        rdoGridSearch->setAutoExclusive(true);
        rdoHudsons->setAutoExclusive(true);
    }
    OnMethodClick();
    UpdateAAPCMethod();
    OnAAPCMethodClick();
    chkMADWD->setChecked(s.GetBool(bmSession::MADWD_ON));
    edtPSI->setEnabled(chkMADWD->isChecked());
    // The value is shown only while the option is on; UpdateSession stores -1 for it when the
    // option is off.
    if (chkMADWD->isChecked()) edtPSI->setText(Number(s.GetDouble(bmSession::MADWD_PSI)));
    rdoModelLog->setChecked(s.GetBool(bmSession::LOG_LINEAR));
    rdoModelLinear->setChecked(!s.GetBool(bmSession::LOG_LINEAR));
    switch (s.GetInt(bmSession::AUTOCORRELATION)) {
    case bmSession::AUTOCORR_ESTIMATED: rdoAutoCorrErrorData->setChecked(true); break;
    case bmSession::AUTOCORR_SPECIFIED: rdoAutoCorrErrorParam->setChecked(true); break;
    default: rdoUncorrelated->setChecked(true); break;
    }
    edtPHI->setEnabled(rdoAutoCorrErrorParam->isChecked());
    // Must follow SetHeterControls, since the variance box shows "N/A" depending on the chosen
    // error model.
    loadJumpOptions();
    {
        const double dPhi = s.GetDouble(bmSession::AR1_PHI);
        // Zero is shown as an empty box.
        edtPHI->setText(dPhi != 0.0 ? Number(dPhi) : QString());
    }
    switch (s.GetInt(bmSession::MODEL_SELECTION)) {
    case bmSession::SEL_DATA_DEPENDENT: rdoDDCMethod->setChecked(true); break;
    case bmSession::SEL_BIC: rdoBICTest->setChecked(true); break;
    case bmSession::SEL_BIC3: rdoBIC3->setChecked(true); break;
    case bmSession::SEL_WBIC: rdoWBIC2->setChecked(true); break;
    case bmSession::SEL_MBIC: rdoMBICTest->setChecked(true); break;
    case bmSession::SEL_WBIC_ALT:
        dlgWarning::Ask(QStringLiteral("The Weighted BIC Alternative (WBIC-Alt) model selection method has been removed.  "
                                       "Please select another model selection method on the Method and Parameters tab.  If "
                                       "you must use WBIC-Alt, contact Tech Support and request Bendmark 4.9.1.0."),
                        HELP_LINK_WBIC_ALTERNATE);
        // No button stands for this method any more. The group is made non-exclusive so that all
        // its buttons can be cleared, and the tab is opened for a new choice. As long as none is
        // checked, UpdateSession stores the permutation test.
        grpModelSelection->setExclusive(false);
        for (QAbstractButton* b : grpModelSelection->buttons()) b->setChecked(false);
        grpModelSelection->setExclusive(true);
        SetSessionTabs(TAB_METHOD_AND_PARAMETERS);
        break;
    default: rdoPermutationTest->setChecked(true); break;
    }
    OnModelSelectionClick();
    switch (s.GetInt(bmSession::EARLY_STOPPING)) {
    case bmSession::EARLY_STOP_BVALUE: rdoBValue->setChecked(true); break;
    case bmSession::EARLY_STOP_CURTAILED: rdoCurtailed->setChecked(true); break;
    default: rdoFixed->setChecked(true); break;
    }
    {
        const double dAlpha = s.GetDouble(bmSession::PERM_ALPHA);
        // The list is made visible for the selection and then put back as it was, because its
        // hidden state is tested again below.
        const bool bListShown = !ddlAlpha->isHidden();
        ddlAlpha->setVisible(true);
        // Compares numbers, so a stored 0.05 also finds an item "0.050". If there is no match, the
        // earlier selection stays.
        for (int i = 0; i < ddlAlpha->count(); ++i)
            if (ddlAlpha->itemText(i).toDouble() == dAlpha) ddlAlpha->setCurrentIndex(i);
        ddlAlpha->setVisible(bListShown);
        edtNPERM->setText(QString::number(s.GetInt(bmSession::NUM_PERMUTATIONS)));
        UpdatePermOptions();
        // Asked again after UpdatePermOptions, which may have changed whether the list or the box
        // is in use, and the selection is made once more for the list that is now shown.
        if (!ddlAlpha->isHidden()) {
            for (int i = 0; i < ddlAlpha->count(); ++i)
                if (ddlAlpha->itemText(i).toDouble() == dAlpha) ddlAlpha->setCurrentIndex(i);
            // The box gets the value even while the list is in use, because UpdateSession reads
            // the level from the box alone.
            edtAlpha->setText(ddlAlpha->currentText());
        } else {
            edtAlpha->setText(Number(dAlpha));
        }
    }
    // With the list hidden, the session's number is written once more after UpdatePermOptions, so
    // that it stands whatever that call left in the box.
    if (!!ddlAlpha->isHidden()) edtNPERM->setText(QString::number(s.GetInt(bmSession::NUM_PERMUTATIONS)));
    edtCompressionNumber->setText(Number(s.GetDouble(bmSession::COMPRESSION_THRESHOLD)));
    if (s.GetInt(bmSession::COMPRESSION_DIRECTION) == 0) rdoForwardCompression->setChecked(true);
    else rdoBackwardCompression->setChecked(true);
    edtNumClusters->setText(QString::number(s.GetInt(bmSession::NUM_CLUSTERS)));
    if (s.GetInt(bmSession::CLUSTER_VAR_TYPE) == 0) rdoOrdinal->setChecked(true);
    else rdoNominal->setChecked(true);
    switch (s.GetInt(bmSession::CLUSTER_METHOD)) {
    case bmSession::CLUSTER_WBIC: rdoJWBIC->setChecked(true); break;
    case bmSession::CLUSTER_PERMUTATION: rdoJPerm->setChecked(true); break;
    default: rdoJBIC->setChecked(true); break;
    }
    edtEta->setText(Number(s.GetDouble(bmSession::CLUSTER_ETA)));
    chkClusterMADWD->setChecked(s.GetBool(bmSession::CLUSTER_MADWD));
    // Pairwise comparison needs cohorts to compare, and these come from by-variables.
    rdoComparison->setEnabled(s.GetNumByVars() > 0);
    // A stored jump code is looked at first, so it wins over a comparison type in the same
    // session.
    if (s.GetInt(bmSession::JUMP_COMP_TYPE) != 0) rdoJumpCRModel->setChecked(true);
    else if (s.GetInt(bmSession::COMPARISON_TYPE) == bmSession::COMPARE_PAIRWISE) rdoComparison->setChecked(true);
    else if (s.GetInt(bmSession::COMPARISON_TYPE) == bmSession::COMPARE_CLUSTER) rdoClusteringRun->setChecked(true);
    else rdoStandardRun->setChecked(true);
    if (s.GetInt(bmSession::PAIRWISE_TYPE) == 0) rdoParallel->setChecked(true);
    else rdoCoincident->setChecked(true);
    edtPairwiseCompOverallSig->setText(Number(s.GetDouble(bmSession::PAIRWISE_ALPHA)));
    edtPairwiseCompMaxPerm->setText(QString::number(s.GetInt(bmSession::PAIRWISE_PERMUTATIONS)));
    chkHasColumnHeaders->setChecked(s.GetBool(bmSession::HAS_HEADER_LINE));
    {
        const int iInterval = s.GetInt(bmSession::INTERVAL_TYPE);
        // A code outside the list is shown as annual instead of leaving the list without a
        // selection.
        cmbInterval->setCurrentIndex(iInterval >= 0 && iInterval <= INTERVAL_OTHER ? iInterval : INTERVAL_ANNUAL);
        if (cmbInterval->currentIndex() == INTERVAL_OTHER) edtOtherInterval->setText(Text(s, bmSession::STR_INTERVAL_NAME));
        OnIntervalChange();
    }
    chkExcludeDataPoint->setChecked(s.GetBool(bmSession::EXCLUDE_LAST_POINT));
    // These last steps follow the choice of the kind of run, so the jump and comparison controls
    // are set for the button that is now checked.
    LoadAAPCControls();
    OnJumpModelChecked();
    SetComparisonControls();
    // Restores the earlier state, so a caller that was itself loading stays in that state.
    m_bLoading = bWasLoading;
} catch (BmException& e) {
    // A batch run shows no window: its error log keeps what went wrong.
    bmRunShell::Current().WriteErrorLine(QStringLiteral("  UpdateControls - Exception: ") +
                                         QString::fromUtf8(e.GetCallpath()));
    e.AddCallpath("UpdateControls()", "frmSession");
    throw;
}

// ---------------------------------------------------------------- controls -> session

void frmSession::storeRoleSelections()
{
    bmSession& s = *m_pSession;
    auto set = [&](bmSession::bmVars eRole, QComboBox* list, bool bName) {
        // List positions count from 0 and the session's columns from 1; item 2 is stored as column
        // 3.
        const int iColumn = list->currentIndex() + 1;
        s.SetBMVarPosition(eRole, iColumn);
        if (bName) s.SetBMVarName(eRole, list->currentText().toUtf8().constData());
    };
    if (m_bCountVariableVisible && ddlCountVariable->currentIndex() >= 0) {
        set(bmSession::VAR_COUNT, ddlCountVariable, true);
        set(bmSession::VAR_RESPONSE, ddlCountVariable, true);
    }
    if (m_bPopVariableVisible && ddlPopVariable->currentIndex() >= 0) {
        set(bmSession::VAR_POPULATION, ddlPopVariable, true);
        // Moves only the response's position to the population column. UpdateSession puts it back
        // on the count for the Poisson model with population, and the block for the third
        // calculated type below does the same.
        s.SetBMVarPosition(bmSession::VAR_RESPONSE, ddlPopVariable->currentIndex() + 1);
    }
    if (m_bRatePropVariableVisible && ddlRatePropVariable->currentIndex() >= 0) {
        set(bmSession::VAR_RATE_PROPORTION, ddlRatePropVariable, true);
        set(bmSession::VAR_RESPONSE, ddlRatePropVariable, true);
    }
    // This list must also be enabled, not just visible. UpdateSession sets the position again when
    // the standard error model is chosen.
    if (ddlStdErrorVariable->isEnabled() && m_bStdErrorVariableVisible && ddlStdErrorVariable->currentIndex() >= 0)
        set(bmSession::VAR_STD_ERROR, ddlStdErrorVariable, true);
    if (m_bAdjustmentVariableVisible && ddlAdjustmentVariable->currentIndex() >= 0) {
        set(bmSession::VAR_ADJUSTMENT, ddlAdjustmentVariable, true);
        bmVariable* pVar = s.GetVar(static_cast<int16_t>(ddlAdjustmentVariable->currentIndex()));
        // An adjustment variable without a format gets one made from the values found in the data
        // file. An existing format, perhaps defined by the user, is left alone.
        if (pVar != nullptr && !pVar->HasFormat()) {
            try {
                const std::vector<BmString> values = bmSessionPreview::ReadAdjustVarValues(
                    m_dataCache.Lines(dataFile()), delimiterFromRadios(), chkHasColumnHeaders->isChecked(), pVar->GetPosition());
                char cType = 'N';
                // The format is numeric only if every value is a whole number. A single value such
                // as "1.5" makes it 'A', and later values do not change it back.
                for (const BmString& v : values) {
                    double d = 0.0;
                    if (!IsANumber(d, v.GetCString(), ',', '.', false) || d != std::floor(d)) cType = 'A';
                }
                BmFormat format;
                format.SetDataType(cType);
                for (const BmString& v : values) {
                    BmString sLine;
                    // Each value becomes its own label: the value 3 gives the line "3=3".
                    sLine << v << "=" << v;
                    format.AddLine(sLine.GetCString(), -1, false);
                }
                pVar->SetFormat(&format);
            } catch (BmException& e) {
                e.AddCallpath("UpdateSession()", "frmSession");
                throw;
            }
        }
    }
    if (m_bStandardPopVariableVisible && ddlStandardPopVariable->currentIndex() >= 0)
        set(bmSession::VAR_STD_POPULATION, ddlStandardPopVariable, true);
    // For this calculated type the response is the count column, whatever the blocks above stored.
    // The visibility of the list is not asked here.
    if (cmbRunType->currentIndex() == RUN_CALCULATED && cmbDependentVariableType->currentIndex() == 2 &&
        ddlCountVariable->currentIndex() >= 0)
        s.SetBMVarPosition(bmSession::VAR_RESPONSE, ddlCountVariable->currentIndex() + 1);
    if (m_bDelayVariableVisible && ddlDelayVariable->currentIndex() >= 0) {
        // Rates keep their delay column in role 8, a count in role 9 and also in role 8,
        // where the reader's verification looks for the delay response of every type.
        const int iType = cmbDependentVariableType->currentIndex();
        set(bmSession::VAR_DELAY_RATE, ddlDelayVariable, true);
        if (iType == 2) set(bmSession::VAR_DELAY_COUNT, ddlDelayVariable, true);
    }
    if (m_bDelaySEVisible && ddlDelaySE->currentIndex() >= 0) set(bmSession::VAR_DELAY_STD_ERROR, ddlDelaySE, true);
}

// Builds the cohorts first and then copies the controls into the session. False means that there
// is no session or that the cohorts could not be built; the options are then left unwritten. Roles
// are stored before the error model, and corrections to single roles follow it.
bool frmSession::UpdateSession()
try {
    if (!m_pSession) return false;
    const bmDataFileCache::Hold hold(m_dataCache);
    bmSession& s = *m_pSession;
    CheckForByVarFormats();
    createCohortManager(ageAdjustedCalculation());
    // Leaves before any option below is written; the manager stays available, so the caller can
    // list the cohorts with errors.
    if (!m_pCohortManager || !m_pCohortManager->GetCreationSuccessful()) return false;
    createCohortLabelVector();
    // An existing selection is kept, so the user's exclusions survive each call.
    if (s.GetUserSelectedUseCohortSize() == 0) s.SetSelectCohortsVector(true);
    SetCohortsSelectedLabel();

    SetText(s, bmSession::STR_PROGRAM_VERSION, QString::fromLatin1(PROGRAM_VERSION));
    SetText(s, bmSession::STR_FILE_VERSION, QString::fromLatin1(FILE_VERSION));
    s.SetBool(bmSession::HAS_HEADER_LINE, chkHasColumnHeaders->isChecked());
    SetText(s, bmSession::STR_DATA_FILE, edtInputFile->text());
    SetText(s, bmSession::STR_SESSION_NOTE, edtSessionNote->text());
    SetText(s, bmSession::STR_VCM_FILE, edtVarianceCovarianceMatrix->text());
    // For the last item the name is the one typed by the user, since the list's own text only says
    // that there is another interval.
    SetText(s, bmSession::STR_INTERVAL_NAME,
            cmbInterval->currentIndex() == INTERVAL_OTHER ? edtOtherInterval->text() : cmbInterval->currentText());
    s.SetInt(bmSession::INTERVAL_TYPE, cmbInterval->currentIndex());
    s.SetInt(bmSession::DELIMITER, delimiterFromRadios());
    // 1 is the point, 2 is "NA", and 0 the space, which also applies when no button is checked.
    s.SetInt(bmSession::MISSING_CHARACTER, rdoPeriod->isChecked() ? 1 : rdoNA->isChecked() ? 2 : 0);
    s.SetInt(bmSession::DECIMAL_SEPARATOR, rdoSeparatorDecimalComma->isChecked() ? 1 : 0);
    s.SetInt(bmSession::THOUSANDS_SEPARATOR, rdoSeparatorThousandsPeriod->isChecked() ? 0 : 1);
    // Without a selection the session keeps its earlier column.
    if (ddlIndependentVariable->currentIndex() >= 0) {
        s.SetBMVarPosition(bmSession::VAR_INDEPENDENT, ddlIndependentVariable->currentIndex() + 1);
        s.SetBMVarName(bmSession::VAR_INDEPENDENT, ddlIndependentVariable->currentText().toUtf8().constData());
    }
    // The error-model code.
    bmSession::Heter eHeter = bmSession::HETER_CONSTANT;
    switch (cmbHetErrors->currentIndex()) {
    case HET_STD_ERROR: eHeter = bmSession::HETER_STD_ERRORS; break;
    case HET_POISSON:
        // Only the second type of a calculated run uses the Poisson model with a population
        // column. Any other choice of run or type takes the form without one.
        eHeter = cmbRunType->currentIndex() == RUN_CALCULATED && cmbDependentVariableType->currentIndex() == 1
                     ? bmSession::HETER_POISSON
                     : bmSession::HETER_POISSON_NO_POP;
        break;
    case HET_VCM: eHeter = bmSession::HETER_VCM; break;
    default: break;
    }
    storeRoleSelections();
    // Set after the roles and before the two corrections below, which therefore have the last word
    // on the standard error and the response.
    s.SetHeterOptions(eHeter);
    if (eHeter == bmSession::HETER_STD_ERRORS && ddlStdErrorVariable->currentIndex() >= 0)
        s.SetBMVarPosition(bmSession::VAR_STD_ERROR, ddlStdErrorVariable->currentIndex() + 1);
    // storeRoleSelections may have left the response on the population column, so position and
    // name are both set to the count here.
    if (eHeter == bmSession::HETER_POISSON && ddlCountVariable->currentIndex() >= 0) {
        s.SetBMVarPosition(bmSession::VAR_RESPONSE, ddlCountVariable->currentIndex() + 1);
        s.SetBMVarName(bmSession::VAR_RESPONSE, ddlCountVariable->currentText().toUtf8().constData());
    }
    // The response's name.
    if (s.GetBMVarPosition(bmSession::VAR_RESPONSE) > 0 && cmbRunType->currentIndex() != RUN_CALCULATED) {
        // A name such as "Column 3" says nothing about the data, so it is replaced by the type's
        // text, for example "Percent". Calculated runs are left out by the test above.
        const bmVariable* pResponse = s.GetBMVar(bmSession::VAR_RESPONSE);
        if (pResponse != nullptr && BmString(pResponse->GetName()).BeginsWith("Column"))
            s.SetBMVarName(bmSession::VAR_RESPONSE, cmbDependentVariableType->currentText().toUtf8().constData());
    }
    s.SetInt(bmSession::MIN_BENDMARKS, ToInt(edtMinBM->text()));
    // The estimate goes into the box first and is then read from there, so the window and the
    // session show the same maximum.
    if (!m_bMaxBMSet && m_pCohortManager) edtMaxBM->setText(QString::number(GetEstimatedMaxBMs(m_pCohortManager->GetMaxNumObs(), false)));
    s.SetInt(bmSession::MAX_BENDMARKS, ToInt(edtMaxBM->text()));
    CheckForTrendLines();
    // 0 is the grid search. The other method is stored whenever that button is not checked, so
    // also when neither is.
    s.SetInt(bmSession::FIT_METHOD, rdoGridSearch->isChecked() ? 0 : 1);
    s.SetInt(bmSession::MIN_OBS_FROM_END, ToInt(edtNEND->text()));
    s.SetInt(bmSession::MIN_OBS_BETWEEN, ToInt(edtNBETW->text()));
    s.SetInt(bmSession::GRID_POINTS_BETWEEN, ToInt(edtNMIDPT->text()));
    s.SetInt(bmSession::INDEP_VAR_PRECISION, m_wIndVarPrec);
    {
        QString sRates = ddlRatesPerN->currentText();
        // Text with commas would not convert and would give 0, so "100,000" must become "100000"
        // first.
        sRates.remove(QChar(','));
        s.SetInt(bmSession::RATES_PER_N, ToInt(sRates));
    }
    s.SetBool(bmSession::DEP_VAR_CALCULATED, cmbRunType->currentIndex() == RUN_CALCULATED);
    // The jump options, only with the jump model chosen.
    if (rdoJumpCRModel->isChecked()) {
        const bool j = chkJump->isChecked(), r = chkComparability->isChecked(), st = chkIncludeStdAnalysis->isChecked();
        int iType = 0;
        // The tests run from the fullest combination to the single boxes, because a later test
        // would also match a fuller one: with all three checked, "j && r" alone would give 3. The
        // standard analysis on its own gives 0.
        if (j && r && st) iType = 6;
        else if (r && st) iType = 5;
        else if (j && st) iType = 4;
        else if (j && r) iType = 3;
        else if (j) iType = 1;
        else if (r) iType = 2;
        s.SetInt(bmSession::JUMP_COMP_TYPE, iType);
        auto boxValue = [](QLineEdit* e) {
            // An empty box and "N/A" are stored as -1, which loadJumpOptions shows as an empty box
            // again.
            const QString t = e->text().trimmed();
            return t.isEmpty() || t == QStringLiteral("N/A") ? -1.0 : StoreDecimalBox(e);
        };
        s.SetDouble(bmSession::JUMP_LOCATION, boxValue(edtJumpLocation));
        s.SetDouble(bmSession::COMPARABILITY_RATIO, boxValue(edtCompRatio));
        s.SetDouble(bmSession::CR_VARIANCE, boxValue(edtVarianceCR));
    } else {
        // Only the code is reset. The location, ratio and variance stay in the session and come
        // back when it is loaded.
        s.SetInt(bmSession::JUMP_COMP_TYPE, 0);
    }
    // The count mark and the test below read the type from the session, so the type must be stored
    // first.
    SetDependentVariableType();
    s.SetResponseIsCount(s.GetInt(bmSession::DEP_VAR_TYPE) == bmSession::DEP_COUNT);
    // For a type without a name of its own, a usable count column becomes the response, whatever
    // was stored for it earlier.
    if (s.GetInt(bmSession::DEP_VAR_TYPE) == bmSession::DEP_OTHER && ddlCountVariable->isEnabled() && m_bCountVariableVisible &&
        ddlCountVariable->currentIndex() >= 0) {
        s.SetBMVarPosition(bmSession::VAR_RESPONSE, ddlCountVariable->currentIndex() + 1);
        s.SetBMVarName(bmSession::VAR_RESPONSE, ddlCountVariable->currentText().toUtf8().constData());
    }
    s.SetDouble(bmSession::AR1_PHI, StoreDecimalBox(edtPHI));
    int iAutoCorr = bmSession::AUTOCORR_NONE;
    // The matrix model settles the autocorrelation by itself, so the radio buttons are asked only
    // without it.
    if (cmbHetErrors->currentIndex() == HET_VCM) iAutoCorr = bmSession::AUTOCORR_VCM;
    else if (rdoAutoCorrErrorData->isChecked()) iAutoCorr = bmSession::AUTOCORR_ESTIMATED;
    else if (rdoAutoCorrErrorParam->isChecked()) iAutoCorr = bmSession::AUTOCORR_SPECIFIED;
    s.SetInt(bmSession::AUTOCORRELATION, iAutoCorr);
    s.SetBool(bmSession::LOG_LINEAR, rdoModelLog->isChecked());
    // Stays the permutation test when none of the other buttons is checked.
    int iSelection = bmSession::SEL_PERMUTATION;
    if (rdoDDCMethod->isChecked()) iSelection = bmSession::SEL_DATA_DEPENDENT;
    else if (rdoBICTest->isChecked()) iSelection = bmSession::SEL_BIC;
    else if (rdoBIC3->isChecked()) iSelection = bmSession::SEL_BIC3;
    else if (rdoWBIC2->isChecked()) iSelection = bmSession::SEL_WBIC;
    else if (rdoMBICTest->isChecked()) iSelection = bmSession::SEL_MBIC;
    s.SetInt(bmSession::MODEL_SELECTION, iSelection);
    // The run type: a delay-adjusted session is a delay session (option 35) of run type 1.
    switch (cmbRunType->currentIndex()) {
    case RUN_DELAY_NON_DELAY:
        s.SetInt(bmSession::DELAY_RUN_TYPE, 2);
        s.SetInt(bmSession::DELAY_SESSION, 1);
        break;
    case RUN_DELAY:
        s.SetInt(bmSession::DELAY_RUN_TYPE, 1);
        s.SetInt(bmSession::DELAY_SESSION, 1);
        // Stored again without asking whether the list is visible, which storeRoleSelections
        // requires.
        if (ddlDelayVariable->currentIndex() >= 0) {
            s.SetBMVarPosition(bmSession::VAR_DELAY_RATE, ddlDelayVariable->currentIndex() + 1);
            s.SetBMVarName(bmSession::VAR_DELAY_RATE, ddlDelayVariable->currentText().toUtf8().constData());
        }
        break;
    default:
        // Both delay options are reset, so a session that was a delay run before does not come
        // back as one.
        s.SetInt(bmSession::DELAY_RUN_TYPE, 0);
        s.SetInt(bmSession::DELAY_SESSION, 0);
        break;
    }
    s.SetInt(bmSession::EARLY_STOPPING, rdoBValue->isChecked() ? 0 : rdoCurtailed->isChecked() ? 1 : 2);
    // Read from the box even when the list is shown, so the box has to follow the list's
    // selection.
    s.SetDouble(bmSession::PERM_ALPHA, StoreDecimalBox(edtAlpha));
    s.SetInt(bmSession::NUM_PERMUTATIONS, ToInt(edtNPERM->text()));
    s.SetInt(bmSession::COMPARISON_TYPE, rdoComparison->isChecked() ? 1 : rdoClusteringRun->isChecked() ? 2 : 0);
    // Anything but the parallel test is stored as coincident.
    s.SetInt(bmSession::PAIRWISE_TYPE, rdoParallel->isChecked() ? 0 : 1);
    s.SetDouble(bmSession::PAIRWISE_ALPHA, StoreDecimalBox(edtPairwiseCompOverallSig));
    s.SetInt(bmSession::PAIRWISE_PERMUTATIONS, ToInt(edtPairwiseCompMaxPerm->text()));
    s.SetBool(bmSession::MADWD_ON, chkMADWD->isChecked());
    // -1 marks the value as not in use.
    s.SetDouble(bmSession::MADWD_PSI, chkMADWD->isChecked() ? StoreDecimalBox(edtPSI) : -1.0);
    if (!edtResample->isEnabled()) {
        // A disabled box is not read; the fixed number is stored instead.
        s.SetInt(bmSession::NUM_RESAMPLES, 10000);
    } else {
        int iResamples = ToInt(edtResample->text());
        // The number is kept between 10 and 15000: 5 is stored as 10 and 20000 as 15000. The text
        // in the box stays as typed.
        if (iResamples < 10) iResamples = 10;
        if (iResamples > 15000) iResamples = 15000;
        s.SetInt(bmSession::NUM_RESAMPLES, iResamples);
    }
    {
        double dShift = 0.0;
        // The box's own rule, not the data file's separators: with "," as the file's thousands
        // separator a typed "0,5" would otherwise be stored as 5.
        if (!bmNumberEntry::Read(edtShiftDataPoints->text(), dShift)) {
            showMessage(QStringLiteral("Warning!"), QStringLiteral("Invalid value for Shift Data Points.  Shift Data Points set to zero."));
            // The box is set to 0 along with the value, so the window shows what the session
            // stores.
            edtShiftDataPoints->setText(QStringLiteral("0"));
            dShift = 0.0;
        }
        s.SetDouble(bmSession::SHIFT_DATA_POINTS, dShift);
    }
    s.SetDouble(bmSession::COMPRESSION_THRESHOLD, StoreDecimalBox(edtCompressionNumber));
    s.SetInt(bmSession::COMPRESSION_DIRECTION, rdoForwardCompression->isChecked() ? 0 : 1);
    s.SetInt(bmSession::NUM_CLUSTERS, ToInt(edtNumClusters->text()));
    s.SetInt(bmSession::CLUSTER_VAR_TYPE, rdoOrdinal->isChecked() ? 0 : 1);
    // 2 is the weighted BIC, 0 the permutation test, and 1 the BIC, which also applies when no
    // button is checked.
    s.SetInt(bmSession::CLUSTER_METHOD, rdoJWBIC->isChecked() ? 2 : rdoJPerm->isChecked() ? 0 : 1);
    s.SetDouble(bmSession::CLUSTER_ETA, StoreDecimalBox(edtEta));
    s.SetBool(bmSession::CLUSTER_MADWD, chkClusterMADWD->isChecked());
    // The lists of nodes are appended one by one, so the old ones are cleared first; otherwise
    // each call would add the same nodes again.
    s.ClearSelectedNodesVector();
    for (const std::vector<BmString>& nodes : m_vSelectedNodes) {
        BmVector<BmString> v;
        for (const BmString& n : nodes) v.AddElement(n);
        s.AddSelectedNodesVector(v);
    }
    s.SetBool(bmSession::EXCLUDE_LAST_POINT, chkExcludeDataPoint->isChecked());
    SetAAPCMethod();
    UpdateAAPCRanges();
    // Reached only with the cohorts built and the options stored, which OnSessionExecuteClick
    // relies on when it uses the manager without a test.
    return true;
} catch (BmException& e) {
    bmRunShell::Current().WriteErrorLine(QStringLiteral("  UpdateSession - Exception: ") +
                                         QString::fromUtf8(e.GetCallpath()));
    // The call path is added and the exception passed on; showing it is left to the callers.
    e.AddCallpath("UpdateSession()", "frmSession");
    throw;
}
