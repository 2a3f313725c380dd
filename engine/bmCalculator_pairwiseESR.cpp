// bmCalculator: the pairwise test of parallel trends with early-stopped selection tests and single-group fits refined by Hudson's method.
#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/bmCalculator.h"
#include "engine/bmCalculator_hudsonTables.h"
#include "engine/detail/bmSelectionSteps.h"
#include "foundation/BmCallpath.h"
#include "engine/detail/bmComparisonPair.h"
#include "results/bmCalcData.h"
#include "results/bmTable.h"
#include "session/bmSession.h"

using bm_engine_detail::CanStopWithin;
using bm_engine_detail::CompProgress;
using bm_engine_detail::SelectionStopper;
using bm_engine_detail::SequentialTests;

namespace {

// Row k + 1 of the stacked matrix, restricted to one group's columns, in row
// k + 1 of a group-sized matrix (the other rows are not read).
Matrix GroupRow(const Matrix& stacked, int32_t k, int32_t first, int32_t m)
{
    Matrix g(k + 1, m);
    g = 0.0;
    for (int32_t i = 1; i <= m; ++i) g(k + 1, i) = stacked(k + 1, first + i - 1);
    return g;
}

}  // namespace

// Differences from the comparison model: the restricted design is always the
// parallel one; its candidates have no points between observations; the
// selection tests run data set by data set and stop early by the session's
// table; and each group's fit of the comparison test is refined by Hudson's
// method on permuted data sets drawn for that group alone.
//
// Hudson's segment tables fit one intercept and one slope to every run of
// consecutive observations of one series. The stacked pair is not such a
// series (its x restarts at row n + 1 and the parallel design has two
// intercept columns, which the segment fits find singular), so the stacked
// restricted fits stay on the grid.
void bmCalculator::CompModESR(bmCalcData* pResult, BmProgressInterface* pProgress, int32_t maxK, int32_t /*iUnused*/)
try {
    if (pResult == nullptr) BmException::Generate("Null result passed to CompModESR.", "bmCalculator");
    ComparisonPair pr;
    StackComparisonPair(pr, 2, 0, maxK);
    const auto eEarly = static_cast<bmSession::EarlyStopping>(SessionInt(bmSession::EARLY_STOPPING));
    FitRestrictedModels(pr, *pResult, pProgress);

    const int32_t span = pr.kmax - pr.kmin;
    CompProgress prog{pProgress, span > 0 ? 2 * span + 3 : 1};
    if (pProgress != nullptr) pProgress->SetRange(0, span * pr.N);
    const bool bMethod4 = ChooseRestrictedModel(pr, *pResult);
    BmNullProgress quiet;
    if (pr.perfectK < 0 && pr.code == bmSession::SEL_PERMUTATION) {
        SetSeed(static_cast<uint32_t>(SessionInt(bmSession::RANDOM_SEED)));
        if (pProgress != nullptr) pProgress->SetPosition(0);
        const int32_t N = pr.N;
        int32_t k0 = pr.kmin;
        if (N > 1 && pr.kmin < pr.kmax) {
            // One table serves every test of the comparison.
            const EarlyStopper* pStopper = SelectionStopper(eEarly, pr.alpha, span);
            ColumnVector sseNull(N), sseAlt(N), sseSet(2);
            // Data set j of the stack: the observed responses for j = 1, else
            // column 2 next to them.
            auto fit = [&](int32_t j, int32_t k, ColumnVector& sse) {
                GridSearchComp(j == 1 ? 1 : 2, k, pr.taus, pr.summary, sseSet, pr.G, pr.mSSE, &quiet);
                sse(j) = sseSet(j == 1 ? 1 : 2);
                prog.Step();
            };
            auto test = [&](int32_t kNull, int32_t kAlt, double a, bmFTest& record, double& p) {
                sseNull = kSSEUnset;
                sseAlt = kSSEUnset;
                int32_t exceed = 1;
                int32_t last = 0;
                for (int32_t j = 1; j <= N && !prog.Cancelled(); ++j) {
                    if (j > 1) {
                        glCompPhase = 1;
                        PermuteComp(kNull, pr.Bblk, pr.fitted, pr.resid, 2);
                    }
                    fit(j, kNull, sseNull);
                    fit(j, kAlt, sseAlt);
                    if (j == 1)
                        FTestObs(&record, kNull, kAlt, sseNull, sseAlt);
                    else if (FTestPerm(&record, j, sseNull, sseAlt))
                        ++exceed;
                    last = j;
                    if (pStopper != nullptr && CanStopWithin(*pStopper, j, exceed)) break;
                }
                if (prog.Cancelled() || last == 0) return false;
                p = FTestComp(pr.kmax - kNull, kNull, kAlt, a, last, sseNull, sseAlt, &record);
                return true;
            };
            k0 = SequentialTests(*pResult, pr.kmin, pr.kmax, pr.alpha, pProgress, test);
        }
        pResult->SetBestFit(static_cast<int16_t>(k0));
    }

    // The comparison test.
    ColumnVector vR, vG1, vG2;
    const int32_t k = StartComparisonTest(pr, *pResult, maxK, bMethod4, vR, vG1, vG2, pProgress);
    prog.Step();
    const int32_t Np = vR.Nrows();
    for (int32_t group = 1; group <= 2 && !prog.Cancelled(); ++group) {
        const int32_t first = group == 1 ? 1 : pr.m + 1;
        Matrix A, Bi;
        const int32_t g = InstallComparisonGroup(pr, group, group == 1 ? pr.Y1 : pr.Y2, A, Bi);
        SetWeightFactors(A, Bi);
        bmUpperTriangularMatrix partitions(pr.m, pr.m);
        Partitions(partitions);
        bmQMatrix constraints(static_cast<int16_t>(k), pr.m, pr.nEnd, pr.nBetween);
        PrecomputeQ(k, partitions, constraints);
        // The group's own draws under its rows of the stacked restricted fit
        // (its fitted values, whitened residuals and weight factor): they are
        // not the data sets of the stacked fit, a known limit of this test.
        glCompPhase = 2;
        PermuteComp(k, group == 1 ? pr.B1 : pr.B2, GroupRow(pr.fitted, k, first, pr.m),
                    GroupRow(pr.resid, k, first, pr.m), Np);
        const Matrix sets = *gpmY;
        ColumnVector& sse = group == 1 ? vG1 : vG2;
        ColumnVector locations, param;
        for (int32_t p = 1; p <= Np && !prog.Cancelled(); ++p) {
            // Hudson's tables read the observed series in column 1 and data set p in column 2.
            Matrix Y = sets.Column(1);
            if (p > 1) Y |= sets.Column(p);
            *gpmY = Y;
            PartitionSSEs(partitions, p);
            if (p == 1)
                GridSearchComp(1, k, locations, param, sse, g, pr.mSSE, &quiet);
            else
                GridSearchForHudsons(p, k, param, sse, g, &quiet);
            Hudsons(p, k, partitions, constraints, locations, param, sse);
        }
        prog.Step();
    }
    FinishComparisonTest(pr, *pResult, k, vR, vG1, vG2, pProgress);
} catch (...) {
    BmRethrowWithCallpath("CompModESR()", "bmCalculator", BmStdConversion::Calculator);
}
