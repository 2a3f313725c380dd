// ForAllBendMkAction search over all grid combinations: the shared location kernel and the bendmark limits.
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

#include "models/BaseBMRegModel.h"
#include "models/ForAllBendMkAction.h"
#include "foundation/BmCallpath.h"
#include "models/detail/SearchKernel.h"


namespace {

const char* const kClass = "ForAllBendMkAction";

// Placeholders in order: name, rows, columns, wanted rows, wanted columns, as in "cvGrid is 5 x 1
// where 6 x 1 is needed." The same text is handed to checkedSearchInput, so its refusals need this
// argument order too.
const char* const kSizeRefusal = "%s is %d x %d where %d x %d is needed.";

void checkSize(int32_t rows, int32_t cols, int32_t wantRows, int32_t wantCols, const char* name)
{
    if (rows != wantRows || cols != wantCols)
        BmException::Generatef(kSizeRefusal, kClass, name, static_cast<int>(rows),
                               static_cast<int>(cols), static_cast<int>(wantRows), static_cast<int>(wantCols));
}

// One nonzero dimension is enough to count as present, so a 0 x 5 matrix is not passed over as
// absent: it goes on to the C x C check in checkedInputFor and is refused there.
bool hasAuxRows(const Matrix& aux) { return aux.Nrows() > 0 || aux.Ncols() > 0; }

// The checked input of the search: the sizes of every matrix, of the responses and of the blocks
// are refused in the search's own words, in this order.
bm_models_detail::LocationSearchInput checkedInputFor(const OneDimensionArray<ColumnVector>& capcvAllX,
                                                      const OneDimensionArray<ColumnVector>& capcvY,
                                                      const GridPoints& grid, const Matrix& aux, int32_t k,
                                                      int32_t lMBETA, bool hasJump, const Matrix& mX0WX0,
                                                      const Matrix& mX0, const Matrix& mX0WY,
                                                      const OneDimensionArray<double>& capdYWY, const Matrix& mW)
try {
    const int32_t R = capcvY.GetSize().GetDimension();
    // Response 0 sets the length the others are held to, so at least one response must exist; the
    // callers return before this point when there are none.
    const int32_t N = capcvY[0].Nrows();
    const int32_t L = grid.cvGridIndex.Nrows();
    // Width of the full design: the fixed columns, one column per grid candidate and one more for
    // a jump. With lMBETA 2, 50 candidates and a jump, C is 53.
    const int32_t C = lMBETA + L + (hasJump ? 1 : 0);
    if (lMBETA < 2)
        BmException::Generatef("lMBETA is %d; at least 2 fixed columns are needed", kClass, static_cast<int>(lMBETA));
    // L was counted on cvGridIndex; cvGrid has to match it because storeBestPlacement looks up
    // bendmark values in cvGrid by the same grid numbers.
    checkSize(grid.cvGrid.Nrows(), 1, L, 1, "cvGrid");
    bm_models_detail::LocationSearchInput in = bm_models_detail::checkedSearchInput(
        {N, C, R, L, k, lMBETA, hasJump}, mX0, mX0WX0, mX0WY, mW, capdYWY.GetPointer(), capcvY[0].Store(),
        grid.cvGridIndex, {kSizeRefusal, kClass});
    if (hasAuxRows(aux)) checkSize(aux.Nrows(), aux.Ncols(), C, C, "The auxiliary cross-product matrix");
    if (capdYWY.GetSize().GetDimension() != R)
        BmException::Generatef("capdYWY has %d values for %d responses.", kClass,
                               static_cast<int>(capdYWY.GetSize().GetDimension()), static_cast<int>(R));
    // Starts at 1 because N came from response 0; the message counts responses from 1, hence r +
    // 1.
    for (int32_t r = 1; r < R; ++r)
        if (capcvY[r].Nrows() != N)
            BmException::Generatef("Response %d has %d values where %d are needed.", kClass, static_cast<int>(r + 1),
                                   static_cast<int>(capcvY[r].Nrows()), static_cast<int>(N));
    // The blocks together must cover the response once: blocks of 10, 15 and 5 rows go with 30
    // values.
    int32_t blockRows = 0;
    for (int32_t b = 0; b < capcvAllX.GetSize().GetDimension(); ++b) blockRows += capcvAllX[b].Nrows();
    if (blockRows != N)
        BmException::Generatef("The blocks hold %d observations but the response has %d.", kClass,
                               static_cast<int>(blockRows), static_cast<int>(N));
    return in;
} catch (...) {
    BmRethrowWithCallpath("checkedInputFor()", kClass, BmStdConversion::Announce);
}

// The best placement of response 0: the design columns it picks, its coefficients, their cross
// products (and those of the auxiliary matrix, when there is one), the error profile and the bendmarks.
void storeBestPlacement(BasicBendMkResults& best, const bm_models_detail::LocationSearch& search,
                        const bm_models_detail::LocationSearchResult& found, const Matrix& mX0WX0, const Matrix& aux,
                        const ColumnVector& cvGrid, int32_t k, std::vector<int32_t>& columns)
try {
    const int32_t q = search.ColumnCount();
    const int32_t L = cvGrid.Nrows();
    const bool hasAux = hasAuxRows(aux);
    columns.assign(static_cast<size_t>(q), 0);
    // Turns the chosen grid numbers into column numbers of the full design, counted from 0. The
    // caller needs the same list afterwards for the fitted values.
    search.Columns(found.bestPos0.data(), columns.data());
    best.cvBetaDelta.ReSize(q);
    for (int32_t i = 0; i < q; ++i) best.cvBetaDelta(i + 1) = found.beta0[static_cast<size_t>(i)];
    best.mXWX.ReSize(q, q);
    if (hasAux) best.mAuxXWX.ReSize(q, q);
    // The cross products of the chosen model are picked out of the full matrices rather than
    // summed again from the observations. With columns {0, 1, 7}, entry (3, 2) is read from
    // mX0WX0(8, 2).
    for (int32_t a = 0; a < q; ++a)
        for (int32_t b = 0; b < q; ++b) {
            const int32_t ca = columns[static_cast<size_t>(a)] + 1;
            const int32_t cb = columns[static_cast<size_t>(b)] + 1;
            best.mXWX(a + 1, b + 1) = mX0WX0(ca, cb);
            if (hasAux) best.mAuxXWX(a + 1, b + 1) = aux(ca, cb);
        }
    best.mSSEProfile.ReSize(L, k);
    // The profile is a flat array, one run of k values per candidate: with k = 3, i = 2 and j = 1
    // read element 7 and fill mSSEProfile(3, 2).
    for (int32_t i = 0; i < L; ++i)
        for (int32_t j = 0; j < k; ++j)
            best.mSSEProfile(i + 1, j + 1) = found.profile[static_cast<size_t>(i) * static_cast<size_t>(k) + j];
    best.cvTau.ReSize(k);
    // The 0 in bestPos0 stands for response 0, not for counting from 0: its entries are grid
    // numbers from 1 and index cvGrid without a shift.
    for (int32_t j = 0; j < k; ++j) best.cvTau(j + 1) = cvGrid(found.bestPos0[static_cast<size_t>(j)]);
} catch (...) {
    BmRethrowWithCallpath("storeBestPlacement()", kClass, BmStdConversion::Announce);
}

}  // namespace

// Works from fields already in the record: lBMNum, lMBETA, dSSE, dBMSigLevel and mSSEProfile have
// to be set before the call. Without bendmarks mLimitsCI becomes 2 x 0.
void ForAllBendMkAction::calcBendmarkCIs(BasicBendMkResults& r, int32_t n, const ColumnVector& cvGrid)
try {
    const int32_t k = r.lBMNum > 0 ? r.lBMNum : 0;
    checkSize(r.mSSEProfile.Nrows(), r.mSSEProfile.Ncols(), cvGrid.Nrows(), k, "The SSE profile");
    // One rule for the bendmark limits of every search; that rule lays them
    // out one row per bendmark (lower, upper), this record 2 x k (upper, lower).
    Matrix limits;
    BaseBMRegModel::calcBendmarkCIs(limits, r.mSSEProfile, n, cvGrid, r.dSSE, r.lMBETA, k, r.dBMSigLevel);
    r.mLimitsCI.ReSize(2, k);
    // Transposes and swaps: a row (1.5, 2.5) of limits becomes the column (2.5, 1.5) of mLimitsCI.
    for (int32_t j = 1; j <= k; ++j) {
        r.mLimitsCI(1, j) = limits(j, 2);
        r.mLimitsCI(2, j) = limits(j, 1);
    }
} catch (...) {
    BmRethrowWithCallpath("calcBendmarkCIs()", kClass, BmStdConversion::Announce);
}

void ForAllBendMkAction::findTheBestTau(const OneDimensionArray<ColumnVector>& capcvAllX,
                                        const OneDimensionArray<ColumnVector>& capcvY, const GridPoints& grid,
                                        BendMkActionOptions options, int32_t lBMNum, int32_t lMBETA,
                                        const Matrix& mX0WX0, const Matrix& mX0, const Matrix& mX0WY,
                                        const OneDimensionArray<double>& capdYWY,
                                        OneDimensionArray<BasicBendMkResults>& results, const Matrix& mW,
                                        const BmProgressInterface* progress) const
{
    // The search's own call path step is put on by the form it forwards to.
    findTheBestTau(capcvAllX, capcvY, grid, options, lBMNum, lMBETA, mX0WX0, mX0, mX0WY, capdYWY, results, mW,
                   progress, nullptr);
}

namespace {

// The search of every response: response 0's record into best, every response's SSE into sse
// as soon as the search has them (a caller that keeps one record per response copies them
// even when a later step throws).
void searchEveryResponse(const OneDimensionArray<ColumnVector>& capcvAllX, const OneDimensionArray<ColumnVector>& capcvY,
                         const GridPoints& grid, const BendMkActionOptions& options, int32_t lBMNum, int32_t lMBETA,
                         const Matrix& mX0WX0, const Matrix& mX0, const Matrix& mX0WY,
                         const OneDimensionArray<double>& capdYWY, BasicBendMkResults& best, std::vector<double>& sse,
                         const Matrix& mW, const BmProgressInterface* progress, std::vector<int32_t>* bestPositions)
try {
    const double inf = std::numeric_limits<double>::infinity();
    const int32_t k = lBMNum > 0 ? lBMNum : 0;
    const int32_t R = capcvY.GetSize().GetDimension();
    const int32_t N = capcvY[0].Nrows();
    const int32_t L = grid.cvGridIndex.Nrows();
    const bool hasJump = options.lJumpModel != 0;
    // Counts and infinite SSEs are in place before the first check that can refuse, so after a
    // refusal the caller finds infinity for each response and not a value left from an earlier
    // run.
    best.lBMNum = k;
    best.lMBETA = lMBETA;
    best.dSSE = inf;
    sse.assign(static_cast<size_t>(R), inf);
    if (k > L)
        BmException::Generatef("no admissible placement of %d bendmarks on %d candidate locations", kClass,
                               static_cast<int>(k), static_cast<int>(L));

    // mExtraRows serves as the auxiliary matrix, which is why it is held to C x C and its picked
    // entries end up in mAuxXWX.
    bm_models_detail::LocationSearchInput in =
        checkedInputFor(capcvAllX, capcvY, grid, options.mExtraRows, k, lMBETA, hasJump, mX0WX0, mX0, mX0WY, capdYWY, mW);
    in.progress = progress;
    in.keepPerResponse = bestPositions != nullptr;
    in.lanes = options.lSearchLanes;
    // Response 0's profile gives its bendmark limits, here and in the calculator's tables, which
    // count no more fixed columns than lMBETA: their threshold is at most this one.
    in.profileRead = true;
    // With N = 30, lMBETA = 2 and k = 2 the second argument is 30 - 6 = 24: each bendmark takes
    // away two.
    in.profileLimitFactor = bm_models::bendmarkLimitFactor(k, N - (lMBETA + 2 * k), options.dBMSigLevel);
    // in.responses is a bare pointer into this vector, and its entries point into capcvY. The
    // vector is declared ahead of search so that it outlives it.
    std::vector<const double*> responses(static_cast<size_t>(R));
    for (int32_t r = 0; r < R; ++r) responses[static_cast<size_t>(r)] = capcvY[r].Store();
    in.responses = responses.data();
    bm_models_detail::LocationSearch search(in);
    bm_models_detail::LocationSearchResult found;
    search.Run(found);
    const int32_t q = search.ColumnCount();

    // Passing the count check above is not enough: the next-allowed numbers in cvGridIndex can
    // leave no room. Two candidates whose next number is 3 can take one bendmark but not two. The
    // SSEs are still infinite here.
    if (!found.admissible)
        BmException::Generatef("no admissible placement of %d bendmarks on %d candidate locations", kClass,
                               static_cast<int>(k), static_cast<int>(L));
    // Assigned before the exits below, so a cancelled search and one that fails for response 0
    // still hand back the SSEs and, when asked for, the positions.
    sse = found.ssePerResponse;
    best.dSSE = sse[0];
    if (bestPositions != nullptr) *bestPositions = found.bestPosPerResponse;
    // Callers discard a cancelled search; nothing more is worth computing.
    if (found.cancelled) return;
    // Tests response 0 alone, since the record filled in below is its record; the SSEs of the
    // other responses are not looked at.
    if (!found.improved0)
        BmException::Generatef("No placement of %d bendmarks gives a finite residual sum of squares (is a response "
                               "value not a number?)",
                               kClass, static_cast<int>(k));

    std::vector<int32_t> columns;
    // Has to come first: it fills columns for the fitted values and mSSEProfile for
    // calcBendmarkCIs.
    storeBestPlacement(best, search, found, mX0WX0, options.mExtraRows, grid.cvGrid, k, columns);
    // Fitted values and residuals with the kernel's own row sums.
    bm_models_detail::fittedInSearchOrder(capcvAllX, mX0, capcvY[0], columns, found.beta0, best.capcvPredY,
                                          best.capcvErrors);

    // calcBendmarkCIs reads the level from the record, so it is copied in before the call.
    best.dBMSigLevel = options.dBMSigLevel;
    ForAllBendMkAction::calcBendmarkCIs(best, N, grid.cvGrid);
    // The jump's coefficient is the last of the q. Of the nine entries, the first is the one
    // written here.
    if (hasJump) {
        best.cvJumpGammaInfo.ReSize(9);
        best.cvJumpGammaInfo(1) = best.cvBetaDelta(q);
    }
} catch (...) {
    // Reported under the public name, and the public forms add no step of their own, so the call
    // path shows findTheBestTau() once.
    BmRethrowWithCallpath("findTheBestTau()", kClass, BmStdConversion::Announce);
}

}  // namespace

// Record 0 gets the full result; the records of the other responses get the two counts and their
// SSE. With no responses, results and bestPositions stay as they were.
void ForAllBendMkAction::findTheBestTau(const OneDimensionArray<ColumnVector>& capcvAllX,
                                        const OneDimensionArray<ColumnVector>& capcvY, const GridPoints& grid,
                                        BendMkActionOptions options, int32_t lBMNum, int32_t lMBETA,
                                        const Matrix& mX0WX0, const Matrix& mX0, const Matrix& mX0WY,
                                        const OneDimensionArray<double>& capdYWY,
                                        OneDimensionArray<BasicBendMkResults>& results, const Matrix& mW,
                                        const BmProgressInterface* progress, std::vector<int32_t>* bestPositions) const
{
    const int32_t k = lBMNum > 0 ? lBMNum : 0;
    const int32_t R = capcvY.GetSize().GetDimension();
    if (R == 0) return;
    results.initialize(R);
    for (int32_t r = 0; r < R; ++r) {
        results[r].lBMNum = k;
        results[r].lMBETA = lMBETA;
        results[r].dSSE = std::numeric_limits<double>::infinity();
    }
    std::vector<double> sse;
    // Starts at 1 because the search writes results[0] itself. The bound on sse.size() covers an
    // exception thrown before sse was given its R entries.
    auto copySSEs = [&] {
        for (int32_t r = 1; r < R && static_cast<size_t>(r) < sse.size(); ++r) results[r].dSSE = sse[static_cast<size_t>(r)];
    };
    try {
        searchEveryResponse(capcvAllX, capcvY, grid, options, lBMNum, lMBETA, mX0WX0, mX0, mX0WY, capdYWY, results[0],
                            sse, mW, progress, bestPositions);
    } catch (...) {
        copySSEs();
        throw;
    }
    copySSEs();
}

// Writes straight into the caller's best and sse, so the SSEs are there after an exception without
// a copy step. With no responses sse comes back empty and best is untouched.
void ForAllBendMkAction::findTheBestTau(const OneDimensionArray<ColumnVector>& capcvAllX,
                                        const OneDimensionArray<ColumnVector>& capcvY, const GridPoints& grid,
                                        BendMkActionOptions options, int32_t lBMNum, int32_t lMBETA,
                                        const Matrix& mX0WX0, const Matrix& mX0, const Matrix& mX0WY,
                                        const OneDimensionArray<double>& capdYWY, BasicBendMkResults& best,
                                        std::vector<double>& sse, const Matrix& mW,
                                        const BmProgressInterface* progress) const
{
    sse.clear();
    if (capcvY.GetSize().GetDimension() == 0) return;
    searchEveryResponse(capcvAllX, capcvY, grid, options, lBMNum, lMBETA, mX0WX0, mX0, mX0WY, capdYWY, best, sse, mW,
                        progress, nullptr);
}
