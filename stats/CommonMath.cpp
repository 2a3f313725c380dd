// CommonMath: quantiles, tests and summaries; the distribution wrappers are in CommonMath_wrappers.cpp.
#include "stats/CommonMath.h"

#include <cmath>
#include <limits>

#include "foundation/BmException.h"
#include "stats/IndexedValues.h"
#include "stats/SortingFuns.h"
#include "foundation/BmCallpath.h"


namespace {

// Computes quantiles, z and t tests with confidence intervals, extremes, spread, medians and
// permutation p-values from vectors and arrays. Both test methods get their statistic and p-value
// from one helper, so they agree on the cases with a zero standard error. Methods that need an
// order sort a copy and leave the caller's data alone. ColumnVector is indexed from 1 and
// OneDimensionArray from 0, so loops that move values between them shift the index. Exceptions
// pass through a handler on each method that adds its name to the call path.
const char* const kClass = "CommonMath";
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Statistic and two-sided p-value, shared by both tests.
void statisticAndPValue(bool useZ, double estimate, double SE, double df, double nullValue, double& statistic,
                        double& pValue)
{
    const double d = estimate - nullValue;
    double cdf = 0.0;
    if (SE == 0.0 && d == 0.0) {
        // No difference and no uncertainty: nothing speaks against the null value. The ratio
        // would be 0/0, and a p-value of 0 would make every caller reject.
        statistic = 0.0;
        // Gives a p-value of 2 * (1 - 0.5) = 1.
        cdf = 0.5;
    } else if (SE == 0.0 && !std::isnan(d)) {
        // The product keeps the sign of the difference: -2 becomes minus infinity. The cdf of 1
        // then makes the p-value 0.
        statistic = d * kInfinity;
        cdf = 1.0;
    } else {
        // A missing estimate takes this road too: its statistic is not a number and the
        // wrappers' failure value makes the p-value meaningless rather than 0.
        statistic = d / SE;
        // The absolute value folds both tails into the upper one, which the doubling below relies
        // on: z = -1.96 gives a cdf of about 0.975 and a p-value of about 0.05. The degrees of
        // freedom matter just for the t test.
        cdf = useZ ? CommonMath::normalCDF(std::fabs(statistic), 0.0, 1.0) : CommonMath::tCDF(std::fabs(statistic), df);
    }
    pValue = 2.0 * (1.0 - cdf);
}

} // namespace

ColumnVector CommonMath::quantile(const ColumnVector& x, const ColumnVector& p, bool alreadySorted)
try {
    const int32_t m = p.Nrows();
    ColumnVector result(m);
    // Comes before the check of x, so asking for no probabilities returns an empty result even
    // when x is empty.
    if (m == 0) return result;
    const int32_t n = x.Nrows();
    // No order statistic to read: the index error of reading position 0 of an empty array.
    if (n == 0) BmArrayIndexException::ThrowOneDimension(0, 0);
    OneDimensionArray<IndexedValues> v(n);
    for (int32_t i = 1; i <= n; ++i) v[i - 1] = IndexedValues(i, x(i));
    if (!alreadySorted) SortingFuns::heapSort(v);
    const double top = static_cast<double>(n - 1);
    // Positions are clamped while still doubles, so that no probability, however large,
    // turns into an integer that does not fit.
    auto clampPosition = [n, top](double position) {
        // Compared before the cast, because converting a double outside the int32 range is
        // undefined behaviour.
        if (position >= n) return static_cast<int32_t>(top);
        if (position < 0) return int32_t{0};
        return static_cast<int32_t>(position);
    };
    for (int32_t j = 1; j <= m; ++j) {
        const double pj = p(j);
        const double h = n * pj + (1.0 - pj);
        // A NaN probability ends here, and so does an infinite one, since n * p + (1 - p) is then
        // infinity minus infinity.
        if (std::isnan(h)) {
            result(j) = std::numeric_limits<double>::quiet_NaN();
            continue;
        }
        // A huge finite probability can overflow h. Without this branch gamma would be infinity
        // minus infinity, a NaN, instead of selecting the largest or smallest value.
        if (std::isinf(h)) {
            result(j) = h > 0 ? v[clampPosition(top)].dValue : v[0].dValue;
            continue;
        }
        const double lo = std::floor(h);
        const double gamma = h - lo;
        // h counts from 1 and v from 0, hence lo - 1 for the lower neighbour. At p = 1 with n = 4,
        // h is 4 and both indexes become 3. Finite probabilities outside 0 to 1 likewise put both
        // on the same end value.
        const int32_t i0 = clampPosition(lo - 1);
        const int32_t i1 = clampPosition(lo);
        // Both products first, then their sum.
        const double a = (1.0 - gamma) * v[i0].dValue;
        const double b = gamma * v[i1].dValue;
        result(j) = a + b;
    }
    return result;
} catch (...) {
    BmRethrowWithCallpath("quantile()", kClass, BmStdConversion::Announce);
}

ColumnVector CommonMath::testStatistic(bool useZ, const TestArguments& arguments)
try {
    ColumnVector result(2);
    double statistic = 0.0, pValue = 0.0;
    statisticAndPValue(useZ, arguments.estimate, arguments.SE, arguments.df, arguments.nullValue, statistic, pValue);
    result(1) = statistic;
    result(2) = pValue;
    return result;
} catch (...) {
    BmRethrowWithCallpath("testStatistic()", kClass, BmStdConversion::Announce);
}

ColumnVector CommonMath::testAndConfidenceInterval(bool useZ, const IntervalArguments& arguments)
try {
    const double estimate = arguments.estimate, SE = arguments.SE, df = arguments.df, alpha = arguments.alpha,
                 nullValue = arguments.nullValue;
    const double z = normalQuantile(1.0 - alpha * 0.5, 0.0, 1.0);
    double statistic = 0.0, pValue = 0.0;
    statisticAndPValue(useZ, estimate, SE, df, nullValue, statistic, pValue);
    // Each tail gets half of alpha, so alpha = 0.05 asks for the 0.975 quantile.
    const double c = useZ ? z : tQuantile(1.0 - alpha * 0.5, df);
    const double lower = estimate - c * SE;
    const double upper = c * SE + estimate;
    // Decided from the interval, not from the p-value. The comparisons are strict, so a null value
    // exactly on a bound is not rejected, and NaN bounds give 0.
    const double reject = (lower > nullValue || nullValue > upper) ? 1.0 : 0.0;
    ColumnVector result(9);
    result(1) = estimate;
    result(2) = SE;
    result(3) = statistic;
    result(4) = pValue;
    result(5) = lower;
    result(6) = upper;
    result(7) = reject;
    result(8) = df;
    result(9) = alpha;
    return result;
} catch (...) {
    BmRethrowWithCallpath("testAndConfidenceInterval()", kClass, BmStdConversion::Announce);
}

// The position is 1-based and the first of equal minima wins: 3, 1, 1 gives position 2. An empty
// vector returns before position is written, so the caller's value stays.
double CommonMath::minWithIndex(const ColumnVector& x, int32_t& position)
try {
    const int32_t n = x.Nrows();
    if (n <= 0) return -kInfinity;
    double best = x(1);
    position = 1;
    for (int32_t i = 2; i <= n; ++i) {
        if (x(i) < best) {
            best = x(i);
            position = i;
        }
    }
    return best;
} catch (BmException& e) {
    // Caught by reference and rethrown with a bare throw, so the added entry travels on with the
    // same exception object.
    e.AddCallpath("minWithIndex()", kClass);
    throw;
}

double CommonMath::maxWithIndex(const ColumnVector& x, int32_t& position)
try {
    const int32_t n = x.Nrows();
    if (n <= 0) return -kInfinity;
    double best = x(1);
    position = 1;
    for (int32_t i = 2; i <= n; ++i) {
        // The strict comparison keeps the first of equal maxima.
        if (x(i) > best) {
            best = x(i);
            position = i;
        }
    }
    return best;
} catch (BmException& e) {
    e.AddCallpath("maxWithIndex()", kClass);
    throw;
}

double CommonMath::minOfVectors(const OneDimensionArray<ColumnVector>& vectors)
try {
    const int32_t count = vectors.GetSize().GetDimension();
    if (count == 0) return -kInfinity;
    double best = vectors[0].Minimum();
    for (int32_t i = 1; i < count; ++i) {
        const double value = vectors[i].Minimum();
        if (value < best) best = value;
    }
    return best;
} catch (BmException& e) {
    e.AddCallpath("minOfVectors()", kClass);
    throw;
}

double CommonMath::maxOfVectors(const OneDimensionArray<ColumnVector>& vectors)
try {
    const int32_t count = vectors.GetSize().GetDimension();
    if (count == 0) return kInfinity;
    double best = vectors[0].Maximum();
    for (int32_t i = 1; i < count; ++i) {
        const double value = vectors[i].Maximum();
        if (value > best) best = value;
    }
    return best;
} catch (BmException& e) {
    e.AddCallpath("maxOfVectors()", kClass);
    throw;
}

int32_t CommonMath::minOfInts(const OneDimensionArray<int32_t>& values)
try {
    const int32_t count = values.GetSize().GetDimension();
    if (count == 0) BmException::Generate("An empty integer array has no minimum.", kClass);
    // A double holds every int32 exactly, so the comparisons and the cast back lose nothing.
    double best = values[0];
    for (int32_t i = 1; i < count; ++i) {
        if (values[i] < best) best = values[i];
    }
    return static_cast<int32_t>(best);
} catch (BmException& e) {
    e.AddCallpath("minOfInts()", kClass);
    throw;
}

int32_t CommonMath::maxOfInts(const OneDimensionArray<int32_t>& values)
try {
    const int32_t count = values.GetSize().GetDimension();
    if (count == 0) BmException::Generate("An empty integer array has no maximum.", kClass);
    double best = values[0];
    for (int32_t i = 1; i < count; ++i) {
        if (values[i] > best) best = values[i];
    }
    return static_cast<int32_t>(best);
} catch (BmException& e) {
    e.AddCallpath("maxOfInts()", kClass);
    throw;
}

// Makes two passes, first the mean and then the squared deviations, and divides by n - 1. For 2,
// 4, 6 the mean is 4, the squares add up to 8, and the result is sqrt(8 / 2) = 2.
double CommonMath::standardDeviation(const ColumnVector& x)
try {
    const int32_t n = x.Nrows();
    if (n <= 0) return 0.0;
    double sum = 0.0;
    for (int32_t i = 1; i <= n; ++i) sum += x(i);
    const double mean = sum / n;
    double S = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
        const double d = x(i) - mean;
        S += d * d;
    }
    // A single value would divide by zero; its sum of squares is used as it stands, which is 0 for
    // a finite value.
    const double variance = n > 1 ? S / (n - 1) : S;
    return std::sqrt(variance);
} catch (BmException& e) {
    e.AddCallpath("standardDeviation()", kClass);
    throw;
}

// Adds up the smallest value seen so far at each position: 3, 5, 2 gives 3 + 3 + 2 = 8.
double CommonMath::sumOfRunningMinima(const ColumnVector& x)
try {
    const int32_t n = x.Nrows();
    if (n <= 0) return 0.0;
    // The running minimum equals the minimum recomputed from the start for each k (a minimum
    // is exact), and the terms are added in the same order.
    double runningMin = x(1);
    double sum = x(1);
    for (int32_t k = 2; k <= n; ++k) {
        if (x(k) < runningMin) runningMin = x(k);
        sum += runningMin;
    }
    return sum;
} catch (BmException& e) {
    e.AddCallpath("sumOfRunningMinima()", kClass);
    throw;
}

double CommonMath::median(const ColumnVector& x)
try {
    const int32_t n = x.Nrows();
    if (n <= 0) return -kInfinity;
    // Sorting happens in place, so it needs a copy of the const argument.
    ColumnVector v(x);
    SortingFuns::sortColumnVector(v);
    // With five values this reads position 3; with four, the line below averages positions 2 and
    // 3.
    if (n % 2 == 1) return v((n + 1) / 2);
    return (v(n / 2) + v(n / 2 + 1)) * 0.5;
} catch (...) {
    BmRethrowWithCallpath("median()", kClass, BmStdConversion::Announce);
}

OneDimensionArray<int32_t> CommonMath::sortedInts(const OneDimensionArray<int32_t>& values)
try {
    const int32_t n = values.GetSize().GetDimension();
    OneDimensionArray<IndexedValues> pairs(n);
    // The values travel through heapSort as doubles, which represent each int32 exactly, so the
    // cast back returns the original integers.
    for (int32_t i = 0; i < n; ++i) pairs[i] = IndexedValues(i, static_cast<double>(values[i]));
    SortingFuns::heapSort(pairs);
    OneDimensionArray<int32_t> result(n);
    for (int32_t i = 0; i < n; ++i) result[i] = static_cast<int32_t>(pairs[i].dValue);
    return result;
} catch (...) {
    BmRethrowWithCallpath("sortedInts()", kClass, BmStdConversion::Announce);
}

// The observed statistic must be element 0, with the permuted ones after it. It is counted too, so
// without NaN the p-value is at least 1 / N. For 3, 1, 4, 3 three of the four values reach 3,
// giving 0.75.
void CommonMath::permutationPValue(const OneDimensionArray<double>& statistics, double level, double& pValue,
                                   bool& aboveLevel)
try {
    // Both outputs are set before the empty check, so they hold defined values even when that
    // check throws.
    pValue = 0.0;
    aboveLevel = false;
    const int32_t N = statistics.GetSize().GetDimension();
    if (N == 0) BmException::Generate("A permutation p-value needs at least the observed statistic.", kClass);
    const double observed = statistics[0];
    int32_t atLeast = 0;
    for (int32_t i = 0; i < N; ++i) {
        if (statistics[i] >= observed) ++atLeast;
    }
    pValue = static_cast<double>(atLeast) / N;
    // Strict, so a p-value equal to the level does not count as above it.
    aboveLevel = pValue > level;
} catch (BmException& e) {
    e.AddCallpath("permutationPValue()", kClass);
    throw;
}
