// Tests of the segmented-line helpers and the simulated data sets of the resampling pass.
#include "models/BaseBMRegModel.h"

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Shifts the zero-based list into a one-based ColumnVector, so values[0] lands at v(1). An empty
// list gives a vector of length 0, which the cases without bendmarks rely on.
ColumnVector vec(const std::vector<double>& values)
{
    ColumnVector v(static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) v(static_cast<int32_t>(i + 1)) = values[i];
    return v;
}

// The scale never falls below 1, so the tolerance is relative for large expected values and
// absolute for small ones: with relTol 1e-9, an expected 0.01 still allows 1e-9, while 50 allows
// 5e-8. A computed NaN fails, because the comparison with it is false.
void expectClose(double expected, double actual, double relTol)
{
    const double scale = std::max(1.0, std::fabs(expected));
    EXPECT_LE(std::fabs(expected - actual), relTol * scale)
        << std::setprecision(17) << "expected " << expected << ", computed " << actual;
}

}  // namespace

// Each bendmark left of x adds its slope change times the distance past it. For x = 8 with
// bendmarks 2 and 6 that is 8 + (-1)(6) + 4(2) = 10; a bendmark at or beyond x contributes
// nothing.
TEST(BaseBMRegModel, EvaluateSegmentedLineByHand)
{
    struct Case {
        const char* name;
        std::vector<double> tau, delta;
        double b0, b1, x, expected;
    };
    const Case cases[] = {
        {"no bendmarks", {}, {}, 2.0, 0.5, 3.0, 3.5},
        {"x at the bendmark adds nothing", {3.0}, {1.0}, 2.0, 0.5, 3.0, 3.5},
        {"x beyond one bendmark", {3.0}, {1.0}, 2.0, 0.5, 5.0, 2.0 + 2.5 + 2.0},
        {"x between two bendmarks", {2.0, 6.0}, {-1.0, 4.0}, 0.0, 1.0, 4.0, 4.0 - 2.0},
        {"x beyond both", {2.0, 6.0}, {-1.0, 4.0}, 0.0, 1.0, 8.0, 8.0 - 6.0 + 8.0},
        {"x before every bendmark", {2.0, 6.0}, {-1.0, 4.0}, 1.0, 1.0, 1.0, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.expected, BaseBMRegModel::evaluateSegmentedLine(vec(c.tau), vec(c.delta), c.b0, c.b1, c.x));
    }
}

TEST(BaseBMRegModel, EvaluateSegmentedLineMissingSlopeChangeIsAnIndexError)
{
    // x = 3 lies past both bendmarks, so the second slope change is needed and the one-element
    // vector is indexed out of range. A length check up front would also throw here, but would
    // break the expectation below.
    EXPECT_THROW(BaseBMRegModel::evaluateSegmentedLine(vec({1.0, 2.0}), vec({1.0}), 0.0, 1.0, 3.0), BmException);
    // Before the second bendmark its slope change is never read.
    EXPECT_DOUBLE_EQ(1.5 + 0.5, BaseBMRegModel::evaluateSegmentedLine(vec({1.0, 2.0}), vec({1.0}), 0.0, 1.0, 1.5));
}

TEST(BaseBMRegModel, PredictGroupTakesInterceptAndCommonSlope)
{
    struct Case {
        const char* name;
        // lMBETA is the one-based position of the common slope in beta: intercepts stand before
        // it, slope changes after it. With 4, group 2 takes beta(2) = 20, slope beta(4) = 1 and
        // change beta(5) = -2, so x = 3 gives 20 + 3 - 2 = 21. With 2 there is a single intercept,
        // and group 3 still gets beta(1).
        int32_t lMBETA, g;
        std::vector<double> beta;
        std::vector<double> expected;  // at x = 1, 3
    };
    // tau = 2; three groups: intercepts 10, 20, 30, slope 1, change -2, jump 99 (ignored).
    const Case cases[] = {
        {"one line for all groups", 2, 3, {10.0, 1.0, -2.0, 99.0}, {11.0, 11.0}},
        {"group 2 of three", 4, 2, {10.0, 20.0, 30.0, 1.0, -2.0, 99.0}, {21.0, 21.0}},
        {"group 3 of three", 4, 3, {10.0, 20.0, 30.0, 1.0, -2.0}, {31.0, 31.0}},
        {"group below 1 has no intercept", 4, 0, {10.0, 20.0, 30.0, 1.0, -2.0}, {1.0, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One bendmark means just one slope change is used, so beta may be longer than needed; the
        // trailing 99 must not reach the result.
        const ColumnVector y = BaseBMRegModel::predictGroup(vec({2.0}), vec(c.beta), c.lMBETA, c.g, vec({1.0, 3.0}));
        ASSERT_EQ(2, y.Nrows());
        EXPECT_DOUBLE_EQ(c.expected[0], y(1));
        EXPECT_DOUBLE_EQ(c.expected[1], y(2));
    }
}

TEST(BaseBMRegModel, ConcatenateAndSubtract)
{
    // parts[1] is left unassigned on purpose of the check: an empty part in the middle must add no
    // elements and leave no gap between 2 and 3.
    OneDimensionArray<ColumnVector> parts(3);
    parts[0] = vec({1.0, 2.0});
    parts[2] = vec({3.0});
    // The target starts longer than the result and full of 9s, so leftover length or stale values
    // would show up.
    ColumnVector all = vec({9.0, 9.0, 9.0, 9.0, 9.0});
    BaseBMRegModel::concatenateVectors(all, parts);
    ASSERT_EQ(3, all.Nrows());
    EXPECT_EQ(1.0, all(1));
    EXPECT_EQ(2.0, all(2));
    EXPECT_EQ(3.0, all(3));
    // Again on the same result: replaced, not appended.
    BaseBMRegModel::concatenateVectors(all, parts);
    EXPECT_EQ(3, all.Nrows());

    OneDimensionArray<ColumnVector> none;
    // Zero parts must shrink the target to length 0 instead of leaving the earlier three values in
    // place.
    BaseBMRegModel::concatenateVectors(all, none);
    EXPECT_EQ(0, all.Nrows());

    // The first vector sets the length of the result. Surplus elements in the second, here 100,
    // are ignored, while a second vector that is too short throws.
    const ColumnVector d = BaseBMRegModel::subtractVectors(vec({5.0, 7.0}), vec({1.0, 2.0, 100.0}));
    ASSERT_EQ(2, d.Nrows());
    EXPECT_EQ(4.0, d(1));
    EXPECT_EQ(5.0, d(2));
    EXPECT_THROW(BaseBMRegModel::subtractVectors(vec({5.0, 7.0}), vec({1.0})), BmException);
}

TEST(BaseBMRegModel, PredictWithConfidenceByHand)
{
    // Line 1 + 2x with a change of -1 at 2; at x = 3 the value is 6 and the
    // design row is (1, 3, 1). Covariance diag(0.25, 0.04, 0.09) with one
    // off-diagonal 0.01 between intercept and slope:
    // d'Cd = 0.25 + 9*0.04 + 0.09 + 2*3*0.01 = 0.76.
    Matrix cov(3, 3);
    // The four entries not written in this block have to be zero for the 0.76 to hold, so the
    // expectation depends on a newly sized Matrix being zero-filled.
    cov(1, 1) = 0.25;
    cov(2, 2) = 0.04;
    cov(3, 3) = 0.09;
    cov(1, 2) = cov(2, 1) = 0.01;
    const ColumnVector r =
        BaseBMRegModel::predictWithConfidence(vec({2.0}), vec({1.0, 2.0, -1.0}), 2, 1, 0.05, cov, 3.0);
    ASSERT_EQ(9, r.Nrows());
    const double se = std::sqrt(0.76);
    // This is the 0.975 quantile of the standard normal, matching a two-sided level of 0.05. The
    // limits in r(5) and r(6) get the wider 1e-9 tolerance because they depend on a computed
    // quantile, unlike the estimate and its standard error.
    const double z = 1.959963984540054;
    expectClose(6.0, r(1), 1e-15);
    expectClose(se, r(2), 1e-15);
    // The third element is the estimate divided by its standard error, about 6 / 0.872 = 6.88.
    expectClose(6.0 / se, r(3), 1e-14);
    expectClose(6.0 - z * se, r(5), 1e-9);
    expectClose(6.0 + z * se, r(6), 1e-9);
    EXPECT_EQ(1.0, r(7));
    EXPECT_EQ(0.0, r(8));
    EXPECT_EQ(0.05, r(9));

    // Adding s = 0.6 in quadrature: SE' = sqrt(0.76 + 0.36).
    const ColumnVector p =
        BaseBMRegModel::predictWithPredictionInterval(vec({2.0}), vec({1.0, 2.0, -1.0}), 2, 1, 0.05, cov, 3.0, 0.6);
    // The extra spread widens only the error; the predicted value itself stays at 6.
    expectClose(6.0, p(1), 1e-15);
    expectClose(std::sqrt(1.12), p(2), 1e-14);
}

TEST(BaseBMRegModel, CopyAndAssignmentKeepUnitTestSettingsApart)
{
    BaseBMRegModel target;
    target.bUnitTest = true;
    target.strUnitTestFolder = "/tmp/";
    target.strUnitTestName = "_a";
    BaseBMRegModel source;
    // The source still has its default settings, with the flag off. If assignment copied them, the
    // target would lose its flag, folder and name, and the three expectations below would fail.
    target = source;
    EXPECT_TRUE(target.bUnitTest);
    EXPECT_EQ(BmString("/tmp/"), target.strUnitTestFolder);
    EXPECT_EQ(BmString("_a"), target.strUnitTestName);
    EXPECT_FALSE(BaseBMRegModel().bUnitTest);
}

// ---------------------------------------------------------------------------
// Simulated data sets

namespace {

// The tiny case of simulate_reference.py (its output is data/simulate_reference.txt).
struct SimulationSetup {
    // The bendmark lies between the second and third x, so the set covers both sides of it. The
    // line without errors runs 1.3, 1.6, 1.65, 1.45; for x = 4 that is 1 + 1.2 - 0.5 * 1.5.
    ColumnVector tau = vec({2.5});
    ColumnVector delta = vec({-0.5});
    double b0 = 1.0, b1 = 0.3, sigma = 0.7;
    Matrix back;
    ColumnVector x = vec({1.0, 2.0, 3.0, 4.0});
    ColumnVector errors = vec({-0.8, -0.3, 0.1, 0.2, 0.9});
    // These are the quartiles of the errors above. The functions under test take the upper one
    // before the lower one, so swapping them at a call compiles without complaint.
    double lower = -0.3, upper = 0.2;
    SimulationSetup()
    {
        back.ReSize(4, 4);
        for (int32_t i = 1; i <= 4; ++i) back(i, i) = 1.0;
        // The half below the diagonal makes each simulated value after the first carry part of the
        // previous error: the second observation gets 0.5 e1 + e2 on top of its line value.
        for (int32_t i = 2; i <= 4; ++i) back(i, i - 1) = 0.5;
    }
};

}  // namespace

TEST(BaseBMRegModel, ExtendedSampleTails)
{
    struct Case {
        const char* name;
        std::vector<double> errors;
        // The distance between these two is the R of the tail rule: an end with an outlier moves
        // out by 2R/m. With one error m is 1, so 0.75 moves each end by 1.5.
        double lower, upper;
        // Each end is decided on its own. In the outlier case the top follows the extreme error to
        // 5.08, while the bottom keeps the MAD bound of -0.5189.
        double expectedLow, expectedHigh;
    };
    // Medians and MADs by hand: (-0.8 -0.3 0.1 0.2 0.9): med 0.1, MAD 0.4,
    // bound 5.189 * 0.4 = 2.0756. (-0.2 -0.1 0 0.1 5): med 0, MAD 0.1,
    // bound 0.5189; 5 lies beyond it, so the top is 5 + (2/5) 0.2.
    // A single error: MAD 0, both ends move by 2R.
    const Case cases[] = {
        {"no outlier: med -/+ 5.189 MAD", {-0.8, -0.3, 0.1, 0.2, 0.9}, -0.3, 0.2, 0.1 - 2.0756, 0.1 + 2.0756},
        {"outlier on top", {-0.2, -0.1, 0.0, 0.1, 5.0}, -0.1, 0.1, -0.5189, 5.0 + 0.4 * 0.2},
        {"one error", {0.5}, 0.25, 1.0, 0.5 - 2.0 * 0.75, 0.5 + 2.0 * 0.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ColumnVector q = BaseBMRegModel::buildExtendedSample(vec(c.errors), c.upper, c.lower);
        const int32_t m = static_cast<int32_t>(c.errors.size());
        ASSERT_EQ(m + 2, q.Nrows());
        expectClose(c.expectedLow, q(1), 1e-15);
        expectClose(c.expectedHigh, q(m + 2), 1e-15);
        // The errors keep their order and sit one place further on, between the two added ends.
        // The m + 2 points therefore enclose m + 1 intervals.
        for (int32_t k = 1; k <= m; ++k) EXPECT_EQ(c.errors[static_cast<size_t>(k - 1)], q(k + 1));
    }
}

TEST(BaseBMRegModel, SimulatedSetsMatchTheIndependentScript)
{
    struct Case {
        const char* method;
        int32_t quantileMethod;
        // The empirical CDF with quantile method 1 spends two draws on each observation: one picks
        // the interval, the next places the error within it. With method 0 a single draw does
        // both, its fractional part giving the place.
        int32_t drawsPerObservation;
        // Traced for the empirical CDF: the first draw is about 0.2426, and 6 intervals times that
        // is 1.4555, so the second interval, -0.8 to -0.3, is used at 0.4555 of its width. The
        // error is -0.5723 and y is 1.3 - 0.5723 = 0.7277. In the two-draw form the second draw,
        // about 0.4064, sets the place instead: -0.8 + 0.2032 gives 0.7032.
        std::vector<double> expected;
        double tolerance;
    };
    // From data/simulate_reference.txt (seed 7160). The normal quantile of the
    // script comes from another algorithm, hence the wider tolerance.
    const Case cases[] = {
        {"Simulating", 0, 1, {0.81137194134917756, 1.1899452652220219, 1.3142734498238744, 1.0577162398986242}, 1e-9},
        {"SimulatingQuantile", 0, 1, {0.9851521267555654, 1.3928427323233337, 1.4994794510304927, 1.2504518451169135},
         1e-14},
        {"SimulatingEmpiricalCDF", 0, 1,
         {0.72772819013334811, 1.1892640984850005, 1.3492191765457391, 1.0756777676753702}, 1e-14},
        {"SimulatingEmpiricalCDF", 1, 2,
         {0.70320833404548466, 1.1424238637322561, 1.4324812234379349, 1.0760100724408406}, 1e-14},
        {"SimulatingEmpiricalCDFConnectedLines", 0, 1,
         {0.72772819013334811, 1.1892640984850005, 1.3492191765457391, 1.0756777676753702}, 1e-14},
        // The quantile method only matters to the two-draw form.
        {"SimulatingEmpiricalCDFConnectedLines", 1, 1,
         {0.72772819013334811, 1.1892640984850005, 1.3492191765457391, 1.0756777676753702}, 1e-14},
    };
    const SimulationSetup s;
    const BaseBMRegModel model;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.quantileMethod));
        ClassesRandomFuns::RandomZeroToOne gen;
        // Reseeding for every case gives all methods the same draws and keeps a case independent
        // of those before it.
        gen.SetSeed(7160);
        const ColumnVector y = model.simulateResampledY(gen, s.tau, s.delta, s.b0, s.b1, s.sigma, s.back, s.x, s.errors,
                                                        s.upper, s.lower, c.quantileMethod, 3, nullptr, c.method);
        ASSERT_EQ(4, y.Nrows());
        for (int32_t i = 1; i <= 4; ++i) expectClose(c.expected[static_cast<size_t>(i - 1)], y(i), c.tolerance);

        // Draw count: the generator stands exactly drawsPerObservation * n draws on.
        ClassesRandomFuns::RandomZeroToOne fresh;
        fresh.SetSeed(7160);
        for (int32_t k = 0; k < c.drawsPerObservation * 4; ++k) fresh.Generate();
        // Equal next draws show that both generators stand at the same place. A method that took
        // one draw more or less would shift the random numbers of whatever is simulated next from
        // the same generator.
        EXPECT_EQ(fresh.Generate(), gen.Generate());
    }
}

TEST(BaseBMRegModel, EmpiricalDrawStaysInsideItsInterval)
{
    // Every error must lie in the interval its first draw selects, including
    // the last interval for draws close to 1: with B = I and a flat line the
    // result is the error itself.
    const ColumnVector errors = vec({-1.0, 0.0, 2.0});
    Matrix identity(1, 1);
    identity(1, 1) = 1.0;
    const ColumnVector q = BaseBMRegModel::buildExtendedSample(errors, 1.0, -0.5);
    const BaseBMRegModel model;
    ClassesRandomFuns::RandomZeroToOne gen;
    gen.SetSeed(4357);
    for (int32_t k = 0; k < 2000; ++k) {
        // The copy looks at the coming draw without advancing gen, so the simulation below uses
        // that same value.
        ClassesRandomFuns::RandomZeroToOne probe = gen;
        const double draw = probe.Generate();
        const ColumnVector y = model.simulateResampledY(gen, ColumnVector(), ColumnVector(), 0.0, 0.0, 0.0, identity,
                                                        vec({0.0}), errors, 1.0, -0.5, 0, k, nullptr,
                                                        "SimulatingEmpiricalCDF");
        // Three errors give four intervals. A draw of 0.6 gives floor(2.4) + 1 = 3, the interval
        // from q(3) = 0 to q(4) = 2. Draws stay below 1, so j is at most 4 and q(j + 1) is at most
        // the fifth and last point.
        const int32_t j = static_cast<int32_t>(std::floor(4 * draw)) + 1;
        ASSERT_LE(q(j), y(1));
        // The upper bound is strict because the intervals are half open; a value equal to q(j + 1)
        // belongs to the next one.
        ASSERT_LT(y(1), q(j + 1));
    }
}

TEST(BaseBMRegModel, SimulationRecordsItsLinesWhenAsked)
{
    const SimulationSetup s;
    BaseBMRegModel model;
    model.bUnitTest = true;
    struct Case {
        const char* method;
        // Names are compared by position, so the order of recording counts as well. The normal
        // method records no cvObs line.
        std::vector<const char*> names;
    };
    const Case cases[] = {
        {"SimulatingEmpiricalCDF", {"lSimIndex", "cvObs", "cvY", "cvErrors"}},
        {"Simulating", {"lSimIndex", "cvY", "cvErrors"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        UnitTestLineList list;
        ClassesRandomFuns::RandomZeroToOne gen;
        gen.SetSeed(1);
        model.simulateResampledY(gen, s.tau, s.delta, s.b0, s.b1, s.sigma, s.back, s.x, s.errors, s.upper, s.lower, 0, 12,
                                 &list, c.method);
        ASSERT_EQ(c.names.size(), list.GetNumElements());
        for (uint32_t i = 0; i < list.GetNumElements(); ++i)
            EXPECT_EQ(BmString(c.names[i]), list.GetElement(i).GetElement(1));
        // Within a recorded line, element 1 holds the name and element 2 the value; the first line
        // carries the simulation index 12 passed in the call.
        EXPECT_EQ(BmString("12"), list.GetElement(0).GetElement(2));
    }
    // Recording off: the list stays empty.
    UnitTestLineList list;
    ClassesRandomFuns::RandomZeroToOne gen;
    // A list is passed here as well, so this shows that the flag of the model, and not merely the
    // presence of a list, turns recording on.
    BaseBMRegModel().simulateResampledY(gen, s.tau, s.delta, s.b0, s.b1, s.sigma, s.back, s.x, s.errors, s.upper,
                                        s.lower, 0, 1, &list, "Simulating");
    EXPECT_EQ(0u, list.GetNumElements());
}

TEST(BaseBMRegModel, SimulationRefusesBadInput)
{
    const SimulationSetup s;
    const BaseBMRegModel model;
    ClassesRandomFuns::RandomZeroToOne gen;
    struct Case {
        const char* name;
        const char* method;
        bool emptyErrors;
        bool smallMatrix;
        const char* message;
    };
    // Each row breaks a single condition, so the expected message does not depend on the order of
    // the checks. The first row also pins down that method names are case-sensitive.
    const Case cases[] = {
        {"unknown method", "simulating", false, false,
         "Unknown resampling method \"simulating\"; expected \"Simulating\", \"SimulatingQuantile\", "
         "\"SimulatingEmpiricalCDF\" or \"SimulatingEmpiricalCDFConnectedLines\"."},
        {"no errors for the empirical CDF", "SimulatingEmpiricalCDF", true, false,
         "The empirical error distribution needs at least one observed error."},
        {"no errors for the quantiles", "SimulatingQuantile", true, false,
         "The empirical error distribution needs at least one observed error."},
        {"matrix of the wrong size", "Simulating", false, true,
         "The back-transforming matrix is 3 x 3; the 4 observations need 4 x 4."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy is resized, so the shared setup keeps its 4 x 4 matrix for the later rows and the
        // final call.
        Matrix back = s.back;
        if (c.smallMatrix) back.ReSize(3, 3);
        // The exception is caught by hand because its exact text is compared; ADD_FAILURE covers
        // the path where nothing is thrown.
        try {
            model.simulateResampledY(gen, s.tau, s.delta, s.b0, s.b1, s.sigma, back, s.x,
                                     c.emptyErrors ? ColumnVector() : s.errors, s.upper, s.lower, 0, 1, nullptr,
                                     c.method);
            ADD_FAILURE() << "no exception";
        } catch (const BmException& e) {
            EXPECT_STREQ(c.message, e.GetErrorMessage());
        }
    }
    // The normal method reads neither the errors nor the quartiles.
    EXPECT_NO_THROW(model.simulateResampledY(gen, s.tau, s.delta, s.b0, s.b1, s.sigma, s.back, s.x, ColumnVector(), 0.0,
                                             0.0, 0, 1, nullptr, "Simulating"));
}

TEST(BaseBMRegModel, NormalErrorOfADrawOfZeroIsFinite)
{
    // A state whose next tempered word is 0 makes the next draw exactly 0.
    std::vector<uint32_t> words(ClassesRandomFuns::RandomZeroToOne::kStateWords, 1u);
    // The index has to match the position given to SetState, since that word supplies the next
    // draw. Tempering only shifts, masks and XORs, so a zero word stays zero.
    words[5] = 0u;
    ClassesRandomFuns::RandomZeroToOne gen;
    gen.SetState(words.data(), 5);
    ClassesRandomFuns::RandomZeroToOne probe = gen;
    // Checks the prepared state on a copy, leaving the zero draw still ahead in gen.
    ASSERT_EQ(0.0, probe.Generate());
    // Read as 2^-33: the standard normal quantile there (independently computed) is -6.337957754553789.
    const double y = BaseBMRegModel::simulateObservation(gen, ColumnVector(), ColumnVector(), 0.0, 0.0, 1.0, 3.0);
    expectClose(-6.337957754553789, y, 1e-9);
}
