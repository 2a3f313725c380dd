// Speed of the all-k action's search over all grid combinations: 30 annual points, 4 bendmarks, 10,000 responses.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "models/BaseBMRegModel.h"
#include "models/ForAllBendMkAction.h"
#include "stats/MatrixOperation.h"
#include "stats/MersenneTwister.h"

namespace {

// Measures one findTheBestTau call of ForAllBendMkAction on synthetic data. Fixture generates the
// series and its extra responses, lets a BaseBMRegModel derive the matrices and grid from them,
// and keeps the results for the search. The benchmark builds the fixture once, before timing, and
// then repeats the search with fresh results.
constexpr int32_t kPoints = 30;
constexpr int32_t kBendmarks = 4;

struct Fixture {
    BendMkActionData data;
    BaseBMRegModel_FittingData fd;
    GridPoints grid;

    explicit Fixture(int32_t responses)
    {
        data.capcvX.initialize(1);
        data.capcvY.initialize(1);
        ColumnVector& x = data.capcvX[0];
        ColumnVector& y = data.capcvY[0];
        x.ReSize(kPoints);
        y.ReSize(kPoints);
        MersenneTwister mt;
        mt.SetSeed(2026);
        // The slope is 0.05 at first, then -0.03 after 8, 0.03 after 15 and -0.01 after 22: three
        // changes, while the search places four.
        auto mean = [](double t) {
            return 2.0 + 0.05 * t - 0.08 * std::max(0.0, t - 8.0) + 0.06 * std::max(0.0, t - 15.0) -
                   0.04 * std::max(0.0, t - 22.0);
        };
        for (int32_t i = 1; i <= kPoints; ++i) {
            x(i) = i - 1;
            y(i) = mean(i - 1) + 0.02 * (mt.Generate() - 0.5);
        }
        // Slot 0 is left unsized and the loop starts at 1, because the observed series is held
        // separately in data.capcvY[0].
        OneDimensionArray<ColumnVector> extra(responses);
        for (int32_t r = 1; r < responses; ++r) {
            extra[r].ReSize(kPoints);
            for (int32_t i = 1; i <= kPoints; ++i) extra[r](i) = mean(i - 1) + 0.02 * (mt.Generate() - 0.5);
        }
        // The identity is its own square root, so all four matrices can be the same and still
        // agree with each other.
        fd.mW = MatrixOperation::identityMatrix(kPoints);
        fd.mV = fd.mW;
        fd.mSqrtW = fd.mW;
        fd.mSqrtV = fd.mW;
        BaseBMRegModel model;
        // This call must follow the filling of data, extra and the weights, and come before the
        // grid is copied out of fd.
        model.prepare_BaseBMRegModel_FittingData(fd, data, extra, ColumnVector(), false, 1, 0, -1.0, 2, 2, 0, 0);
        grid.cvGrid = fd.cvGrid;
        grid.cvGridIndex = fd.cvGridIndex;
    }
};

// The second argument is the search width asked for: 2 lanes, or 0 for the
// widest the processor supports; the label names the width that ran.
void BM_AllKFindTheBestTau(benchmark::State& state)
{
    Fixture f(static_cast<int32_t>(state.range(0)));
    const ForAllBendMkAction action;
    BendMkActionOptions options;
    options.lSearchLanes = static_cast<int32_t>(state.range(1));
    BmString note;
    // This only finds the width for the label; the search itself gets the request through options.
    const int32_t lanes = BaseBMRegModel::searchLanesRunFor(options.lSearchLanes, note);
    std::string label = std::to_string(lanes) + " lanes";
    if (!note.GetIsEmpty()) label += std::string(" (") + note.GetCString() + ")";
    state.SetLabel(label);
    for (auto _ : state) {
        OneDimensionArray<BasicBendMkResults> results;
        action.findTheBestTau(f.data.capcvX, f.fd.capcvY, f.grid, options, kBendmarks, f.fd.lMBETA,
                              f.fd.mX0WX0, f.fd.mX0, f.fd.mX0WY, f.fd.capdYWY, results, f.fd.mW, nullptr);
        benchmark::DoNotOptimize(results[0].dSSE);
    }
}
BENCHMARK(BM_AllKFindTheBestTau)->Args({10000, 2})->Args({10000, 0})->ArgNames({"responses", "lanes"})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
