// Tests of resampling a fitted model, the resample summaries, the limits by method word and the method vocabulary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <initializer_list>
#include <utility>
#include <vector>
#include <unistd.h>

#include "foundation/BmException.h"
#include "models/BaseBMRegModel.h"
#include "models/SearchPath.h"
#include "stats/MatrixOperation.h"
#include "tests/support/BmPartThreads.h"

namespace {

// ---------------------------------------------------------------------------
// The fixture of resample_reference.py: 20 annual points, one bendmark.

std::vector<double> fixtureY()
{
    std::vector<double> y;
    // The slope is 0.03 up to i = 10 and 0.03 - 0.06 = -0.03 after it, so the bend lies at i = 10.
    // The sine term adds a fixed disturbance, which leaves nonzero residuals to resample without
    // using random numbers.
    for (int i = 0; i < 20; ++i)
        y.push_back(1.0 + 0.03 * i - 0.06 * std::max(0, i - 10) + 0.02 * std::sin(1.7 * i));
    return y;
}

// Packs plain vectors, one per group, into the input of a fit. xs and ys must have the same number
// of groups and equal lengths within a group, because the loops take both sizes from xs.
BaseBMRegModel_ModelInfo makeInput(const std::vector<std::vector<double>>& xs, const std::vector<std::vector<double>>& ys,
                                   int32_t modelType, int32_t k)
{
    BaseBMRegModel_ModelInfo in;
    const int32_t G = static_cast<int32_t>(xs.size());
    in.cBendMkActionData.capstrGroupIDs.initialize(G);
    in.cBendMkActionData.capcvX.initialize(G);
    in.cBendMkActionData.capcvY.initialize(G);
    int32_t N = 0;
    // The weight matrices span the observations of the groups together, so their order is the
    // total count and not the size of one group.
    for (const auto& x : xs) N += static_cast<int32_t>(x.size());
    for (int32_t g = 0; g < G; ++g) {
        const int32_t n = static_cast<int32_t>(xs[static_cast<size_t>(g)].size());
        in.cBendMkActionData.capcvX[g].ReSize(n);
        in.cBendMkActionData.capcvY[g].ReSize(n);
        for (int32_t i = 0; i < n; ++i) {
            // The source vectors count from 0 and the matrix classes from 1, hence i + 1 on the
            // left.
            in.cBendMkActionData.capcvX[g](i + 1) = xs[static_cast<size_t>(g)][static_cast<size_t>(i)];
            in.cBendMkActionData.capcvY[g](i + 1) = ys[static_cast<size_t>(g)][static_cast<size_t>(i)];
        }
    }
    in.mW = MatrixOperation::identityMatrix(N);
    in.mV = in.mW;
    in.mSqrtW = in.mW;
    in.mSqrtV = in.mW;
    in.cBendMkActionData.mV.ReSize(N);
    // The data carry a matrix mV of their own beside the one in the input; both are made the
    // identity so that they agree.
    for (int32_t i = 1; i <= N; ++i) in.cBendMkActionData.mV(i, i) = 1.0;
    in.lIndicatorModelType = modelType;
    in.lIndicatorLogModel = 1;
    in.lBMNum = k;
    return in;
}

BaseBMRegModel_ModelInfo fixtureInput()
{
    std::vector<double> x;
    // Years 2000 to 2019, which puts the bend of fixtureY() at 2010.
    for (int i = 0; i < 20; ++i) x.push_back(2000 + i);
    return makeInput({x}, {fixtureY()}, 1, 1);
}

std::map<std::string, std::vector<double>> readReference()
{
    // Each line has the form "key: value value ...". If the file cannot be opened the loop does
    // not run and the map stays empty, which the calling test checks before it looks up a key.
    std::map<std::string, std::vector<double>> ref;
    std::ifstream file(std::string(BM_TEST_DATA_DIR) + "/resample_reference.txt");
    std::string line;
    while (std::getline(file, line)) {
        // The test for an empty line has to come first, since the second condition reads the first
        // character.
        if (line.empty() || line[0] == '#') continue;
        const size_t colon = line.find(':');
        std::istringstream values(line.substr(colon + 1));
        // operator[] creates the entry, so a key with no values behind it still appears with an
        // empty vector.
        std::vector<double>& v = ref[line.substr(0, colon)];
        double d;
        while (values >> d) v.push_back(d);
    }
    return ref;
}

void expectClose(double expected, double actual, double tolerance)
{
    // The tolerance is absolute up to magnitude 1 and relative beyond it: an expected 2010 with
    // tolerance 1e-9 may differ by 2.01e-6. A computed NaN fails, because comparisons with NaN are
    // false.
    const double scale = std::max(1.0, std::fabs(expected));
    EXPECT_LE(std::fabs(expected - actual), tolerance * scale)
        << std::setprecision(17) << "expected " << expected << " computed " << actual;
}

// One fitted model and everything the limit code is given about it.
struct Fitted {
    // The input is kept beside the fit because the limit calls need both: the data and weights
    // come from here, the estimates and residuals from the fit.
    BaseBMRegModel_ModelInfo input;
    BaseBMRegModel_ModelOutput fit;
    ColumnVector range;

    // Fits on construction, so every Fitted object is ready to use. Its range spans the first to
    // the last distinct X, the interval for which an AAPC covers the whole data.
    explicit Fitted(const BaseBMRegModel_ModelInfo& in) : input(in)
    {
        BaseBMRegModel model;
        model.fit_BaseBMRegModel(fit, input, 0, "NO", nullptr);
        range.ReSize(2);
        range(1) = fit.cvDistinctX(1);
        range(2) = fit.cvDistinctX(fit.cvDistinctX.Nrows());
    }

    // Asks for the AAPC over one interval. results goes in and out: a resampling method fills it
    // when it is empty and reuses it when it already holds B elements, so passing the same array
    // again avoids a second resampling. The default df of 16 is 20 observations less 2
    // coefficients and 2 for the bendmark. In the returned vector the tests read slope and
    // standard error at 3 and 4, limits at 6 and 7, the significance flag at 8, and statistic and
    // p-value at 9 and 10.
    ColumnVector aapc(BaseBMRegModel& model, ClassesRandomFuns::RandomZeroToOne& gen,
                      OneDimensionArray<BaseBMRegModel_ModelOutput>& results, const char* method,
                      const ColumnVector& interval, int32_t B = 200, double alpha = 0.05, double df = 16.0,
                      const char* special = "NO")
    {
        const BMMParameterResults& pr = fit.cBMMParameterResults;
        return model.calc_AAPC_MethodSet_Interface(
            gen, interval, 1, fit.lBMNum, df, pr.capmGeneralParam, pr.cvBetaChPTParam, fit.cvDistinctX, fit.cvTau,
            pr.mCovBeta, alpha, 0.05, 0.05, 0.05, 0.05, method, results, input.cBendMkActionData, input.mW, input.mV,
            input.mSqrtW, input.mSqrtV, "Identical", "Log", "GridSearch", 0, 0.0, 2, 2, 0, fit.capcvPredY,
            fit.capcvErrors, 10000.0, B, fit.cvBetaDelta, fit.dRSS, fit.dDegreeFreedom, 1, 0, fit.lBMNum, 0, true,
            nullptr, special, "NO");
    }

    // Returns one vector per segment, in the layout that aapc() returns, and writes the limits of
    // each bendmark to tau. Here alpha sets the level of both the segment limits and the bendmark
    // limits. The limits matrix is needed by the parametric method, which reports its bendmark
    // limits from it; the resampling methods work them out from the refits.
    OneDimensionArray<ColumnVector> apc(BaseBMRegModel& model, ClassesRandomFuns::RandomZeroToOne& gen,
                                        OneDimensionArray<BaseBMRegModel_ModelOutput>& results, const char* method,
                                        OneDimensionArray<ColumnVector>& tau, int32_t B = 200, double alpha = 0.05,
                                        double df = 16.0, const Matrix& limits = Matrix())
    {
        const BMMParameterResults& pr = fit.cBMMParameterResults;
        return model.calc_APC_MethodSet_Interface(
            gen, range, 1, fit.lBMNum, df, pr.capmGeneralParam, pr.cvBetaChPTParam, fit.cvDistinctX, fit.cvTau,
            limits, pr.mCovBeta, 0.05, 0.05, alpha, alpha, 0.05, method, tau, results, input.cBendMkActionData,
            input.mW, input.mV, input.mSqrtW, input.mSqrtV, "Identical", "Log", "GridSearch", 0, 0.0, 2, 2, 0,
            fit.capcvPredY, fit.capcvErrors, 10000.0, B, fit.cvBetaDelta, fit.dRSS, fit.dDegreeFreedom, 1, 0,
            fit.lBMNum, nullptr, "NO", "NO");
    }

    // Calls the resampling directly, without the limit code around it. With the word "NO" the
    // generator is reseeded from 10000; with the other words used in these tests the stream
    // continues where it stands.
    void resample(BaseBMRegModel& model, ClassesRandomFuns::RandomZeroToOne& gen,
                  OneDimensionArray<BaseBMRegModel_ModelOutput>& results, int32_t B, const char* reseed,
                  int32_t quantileMethod = 1)
    {
        // lMBETA counts the intercepts and the slope, so one less is the number of intercepts: 1
        // for the fixture and 2 for two parallel lines.
        model.resample_new(gen, results, fit.lMBETA - 1, fit.lBMNum, fit.cvTau, 0.05, input.cBendMkActionData,
                           input.mW, input.mV, input.mSqrtW, input.mSqrtV, input.lIndicatorModelType, 1, 0, 0,
                           ColumnVector(), false, 0, 0.0, 2, 2, 0, 0.05, 0.05, 0.05, 0.05, fit.capcvPredY,
                           fit.capcvErrors, 10000.0, B, fit.cvBetaDelta, fit.dRSS, fit.dDegreeFreedom, 0.0, 0,
                           quantileMethod, 0, 0, -1, reseed);
    }
};

// Compares bendmarks and slopes exactly, since repeated runs are meant to agree to the last bit.
// Element 0 holds no resampled fit and is skipped.
bool sameResults(const OneDimensionArray<BaseBMRegModel_ModelOutput>& a,
                 const OneDimensionArray<BaseBMRegModel_ModelOutput>& b)
{
    if (a.GetSize().GetDimension() != b.GetSize().GetDimension()) return false;
    for (int32_t j = 1; j < a.GetSize().GetDimension(); ++j) {
        // The lengths are compared before the values so that a shorter vector is reported as a
        // difference and not read past its end.
        if (a[j].cvTau.Nrows() != b[j].cvTau.Nrows() || a[j].cvBeta.Nrows() != b[j].cvBeta.Nrows()) return false;
        for (int32_t i = 1; i <= a[j].cvTau.Nrows(); ++i)
            if (a[j].cvTau(i) != b[j].cvTau(i)) return false;
        for (int32_t i = 1; i <= a[j].cvBeta.Nrows(); ++i)
            if (a[j].cvBeta(i) != b[j].cvBeta(i)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Seeding and draws

TEST(ResampleSeed, SeedIsTakenModulo2To32ThroughA64BitInteger)
{
    struct Case {
        double seed;
        uint32_t expected;
    } cases[] = {
        {10000.0, 10000u}, {3.9, 3u}, {-1.0, 4294967295u}, {-3.9, 4294967293u},
        {4294967296.0 + 5.0, 5u}, {-4294967296.0, 0u}, {1e18, static_cast<uint32_t>(1000000000000000000ull % 4294967296ull)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        EXPECT_EQ(BaseBMRegModel::seedFromDouble(c.seed), c.expected);
    }
    // 1e19 is beyond the largest 64-bit integer, about 9.22e18. Converting such a value, an
    // infinity or NaN would be undefined, so an exception is expected instead.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), 1e19, -1e19,
                       std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(BaseBMRegModel::seedFromDouble(bad), BmException);
    }
}

TEST(ResampleSeed, SameSeedRepeatsAndOtherWordsContinueTheStream)
{
    Fitted f(fixtureInput());
    BaseBMRegModel model;
    ClassesRandomFuns::RandomZeroToOne g1, g2;
    OneDimensionArray<BaseBMRegModel_ModelOutput> r1, r2, r3;
    f.resample(model, g1, r1, 30, "NO");
    g2.SetSeed(77);  // reseeded from dSeed whatever its state
    f.resample(model, g2, r2, 30, "NO");
    EXPECT_TRUE(sameResults(r1, r2));

    // "no" (lower case) does not reseed: the stream goes on.
    f.resample(model, g1, r3, 30, "no");
    EXPECT_FALSE(sameResults(r1, r3));
    ClassesRandomFuns::RandomZeroToOne g3;
    g3.SetSeed(10000);
    // B = 30 makes 29 data sets of 20 observations with 2 draws each. Discarding those 1160 draws
    // brings g3 to the place where g1 stood after its first run.
    for (int i = 0; i < 29 * 20 * 2; ++i) g3.Generate();
    OneDimensionArray<BaseBMRegModel_ModelOutput> r4;
    f.resample(model, g3, r4, 30, "anything");
    // The third run thus began exactly where the first had ended, and "anything" leaves the
    // generator alone just as "no" does.
    EXPECT_TRUE(sameResults(r3, r4));
}

TEST(ResampleSeed, DrawCountsPerQuantileMethod)
{
    Fitted f(fixtureInput());
    struct Case {
        int32_t method;
        // Quantile method 1 takes two random numbers per observation, the others listed here one.
        int drawsPerObservation;
    } cases[] = {{1, 2}, {2, 1}, {3, 1}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        BaseBMRegModel model;
        ClassesRandomFuns::RandomZeroToOne gen, expected;
        OneDimensionArray<BaseBMRegModel_ModelOutput> results;
        f.resample(model, gen, results, 11, "NO", c.method);
        expected.SetSeed(10000);
        for (int i = 0; i < 10 * 20 * c.drawsPerObservation; ++i) expected.Generate();
        // If the next number agrees, both generators have advanced equally far. For method 1 that
        // is 10 sets * 20 observations * 2 = 400 draws after the seed.
        EXPECT_EQ(gen.Generate(), expected.Generate());
    }
}

TEST(ResampleShape, SmallCountsAndElementZero)
{
    Fitted f(fixtureInput());
    BaseBMRegModel model;
    ClassesRandomFuns::RandomZeroToOne gen;
    OneDimensionArray<BaseBMRegModel_ModelOutput> results;
    // B counts the observed data as its first member, so B = 1 leaves nothing to simulate: one
    // element, and that one empty.
    f.resample(model, gen, results, 1, "NO");
    ASSERT_EQ(results.GetSize().GetDimension(), 1);
    EXPECT_EQ(results[0].cvTau.Nrows(), 0);
    f.resample(model, gen, results, 0, "NO");
    // The same array is passed each time, so this also shows that an earlier, larger result is cut
    // down.
    EXPECT_EQ(results.GetSize().GetDimension(), 0);
    f.resample(model, gen, results, 4, "NO");
    ASSERT_EQ(results.GetSize().GetDimension(), 4);
    EXPECT_EQ(results[0].cvBeta.Nrows(), 0);
    for (int32_t j = 1; j < 4; ++j) {
        // One bendmark gives two slopes, one per segment.
        EXPECT_EQ(results[j].cvBeta.Nrows(), 2);
        EXPECT_EQ(results[j].cvTau.Nrows(), 1);
        EXPECT_EQ(results[j].cvDistinctX(1), 2000.0);
    }
}

// Two groups of different sizes (parallel lines): the batch refit's response 0
// is the first simulated data set split by the real group sizes, so it agrees
// with a full fit of that data set.
TEST(ResampleShape, UnevenGroupsSplitByTheirSizes)
{
    std::vector<double> x1, y1, x2, y2;
    for (int i = 0; i < 12; ++i) {
        x1.push_back(i);
        // Both groups bend at x = 6: here at i = 6, and in the second group at i = 4 because its X
        // values start at 2. A common bendmark therefore suits both lines.
        y1.push_back(0.5 + 0.04 * i - 0.07 * std::max(0, i - 6) + 0.03 * std::cos(2.1 * i));
    }
    for (int i = 0; i < 8; ++i) {
        x2.push_back(i + 2);
        y2.push_back(0.9 + 0.04 * (i + 2) - 0.07 * std::max(0, i - 4) + 0.03 * std::sin(1.3 * i));
    }
    Fitted f(makeInput({x1, x2}, {y1, y2}, 2, 1));
    BaseBMRegModel model;
    // Two fresh generators are enough, as both routines reseed from 10000 under the word "NO" and
    // so should simulate the same data sets.
    ClassesRandomFuns::RandomZeroToOne g1, g2;
    OneDimensionArray<BaseBMRegModel_ModelOutput> batch, full;
    f.resample(model, g1, batch, 4, "NO");
    model.resample_fullfit(g2, full, f.fit.lMBETA - 1, 1, f.fit.cvTau, 0.05, f.input.cBendMkActionData, f.input.mW,
                           f.input.mV, f.input.mSqrtW, f.input.mSqrtV, 2, 1, 0, 0, ColumnVector(), false, 0, 0.0, 2, 2,
                           0, 0.05, 0.05, 0.05, 0.05, f.fit.capcvPredY, f.fit.capcvErrors, 10000.0, 4,
                           f.fit.cvBetaDelta, f.fit.dRSS, f.fit.dDegreeFreedom, 0.0, 0, 1, "NO");
    for (int32_t j = 1; j < 4; ++j) {
        SCOPED_TRACE(j);
        ASSERT_EQ(full[j].cvTau.Nrows(), 1);
        // The bendmark is picked from a grid and must agree exactly, while the slopes come from
        // different arithmetic in the two routines and are given a tolerance.
        EXPECT_EQ(batch[j].cvTau(1), full[j].cvTau(1));
        const ColumnVector slopes = BaseBMRegModel::extractSlopes(full[j].cBMMParameterResults.cvBetaChPTParam, 2, 1);
        expectClose(slopes(1), batch[j].cvBeta(1), 1e-10);
        expectClose(slopes(2), batch[j].cvBeta(2), 1e-10);
    }
}

// ---------------------------------------------------------------------------
// Limits on the fixture against the independent script

TEST(ResampleReference, FitAndResampledLimitsMatchTheScript)
{
    const auto ref = readReference();
    // Stops here when the reference file was not read; otherwise at() would throw on the first
    // key.
    ASSERT_FALSE(ref.empty());
    Fitted f(fixtureInput());
    ASSERT_EQ(f.fit.cvTau.Nrows(), 1);
    EXPECT_EQ(f.fit.cvTau(1), ref.at("fit_tau")[0]);
    for (int i = 0; i < 3; ++i) expectClose(ref.at("fit_beta")[static_cast<size_t>(i)], f.fit.cvBetaDelta(i + 1), 1e-9);
    expectClose(ref.at("fit_sse")[0], f.fit.dRSS, 1e-9);

    BaseBMRegModel model;
    ClassesRandomFuns::RandomZeroToOne gen;
    // Shared by every call below. The first one fills it with 200 elements and the rest take their
    // limits from the same refits, as the reference values require.
    OneDimensionArray<BaseBMRegModel_ModelOutput> results;
    struct Case {
        const char* method;
        const char* key;
    } cases[] = {{"EmpCDFQuantile", "_quantile_limits"}, {"EmpCDFT", "_t_limits"}, {"EmpCDFZ", "_z_limits"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const ColumnVector r = f.aapc(model, gen, results, c.method, f.range);
        const auto& slopeSE = ref.at("aapc_slope_se");
        expectClose(slopeSE[0], r(3), 1e-9);
        expectClose(slopeSE[1], r(4), 1e-8);
        const auto& limits = ref.at(std::string("aapc") + c.key);
        expectClose(limits[0], r(6), 1e-8);
        expectClose(limits[1], r(7), 1e-8);
        // The flag is 1 when the interval lies strictly on one side of zero; a limit of exactly
        // zero does not count as significant.
        EXPECT_EQ(r(8), (r(6) > 0.0 || r(7) < 0.0) ? 1.0 : 0.0);
    }
    ASSERT_EQ(results.GetSize().GetDimension(), 200);
    const auto& taus = ref.at("resampled_tau_2_to_6");
    // The reference numbers the data sets from 1 with the observed data first, so its sets 2 to 6
    // are elements 1 to 5 here.
    for (int32_t j = 1; j <= 5; ++j) EXPECT_EQ(results[j].cvTau(1), taus[static_cast<size_t>(j - 1)]);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        OneDimensionArray<ColumnVector> tau;
        const OneDimensionArray<ColumnVector> r = f.apc(model, gen, results, c.method, tau);
        ASSERT_EQ(r.GetSize().GetDimension(), 2);
        // Segments are numbered from 1 in the reference keys and from 0 in the returned array.
        for (int32_t s = 1; s <= 2; ++s) {
            const std::string name = "apc" + std::to_string(s);
            const auto& slopeSE = ref.at(name + "_slope_se");
            expectClose(slopeSE[0], r[s - 1](3), 1e-9);
            expectClose(slopeSE[1], r[s - 1](4), 1e-8);
            const auto& limits = ref.at(name + c.key);
            expectClose(limits[0], r[s - 1](6), 1e-8);
            expectClose(limits[1], r[s - 1](7), 1e-8);
        }
        ASSERT_EQ(tau.GetSize().GetDimension(), 1);
        // The bendmark vector is (location, standard error, lower, upper). The quantile method
        // takes the limits straight from the sorted locations and leaves 0 as standard error; the
        // other two use a normal interval with the spread of the resampled locations.
        if (std::string(c.method) == "EmpCDFQuantile") {
            const auto& q = ref.at("tau_quantile_limits");
            EXPECT_EQ(tau[0](1), ref.at("fit_tau")[0]);
            EXPECT_EQ(tau[0](2), 0.0);
            EXPECT_EQ(tau[0](3), q[0]);
            EXPECT_EQ(tau[0](4), q[1]);
        } else {
            const auto& n = ref.at("tau_normal_limits");
            for (int i = 0; i < 4; ++i) expectClose(n[static_cast<size_t>(i)], tau[0](i + 1), 1e-9);
        }
    }
}

TEST(ResampleReference, StoredResamplesAreReusedWhateverTheSeed)
{
    Fitted f(fixtureInput());
    BaseBMRegModel model;
    ClassesRandomFuns::RandomZeroToOne gen;
    OneDimensionArray<BaseBMRegModel_ModelOutput> results;
    const ColumnVector first = f.aapc(model, gen, results, "EmpCDFQuantile", f.range, 40);
    // Draws from a copy, so the next number becomes known without moving gen itself.
    const double next = ClassesRandomFuns::RandomZeroToOne(gen).Generate();
    ColumnVector inner(2);
    inner(1) = 2002;
    inner(2) = 2015;
    // A different interval needs no new refits, since the AAPC of each stored fit can be worked
    // out over whatever range is asked. The returned value is of no interest here.
    f.aapc(model, gen, results, "EmpCDFQuantile", inner, 40);
    const ColumnVector again = f.aapc(model, gen, results, "EmpCDFQuantile", f.range, 40);
    EXPECT_EQ(gen.Generate(), next);  // nothing was drawn: no second resampling
    for (int32_t i = 1; i <= 10; ++i) EXPECT_EQ(first(i), again(i));
    // An array of another size is refused rather than read out of range.
    EXPECT_THROW(f.aapc(model, gen, results, "EmpCDFQuantile", f.range, 50), BmException);
}

// Where the run's workers are idle, the data sets are made from their draws on them (the draws
// themselves in the generator's one order): every refit is that of the sets made on one thread,
// to the bit, with as many draws taken, for a count of sets that leaves a short last part, on 1,
// 2 and 8 threads.
TEST(ResampleShape, SetsMadeOnIdleWorkersAreThoseOfOneThread)
{
    Fitted f(fixtureInput());
    // Element 0 is no simulated set, so 999 sets are made, a number that does not divide evenly
    // among 2 or 8 threads.
    const int32_t B = 1000;
    ClassesRandomFuns::RandomZeroToOne alone;
    OneDimensionArray<BaseBMRegModel_ModelOutput> want;
    BaseBMRegModel model;
    f.resample(model, alone, want, B, "NO");
    ASSERT_EQ(want.GetSize().GetDimension(), B);
    // Taken right after the single-threaded run; it fixes how far the generator must have moved in
    // the threaded runs below.
    const double next = alone.Generate();
    for (int32_t threads : {1, 2, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        BmPartThreads helpers(threads);
        // Declared after the helpers it points to, so it is destroyed first and the registration
        // ends while the threads still exist.
        const bm_models::SearchHelpersScope scope(&helpers);
        ClassesRandomFuns::RandomZeroToOne gen;
        OneDimensionArray<BaseBMRegModel_ModelOutput> got;
        // A new model for each thread count, so that nothing kept from an earlier run can supply
        // the answer.
        BaseBMRegModel shared;
        f.resample(shared, gen, got, B, "NO");
        EXPECT_TRUE(sameResults(want, got));
        EXPECT_EQ(gen.Generate(), next);
    }
}

// ---------------------------------------------------------------------------
// Parametric methods and geometry

TEST(LimitsParametric, UncorrelatedAAPCInOneSegmentIsTheAPCTInterval)
{
    Fitted f(fixtureInput());
    BaseBMRegModel model;
    ClassesRandomFuns::RandomZeroToOne gen;
    OneDimensionArray<BaseBMRegModel_ModelOutput> results;
    OneDimensionArray<ColumnVector> tau;
    Matrix limits(2, 1);
    // Row 1 is the upper and row 2 the lower limit. The method returns them the other way round,
    // lower before upper, as checked further down.
    limits(1, 1) = 2012.0;
    limits(2, 1) = 2008.0;
    const OneDimensionArray<ColumnVector> apc = f.apc(model, gen, results, "UncorrelatedVariance", tau, 200, 0.05,
                                                      16.0, limits);
    EXPECT_EQ(results.GetSize().GetDimension(), 0);  // nothing resampled
    ColumnVector inside(2);
    // Both ends lie before the bendmark at 2010, so the average change over the interval is that
    // of the first segment alone.
    inside(1) = 2001;
    inside(2) = 2008;
    const ColumnVector aapc = f.aapc(model, gen, results, "UncorrelatedVariance", inside);
    // Entries 1 and 2 are the ends of the interval, which differ between the two calls; the
    // comparison starts at the slope.
    for (int32_t i = 3; i <= 10; ++i) {
        SCOPED_TRACE(i);
        expectClose(apc[0](i), aapc(i), 1e-12);
    }
    // The parametric APC interval by hand: 100 (exp(b -/+ t s) - 1).
    const Matrix& table = f.fit.cBMMParameterResults.capmGeneralParam[0];
    // The table alternates intercept and slope rows, so the slope of segment 1 is in row 2 and
    // that of segment 2 in row 4. Column 1 holds the estimate and column 2 its standard error.
    const double b = table(2, 1);
    const double s = table(2, 2);
    const double t = 2.119905299221254;  // Student t, 16 degrees of freedom, 0.975 (resample_reference.py)
    expectClose(100.0 * (std::exp(b - t * s) - 1.0), apc[0](6), 1e-9);
    expectClose(100.0 * (std::exp(b + t * s) - 1.0), apc[0](7), 1e-9);
    // Bendmark vector of the parametric method: (tau, 0.01, lower, upper).
    EXPECT_EQ(tau[0](2), 0.01);
    EXPECT_EQ(tau[0](3), 2008.0);
    EXPECT_EQ(tau[0](4), 2012.0);

    // Across the bendmark the normal quantile replaces t.
    ColumnVector across(2);
    across(1) = 2004;
    across(2) = 2016;
    const ColumnVector z = f.aapc(model, gen, results, "UncorrelatedVariance", across);
    // Each segment is weighted by its share of the interval. The bendmark at 2010 splits 2004 to
    // 2016 into 6 and 6 years, so both weights are 0.5.
    const double w1 = (2010.0 - 2004.0) / 12.0;
    const double w2 = (2016.0 - 2010.0) / 12.0;
    const double b2 = table(4, 1);
    const double s2 = table(4, 2);
    const double slope = w1 * b + w2 * b2;
    // The method treats the two slopes as uncorrelated: the squared terms are added without a
    // covariance term.
    const double se = std::sqrt((w1 * s) * (w1 * s) + (w2 * s2) * (w2 * s2));
    const double zq = 1.959963984540054;
    expectClose(slope, z(3), 1e-12);
    expectClose(se, z(4), 1e-12);
    expectClose(100.0 * (std::exp(slope - zq * se) - 1.0), z(6), 1e-9);
    expectClose(100.0 * (std::exp(slope + zq * se) - 1.0), z(7), 1e-9);
}

TEST(LimitsParametric, FirstLastInsideOneSegmentIsTheSlope)
{
    Fitted f(fixtureInput());
    BaseBMRegModel model;
    ClassesRandomFuns::RandomZeroToOne gen;
    OneDimensionArray<BaseBMRegModel_ModelOutput> results;
    const Matrix& cov = f.fit.cBMMParameterResults.mCovBeta;
    const Matrix& table = f.fit.cBMMParameterResults.capmGeneralParam[0];
    struct Case {
        double a, b;
        int32_t segment;
    } cases[] = {{2001, 2008, 1}, {2011.5, 2018, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        ColumnVector range(2);
        range(1) = c.a;
        range(2) = c.b;
        const ColumnVector r = f.aapc(model, gen, results, "FirstLastT", range);
        // The straight line from the first to the last fitted point of one segment has that
        // segment's slope. The same row arithmetic, twice the segment number, finds the slope in
        // the table and its variance on the diagonal of the covariance matrix.
        expectClose(table(2 * c.segment, 1), r(3), 1e-10);
        expectClose(std::sqrt(cov(2 * c.segment, 2 * c.segment)), r(4), 1e-10);
    }
    EXPECT_EQ(results.GetSize().GetDimension(), 0);
}

TEST(LimitsWords, UnknownMethodWordsAreErrors)
{
    Fitted f(fixtureInput());
    BaseBMRegModel model;
    ClassesRandomFuns::RandomZeroToOne gen;
    OneDimensionArray<BaseBMRegModel_ModelOutput> results;
    OneDimensionArray<ColumnVector> tau;
    // "FirstLastT" is a valid word for the AAPC but not for the APC, and "empcdfquantile" shows
    // that upper and lower case matter.
    for (const char* word : {"FirstLastT", "empcdfquantile", "", "Bogus"}) {
        SCOPED_TRACE(word);
        // Caught by hand and not with EXPECT_THROW because the text of the message is checked as
        // well.
        try {
            f.apc(model, gen, results, word, tau);
            FAIL() << "no exception";
        } catch (const BmException& e) {
            EXPECT_NE(std::string(e.what()).find("is not a method of APC confidence limits"), std::string::npos)
                << e.what();
        }
    }
    for (const char* word : {"EmpCDFquantile", "Uncorrelated", ""}) {
        SCOPED_TRACE(word);
        EXPECT_THROW(f.aapc(model, gen, results, word, f.range), BmException);
    }
    // The array is still empty, so the words were refused before any resampling was stored.
    EXPECT_EQ(results.GetSize().GetDimension(), 0);
}

// ---------------------------------------------------------------------------
// Quantile positions with B = 5 and the summaries

// Four resampled fits of one bendmark at 5 with hand-chosen slopes.
OneDimensionArray<BaseBMRegModel_ModelOutput> fiveResamples()
{
    // Five elements with values in 1 to 4: element 0 is left empty, as the resampling leaves it,
    // and the 0.0 at the head of each list just keeps the indices in step.
    OneDimensionArray<BaseBMRegModel_ModelOutput> results(5);
    const double s1[] = {0.0, 0.30, -0.10, 0.20, 0.05};
    const double s2[] = {0.0, -0.40, 0.10, 0.00, -0.20};
    const double t[] = {0.0, 4.0, 6.0, 5.0, 3.0};
    for (int32_t j = 1; j < 5; ++j) {
        results[j].cvBeta.ReSize(2);
        results[j].cvBeta(1) = s1[j];
        results[j].cvBeta(2) = s2[j];
        results[j].cvTau.ReSize(1);
        results[j].cvTau(1) = t[j];
        // X values 0..10, the range over which the test below averages the slopes.
        results[j].cvDistinctX.ReSize(11);
        for (int32_t i = 1; i <= 11; ++i) results[j].cvDistinctX(i) = i - 1;
    }
    return results;
}

TEST(LimitsQuantile, FiveResamplesUseOrderStatistics2And4)
{
    OneDimensionArray<BaseBMRegModel_ModelOutput> results = fiveResamples();
    // The fitted model: slopes 0.1 and -0.1, bendmark at 5, X 0..10.
    OneDimensionArray<Matrix> tables(1);
    // Filled by hand in the layout of a real fit: rows 2 and 4 are the slopes of the two segments,
    // with estimate and standard error in columns 1 and 2.
    tables[0].ReSize(4, 4);
    tables[0](2, 1) = 0.1;
    tables[0](2, 2) = 0.02;
    tables[0](4, 1) = -0.1;
    tables[0](4, 2) = 0.03;
    ColumnVector maxMin(2), tauFit(1), interval(2);
    maxMin(1) = 0;
    maxMin(2) = 10;
    tauFit(1) = 5;
    interval(1) = 0;
    interval(2) = 10;
    BaseBMRegModel model;
    ClassesRandomFuns::RandomZeroToOne gen;
    // Data, weights and residuals can stay empty: results already has the five elements that B = 5
    // asks for, so the call goes to the quantiles without simulating.
    BendMkActionData data;
    const Matrix none;
    const OneDimensionArray<ColumnVector> noVectors;
    OneDimensionArray<ColumnVector> tau;
    // Level 0.5 leaves 0.25 in each tail. The fitted value joins the four resampled ones, and of
    // these five sorted values the second and the fourth become the limits.
    const OneDimensionArray<ColumnVector> apc = model.calc_APC_MethodSet_Interface(
        gen, interval, 1, 1, 10.0, tables, ColumnVector(), maxMin, tauFit, none, none, 0.05, 0.05, 0.5, 0.5, 0.05,
        "EmpCDFQuantile", tau, results, data, none, none, none, none, "Identical", "Log", "GridSearch", 0, 0.0, 2, 2,
        0, noVectors, noVectors, 1.0, 5, ColumnVector(), 1.0, 1.0, 1, 0, 1, nullptr, "NO", "NO");
    // Segment 1: (0.1, 0.3, -0.1, 0.2, 0.05) sorted -0.1, 0.05, 0.1, 0.2, 0.3.
    expectClose(100.0 * (std::exp(0.05) - 1.0), apc[0](6), 1e-14);
    expectClose(100.0 * (std::exp(0.2) - 1.0), apc[0](7), 1e-14);
    // Segment 2: (-0.1, -0.4, 0.1, 0.0, -0.2) sorted -0.4, -0.2, -0.1, 0.0, 0.1.
    expectClose(100.0 * (std::exp(-0.2) - 1.0), apc[1](6), 1e-14);
    expectClose(100.0 * (std::exp(0.0) - 1.0), apc[1](7), 1e-14);
    EXPECT_EQ(apc[1](8), 0.0);  // upper limit exactly 0: not below
    // The standard error comes from the four resampled slopes only.
    // (0.30, -0.10, 0.20, 0.05): mean 0.1125, squares summing to 0.091875.
    expectClose(0.175, apc[0](4), 1e-14);
    // Bendmark: (5, 4, 6, 5, 3) sorted 3, 4, 5, 5, 6: positions 2 and 4.
    EXPECT_EQ(tau[0](3), 4.0);
    EXPECT_EQ(tau[0](4), 5.0);

    // AAPC over [0, 10] with level 0.5: slopes 0.5 (s1 + s2) of each fit.
    const ColumnVector aapc = model.calc_AAPC_MethodSet_Interface(
        gen, interval, 1, 1, 10.0, tables, ColumnVector(), maxMin, tauFit, none, 0.5, 0.05, 0.05, 0.05, 0.05,
        "EmpCDFQuantile", results, data, none, none, none, none, "Identical", "Log", "GridSearch", 0, 0.0, 2, 2, 0,
        noVectors, noVectors, 1.0, 5, ColumnVector(), 1.0, 1.0, 1, 0, 1, 0, true, nullptr, "NO", "NO");
    // Fitted 0; fits: tau 4: 0.4*0.3+0.6*(-0.4) = -0.12; tau 6: 0.6*(-0.1)+0.4*0.1 = -0.02;
    // tau 5: 0.1; tau 3: 0.3*0.05+0.7*(-0.2) = -0.125. Sorted -0.125, -0.12, -0.02, 0, 0.1.
    expectClose(100.0 * (std::exp(-0.12) - 1.0), aapc(6), 1e-13);
    expectClose(100.0 * (std::exp(0.0) - 1.0), aapc(7), 1e-13);
}

TEST(ResampleSummary, EdgeCounts)
{
    const OneDimensionArray<BaseBMRegModel_ModelOutput> results = fiveResamples();
    ColumnVector range(2);
    range(1) = 0;
    range(2) = 10;
    ColumnVector slopes;
    // Starts at a value that no standard deviation can take, so a call that leaves it unset is
    // noticed.
    double sd = -1;
    // With B = 1 there is no resampled fit: the list holds the fitted slope 0.25 alone and the
    // spread is 0.
    BaseBMRegModel::handle_resampleresults(slopes, sd, results, range, 1, 1, 1, 0.25, "EmpCDFQuantile");
    ASSERT_EQ(slopes.Nrows(), 1);
    EXPECT_EQ(slopes(1), 0.25);
    EXPECT_EQ(sd, 0.0);
    // B = 2 gives a single resampled slope. Its sample deviation would divide by 2 - 1 - 1 = 0, so
    // 0 is expected and not NaN.
    BaseBMRegModel::handle_resampleresults(slopes, sd, results, range, 1, 1, 2, 0.25, "EmpCDFQuantile");
    EXPECT_EQ(sd, 0.0);

    OneDimensionArray<ColumnVector> segments;
    BmVector<double> segmentSD, tauSD, fitted;
    BmVector<BmVector<double>> table;
    fitted.AddElement(0.1);
    fitted.AddElement(-0.1);
    ColumnVector tauFit(1);
    tauFit(1) = 5;
    // The same summary per segment, which also collects the bendmark locations. Each result is a
    // list with one entry per segment or per bendmark.
    BaseBMRegModel::handle_resampleresults_APC(segments, segmentSD, results, 1, 1, 5, fitted, tauFit, "x", table,
                                               tauSD);
    // One row per member of B: row 0 is the fitted location 5 and row 3 the third resample, which
    // also has 5.
    ASSERT_EQ(table.GetNumElements(), 5u);
    EXPECT_EQ(table.GetElement(0).GetElement(0), 5.0);
    EXPECT_EQ(table.GetElement(3).GetElement(0), 5.0);
    EXPECT_EQ(segmentSD.GetNumElements(), 2u);
    EXPECT_EQ(tauSD.GetNumElements(), 1u);
    // The bendmark spread is that of the four resampled locations 4, 6, 5, 3.
    expectClose(std::sqrt(5.0 / 3.0), tauSD.GetElement(0), 1e-14);
}

// ---------------------------------------------------------------------------
// Layouts and words

TEST(LimitsWords, LayoutConversions)
{
    ColumnVector shortR(9), interval(2);
    for (int32_t i = 1; i <= 9; ++i) shortR(i) = i;
    interval(1) = 2000;
    interval(2) = 2010;
    const ColumnVector longR = BaseBMRegModel::convert_AAPCResults_shorttolong(shortR, interval);
    // The long form puts the two ends of the interval in front and drops the third short entry, so
    // the value 3 is missing here: 2 + 9 - 1 = 10 entries.
    const double expectedLong[] = {2000, 2010, 1, 2, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(longR.Nrows(), 10);
    for (int32_t i = 1; i <= 10; ++i) EXPECT_EQ(longR(i), expectedLong[i - 1]);
    // The way back cannot recover the dropped entry from the long form, so the caller supplies it;
    // 27 therefore turns up in third place.
    const ColumnVector back = BaseBMRegModel::convert_AAPCResults_longtoshort(longR, 27);
    const double expectedShort[] = {1, 2, 27, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(back.Nrows(), 9);
    for (int32_t i = 1; i <= 9; ++i) EXPECT_EQ(back(i), expectedShort[i - 1]);

    // One vector too short for the short layout and one too short for an interval. Wrong lengths
    // must raise an exception before an entry is read.
    ColumnVector eight(8), one(1);
    EXPECT_THROW(BaseBMRegModel::convert_AAPCResults_shorttolong(eight, interval), BmException);
    EXPECT_THROW(BaseBMRegModel::convert_AAPCResults_shorttolong(shortR, one), BmException);
    EXPECT_THROW(BaseBMRegModel::convert_AAPCResults_longtoshort(shortR, 1.0), BmException);
}

TEST(LimitsWords, ModelWordsAndIndicators)
{
    struct Case {
        const char* model;
        const char* log;
        const char* search;
        int32_t type, logIndicator, method;
    } cases[] = {
        {"Parallel", "Log", "Hudson", 2, 1, 1},      {"Identical", "NonLog", "GridSearch", 1, 0, 0},
        {"Identical", "Log", "CubicSpline", 1, 1, 2}, {"parallel", "LOG", "hudson", 1, 0, 0},
        {"", "", "", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + "/" + c.log + "/" + c.search);
        // Starting at -1 shows that each indicator is really written, because the fallback values
        // are 1 and 0.
        int32_t type = -1, log = -1, search = -1;
        BaseBMRegModel::getModelIndicators(type, log, search, c.model, c.log, c.search);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(log, c.logIndicator);
        EXPECT_EQ(search, c.method);
    }
    BmString m, l, s;
    // The codes 0, 2 and 3 name no model, log or search setting, so the same fallback applies in
    // this direction.
    BaseBMRegModel::getModelWords(m, l, s, 0, 2, 3);
    EXPECT_TRUE(m == "Identical");
    EXPECT_TRUE(l == "NonLog");
    EXPECT_TRUE(s == "GridSearch");
    BaseBMRegModel::getModelWords(m, l, s, 2, 1, 1);
    EXPECT_TRUE(m == "Parallel");
    EXPECT_TRUE(l == "Log");
    EXPECT_TRUE(s == "Hudson");
}

TEST(LimitsWords, TauLimitsAreNormal)
{
    // Location and standard error are passed through and the limits lie 1.96 standard errors away:
    // 2010 -/+ 0.98, about 2009.02 and 2010.98.
    const ColumnVector v = BaseBMRegModel::calcTauLimits(0.05, 2010.0, 0.5);
    EXPECT_EQ(v(1), 2010.0);
    EXPECT_EQ(v(2), 0.5);
    expectClose(2010.0 - 1.959963984540054 * 0.5, v(3), 1e-14);
    expectClose(2010.0 + 1.959963984540054 * 0.5, v(4), 1e-14);
}

TEST(ResampleRecording, WritesTheResampleFileOnlyWhenAsked)
{
    // The process id in the folder name keeps test programs running at the same time apart.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bm_resample_record_test_" + std::to_string(::getpid()));
    // A run that stopped early may have left the folder behind; old files in it would spoil the
    // check that it is empty.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Fitted f(fixtureInput());
    BaseBMRegModel model;
    ClassesRandomFuns::RandomZeroToOne gen;
    OneDimensionArray<BaseBMRegModel_ModelOutput> results;
    f.resample(model, gen, results, 3, "NO");
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    // The file name is the folder text, a fixed name and the suffix joined together, which is why
    // the folder is passed with its closing slash.
    model.setUnitTestOptions(true, (dir.string() + "/").c_str(), "_r");
    f.resample(model, gen, results, 3, "NO");
    const std::filesystem::path file = dir / "UnitTest_ResampleNew_r";
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Samples of inputs, settings and simulated values in the text, enough to show that each kind
    // was recorded without fixing the format.
    for (const char* word : {"ResampleNew", "dUpperQuadra", "strSkipRandomSeed", "lSimIndex", "cvObs", "cvErrors"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
    // The refit records nothing of its own.
    EXPECT_FALSE(std::filesystem::exists(dir / "UnitTest_FindTheBestTau_r"));
    std::filesystem::remove_all(dir);
}

TEST(LimitsQuantile, TestOptionsChangeOnlyWhatTheyName)
{
    Fitted f(fixtureInput());
    BaseBMRegModel model;
    ClassesRandomFuns::RandomZeroToOne gen;
    OneDimensionArray<BaseBMRegModel_ModelOutput> results;
    // This first call makes the 39 refits and the four after it read them from results, so
    // differences between the vectors come from the options alone.
    const ColumnVector plain = f.aapc(model, gen, results, "EmpCDFT", f.range, 40);
    const ColumnVector zp = f.aapc(model, gen, results, "EmpCDFT", f.range, 40, 0.05, 16.0, "UseZForPValue");
    const ColumnVector zci = f.aapc(model, gen, results, "EmpCDFT", f.range, 40, 0.05, 16.0, "UseZForCI");
    const ColumnVector zq = f.aapc(model, gen, results, "EmpCDFQuantile", f.range, 40, 0.05, 16.0, "UseZForCI");
    const ColumnVector q = f.aapc(model, gen, results, "EmpCDFQuantile", f.range, 40);
    // UseZForPValue: t limits kept, statistic and p-value normal.
    EXPECT_EQ(plain(6), zp(6));
    EXPECT_EQ(plain(7), zp(7));
    EXPECT_EQ(zp(9), zp(3) / zp(4));
    // The two-sided normal p-value 2 (1 - Phi(|z|)) written with erfc, which keeps its accuracy
    // for large |z|.
    expectClose(std::erfc(std::fabs(zp(9)) / std::sqrt(2.0)), zp(10), 1e-9);
    EXPECT_NE(plain(10), zp(10));
    // UseZForCI: normal limits under t.
    expectClose(100.0 * (std::exp(zci(3) - 1.959963984540054 * zci(4)) - 1.0), zci(6), 1e-9);
    // Under the empirical quantiles only the statistic and p-value change.
    EXPECT_EQ(q(6), zq(6));
    EXPECT_EQ(q(7), zq(7));
    // Same slope, same resampled standard error and same normal p-value, although one call used t
    // limits and the other empirical quantiles.
    EXPECT_EQ(zq(10), zp(10));
}

TEST(LimitsQuantile, NoBendmarkAAPCOfTheWholeRangeIsTheAPC)
{
    BaseBMRegModel_ModelInfo in = fixtureInput();
    in.lBMNum = 0;
    Fitted f(in);
    BaseBMRegModel model;
    ClassesRandomFuns::RandomZeroToOne gen;
    OneDimensionArray<BaseBMRegModel_ModelOutput> results;
    // Starts with three elements so that the size 0 checked below proves the call clears what it
    // was given.
    OneDimensionArray<ColumnVector> tau(3);
    for (const char* method : {"EmpCDFQuantile", "EmpCDFT", "EmpCDFZ"}) {
        SCOPED_TRACE(method);
        const OneDimensionArray<ColumnVector> apc = f.apc(model, gen, results, method, tau, 30);
        ASSERT_EQ(apc.GetSize().GetDimension(), 1);
        EXPECT_EQ(tau.GetSize().GetDimension(), 0);
        const ColumnVector aapc = f.aapc(model, gen, results, method, f.range, 30);
        // Without a bendmark there is one segment covering the whole range, so from the slope
        // onward the two vectors have to agree exactly.
        for (int32_t i = 3; i <= 10; ++i) EXPECT_EQ(apc[0](i), aapc(i)) << i;
    }
}

// ---------------------------------------------------------------------------
// Work reused across the data sets of a resampling and across models

TEST(ResampleReuse, SharedWorkGivesTheDataSetsOfFreshCalls)
{
    // A back-transform that is neither symmetric nor diagonal, so that a
    // row-column mix-up or a stale entry of the reused vectors shows.
    const int32_t n = 12;
    Matrix back(n, n);
    // Lower triangular with nonzero entries below the diagonal: entry (3, 1) is 0.3 / 3 = 0.1,
    // while (1, 3) is left at the value the matrix starts with. Swapping rows and columns
    // therefore changes the result.
    for (int32_t r = 1; r <= n; ++r)
        for (int32_t c = 1; c <= r; ++c) back(r, c) = r == c ? 1.0 + 0.05 * r : 0.3 / (r - c + 1);
    ColumnVector x(n), tau(2), delta(2);
    for (int32_t i = 1; i <= n; ++i) x(i) = i - 1;
    tau(1) = 3.5;
    tau(2) = 7.25;
    delta(1) = -0.4;
    delta(2) = 0.25;
    ColumnVector errors(n);
    for (int32_t i = 1; i <= n; ++i) errors(i) = 0.1 * std::sin(1.3 * i) + 0.01 * i;
    ColumnVector sorted = errors;
    // The draws pick residuals by rank, so the simulation is given them in ascending order. sorted
    // is a copy and errors keeps its order.
    std::sort(sorted.Store(), sorted.Store() + n);
    struct Case {
        const char* method;
        int32_t quantileMethod;
    } cases[] = {{"SimulatingEmpiricalCDF", 1}, {"SimulatingEmpiricalCDF", 0},
                 {"SimulatingEmpiricalCDFConnectedLines", 0}, {"SimulatingQuantile", 0}, {"Simulating", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.quantileMethod));
        BaseBMRegModel model;
        ClassesRandomFuns::RandomZeroToOne shared, fresh;
        shared.SetSeed(31337);
        fresh.SetSeed(31337);
        // Kept for the whole loop together with the output vector, so values left from one data
        // set are present when the next is made.
        BaseBMRegModel::SimulationWork work;
        ColumnVector reused;
        const BmString method(c.method);
        for (int32_t set = 2; set <= 40; ++set) {
            // The two calls get the same arguments and generators with the same seed; the one
            // difference is whether the working storage is reused or new.
            model.simulateResampledYInto(reused, work, shared, tau, delta, 1.5, 0.2, 0.7, back, x, sorted, 0.08,
                                         -0.06, c.quantileMethod, set, nullptr, method);
            const ColumnVector alone = model.simulateResampledY(fresh, tau, delta, 1.5, 0.2, 0.7, back, x, sorted,
                                                                0.08, -0.06, c.quantileMethod, set, nullptr, method);
            ASSERT_EQ(reused.Nrows(), n);
            for (int32_t i = 1; i <= n; ++i)
                ASSERT_EQ(reused(i), alone(i)) << std::setprecision(17) << "set " << set << " row " << i;
        }
        // Equal data alone would not show a surplus draw at the end; the next number does.
        EXPECT_EQ(shared.Generate(), fresh.Generate());  // the same number of draws
    }
}

// The shapes of every matrix of an output, in member order.
std::vector<std::pair<int32_t, int32_t>> shapes(const BaseBMRegModel_ModelOutput& o)
{
    std::vector<std::pair<int32_t, int32_t>> s;
    auto add = [&s](const GeneralMatrix& m) { s.emplace_back(m.Nrows(), m.Ncols()); };
    const BaseBMRegModel_ModelInfo& in = o.cBaseBMRegModel_ModelInfo;
    const BaseBMRegModel_FittingData& fd = in.cBaseBMRegModel_FittingData;
    for (const GeneralMatrix* m : std::initializer_list<const GeneralMatrix*>{&in.mW, &in.mV, &in.mSqrtW, &in.mSqrtV, &in.cvTauPredefined, &fd.cvGrid,
          &fd.cvGridIndex, &fd.cvDistinctX, &fd.mW, &fd.mV, &fd.mSqrtW, &fd.mSqrtV, &fd.cvAllX, &fd.cvAllY, &fd.mX0,
          &fd.mX0W, &fd.mX0WX0, &fd.mX0WY, &o.cvRSS, &o.cvBetaDelta, &o.cBMMParameterResults.mCovBeta,
          &o.cBMMParameterResults.cvBetaChPTParam, &o.cBMMParameterResults.cvBetaDelta, &o.mXWX, &o.cvTau,
          &o.mRSSProfile, &o.mTauCI, &o.cvJumpResults, &o.cvJumpSumResults, &o.cvCompRatioResults, &o.cvAllObsY,
          &o.cvAllPredY, &o.cvAllErrors, &o.cvYMinusErrors, &o.mAAPCRanges, &o.mAPCTable, &o.mAAPCTable,
          &o.cvDistinctX, &o.cvGrid, &o.cvBeta})
        add(*m);
    // Arrays have one size and not two. The negative second number marks such entries and cannot
    // be mistaken for a column count.
    for (const OneDimensionArray<ColumnVector>* a : std::initializer_list<const OneDimensionArray<ColumnVector>*>{&o.capcvPredY, &o.capcvPredYOnTaus, &o.capcvErrors,
                                                      &o.capcvBetaDelta, &o.capcvBeta, &o.capcvTau,
                                                      &in.capcvObsPermutedY, &fd.capcvY})
        s.emplace_back(a->GetSize().GetDimension(), -1);
    s.emplace_back(o.cBMMParameterResults.capmGeneralParam.GetSize().GetDimension(), -2);
    s.emplace_back(in.cBendMkActionData.capcvX.GetSize().GetDimension(), -3);
    return s;
}

TEST(ResampleReuse, AResetOutputIsInTheStateOfAFreshOne)
{
    // The releases skip matrices that are already empty; one that was filled
    // by a whole fit must still come back to the fresh shapes.
    Fitted f(fixtureInput());
    // The model input is copied in as well, so that the nested weights and data are filled and not
    // just the results of the fit.
    BaseBMRegModel_ModelOutput filled = f.fit;
    filled.cBaseBMRegModel_ModelInfo = f.input;
    const BaseBMRegModel_ModelOutput fresh;
    // Guards the test itself: if the filled output had the shapes of an empty one, the comparison
    // after the reset would prove nothing.
    ASSERT_NE(shapes(filled), shapes(fresh));
    // Assigning 0 is the reset operation of this type.
    filled = 0;
    EXPECT_EQ(shapes(filled), shapes(fresh));
    EXPECT_EQ(filled.dRSS, fresh.dRSS);
    EXPECT_EQ(filled.lBMNum, fresh.lBMNum);
}

TEST(ResampleReuse, IntervalsOfACohortDoNotDependOnWhatRanBefore)
{
    // Empirical-quantile intervals of the one-bendmark model, on a model
    // object of their own and after the same object resampled other models
    // of the cohort: the same bits.
    Fitted one(fixtureInput());
    std::vector<double> x;
    for (int i = 0; i < 20; ++i) x.push_back(2000 + i);
    // The same data fitted without a bendmark. Its resampling leaves different sizes and values in
    // the model object than the one-bendmark fit does.
    Fitted none(makeInput({x}, {fixtureY()}, 1, 0));
    // Runs the AAPC and then the APC and returns every number they produce, refits included, as
    // one list.
    auto run = [&](BaseBMRegModel& model, Fitted& f) {
        // Generator and results are new in each run, so the model object is the one thing that can
        // carry something over.
        ClassesRandomFuns::RandomZeroToOne gen;
        OneDimensionArray<BaseBMRegModel_ModelOutput> results;
        const ColumnVector aapc = f.aapc(model, gen, results, "EmpCDFQuantile", f.range, 120);
        OneDimensionArray<ColumnVector> tau;
        const OneDimensionArray<ColumnVector> apc = f.apc(model, gen, results, "EmpCDFQuantile", tau, 120);
        std::vector<double> bits;
        for (int32_t i = 1; i <= aapc.Nrows(); ++i) bits.push_back(aapc(i));
        for (int32_t s = 0; s < apc.GetSize().GetDimension(); ++s)
            for (int32_t i = 1; i <= apc[s].Nrows(); ++i) bits.push_back(apc[s](i));
        // From element 1, because element 0 holds no refit.
        for (int32_t j = 1; j < results.GetSize().GetDimension(); ++j) {
            for (int32_t i = 1; i <= results[j].cvBeta.Nrows(); ++i) bits.push_back(results[j].cvBeta(i));
            for (int32_t i = 1; i <= results[j].cvTau.Nrows(); ++i) bits.push_back(results[j].cvTau(i));
        }
        return bits;
    };
    BaseBMRegModel alone;
    const std::vector<double> first = run(alone, one);
    BaseBMRegModel shared;
    // Run for its effect on the shared object; the numbers it returns are not needed.
    run(shared, none);
    const std::vector<double> after = run(shared, one);
    // A second round in between checks that the object also recovers after it has already served
    // both models.
    run(shared, none);
    const std::vector<double> again = run(shared, one);
    // The loop indexes the second list with the length of the first, so a difference in length
    // must end the test here.
    ASSERT_EQ(first.size(), after.size());
    for (size_t i = 0; i < first.size(); ++i) {
        // NaN entries (an interval the method leaves empty) compare by kind.
        if (std::isnan(first[i])) {
            EXPECT_TRUE(std::isnan(after[i])) << i;
            continue;
        }
        EXPECT_EQ(first[i], after[i]) << i;
        EXPECT_EQ(first[i], again[i]) << i;
    }
}

}  // namespace
