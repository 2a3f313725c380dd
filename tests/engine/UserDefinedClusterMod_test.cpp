// Tests of the run of a by-group over user-defined cluster formats: weights by error model, invalid groups, labels, cancellation.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/bmCalculator.h"
#include "tests/support/BmTestSupport.h"
#include "results/bmCalcData.h"
#include "results/bmCalcDataHandler.h"
#include "results/bmTable.h"
#include "tests/engine/EngineTestSupport.h"

using engine_test::MakeCalculator;
using engine_test::Near;

namespace {

using Groups = std::vector<std::vector<std::vector<double>>>;

// MalformedRecordsRaise quotes this number as "12 observations" in an expected message, and
// EveryGroupInvalidStillLabelsAll reaches the last record as index 11, so a change here has to be
// carried to both.
constexpr int32_t kObs = 12;

// Reports a cancellation from the very first poll, which makes the moment of cancelling
// independent of timing.
class CancelledProgress : public BmNullProgress {
public:
    bool GetIsCancelled() const override { return true; }
};

// Gives 2000 to 2011. The calculator's design is built from these x values, so a merged group must
// bring one record for each of them, in the same order.
std::vector<double> Years()
{
    std::vector<double> x;
    for (int i = 0; i < kObs; ++i) x.push_back(2000.0 + i);
    return x;
}

// One merged group: records {value, standard error, unused, unused, population}.
std::vector<std::vector<double>> Series(double a, double b, double seBase, double popBase)
{
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < kObs; ++i) {
        // The offset repeats every three records, so the points never lie on one straight line and
        // a fit keeps a residual to compare. With a = 50, b = 2, seBase = 1.5 and popBase = 20000,
        // record i = 4 gets offset -0.2 and becomes {57.8, 1.9, 0, 0, 24000}.
        const double wobble = (i % 3 == 0 ? 0.3 : (i % 3 == 1 ? -0.2 : 0.05));
        rows.push_back({a + b * i + wobble, seBase + 0.1 * i, 0.0, 0.0, popBase + 1000.0 * i});
    }
    return rows;
}

// One format is registered per label, and UserDefinedClusterMod refuses a number of merged groups
// that differs from the number of formats. The order of the labels is the order in which the tests
// expect the results.
std::unique_ptr<bmCalculator> Calculator(int32_t iErrorModel, bool bLog, const std::vector<const char*>& formats,
                                         int32_t kMax = 1)
{
    // The response column of ones is a placeholder: the merged groups passed to
    // UserDefinedClusterMod supply the responses that are fitted, as the checks on gpmY show.
    return MakeCalculator(Years(), engine_test::Column(std::vector<double>(kObs, 1.0)), {}, [&](bmSession& s) {
        s.SetInt(bmSession::HETER_ERRORS, iErrorModel);
        s.SetBool(bmSession::LOG_LINEAR, bLog);
        // The expected values for counts repeat this number as 100000.0 and its square as 1e10, so
        // the three go together.
        s.SetInt(bmSession::RATES_PER_N, 100000);
        s.SetInt(bmSession::MIN_BENDMARKS, 0);
        // With kMax at 0 the minimum and maximum coincide, which leaves the straight line as the
        // sole candidate.
        s.SetInt(bmSession::MAX_BENDMARKS, kMax);
        s.SetInt(bmSession::MIN_OBS_FROM_END, 2);
        s.SetInt(bmSession::MIN_OBS_BETWEEN, 2);
        s.SetInt(bmSession::GRID_POINTS_BETWEEN, 0);
        s.SetInt(bmSession::MODEL_SELECTION, bmSession::SEL_BIC);
        // Parametric intervals: the empirical-quantile ones add nothing here but time.
        s.SetInt(bmSession::AAPC_CI_METHOD, 0);
        s.SetBool(bmSession::CUSTOM_CLUSTER_FORMATS, true);
        for (const char* label : formats) {
            bmAdjustVarFormat f;
            f.sLabel = label;
            s.AddAdjustmentFormat(f);
        }
    });
}

// The label holds just the by-group's own part. UserDefinedClusterMod has to append the format
// label for each group, giving {"Female", "Young"} and so on.
bmCalcData Template()
{
    bmCalcData d;
    BmVector<BmString> parts;
    parts.AddElement("Female");
    d.SetCohortLabel(parts);
    return d;
}

using bm_test::Texts;

} // namespace

// The weight and response of each observation by error model and scale, from
// the record's value y0, standard error se and population pop.
TEST(UserDefinedClusterMod, WeightsAndResponsesByErrorModel)
{
    struct Case {
        const char* name;
        int32_t model;
        bool log;
        // Weights are inverse variances. Taking logarithms divides a variance by y0 squared, so
        // the weight gains that factor: 1/se² becomes y0²/se², and the Poisson 1/y0 becomes y0.
        // For y0 = 50.3 and se = 1.5 that is 0.444 on the plain scale and about 1124.5 on the log
        // scale.
        double (*weight)(double y0, double se, double pop);
        double (*response)(double y0, double pop);
    } cases[] = {
        {"constant variance", 0, false, [](double, double, double) { return 1.0; },
         [](double y0, double) { return y0; }},
        {"constant variance, log", 0, true, [](double, double, double) { return 1.0; },
         [](double y0, double) { return std::log(y0); }},
        {"standard errors", 2, false, [](double, double se, double) { return 1.0 / (se * se); },
         [](double y0, double) { return y0; }},
        {"standard errors, log", 2, true, [](double y0, double se, double) { return y0 * y0 / (se * se); },
         [](double y0, double) { return std::log(y0); }},
        {"Poisson variance, log", 1, true, [](double y0, double, double) { return y0; },
         [](double y0, double) { return std::log(y0); }},
        {"Poisson variance", 1, false, [](double y0, double, double) { return 1.0 / y0; },
         [](double y0, double) { return y0; }},
        // Counts over a population: the response is the rate per 100,000.
        {"counts", 4, false, [](double y0, double, double pop) { return pop * pop / (y0 * 1e10); },
         [](double y0, double pop) { return y0 / pop * 100000.0; }},
        {"counts, log", 4, true,
         [](double y0, double, double pop) {
             // The population cancels in the product, leaving the count itself as the weight. With
             // y0 = 50.3 and pop = 20000 the rate is 251.5, and 251.5² * 20000² / (50.3 * 1e10) =
             // 50.3.
             const double rate = y0 / pop * 100000.0;
             return rate * rate * pop * pop / (y0 * 1e10);
         },
         [](double y0, double pop) { return std::log(y0 / pop * 100000.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto calc = Calculator(c.model, c.log, {"All ages"});
        // With a single group, the weights and responses read from the calculator after the run
        // can belong to no other group.
        const Groups groups = {Series(50.0, 2.0, 1.5, 20000.0)};
        bmCalcData result = Template();
        bmCalcDataHandler handler(0);
        calc->UserDefinedClusterMod(&result, nullptr, &handler, 0, 0, groups, {});
        ASSERT_EQ(handler.GetNumCalcData(), 1);
        EXPECT_TRUE(handler.GetCalcData(0)->GetIsThisAGoodCohort());
        for (int32_t i = 1; i <= kObs; ++i) {
            // Records count from 0 and the calculator's matrices from 1, so observation 1 is
            // record 0.
            const std::vector<double>& r = groups[0][static_cast<size_t>(i - 1)];
            EXPECT_TRUE(Near(c.weight(r[0], r[1], r[4]), (*calc->gpcvWgt)(i), 1e-12)) << "observation " << i;
            EXPECT_TRUE(Near(c.response(r[0], r[4]), (*calc->gpmY)(i, 1), 1e-12)) << "observation " << i;
            // The comparison is exact in all eight cases: the standard error is kept as given,
            // even where the response is logged or turned into a rate. The scale change goes into
            // the weight alone.
            EXPECT_EQ((*calc->gpmSE)(i, 1), r[1]);
        }
    }
}

// Under constant variance the merged group is fitted by ordinary least
// squares, whatever its standard errors: the straight line's SSE equals the
// closed-form residual sum of squares.
TEST(UserDefinedClusterMod, ConstantVarianceFitIsOrdinaryLeastSquares)
{
    // The standard errors run from 1.5 to 2.6, so a fit that weighted by them would miss the
    // closed-form sum below.
    auto calc = Calculator(0, false, {"All ages"}, 0);
    const Groups groups = {Series(50.0, 2.0, 1.5, 20000.0)};
    bmCalcData result = Template();
    bmCalcDataHandler handler(0);
    calc->UserDefinedClusterMod(&result, nullptr, &handler, 0, 0, groups, {});
    ASSERT_EQ(handler.GetNumCalcData(), 1);
    double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    for (int i = 0; i < kObs; ++i) {
        // Using 0 to 11 in place of the years leaves the residual sum unchanged, because a shift
        // of x is absorbed by the intercept, and it keeps the sums small enough to lose few
        // digits.
        const double x = i, y = groups[0][static_cast<size_t>(i)][0];
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        syy += y * y;
    }
    const double n = kObs;
    // This is Syy - Sxy² / Sxx. For these x values Sxx = 506 - 66² / 12 = 143.
    const double sse = (syy - sy * sy / n) - std::pow(sxy - sx * sy / n, 2) / (sxx - sx * sx / n);
    EXPECT_TRUE(Near(sse, handler.GetCalcData(0)->GetModel(0).GetSSE(), 1e-9));
}

// Groups are fitted in format order on the by-group's own x values; an invalid
// group is stored as unusable and the others go on; every result and the
// parked combination labels carry the by-group's parts and the format label.
TEST(UserDefinedClusterMod, InvalidGroupLabelsAndSharedDesign)
{
    auto calc = Calculator(2, true, {"Young", "Middle", "Old"});
    Groups groups = {Series(50.0, 2.0, 1.5, 1e4), Series(30.0, 1.0, 1.0, 1e4), Series(80.0, -1.5, 2.0, 1e4)};
    // The spoiled group sits between two usable ones, so the third result shows that the run
    // continues after a refusal.
    groups[1][4][0] = 0.0;  // a zero rate cannot be taken to logarithms
    bmCalcData result = Template();
    bmCalcDataHandler handler(0);
    calc->UserDefinedClusterMod(&result, nullptr, &handler, 0, 2, groups, {});
    ASSERT_EQ(handler.GetNumCalcData(), 3);
    EXPECT_TRUE(handler.GetCalcData(0)->GetIsThisAGoodCohort());
    EXPECT_FALSE(handler.GetCalcData(1)->GetIsThisAGoodCohort());
    EXPECT_STRNE(handler.GetCalcData(1)->GetCohortBadDescriptionUnmarked(), "");
    EXPECT_TRUE(handler.GetCalcData(2)->GetIsThisAGoodCohort());
    const char* labels[] = {"Young", "Middle", "Old"};
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        const bmCalcData& d = *handler.GetCalcData(j);
        EXPECT_EQ(Texts(d.GetCohortLabel()), (std::vector<std::string>{"Female", labels[j]}));
        EXPECT_STREQ(d.GetClusterText().GetCString(), labels[j]);
        // The loop includes j = 1, so the label is parked for the unusable group too and positions
        // stay aligned with the formats.
        EXPECT_EQ(Texts(handler.GetPendingClusterCohortLabels().GetElement(static_cast<uint32_t>(j))),
                  (std::vector<std::string>{"Female", labels[j]}));
    }
    // Labels reach the combinations only through the ordered writer.
    EXPECT_EQ(calc->gpCalcHandler->GetCombos().GetNumClusterCohortLabels(), 0);
    // Both fitted groups are reported on the by-group's unshifted x values.
    for (int j : {0, 2}) {
        SCOPED_TRACE(j);
        const bmCalcData& d = *handler.GetCalcData(j);
        const Matrix& graph = d.GetModel(0).GetGraphMatrix();
        // The graph may hold more rows than there are observations, so the last x is looked up
        // through Nrows() and not through kObs.
        ASSERT_GE(graph.Nrows(), kObs);
        EXPECT_EQ(graph(1, 1), 2000.0);
        EXPECT_EQ(graph(graph.Nrows(), 1), 2000.0 + kObs - 1);
    }
}

// When no group can be fitted, the handler still receives one unusable result and one parked label
// per format. The zeros sit in the first record of one group and the last record of the other, so
// both ends of the range are checked.
TEST(UserDefinedClusterMod, EveryGroupInvalidStillLabelsAll)
{
    auto calc = Calculator(2, true, {"Young", "Old"});
    Groups groups = {Series(50.0, 2.0, 1.5, 1e4), Series(30.0, 1.0, 1.0, 1e4)};
    groups[0][0][0] = 0.0;
    groups[1][11][0] = 0.0;
    bmCalcData result = Template();
    bmCalcDataHandler handler(0);
    calc->UserDefinedClusterMod(&result, nullptr, &handler, 0, 0, groups, {});
    ASSERT_EQ(handler.GetNumCalcData(), 2);
    for (int j = 0; j < 2; ++j) EXPECT_FALSE(handler.GetCalcData(j)->GetIsThisAGoodCohort());
    EXPECT_EQ(handler.GetNumPendingClusterCohortLabels(), 2);
    EXPECT_EQ(Texts(handler.GetCalcData(1)->GetCohortLabel()), (std::vector<std::string>{"Female", "Old"}));
}

// Values that give no usable weight make the group unusable with a message
// naming the value, instead of an infinite weight in the fit.
TEST(UserDefinedClusterMod, UnusableWeightsMakeTheGroupUnusable)
{
    struct Case {
        const char* name;
        int32_t model;
        // Position in the record: 0 is the value, 1 the standard error, 4 the population.
        size_t field;
        double value;
        const char* text;
    } cases[] = {
        {"zero standard error", 2, 1, 0.0, "Illegal value for weight"},
        {"zero population", 4, 4, 0.0, "Population <= 0"},
        {"negative rate", 1, 0, -3.0, "Illegal value for weight"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto calc = Calculator(c.model, false, {"Young", "Old"});
        Groups groups = {Series(50.0, 2.0, 1.5, 1e4), Series(30.0, 1.0, 1.0, 1e4)};
        // Record index 3 is reported as observation 4, since messages count from 1. Only the first
        // group is spoiled; the second must still come out usable.
        groups[0][3][c.field] = c.value;
        bmCalcData result = Template();
        bmCalcDataHandler handler(0);
        calc->UserDefinedClusterMod(&result, nullptr, &handler, 0, 0, groups, {});
        ASSERT_EQ(handler.GetNumCalcData(), 2);
        EXPECT_FALSE(handler.GetCalcData(0)->GetIsThisAGoodCohort());
        const std::string why = handler.GetCalcData(0)->GetCohortBadDescriptionUnmarked();
        // A substring is searched for, so the rest of the message may change without breaking the
        // test.
        EXPECT_NE(why.find(c.text), std::string::npos) << why;
        EXPECT_NE(why.find("observation 4"), std::string::npos) << why;
        EXPECT_TRUE(handler.GetCalcData(1)->GetIsThisAGoodCohort());
    }
}

// With the flag already set on entry, no result is stored and no label is parked, not even
// unusable placeholders.
TEST(UserDefinedClusterMod, CancelledBeforeTheCallFitsAndLabelsNothing)
{
    auto calc = Calculator(2, false, {"Young", "Old"});
    const Groups groups = {Series(50.0, 2.0, 1.5, 1e4), Series(30.0, 1.0, 1.0, 1e4)};
    bmCalcData result = Template();
    bmCalcDataHandler handler(0);
    CancelledProgress cancelled;
    // The other tests pass nullptr in the second place, so a run without a progress object has to
    // work as well.
    calc->UserDefinedClusterMod(&result, &cancelled, &handler, 0, 0, groups, {});
    EXPECT_EQ(handler.GetNumCalcData(), 0);
    EXPECT_EQ(handler.GetNumPendingClusterCohortLabels(), 0);
}

// Malformed input is the caller's error: it is reported on standard output and
// passed on unchanged.
TEST(UserDefinedClusterMod, MalformedRecordsRaise)
{
    struct Case {
        const char* name;
        int32_t model;
        Groups groups;
        const char* message;
    } cases[] = {
        {"population missing", 4, {{{1.0, 0.1}}}, "Record 1 of merged group 1 holds 2 values; value 5 is needed."},
        {"too few records", 2, {{{1.0, 0.1, 0, 0, 1.0}}}, "Merged group 1 holds 1 records; the by-group has 12 observations."},
        {"groups and formats differ", 2, {}, "The by-group holds 0 merged groups for 1 cluster formats."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto calc = Calculator(c.model, false, {"All ages"});
        bmCalcData result = Template();
        bmCalcDataHandler handler(0);
        // The case is const, so the groups are copied before they are filled up. Bringing
        // "population missing" to twelve records makes the record count right and leaves the
        // absent fifth value as the reason for refusal.
        Groups groups = c.groups;
        if (std::string(c.name) == "population missing")
            groups[0].resize(kObs, std::vector<double>{1.0, 0.1});
        // Capturing has to start before the call and end after the catch, because the report is
        // printed while the exception is on its way out.
        testing::internal::CaptureStdout();
        std::string message;
        try {
            calc->UserDefinedClusterMod(&result, nullptr, &handler, 0, 0, groups, {});
        } catch (const BmException& e) {
            message = e.GetErrorMessage();
        }
        const std::string out = testing::internal::GetCapturedStdout();
        // If nothing is thrown, message is still empty and this comparison fails, so no separate
        // check for a missing exception is needed.
        EXPECT_EQ(message, c.message);
        // The whole output is compared, so a second report of the same exception at an outer level
        // would fail here.
        EXPECT_EQ(out, "Standard exception: " + std::string(c.message) + "\n");
    }
}
