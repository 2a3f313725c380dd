// SyntheticCohort: one cohort of annual log-rates with two slope changes, the same numbers on every run, for the engine benchmarks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/BmMatrix.h"
#include "stats/MersenneTwister.h"

// n annual log-rates from firstYear on with slope changes at a third and at two
// thirds of the span, noise of about 2 % and standard errors to match; the
// generator's seed fixes the numbers.
struct SyntheticCohort {
    Matrix X, Y, SE;
    ColumnVector w;
    SyntheticCohort(int32_t n, double firstYear, uint32_t seed) : X(n, 2), Y(n, 1), SE(n, 1), w(n)
    {
        MersenneTwister mt;
        mt.SetSeed(seed);
        const double b1 = firstYear + n / 3;
        const double b2 = firstYear + (2 * n) / 3;
        for (int32_t i = 1; i <= n; ++i) {
            const double year = firstYear + i - 1;
            const double logRate = std::log(50.0) + 0.03 * (year - firstYear) - 0.07 * std::max(0.0, year - b1) +
                                   0.06 * std::max(0.0, year - b2);
            const double se = 0.02;
            const double noise = se * 1.7320508 * (2.0 * mt.Generate() - 1.0);
            X(i, 1) = 1.0;
            X(i, 2) = year;
            Y(i, 1) = logRate + noise;
            SE(i, 1) = se;
            w(i) = 1.0 / (se * se);
        }
    }
};
