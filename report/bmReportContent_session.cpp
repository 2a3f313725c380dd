// bmReportContent: the session-information row of the report and the report's parameter texts.
#include "report/bmReportContent.h"

#include "results/bmCalcHandler.h"
#include "session/bmAAPCRanges.h"
#include "session/bmSession.h"
#include "session/bmVariable.h"
#include "presentation/bmOutputDisplayManager.h"
#include "presentation/bmOutputGraphManager.h"

namespace {

using M = bmOutputDisplayManager;

// The text is copied into a std::string before the local BmString goes out of scope, so callers
// never hold a pointer into it.
std::string Str(const bmSession& s, int iSlot)
{
    BmString out;
    s.GetString(iSlot, &out);
    return out.GetCString();
}

// Gives the display name of the variable in a role. A role with no variable, a null variable and
// an empty name come back as one space, not as an empty string. Errors get this call added to
// their path and travel on.
std::string VarName(const bmSession& s, bmSession::bmVars eRole)
try {
    // A role without a variable prints as a blank.
    if (s.GetBMVarPosition(eRole) == 0) return " ";
    const bmVariable* v = s.GetBMVar(eRole);
    return v != nullptr && v->GetName()[0] != '\0' ? v->GetName() : " ";
} catch (BmException& e) {
    e.AddCallpath("GetVariableName()", "bmReportContent");
    throw;
}

// Digits grouped by three from the right with commas.
std::string Grouped(int32_t n)
{
    // The value is widened to 64 bits before the sign is dropped, because the smallest 32-bit
    // number, -2147483648, has no positive counterpart in 32 bits. The sign is put back at the
    // return.
    std::string d = std::to_string(n < 0 ? -static_cast<int64_t>(n) : n), out;
    for (size_t i = 0; i < d.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three. For 100000 that
        // happens at i = 3, with 6 - 3 = 3 digits left, giving 100,000. The test i > 0 keeps a
        // six-digit number from starting with a comma.
        if (i > 0 && (d.size() - i) % 3 == 0) out += ',';
        out += d[i];
    }
    return (n < 0 ? "-" : "") + out;
}

const char* TF(bool b) { return b ? "true" : "false"; }

// The version that computed the results: the session's version text, or for a session that
// carries none the version the output file records (as the output window's footnote does).
std::string ProgramVersionText(const bmCalcHandler& h)
{
    BmString sVersion;
    h.GetSession()->GetProgramVersion(&sVersion);
    std::string v = sVersion.GetCString();
    // Empty text and text made only of spaces both count as no version, since neither has a
    // character other than a space.
    if (v.find_first_not_of(' ') != std::string::npos) return v;
    // The negated comparison also catches a NaN, which a plain test for zero or less would let
    // through. In these cases the blank session text is returned as it was found.
    const double dStored = h.GetNumericData(bmCalcHandler::PROGRAM_VERSION);
    if (!(dStored > 0.0)) return v;
    BmString sStored;
    // The %g format drops trailing zeros, so a stored 4.10 prints as 4.1 and 5.0 as 5.
    sStored.printf("%g", dStored);
    return sStored.GetCString();
}

}  // namespace

// Turns the session's numeric codes into the words the report prints, then hands them over in one
// AddSessionInfo call and lists the by-variables. The handler must have a session, because it is
// dereferenced at once. A code outside the known values falls back to a default word or an empty
// text.
void bmReportContent::addSessionInfo(const bmCalcHandler& h)
{
    using S = bmSession;
    const bmSession& s = *h.GetSession();
    auto N = NumberText;
    const bool bCalc = s.GetBool(S::DEP_VAR_CALCULATED);
    const bool bDelaySession = s.GetInt(S::DELAY_SESSION) == 1;
    const int iDelayType = s.GetInt(S::DELAY_RUN_TYPE);
    const int iType = s.GetInt(S::DEP_VAR_TYPE);
    const int iHeter = s.GetInt(S::HETER_ERRORS);
    std::string sHeter = "Unknown";
    if (iHeter == 0) sHeter = "Constant Variance (Homoscedasticity)";
    else if (iHeter == 1 || iHeter == 4) sHeter = "Poisson Variance";
    else if (iHeter == 2 || iHeter == 3) sHeter = bCalc ? "Standard Error (Calculated)" : "Standard Error (Provided)";
    std::string sRate = "Provided in Data File";
    // Rates calculated from the data take precedence over the delay wording. A delay session of
    // run type 0 keeps "Provided in Data File".
    if (bCalc) sRate = "Calculated From Data File";
    else if (bDelaySession) sRate = iDelayType == 2 ? "Delay & Non-Delay Data" : iDelayType == 1 ? "Delay Adjusted Data" : sRate;
    static const char* const kTypes[] = {"Count", "Crude Rate", "Proportion", "Percent", "Age-Adjusted Rate", "Other"};
    // The range test keeps the index inside the six entries of kTypes; a new type needs both a new
    // entry and a higher limit here.
    const std::string sType = iType >= 0 && iType <= 5 ? kTypes[iType] : "Unknown";

    std::string sDep = VarName(s, S::VAR_RESPONSE), sCount = VarName(s, S::VAR_COUNT), sPop = VarName(s, S::VAR_POPULATION),
                sRateVar = VarName(s, S::VAR_RATE_PROPORTION), sSE = VarName(s, S::VAR_STD_ERROR),
                sGroup = VarName(s, S::VAR_ADJUSTMENT), sStdPop = VarName(s, S::VAR_STD_POPULATION);
    // These overrides must follow the name lookups above, because they blank out names for roles
    // that do not apply to this kind of run even if the session still has a variable there.
    if (bDelaySession && iDelayType == 1) sDep = sRateVar = "";
    // An age-adjusted rate that was provided, not calculated, has no count, population or standard
    // population to name.
    if (!bCalc && iType == 4) sCount = sPop = sStdPop = " ";
    if (!bCalc && iType == 5) sPop = sRateVar = sGroup = sStdPop = " ";
    // With constant variance no standard error enters the fit, so its variable is not named.
    if (iHeter == 0) sSE = " ";

    Ledgerflow::TextList vByVars;
    // In a delay session the last by-variable is left out: with three of them, only those at
    // positions 0 and 1 are listed. If the count drops to -1 the loop simply does not run.
    const int nByVars = s.GetNumByVars() - (bDelaySession ? 1 : 0);
    for (int i = 0; i < nByVars; ++i) vByVars.push_back(s.GetByVar(static_cast<int16_t>(i))->GetName());

    const int iAuto = s.GetInt(S::AUTOCORRELATION);
    // Any code other than 0 and 1 is taken as a fixed parameter, and only then is AR1_PHI read and
    // printed.
    const std::string sAuto = iAuto == 0   ? "Fit an uncorrelated errors model"
                              : iAuto == 1 ? "Fit an autocorrelated errors model based on the data."
                                           : "Fit an autocorrelated errors model with parameter = " + N(s.GetDouble(S::AR1_PHI));
    const int iSel = s.GetInt(S::MODEL_SELECTION);
    // Code 0 and any code outside 1 to 6 end up as "Permutation Test", the last branch of the
    // chain.
    const std::string sSel = iSel == 4 ? "Data Dependent Selection" : iSel == 1 ? "BIC" : iSel == 3 ? "BIC3"
                             : iSel == 2 ? "Modified BIC" : iSel == 5 ? "Weighted BIC-Alternative"
                             : iSel == 6 ? "Weighted BIC" : "Permutation Test";
    std::string sEarly = "Not Applicable";
    // Early stopping is reported only when the permutation test selects the model (code 0) and the
    // fit is not the grid search (fit method 0).
    if (s.GetInt(S::FIT_METHOD) != 0 && iSel == 0) {
        const int e = s.GetInt(S::EARLY_STOPPING);
        sEarly = e == 0 ? "B-Value" : e == 1 ? "Curtailed" : e == 2 ? "Fixed" : "Not applicable";
    }
    // The jump location, the comparability ratio and its variance apply to a jump or
    // comparability-ratio run only, and hold -1 where the session never set them.
    auto jumpValue = [&](int iSlot) -> std::string {
        const double d = s.GetDouble(iSlot);
        // Comparing a double with == is sound here because -1 is stored as a marker and is exactly
        // representable, not the result of a calculation.
        return s.GetInt(S::JUMP_COMP_TYPE) == 0 || d == -1.0 ? "Not Applicable" : N(d);
    };
    const int iCmp = s.GetInt(S::COMPARISON_TYPE);
    const bool bCmp = iCmp != 0;
    const std::string sCmpType = iCmp == 0 ? "None" : iCmp == 1 ? "Pairwise Comparison" : "Multi-Group Clustering";
    // Type, alpha and permutation count of the pairwise test are read only for comparison type 1;
    // clustering and runs without a comparison print "Not Applicable" for all three.
    const std::string sPairType = iCmp == 1 ? (s.GetInt(S::PAIRWISE_TYPE) == 0 ? "Parallel" : "Coincident") : "Not Applicable";
    const std::string sPairAlpha = iCmp == 1 ? N(s.GetDouble(S::PAIRWISE_ALPHA)) : "Not Applicable";
    const std::string sPairPerms = iCmp == 1 ? std::to_string(s.GetInt(S::PAIRWISE_PERMUTATIONS)) : "Not Applicable";
    // The run type is looked at only in a delay session, so a leftover type in an ordinary session
    // still prints "None".
    const std::string sDelayType = !bDelaySession ? "None" : iDelayType == 2 ? "Both" : iDelayType == 1 ? "Delay Only"
                                                       : iDelayType == 0 ? "Non-Delay Only" : "None";
    const int iAAPC = s.GetInt(S::AAPC_CI_METHOD);
    std::string sAAPCType = "Unknown", sResamples = "Not Applicable";
    if (iAAPC == 0) sAAPCType = "Parametric";
    else if (iAAPC == 3) {
        // The first literal is wrapped in std::string because two plain C strings cannot be joined
        // with +. The resample count is filled in for this method only, as the parametric one does
        // not print it.
        sAAPCType = std::string("Empirical Quantile") + (s.GetBool(S::EMPQ_FINAL_MODEL_ONLY) ? " FSMO" : "");
        sResamples = std::to_string(s.GetInt(S::NUM_RESAMPLES));
    }
    // The "per N" figure has a meaning only for crude and age-adjusted rates calculated here; a
    // stored 100000 prints as 100,000, other cases stay empty.
    const std::string sPerN = bCalc && (iType == 1 || iType == 4) ? Grouped(s.GetInt(S::RATES_PER_N)) : "";
    static const char* const kDelims[] = {"Tab", "Space", "Comma", "Semicolon"};
    const int iDelim = s.GetInt(S::DELIMITER);
    const std::string sDelim = iDelim >= 0 && iDelim <= 3 ? kDelims[iDelim] : "";
    const int iMissing = s.GetInt(S::MISSING_CHARACTER);
    const std::string sMissing = iMissing == 0 ? "Space" : iMissing == 1 ? "Period" : iMissing == 2 ? "NA" : "";

    const bmAAPCRanges& r = *s.GetAAPCRanges();
    const BmVector<int32_t> vLast = r.GetLastObsVector();
    // sLast1 collects the full-range mark and up to two "last observations" entries. With the full
    // range on and a list of 5 and 10 it becomes "Full Range, The Last 5 obs, The Last 10 obs",
    // while sLast2 holds just "10".
    std::string sLast1 = r.GetFullRange() ? "Full Range" : "", sLast2;
    for (uint32_t i = 0; i < 2 && i < vLast.GetNumElements(); ++i)
        sLast1 += (sLast1.empty() ? "The Last " : ", The Last ") + std::to_string(vLast.GetElement(i)) + " obs";
    if (vLast.GetNumElements() >= 2) sLast2 = std::to_string(vLast.GetElement(1));
    const BmVector<double> vStart = r.GetStartRangeVector(), vEnd = r.GetEndRangeVector();
    std::string sRanges;
    // Starts and ends are paired by position, at most three pairs. The loop stops at the shorter
    // list, so an end without a start is never read.
    for (uint32_t i = 0; i < 3 && i < vStart.GetNumElements() && i < vEnd.GetNumElements(); ++i)
        sRanges += (i ? ", " : "") + N(vStart.GetElement(i)) + "-" + N(vEnd.GetElement(i));
    static const char* const kJump[] = {"None", "Jump Model", "Comparability Ratio", "Jump Model, Comparability Ratio",
                                        "Jump Model, Standard Analysis", "Comparability Ratio, Standard Analysis",
                                        "Jump Model, Comparability Ratio, Standard Analysis"};
    const int iJump = s.GetInt(S::JUMP_COMP_TYPE);
    const std::string sJump = iJump >= 0 && iJump <= 6 ? kJump[iJump] : "";
    const std::string sMADWD = s.GetBool(S::MADWD_ON) ? "Min. PPD Allowed = " + N(s.GetDouble(S::MADWD_PSI)) : "Not Used";
    const std::string sVersion = ProgramVersionText(h);

    // The arguments are matched by position only and many neighbours are plain strings, so two
    // swapped ones would still compile and print under the wrong heading. Compare any change with
    // the declaration, argument by argument.
    session.AddSessionInfo(
        sVersion, Str(s, S::STR_FILE_VERSION), Str(s, S::STR_DATA_FILE), sHeter, sRate, sType, sDep, sCount, sPop,
        sRateVar, sSE, sGroup, sStdPop, VarName(s, S::VAR_INDEPENDENT), s.GetBool(S::EXCLUDE_LAST_POINT) ? "Yes" : "No",
        N(s.GetDouble(S::SHIFT_DATA_POINTS)), s.GetBool(S::LOG_LINEAR) ? "Yes {ln(y) = xb}" : "No {y = xb}",
        s.GetInt(S::MIN_BENDMARKS), s.GetInt(S::MAX_BENDMARKS), s.GetInt(S::FIT_METHOD) == 0 ? "Grid Search" : "Hudson's",
        sAuto, std::to_string(s.GetInt(S::MIN_OBS_FROM_END)), std::to_string(s.GetInt(S::MIN_OBS_BETWEEN)),
        std::to_string(s.GetInt(S::GRID_POINTS_BETWEEN)), sSel, N(s.GetDouble(S::PERM_ALPHA)),
        std::to_string(s.GetInt(S::NUM_PERMUTATIONS)), sEarly, bCmp, sCmpType, sPairType, vByVars, bDelaySession, sDelayType,
        sAAPCType, sResamples, sPerN, sDelim, sMissing, s.GetBool(S::HAS_HEADER_LINE) ? "Y" : "N", r.GetFullRange(), sLast1,
        sLast2, VarName(s, S::VAR_DELAY_RATE), VarName(s, S::VAR_DELAY_STD_ERROR), sRanges, "", "", sJump,
        jumpValue(S::JUMP_LOCATION), jumpValue(S::COMPARABILITY_RATIO), jumpValue(S::CR_VARIANCE), sPairAlpha,
        sPairPerms, sMADWD);
    for (const std::string& v : vByVars) byVars.AddSessionByVar(v);
}

// Fills the named parameters that switch report sections on and off and supply their titles. The
// trend tables and m_combined are read as they stand, so the rows of the printed models must be
// added before this call; otherwise the trend tables count as empty and are hidden.
void bmReportContent::setParameters(const bmPrintOptions& o, const bmCalcHandler& h, const bmOutputDisplayManager& dm,
                                    const bmOutputGraphManager& gm, const bmReportSelection& sel, const std::string& sJob)
{
    using S = bmSession;
    using O = OutputDisplayOptions;
    const bmSession& s = *h.GetSession();
    auto& p = m_parameters;
    auto opt = [&](O::OutputOption e) { return h.GetBoolDisplayOption(e); };
    // Parameters set through this helper say whether to hide a part, whatever their names suggest:
    // when the graph is printed, bShowGraph becomes "false".
    auto hidden = [](bool bPrinted) { return TF(!bPrinted); };
    const int iSel = s.GetInt(S::MODEL_SELECTION);
    const bool bLog = s.GetBool(S::LOG_LINEAR);
    const bool bDelay = s.GetInt(S::DELAY_SESSION) == 1 && s.GetInt(S::DELAY_RUN_TYPE) == 2;
    const std::string sVersion = ProgramVersionText(h);

    p["Report_Title"] = QString::fromStdString(sel.sTitle);
    p["Report_Title2"] = "Dummy Title 2";
    // Always "true", as the definitions expect: it keeps the duplicate comparison tables hidden.
    p["bComparisonRun"] = "true";
    p["bShowAAPC"] = hidden(opt(O::DATA_SHOW_APCS));
    p["bShowSessionInfo"] = hidden(o.PrintSessionParams());
    p["bShowGraph"] = hidden(o.PrintGraph());
    p["bShowDataTab"] = hidden(o.PrintData());
    p["bShowModelEstTabInfo"] = hidden(o.PrintModelEstimates());
    p["bShowTrendTabInfo"] = hidden(o.PrintTrends());
    p["bShowPermutations"] = hidden(o.PrintPermTests());
    p["bShowComparison"] = hidden(o.PrintComparisons());
    // Each section of the model estimates needs both the page itself and its own option, so
    // switching the page off hides them all.
    const bool bME = o.PrintModelEstimates();
    p["bModEstModelStats"] = hidden(bME && opt(O::MODEL_SHOW_INFO));
    p["bModEstEstimateBMs"] = hidden(bME && opt(O::MODEL_SHOW_BENDMARKS));
    p["bModEstRegCoeff"] = hidden(bME && opt(O::MODEL_SHOW_COEFFICIENTS));
    p["bModEstCovMatrix"] = hidden(bME && opt(O::MODEL_SHOW_COVARIANCE));
    p["bModEstCorrMatrix"] = hidden(bME && opt(O::MODEL_SHOW_CORRELATION));
    p["bModEstJumpModel"] = hidden(bME && o.PrintJumpModel());
    p["bModEstCompRatio"] = hidden(bME && o.PrintJumpModel());
    const bool bTr = o.PrintTrends();
    // A trends table shows when any printed model has rows in it (the flags and footnotes are
    // one for the whole report, the rows are each model's own).
    p["bTrendsEstBMs"] = hidden(bTr && !trendBM.GetTrendEstBMPoints().empty());
    p["bTrendsAPC"] = hidden(bTr && !apc.GetTrendAPCItems().empty());
    p["bTrendsAAPC"] = hidden(bTr && !aapc.GetTrendAAPCItems().empty());
    // The flag set just above is read back, so a hidden table takes its footnote with it. The two
    // flags must therefore be assigned before these two lines.
    p["sAPC_Footnote"] = p["bTrendsAPC"] == "true" ? QString() : QString::fromStdString(m_combined.sAPCFootnote);
    p["sAAPC_Footnote"] = p["bTrendsAAPC"] == "true" ? QString() : QString::fromStdString(m_combined.sAAPCFootnote);
    // The captions the window's tables show: the run's interval word, and "Slope" in the
    // Data table of a model that is not log-linear (the words of a yearly run where no
    // printed table set them).
    auto caption = [](const std::string& sText, const char* sDefault) {
        return QString::fromStdString(sText.empty() ? std::string(sDefault) : sText);
    };
    p["sAPC_Title"] = caption(m_combined.sAPCTitle, "Annual Percent Change (APC)");
    p["sAAPC_Title"] = caption(m_combined.sAAPCTitle, "Average Annual Percent Change (AAPC)");
    p["sAPC_Header"] = caption(m_combined.sAPCHeader, "APC");
    p["sAAPC_Header"] = caption(m_combined.sAAPCHeader, "AAPC");
    p["sDataAPC_Header"] = caption(m_combined.sDataAPCHeader, "APC");
    p["sComparisonTabTableTitle"] = QString::fromStdString(dm.GetLabelText(M::lblComparisonTestGrid));
    p["sAPC_Footnote_DataTab"] = QString::fromStdString(dm.GetLabelText(M::lblDataTabFootnote));
    p["sProgram_Version"] = QString::fromStdString("Bendmark - " + sVersion);
    p["sJobSubmitted"] = QString::fromStdString(sJob);
    // Selection codes 1 to 5 give "false"; the permutation test (0) and the weighted BIC (6) give
    // "true".
    p["bShowBIC"] = TF(!(iSel >= 1 && iSel <= 5));
    p["bShowSE"] = hidden(o.GetIsSEPresent() && opt(O::DATA_SHOW_SES));
    p["bLogTrans"] = TF(bLog);
    p["bDelayBothRun"] = TF(bDelay && s.GetInt(S::COMPARISON_TYPE) == 0);
    // The next three values pass on the grid's column visibility as it is, without the inversion
    // done by hidden().
    p["bShowCohortRowLabel"] = TF(dm.IsGridColumnVisible(M::dgvDataGrid, M::DGC_Cohort));
    p["bShowColumn2"] = TF(dm.IsGridColumnVisible(M::dgvDataGrid, M::DGC_ObsYValue2Grp));
    p["bShowColumn3"] = TF(dm.IsGridColumnVisible(M::dgvDataGrid, M::DGC_ObsYValue3Grp));
    // The widest matrix of the printed models: a narrower last one must not cut the others.
    const int nMatrix = std::max(0, m_combined.iMatrixColumns);
    // One width serves both the intercept and the slope columns, and a negative stored width has
    // already been raised to 0.
    p["iNumInterceptCols"] = p["iNumSlopeCols"] = QString::number(nMatrix);
    const char* const kHeaders[] = {"sCohort1ObservedYValue", "sCohort1ModeledYValue", "sCohort2ObservedYValue",
                                    "sCohort2ModeledYValue", "sCohort3ObservedYValue", "sCohort3ModeledYValue"};
    // Entry i of this list is the grid column whose heading goes into parameter i of kHeaders, for
    // instance column 8 into sCohort2ModeledYValue. Both lists and the loop limit of 6 must change
    // together.
    const int kColumns[] = {1, 3, 6, 8, 11, 13};
    for (int i = 0; i < 6; ++i)
        p[kHeaders[i]] = QString::fromStdString(dm.GetGridColumnHeaderText(M::dgvDataGrid, kColumns[i]));
    p["sComparabilityGridFootnoteText3"] = QString::fromStdString(dm.GetLabelText(M::lblMECompRatioFootnote3));
    p["bShowComparabilityGridFootnoteText4"] = TF(dm.IsLabelVisible(M::lblMECompRatioFootnote4));
    p["sJumpModelFootnoteText1"] = QString::fromStdString(dm.GetLabelText(M::lblMEJumpModelFootnote1));
    p["bModEstGenParamShowFootnote"] = TF(!bLog);
    p["sModEstGenParamFootnoteText1"] = QString::fromStdString(gm.GetSlopeFootnote().GetCString());
    p["bShowBIC3Col"] = TF(iSel == S::SEL_DATA_DEPENDENT);
    p["bShowWBICReport"] = TF(iSel != S::SEL_WBIC);
}
