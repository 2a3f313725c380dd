// bmOutputDisplayManager: the Trends tab (estimated bendmarks, segment APCs and AAPCs over the session's ranges).
#include "presentation/bmOutputDisplayManager.h"

#include "foundation/BmException.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "presentation/bmAAPCTools.h"
#include "presentation/detail/bmGridColumns.h"
#include "presentation/detail/bmPresentationInternals.h"

#include "models/BasicBendMkResults.h"
#include "models/ComparisonAAPC.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <optional>

using bmPresentationDetail::GridColumns;
using bmPresentationDetail::ShownModel;
using bmPresentationDetail::WriteCells;
using bmPresentationDetail::WriteColumnHeads;
using bmPresentationDetail::TabCall;
using ODO = OutputDisplayOptions;

namespace {
// Sentinel for a test statistic or p-value that was not computed. It is matched by exact equality
// in TrendColumns, so a value that has been rounded or recalculated would no longer count as
// missing.
constexpr double kMissing = -1e30;

// The result record of one cohort model that the AAPC comparison reads: the number of
// bendmarks, 2 parameters per segment, the distinct X values in ascending order, the
// bendmark estimates, the degrees of freedom, and per segment s (from 1) the slope at
// position 2s of the coefficients and its standard error at row 2s, column 2.
void PrepareModelResults(const bmTable& t, double dAlpha, BasicBendMkResults* pOut)
{
    // Bendmarks and line segments are counted separately. The first sizes the bendmark estimates,
    // the second sizes the coefficient vector and the standard error matrix.
    const int k = t.GetNumBendmarks();
    const int nSeg = t.GetNumLineSegments();
    pOut->lBMNum = k;
    pOut->lMBETA = 2;
    pOut->paramResults.lMBETA = 2;
    pOut->paramResults.lBMNum = k;
    pOut->paramResults.dDF = t.GetUDF();
    pOut->dAlpha = dAlpha;
    pOut->dAAPCSigLevel = dAlpha;
    std::vector<double> xs;
    const Matrix& g = t.GetGraphMatrix();
    for (int32_t r = 1; r <= g.Nrows(); ++r) xs.push_back(g(r, 1));
    // std::unique drops neighbouring duplicates only, so the sort has to come first. X values
    // 2001, 2000, 2001 become 2000, 2001, whatever order the graph rows are in.
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    pOut->cvObsX.ReSize(static_cast<int32_t>(xs.size()));
    for (size_t i = 0; i < xs.size(); ++i) pOut->cvObsX(static_cast<int32_t>(i + 1)) = xs[i];
    pOut->cvTau.ReSize(k);
    for (int b = 0; b < k; ++b) pOut->cvTau(b + 1) = t.GetBendmark(b).GetValue();
    // Sized so that the highest slot in use, 2 * nSeg, lies inside. With 2 segments the matrix has
    // 6 rows, of which rows 2 and 4 receive a standard error. The zero fill matters because the
    // loop below writes no other element.
    Matrix se(nSeg * 2 + 2, 4);
    se = 0.0;
    ColumnVector beta(2 + 2 * nSeg);
    beta = 0.0;
    for (int sgm = 1; sgm <= nSeg; ++sgm) {
        // Segments are fetched from index 0 while the matrix library counts from 1, hence sgm - 1
        // on the right. Segment 1 lands in slot 2 and segment 2 in slot 4.
        beta(2 * sgm) = t.GetLineSegment(sgm - 1).GetSlope().GetBHat();
        se(2 * sgm, 2) = t.GetLineSegment(sgm - 1).GetSlope().GetSE();
    }
    pOut->paramResults.cvBetaChPTParam = beta;
    // The general parameters are an array of matrices. One cohort model needs a single entry, at
    // index 0.
    pOut->paramResults.capmGeneralParam = OneDimensionArray<Matrix>(1);
    pOut->paramResults.capmGeneralParam[0] = se;
}

// A row of the trend grids: a span of the series (a segment, an AAPC range) and the
// estimate over it.
struct TrendRow {
    std::string sSpan;
    double dStart = 0.0, dEnd = 0.0;
    // Holds the value, both limits, the test statistic and the p-value, so the column functions
    // read everything numeric about the estimate from here.
    bmEstValue estimate;
    bool bSignificant = false;
    // Takes precedence over the missing-value rule: the test and p-value cells show "--" whatever
    // numbers the estimate holds.
    bool bEmpirical = false;
};

// Where the trend grids differ: their headers, precisions and two rules of their cells.
struct TrendColumnRules {
    std::string sSpan, sEstimate, sTest, sPValue;
    // Digits for the endpoints, for the estimate and for the p-value. The limits and the test
    // statistic use pEstimate as well.
    int pRange = 0, pEstimate = 0, pPValue = 0;
    bool bInfinity = false;      // an upper limit beyond 1e49 reads "Infinity"
    bool bBlankMissing = false;  // a test statistic or p-value the run did not compute reads blank
};

// Grid column numbers, with 0 left to the cohort. Their ascending order matters, because callers
// pass one of them to WriteCells as the bound for a row with unusable parts.
enum TrendColumn : int { TC_Span = 1, TC_Start, TC_End, TC_Estimate, TC_Lower, TC_Upper, TC_Test, TC_PValue };

// The columns every trend grid has: cohort, span, its endpoints, the estimate with its mark of
// significance, its limits, test statistic and p-value (both "--" for the empirical quantile method).
GridColumns<TrendRow> TrendColumns(const bmOutputDisplayManager& d, const TrendColumnRules& r,
                                   std::optional<bool> cohortVisible)
{
    // The text of a test that has no number: "--" for the empirical method, blank for one not computed.
    auto untested = [r](const TrendRow& t, double v) -> const char* {
        // A null result means there is a number to format, so callers must test for null before
        // building a string from it.
        if (t.bEmpirical) return "--";
        if (r.bBlankMissing && v == kMissing) return " ";
        return nullptr;
    };
    // The functions copy the rules but hold the display manager by reference. Changing a rule
    // afterwards does not affect columns already built, and the manager must outlive them. The
    // cohort column has no cell function, so its text is put into the row separately.
    return {
        {0, "Cohort", nullptr, cohortVisible},
        {TC_Span, r.sSpan, [](const TrendRow& t) { return t.sSpan; }, {}},
        {TC_Start, "Lower Endpoint", [&d, r](const TrendRow& t) { return d.FormatXValue(t.dStart, r.pRange); }, {}},
        {TC_End, "Upper Endpoint", [&d, r](const TrendRow& t) { return d.FormatXValue(t.dEnd, r.pRange); }, {}},
        {TC_Estimate, r.sEstimate,
         [&d, r](const TrendRow& t) {
             return d.FormatNumber(t.estimate.GetValue(), r.pEstimate) + (t.bSignificant ? "*" : "");
         },
         {}},
        {TC_Lower, "Lower CI", [&d, r](const TrendRow& t) { return d.FormatNumber(t.estimate.GetLower(), r.pEstimate); },
         {}},
        {TC_Upper, "Upper CI",
         [&d, r](const TrendRow& t) {
             // A limit of 1e50 reads "Infinity" when the rule is on, and is otherwise formatted
             // like any other number.
             return r.bInfinity && t.estimate.GetUpper() > 1e49 ? std::string("Infinity")
                                                                 : d.FormatNumber(t.estimate.GetUpper(), r.pEstimate);
         },
         {}},
        {TC_Test, r.sTest,
         [&d, r, untested](const TrendRow& t) {
             const char* u = untested(t, t.estimate.GetTestStat());
             return u != nullptr ? std::string(u) : d.FormatNumber(t.estimate.GetTestStat(), r.pEstimate);
         },
         {}},
        {TC_PValue, r.sPValue,
         [&d, r, untested](const TrendRow& t) {
             const char* u = untested(t, t.estimate.GetPValue());
             return u != nullptr ? std::string(u) : d.FormatPValue(t.estimate.GetPValue(), r.pPValue);
         },
         {}},
    };
}

}  // namespace

// Fills the tab from top to bottom: bendmarks, segment APCs, AAPCs, then the comparison of a pair.
// The two flags are raised here but never cleared, so the caller must initialise them. When the
// unusable note is shown the method returns early and leaves both untouched.
void bmOutputDisplayManager::trendsBody(TabCall& call, bool* pAPCMissing, bool* pAAPCMissing)
try {
    const bmSession* s = gpHandler->GetSession();
    std::vector<ShownModel> rows = rowSet(call);
    if (showUnusableNote(call, rows, lblTrendsTabNote,
                         {dgvTrdEstimatedBendmarksGrid, dgvTrdAPCGrid, dgvTrdAAPCGrid, dgvTrdAAPCCompGrid}))
        return;
    // Both percent change sections depend on this. A straight line stands for a constant percent
    // change only on the log scale, so without the log-linear model the APC and AAPC grids stay
    // hidden.
    const bool bLog = s->GetBool(bmSession::LOG_LINEAR);
    const bool bHideCohort = cohortColumnHidden(call);
    const std::string W = m_pGraph->GetIntervalWord().GetCString();
    const std::string apc = m_pGraph->GetAPCAbbreviation().GetCString();
    const std::string aapc = m_pGraph->GetAAPCAbbreviation().GetCString();

    // Estimated bendmarks.
    bool bAnyBM = false;
    // One usable model with a bendmark is enough to show the section. If every model has zero
    // bendmarks, the grid and its title are hidden together.
    for (const ShownModel& m : rows) bAnyBM = bAnyBM || (m.bUsable && m.Model()->GetNumBendmarks() > 0);
    const bool bShowBM = gpHandler->GetBoolDisplayOption(ODO::TREND_SHOW_BENDMARKS) && bAnyBM;
    if (bShowBM) addBendmarkRows(dgvTrdEstimatedBendmarksGrid, rows, GetPrecision(ODO::TREND_BENDMARK_PREC));
    SetGridColumnVisible(dgvTrdEstimatedBendmarksGrid, 0, !bHideCohort);
    for (int c = 5; c < 9; ++c) SetGridColumnVisible(dgvTrdEstimatedBendmarksGrid, c, false);
    SetGridVisible(dgvTrdEstimatedBendmarksGrid, bShowBM);
    SetLabelVisible(lblTrdEstimatedBendmarksTitle, bShowBM);

    // Segment APCs.
    const bool bShowAPC = gpHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_APCS) && bLog;
    bool bEmpAny = false;
    if (bShowAPC) {
        SetLabelText(lblTrdAPCTitle, W + " Percent Change (" + apc + ")");
        TrendColumnRules rules{"Segment", apc, "Test Statistic (t)", "Prob > |t|"};
        rules.pRange = GetPrecision(ODO::TRENDS_APC_RANGE_PREC);
        rules.pEstimate = GetPrecision(ODO::TREND_APC_PREC);
        rules.pPValue = GetPrecision(ODO::TRENDS_T_PVALUE_PREC);
        rules.bInfinity = rules.bBlankMissing = true;
        const auto columns = TrendColumns(*this, rules, !bHideCohort);
        WriteColumnHeads(*this, dgvTrdAPCGrid, columns);
        std::string foot;
        for (const ShownModel& m : rows) {
            if (!m.bUsable) continue;
            const bmTable& t = *m.Model();
            const bool bEmp = isEmpirical(call, m);
            bEmpAny = bEmpAny || bEmp;
            for (int k = 0; k < t.GetNumLineSegments(); ++k) {
                const bmLineSegment& ls = t.GetLineSegment(k);
                // Segments are numbered from 1 for the reader, so index 0 shows as "1".
                const TrendRow row{bmPresentationDetail::CountText(k + 1), ls.GetRange().GetStart(), ls.GetRange().GetEnd(),
                                   ls.GetAPC(), ls.IsAPCSignificant(), bEmp};
                const bool bLimits = row.estimate.HasValidCI();
                // A cohort that is not valid does not raise the flag here; it takes a valid cohort
                // whose APC lacks limits.
                if (m.bValid && !bLimits) *pAPCMissing = true;
                // The bound follows how much of the row can be used: from the span on for an
                // invalid cohort, from the lower limit on when there is no valid interval, and
                // INT_MAX when nothing is restricted.
                WriteCells(*this, dgvTrdAPCGrid, appendRow(dgvTrdAPCGrid, m), columns, row,
                           {!m.bValid ? TC_Span : !bLimits ? TC_Lower : INT_MAX});
            }
            // The first valid cohort decides the footnote, including its empirical or
            // non-empirical wording. Without a valid cohort the label is set to empty text.
            if (m.bValid && foot.empty()) foot = m_pGraph->GetAPCFootnote(false, bEmp).GetCString();
        }
        SetLabelText(lblTrdAPCFootnote, foot);
    }
    SetGridVisible(dgvTrdAPCGrid, bShowAPC);
    SetLabelVisible(lblTrdAPCTitle, bShowAPC);
    SetLabelVisible(lblTrdAPCFootnote, bShowAPC);
    // bEmpAny counts every usable model, even one whose cohort is not valid, while the footnote
    // above looks at valid cohorts alone.
    SetLabelVisible(lblAPCFootnoteHelp, bShowAPC && bEmpAny);

    // AAPCs over the session's ranges, recomputed on the model copies this call holds.
    const bool bShowAAPC = gpHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_AAPCS) && bLog;
    bool bNoAAPC = false;
    if (bShowAAPC) {
        const int method = s->GetInt(bmSession::AAPC_CI_METHOD);
        const int pR = GetPrecision(ODO::MODEL_SEGMENT_RANGE_PREC);
        TrendColumnRules rules{"Range", aapc, "", ""};
        rules.pRange = pR;
        rules.pEstimate = GetPrecision(ODO::MODEL_AAPC_PREC);
        rules.pPValue = GetPrecision(ODO::TRENDS_PVALUE_PREC);
        rules.bInfinity = true;
        // These columns serve the cells alone. Their test headers are still empty because the
        // wording depends on the methods found in the loop below.
        const auto columns = TrendColumns(*this, rules, {});
        bool bEmp = false;
        bool bAnyStored = false;
        for (ShownModel& m : rows) {
            if (!m.bUsable) continue;
            bmTable& t = const_cast<bmTable&>(*m.Model());
            const bool bFinal = m.iModel == m.pData->GetBestFitModelIndex();
            // Parametric and first-last intervals are recalculated for every usable model. For the
            // empirical quantile method this happens just for models other than the best fit, and
            // only if the session limits that method to the final model; the second argument is
            // then 0 instead of -1. In all other cases the AAPCs already stored are shown.
            if (method == bmSession::CI_PARAMETRIC || method == bmSession::CI_FIRST_LAST) {
                t.Clear_AAPC_CIs();
                t.RunAAPCCalc(s, -1);
            } else if (method == bmSession::CI_EMPIRICAL_QUANTILE && s->GetBool(bmSession::EMPQ_FINAL_MODEL_ONLY) && !bFinal) {
                t.Clear_AAPC_CIs();
                t.RunAAPCCalc(s, 0);
            }
            const bool bE = isEmpirical(call, m);
            bEmp = bEmp || bE;
            BmVector<BmString> labels;
            // The label builder gets a temporary copy of the table, so the model whose AAPCs are
            // read next is not the object passed to it.
            bmAAPCTools::CreateAAPCRangeLabels(s, bmTable(t), &labels, call.iCohort, m.iBendmarks, pR);
            // Must be read after the recalculation above, which replaces what the model had
            // stored.
            const BmVector<bmAAPCValue> list = t.GetAAPCs();
            bAnyStored = bAnyStored || list.GetNumElements() > 0;
            for (uint32_t a = 0; a < list.GetNumElements(); ++a) {
                const bmAAPCValue& v = list.GetElement(a);
                // Labels and AAPCs are paired by position. If there are fewer labels than AAPCs,
                // the surplus rows keep an empty span but still have their endpoints.
                const TrendRow row{a < labels.GetNumElements() ? labels.GetElement(a).GetCString() : "",
                                   v.GetRangeStart(), v.GetRangeEnd(), v.GetAAPC(), v.IsAAPCSignificant(), bE};
                const bool bValue = v.HasValidRange() && m.bValid, bLimits = row.estimate.HasValidCI();
                // Wider than the APC rule: an invalid cohort or an invalid range raises this flag
                // too, not just missing limits.
                if (!bValue || !bLimits) *pAAPCMissing = true;
                WriteCells(*this, dgvTrdAAPCGrid, appendRow(dgvTrdAAPCGrid, m), columns, row,
                           {!bValue ? TC_Estimate : !bLimits ? TC_Lower : INT_MAX});
            }
        }
        SetLabelText(lblTrdAAPCTitle, "Average " + W + " Percent Change (" + aapc + ")");
        // The headers of the tests say which distribution they use unless the method gives none.
        rules.sTest = bEmp ? "Test Statistic" : "Test Statistic~";
        rules.sPValue = bEmp ? "P-Value" : "P-Value~";
        // The columns are built again because the earlier set holds its own copy of the rules,
        // with the empty test headers. This call also sets the visibility of the cohort column.
        WriteColumnHeads(*this, dgvTrdAAPCGrid, TrendColumns(*this, rules, !bHideCohort));
        std::string foot = "* Indicates that the " + aapc + " is significantly different from zero at the alpha = " +
                           m_pGraph->AlphaText(s->GetDouble(bmSession::AAPC_ALPHA)).GetCString() + " level.\n";
        const std::string second =
            bEmp ? "-- Test Statistic and P-Value not available for the Empirical Quantile method."
                 : "~ If the " + aapc + " is within one segment, the t-distribution is used. Otherwise, the normal (z) distribution is used.";
        // The resampling methods compute no AAPC in the run: with none stored the tab says so
        // in place of an empty table.
        const bool bResampling = method == bmSession::CI_RESAMPLING_T || method == bmSession::CI_RESAMPLING_Z;
        const std::string none = bResampling && !bAnyStored ? aapc + ": " + bmAAPCTools::MissingAAPCReason(s) + "."
                                                            : std::string();
        SetLabelText(lblTrdAAPCFootnote, none.empty() ? foot + second : none);
        // Measures the second footnote line, or the reason text when that replaces the footnote.
        // The first line about significance is not part of the width.
        m_iLastFootnoteWidth = MeasureText(none.empty() ? second : none, false);
        bNoAAPC = !none.empty();
        SetLabelText(lblTrdAAPCCompFootnote, "* Indicates that the AAPC Difference is significantly different from zero at the alpha = " +
                                                 std::string(m_pGraph->AlphaText(s->GetDouble(bmSession::AAPC_ALPHA)).GetCString()) + " level.");
    }
    // When no AAPC is stored for a resampling method the grid goes away, but the title and
    // footnote labels stay visible, since the footnote then carries the reason.
    SetGridVisible(dgvTrdAAPCGrid, bShowAAPC && !bNoAAPC);
    for (LabelControlsInvolved l : {lblTrdAAPCTitle, lblTrdAAPCFootnote, lblAAPCFootnoteHelp}) SetLabelVisible(l, bShowAAPC);
    // The size test stands before the access to rows[0] and rows[1] and relies on short-circuit
    // evaluation. These conditions are also the preconditions of addAAPCComparisonRows, which
    // indexes both rows and the last entry of the first list without checking again.
    const bool bComp = bShowAAPC && call.bPair && !call.bCombined && rows.size() >= 2 && rows[0].bValid &&
                       rows[1].bValid && call.lists[0].back()->GetIsThisAGoodCohort();
    if (bComp) {
        addAAPCComparisonRows(call, rows);
        SetLabelText(lblTrdAAPCCompTitle, "AAPC Comparison");
    }
    SetGridVisible(dgvTrdAAPCCompGrid, bComp);
    SetLabelVisible(lblTrdAAPCCompTitle, bComp);
    SetLabelVisible(lblTrdAAPCCompFootnote, bComp);
    for (GridControlsInvolved g : {dgvTrdEstimatedBendmarksGrid, dgvTrdAPCGrid, dgvTrdAAPCGrid, dgvTrdAAPCCompGrid})
        layoutGrid(g, 38, 83);
} catch (BmException& e) {
    // Adds this method to the call path and rethrows the same exception, so the caller still has
    // to handle it.
    e.AddCallpath("RefreshTrendsTab body", "bmOutputDisplayManager");
    throw;
}

// One row per AAPC range of the pair's combined model: the two cohorts' AAPCs compared.
void bmOutputDisplayManager::addAAPCComparisonRows(const TabCall& call, const std::vector<ShownModel>& rows)
{
    const bmSession* s = gpHandler->GetSession();
    const int pR = GetPrecision(ODO::MODEL_SEGMENT_RANGE_PREC);
    TrendColumnRules rules{"Range", "AAPC Difference", "Test Statistic", "P-Value"};
    rules.pRange = pR;
    rules.pEstimate = GetPrecision(ODO::MODEL_AAPC_PREC);
    rules.pPValue = GetPrecision(ODO::TRENDS_PVALUE_PREC);
    const auto columns = TrendColumns(*this, rules, {});
    WriteColumnHeads(*this, dgvTrdAAPCCompGrid, columns);
    bmCalcData& combined = *call.lists[0].back();
    // Limits the index to the last model: index 4 with 3 models becomes 2. With no models the
    // limit is -1, so the block below is skipped and the grid has headers but no rows.
    const int iModel = std::min(GetModelIndexFromBendmarkIndex(&combined, call.iBendmarks), combined.GetNumModels() - 1);
    if (iModel >= 0) {
        bmTable& t = combined.GetModel(iModel);
        const int method = s->GetInt(bmSession::AAPC_CI_METHOD);
        // The combined model needs the same recalculation as the cohort models before its list is
        // read; for other methods the stored list provides the ranges.
        if (method == bmSession::CI_PARAMETRIC || method == bmSession::CI_FIRST_LAST) {
            t.Clear_AAPC_CIs();
            t.RunAAPCCalc(s, -1);
        }
        BmVector<BmString> labels;
        bmAAPCTools::CreateAAPCRangeLabels(s, bmTable(t), &labels, call.iCohort, t.GetNumBendmarks(), pR);
        const double dAlpha = s->GetDouble(bmSession::AAPC_ALPHA);
        // Built once before the loop, because the cohort models stay the same and only the range
        // changes from row to row.
        BasicBendMkResults r1, r2;
        PrepareModelResults(*rows[0].Model(), dAlpha, &r1);
        PrepareModelResults(*rows[1].Model(), dAlpha, &r2);
        const BmVector<bmAAPCValue> list = t.GetAAPCs();
        for (uint32_t a = 0; a < list.GetNumElements(); ++a) {
            const bmAAPCValue& v = list.GetElement(a);
            ComparisonAAPC cmp;
            // Both levels of the comparison come from the session.
            cmp.dAlpha = dAlpha;
            cmp.cvRanges.ReSize(4);
            // Positions 1 and 2 are the range of the first cohort, 3 and 4 that of the second.
            // Both get the same one: 2000 to 2010 is stored as 2000, 2010, 2000, 2010.
            cmp.cvRanges(1) = cmp.cvRanges(3) = v.GetRangeStart();
            cmp.cvRanges(2) = cmp.cvRanges(4) = v.GetRangeEnd();
            // The alpha level and the ranges have to be set before this call; the significance and
            // the result matrix are read after it.
            cmp.compareAAPC(r1, r2);
            // Row 4 of the comparison: the difference, its limits (columns 5, 6), test and p-value (8, 9).
            TrendRow row{a < labels.GetNumElements() ? labels.GetElement(a).GetCString() : "", v.GetRangeStart(),
                         v.GetRangeEnd(), bmEstValue(), cmp.IsAAPCSignificant(), false};
            // Set takes the p-value before the test statistic, so column 9 is passed ahead of
            // column 8. Swapping them would put each number under the other's header.
            row.estimate.Set(cmp.mResults(4, 1), cmp.mResults(4, 5), cmp.mResults(4, 6), true, cmp.mResults(4, 9),
                             cmp.mResults(4, 8));
            // The row count before growing is the index of the new row, as grid rows count from 0:
            // with 2 rows present, the new one is row 2 and the count becomes 3.
            const int r = GetNumGridRows(dgvTrdAAPCCompGrid);
            SetGridRowCount(dgvTrdAAPCCompGrid, r + 1);
            SetGridCell(dgvTrdAAPCCompGrid, AAPCCCol_Cohort, r, "Comparison");
            WriteCells(*this, dgvTrdAAPCCompGrid, r, columns, row);
        }
    }
}
