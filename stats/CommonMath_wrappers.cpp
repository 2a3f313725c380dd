// CommonMath: the distribution wrappers, which turn every failure into -1e30 and never throw.
#include "stats/CommonMath.h"

#include "stats/StatClass.h"

// Each wrapper checks its arguments in a fixed order and gives the failure value at the
// first failed check; the comparisons are written so that a not-a-number argument fails.

double CommonMath::fQuantile(double probability, int32_t dfNumerator, int32_t dfDenominator)
{
    if (!(probability > 0.0) || !(probability < 1.0) || dfNumerator <= 0 || dfDenominator <= 0) return kFailure;
    try {
        StatClass distribution;
        int32_t which = 2, status = 0;
        double p = probability, q = 1.0 - probability, f = 0.0, bound = 0.0;
        double dfn = dfNumerator, dfd = dfDenominator;
        distribution.cdff(which, p, q, f, dfn, dfd, status, bound);
        return status == 0 ? f : kFailure;
    } catch (...) {
        return kFailure;
    }
}

double CommonMath::fUpperTailProb(double f, int32_t dfNumerator, int32_t dfDenominator)
{
    if (!(f >= 0.0) || dfNumerator <= 0 || dfDenominator <= 0) return kFailure;
    // An F statistic of 0 is exceeded with certainty: p-value 1, not a failure that callers
    // comparing p <= alpha could take for a rejection.
    if (f == 0.0) return 1.0;
    try {
        StatClass distribution;
        int32_t which = 1, status = 0;
        double p = 0.0, q = 0.0, fValue = f, bound = 0.0;
        double dfn = dfNumerator, dfd = dfDenominator;
        distribution.cdff(which, p, q, fValue, dfn, dfd, status, bound);
        return status == 0 ? q : kFailure;
    } catch (...) {
        return kFailure;
    }
}

double CommonMath::normalQuantile(double probability, double mean, double sd)
{
    if (!(probability > 0.0) || !(probability < 1.0) || !(sd > 0.0)) return kFailure;
    int32_t which = 2, status = 0;
    double p = probability, q = 1.0 - probability, x = 0.0, m = mean, s = sd, bound = 0.0;
    StatClass::cdfnor(which, p, q, x, m, s, status, bound);
    return status == 0 ? x : kFailure;
}

double CommonMath::normalCDF(double x, double mean, double sd)
{
    if (!(x >= 0.0) || !(sd > 0.0)) return kFailure;
    int32_t which = 1, status = 0;
    double p = 0.0, q = 0.0, xValue = x, m = mean, s = sd, bound = 0.0;
    StatClass::cdfnor(which, p, q, xValue, m, s, status, bound);
    return status == 0 ? p : kFailure;
}

double CommonMath::tQuantile(double probability, double df)
{
    if (!(probability > 0.0) || !(probability < 1.0) || !(df > 0.0)) return kFailure;
    try {
        StatClass distribution;
        int32_t which = 2, status = 0;
        double p = probability, q = 1.0 - probability, t = 0.0, dfValue = df, bound = 0.0;
        distribution.cdft(which, p, q, t, dfValue, status, bound);
        return status == 0 ? t : kFailure;
    } catch (...) {
        return kFailure;
    }
}

double CommonMath::tCDF(double t, double df)
{
    if (!(t >= 0.0) || !(df > 0.0)) return kFailure;
    try {
        StatClass distribution;
        int32_t which = 1, status = 0;
        double p = 0.0, q = 0.0, tValue = t, dfValue = df, bound = 0.0;
        distribution.cdft(which, p, q, tValue, dfValue, status, bound);
        return status == 0 ? p : kFailure;
    } catch (...) {
        return kFailure;
    }
}
