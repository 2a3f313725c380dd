// bmOutputDisplayManager: the Trends tab (estimated bendmarks, segment APCs and AAPCs over the session's ranges).
#include "ui/presentation/bmOutputDisplayManager.h"

#include "foundation/BmException.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "ui/presentation/bmAAPCTools.h"
#include "ui/presentation/detail/bmPresentationInternals.h"

#include <cstdio>

using bmPresentationDetail::ShownModel;
using bmPresentationDetail::TabCall;
using ODO = OutputDisplayOptions;

namespace {
// Fills the Trends tab from one list of shown models: the bendmark estimates first, then the
// segment APCs, then the AAPCs. The APC and AAPC parts need both their display option and a
// log-linear session. Unusable models are skipped, invalid ones keep their rows but show dashes,
// and two flags tell the caller that values were missing. The AAPC part may recalculate models in
// place, so it runs after the APC rows have been read. Test statistics and p-values in the APC
// grid are compared with kMissing for exact equality.
constexpr double kMissing = -1e30;

}  // namespace

// Both flags are only ever raised here, so the caller has to pass valid pointers and set the
// starting values itself.
void bmOutputDisplayManager::trendsBody(TabCall& call, bool* pAPCMissing, bool* pAAPCMissing)
try {
    const bmSession* s = gpHandler->GetSession();
    std::vector<ShownModel> rows = rowSet(call);
    // A true result ends the refresh before a row is added, with both missing flags untouched.
    if (showUnusableNote(call, rows, lblTrendsTabNote,
                         {dgvTrdEstimatedBendmarksGrid, dgvTrdAPCGrid, dgvTrdAAPCGrid, dgvTrdAAPCCompGrid}))
        return;
    const bool bLog = s->GetBool(bmSession::LOG_LINEAR);
    const bool bHideCohort = cohortColumnHidden(call);
    const std::string W = m_pGraph->GetIntervalWord().GetCString();
    const std::string apc = m_pGraph->GetAPCAbbreviation().GetCString();
    const std::string aapc = m_pGraph->GetAAPCAbbreviation().GetCString();

    // Estimated bendmarks.
    bool bAnyBM = false;
    // bUsable is tested before Model() is dereferenced, and that order has to stay. Models with 0
    // and 2 bendmarks show the grid; if none has a bendmark it is hidden even with the option on.
    for (const ShownModel& m : rows) bAnyBM = bAnyBM || (m.bUsable && m.Model()->GetNumBendmarks() > 0);
    const bool bShowBM = gpHandler->GetBoolDisplayOption(ODO::TREND_SHOW_BENDMARKS) && bAnyBM;
    if (bShowBM) addBendmarkRows(dgvTrdEstimatedBendmarksGrid, rows, GetPrecision(ODO::TREND_BENDMARK_PREC));
    SetGridColumnVisible(dgvTrdEstimatedBendmarksGrid, 0, !bHideCohort);
    for (int c = 5; c < 9; ++c) SetGridColumnVisible(dgvTrdEstimatedBendmarksGrid, c, false);
    SetGridVisible(dgvTrdEstimatedBendmarksGrid, bShowBM);
    SetLabelVisible(lblTrdEstimatedBendmarksTitle, bShowBM);

    // Segment APCs.
    const bool bShowAPC = gpHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_APCS) && bLog;
    // Declared outside the block because the help label below depends on it; when the APC part is
    // skipped it stays false.
    bool bEmpAny = false;
    if (bShowAPC) {
        SetLabelText(lblTrdAPCTitle, W + " Percent Change (" + apc + ")");
        // The empty caption is the slot of APCCol_APC, whose text comes from the graph at run
        // time, so the gap must sit at that column's index.
        const char* const headers[] = {"Cohort", "Segment", "Lower Endpoint", "Upper Endpoint", "", "Lower CI",
                                       "Upper CI", "Test Statistic (t)", "Prob > |t|"};
        for (int c = 0; c < 9; ++c) SetGridColumnHeader(dgvTrdAPCGrid, c, c == APCCol_APC ? apc : headers[c]);
        const int pR = GetPrecision(ODO::TRENDS_APC_RANGE_PREC), pA = GetPrecision(ODO::TREND_APC_PREC);
        const int pP = GetPrecision(ODO::TRENDS_T_PVALUE_PREC);
        std::string foot;
        for (const ShownModel& m : rows) {
            if (!m.bUsable) continue;
            const bmTable& t = *m.Model();
            const bool bEmp = isEmpirical(call, m);
            bEmpAny = bEmpAny || bEmp;
            for (int k = 0; k < t.GetNumLineSegments(); ++k) {
                const bmLineSegment& ls = t.GetLineSegment(k);
                const bmEstValue& v = ls.GetAPC();
                // Rows are appended at the current count, so models follow one another: in an
                // empty grid a model with 3 segments takes rows 0 to 2 and the next model starts
                // at row 3.
                const int r = GetNumGridRows(dgvTrdAPCGrid);
                SetGridRowCount(dgvTrdAPCGrid, r + 1);
                SetGridRowColour(dgvTrdAPCGrid, r, m.colour);
                SetGridCell(dgvTrdAPCGrid, APCCol_Cohort, r, m.sCohort);
                // An invalid model still gets one row per segment, with its cohort name and
                // colour, so it remains visible in the list.
                if (!m.bValid) {
                    for (int c = 1; c <= 8; ++c) SetGridCell(dgvTrdAPCGrid, c, r, "-");
                    continue;
                }
                SetGridCell(dgvTrdAPCGrid, APCCol_Segment, r, bmPresentationDetail::CountText(k + 1));
                SetGridCell(dgvTrdAPCGrid, APCCol_LowerEnd, r, FormatXValue(ls.GetRange().GetStart(), pR));
                SetGridCell(dgvTrdAPCGrid, APCCol_UpperEnd, r, FormatXValue(ls.GetRange().GetEnd(), pR));
                // The star follows the digits directly, so a significant -2.3 reads -2.3*.
                SetGridCell(dgvTrdAPCGrid, APCCol_APC, r, FormatNumber(v.GetValue(), pA) + (ls.IsAPCSignificant() ? "*" : ""));
                if (v.HasValidCI()) {
                    SetGridCell(dgvTrdAPCGrid, APCCol_CILow, r, FormatNumber(v.GetLower(), pA));
                    // An upper limit above 1e49 stands for an unbounded interval: 1e50 shows as
                    // Infinity, 12.5 as a number.
                    SetGridCell(dgvTrdAPCGrid, APCCol_CIHigh, r, v.GetUpper() > 1e49 ? "Infinity" : FormatNumber(v.GetUpper(), pA));
                    // Two placeholders keep two cases apart: "--" when the empirical method gives
                    // no test, a blank when another method left the value at kMissing.
                    const std::string none = bEmp ? "--" : " ";
                    SetGridCell(dgvTrdAPCGrid, APCCol_TestStat, r,
                                bEmp || v.GetTestStat() == kMissing ? none : FormatNumber(v.GetTestStat(), pA));
                    SetGridCell(dgvTrdAPCGrid, APCCol_PValue, r,
                                bEmp || v.GetPValue() == kMissing ? none : FormatPValue(v.GetPValue(), pP));
                } else {
                    // The loop relies on the columns from APCCol_CILow to APCCol_PValue being
                    // adjacent. The APC itself is already written and stays.
                    for (int c = APCCol_CILow; c <= APCCol_PValue; ++c) SetGridCell(dgvTrdAPCGrid, c, r, "-");
                    *pAPCMissing = true;
                }
            }
            // The first valid model with a non-empty text supplies the footnote; later models do
            // not replace it.
            if (m.bValid && foot.empty()) foot = m_pGraph->GetAPCFootnote(false, bEmp).GetCString();
        }
        SetLabelText(lblTrdAPCFootnote, foot);
        SetGridColumnVisible(dgvTrdAPCGrid, 0, !bHideCohort);
    }
    // Set outside the block so that switching the option off also hides what an earlier refresh
    // had shown.
    SetGridVisible(dgvTrdAPCGrid, bShowAPC);
    SetLabelVisible(lblTrdAPCTitle, bShowAPC);
    SetLabelVisible(lblTrdAPCFootnote, bShowAPC);
    SetLabelVisible(lblAPCFootnoteHelp, bShowAPC && bEmpAny);

    // AAPCs over the session's ranges, recomputed on the model copies this call holds.
    const bool bShowAAPC = gpHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_AAPCS) && bLog;
    if (bShowAAPC) {
        const int method = s->GetInt(bmSession::AAPC_CI_METHOD);
        const int pR = GetPrecision(ODO::MODEL_SEGMENT_RANGE_PREC), pA = GetPrecision(ODO::MODEL_AAPC_PREC);
        const int pP = GetPrecision(ODO::TRENDS_PVALUE_PREC);
        bool bEmp = false;
        for (ShownModel& m : rows) {
            if (!m.bUsable) continue;
            // The cast lets the recalculation write into the table. That is acceptable only while
            // Model() refers to this call's copies; with a shared table, showing the tab would
            // change the results.
            bmTable& t = const_cast<bmTable&>(*m.Model());
            const bool bFinal = m.iModel == m.pData->GetBestFitModelIndex();
            // Parametric and first-last intervals are recalculated for each usable model. With
            // empirical quantiles limited to the final model, only the others are: if the best fit
            // is model 2, model 1 is recalculated and model 2 keeps its stored AAPCs. In the
            // remaining cases the stored values are shown as they are.
            if (method == bmSession::CI_PARAMETRIC || method == bmSession::CI_FIRST_LAST) {
                t.Clear_AAPC_CIs();
                t.RunAAPCCalc(s, -1);
            } else if (method == bmSession::CI_EMPIRICAL_QUANTILE && s->GetBool(bmSession::EMPQ_FINAL_MODEL_ONLY) && !bFinal) {
                t.Clear_AAPC_CIs();
                t.RunAAPCCalc(s, 0);
            }
            // bE governs this model's rows; bEmp governs the captions and footnote shared by the
            // whole grid, and one empirical model is enough to set it.
            const bool bE = isEmpirical(call, m);
            bEmp = bEmp || bE;
            BmVector<BmString> labels;
            // The label helper gets a temporary copy of the table, so nothing it does to its
            // argument reaches t.
            bmAAPCTools::CreateAAPCRangeLabels(s, bmTable(t), &labels, call.iCohort, m.iBendmarks, pR);
            // Has to be read after the recalculation above, or the rows would show the earlier
            // values.
            const BmVector<bmAAPCValue> list = t.GetAAPCs();
            for (uint32_t a = 0; a < list.GetNumElements(); ++a) {
                const bmAAPCValue& v = list.GetElement(a);
                const bmEstValue& e = v.GetAAPC();
                const int r = GetNumGridRows(dgvTrdAAPCGrid);
                SetGridRowCount(dgvTrdAAPCGrid, r + 1);
                SetGridRowColour(dgvTrdAAPCGrid, r, m.colour);
                SetGridCell(dgvTrdAAPCGrid, 0, r, m.sCohort);
                // Labels are matched to AAPCs by position; an AAPC beyond the end of the labels
                // gets an empty cell.
                SetGridCell(dgvTrdAAPCGrid, 1, r, a < labels.GetNumElements() ? labels.GetElement(a).GetCString() : "");
                SetGridCell(dgvTrdAAPCGrid, 2, r, FormatXValue(v.GetRangeStart(), pR));
                SetGridCell(dgvTrdAAPCGrid, 3, r, FormatXValue(v.GetRangeEnd(), pR));
                // The label and the range end points stay readable; only the columns from the
                // estimate onwards turn into dashes.
                if (!v.HasValidRange() || !m.bValid) {
                    for (int c = 4; c <= 8; ++c) SetGridCell(dgvTrdAAPCGrid, c, r, "-");
                    *pAAPCMissing = true;
                    continue;
                }
                SetGridCell(dgvTrdAAPCGrid, 4, r, FormatNumber(e.GetValue(), pA) + (v.IsAAPCSignificant() ? "*" : ""));
                if (e.HasValidCI()) {
                    SetGridCell(dgvTrdAAPCGrid, 5, r, FormatNumber(e.GetLower(), pA));
                    SetGridCell(dgvTrdAAPCGrid, 6, r, e.GetUpper() > 1e49 ? "Infinity" : FormatNumber(e.GetUpper(), pA));
                    SetGridCell(dgvTrdAAPCGrid, 7, r, bE ? "--" : FormatNumber(e.GetTestStat(), pA));
                    SetGridCell(dgvTrdAAPCGrid, 8, r, bE ? "--" : FormatPValue(e.GetPValue(), pP));
                } else {
                    // Starts at column 5, so the estimate in column 4 survives when just its
                    // interval is missing.
                    for (int c = 5; c <= 8; ++c) SetGridCell(dgvTrdAAPCGrid, c, r, "-");
                    *pAAPCMissing = true;
                }
            }
        }
        SetLabelText(lblTrdAAPCTitle, "Average " + W + " Percent Change (" + aapc + ")");
        // Holds captions for columns 0 to 6 only, so the loop must stop at 7. The last two columns
        // are captioned separately because their tilde depends on the method.
        const char* const headers[] = {"Cohort", "Range", "Lower Endpoint", "Upper Endpoint", "", "Lower CI", "Upper CI"};
        for (int c = 0; c < 7; ++c) SetGridColumnHeader(dgvTrdAAPCGrid, c, c == 4 ? aapc : headers[c]);
        // The tilde refers to the "~" line of the footnote, which is written only when bEmp is
        // false; captions and footnote must switch together.
        SetGridColumnHeader(dgvTrdAAPCGrid, 7, bEmp ? "Test Statistic" : "Test Statistic~");
        SetGridColumnHeader(dgvTrdAAPCGrid, 8, bEmp ? "P-Value" : "P-Value~");
        std::string foot = "* Indicates that the " + aapc + " is significantly different from zero at the alpha = " +
                           m_pGraph->AlphaText(s->GetDouble(bmSession::AAPC_ALPHA)).GetCString() + " level.\n";
        // Kept apart from the first footnote line because its width alone is measured for
        // m_iLastFootnoteWidth.
        const std::string second =
            bEmp ? "-- Test Statistic and P-Value not available for the Empirical Quantile method."
                 : "~ If the " + aapc + " is within one segment, the t-distribution is used. Otherwise, the normal (z) distribution is used.";
        SetLabelText(lblTrdAAPCFootnote, foot + second);
        m_iLastFootnoteWidth = MeasureText(second, false);
        SetGridColumnVisible(dgvTrdAAPCGrid, 0, !bHideCohort);
        SetLabelText(lblTrdAAPCCompFootnote, "* Indicates that the AAPC Difference is significantly different from zero at the alpha = " +
                                                 std::string(m_pGraph->AlphaText(s->GetDouble(bmSession::AAPC_ALPHA)).GetCString()) + " level.");
    }
    SetGridVisible(dgvTrdAAPCGrid, bShowAAPC);
    for (LabelControlsInvolved l : {lblTrdAAPCTitle, lblTrdAAPCFootnote, lblAAPCFootnoteHelp}) SetLabelVisible(l, bShowAAPC);
    // The comparison captions need AAPCs on display and a pair of cohorts that is not shown
    // combined.
    const bool bComp = bShowAAPC && call.bPair && !call.bCombined;
    SetGridVisible(dgvTrdAAPCCompGrid, false);
    SetLabelVisible(lblTrdAAPCCompTitle, bComp);
    SetLabelVisible(lblTrdAAPCCompFootnote, bComp);
    // Comes last, once rows, columns and visibility are settled; hidden grids are laid out too.
    for (GridControlsInvolved g : {dgvTrdEstimatedBendmarksGrid, dgvTrdAPCGrid, dgvTrdAAPCGrid, dgvTrdAAPCCompGrid})
        layoutGrid(g, 38, 83);
} catch (BmException& e) {
    // Caught by reference and rethrown with a bare throw, so the caller receives the same
    // exception with the longer call path.
    e.AddCallpath("RefreshTrendsTab body", "bmOutputDisplayManager");
    throw;
}
