// Test-only dump of an output file as text, built on the output-file handler.
#include "tests/results/tools/bmoDump.h"

#include "results/bmCalcHandler.h"
#include "session/bmSession.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Turns an output file into text by opening it with bmCalcHandler and appending line after line to
// one string. BmoDumpFile prints the session summary and then walks the stored entries, cohorts
// first and comparisons after them, loading them into one reused record. DumpRecord prints the
// entry's own data and passes its models to DumpModel, which leaves values with an interval to
// DumpEst. Dumps are meant to be compared as text, so changing a format or the order of the lines
// makes new dumps differ from saved ones even when the results are equal.
void Line(std::string& out, const char* format, ...) BM_PRINTF_FORMAT(2, 3);
void Line(std::string& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    out += BmFormatV(format, args);
    va_end(args);
    out += '\n';
}

void DumpEst(std::string& out, const char* sName, const bmEstValue& v)
{
    // The limits are printed even when ci=0, so a difference in an interval marked as not valid
    // still shows in a comparison. The 17 digits make neighbouring doubles distinct: 0.1 appears
    // as 0.10000000000000001.
    Line(out, "      %s %.17g [%.17g, %.17g] ci=%d p=%.17g t=%.17g", sName, v.GetValue(), v.GetLower(), v.GetUpper(),
         v.HasValidCI() ? 1 : 0, v.GetPValue(), v.GetTestStat());
}

void DumpModel(std::string& out, const bmTable& m, int i)
{
    // The index i is just the model's position in its record; the number of bendmarks is printed
    // beside it because the two need not agree.
    Line(out, "    model %d: bendmarks=%d df=%d nobs=%d nparm=%d passedMADWD=%d jumpModel=%d", i, m.GetNumBendmarks(),
         m.GetDF(), m.GetNObs(), m.GetNParm(), m.GetPassedMADWD() ? 1 : 0, m.GetSecondModelFlag() ? 1 : 0);
    // Collected in a string of its own because the number of statistics can differ between models,
    // so no fixed format fits the line.
    std::string stats = "      statistics";
    for (int s = 0; s < m.GetNumStatistics(); ++s) stats += BmFormatText(" %.17g", m.GetStatistic(s));
    out += stats + "\n";
    for (int b = 0; b < m.GetNumBendmarks(); ++b) DumpEst(out, "bendmark", m.GetBendmark(b));
    for (int s = 0; s < m.GetNumLineSegments(); ++s) {
        const bmLineSegment& seg = m.GetLineSegment(s);
        Line(out, "      segment %d: %.17g to %.17g intercept %.17g (se %.17g) slope %.17g (se %.17g)", s,
             seg.GetRange().GetStart(), seg.GetRange().GetEnd(), seg.GetIntercept().GetBHat(),
             seg.GetIntercept().GetSE(), seg.GetSlope().GetBHat(), seg.GetSlope().GetSE());
        DumpEst(out, "APC", seg.GetAPC());
    }
    for (int s = 0; s < m.GetNumParallelLineSegments(); ++s) {
        const bmLineSegment& seg = m.GetParallelLineSegment(s);
        Line(out, "      parallel segment %d: %.17g to %.17g slope %.17g", s, seg.GetRange().GetStart(),
             seg.GetRange().GetEnd(), seg.GetSlope().GetBHat());
        DumpEst(out, "APC", seg.GetAPC());
    }
    for (int s = 0; s < m.GetNumSlopeDiffs(); ++s)
        Line(out, "      slope change %d: %.17g (se %.17g, z %.17g, p %.17g)", s, m.GetSlopeDiff(s).GetBHat(),
             m.GetSlopeDiff(s).GetSE(), m.GetSlopeDiff(s).GetZ(), m.GetSlopeDiff(s).GetPZ());
    for (int a = 0; a < m.GetNumAAPCs(); ++a) {
        const bmAAPCValue& v = m.GetAAPC(a);
        // The set and valid flags stand next to the range so that a reader can tell whether its
        // two ends mean anything.
        Line(out, "      AAPC %d: %.17g to %.17g alpha=%.17g set=%d valid=%d", a, v.GetRangeStart(), v.GetRangeEnd(),
             v.GetAlpha(), v.IsRangeSet() ? 1 : 0, v.HasValidRange() ? 1 : 0);
        DumpEst(out, "AAPC", v.GetAAPC());
    }
    const Matrix& g = m.GetGraphMatrix();
    // The size line comes before the rows, so an empty matrix still leaves a trace, "graph 0 x 0",
    // and a change of shape is visible at once.
    Line(out, "      graph %d x %d", g.Nrows(), g.Ncols());
    // Matrix rows and columns count from 1, hence the inclusive upper bounds, unlike the
    // zero-based lists above.
    for (int r = 1; r <= g.Nrows(); ++r) {
        std::string row = "       ";
        for (int c = 1; c <= g.Ncols(); ++c) row += BmFormatText(" %.17g", g(r, c));
        out += row + "\n";
    }
    const Matrix& cv = m.GetCovarMatrix();
    Line(out, "      covariance %d x %d", cv.Nrows(), cv.Ncols());
    for (int r = 1; r <= cv.Nrows(); ++r) {
        std::string row = "       ";
        for (int c = 1; c <= cv.Ncols(); ++c) row += BmFormatText(" %.17g", cv(r, c));
        out += row + "\n";
    }
}

void DumpRecord(std::string& out, const bmCalcData& d)
{
    Line(out, "  label \"%s\" good=%d comparison=%d jump=%d ratio=%d bestFit=%d phi=%.17g", d.GetCohortLabelFull(),
         d.GetIsThisAGoodCohort() ? 1 : 0, d.IsCohortComparison() ? 1 : 0, d.IsCohortJumpRun() ? 1 : 0,
         d.IsCohortComparabilityRun() ? 1 : 0, d.GetBestFit(), d.GetPHI());
    // The reason is added for a bad cohort alone, but the rest of the record is still printed,
    // including whatever models it holds.
    if (!d.GetIsThisAGoodCohort()) Line(out, "  bad \"%s\"", d.GetCohortBadDescription());
    Line(out, "  selection test=%d bic=%d bic3=%d", d.GetSelectedModelSelTest(), d.GetSelectedModelBICBestBMNum(),
         d.GetSelectedModelBIC3BestBMNum());
    for (int t = 0; t < d.GetNumFTests(); ++t) {
        const bmFTest& f = d.GetFTest(t);
        Line(out, "    F test %d vs %d: F=%.17g p=%.17g perm p=%.17g alpha=%.17g df=%d/%d perms=%d", f.GetNullNumBM(),
             f.GetAltNumBM(), f.GetF(), f.GetPValue(), f.GetPermPVal(), f.GetAlpha(), f.GetStandardDegFdmNum(),
             f.GetDegFdmDenom(), f.GetNumPerm());
    }
    for (int m = 0; m < d.GetNumModels(); ++m) DumpModel(out, d.GetModel(m), m);
    // Either condition is enough: with the flag off and two clusters stored the line still
    // appears, while a record with neither gets no cluster line.
    if (d.GetClusterFlag() || d.GetBestNumClusters() > 0)
        Line(out, "  clusters=%d first=%d last=%d Q=%.17g cohort=%d best-fit models=%d", d.GetBestNumClusters(),
             d.GetClusterFirstGroup(), d.GetClusterLastGroup(), d.GetClusterQValue(), d.GetCohortNumber(),
             static_cast<int>(d.GetBestFitModels().GetNumElements()));
}

} // namespace

// The text is returned only once it is complete. If opening the file or reading a later entry
// throws, the lines gathered so far are lost and the caller gets the exception alone.
std::string BmoDumpFile(const char* sFileName)
{
    bmCalcHandler handler(sFileName, nullptr);
    // The session is obtained from the handler, which stays alive until the function returns, so
    // the pointer is not kept beyond it.
    const bmSession* pSession = handler.GetSession();
    std::string out;
    BmString sVersion;
    Line(out, "session file version %s, program version %.17g", pSession->GetString(bmSession::STR_FILE_VERSION, &sVersion),
         handler.GetNumericData(bmCalcHandler::PROGRAM_VERSION));
    Line(out, "comparison type %d, bendmarks %d to %d, by-variables %d, log-linear %d", pSession->GetInt(bmSession::COMPARISON_TYPE),
         pSession->GetInt(bmSession::MIN_BENDMARKS), pSession->GetInt(bmSession::MAX_BENDMARKS),
         static_cast<int>(pSession->GetNumByVars()), pSession->GetBool(bmSession::LOG_LINEAR) ? 1 : 0);
    Line(out, "combinations %d, comparisons %d, categories %d, bad cohorts %d", handler.GetCombos().GetNumCombinations(),
         handler.GetCombos().GetNumComparisons(), handler.GetLastNumByVarCats(), handler.GetNumBadCohorts());
    bmCalcData record;
    for (int i = 0; i < handler.GetNumCalcData(); ++i) {
        // Entries share one running index, with the comparisons placed after the cohorts. With 3
        // cohorts among 5 entries, indices 3 and 4 become comparisons 0 and 1.
        const bool bComparison = i >= handler.GetNumCohortOffsets();
        Line(out, "%s %d", bComparison ? "comparison" : "cohort", bComparison ? i - handler.GetNumCohortOffsets() : i);
        if (bComparison)
            handler.GetComparisonCalcData(i - handler.GetNumCohortOffsets(), &record);
        else
            handler.GetCohortCalcData(i, &record);
        DumpRecord(out, record);
    }
    return out;
}
