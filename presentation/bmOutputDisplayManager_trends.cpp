// bmOutputDisplayManager: the Trends tab (estimated bendmarks, segment APCs and AAPCs over the session's ranges).
#include "presentation/bmOutputDisplayManager.h"

#include "foundation/BmException.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "presentation/bmAAPCTools.h"
#include "presentation/detail/bmPresentationInternals.h"

#include "models/BasicBendMkResults.h"
#include "models/ComparisonAAPC.h"

#include <algorithm>
#include <cmath>

#include <cstdio>

using bmPresentationDetail::ShownModel;
using bmPresentationDetail::TabCall;
using ODO = OutputDisplayOptions;

namespace {
constexpr double kMissing = -1e30;

// The result record of one cohort model that the AAPC comparison reads: the number of
// bendmarks, 2 parameters per segment, the distinct X values in ascending order, the
// bendmark estimates, the degrees of freedom, and per segment s (from 1) the slope at
// position 2s of the coefficients and its standard error at row 2s, column 2.
void PrepareModelResults(const bmTable& t, double dAlpha, BasicBendMkResults* pOut)
{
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
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    pOut->cvObsX.ReSize(static_cast<int32_t>(xs.size()));
    for (size_t i = 0; i < xs.size(); ++i) pOut->cvObsX(static_cast<int32_t>(i + 1)) = xs[i];
    pOut->cvTau.ReSize(k);
    for (int b = 0; b < k; ++b) pOut->cvTau(b + 1) = t.GetBendmark(b).GetValue();
    Matrix se(nSeg * 2 + 2, 4);
    se = 0.0;
    ColumnVector beta(2 + 2 * nSeg);
    beta = 0.0;
    for (int sgm = 1; sgm <= nSeg; ++sgm) {
        beta(2 * sgm) = t.GetLineSegment(sgm - 1).GetSlope().GetBHat();
        se(2 * sgm, 2) = t.GetLineSegment(sgm - 1).GetSlope().GetSE();
    }
    pOut->paramResults.cvBetaChPTParam = beta;
    pOut->paramResults.capmGeneralParam = OneDimensionArray<Matrix>(1);
    pOut->paramResults.capmGeneralParam[0] = se;
}

}  // namespace

void bmOutputDisplayManager::trendsBody(TabCall& call, bool* pAPCMissing, bool* pAAPCMissing)
try {
    const bmSession* s = gpHandler->GetSession();
    std::vector<ShownModel> rows = rowSet(call);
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
                const int r = GetNumGridRows(dgvTrdAPCGrid);
                SetGridRowCount(dgvTrdAPCGrid, r + 1);
                SetGridRowColour(dgvTrdAPCGrid, r, m.colour);
                SetGridCell(dgvTrdAPCGrid, APCCol_Cohort, r, m.sCohort);
                if (!m.bValid) {
                    for (int c = 1; c <= 8; ++c) SetGridCell(dgvTrdAPCGrid, c, r, "-");
                    continue;
                }
                SetGridCell(dgvTrdAPCGrid, APCCol_Segment, r, bmPresentationDetail::CountText(k + 1));
                SetGridCell(dgvTrdAPCGrid, APCCol_LowerEnd, r, FormatXValue(ls.GetRange().GetStart(), pR));
                SetGridCell(dgvTrdAPCGrid, APCCol_UpperEnd, r, FormatXValue(ls.GetRange().GetEnd(), pR));
                SetGridCell(dgvTrdAPCGrid, APCCol_APC, r, FormatNumber(v.GetValue(), pA) + (ls.IsAPCSignificant() ? "*" : ""));
                if (v.HasValidCI()) {
                    SetGridCell(dgvTrdAPCGrid, APCCol_CILow, r, FormatNumber(v.GetLower(), pA));
                    SetGridCell(dgvTrdAPCGrid, APCCol_CIHigh, r, v.GetUpper() > 1e49 ? "Infinity" : FormatNumber(v.GetUpper(), pA));
                    const std::string none = bEmp ? "--" : " ";
                    SetGridCell(dgvTrdAPCGrid, APCCol_TestStat, r,
                                bEmp || v.GetTestStat() == kMissing ? none : FormatNumber(v.GetTestStat(), pA));
                    SetGridCell(dgvTrdAPCGrid, APCCol_PValue, r,
                                bEmp || v.GetPValue() == kMissing ? none : FormatPValue(v.GetPValue(), pP));
                } else {
                    for (int c = APCCol_CILow; c <= APCCol_PValue; ++c) SetGridCell(dgvTrdAPCGrid, c, r, "-");
                    *pAPCMissing = true;
                }
            }
            if (m.bValid && foot.empty()) foot = m_pGraph->GetAPCFootnote(false, bEmp).GetCString();
        }
        SetLabelText(lblTrdAPCFootnote, foot);
        SetGridColumnVisible(dgvTrdAPCGrid, 0, !bHideCohort);
    }
    SetGridVisible(dgvTrdAPCGrid, bShowAPC);
    SetLabelVisible(lblTrdAPCTitle, bShowAPC);
    SetLabelVisible(lblTrdAPCFootnote, bShowAPC);
    SetLabelVisible(lblAPCFootnoteHelp, bShowAPC && bEmpAny);

    // AAPCs over the session's ranges, recomputed on the model copies this call holds.
    const bool bShowAAPC = gpHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_AAPCS) && bLog;
    bool bNoAAPC = false;
    if (bShowAAPC) {
        const int method = s->GetInt(bmSession::AAPC_CI_METHOD);
        const int pR = GetPrecision(ODO::MODEL_SEGMENT_RANGE_PREC), pA = GetPrecision(ODO::MODEL_AAPC_PREC);
        const int pP = GetPrecision(ODO::TRENDS_PVALUE_PREC);
        bool bEmp = false;
        bool bAnyStored = false;
        for (ShownModel& m : rows) {
            if (!m.bUsable) continue;
            bmTable& t = const_cast<bmTable&>(*m.Model());
            const bool bFinal = m.iModel == m.pData->GetBestFitModelIndex();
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
            bmAAPCTools::CreateAAPCRangeLabels(s, bmTable(t), &labels, call.iCohort, m.iBendmarks, pR);
            const BmVector<bmAAPCValue> list = t.GetAAPCs();
            bAnyStored = bAnyStored || list.GetNumElements() > 0;
            for (uint32_t a = 0; a < list.GetNumElements(); ++a) {
                const bmAAPCValue& v = list.GetElement(a);
                const bmEstValue& e = v.GetAAPC();
                const int r = GetNumGridRows(dgvTrdAAPCGrid);
                SetGridRowCount(dgvTrdAAPCGrid, r + 1);
                SetGridRowColour(dgvTrdAAPCGrid, r, m.colour);
                SetGridCell(dgvTrdAAPCGrid, 0, r, m.sCohort);
                SetGridCell(dgvTrdAAPCGrid, 1, r, a < labels.GetNumElements() ? labels.GetElement(a).GetCString() : "");
                SetGridCell(dgvTrdAAPCGrid, 2, r, FormatXValue(v.GetRangeStart(), pR));
                SetGridCell(dgvTrdAAPCGrid, 3, r, FormatXValue(v.GetRangeEnd(), pR));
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
                    for (int c = 5; c <= 8; ++c) SetGridCell(dgvTrdAAPCGrid, c, r, "-");
                    *pAAPCMissing = true;
                }
            }
        }
        SetLabelText(lblTrdAAPCTitle, "Average " + W + " Percent Change (" + aapc + ")");
        const char* const headers[] = {"Cohort", "Range", "Lower Endpoint", "Upper Endpoint", "", "Lower CI", "Upper CI"};
        for (int c = 0; c < 7; ++c) SetGridColumnHeader(dgvTrdAAPCGrid, c, c == 4 ? aapc : headers[c]);
        SetGridColumnHeader(dgvTrdAAPCGrid, 7, bEmp ? "Test Statistic" : "Test Statistic~");
        SetGridColumnHeader(dgvTrdAAPCGrid, 8, bEmp ? "P-Value" : "P-Value~");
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
        m_iLastFootnoteWidth = MeasureText(none.empty() ? second : none, false);
        bNoAAPC = !none.empty();
        SetGridColumnVisible(dgvTrdAAPCGrid, 0, !bHideCohort);
        SetLabelText(lblTrdAAPCCompFootnote, "* Indicates that the AAPC Difference is significantly different from zero at the alpha = " +
                                                 std::string(m_pGraph->AlphaText(s->GetDouble(bmSession::AAPC_ALPHA)).GetCString()) + " level.");
    }
    SetGridVisible(dgvTrdAAPCGrid, bShowAAPC && !bNoAAPC);
    for (LabelControlsInvolved l : {lblTrdAAPCTitle, lblTrdAAPCFootnote, lblAAPCFootnoteHelp}) SetLabelVisible(l, bShowAAPC);
    const bool bComp = bShowAAPC && call.bPair && !call.bCombined && rows.size() >= 2 && rows[0].bValid &&
                       rows[1].bValid && call.lists[0].back()->GetIsThisAGoodCohort();
    if (bComp) {
        // One row per AAPC range of the pair's combined model: the two cohorts' AAPCs compared.
        const int pR = GetPrecision(ODO::MODEL_SEGMENT_RANGE_PREC), pA = GetPrecision(ODO::MODEL_AAPC_PREC);
        const int pP = GetPrecision(ODO::TRENDS_PVALUE_PREC);
        const char* const headers[] = {"Cohort", "Range", "Lower Endpoint", "Upper Endpoint", "AAPC Difference",
                                       "Lower CI", "Upper CI", "Test Statistic", "P-Value"};
        for (int c = 0; c < 9; ++c) SetGridColumnHeader(dgvTrdAAPCCompGrid, c, headers[c]);
        bmCalcData& combined = *call.lists[0].back();
        const int iModel = std::min(GetModelIndexFromBendmarkIndex(&combined, call.iBendmarks), combined.GetNumModels() - 1);
        if (iModel >= 0) {
            bmTable& t = combined.GetModel(iModel);
            const int method = s->GetInt(bmSession::AAPC_CI_METHOD);
            if (method == bmSession::CI_PARAMETRIC || method == bmSession::CI_FIRST_LAST) {
                t.Clear_AAPC_CIs();
                t.RunAAPCCalc(s, -1);
            }
            BmVector<BmString> labels;
            bmAAPCTools::CreateAAPCRangeLabels(s, bmTable(t), &labels, call.iCohort, t.GetNumBendmarks(), pR);
            const double dAlpha = s->GetDouble(bmSession::AAPC_ALPHA);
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
                cmp.cvRanges(1) = cmp.cvRanges(3) = v.GetRangeStart();
                cmp.cvRanges(2) = cmp.cvRanges(4) = v.GetRangeEnd();
                cmp.compareAAPC(r1, r2);
                const int r = GetNumGridRows(dgvTrdAAPCCompGrid);
                SetGridRowCount(dgvTrdAAPCCompGrid, r + 1);
                SetGridCell(dgvTrdAAPCCompGrid, AAPCCCol_Cohort, r, "Comparison");
                SetGridCell(dgvTrdAAPCCompGrid, AAPCCCol_Range, r,
                            a < labels.GetNumElements() ? labels.GetElement(a).GetCString() : "");
                SetGridCell(dgvTrdAAPCCompGrid, AAPCCCol_LowerEnd, r, FormatXValue(v.GetRangeStart(), pR));
                SetGridCell(dgvTrdAAPCCompGrid, AAPCCCol_UpperEnd, r, FormatXValue(v.GetRangeEnd(), pR));
                SetGridCell(dgvTrdAAPCCompGrid, AAPCCCol_Diff, r,
                            FormatNumber(cmp.mResults(4, 1), pA) + (cmp.IsAAPCSignificant() ? "*" : ""));
                SetGridCell(dgvTrdAAPCCompGrid, AAPCCCol_LowerCI, r, FormatNumber(cmp.mResults(4, 5), pA));
                SetGridCell(dgvTrdAAPCCompGrid, AAPCCCol_UpperCI, r, FormatNumber(cmp.mResults(4, 6), pA));
                SetGridCell(dgvTrdAAPCCompGrid, AAPCCCol_TestStat, r, FormatNumber(cmp.mResults(4, 8), pA));
                SetGridCell(dgvTrdAAPCCompGrid, AAPCCCol_PVal, r, FormatPValue(cmp.mResults(4, 9), pP));
            }
        }
        SetLabelText(lblTrdAAPCCompTitle, "AAPC Comparison");
    }
    SetGridVisible(dgvTrdAAPCCompGrid, bComp);
    SetLabelVisible(lblTrdAAPCCompTitle, bComp);
    SetLabelVisible(lblTrdAAPCCompFootnote, bComp);
    for (GridControlsInvolved g : {dgvTrdEstimatedBendmarksGrid, dgvTrdAPCGrid, dgvTrdAAPCGrid, dgvTrdAAPCCompGrid})
        layoutGrid(g, 38, 83);
} catch (BmException& e) {
    e.AddCallpath("RefreshTrendsTab body", "bmOutputDisplayManager");
    throw;
}
