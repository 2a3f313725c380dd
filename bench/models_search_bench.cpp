// Speed of the bendmark location search: 30 annual points, 4 bendmarks, 10,000 response columns, at 2 lanes and at the widest.
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "models/BaseBMRegModel.h"
#include "stats/GeneralCombination.h"
#include "stats/MatrixOperation.h"
#include "stats/MersenneTwister.h"

namespace {

constexpr int32_t kPoints = 30;
constexpr int32_t kBendmarks = 4;

struct Fixture {
    BaseBMRegModel model;
    BendMkActionData data;
    BaseBMRegModel_FittingData fd;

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
        auto mean = [](double t) {
            return 2.0 + 0.05 * t - 0.08 * std::max(0.0, t - 8.0) + 0.06 * std::max(0.0, t - 15.0) -
                   0.04 * std::max(0.0, t - 22.0);
        };
        for (int32_t i = 1; i <= kPoints; ++i) {
            x(i) = i - 1;
            y(i) = mean(i - 1) + 0.02 * (mt.Generate() - 0.5);
        }
        OneDimensionArray<ColumnVector> extra;
        extra.initialize(responses);
        for (int32_t r = 1; r < responses; ++r) {
            extra[r].ReSize(kPoints);
            for (int32_t i = 1; i <= kPoints; ++i) extra[r](i) = mean(i - 1) + 0.02 * (mt.Generate() - 0.5);
        }
        fd.mW = MatrixOperation::identityMatrix(kPoints);
        fd.mV = fd.mW;
        fd.mSqrtW = fd.mW;
        fd.mSqrtV = fd.mW;
        model.prepare_BaseBMRegModel_FittingData(fd, data, extra, ColumnVector(), false, 1, 0, -1.0, 2, 2, 0, 0);
    }
};

// The second argument is the search width asked for: 2 lanes, or 0 for the
// widest the processor supports. The label names the width that ran (and why
// it differs from the one asked for), so the ratio of the two rows comes from
// one run on one machine.
void BM_FindTheBestTau(benchmark::State& state)
{
    Fixture f(static_cast<int32_t>(state.range(0)));
    const int32_t asked = static_cast<int32_t>(state.range(1));
    f.model.setSearchLanes(asked);
    BmString note;
    const int32_t lanes = BaseBMRegModel::searchLanesRunFor(asked, note);
    std::string label = std::to_string(lanes) + " lanes";
    if (!note.GetIsEmpty()) label += std::string(" (") + note.GetCString() + ")";
    state.SetLabel(label);
    for (auto _ : state) {
        BaseBMRegModel_ModelOutput out;
        f.model.findTheBestTau(out, f.data.capcvX, f.fd.capcvY, f.fd.cvGrid, f.fd.cvGridIndex, kBendmarks,
                               f.fd.lMBETA, 0.05, 0, f.fd.mW, f.fd.mX0WX0, f.fd.mX0, f.fd.mX0WY, f.fd.capdYWY, 0,
                               "NO", nullptr);
        benchmark::DoNotOptimize(out.cvRSS.Store());
    }
    state.counters["placements"] = 4845;
}
BENCHMARK(BM_FindTheBestTau)->Args({10000, 2})->Args({10000, 0})->ArgNames({"responses", "lanes"})->Unit(benchmark::kMillisecond);

// The same search written directly with the matrix layer: per placement the
// cross products picked with subMatrixByIndex, the generalized inverse, the
// coefficient matrix G X'WY for all responses and then the error sums.
void BM_StraightforwardSearch(benchmark::State& state)
{
    Fixture f(static_cast<int32_t>(state.range(0)));
    const int32_t R = f.fd.capcvY.GetSize().GetDimension();
    const int32_t lMBETA = f.fd.lMBETA;
    const int32_t pc = lMBETA + kBendmarks;
    OneDimensionArray<int32_t> allResponses;
    allResponses.initialize(R);
    for (int32_t r = 0; r < R; ++r) allResponses[r] = r + 1;
    for (auto _ : state) {
        std::vector<double> best(static_cast<size_t>(R), std::numeric_limits<double>::infinity());
        ColumnVector pos(kBendmarks);
        GeneralCombination::firstGridCombination(pos, f.fd.cvGridIndex);
        do {
            OneDimensionArray<int32_t> cols;
            cols.initialize(pc);
            for (int32_t j = 0; j < lMBETA; ++j) cols[j] = j + 1;
            for (int32_t j = 1; j <= kBendmarks; ++j) cols[lMBETA + j - 1] = lMBETA + static_cast<int32_t>(pos(j));
            const Matrix xwx = MatrixOperation::subMatrixByIndex(cols, cols, f.fd.mX0WX0);
            const Matrix xwy = MatrixOperation::subMatrixByIndex(cols, allResponses, f.fd.mX0WY);
            Matrix G;
            int16_t rank = 0;
            MatrixOperation::generalizedInverse(SymmetricMatrix(xwx), G, rank);
            const Matrix B = G * xwy;
            OneDimensionArray<int32_t> rows;
            rows.initialize(kPoints);
            for (int32_t n = 0; n < kPoints; ++n) rows[n] = n + 1;
            const Matrix X = MatrixOperation::subMatrixByIndex(rows, cols, f.fd.mX0);
            const ColumnVector r0 = f.fd.capcvY[0] - X * B.Column(1);
            const double sse0 = ((r0.t() * f.fd.mW) * r0)(1, 1);
            if (sse0 < best[0]) best[0] = sse0;
            for (int32_t r = 2; r <= R; ++r) {
                double s = 0.0;
                for (int32_t i = 1; i <= pc; ++i) s += B(i, r) * xwy(i, r);
                const double sse = f.fd.capdYWY[r - 1] - s;
                if (sse < best[static_cast<size_t>(r - 1)]) best[static_cast<size_t>(r - 1)] = sse;
            }
        } while (GeneralCombination::nextGridCombination(pos, f.fd.cvGridIndex));
        benchmark::DoNotOptimize(best.data());
    }
}
BENCHMARK(BM_StraightforwardSearch)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
