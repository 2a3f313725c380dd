// bmTable: the AAPC values and the APC and bendmark intervals of a fitted model.
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

#include "models/BaseBMRegModel.h"
#include "results/bmTable.h"
#include "session/bmAAPCRanges.h"
#include "session/bmSession.h"
#include "stats/RandomZeroToOne.h"
#include "stats/WeightMatrices.h"

namespace {

const char* const kClass = "bmTable";
// Compared exactly in column 2 of the graph matrix, so a marked row must hold this very value; a
// rounded one would count as an observation.
constexpr double kNoGraphValue = -9999.0;

// A negative method number means "use the session's setting". The session is read only in that
// case.
int ResolveMethod(int iMethod, const bmSession* pSession)
{
    return iMethod >= 0 ? iMethod : pSession->GetInt(bmSession::AAPC_CI_METHOD);
}

// The calculation interface selects its method by name, so the number is translated here. A number
// outside 0 to 4 is not rejected at this point.
BmString MethodName(int iMethod)
{
    switch (iMethod) {
    case 0: return "UncorrelatedVariance";
    case 1: return "FirstLastT";
    case 2: return "EmpCDFT";
    case 3: return "EmpCDFQuantile";
    case 4: return "EmpCDFZ";
    default: return "";
    }
}

// Setting 1 becomes variant 2, setting 3 stays 3, and every other setting becomes 1. The APC
// mapping below differs only for setting 3, which it turns into 1.
int32_t QuantileVariantAAPC(int32_t v) { return v == 1 ? 2 : v == 3 ? 3 : 1; }
int32_t QuantileVariantAPC(int32_t v) { return v == 1 ? 2 : 1; }

// Kind 0 gives every cohort the same seed, kind 1 a seed that depends on the cohort index, and any
// other kind gives 0.
double QuantileSeed(const bmSession* pSession, int iCohort)
{
    const int32_t kind = pSession->GetInt(bmSession::EMPQ_SEED_TYPE);
    const double seed = pSession->GetInt(bmSession::EMPQ_SEED);
    if (kind == 0) return seed;
    // With seed 100, cohort 0 gets 100, cohort 1 gets 201 and cohort 2 gets 302. The product is
    // formed in double, so a large seed does not overflow an integer.
    if (kind == 1) return (iCohort + 1) * seed + (iCohort > 0 ? iCohort : 0);
    return 0.0;
}

// A fresh generator per computation, its state set from the session's seed
// by the classic 1998 initialisation. Seeding fills all 624 state words again, for each
// interval of each model (a tenth of an export's AAPC table); a copy of a generator seeded
// once with the same seed draws the same numbers, so each thread keeps one and copies it.
std::unique_ptr<ClassesRandomFuns::RandomZeroToOne> SeededGenerator(const bmSession* pSession)
{
    const uint32_t uSeed = static_cast<uint32_t>(pSession->GetInt(bmSession::RANDOM_SEED));
    // Thread-local storage lets threads use their cached generators without a lock.
    thread_local std::unique_ptr<ClassesRandomFuns::RandomZeroToOne> pSeeded;
    thread_local uint32_t uSeeded = 0;
    // Seeding happens on a thread's first call and again when the session's seed differs from the
    // cached one.
    if (!pSeeded || uSeeded != uSeed) {
        // The new generator is seeded before it replaces the cached one, so an exception on the
        // way leaves pSeeded and uSeeded still matching.
        auto g = std::make_unique<ClassesRandomFuns::RandomZeroToOne>();
        g->SetSeed(uSeed);
        pSeeded = std::move(g);
        uSeeded = uSeed;
    }
    // Callers draw from their own copy. Handing out the cached generator itself would advance its
    // state and make each result depend on the computations before it.
    return std::make_unique<ClassesRandomFuns::RandomZeroToOne>(*pSeeded);
}

// What the method sets need of the model.
struct ModelInputs {
    // For n segments: boundaries has the n + 1 segment ends, tau the n - 1 inner ones, range their
    // minimum and maximum. beta has the first intercept, the first slope, then the n - 1 slope
    // changes. slopes has 2n entries with the slopes at the even positions.
    ColumnVector boundaries, tau, range, beta, slopes;
    // One matrix with two rows per segment, intercept then slope; column 1 is the estimate, column
    // 2 its standard error, and columns 3 and 4 stay zero.
    OneDimensionArray<Matrix> table;
    Matrix apcWidths;
    Matrix W, V, sqrtW, sqrtV;
    BmString modelWord, logWord, searchWord;
};

}  // namespace

std::vector<double> bmTable::GetObservationTimes() const
{
    std::vector<double> x;
    // Matrix indices start at 1. With fewer than two columns there is no observed value to test,
    // so every row counts, and the short-circuit keeps column 2 from being read.
    for (int32_t r = 1; r <= m_mGraph.Nrows(); ++r)
        if (m_mGraph.Ncols() < 2 || m_mGraph(r, 2) != kNoGraphValue) x.push_back(m_mGraph(r, 1));
    return x;
}

std::vector<bmRange> bmTable::BuildAAPCRanges(const bmAAPCRanges& ranges) const
{
    // Counting observations rather than graph rows keeps a "last N" range
    // from starting on a bendmark row and holding fewer than N observations.
    const std::vector<double> x = GetObservationTimes();
    const int32_t m = static_cast<int32_t>(x.size());
    std::vector<bmRange> out;
    // Without observations the result is empty, custom ranges included.
    if (m == 0) return out;
    if (ranges.GetFullRange()) out.emplace_back(x.front(), x.back());
    const BmVector<int32_t> last = ranges.GetLastObsVector();
    for (uint32_t i = 0; i < last.GetNumElements(); ++i) {
        const int32_t N = last.GetElement(i);
        // With m = 10 and N = 3 the range starts at x[7] and ends at x[9], which covers three
        // observations. The bounds on N keep the index between 0 and m - 1.
        if (N >= 1 && N <= m) out.emplace_back(x[static_cast<size_t>(m - N)], x.back());
    }
    const BmVector<double> starts = ranges.GetStartRangeVector();
    const BmVector<double> ends = ranges.GetEndRangeVector();
    // Starts and ends are paired by position; surplus entries in the longer list are ignored.
    const uint32_t nCustom = std::min(starts.GetNumElements(), ends.GetNumElements());
    // Custom ranges are passed on as they stand. CalculateAAPC decides whether each one fits the
    // model.
    for (uint32_t i = 0; i < nCustom; ++i) out.emplace_back(starts.GetElement(i), ends.GetElement(i));
    return out;
}

// Appends one AAPC value per range and computes it at once. k counts from 0 and serves as the
// index of the value just appended, so the AAPC list must be empty on entry; Clear_AAPC_CIs()
// empties it.
void bmTable::RunAAPCCalc(const bmSession* pSession, int iMethod)
try {
    if (pSession == nullptr) BmException::Generate("Null session passed to RunAAPCCalc.", kClass);
    const double a24 = pSession->GetDouble(bmSession::AAPC_ALPHA);
    const double a12 = pSession->GetDouble(bmSession::PERM_ALPHA);
    const double a22 = pSession->GetDouble(bmSession::BENDMARK_ALPHA);
    const double a23 = pSession->GetDouble(bmSession::APC_ALPHA);
    const double a47 = pSession->GetDouble(bmSession::JUMP_CR_ALPHA);
    if (iMethod < 0) iMethod = -1;
    // Shared by all ranges of the loop: CalculateAAPC tells the interface whether this array is
    // still empty.
    OneDimensionArray<BaseBMRegModel_ModelOutput> outputs;
    UnitTestLineList recorder;
    int k = 0;
    for (const bmRange& r : BuildAAPCRanges(*pSession->GetAAPCRanges())) {
        AddAAPC(r.GetStart(), r.GetEnd(), 0.0, 0.0, 0.0, false, 0.0, 0.0);
        CalculateAAPC(k, a24, a12, a22, a23, a47, pSession, 0, 0, iMethod, outputs, &recorder);
        ++k;
    }
} catch (BmException& e) {
    e.AddCallpath("RunAAPCCalc()", kClass);
    throw;
}

// Computes a single range. An index below the current count recomputes that value with the new
// range, and an index equal to the count appends a value.
void bmTable::RunAAPCCalc(int iIndex, bmRange range, double dAlphaAAPC, double dAlphaPerm, double dAlphaBendmark,
                          double dAlphaAPC, double dAlphaJump, int iMethod, const bmSession* pSession)
try {
    const int n = GetNumAAPCs();
    // With two values stored, indices 0, 1 and 2 pass, while 3 and negative ones are refused.
    if (iIndex < 0 || (iIndex + 1 > n && iIndex != n))
        BmException::Generate("Requested AAPC Index greater than the number of AAPC ranges plus 1",
                              "bmTable::RunAAPCCalc()");
    // An appended value keeps the "not computed" marks until its interval is
    // computed: a range whose slopes lack standard errors must not read as
    // having a valid interval.
    if (iIndex == n) AddAAPC(range.GetStart(), range.GetEnd(), 0.0, 0.0, 0.0, false, 0.0, 0.0);
    // The reference is taken after the possible append, since growing the list could move its
    // elements.
    bmAAPCValue& v = GetAAPCToChange(iIndex);
    v.SetRange(range.GetStart(), range.GetEnd());
    // CalculateAAPC throws for a value whose range is not marked as set.
    v.SetRangeSet(true);
    v.SetAlpha(dAlphaAAPC);
    OneDimensionArray<BaseBMRegModel_ModelOutput> outputs;
    UnitTestLineList recorder;
    CalculateAAPC(iIndex, dAlphaAAPC, dAlphaPerm, dAlphaBendmark, dAlphaAPC, dAlphaJump, pSession, 0, 0, iMethod,
                  outputs, &recorder);
} catch (BmException& e) {
    e.AddCallpath("RunAAPCCalc()", kClass);
    throw;
}

namespace {

// Lays out the fitted segments in the form the method sets expect. Segments are indexed from 0 and
// matrices from 1, so segment i - 1 fills rows 2i - 1 and 2i. Both callers return before this when
// the model has no segments.
void PrepareInputs(const bmTable& t, ModelInputs& in)
{
    const int32_t n = t.GetNumLineSegments();
    in.boundaries.ReSize(n + 1);
    in.tau.ReSize(n > 0 ? n - 1 : 0);
    in.beta.ReSize(n + 1);
    in.slopes.ReSize(2 * n);
    in.slopes = 0.0;
    in.table.initialize(1);
    Matrix table(2 * n, 4);
    table = 0.0;
    in.apcWidths.ReSize(2, n);
    for (int32_t i = 1; i <= n; ++i) {
        const bmLineSegment& s = t.GetLineSegment(i - 1);
        if (i == 1) in.boundaries(1) = s.GetRange().GetStart();
        // Only the first segment's start is used; every later boundary is a segment's end. The
        // segments must therefore be in order and adjoin one another.
        in.boundaries(i + 1) = s.GetRange().GetEnd();
        table(2 * i - 1, 1) = s.GetIntercept().GetBHat();
        table(2 * i - 1, 2) = s.GetIntercept().GetSE();
        table(2 * i, 1) = s.GetSlope().GetBHat();
        table(2 * i, 2) = s.GetSlope().GetSE();
        in.slopes(2 * i) = s.GetSlope().GetBHat();
        in.apcWidths(1, i) = 1.0;
        // The width counts both end points: a segment from 1990 to 1995 gives 6.
        in.apcWidths(2, i) = s.GetRange().GetEnd() - s.GetRange().GetStart() + 1.0;
    }
    in.table[0] = table;
    // With three segments there are four boundaries, and tau takes the second and third.
    for (int32_t j = 1; j <= n - 1; ++j) in.tau(j) = in.boundaries(j + 1);
    in.range.ReSize(2);
    if (n > 0) {
        double lo = in.boundaries(1), hi = in.boundaries(1);
        for (int32_t i = 2; i <= n + 1; ++i) {
            lo = std::min(lo, in.boundaries(i));
            hi = std::max(hi, in.boundaries(i));
        }
        in.range(1) = lo;
        in.range(2) = hi;
        in.beta(1) = t.GetLineSegment(0).GetIntercept().GetBHat();
        in.beta(2) = t.GetLineSegment(0).GetSlope().GetBHat();
        // Slopes 0.02, 0.05 and -0.01 give beta(2) = 0.02, beta(3) = 0.03 and beta(4) = -0.06.
        for (int32_t j = 1; j <= n - 1; ++j)
            in.beta(j + 2) = t.GetLineSegment(j).GetSlope().GetBHat() - t.GetLineSegment(j - 1).GetSlope().GetBHat();
    }
    table.ReSize(0, 0);
    // A model without fitting data (one read from a file) has no weights.
    const SymmetricMatrix& S = t.GetFittingData().mV;
    if (S.Nrows() > 0)
        buildWeightMatricesFromCovariance(in.W, in.V, in.sqrtW, in.sqrtV, S, t.GetWeightParameter(),
                                          t.GetWeightCount());
    // Texts that have not been set fall back to default words, so the interface receives a kind
    // and a search method in any case.
    in.modelWord = t.GetComparisonKindText().empty() ? "Identical" : t.GetComparisonKindText().c_str();
    in.logWord = t.GetModelKindText().empty() ? "Log" : t.GetModelKindText().c_str();
    in.searchWord = t.GetSearchMethodText().empty() ? "GridSearch" : t.GetSearchMethodText().c_str();
}

}  // namespace

// Averages the segment slopes over the range, weighted by length, then has the model class compute
// the interval. The value at iIndex must exist with its range set. It ends in one of three states:
// range marked invalid, estimate without interval, or full result. The interval method name and
// resample count are also stored in the table.
void bmTable::CalculateAAPC(int iIndex, double dAlphaAAPC, double /*dAlphaPerm*/, double dAlphaBendmark,
                            double dAlphaAPC, double dAlphaJump, const bmSession* pSession, int iCohort, int iModel,
                            int iMethod, OneDimensionArray<BaseBMRegModel_ModelOutput>& outputs,
                            UnitTestLineList* pRecorder)
try {
    if (pSession == nullptr) BmException::Generate("Null session passed to CalculateAAPC.", kClass);
    bmAAPCValue& v = GetAAPCToChange(iIndex);
    const int method = ResolveMethod(iMethod, pSession);
    v.SetAlpha(dAlphaAAPC);
    if (!v.IsRangeSet())
        BmException::Generate("The AAPC range must be set before an AAPC calculation can be performed", "Error");
    const int32_t variant = QuantileVariantAAPC(pSession->GetInt(bmSession::EMPQ_METHOD));
    const double start = v.GetRangeStart(), end = v.GetRangeEnd();
    if (m_bUnitTest && pRecorder) {
        UnitTest_AddFunction(pRecorder, false, "CalculateAAPC");
        UnitTest_AddDoubleVariable(pRecorder, start, "AAPC Range Start");
        UnitTest_AddDoubleVariable(pRecorder, end, "AAPC Range End");
    }
    const int32_t nSeg = GetNumLineSegments();
    // The range must lie inside the fitted segments; nothing is extrapolated. The value's earlier
    // numbers are left as they were and only the flag changes.
    if (nSeg == 0 || start < GetLineSegment(0).GetRange().GetStart() ||
        end > GetLineSegment(nSeg - 1).GetRange().GetEnd()) {
        v.SetValidRange(false);
        return;
    }
    v.SetValidRange(true);
    int32_t s = -1, e = -1;
    for (int32_t i = 0; i < nSeg; ++i) {
        const bmRange& r = GetLineSegment(i).GetRange();
        // The first matching segment wins. A start at 2000 with segments 1990-2000 and 2000-2010
        // picks the earlier one, which then adds a piece of length zero to the sum.
        if (s < 0 && r.GetStart() <= start && start <= r.GetEnd()) s = i;
        if (e < 0 && r.GetStart() <= end && end <= r.GetEnd()) e = i;
    }
    const double w = end - start;
    // A zero width would divide by zero below. The other tests catch an end point that falls
    // between segments and an end that lies in an earlier segment than the start.
    if (w == 0.0 || s < 0 || e < 0 || e < s) {
        v.SetValidRange(false);
        return;
    }
    double sum = 0.0;
    bool bAllSE = true;
    for (int32_t k = s; k <= e; ++k) {
        const bmLineSegment& seg = GetLineSegment(k);
        // The first and last segments are clipped to the range, so the pieces add up to w when the
        // segments adjoin.
        const double lo = k == s ? start : seg.GetRange().GetStart();
        const double hi = k == e ? end : seg.GetRange().GetEnd();
        sum += seg.GetSlope().GetBHat() * (hi - lo) / w;
        if (!seg.GetSlope().HasValidSE()) bAllSE = false;
    }
    // Turns the mean slope on the log scale into a yearly percent change. Slopes 0.02 up to 2000
    // and 0.05 after it, over 1995-2005, average to 0.035, which gives about 3.56.
    const double dAAPC = 100.0 * (std::exp(sum) - 1.0);
    if (!bAllSE) {
        // No interval can be computed: the statistic and p-value keep the
        // record's "not computed" value, never a 0 that reads as a result.
        v.SetAAPC(dAAPC, 0.0, 0.0, false, BM_NOT_COMPUTED, BM_NOT_COMPUTED);
        return;
    }
    ModelInputs in;
    PrepareInputs(*this, in);
    auto generator = SeededGenerator(pSession);
    const double dSeed = QuantileSeed(pSession, iCohort);
    const BmString name = MethodName(method);
    m_sIntervalMethod = name.GetCString();
    // Method 1 falls back on the model's covariance matrix when no interval covariance was
    // supplied. The copy stays in the member, so later calls, CalculateAPC_CIs among them, pass it
    // too.
    if (method == 1 && m_mIntervalCovar.Nrows() == 0) m_mIntervalCovar = m_mCovar;
    m_iNumResamples = pSession->GetInt(bmSession::NUM_RESAMPLES);
    ColumnVector range(2);
    range(1) = start;
    range(2) = end;
    BaseBMRegModel model;
    model.setUnitTestOptions(m_bUnitTest, m_sUnitTestFolder, m_sUnitTestSuffix);
    // nSeg - 1 is the number of bendmarks. dAlphaAAPC fills both of the first two alpha positions,
    // whereas CalculateAPC_CIs passes dAlphaPerm in the second.
    const ColumnVector r = model.calc_AAPC_MethodSet_Interface(
        *generator, range, 1, nSeg - 1, GetUDF(), in.table, in.slopes, in.range, in.tau, m_mIntervalCovar, dAlphaAAPC,
        dAlphaAAPC, dAlphaBendmark, dAlphaAPC, dAlphaJump, name, outputs, m_FittingData, in.W, in.V, in.sqrtW,
        in.sqrtV, in.modelWord, in.logWord, in.searchWord, 0, 0.0, m_iNEnd, m_iNBetween, m_iNMidpoints, m_vFitted,
        m_vResiduals, dSeed, m_iNumResamples, in.beta, GetSSE(), static_cast<double>(GetDF()), variant, iCohort,
        iModel, iIndex, outputs.GetSize().GetDimension() == 0, pRecorder, "NO", "NO");
    // Entries 5, 6 and 7 are the estimate and its limits, 9 and 10 the statistic and p-value. The
    // stored estimate is the interface's own; dAAPC is used only when no interval can be computed.
    v.SetAAPC(r(5), r(6), r(7), true, r(9), r(10));
    if (m_bUnitTest && pRecorder) {
        UnitTest_AddMatrix(pRecorder, "mW", in.W);
        UnitTest_AddMatrix(pRecorder, "mV", in.V);
        UnitTest_AddMatrix(pRecorder, "mSqrtW", in.sqrtW);
        UnitTest_AddMatrix(pRecorder, "mSqrtV", in.sqrtV);
        UnitTest_AddLongVariable(pRecorder, iIndex, "iAAPCIndex");
        UnitTest_AddDoubleVariable(pRecorder, start, "dStart");
        UnitTest_AddDoubleVariable(pRecorder, end, "dEnd");
        UnitTest_AddDoubleVariable(pRecorder, v.GetAAPC().GetValue(), "AAPC");
        UnitTest_AddDoubleVariable(pRecorder, v.GetAAPC().GetLower(), "Low CI");
        UnitTest_AddDoubleVariable(pRecorder, v.GetAAPC().GetUpper(), "High CI");
    }
} catch (BmException& e) {
    e.AddCallpath("CalculateAAPC(int iIndex)", kClass);
    throw;
}

// One interface call yields the APC results of all segments, written back into the segments, and
// for method 3 the bendmark intervals as well. With no segments it returns without changing
// anything.
void bmTable::CalculateAPC_CIs(double dAlphaAAPC, double dAlphaPerm, double dAlphaBendmark, double dAlphaAPC,
                               double dAlphaJump, const bmSession* pSession, int iCohort, int iModel, int iMethod,
                               OneDimensionArray<BaseBMRegModel_ModelOutput>& outputs, UnitTestLineList* pRecorder)
try {
    try {
        if (pSession == nullptr) BmException::Generate("Null session passed to CalculateAPC_CIs.", kClass);
        const int method = ResolveMethod(iMethod, pSession);
        const int32_t variant = QuantileVariantAPC(pSession->GetInt(bmSession::EMPQ_METHOD));
        const int32_t nSeg = GetNumLineSegments();
        if (nSeg == 0) return;
        ModelInputs in;
        PrepareInputs(*this, in);
        auto generator = SeededGenerator(pSession);
        const double dSeed = QuantileSeed(pSession, iCohort);
        m_iNumResamples = pSession->GetInt(bmSession::NUM_RESAMPLES);
        OneDimensionArray<ColumnVector> tauResults;
        BaseBMRegModel model;
        model.setUnitTestOptions(m_bUnitTest, m_sUnitTestFolder, m_sUnitTestSuffix);
        // The full span of the model is passed as the range here, not the range of an AAPC value.
        const OneDimensionArray<ColumnVector> apc = model.calc_APC_MethodSet_Interface(
            *generator, ColumnVector(in.range), 1, nSeg - 1, GetUDF(), in.table, in.slopes, in.range, in.tau, Matrix(),
            m_mIntervalCovar, dAlphaAAPC, dAlphaPerm, dAlphaBendmark, dAlphaAPC, dAlphaJump, MethodName(method),
            tauResults, outputs, m_FittingData, in.W, in.V, in.sqrtW, in.sqrtV, in.modelWord, in.logWord,
            in.searchWord, 0, 0.0, m_iNEnd, m_iNBetween, m_iNMidpoints, m_vFitted, m_vResiduals, dSeed,
            m_iNumResamples, in.beta, GetSSE(), static_cast<double>(GetDF()), variant, iCohort, iModel, pRecorder,
            "NO", "NO");
        // Result i belongs to segment i. The second bound guards against fewer results than
        // segments.
        for (int32_t i = 0; i < nSeg && i < apc.GetSize().GetDimension(); ++i) {
            const ColumnVector& r = apc[i];
            GetLineSegment(i).SetAPC(r(5), r(6), r(7), true, r(9), r(10));
        }
        // Only method 3 updates the bendmark limits, and a single segment has no bendmark.
        if (method == 3 && nSeg > 1) {
            // Three segments have bendmarks 0 and 1, hence the limit nSeg - 2. The other bounds
            // matter because GetNumBendmarks() and the result count are not tied to the segment
            // count here.
            for (int32_t j = 0; j <= nSeg - 2 && j < tauResults.GetSize().GetDimension() && j < GetNumBendmarks(); ++j) {
                bmEstValue& bm = m_vBendmarks.begin()[j];
                // Entries 3 and 4 are the lower and upper limits; the bendmark's estimate itself
                // is not changed.
                bm.SetLower(tauResults[j](3));
                bm.SetUpper(tauResults[j](4));
                bm.SetValidCI(true);
            }
        }
        if (m_bUnitTest && pRecorder) {
            UnitTest_AddOneDimensionArrayColumnVector(pRecorder, apc, "VcvAPCResults");
            UnitTest_AddOneDimensionArrayColumnVector(pRecorder, tauResults, "VcvTauResults");
        }
    } catch (BmException&) {
        // Passed on unchanged, so that the handler below cannot wrap it a second time and lose its
        // call path.
        throw;
    } catch (const std::exception& e) {
        // Converts a standard exception into a BmException, which the outer handler then catches
        // to add the call path.
        BmException::Generate(e.what(), "bmCalculator::CalculateAPC_CIs()");
    }
} catch (BmException& e) {
    e.AddCallpath("CalculateAPC_CIs(int iIndex)", kClass);
    throw;
}
