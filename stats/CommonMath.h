// CommonMath: empirical quantiles, tests of estimates, distribution wrappers and small summaries.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"
#include "foundation/OneDimensionArray.h"

class CommonMath {
public:
    // The failure value of the distribution wrappers; callers test for it.
    static constexpr double kFailure = -1e30;

    // The numbers of a two-sided test of an estimate against a null value. Fill them by name,
    // in this order: {.estimate = b, .SE = se, .df = df, .nullValue = 0.0}.
    struct TestArguments {
        double estimate;
        double SE;
        double df; // used with the t distribution only
        double nullValue;
    };
    // The same with the level of the confidence interval:
    // {.estimate = b, .SE = se, .df = df, .alpha = 0.05, .nullValue = 0.0}.
    struct IntervalArguments {
        double estimate;
        double SE;
        double df;
        double alpha;
        double nullValue;
    };

    // Type-7 quantiles (linear interpolation between order statistics at (n - 1) p + 1) of x
    // for each probability of p; probabilities below 0 give the smallest value, above 1 the
    // largest. An empty sample with at least one probability is an index error.
    static ColumnVector quantile(const ColumnVector& x, const ColumnVector& p, bool alreadySorted = false);

    // (statistic, two-sided p-value), normal when useZ, else t with df degrees of freedom.
    // A standard error of exactly 0 gives an infinite statistic and p-value 0, except when
    // the estimate equals the null value: statistic 0 and p-value 1.
    static ColumnVector testStatistic(bool useZ, const TestArguments& arguments);
    // 1 estimate, 2 SE, 3 statistic, 4 p-value, 5 lower limit, 6 upper limit, 7 rejection flag
    // (1.0 when the null value lies outside [lower, upper]), 8 df, 9 alpha.
    static ColumnVector testAndConfidenceInterval(bool useZ, const IntervalArguments& arguments);

    // Distribution wrappers: kFailure (-1e30) for invalid arguments or a failed computation;
    // they never throw.
    static double fQuantile(double probability, int32_t dfNumerator, int32_t dfDenominator);
    // P(F > f); 1 at f = 0.
    static double fUpperTailProb(double f, int32_t dfNumerator, int32_t dfDenominator);
    static double normalQuantile(double probability, double mean, double sd);
    // P(X <= x) for x >= 0 only (callers pass absolute standardised statistics).
    static double normalCDF(double x, double mean, double sd);
    static double tQuantile(double probability, double df);
    // P(T <= t) for t >= 0 only.
    static double tCDF(double t, double df);

    // Smallest (largest) value and the 1-based position of its first occurrence; an empty
    // vector gives -infinity and leaves the position alone.
    static double minWithIndex(const ColumnVector& x, int32_t& position);
    static double maxWithIndex(const ColumnVector& x, int32_t& position);
    // Over all vectors; an empty array gives -infinity (minimum) and +infinity (maximum).
    static double minOfVectors(const OneDimensionArray<ColumnVector>& vectors);
    static double maxOfVectors(const OneDimensionArray<ColumnVector>& vectors);
    // An empty array has no minimum or maximum and is refused.
    static int32_t minOfInts(const OneDimensionArray<int32_t>& values);
    static int32_t maxOfInts(const OneDimensionArray<int32_t>& values);
    // Sample standard deviation (divisor n - 1; a single value gives 0).
    static double standardDeviation(const ColumnVector& x);
    // x(1) + sum over k = 2..n of min(x(1..k)).
    static double sumOfRunningMinima(const ColumnVector& x);
    // -infinity for an empty vector.
    static double median(const ColumnVector& x);
    static OneDimensionArray<int32_t> sortedInts(const OneDimensionArray<int32_t>& values);
    // statistics[0] is the observed statistic, the rest the permuted ones: pValue is the share
    // of all entries at least as large as the observed one (which counts itself), and
    // aboveLevel tells whether it exceeds level.
    static void permutationPValue(const OneDimensionArray<double>& statistics, double level, double& pValue,
                                  bool& aboveLevel);
};
