// The Model Estimates, Final Selected Model, APC and Jump Model files: one line per segment or per model.
#include "export/bmTextReport.h"

#include "export/bmWriteExcel.h"
#include "export/detail/bmExportSink.h"
#include "foundation/BmException.h"
#include "foundation/BmMatrix.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "presentation/bmAAPCTools.h"

#include <cmath>

using bmExportDetail::Fixed;
using bmExportDetail::Quoted;
using bmExportDetail::Sink;
using bmExportDetail::TableValue;
using ODO = OutputDisplayOptions;

namespace {

// Writes fitted models as delimited tables, with rows per line segment, per model or per cohort.
// The public methods pass a callback to WriteToFile or WriteToWorkbook, and the table methods then
// loop over the handler's entries, take the last bmCalcData of each list and let ExportedModels
// choose the models. Display options switch groups of columns on and off, and header and rows
// evaluate the same conditions separately, so a change to one needs the same change in the other.
// Two placeholders recur: a dash for a model that failed the MADWD check and the sink's missing
// marker for a value that does not exist.
const char* const kClass = "bmTextReport";

// Runs the table into a text file or into the workbook.
// The model indexes an entry exports: the final selected model's (number of bendmarks
// minus the session minimum) or all.
std::vector<int> ExportedModels(const bmCalcData& d, int iMin, bool bBestOnly)
{
    // The result holds indexes into the entry's models, not numbers of bendmarks.
    std::vector<int> v;
    if (!bBestOnly) {
        for (int m = 0; m < d.GetNumModels(); ++m) v.push_back(m);
    } else {
        // A final model with 3 bendmarks and a session minimum of 1 sits at index 2.
        const int m = d.GetBestFit() - iMin;
        // A final model outside the stored range leaves the list empty, and the calling loops then
        // write no rows for that entry.
        if (m >= 0 && m < d.GetNumModels()) v.push_back(m);
    }
    return v;
}

} // namespace

bmTextReport::bmTextReport(bmCalcHandler* pHandler)
try : m_pHandler(pHandler) {
    if (pHandler == nullptr) BmException::Generate("No output file was given to the report export writer.", kClass);
} catch (BmException& e) {
    e.AddCallpath("Constructor()", kClass);
    throw;
}

// ---------------------------------------------------------------- Model Estimates

void bmTextReport::WriteExportFile(const char* sFileName, const DataExportOptions* pOptions, bool bCombine)
try {
    // bCombine adds the APC columns to the estimates. It has to reach both the header and the
    // rows, so it travels with the sink through WriteTableReport.
    bmExportDetail::WriteToFile(sFileName, pOptions, [&](Sink& s) { WriteTableReport(s, bCombine); });
} catch (BmException& e) {
    e.AddCallpath("WriteExportFile(const char*, const DataExportOptions*, bool)", kClass);
    throw;
}

void bmTextReport::WriteExportFileWithExcel(bmWriteExcel* pExcel, const DataExportOptions* pOptions, bool bCombine)
try {
    bmExportDetail::WriteToWorkbook(pExcel, pOptions, [&](Sink& s) { WriteTableReport(s, bCombine); });
} catch (BmException& e) {
    e.AddCallpath("WriteExportFileWithExcel()", kClass);
    throw;
}

void bmTextReport::WriteTableHeader(Sink& sink, bool bCombine, int iRepeat)
try {
    const bmSession* s = m_pHandler->GetSession();
    // iRepeat is 1 for ordinary entries and 2 for comparison entries. Here it affects the
    // by-variable names and, further down, the number of intercept groups.
    sink.Fields(bmExportDetail::ByVarNames(m_pHandler, iRepeat));
    sink.Field(Quoted("Model"));
    // The optional groups follow in a fixed order: model information, bendmark, APC, coefficients,
    // covariances, correlations. WriteTableReport writes its fields in the same order.
    if (m_pHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_INFO))
        for (const char* n : {"#Obs", "#Param", "DF", "SSE", "MSE", "Auto Corr"}) sink.Field(Quoted(n));
    sink.Field(Quoted("Segment"));
    if (m_pHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_BENDMARKS))
        for (const char* n : {"Bendmark", "Bendmark 95% LCL", "Bendmark 95% UCL"}) sink.Field(Quoted(n));
    // The three conditions are those of bAPC in WriteTableReport. The APC group needs a log-linear
    // model as well as the caller's request and the display option.
    if (bCombine && s->GetBool(bmSession::LOG_LINEAR) && m_pHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_APCS))
        for (const char* n : {"Segment Start", "Segment End", "APC", "APC 95% LCL", "APC 95% UCL", "APC Significant"})
            sink.Field(Quoted(n));
    if (m_pHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_COEFFICIENTS)) {
        // The second cohort's intercept columns exist only when every model is exported.
        const int nIntercepts = sink.Options().GetExportBestFitOnly() ? 1 : iRepeat;
        // A comparison header with all models exported gets two groups of four intercept columns.
        // With the final model only there is one group, even when iRepeat is 2. The rows make the
        // same choice through bParallelColumns.
        for (int r = 0; r < nIntercepts; ++r)
            for (const char* n :
                 {"Intercept Estimate", "Intercept Std Error", "Intercept Test Statistic", "Intercept P-Value"})
                sink.Field(Quoted(n));
        for (const char* n : {"Slope Estimate", "Slope Std Error", "Slope Test Statistic", "Slope P-Value",
                              "SlopeChg Estimate", "SlopeChg Std Error", "SlopeChg Test Statistic", "SlopeChg P-Value"})
            sink.Field(Quoted(n));
    }
    if (m_pHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_COVARIANCE))
        for (const char* n : {"Covar-Int vs Int", "Covar-Int vs Slope", "Covar-Slope vs Slope"}) sink.Field(Quoted(n));
    if (m_pHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_CORRELATION))
        for (const char* n : {"Corr-Int vs Int", "Corr-Int vs Slope", "Corr-Slope vs Slope"}) sink.Field(Quoted(n));
    sink.EndLine();
} catch (BmException& e) {
    e.AddCallpath("WriteTableHeader(BmIO_File*, const DataExportOptions*, bool)", kClass);
    throw;
}

void bmTextReport::WriteTableReport(Sink& sink, bool bCombine)
try {
    // The options are read once, ahead of the loops, so all rows of the table use the same columns
    // and precisions.
    const bmSession* s = m_pHandler->GetSession();
    const DataExportOptions& o = sink.Options();
    const std::string& miss = sink.Missing();
    const int iMin = s->GetInt(bmSession::MIN_BENDMARKS);
    const bool bInfo = m_pHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_INFO);
    const bool bBendmarks = m_pHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_BENDMARKS);
    const bool bAPC =
        bCombine && s->GetBool(bmSession::LOG_LINEAR) && m_pHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_APCS);
    const bool bCoef = m_pHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_COEFFICIENTS);
    const bool bCov = m_pHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_COVARIANCE);
    const bool bCorr = m_pHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_CORRELATION);
    const int pSSE = m_pHandler->GetNumericDisplayOption(ODO::MODEL_SSE_PREC);
    const int pBM = m_pHandler->GetNumericDisplayOption(ODO::MODEL_BENDMARK_PREC);
    const int pEst = m_pHandler->GetNumericDisplayOption(ODO::MODEL_ESTIMATE_PREC);
    const int pRange = m_pHandler->GetNumericDisplayOption(ODO::MODEL_SEGMENT_RANGE_PREC);
    const int pCov = m_pHandler->GetNumericDisplayOption(ODO::MODEL_COVARIANCE_PREC);
    const int pCorr = m_pHandler->GetNumericDisplayOption(ODO::MODEL_CORRELATION_PREC);
    const bool bUncorrelated = s->GetInt(bmSession::AUTOCORRELATION) == 0;
    auto num = [&](double d, int p) { return TableValue(d, p, miss); };
    // Writes four fields per coefficient. The estimate is shown whenever the model passed, while
    // the standard error, test statistic and p-value also need a valid standard error and
    // otherwise become the missing marker.
    auto coefficient = [&](const bmBetaCoefficient& c, bool bFailed) {
        sink.Field(bFailed ? "-" : num(c.GetBHat(), pEst));
        for (double d : {c.GetSE(), c.GetZ(), c.GetPZ()})
            sink.Field(bFailed ? "-" : (c.HasValidSE() ? num(d, pEst) : miss));
    };
    if (o.m_bHeaderRow) WriteTableHeader(sink, bCombine, 1);
    // The flag is a member that several tables share. Without this reset, a second export from the
    // same writer would leave out the comparison header.
    m_bComparisonHeaderWritten = false;
    for (int i = 0; i < m_pHandler->GetNumCalcData(); ++i) {
        const BmVector<bmCalcData*>& list = m_pHandler->GetCalcDataVector(i);
        const bool bComparisonEntry = list.GetNumElements() > 1;
        // Comparison rows can be wider than ordinary ones because of the second intercept, so they
        // get a header of their own, once, ahead of the first comparison entry.
        if (bComparisonEntry && !m_bComparisonHeaderWritten) {
            WriteTableHeader(sink, bCombine, 2);
            m_bComparisonHeaderWritten = true;
        }
        const bmCalcData& d = *list.GetElement(list.GetNumElements() - 1);
        // Cohorts without usable results are left out of this table altogether.
        if (!d.GetIsThisAGoodCohort()) continue;
        const std::vector<std::string> byVars = bmExportDetail::ByVarValues(m_pHandler, i, o.GetByVariableFormat());
        // The second cohort's intercept has columns only when all models of a comparison are
        // exported, as in WriteTableHeader.
        const bool bParallelColumns = bComparisonEntry && !o.GetExportBestFitOnly();
        for (int m : ExportedModels(d, iMin, o.GetExportBestFitOnly())) {
            const bmTable& model = d.GetModel(m);
            // The lookup is by model index here, since m comes from ExportedModels.
            const bool bFailed = bmAAPCTools::IsMADWDModelFailedWithModelIndex(m_pHandler, &d, m);
            const int n = model.GetNumBendmarks();
            const Matrix& cov = model.GetCovarMatrix();
            Matrix corr;
            // The correlations are worked out once per model, ahead of the segment loop, and just
            // when they are wanted and a covariance matrix exists. Otherwise corr stays empty, and
            // the bMatrix test below keeps it from being read.
            if (bCorr && cov.Nrows() > 0) model.GetCorrMatrix(corr);
            for (int k = 0; k < model.GetNumLineSegments(); ++k) {
                const bmLineSegment& seg = model.GetLineSegment(k);
                sink.Fields(byVars);
                // The Model column holds the number of bendmarks, not the index m.
                sink.Field(bFailed ? "-" : std::to_string(n));
                if (bInfo) {
                    // The three counts are written for a failed model too; the dashes begin with
                    // the error sums.
                    sink.Field(Fixed(14, 0, model.GetNObs()));
                    sink.Field(Fixed(14, 0, model.GetNParm()));
                    sink.Field(Fixed(14, 0, model.GetDF()));
                    sink.Field(bFailed ? "-" : num(model.GetSSE(), pSSE));
                    sink.Field(bFailed ? "-" : num(model.GetCMSE(), pSSE));
                    // The autocorrelation belongs to the cohort and not to the model, so it shows
                    // even when the model failed.
                    sink.Field(bUncorrelated ? "Uncorrelated" : num(d.GetPHI(), pSSE));
                }
                // Segments are numbered from 0 in the output.
                sink.Field(bFailed ? "-" : std::to_string(k));
                if (bBendmarks) {
                    if (bFailed) {
                        for (int f = 0; f < 3; ++f) sink.Field("-");
                    } else if (k >= 1 && k - 1 < n) {
                        // Segment k begins at bendmark k - 1: segment 2 is listed with the
                        // bendmark at index 1, which separates it from segment 1. Segment 0 has no
                        // bendmark before it and gets three missing markers instead.
                        const bmEstValue& b = model.GetBendmark(k - 1);
                        sink.Field(num(b.GetValue(), pBM));
                        // The limits need a valid confidence interval, but the estimate is shown
                        // without one.
                        sink.Field(b.HasValidCI() ? num(b.GetLower(), pBM) : miss);
                        sink.Field(b.HasValidCI() ? num(b.GetUpper(), pBM) : miss);
                    } else {
                        for (int f = 0; f < 3; ++f) sink.Field(miss);
                    }
                }
                if (bAPC) {
                    const bmEstValue& apc = seg.GetAPC();
                    // The segment's range is written even for a failed model; the dashes start
                    // with the APC.
                    sink.Field(num(seg.GetRange().GetStart(), pRange));
                    sink.Field(num(seg.GetRange().GetEnd(), pRange));
                    sink.Field(bFailed ? "-" : num(apc.GetValue(), pEst));
                    // Significance depends on the interval too, so without a valid one the flag is
                    // the missing marker and not 0.
                    const bool bCI = apc.HasValidCI() && !bFailed;
                    sink.Field(bFailed ? "-" : (bCI ? num(apc.GetLower(), pEst) : miss));
                    sink.Field(bFailed ? "-" : (bCI ? num(apc.GetUpper(), pEst) : miss));
                    sink.Field(bFailed ? "-" : (bCI ? (seg.IsAPCSignificant() ? "1" : "0") : miss));
                }
                if (bCoef) {
                    coefficient(seg.GetIntercept(), bFailed);
                    if (bParallelColumns) {
                        // Both cohorts share the slope columns, and only the intercept is written
                        // twice. A segment without a parallel counterpart still fills the four
                        // fields, so the slope stays under its heading.
                        if (k < model.GetNumParallelLineSegments())
                            coefficient(model.GetParallelLineSegment(k).GetIntercept(), bFailed);
                        else
                            for (int f = 0; f < 4; ++f) sink.Field(bFailed ? "-" : miss);
                    }
                    coefficient(seg.GetSlope(), bFailed);
                    // The slope change at segment k is the difference at index k - 1, so the first
                    // segment has none. Four placeholders keep the row's width.
                    if (!bFailed && k >= 1 && k - 1 < model.GetNumSlopeDiffs())
                        coefficient(model.GetSlopeDiff(k - 1), false);
                    else
                        for (int f = 0; f < 4; ++f) sink.Field(bFailed ? "-" : miss);
                }
                // The matrices hold the intercept and slope of each segment in turn.
                const int32_t a = 2 * k + 1, b = 2 * k + 2;
                // The matrix indexes start at 1, so segment 1 uses a = 3 and b = 4. The size check
                // makes sure that row and column b exist before an element is read, and a missing
                // standard error for the slope hides the matrix values as well.
                const bool bMatrix = !bFailed && seg.GetSlope().HasValidSE() && cov.Nrows() >= b && cov.Ncols() >= b;
                // The three fields are (a,a), (a,b) and (b,b): intercept with itself, intercept
                // with slope, slope with itself. The fourth element would repeat the second, as
                // the matrix is symmetric.
                if (bCov)
                    for (auto [r, q] : {std::pair{a, a}, std::pair{a, b}, std::pair{b, b}})
                        sink.Field(bFailed ? "-" : (bMatrix ? num(cov(r, q), pCov) : miss));
                if (bCorr)
                    for (auto [r, q] : {std::pair{a, a}, std::pair{a, b}, std::pair{b, b}})
                        sink.Field(bFailed ? "-" : (bMatrix ? num(corr(r, q), pCorr) : miss));
                sink.EndLine();
            }
        }
    }
} catch (BmException& e) {
    e.AddCallpath("WriteTableReport(BmIO_File*, const DataExportOptions*, bool)", kClass);
    throw;
}

// ---------------------------------------------------------------- Final Selected Model

void bmTextReport::WriteFinalSelectedModelExportFile(const char* sFileName, const DataExportOptions* pOptions)
try {
    bmExportDetail::WriteToFile(sFileName, pOptions, [&](Sink& s) { WriteFinalSelectedModel(s); });
} catch (BmException& e) {
    e.AddCallpath("WriteFinalSelectedModelExportFile(const char*, const DataExportOptions*)", kClass);
    throw;
}

void bmTextReport::WriteFinalSelectedModel(Sink& sink)
{
    // Writes one row per usable cohort, holding the by-variables and the final model's number of
    // bendmarks.
    const DataExportOptions& o = sink.Options();
    // The ordinary and the comparison header share this lambda, so both have the same columns.
    auto header = [&]() {
        sink.Fields(bmExportDetail::ByVarNames(m_pHandler, 1));
        sink.Field(Quoted("Model"));
        sink.EndLine();
    };
    if (o.m_bHeaderRow) header();
    // Starts the shared flag afresh, since an earlier table may have left it set.
    m_bComparisonHeaderWritten = false;
    for (int i = 0; i < m_pHandler->GetNumCalcData(); ++i) {
        const BmVector<bmCalcData*>& list = m_pHandler->GetCalcDataVector(i);
        if (list.GetNumElements() > 1 && !m_bComparisonHeaderWritten) {
            header();
            m_bComparisonHeaderWritten = true;
        }
        const bmCalcData& d = *list.GetElement(list.GetNumElements() - 1);
        // This comes after the header step, so a comparison entry without usable results can still
        // bring out the comparison header.
        if (!d.GetIsThisAGoodCohort()) continue;
        sink.Fields(bmExportDetail::ByVarValues(m_pHandler, i, o.GetByVariableFormat()));
        // The number goes out as stored, with no conversion to an index, so a final model that
        // ExportedModels would reject is still listed.
        sink.Field(std::to_string(d.GetBestFit()));
        sink.EndLine();
    }
}

// ---------------------------------------------------------------- APC

void bmTextReport::WriteAPCExportFile(const char* sFileName, const DataExportOptions* pOptions, bool bAllSegments)
try {
    bmExportDetail::WriteToFile(sFileName, pOptions, [&](Sink& s) { WriteAPCTable(s, bAllSegments); });
} catch (BmException& e) {
    e.AddCallpath("WriteAPCExportFile(BmIO_File*, const DataExportOptions*)", kClass);
    throw;
}

void bmTextReport::WriteAPCExportFileWithExcel(bmWriteExcel* pExcel, const DataExportOptions* pOptions,
                                               bool bAllSegments)
try {
    bmExportDetail::WriteToWorkbook(pExcel, pOptions, [&](Sink& s) { WriteAPCTable(s, bAllSegments); });
} catch (BmException& e) {
    e.AddCallpath("WriteAPCExportFileWithExcel()", kClass);
    throw;
}

void bmTextReport::WriteAPCTable(Sink& sink, bool bAllSegments)
{
    const bmSession* s = m_pHandler->GetSession();
    const DataExportOptions& o = sink.Options();
    const int iMin = s->GetInt(bmSession::MIN_BENDMARKS);
    BmString sI;
    // The name of the change column depends on the session's interval type, so it is fetched at
    // run time and then reused as the stem of the limit and significance headings.
    s->GetIntervalAbbrev(&sI, bmSession::ABBREV_CHANGE, bmSession::INTERVAL_AS_STORED);
    const std::string I = sI.GetCString();
    if (o.m_bHeaderRow) {
        sink.Fields(bmExportDetail::ByVarNames(m_pHandler, 1));
        for (const std::string& n : {std::string("Model"), std::string("Segment"), std::string("Segment Start"),
                                     std::string("Segment End"), I, I + " 95% LCL", I + " 95% UCL", I + " Significant",
                                     std::string("Test Statistic"), std::string("P-Value")})
            sink.Field(Quoted(n));
        sink.EndLine();
    }
    // The flag may still be set from another table of this writer.
    m_bComparisonHeaderWritten = false;
    for (int i = 0; i < m_pHandler->GetNumCalcData(); ++i) {
        const BmVector<bmCalcData*>& list = m_pHandler->GetCalcDataVector(i);
        if (list.GetNumElements() > 1 && !m_bComparisonHeaderWritten) {
            sink.Fields(bmExportDetail::ByVarNames(m_pHandler, 2));
            for (const char* n : {"Model", "Segment", "Segment Start", "Segment End", "APC", "APC 95% LCL",
                                  "APC 95% UCL", "APC Significant", "Test Statistic", "P-Value"})
                sink.Field(Quoted(n));
            sink.EndLine();
            m_bComparisonHeaderWritten = true;
        }
        const bmCalcData& d = *list.GetElement(list.GetNumElements() - 1);
        // Unusable cohorts are skipped only when the final model alone is exported. With all
        // models exported, the entry's models are listed regardless, unlike in WriteTableReport.
        if (o.GetExportBestFitOnly() && !d.GetIsThisAGoodCohort()) continue;
        for (int m : ExportedModels(d, iMin, o.GetExportBestFitOnly())) {
            const bmTable& model = d.GetModel(m);
            const int n = model.GetNumLineSegments();
            // Without bAllSegments just the last segment is written: a model with three segments
            // starts and ends at k = 2.
            for (int k = bAllSegments ? 0 : n - 1; k < n; ++k) {
                // The by-variables are written here and the rest of the row, line end included, by
                // WriteAPCSegment.
                sink.Fields(bmExportDetail::ByVarValues(m_pHandler, i, o.GetByVariableFormat()));
                WriteAPCSegment(sink, d, model, m, k);
            }
        }
    }
}

void bmTextReport::WriteAPCSegment(Sink& sink, const bmCalcData& data, const bmTable& model, int iModel, int iSegment)
try {
    // Completes a row whose by-variable fields the caller has already written, and ends the line
    // on each path through it.
    const bmSession* s = m_pHandler->GetSession();
    const std::string& miss = sink.Missing();
    const bool bFailed = bmAAPCTools::IsMADWDModelFailedWithModelIndex(m_pHandler, &data, iModel);
    const int pRange = m_pHandler->GetNumericDisplayOption(ODO::TRENDS_APC_RANGE_PREC);
    const int pAPC = m_pHandler->GetNumericDisplayOption(ODO::TREND_APC_PREC);
    const int pP = m_pHandler->GetNumericDisplayOption(ODO::TRENDS_T_PVALUE_PREC);
    // The lambda applies the dash for a failed model itself, so calls to it need no test of their
    // own. The fields written directly, such as the flags, must test bFailed.
    auto num = [&](double d, int p) { return bFailed ? std::string("-") : TableValue(d, p, miss); };
    sink.Field(bFailed ? "-" : std::to_string(model.GetNumBendmarks()));
    sink.Field(num(iSegment, 0));
    if (!s->GetBool(bmSession::LOG_LINEAR)) {
        // A linear model has no APC: the line ends after the segment number's delimiter.
        sink.EndLine(true);
        return;
    }
    const bmLineSegment& seg = model.GetLineSegment(iSegment);
    const bmEstValue& apc = seg.GetAPC();
    sink.Field(num(seg.GetRange().GetStart(), pRange));
    sink.Field(num(seg.GetRange().GetEnd(), pRange));
    sink.Field(num(apc.GetValue(), pAPC));
    // The limits and the flag stand or fall together: without a valid interval there is no
    // significance to report.
    if (apc.HasValidCI() && !bFailed) {
        sink.Field(num(apc.GetLower(), pAPC));
        sink.Field(num(apc.GetUpper(), pAPC));
        sink.Field(seg.IsAPCSignificant() ? "1" : "0");
    } else {
        for (int f = 0; f < 3; ++f) sink.Field(bFailed ? "-" : miss);
    }
    // With empirical quantile intervals the test statistic and p-value columns hold the missing
    // marker. A failed model skips this branch and gets dashes at the end of the chain.
    const bool bEmpirical = s->GetInt(bmSession::AAPC_CI_METHOD) == bmSession::CI_EMPIRICAL_QUANTILE;
    if (bEmpirical && !bFailed) {
        sink.Field(miss);
        sink.Field(miss);
    } else if (m_pHandler->GetComputingVersion() >= 4.05 && !bFailed) {
        // Test statistics and p-values of APCs are stored from version 4.05 on; the records of
        // an older program's output that this program rewrote hold the missing marker there.
        sink.Field(num(apc.GetTestStat(), pAPC));
        sink.Field(num(apc.GetPValue(), pP));
    } else {
        // Reached by failed models and by results computed before version 4.05. Both fields are
        // still written, so the row keeps its width.
        sink.Field(bFailed ? "-" : miss);
        sink.Field(bFailed ? "-" : miss);
    }
    sink.EndLine();
} catch (BmException& e) {
    e.AddCallpath("WriteAPCSegment(BmIO_File*,const bmTable&,int,int,const DataExportOptions*)", kClass);
    throw;
}

// ---------------------------------------------------------------- Jump Model

void bmTextReport::WriteJumpCRExportFile(const char* sFileName, const DataExportOptions* pOptions)
try {
    bmExportDetail::WriteToFile(sFileName, pOptions, [&](Sink& s) {
        // The header is written here and not in WriteTableReportJumpCR, which writes rows alone.
        // The workbook variant below has to follow the same order.
        if (s.Options().m_bHeaderRow) WriteJumpCRHeader(s);
        WriteTableReportJumpCR(s);
    });
} catch (BmException& e) {
    e.AddCallpath("WriteJumpCRExportFile(const char*, const DataExportOptions*)", kClass);
    throw;
}

void bmTextReport::WriteJumpCRExportFileWithExcel(bmWriteExcel* pExcel, const DataExportOptions* pOptions)
try {
    bmExportDetail::WriteToWorkbook(pExcel, pOptions, [&](Sink& s) {
        if (s.Options().m_bHeaderRow) WriteJumpCRHeader(s);
        WriteTableReportJumpCR(s);
    });
} catch (BmException& e) {
    e.AddCallpath("WriteJumpCRExportFileWithExcel()", kClass);
    throw;
}

void bmTextReport::WriteJumpCRHeader(Sink& sink)
{
    sink.Fields(bmExportDetail::ByVarNames(m_pHandler, 1));
    // The sixteen names fall into two leading columns, seven for the jump and seven for the
    // comparability ratio. WriteJumpAndCRSegment counts its blank fields by these groups.
    for (const char* n :
         {"Bendmark", "Jump Location", "Jump Value", "Jump Standard Error", "Jump Lower CI", "Jump Upper CI",
          "Jump Statistically Significant (0=No  1=Yes)", "Jump Test Statistic (t)", "Jump Prob > |t|",
          "Comparability Ratio (CR)", "Comparability Ratio Standard Error of CR", "Comparability Ratio Lower CI",
          "Comparability Ratio Upper CI", "Comparability Ratio Statistically Significant (0=No  1=Yes)",
          "Comparability Ratio Test Statistic", "Comparability Ratio P-Value"})
        sink.Field(Quoted(n));
    sink.EndLine();
}

void bmTextReport::WriteTableReportJumpCR(Sink& sink)
try {
    const DataExportOptions& o = sink.Options();
    const int iMin = m_pHandler->GetSession()->GetInt(bmSession::MIN_BENDMARKS);
    for (int i = 0; i < m_pHandler->GetNumCalcData(); ++i) {
        const BmVector<bmCalcData*>& list = m_pHandler->GetCalcDataVector(i);
        const bmCalcData& d = *list.GetElement(list.GetNumElements() - 1);
        // Unusable cohorts get no row, whether or not the final model alone is exported.
        if (!d.GetIsThisAGoodCohort()) continue;
        for (int m : ExportedModels(d, iMin, o.GetExportBestFitOnly())) {
            // A model takes one row here, not one per segment, because the jump and the ratio
            // belong to the whole model.
            sink.Fields(bmExportDetail::ByVarValues(m_pHandler, i, o.GetByVariableFormat()));
            WriteJumpAndCRSegment(sink, d, d.GetModel(m));
        }
    }
} catch (BmException& e) {
    e.AddCallpath("WriteTableReportJumpCR(BmIO_File *, int, const DataExportOptions*, bool)", kClass);
    throw;
}

void bmTextReport::WriteJumpAndCRSegment(Sink& sink, const bmCalcData& data, const bmTable& model)
try {
    const bmSession* s = m_pHandler->GetSession();
    const std::string& miss = sink.Missing();
    const int p = m_pHandler->GetNumericDisplayOption(ODO::MODEL_SSE_PREC);
    // The jump values and the ratios all share the precision set for the error sums.
    auto num = [&](double d) { return TableValue(d, p, miss); };
    // A standard error below 1e-13 is written as 0.
    auto se = [&](double d) { return num(d < 1e-13 ? 0.0 : d); };
    sink.Field(std::to_string(model.GetNumBendmarks()));
    sink.Field(num(s->GetDouble(bmSession::JUMP_LOCATION)));
    // The two kinds of run decide which groups are filled: a comparability run fills the ratio
    // alone, a jump run fills both groups, and any other run fills neither.
    const bool bCR = data.IsCohortComparabilityRun();
    const bool bJump = data.IsCohortJumpRun();
    if (!bCR && !bJump) {
        // Fourteen blanks cover both groups of seven, so the row still has sixteen fields.
        for (int f = 0; f < 14; ++f) sink.Field("");
        sink.EndLine();
        return;
    }
    if (bCR) {
        // The jump group stays blank in a comparability run, which keeps the ratio under its own
        // headings.
        for (int f = 0; f < 7; ++f) sink.Field("");
    } else {
        sink.Field(num(model.GetJumpValue()));
        sink.Field(se(model.GetJumpSE()));
        sink.Field(num(model.GetJumpLowerCI()));
        sink.Field(num(model.GetJumpUpperCI()));
        // The significance indicator is stored as a number; anything other than 0 is written as 1.
        sink.Field(model.GetJumpIsSig() != 0.0 ? "1" : "0");
        sink.Field(num(model.GetJumpStat()));
        sink.Field(num(model.GetJumpPValue()));
    }
    // The stored values are copied to local variables, so that the block below can replace them
    // without touching the model.
    double ratio = model.GetComparabilityRatio(), ratioSE = model.GetComparabilitySE();
    double lower = model.GetComparabilityLowerCI(), upper = model.GetComparabilityUpperCI();
    double stat = model.GetComparabilityStat(), pValue = model.GetComparabilityPValue();
    bool bSig = model.GetComparabilityIsSig() != 0.0;
    // Only a comparability run is recomputed; a jump run of the same version keeps its stored
    // ratios.
    if (bCR && s->GetProgramVersAsDouble() == 4.4) {
        // Ratios stored by program version 4.4 are computed again from the session.
        ratio = ratioSE = lower = upper = stat = pValue = 0.0;
        bSig = false;
        if (s->GetBool(bmSession::LOG_LINEAR)) {
            // The vector is indexed from 1 and needs room for seven results. Their order is ratio,
            // standard error, statistic, p-value, lower limit, upper limit and significance, which
            // is not the order of the columns, so each is assigned by name.
            ColumnVector v(7);
            m_pHandler->Calculate_Comparability_Ratio_CI(&v);
            ratio = v(1);
            ratioSE = v(2);
            stat = v(3);
            pValue = v(4);
            lower = v(5);
            upper = v(6);
            bSig = v(7) == 1.0;
        }
    }
    // Written for jump runs and comparability runs alike, in the order of the last seven headings.
    sink.Field(num(ratio));
    sink.Field(se(ratioSE));
    sink.Field(num(lower));
    sink.Field(num(upper));
    sink.Field(bSig ? "1" : "0");
    sink.Field(num(stat));
    sink.Field(num(pValue));
    sink.EndLine();
} catch (BmException& e) {
    e.AddCallpath("WriteJumpAndCRSegment()", kClass);
    throw;
}
