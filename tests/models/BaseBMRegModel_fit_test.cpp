// Tests of fitting one segmented-regression model: recovery, X offsets, batches, limits, estimates and tables.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/BmException.h"
#include "models/BaseBMRegModel.h"
#include "stats/MersenneTwister.h"

namespace {

// ---------------------------------------------------------------------------
// Helpers

struct Group {
    // An empty sd means a standard deviation of 1 for every observation of the group. Otherwise it
    // must be as long as x and y.
    std::vector<double> x, y, sd;
};

// Turns plain groups into model input: one series per group, and weight matrices whose diagonals
// list the observations of the groups one after another.
BaseBMRegModel_ModelInfo makeInput(const std::vector<Group>& groups, int32_t modelType, int32_t k)
{
    BaseBMRegModel_ModelInfo in;
    const int32_t G = static_cast<int32_t>(groups.size());
    in.cBendMkActionData.capstrGroupIDs.initialize(G);
    in.cBendMkActionData.capcvX.initialize(G);
    in.cBendMkActionData.capcvY.initialize(G);
    int32_t N = 0;
    for (const Group& g : groups) N += static_cast<int32_t>(g.x.size());
    in.mW.ReSize(N, N);
    in.mV.ReSize(N, N);
    in.mSqrtW.ReSize(N, N);
    in.mSqrtV.ReSize(N, N);
    in.cBendMkActionData.mV.ReSize(N);
    // Runs on across groups and is not reset, so with two groups of 12 the first observation of
    // the second group is row 13 of the matrices.
    int32_t row = 0;
    for (int32_t g = 0; g < G; ++g) {
        const Group& grp = groups[static_cast<size_t>(g)];
        const int32_t n = static_cast<int32_t>(grp.x.size());
        ColumnVector& x = in.cBendMkActionData.capcvX[g];
        ColumnVector& y = in.cBendMkActionData.capcvY[g];
        x.ReSize(n);
        y.ReSize(n);
        for (int32_t i = 0; i < n; ++i) {
            x(i + 1) = grp.x[static_cast<size_t>(i)];
            y(i + 1) = grp.y[static_cast<size_t>(i)];
            // An sd of 0.5 gives weight 4, root weight 2, variance 0.25 and root variance 0.5. An
            // sd of 0 must not be passed, as the weight divides by its square.
            const double sd = grp.sd.empty() ? 1.0 : grp.sd[static_cast<size_t>(i)];
            ++row;
            in.mW(row, row) = 1.0 / (sd * sd);
            in.mSqrtW(row, row) = 1.0 / sd;
            in.mV(row, row) = sd * sd;
            in.mSqrtV(row, row) = sd;
            // The variances are needed a second time in the data part of the input and must agree
            // with in.mV.
            in.cBendMkActionData.mV(row, row) = sd * sd;
        }
    }
    in.lIndicatorModelType = modelType;
    in.lBMNum = k;
    return in;
}

// The reference numbers of tests/models/fit_reference.py.
std::map<std::string, std::vector<double>> readReference()
{
    std::map<std::string, std::vector<double>> values;
    // A file that cannot be opened gives an empty map without an error here, which is why the
    // caller checks for emptiness before it looks up keys.
    std::ifstream file(std::string(BM_TEST_DATA_DIR) + "/fit_reference.txt");
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string key, cell;
        // The text up to the first tab is the key and the cells after it are its numbers. A line
        // without cells adds no entry.
        std::getline(in, key, '\t');
        while (std::getline(in, cell, '\t')) values[key].push_back(std::stod(cell));
    }
    return values;
}

// Adds a relative and an absolute allowance: with 1e-8 and 1e-13, an expected 2 may be off by
// about 2e-8 and an expected 0 by 1e-13. With both set to 0 the match must be exact.
void expectClose(double computed, double expected, double relTol, double absTol, const std::string& what)
{
    const double tol = absTol + relTol * std::fabs(expected);
    EXPECT_NEAR(computed, expected, tol) << what << std::setprecision(17) << " computed " << computed
                                         << " expected " << expected;
}

double inf() { return std::numeric_limits<double>::infinity(); }

// ---------------------------------------------------------------------------
// Noise-free segmented lines are recovered exactly.

double trueLine(double t, int32_t k)
{
    const double taus[3] = {6.0, 13.0, 21.0};
    const double deltas[3] = {-0.08, 0.06, -0.04};
    double v = 2.0 + 0.05 * t;
    for (int32_t j = 0; j < k; ++j)
        if (t > taus[j]) v += deltas[j] * (t - taus[j]);
    return v;
}

TEST(FitRecovery, NoiseFreeLinesWithAndWithoutOffset)
{
    struct Case {
        int32_t k;
        double offset;
    };
    // Runs 0 to 3 bendmarks near zero and at the size of calendar years. The offset 1990.5 is not
    // whole but is exact in binary, so locations can still be compared for equality.
    const Case cases[] = {{0, 0.0}, {1, 0.0}, {2, 0.0}, {3, 0.0}, {0, 2000.0}, {1, 2000.0}, {2, 1990.5}, {3, 2000.0}};
    // These two lists must stay equal to those in trueLine, which generates the data.
    const double taus[3] = {6.0, 13.0, 21.0};
    const double deltas[3] = {-0.08, 0.06, -0.04};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "k " << c.k << " offset " << c.offset);
        Group g;
        for (int32_t i = 0; i < 30; ++i) {
            // Only x carries the offset. The response is computed from the plain index, so the
            // shape is the same for every offset.
            g.x.push_back(c.offset + i);
            g.y.push_back(trueLine(i, c.k));
        }
        BaseBMRegModel model;
        BaseBMRegModel_ModelOutput out;
        model.fit_BaseBMRegModel(out, makeInput({g}, 1, c.k), 0, "NO", nullptr);
        ASSERT_TRUE(out.bTauFound);
        ASSERT_EQ(out.cvTau.Nrows(), c.k);
        // Exact equality is possible because a location is picked from the X values and not
        // computed by an iteration.
        for (int32_t j = 1; j <= c.k; ++j) EXPECT_EQ(out.cvTau(j), c.offset + taus[j - 1]);
        EXPECT_NEAR(out.dRSS, 0.0, 1e-10);
        // One intercept, one first slope and one slope change per bendmark. The locations are kept
        // separately in cvTau.
        ASSERT_EQ(out.cvBetaDelta.Nrows(), 2 + c.k);
        // Intercept on the caller's scale: the line's value at x = 0.
        expectClose(out.cvBetaDelta(1), 2.0 - 0.05 * c.offset, 1e-12, 1e-10, "intercept");
        EXPECT_NEAR(out.cvBetaDelta(2), 0.05, 1e-10);
        for (int32_t j = 1; j <= c.k; ++j) EXPECT_NEAR(out.cvBetaDelta(2 + j), deltas[j - 1], 1e-10);
        // Each bendmark costs two parameters, its location and its slope change: k = 3 gives 8
        // parameters and leaves 30 - 8 = 22 degrees of freedom.
        EXPECT_EQ(out.lNumParam, 2 + 2 * c.k);
        EXPECT_EQ(out.dDegreeFreedom, 30.0 - (2 + 2 * c.k));
        EXPECT_EQ(out.lNumObs, 30);
        // The data and grid come back on the caller's scale too.
        EXPECT_EQ(out.cvDistinctX(1), c.offset);
        // Two X values at each end are no candidates, so the grid starts at the third one.
        EXPECT_EQ(out.cvGrid(1), c.offset + 2.0);
        // One row per segment. The first row starts at the smallest X and the last row ends at the
        // largest.
        ASSERT_EQ(out.mAPCTable.Nrows(), c.k + 1);
        EXPECT_EQ(out.mAPCTable(1, 1), c.offset);
        EXPECT_EQ(out.mAPCTable(c.k + 1, 2), c.offset + 29.0);
    }
}

TEST(FitRecovery, ExactZeroErrorSumSetsThePerfectFitFlag)
{
    // x = 0, 0, 2, 2 and y = 1 + x / 2 with unit weights: X'X = [[4, 4], [4, 8]]
    // has pivots 4 and 4, so G = [[1/2, -1/4], [-1/4, 1/4]], X'y = (6, 8) and
    // beta = (1, 1/2) are exact binary fractions and every residual is exactly 0.
    Group g{{0, 0, 2, 2}, {1, 1, 2, 2}, {}};
    BaseBMRegModel model;
    BaseBMRegModel_ModelOutput out;
    model.fit_BaseBMRegModel(out, makeInput({g}, 1, 0), 0, "NO", nullptr);
    // Compared with 0 exactly, without a tolerance, because the flag on the next line stands for
    // an error sum of exactly zero.
    EXPECT_EQ(out.dRSS, 0.0);
    EXPECT_TRUE(out.bZeroRSS);
    EXPECT_EQ(out.cvBetaDelta(1), 1.0);
    EXPECT_EQ(out.cvBetaDelta(2), 0.5);

    // A tiny disturbance is no perfect fit.
    Group h{{0, 0, 2, 2}, {1, 1, 2, 2.001}, {}};
    BaseBMRegModel_ModelOutput out2;
    model.fit_BaseBMRegModel(out2, makeInput({h}, 1, 0), 0, "NO", nullptr);
    EXPECT_GT(out2.dRSS, 0.0);
    EXPECT_FALSE(out2.bZeroRSS);
}

// ---------------------------------------------------------------------------
// A batch of responses gives each the positions and error sum of its own fit.

TEST(FitBatch, ExtraResponsesMatchSingleFits)
{
    MersenneTwister mt;
    // A fixed seed makes the disturbances, and with them the chosen locations, the same on every
    // run.
    mt.SetSeed(99);
    const int32_t n = 24;
    const int32_t R = 5;
    std::vector<std::vector<double>> series(R);
    for (int32_t r = 0; r < R; ++r)
        for (int32_t i = 0; i < n; ++i) {
            const double t = i;
            // The five responses bend at different places (5 to 9, and 14 to 16), so results
            // stored under the wrong response would not match their single fit.
            const double bend1 = 5.0 + r;
            const double bend2 = 14.0 + (r % 3);
            series[static_cast<size_t>(r)].push_back(1.0 + 0.2 * t - 0.35 * std::max(0.0, t - bend1) +
                                                     0.3 * std::max(0.0, t - bend2) + 0.05 * (mt.Generate() - 0.5));
        }
    Group g;
    for (int32_t i = 0; i < n; ++i) g.x.push_back(1980 + i);
    // Response 0 is the ordinary Y of the group. The loop below therefore starts at 1 and leaves
    // entry 0 of the extra responses unfilled, while the array still has R entries.
    g.y = series[0];
    BaseBMRegModel_ModelInfo batch = makeInput({g}, 1, 2);
    batch.capcvObsPermutedY.initialize(R);
    for (int32_t r = 1; r < R; ++r) {
        batch.capcvObsPermutedY[r].ReSize(n);
        for (int32_t i = 0; i < n; ++i) batch.capcvObsPermutedY[r](i + 1) = series[static_cast<size_t>(r)][static_cast<size_t>(i)];
    }
    BaseBMRegModel model;
    BaseBMRegModel_ModelOutput all;
    // With this mode word a single call returns locations, error sums and slopes for the whole
    // batch.
    model.fit_BaseBMRegModel(all, batch, 0, "CalcForResampling", nullptr);
    ASSERT_EQ(all.capcvTau.GetSize().GetDimension(), R);
    ASSERT_EQ(all.cvRSS.Nrows(), R);
    ASSERT_EQ(all.capcvBeta.GetSize().GetDimension(), R);
    for (int32_t r = 0; r < R; ++r) {
        SCOPED_TRACE(r);
        Group one = g;
        // Same X and weights, with just the response exchanged, so the single fit differs from its
        // batch entry in nothing but the path of computation.
        one.y = series[static_cast<size_t>(r)];
        BaseBMRegModel_ModelOutput single;
        model.fit_BaseBMRegModel(single, makeInput({one}, 1, 2), 0, "NO", nullptr);
        // Locations must agree exactly, whereas error sums and coefficients get a tolerance
        // because the two paths may round differently.
        for (int32_t j = 1; j <= 2; ++j) EXPECT_EQ(all.capcvTau[r](j), single.cvTau(j));
        // The error sums are in a ColumnVector counted from 1, while the arrays of vectors count
        // from 0, hence r + 1 beside [r].
        expectClose(all.cvRSS(r + 1), single.dRSS, 1e-9, 1e-13, "error sum");
        for (int32_t i = 1; i <= 4; ++i)
            expectClose(all.capcvBetaDelta[r](i), single.cvBetaDelta(i), 1e-9, 1e-9, "coefficient");
        // Segment slopes: the first slope plus the changes before each segment.
        EXPECT_NEAR(all.capcvBeta[r](1), single.cvBetaDelta(2), 1e-9);
        EXPECT_NEAR(all.capcvBeta[r](3), single.cvBetaDelta(2) + single.cvBetaDelta(3) + single.cvBetaDelta(4), 1e-9);
    }
}

// ---------------------------------------------------------------------------
// Two fixtures against the independent reference script.

struct Fixture {
    // Also the prefix of the keys in the reference file, as in "F1.tau".
    const char* name;
    std::vector<Group> groups;
    int32_t modelType;
    int32_t k;
};

// The data here must be the data behind the stored reference numbers. After changing a value,
// those numbers no longer apply and have to be computed again.
std::vector<Fixture> fixtures()
{
    Fixture f1{"F1", {}, 1, 2};
    Group g1;
    // Rises to 2.52 in 2004, falls to 2.14 in 2009 and rises again, which gives the two bendmarks
    // something to find.
    const double y1[] = {2.10, 2.18, 2.31, 2.37, 2.52, 2.49, 2.41, 2.30, 2.26, 2.14, 2.18, 2.33, 2.45, 2.60};
    for (int32_t i = 0; i < 14; ++i) {
        g1.x.push_back(2000 + i);
        g1.y.push_back(y1[i]);
        g1.sd.push_back(1.0);
    }
    f1.groups.push_back(g1);
    // Covers what the first fixture does not: two groups, model type 2 and unequal standard
    // deviations.
    Fixture f2{"F2", {}, 2, 1};
    const double ya[] = {1.00, 1.22, 1.37, 1.61, 1.80, 2.02, 1.95, 1.80, 1.71, 1.60, 1.43, 1.35};
    const double sa[] = {1, 0.5, 1, 2, 1, 0.5, 1, 1, 2, 0.5, 1, 1};
    const double yb[] = {3.05, 3.20, 3.44, 3.61, 3.77, 3.98, 3.99, 3.80, 3.66, 3.62, 3.41, 3.30};
    const double sb[] = {0.5, 1, 1, 1, 2, 1, 1, 0.5, 1, 1, 2, 1};
    Group a, b;
    for (int32_t i = 0; i < 12; ++i) {
        a.x.push_back(1990 + i);
        a.y.push_back(ya[i]);
        a.sd.push_back(sa[i]);
        b.x.push_back(1990 + i);
        b.y.push_back(yb[i]);
        b.sd.push_back(sb[i]);
    }
    f2.groups = {a, b};
    return {f1, f2};
}

// Takes the expected values first, unlike expectClose, so take care with the order. A wrong length
// leaves only this helper, and the calling test goes on.
void expectVector(const std::vector<double>& expected, const std::vector<double>& computed, double rel, double abs,
                  const std::string& what)
{
    ASSERT_EQ(computed.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        expectClose(computed[i], expected[i], rel, abs, what + " [" + std::to_string(i) + "]");
}

// Lists a matrix row by row, the order in which the reference numbers are compared. A ColumnVector
// may be passed too and counts as a matrix with one column.
std::vector<double> rowsOf(const Matrix& m)
{
    std::vector<double> v;
    for (int32_t i = 1; i <= m.Nrows(); ++i)
        for (int32_t j = 1; j <= m.Ncols(); ++j) v.push_back(m(i, j));
    return v;
}

TEST(FitReference, EstimatesTablesAndLimitsOfTwoFixtures)
{
    const auto ref = readReference();
    // Stops here with a clear message. Otherwise the first lookup with at() would end the test
    // with an exception about a missing key.
    ASSERT_FALSE(ref.empty()) << "fit_reference.txt not found";
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.name);
        const std::string p = std::string(f.name) + ".";
        BaseBMRegModel model;
        BaseBMRegModel_ModelOutput out;
        model.fit_BaseBMRegModel(out, makeInput(f.groups, f.modelType, f.k), 0, "NO", nullptr);
        ASSERT_TRUE(out.bTauFound);
        // Locations are grid values: exact.
        const std::vector<double>& tau = ref.at(p + "tau");
        ASSERT_EQ(out.cvTau.Nrows(), static_cast<int32_t>(tau.size()));
        for (int32_t j = 1; j <= out.cvTau.Nrows(); ++j) EXPECT_EQ(out.cvTau(j), tau[static_cast<size_t>(j - 1)]);
        expectClose(out.dRSS, ref.at(p + "rss")[0], 1e-10, 1e-14, "rss");
        expectVector(ref.at(p + "beta"), rowsOf(out.cvBetaDelta), 1e-10, 1e-10, "beta");
        expectVector(ref.at(p + "profile"), rowsOf(out.mRSSProfile), 1e-9, 1e-13, "profile");
        // Both tolerances are 0, so the limits have to match the reference numbers exactly.
        expectVector(ref.at(p + "tauci"), rowsOf(out.mTauCI), 0.0, 0.0, "bendmark limits");

        const BMMParameterResults& pr = out.cBMMParameterResults;
        EXPECT_EQ(pr.lBMNum, f.k);
        EXPECT_EQ(pr.lNumGroups, static_cast<int32_t>(f.groups.size()));
        expectClose(pr.dDF, ref.at(p + "df")[0], 1e-12, 1e-12, "dDF");
        expectVector(ref.at(p + "chpt"), rowsOf(pr.cvBetaChPTParam), 1e-10, 1e-10, "general parameters");
        // Model type 1 has one parameter table for the whole model, so F1 expects 1. F2 with model
        // type 2 expects one per group, here 2.
        const int32_t m = f.modelType == 1 ? 1 : static_cast<int32_t>(f.groups.size());
        ASSERT_EQ(pr.capmGeneralParam.GetSize().GetDimension(), m);
        for (int32_t g = 1; g <= m; ++g) {
            SCOPED_TRACE(g);
            // Estimates, standard errors and statistics to 1e-8; p-values
            // to 1e-8 relative or 1e-13 absolute (tiny tails).
            const std::vector<double> eg = ref.at(p + "general" + std::to_string(g));
            // The keys number the groups from 1 while the arrays count from 0, hence g - 1.
            const std::vector<double> cg = rowsOf(pr.capmGeneralParam[g - 1]);
            const std::vector<double> es = ref.at(p + "standard" + std::to_string(g));
            const std::vector<double> cs = rowsOf(pr.capmStandardParam[g - 1]);
            ASSERT_EQ(cg.size(), eg.size());
            ASSERT_EQ(cs.size(), es.size());
            for (size_t i = 0; i < eg.size(); ++i) expectClose(cg[i], eg[i], 1e-8, 1e-13, "general table " + std::to_string(i));
            for (size_t i = 0; i < es.size(); ++i) expectClose(cs[i], es[i], 1e-8, 1e-13, "standard table " + std::to_string(i));
        }
        expectVector(ref.at(p + "apc"), rowsOf(out.mAPCTable), 1e-8, 1e-12, "APC table");
        expectVector(ref.at(p + "aapc"), rowsOf(out.mAAPCTable), 1e-8, 1e-12, "AAPC table");
        ASSERT_EQ(out.mAAPCRanges.Nrows(), 1);
        // The first two reference numbers of the AAPC table are the start and end of its range, so
        // they serve for the range matrix as well.
        EXPECT_EQ(out.mAAPCRanges(1, 1), ref.at(p + "aapc")[0]);
        EXPECT_EQ(out.mAAPCRanges(1, 2), ref.at(p + "aapc")[1]);
    }
}

TEST(FitReference, DownWeightingHalfWidth)
{
    const auto ref = readReference();
    const struct {
        int32_t n;
        // The value rounded to six decimals, so the check below allows half a unit of the last
        // one, 5e-7. The full value from the reference file is then held to 1e-14.
        double sixDecimals;
    } cases[] = {{10, 0.165907}, {30, 0.361753}, {100, 0.754206}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const double h = BaseBMRegModel::downWeightHalfWidth(c.n);
        EXPECT_NEAR(h, c.sixDecimals, 5e-7);
        expectClose(h, ref.at("bandwidth." + std::to_string(c.n))[0], 1e-14, 0.0, "half-width");
    }
}

TEST(FitStatistics, UnweightedSumsOfSquares)
{
    // Unit weights: total sum of squares about the mean, R squared as the
    // share of the fit in fit plus error.
    Group g;
    const double y[] = {1.0, 1.4, 1.7, 2.3, 2.2, 2.9, 3.1, 3.0, 3.8, 4.1, 4.0, 4.6};
    double mean = 0.0;
    for (int32_t i = 0; i < 12; ++i) {
        g.x.push_back(i);
        g.y.push_back(y[i]);
        // Adds y / 12 for each of the 12 values, so the sum is already the mean when the loop
        // ends.
        mean += y[i] / 12.0;
    }
    double total = 0.0;
    for (double v : y) total += (v - mean) * (v - mean);
    BaseBMRegModel model;
    BaseBMRegModel_ModelOutput out;
    model.fit_BaseBMRegModel(out, makeInput({g}, 1, 0), 0, "NO", nullptr);
    expectClose(out.dSSTotal, total, 1e-12, 0.0, "total");
    expectClose(out.dSSError, out.dRSS, 1e-10, 1e-14, "error");
    expectClose(out.dRSquare, out.dSSFit / (out.dSSFit + out.dSSError), 1e-14, 0.0, "R squared");
    // One slope beside the intercept and 12 - 2 = 10 degrees of freedom: an R squared of 0.9 would
    // be adjusted to 0.9 - 1 * 0.1 / 10 = 0.89.
    expectClose(out.dAdjRSquare, out.dRSquare - (2 - 1) * (1 - out.dRSquare) / 10.0, 1e-14, 0.0, "adjusted");
    EXPECT_EQ(out.lNumObsAll, 12);  // the count stays; the stacked vectors are released
    EXPECT_EQ(out.cvAllErrors.Nrows(), 0);
}

// ---------------------------------------------------------------------------
// Errors, refusals and cancellation.

TEST(FitErrors, NoAdmissiblePlacementIsAnErrorOfThatModel)
{
    // x = 1..10, two from the ends and two between: 6 candidates, and three
    // bendmarks would need candidates 1, 4 and 7.
    Group g;
    for (int32_t i = 1; i <= 10; ++i) {
        g.x.push_back(i);
        g.y.push_back(0.1 * i * i);
    }
    struct Case {
        int32_t k;
        // The whole text is compared. Its 6 comes from the ten X values less two at each end,
        // which leaves 3 to 8.
        const char* message;
    } cases[] = {{3, "no admissible placement of 3 bendmarks on 6 candidate locations"},
                 {7, "no admissible placement of 7 bendmarks on 6 candidate locations"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        BaseBMRegModel model;
        BaseBMRegModel_ModelOutput out;
        // Written out as try and catch because the message is checked as well as the type. A
        // normal return reaches ADD_FAILURE and fails the test.
        try {
            model.fit_BaseBMRegModel(out, makeInput({g}, 1, c.k), 0, "NO", nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const BmException& e) {
            EXPECT_STREQ(e.GetErrorMessage(), c.message);
        }
        // The output must be readable after the exception and show no fit: infinite error sum, no
        // perfect-fit flag and no coefficients.
        EXPECT_FALSE(out.bTauFound);
        EXPECT_EQ(out.dRSS, inf());
        EXPECT_FALSE(out.bZeroRSS);
        EXPECT_EQ(out.cvBetaDelta.Nrows(), 0);
    }
    // Two bendmarks fit: candidates 1 and 4 at least.
    BaseBMRegModel model;
    BaseBMRegModel_ModelOutput ok;
    model.fit_BaseBMRegModel(ok, makeInput({g}, 1, 2), 0, "NO", nullptr);
    EXPECT_TRUE(ok.bTauFound);
}

TEST(FitErrors, CubicSplineMethodIsRefused)
{
    Group g;
    for (int32_t i = 0; i < 12; ++i) {
        g.x.push_back(i);
        g.y.push_back(i);
    }
    BaseBMRegModel_ModelInfo in = makeInput({g}, 1, 1);
    // The input is otherwise valid, so the search method alone must cause the refusal. The same
    // input is used again below with methods 1 and 0.
    in.lSearchMethod = 2;
    BaseBMRegModel model;
    BaseBMRegModel_ModelOutput out;
    try {
        model.fit_BaseBMRegModel(out, in, 0, "NO", nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(),
                     "Bendmark search method 2 (cubic spline) is not supported: its square and cube terms do not "
                     "follow the shift of X; use 0 (grid search) or 1 (Hudson's method)");
    }
    // Hudson's method runs the same exhaustive search as the grid search.
    in.lSearchMethod = 1;
    BaseBMRegModel_ModelOutput hudson, grid;
    model.fit_BaseBMRegModel(hudson, in, 0, "NO", nullptr);
    in.lSearchMethod = 0;
    model.fit_BaseBMRegModel(grid, in, 0, "NO", nullptr);
    // Exact equality is meant: both settings run one and the same search, so not even the rounding
    // may differ.
    EXPECT_EQ(hudson.dRSS, grid.dRSS);
    EXPECT_EQ(hudson.cvTau(1), grid.cvTau(1));
}

// Reports a cancellation from the first time it is asked, so the fit is stopped at its earliest
// check.
class CancelledProgress : public BmNullProgress {
public:
    bool GetIsCancelled() const override { return true; }
};

TEST(FitErrors, CancellationReturnsWithoutResults)
{
    Group g;
    for (int32_t i = 0; i < 20; ++i) {
        g.x.push_back(i);
        g.y.push_back(std::sin(0.3 * i));
    }
    BaseBMRegModel model;
    BaseBMRegModel_ModelOutput out;
    CancelledProgress cancel;
    // Cancelling is a normal return and not an exception, so a caller has to look at bTauFound
    // before using the results.
    EXPECT_NO_THROW(model.fit_BaseBMRegModel(out, makeInput({g}, 1, 2), 0, "NO", &cancel));
    EXPECT_FALSE(out.bTauFound);
    // The parameter and APC tables stay empty, so a cancelled fit leaves no partly filled tables
    // behind.
    EXPECT_EQ(out.cBMMParameterResults.capmGeneralParam.GetSize().GetDimension(), 0);
    EXPECT_EQ(out.mAPCTable.Nrows(), 0);
}

TEST(FitJump, JumpPointStaysOnTheCallersScale)
{
    Group g;
    for (int32_t i = 0; i < 20; ++i) {
        g.x.push_back(2000 + i);
        // The step of 0.5 begins at index 9, which is x = 2009. The cosine term is small beside
        // it, so the estimate can be held to within 0.05.
        g.y.push_back(1.0 + 0.1 * i + (i >= 9 ? 0.5 : 0.0) + 0.01 * std::cos(1.7 * i));
    }
    struct Case {
        double jumpPoint;
        // Just 2009 has observations on both sides. With the jump point at the first X or below
        // it, every observation would lie after the jump, which could then not be told from the
        // intercept.
        int32_t expectJump;
    } cases[] = {{2009.0, 1}, {2000.0, 0}, {-1.0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jumpPoint);
        BaseBMRegModel_ModelInfo in = makeInput({g}, 1, 1);
        in.lJumpModel = 1;
        in.dJumpPoint = c.jumpPoint;
        BaseBMRegModel model;
        BaseBMRegModel_ModelOutput out;
        model.fit_BaseBMRegModel(out, in, 0, "NO", nullptr);
        // The returned input shows whether a jump was really fitted: lJumpModel goes back to 0 in
        // the last two cases although 1 was asked for, and the jump point itself stays as given.
        EXPECT_EQ(out.cBaseBMRegModel_ModelInfo.lJumpModel, c.expectJump);
        EXPECT_EQ(out.cBaseBMRegModel_ModelInfo.dJumpPoint, c.jumpPoint);
        // Intercept and slope, location and slope change of the one bendmark, and one more for the
        // jump: 5 with it and 4 without.
        EXPECT_EQ(out.lNumParam, 2 + 2 + c.expectJump);
        if (c.expectJump) {
            ASSERT_EQ(out.cvJumpResults.Nrows(), 9);
            EXPECT_NEAR(out.cvJumpResults(1), 0.5, 0.05);
            EXPECT_GT(out.cvJumpResults(2), 0.0);
            // Not a log model: the comparability ratio is the jump itself.
            for (int32_t i = 1; i <= 9; ++i) EXPECT_EQ(out.cvCompRatioResults(i), out.cvJumpResults(i));
        }
    }
}

}  // namespace
