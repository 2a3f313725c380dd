// Speed of the pruned location search beside the exhaustive one: permutation-test data sets of 30 and 47 annual points.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "models/BaseBMRegModel.h"
#include "models/SearchPath.h"
#include "stats/MatrixOperation.h"
#include "stats/MersenneTwister.h"

namespace {

// Log-rates with standard errors of 2 % on a line with slope changes after 8
// and 19 years; the data sets of a permutation test of 0 against k bendmarks:
// the straight-line fit plus its residuals in a shuffled order.
struct Fixture {
    BaseBMRegModel model;
    BendMkActionData data;
    BaseBMRegModel_FittingData fd;

    Fixture(int32_t points, int32_t responses)
    {
        data.capcvX.initialize(1);
        data.capcvY.initialize(1);
        ColumnVector& x = data.capcvX[0];
        ColumnVector& y = data.capcvY[0];
        x.ReSize(points);
        y.ReSize(points);
        MersenneTwister mt;
        mt.SetSeed(4747);
        for (int32_t i = 1; i <= points; ++i) {
            const double t = i - 1;
            x(i) = t;
            y(i) = std::log(50.0) + 0.03 * t - 0.07 * std::max(0.0, t - 8.0) + 0.06 * std::max(0.0, t - 19.0) +
                   0.02 * 1.7320508 * (2.0 * mt.Generate() - 1.0);
        }
        // The straight line by least squares, and its residuals.
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (int32_t i = 1; i <= points; ++i) {
            sx += x(i);
            sy += y(i);
            sxx += x(i) * x(i);
            sxy += x(i) * y(i);
        }
        const double b = (points * sxy - sx * sy) / (points * sxx - sx * sx);
        const double a = (sy - b * sx) / points;
        std::vector<double> res(static_cast<size_t>(points));
        for (int32_t i = 1; i <= points; ++i) res[static_cast<size_t>(i - 1)] = y(i) - (a + b * x(i));
        OneDimensionArray<ColumnVector> extra;
        extra.initialize(responses);
        for (int32_t r = 1; r < responses; ++r) {
            for (int32_t i = points - 1; i > 0; --i) {
                const int32_t j = static_cast<int32_t>(mt.Generate() * (i + 1)) % (i + 1);
                std::swap(res[static_cast<size_t>(i)], res[static_cast<size_t>(j)]);
            }
            extra[r].ReSize(points);
            for (int32_t i = 1; i <= points; ++i) extra[r](i) = a + b * x(i) + res[static_cast<size_t>(i - 1)];
        }
        fd.mW = MatrixOperation::identityMatrix(points);
        for (int32_t i = 1; i <= points; ++i) fd.mW(i, i) = 2500.0;
        fd.mV = fd.mW;
        fd.mSqrtW = fd.mW;
        fd.mSqrtV = fd.mW;
        model.prepare_BaseBMRegModel_FittingData(fd, data, extra, ColumnVector(), false, 1, 0, -1.0, 2, 2, 0, 0);
    }
};

// Arguments: points, bendmarks, responses, path (1 exhaustive, 2 pruned), whether response 0's
// profile is read (a fit of the data alone: one response, profile read).
void BM_PermutationSearch(benchmark::State& state)
{
    const int32_t points = static_cast<int32_t>(state.range(0));
    const int32_t k = static_cast<int32_t>(state.range(1));
    Fixture f(points, static_cast<int32_t>(state.range(2)));
    f.model.setSearchProfileRead(state.range(4) != 0);
    bm_models::setSearchPathOverride(static_cast<bm_models::SearchPath>(state.range(3)));
    for (auto _ : state) {
        BaseBMRegModel_ModelOutput out;
        f.model.findTheBestTau(out, f.data.capcvX, f.fd.capcvY, f.fd.cvGrid, f.fd.cvGridIndex, k, f.fd.lMBETA, 0.05, 0,
                               f.fd.mW, f.fd.mX0WX0, f.fd.mX0, f.fd.mX0WY, f.fd.capdYWY, 0, "NO", nullptr);
        benchmark::DoNotOptimize(out.cvRSS.Store());
    }
    bm_models::setSearchPathOverride(bm_models::SearchPath::Automatic);
}
BENCHMARK(BM_PermutationSearch)
    ->ArgsProduct({{47}, {3, 4, 5, 6, 7}, {4499}, {1, 2}, {0}})
    ->ArgsProduct({{47}, {5, 6, 7}, {1}, {1, 2}, {1}})
    ->ArgNames({"points", "k", "responses", "path", "profile"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
