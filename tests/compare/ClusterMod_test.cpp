// Clustering run of a cohort through the engine: clusters, labels, ranges, Q values, MADWD, merged series, failures.
#include <cmath>
#include <iomanip>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClusterCohortSupport.h"
#include "compare/ClusterRun.h"
#include "engine/bmCalculator.h"
#include "results/bmCalcData.h"
#include "results/bmCalcDataHandler.h"
#include "results/bmCombos.h"
#include "session/bmSession.h"

using namespace cluster_cohort;

namespace {

// Groups 1-3 rise 4% a step, groups 4-6 fall 5% a step; levels differ inside each regime.
std::vector<AgeGroup> twoRegimes()
{
    // The order matters to the tests: positions 0 to 2 here become ages 0 to 14 and positions 3 to
    // 5 ages 15 to 29, so member lists such as {0, 1, 2} index straight into this list.
    return {{20.0, 0.04, 50000, 9000},  {35.0, 0.04, 60000, 8000},  {50.0, 0.04, 40000, 7000},
            {300.0, -0.05, 30000, 6000}, {420.0, -0.05, 25000, 5000}, {600.0, -0.05, 20000, 4000}};
}

::testing::AssertionResult near(double expected, double actual, double rel)
{
    // The tolerance is relative above a magnitude of 1 and absolute below it, so an expected value
    // near 0 does not demand bit equality. With rel 1e-8, an expected 50 allows 5e-7 and an
    // expected 0.01 allows 1e-8.
    const double scale = std::fabs(expected) > 1.0 ? std::fabs(expected) : 1.0;
    // A NaN on either side makes this comparison false, so it is reported as a failure.
    if (std::fabs(expected - actual) <= rel * scale) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::setprecision(17) << "expected " << expected << " computed " << actual;
}

std::string text(const BmString& s) { return s.GetCString(); }

// The calculator is kept beside the handler because tests read gpmX, gpmCluster and gvClusterList
// from it after the run, while the per-cluster results are read from the handler.
struct RunResult {
    std::unique_ptr<bmCalculator> calc;
    std::unique_ptr<bmCalcDataHandler> handler;
};

// The template carries the single label "Total". ClusterMod puts the cluster's text after it,
// which is why tests expect two label parts on each result. The tracker is null here; the tests of
// cancelling and aborting call ClusterMod directly with their own.
RunResult runClustering(const Cohort& c, const std::function<void(bmSession&)>& configure = {})
{
    RunResult r;
    r.calc = makeCalculator(c, configure);
    r.handler = std::make_unique<bmCalcDataHandler>(0);
    bmCalcData tmpl;
    BmVector<BmString> label;
    label.AddElement(BmString("Total"));
    tmpl.SetCohortLabel(label);
    r.calc->ClusterMod(&tmpl, nullptr, r.handler.get(), 0, 0, {}, c.records);
    return r;
}

// log of the directly standardised series of the listed age groups, as the cluster's response.
std::vector<double> logStandardised(const Cohort& c, const std::vector<int>& ages)
{
    // Ages are zero-based positions in the cohort. The log is taken after standardising, so this
    // is the log of a weighted rate and not an average of the groups' logs.
    std::vector<double> y;
    for (int32_t t = 0; t < c.n; ++t) {
        double rate = 0.0, se = 0.0;
        standardised(c, ages, t, rate, se);
        y.push_back(std::log(rate));
    }
    return y;
}

// The records are indexed by time first and then by age group. The count must be above 0 for the
// log to be finite. The factor kPerN only shifts each log by a constant, which a line with its own
// intercept absorbs without changing the error.
std::vector<double> logRatesOf(const Cohort& c, int a)
{
    std::vector<double> y;
    for (int32_t t = 0; t < c.n; ++t) {
        const auto& rec = c.records[static_cast<size_t>(t)][static_cast<size_t>(a)];
        y.push_back(std::log(rec[1] / rec[2] * kPerN));
    }
    return y;
}

// Counting from 0 instead of using calendar years leaves the error of a straight-line fit
// unchanged, because a shift of x moves only the intercept.
std::vector<double> timeIndex(int32_t n)
{
    std::vector<double> x;
    for (int32_t t = 0; t < n; ++t) x.push_back(t);
    return x;
}

}  // namespace

TEST(ClusterMod, TwoTrendRegimesGiveTwoLabelledClusters)
{
    // Twelve time points for each group, with an amplitude of 0.01 that keeps the data off perfect
    // lines, so the Q values are real errors and not rounding residue.
    const Cohort c = makeCohort(twoRegimes(), 12, 0.01);
    RunResult run = runClustering(c);
    bmCalcDataHandler& h = *run.handler;
    ASSERT_EQ(h.GetNumCalcData(), 2);

    // Q values: the total error of the best partition with 1 and 2 clusters, parallel lines on
    // the groups' log rates (unit variances), computed here by least squares.
    std::vector<std::vector<double>> xs, ys;
    for (int a = 0; a < 6; ++a) {
        xs.push_back(timeIndex(c.n));
        ys.push_back(logRatesOf(c, a));
    }
    // One slope has to serve all six groups. As they share the same x values it lands near the
    // average, (3 * 0.04 - 3 * 0.05) / 6 = -0.005, which suits neither regime and makes q1 large.
    const double q1 = parallelLinesSSE(xs, ys);
    // The error of a partition is the sum over its clusters, each with its own common slope, so q2
    // keeps little more than the wiggle.
    const double q2 = parallelLinesSSE({xs[0], xs[1], xs[2]}, {ys[0], ys[1], ys[2]}) +
                      parallelLinesSSE({xs[3], xs[4], xs[5]}, {ys[3], ys[4], ys[5]});

    // Each group spans five years of age, so group 4 starts at 15 and group 6 ends at 29.
    const char* labels[] = {"Cluster 1 (0 to 14)", "Cluster 2 (15 to 29)"};
    // Group numbers in the results count from 1, unlike the zero-based member lists used with the
    // support functions.
    const int firsts[] = {1, 4};
    const int lasts[] = {3, 6};
    const double qs[] = {q1, q2};
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        const bmCalcData& r = *h.GetCalcData(j);
        EXPECT_EQ(r.GetBestNumClusters(), 2);
        EXPECT_EQ(text(r.GetClusterText()), labels[j]);
        EXPECT_EQ(r.GetClusterFirstGroup(), firsts[j]);
        EXPECT_EQ(r.GetClusterLastGroup(), lasts[j]);
        // Result j carries the Q value of the partition into j + 1 clusters, not its own cluster's
        // share: the first result holds q1 although two clusters were chosen.
        EXPECT_TRUE(near(qs[j], r.GetClusterQValue(), 1e-8));
        const BmVector<BmString> parts = r.GetCohortLabel();
        ASSERT_EQ(parts.GetNumElements(), 2u);
        EXPECT_EQ(text(parts.GetElement(0)), "Total");
        EXPECT_EQ(text(parts.GetElement(1)), labels[j]);
        // The ranges of all clusters are repeated on each result, so either one describes the
        // whole partition.
        const auto ranges = r.GetClusterGroupRanges();
        ASSERT_EQ(ranges.GetNumElements(), 2u);
        for (uint32_t k = 0; k < 2; ++k) {
            EXPECT_EQ(ranges.GetElement(k).GetElement(0), firsts[k]);
            EXPECT_EQ(ranges.GetElement(k).GetElement(1), lasts[k]);
        }
        const auto q = r.GetClusterQValues();
        ASSERT_EQ(q.GetNumElements(), 2u);
        EXPECT_TRUE(near(q1, q.GetElement(0), 1e-8));
        EXPECT_TRUE(near(q2, q.GetElement(1), 1e-8));
        EXPECT_EQ(r.GetOriginalNumClusters(), 2);
        // The MADWD rule was not switched on, so there is no comparison record and the original
        // number of clusters equals the final one.
        EXPECT_EQ(r.GetClusterMADWDResults(), nullptr);
        EXPECT_EQ(r.GetInitialClusterCompression().GetNumElements(), 6u);
        EXPECT_EQ(r.GetAllClusterAgeGroupLabels().GetNumElements(), 2u);
        EXPECT_EQ(r.GetBestFitModels().GetNumElements(), 2u);
    }
    // These labels hold the bare age range, without the "Cluster 1" prefix of the cluster text.
    EXPECT_EQ(text(h.GetCalcData(0)->GetOriginalNumClustersGrpLabels().GetElement(0)), "0 to 14");

    // Each cluster was fitted on its own age-standardised series: the one-line fit's SSE on the
    // log of the series computed here, on the cohort's own x values.
    const std::vector<std::vector<int>> members = {{0, 1, 2}, {3, 4, 5}};
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        const bmCalcData& r = *h.GetCalcData(j);
        ASSERT_EQ(r.GetNumModels(), 1);
        // With one series the parallel-lines fit is an ordinary straight-line regression, so its
        // error can be held against the engine's model without a bend.
        const double sse = parallelLinesSSE({c.x}, {logStandardised(c, members[static_cast<size_t>(j)])});
        EXPECT_TRUE(near(sse, r.GetModel(0).GetSSE(), 1e-8));
    }

    // The labels wait on the holder for the ordered writer, in cluster order.
    ASSERT_EQ(h.GetNumPendingClusterCohortLabels(), 2);
    bmCombos combos(1);
    // The return value is the number of labels handed over, and the combos object must then hold
    // the same two.
    EXPECT_EQ(h.AppendPendingClusterCohortLabels(combos), 2);
    EXPECT_EQ(combos.GetNumClusterCohortLabels(), 2);

    // The design leaves the call with the cohort's own x values.
    EXPECT_DOUBLE_EQ((*run.calc->gpmX)(1, 2), 2000.0);
}

TEST(ClusterMod, MergedSeriesAreTheStandardisedRatesOfEachCluster)
{
    const Cohort c = makeCohort(twoRegimes(), 12, 0.01);
    RunResult run = runClustering(c);
    // The merged matrix stacks one block of 12 rows for each cluster. Column 1 is the time index,
    // column 2 the standardised rate and column 3 its standard error.
    const Matrix& D = *run.calc->gpmCluster;
    ASSERT_EQ(D.Nrows(), 24);
    ASSERT_EQ(run.calc->gvClusterList.size(), 24u);
    const std::vector<std::vector<int>> members = {{0, 1, 2}, {3, 4, 5}};
    for (int k = 0; k < 2; ++k)
        for (int32_t t = 0; t < c.n; ++t) {
            SCOPED_TRACE(k * 100 + t);
            double rate = 0.0, se = 0.0;
            standardised(c, members[static_cast<size_t>(k)], t, rate, se);
            // Matrix rows count from 1: the second cluster (k = 1) at t = 5 is row 12 + 5 + 1 =
            // 18.
            const int32_t r = k * c.n + t + 1;
            EXPECT_EQ(D(r, 1), t);
            // The tolerance is far tighter than for the Q values because both sides are direct
            // sums, with no fit in between.
            EXPECT_TRUE(near(rate, D(r, 2), 1e-13));
            EXPECT_TRUE(near(se, D(r, 3), 1e-13));
            // The list runs parallel to the matrix rows, so it is indexed with r - 1, and it names
            // clusters from 0 while the printed labels count from 1.
            EXPECT_EQ(text(run.calc->gvClusterList[static_cast<size_t>(r - 1)]), std::to_string(k));
        }
}

TEST(ClusterMod, LargeEtaMergesDownToOneCluster)
{
    const Cohort c = makeCohort(twoRegimes(), 12, 0.01);
    // The APCs differ by about 100 (e^0.04 - e^-0.05) = 9 points: eta 50 joins them.
    RunResult run = runClustering(c, [](bmSession& s) {
        // Eta is compared with a distance in percentage points of APC, and it has an effect only
        // while this rule is on.
        s.SetBool(bmSession::CLUSTER_MADWD, true);
        s.SetDouble(bmSession::CLUSTER_ETA, 50.0);
    });
    bmCalcDataHandler& h = *run.handler;
    ASSERT_EQ(h.GetNumCalcData(), 1);
    const bmCalcData& r = *h.GetCalcData(0);
    EXPECT_EQ(r.GetBestNumClusters(), 1);
    EXPECT_EQ(text(r.GetClusterText()), "Cluster 1 (0 to 29)");
    // The criterion's clusters stay as the labels of the criterion.
    ASSERT_EQ(r.GetOriginalNumClusters(), 2);
    // Merging changes the final partition only; the second original label would be lost if the
    // merge overwrote the criterion's result.
    EXPECT_EQ(text(r.GetOriginalNumClustersGrpLabels().GetElement(1)), "15 to 29");
    const bmClusterMADWD* m = r.GetClusterMADWDResults();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->GetNumberClusterComparisons(), 1);
    int K = 0;
    std::vector<bmClusterMADWDResult> results;
    // The comparison starts from K = 2 clusters, which form a single pair, hence one result. Its
    // flag is false because the distance of about 9 stays below eta.
    m->GetClusterResults(0, K, results);
    EXPECT_EQ(K, 2);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].GetFlag());
    EXPECT_EQ(text(results[0].GetLabel()), "(0 to 14) VS. (15 to 29)");
    // The distance: the two fitted slopes' APCs differ by about 9 points everywhere.
    EXPECT_NEAR(results[0].GetValue(), 100.0 * (std::exp(0.04) - std::exp(-0.05)), 0.5);
    EXPECT_DOUBLE_EQ(m->GetReference(), 50.0);
}

TEST(ClusterMod, UnorderedClustersAreMergedAndLabelledByTheirMembers)
{
    // Regimes interleaved: groups 1, 3, 5 rise, 2, 4, 6 fall.
    std::vector<AgeGroup> a = twoRegimes();
    // Rising groups now sit at positions 0, 2 and 4 and falling ones at 1, 3 and 5, so no block of
    // neighbouring groups matches a regime.
    std::vector<AgeGroup> mixed = {a[0], a[3], a[1], a[4], a[2], a[5]};
    const Cohort c = makeCohort(mixed, 12, 0.01);
    // The value 1 selects the unordered search, which lets groups that are not neighbours share a
    // cluster.
    RunResult run = runClustering(c, [](bmSession& s) { s.SetInt(bmSession::CLUSTER_VAR_TYPE, 1); });
    bmCalcDataHandler& h = *run.handler;
    ASSERT_EQ(h.GetNumCalcData(), 2);
    // Without a continuous range the label lists the starting age of each member: position 2
    // starts at 2 * 5 = 10.
    EXPECT_EQ(text(h.GetCalcData(0)->GetClusterText()), "Cluster 1 (0, 10, 20)");
    EXPECT_EQ(text(h.GetCalcData(1)->GetClusterText()), "Cluster 2 (5, 15, 25)");
    // First and last are only the lowest and highest member. Groups 3 and 5 lie between 2 and 6
    // yet belong to the other cluster, so these two numbers must not be read as a range here.
    EXPECT_EQ(h.GetCalcData(1)->GetClusterFirstGroup(), 2);
    EXPECT_EQ(h.GetCalcData(1)->GetClusterLastGroup(), 6);
    // Only the member age groups enter a cluster's series.
    const Matrix& D = *run.calc->gpmCluster;
    double rate = 0.0, se = 0.0;
    standardised(c, {0, 2, 4}, 5, rate, se);
    EXPECT_TRUE(near(rate, D(6, 2), 1e-13));
    standardised(c, {1, 3, 5}, 5, rate, se);
    EXPECT_TRUE(near(rate, D(12 + 6, 2), 1e-13));
}

TEST(ClusterMod, ExactFitOrMatrixErrorIsAnErrorOfTheCohort)
{
    struct Case {
        const char* name;
        double amplitude;
        int columns;
        const char* message;
    };
    const Case cases[] = {
        {"exact fit", 0.0, 6, "fitted exactly"},
        {"cluster matrix of two columns", 0.01, 2, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Cohort c = makeCohort(twoRegimes(), 12, k.amplitude);
        bool linear = false;
        if (k.amplitude == 0.0) {
            // Rates of 0 throughout on a linear scale: every fit leaves an error of exactly 0
            // (fits of lines through data give rounding residuals instead).
            linear = true;
            // Column 2 of the cluster matrix holds the rates that the search fits.
            for (int32_t r = 1; r <= c.cluster.Nrows(); ++r) c.cluster(r, 2) = 0.0;
        }
        if (k.columns < 6) c.cluster = c.cluster.Columns(1, k.columns);
        // The log scale has to be off for the zero rates, since log(0) is not finite. The flag is
        // captured by value, so it must be set before this point.
        auto calc = makeCalculator(c, [linear](bmSession& s) {
            if (linear) s.SetBool(bmSession::LOG_LINEAR, false);
        });
        bmCalcDataHandler h(0);
        bmCalcData tmpl;
        try {
            calc->ClusterMod(&tmpl, nullptr, &h, 0, 0, {}, c.records);
            ADD_FAILURE() << "no error";
        } catch (const BmException& e) {
            EXPECT_NE(std::string(e.GetErrorMessage()).find(k.message), std::string::npos) << e.GetErrorMessage();
        }
        // A run that fails must leave no labels behind, or a later append would write labels of
        // clusters that have no results.
        EXPECT_EQ(h.GetNumPendingClusterCohortLabels(), 0);
    }
}

TEST(ClusterMod, CancelledBeforeTheSearchStoresNothing)
{
    class Cancelled : public BmNullProgress {
    public:
        bool GetIsCancelled() const override { return true; }
        bool GetShouldContinue() const override { return false; }
    } tracker;
    const Cohort c = makeCohort(twoRegimes(), 12, 0.01);
    auto calc = makeCalculator(c);
    bmCalcDataHandler h(0);
    bmCalcData tmpl;
    // Cancelling is a normal return and not an exception; a throw here would fail the test.
    calc->ClusterMod(&tmpl, &tracker, &h, 0, 0, {}, c.records);
    EXPECT_EQ(h.GetNumCalcData(), 0);
    EXPECT_EQ(h.GetNumPendingClusterCohortLabels(), 0);
}

TEST(ClusterRunInputs, VarianceBaseAndWeightsByErrorModel)
{
    // One merged row: rate 50 per N, se 2, population 1000 (column 5).
    Matrix D(1, 6);
    D = 0.0;
    D(1, 2) = 50.0;
    D(1, 3) = 2.0;
    D(1, 5) = 1000.0;
    struct Case {
        int model;
        bool log;
        double weight;
    };
    const double N = 100000.0;
    // Model 4 reads column 2 as a count, so its rate is 50 / 1000 * 100000 = 5000 per N.
    const double e4 = 50.0 / 1000.0 * N;
    // Weights are inverse variances, and the log scale multiplies them by the squared rate. Model
    // 1 gives 1/50 and then 2500/50 = 50; model 2 gives 1/4 and then 2500/4 = 625. Model 4 gives
    // 1e6 / 5e11 = 2e-6 and then 5000 * 5000 * 2e-6 = 50. Models 0 and 3 stay at 1.
    const Case cases[] = {
        {0, false, 1.0},
        {0, true, 1.0},
        {1, false, 1.0 / 50.0},
        {1, true, 50.0 * 50.0 / 50.0},
        {2, false, 1.0 / 4.0},
        {2, true, 50.0 * 50.0 / 4.0},
        {4, false, 1000.0 * 1000.0 / (50.0 * 1e10)},
        {4, true, e4 * e4 * 1000.0 * 1000.0 / (50.0 * 1e10)},
        {3, false, 1.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.model * 10 + (k.log ? 1 : 0));
        ColumnVector y(1);
        y(1) = k.log ? std::log(50.0) : 50.0;
        Matrix mY, mSE;
        ColumnVector w;
        // The row counter goes in as 0 and comes back as 1, the row that was filled.
        int32_t r = 0;
        ClusterRun::clusterInputs(k.model, k.log, N, y, D, r, mY, mSE, w);
        EXPECT_EQ(r, 1);
        EXPECT_DOUBLE_EQ(mY(1, 1), y(1));
        // The standard error stays on the rate scale even when y is a log.
        EXPECT_DOUBLE_EQ(mSE(1, 1), 2.0);
        EXPECT_TRUE(near(k.weight, w(1), 1e-12));
    }
}

TEST(ClusterRunSettings, CriterionOrderAndErrorValueFromTheSession)
{
    struct Case {
        int crit;
        int order;
        int heter;
        int pairwise;
        const char* criterion;
        const char* orderName;
        int errorValue;
        int modelType;
    };
    // The last row holds values outside the known choices: criterion 7 falls back to JBIC-CBIC and
    // order 3 counts as unordered. The other rows show that an error value other than 2 becomes 0
    // and a pairwise type other than 1 gives model type 2.
    const Case cases[] = {
        {0, 0, 2, 0, "JPerm-CBIC", "ordered", 2, 2},
        {1, 1, 0, 1, "JBIC-CBIC", "unordered", 0, 1},
        {2, 0, 4, 0, "jwbic-cbic", "ordered", 0, 2},
        {7, 3, 1, 2, "JBIC-CBIC", "unordered", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crit * 10 + c.order);
        bmSession s;
        s.SetInt(bmSession::CLUSTER_METHOD, c.crit);
        s.SetInt(bmSession::CLUSTER_VAR_TYPE, c.order);
        s.SetInt(bmSession::HETER_ERRORS, c.heter);
        s.SetInt(bmSession::PAIRWISE_TYPE, c.pairwise);
        s.SetInt(bmSession::NUM_PERMUTATIONS, 9);
        const ClusterRun::Settings o = ClusterRun::readSettings(s);
        EXPECT_EQ(text(o.sCriterion), c.criterion);
        EXPECT_EQ(text(o.sOrder), c.orderName);
        EXPECT_EQ(o.iGroupErrorValue, c.errorValue);
        EXPECT_EQ(o.iModelType, c.modelType);
        // The setting is one more than the session's number of permutations: 9 becomes 10.
        EXPECT_EQ(o.iNumPerm, 10);
    }
}

TEST(ClusterMod, MADWDRuleWithEtaZeroLeavesNoRecord)
{
    const Cohort c = makeCohort(twoRegimes(), 12, 0.01);
    RunResult run = runClustering(c, [](bmSession& s) {
        // The rule is on, but an eta of 0 merges nothing, so both clusters survive and neither
        // result gets a comparison record.
        s.SetBool(bmSession::CLUSTER_MADWD, true);
        s.SetDouble(bmSession::CLUSTER_ETA, 0.0);
    });
    ASSERT_EQ(run.handler->GetNumCalcData(), 2);
    for (int j = 0; j < 2; ++j) EXPECT_EQ(run.handler->GetCalcData(j)->GetClusterMADWDResults(), nullptr);
}

TEST(ClusterMod, AbortedBeforeTheClusterFitsFitsNothingAndParksNoLabels)
{
    // Not cancelled, but the continuation test fails (an aborted tracker): the search runs, no
    // cluster is fitted and nothing is labelled.
    class Aborted : public BmNullProgress {
    public:
        bool GetShouldContinue() const override { return false; }
        bool GetIsAborted() const override { return true; }
    } tracker;
    const Cohort c = makeCohort(twoRegimes(), 12, 0.01);
    auto calc = makeCalculator(c);
    bmCalcDataHandler h(0);
    bmCalcData tmpl;
    // The continuation test comes after the search and the merging but before the fits and labels,
    // so stopping there leaves the merged matrix filled and the handler empty.
    calc->ClusterMod(&tmpl, &tracker, &h, 0, 0, {}, c.records);
    EXPECT_EQ(h.GetNumCalcData(), 0);
    EXPECT_EQ(h.GetNumPendingClusterCohortLabels(), 0);
    // The merged series were still built for the chosen partition.
    EXPECT_EQ(calc->gpmCluster->Nrows(), 2 * c.n);
}
