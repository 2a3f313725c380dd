// Speed of the empirical-quantile limits: 30 annual points, models with 0..4 bendmarks, 10,000 resamples each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "models/BaseBMRegModel.h"
#include "stats/MatrixOperation.h"
#include "stats/MersenneTwister.h"

namespace {

// Times fitting and interval calculation together for a series of kPoints years. cohortInput()
// builds the data and weights once, outside the timing. Each iteration then goes through the
// models from 0 to 4 bendmarks, fits each one and passes the fit's estimates, predictions and
// errors to the AAPC and then the APC calculation. One reported time therefore covers five models.
constexpr int32_t kPoints = 30;
constexpr int32_t kResamples = 10000;

BaseBMRegModel_ModelInfo cohortInput()
{
    BaseBMRegModel_ModelInfo info;
    BendMkActionData& data = info.cBendMkActionData;
    data.capcvX.initialize(1);
    data.capcvY.initialize(1);
    ColumnVector& x = data.capcvX[0];
    ColumnVector& y = data.capcvY[0];
    x.ReSize(kPoints);
    y.ReSize(kPoints);
    MersenneTwister mt;
    mt.SetSeed(2027);
    for (int32_t i = 1; i <= kPoints; ++i) {
        // The years run from 1990 to 2019. The slope is 0.02 up to 2000, then -0.03, and 0.01
        // after 2010. The fixed seed gives the same noise in each run.
        const double t = 1990 + i - 1;
        x(i) = t;
        y(i) = 3.0 + 0.02 * (t - 1990) - 0.05 * std::max(0.0, t - 2000) + 0.04 * std::max(0.0, t - 2010) +
               0.03 * (mt.Generate() - 0.5);
    }
    // Identity weights treat all years alike, and since the identity is its own square root, the
    // four matrices agree.
    info.mW = MatrixOperation::identityMatrix(kPoints);
    info.mV = info.mW;
    info.mSqrtW = info.mW;
    info.mSqrtV = info.mW;
    info.lIndicatorModelType = 1;
    info.lIndicatorLogModel = 1;
    return info;
}

// Per model: the fit, then the AAPC of the whole range and the APCs of every
// segment by "EmpCDFQuantile", sharing one array of resampled fits.
void BM_EmpiricalQuantileLimitsAllModels(benchmark::State& state)
{
    BaseBMRegModel_ModelInfo info = cohortInput();
    for (auto _ : state) {
        for (int32_t k = 0; k <= 4; ++k) {
            // Only the bendmark count changes between fits; the rest of the input is reused.
            info.lBMNum = k;
            BaseBMRegModel model;
            BaseBMRegModel_ModelOutput fit;
            model.fit_BaseBMRegModel(fit, info, 0, "NO", nullptr);
            const BMMParameterResults& pr = fit.cBMMParameterResults;
            ClassesRandomFuns::RandomZeroToOne generator;
            // This must start empty for each k, since resampled fits belong to one model. It goes
            // to the AAPC call first and then to the APC call, so moving it out of the loop would
            // carry one model's fits into the next.
            OneDimensionArray<BaseBMRegModel_ModelOutput> resampled;
            ColumnVector range(2);
            // Vectors count from 1, so these are the first and last distinct years, 1990 and 2019.
            range(1) = fit.cvDistinctX(1);
            range(2) = fit.cvDistinctX(fit.cvDistinctX.Nrows());
            const ColumnVector aapc = model.calc_AAPC_MethodSet_Interface(
                generator, range, 1, k, pr.dDF, pr.capmGeneralParam, pr.cvBetaChPTParam, fit.cvDistinctX, fit.cvTau,
                pr.mCovBeta, 0.05, 0.05, 0.05, 0.05, 0.05, "EmpCDFQuantile", resampled, info.cBendMkActionData,
                info.mW, info.mV, info.mSqrtW, info.mSqrtV, "Identical", "Log", "GridSearch", 0, 0.0, 2, 2, 0,
                fit.capcvPredY, fit.capcvErrors, 10000.0, kResamples, fit.cvBetaDelta, fit.dRSS, fit.dDegreeFreedom, 1,
                0, k, 0, true, nullptr, "NO", "NO");
            OneDimensionArray<ColumnVector> tauResults;
            const OneDimensionArray<ColumnVector> apc = model.calc_APC_MethodSet_Interface(
                generator, range, 1, k, pr.dDF, pr.capmGeneralParam, pr.cvBetaChPTParam, fit.cvDistinctX, fit.cvTau,
                Matrix(), pr.mCovBeta, 0.05, 0.05, 0.05, 0.05, 0.05, "EmpCDFQuantile", tauResults, resampled,
                info.cBendMkActionData, info.mW, info.mV, info.mSqrtW, info.mSqrtV, "Identical", "Log", "GridSearch",
                0, 0.0, 2, 2, 0, fit.capcvPredY, fit.capcvErrors, 10000.0, kResamples, fit.cvBetaDelta, fit.dRSS,
                fit.dDegreeFreedom, 1, 0, k, nullptr, "NO", "NO");
            // Both results are handed to the benchmark library so that the compiler cannot drop
            // the work behind them.
            benchmark::DoNotOptimize(aapc.Store());
            benchmark::DoNotOptimize(apc.GetPointer());
        }
    }
}
// Each repetition runs the loop body once. The three repetitions show the spread that a single
// pass would hide.
BENCHMARK(BM_EmpiricalQuantileLimitsAllModels)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
