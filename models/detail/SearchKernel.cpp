// SearchKernel: placement enumeration, the LDL' generalized inverse and the per-response error sums.
#include "models/detail/SearchKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include <unistd.h>

#include "foundation/BmException.h"
#include "models/detail/SearchKernelScan.h"
#include "stats/GeneralCombination.h"

namespace bm_models_detail {

namespace {

// Cells only ever go down by a strict minimum, so one still at 1e50 after a run marks a grid
// number at which no placement lowered it.
constexpr double kProfileUnvisited = 1e50;

// Placements factorised before their responses are scanned: enough that the
// responses of a block are reused from the cache, few enough that the
// batch's inverses stay small.
constexpr int32_t kBatchValues = 2304;  // 64 placements of 6 columns
constexpr int32_t kMaxBatch = 64;
// The block of responses is sized to half the L2 cache when the system does
// not tell its size: 512 KiB per core is a common size.
constexpr long kDefaultL2 = 512L * 1024L;

// The widest set is tested first, because a processor with AVX-512F normally reports AVX2 as well
// and would otherwise stop at 4. On other architectures the tests are compiled out and 2 is the
// answer.
int32_t detectWidestLanes()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return 8;
    if (__builtin_cpu_supports("avx2")) return 4;
#endif
    return 2;
}

const char* lanesInstructionSet(int32_t lanes)
{
    return lanes == 8 ? "AVX-512F" : lanes == 4 ? "AVX2" : "SSE2";
}

long levelTwoCacheBytes()
{
    // sysconf gives 0 or -1 where the size is unknown, so only a positive answer is used.
    const long l2 = sysconf(_SC_LEVEL2_CACHE_SIZE);
    return l2 > 0 ? l2 : kDefaultL2;
}

// With C = 21 and an L2 cache of 512 KiB, a response takes 24 doubles or 192 bytes; half the cache
// holds 1365 of them, rounded down to 1360.
int32_t defaultResponseBlock(int32_t C)
{
    // Asked once; a function-local static is initialised thread-safely.
    static const long l2 = levelTwoCacheBytes();
    // Per response: its C rows of X'WY, its y'Wy, its best SSE and placement.
    const long perResponse = (static_cast<long>(C) + 3L) * static_cast<long>(sizeof(double));
    long block = (l2 / 2) / perResponse;
    // 16 is a multiple of each scan width, so a whole block splits into full vectors.
    block -= block % 16;
    // The floor of 64 keeps a wide design or a small cache from giving a tiny or zero block, and
    // the cap of 2^30 keeps the cast to int32_t in range.
    return static_cast<int32_t>(std::max(64L, std::min(block, static_cast<long>(1) << 30)));
}

}  // namespace

int32_t widestSearchLanes()
{
    // Worked out once; a function-local static is initialised thread-safely.
    static const int32_t widest = detectWidestLanes();
    return widest;
}

// A width of 0 is false here: it is a request that resolveSearchLanes() turns into a width, not a
// width itself.
bool searchLanesSupported(int32_t lanes)
{
    return (lanes == 2 || lanes == 4 || lanes == 8) && lanes <= widestSearchLanes();
}

// A request narrower than the processor's widest is honoured as it stands. Asking for 8 where the
// widest is 4 returns 4 and fills note; asking for 0 there also returns 4 but leaves note empty,
// since nothing was replaced.
int32_t resolveSearchLanes(int32_t lanes, std::string& note)
{
    note.clear();
    if (lanes != 0 && lanes != 2 && lanes != 4 && lanes != 8)
        BmGenerateExceptionf("The search width of %d lanes is not one of 2, 4 and 8 (or 0 for the widest available)",
                             "resolveSearchLanes()", static_cast<int>(lanes));
    const int32_t widest = widestSearchLanes();
    if (lanes == 0) return widest;
    if (lanes <= widest) return lanes;
    note = "This processor lacks ";
    note += lanesInstructionSet(lanes);
    note += ": the search runs " + std::to_string(widest) + " lanes (" + lanesInstructionSet(widest) +
            ") in place of " + std::to_string(lanes);
    return widest;
}

// The decomposition and the inverse share G. After the first loop the diagonal holds 1/d, the part
// below it holds L, and the part above it holds L' scaled by the pivots. For A = [4 2; 2 3] the
// pivots are 4 and 2 and L(2,1) is 0.5; the backward sweep then gives 0.5, -0.25 and 0.375, that
// is G = [0.375 -0.25; -0.25 0.5].
bool ldlGeneralizedInverse(const double* A, int32_t n, double* G, int32_t& rank)
{
    double* W = G;
    for (int32_t i = 0; i < n * n; ++i) W[i] = 0.0;
    rank = 0;
    bool failed = false;
    for (int32_t i = 0; i < n && !failed; ++i) {
        const double a = A[i * n + i];
        double d = a;
        for (int32_t k = 0; k < i; ++k) d -= W[i * n + k] * W[k * n + i];
        // This test must come before the one for a negative pivot. With A(i,i) = 100 a reduced
        // value of -1e-9 lies within 1e-6 of zero, so the column counts as dependent on earlier
        // ones and is dropped instead of stopping the work.
        if (a * 1e-8 > std::fabs(d) || a == 0.0) {
            // Earlier pivots have already written into this row and column. Clearing both makes
            // every later sum that passes through i add nothing, which is what leaves row and
            // column i of G at 0.
            for (int32_t j = 0; j < n; ++j) {
                W[i * n + j] = 0.0;
                W[j * n + i] = 0.0;
            }
            continue;
        }
        if (d < 0.0) {
            failed = true;
            break;
        }
        ++rank;
        const double inv = 1.0 / d;
        W[i * n + i] = inv;
        for (int32_t j = i + 1; j < n; ++j) {
            double t = A[i * n + j];
            // Each product is an L entry times a pivot-scaled entry, so no pivot has to be
            // multiplied in again.
            for (int32_t k = 0; k < i; ++k) t -= W[k * n + i] * W[j * n + k];
            W[i * n + j] = t;
            W[j * n + i] = inv * t;
        }
    }
    if (failed) return false;
    // The sweep below solves G = inv(D) inv(L) + (I - L') G. Above the diagonal inv(D) inv(L) is
    // 0, so the scaled entries left there have to go; the 1/d on the diagonal are already the
    // right start.
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = r + 1; c < n; ++c) W[r * n + c] = 0.0;
    // Columns run from the last to the first and rows upwards, so each entry of G read here is
    // final: those lower in the same column and those in columns further right. W[c * n + u]
    // stands for G(u,c) by symmetry, as the part below the diagonal still holds L.
    for (int32_t c = n - 1; c >= 0; --c) {
        for (int32_t r = c; r >= 0; --r) {
            double v = W[r * n + c];
            for (int32_t t = r + 1; t <= c; ++t) v -= W[t * n + c] * W[t * n + r];
            for (int32_t u = c + 1; u < n; ++u) v -= W[c * n + u] * W[u * n + r];
            W[r * n + c] = v;
        }
    }
    // The mirror image is written last because the sweep reads L from below the diagonal until its
    // final step.
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = a + 1; b < n; ++b) W[b * n + a] = W[a * n + b];
    return true;
}

// The input struct is copied but its arrays are not, so they must outlive this object. Coverage
// and cuts left null are looked up here, on the constructing thread; RunInParts() copies the
// completed input, so its parts report to the same coverage even when they run on a helper.
LocationSearch::LocationSearch(const LocationSearchInput& input) : m_in(input)
{
    if (!m_in.coverage) m_in.coverage = bm_models::searchCoverageOfThisThread();
    if (!m_in.cuts) {
        const std::vector<double>* cuts = bm_models::searchCutsOfThisThread();
        // Cuts set on the thread for a search of another number of responses are ignored, since
        // they are matched to responses by index.
        if (cuts && cuts->size() == static_cast<size_t>(m_in.R)) m_in.cuts = cuts;
    }
    m_pc = m_in.lMBETA + m_in.k + (m_in.hasJump ? 1 : 0);
    // ScanBatch() keeps its row pointers in an array of kMaxColumns entries, so a wider design has
    // to stop here.
    if (m_pc > kMaxColumns)
        BmGenerateExceptionf("The design of %d columns (fixed columns, bendmarks and jump) exceeds the limit of %d",
                             "LocationSearch()", static_cast<int>(m_pc), static_cast<int>(kMaxColumns));
    const int32_t N = m_in.N;
    // The nonzero entries of column j of W lie from m_wStart[j] up to but not including m_wStart[j
    // + 1]. A diagonal W leaves one entry per column, which cuts the weighting in ResidualSSE()
    // from N * N products to N.
    m_wStart.assign(static_cast<size_t>(N) + 1, 0);
    for (int32_t j = 0; j < N; ++j) {
        m_wStart[static_cast<size_t>(j)] = static_cast<int32_t>(m_wRow.size());
        for (int32_t i = 0; i < N; ++i) {
            const double w = m_in.mW[static_cast<size_t>(i) * static_cast<size_t>(N) + static_cast<size_t>(j)];
            if (w != 0.0) {
                m_wRow.push_back(i);
                m_wValue.push_back(w);
            }
        }
    }
    m_wStart[static_cast<size_t>(N)] = static_cast<int32_t>(m_wRow.size());

    m_lanes = resolveSearchLanes(m_in.lanes, m_lanesNote);
    // The scan is chosen by the resolved width and not by the one asked for, so instructions the
    // processor lacks are not reached.
    m_scan = m_lanes == 8 ? &scanResponsesLanes8 : m_lanes == 4 ? &scanResponsesLanes4 : &scanResponsesLanes2;
    if (m_in.responseBlock < 0)
        BmGenerateExceptionf("The response block of %d columns is negative", "LocationSearch()",
                             static_cast<int>(m_in.responseBlock));
    m_block = m_in.responseBlock > 0 ? m_in.responseBlock : defaultResponseBlock(m_in.C);
}

// The order is fixed columns, bendmarks, jump, and the coefficients come out in the same order.
// With lMBETA = 2, L = 10, a jump and positions 3 and 7 the columns are 0, 1, 4, 8 and 12.
void LocationSearch::Columns(const int32_t* pos, int32_t* columns) const
{
    int32_t c = 0;
    for (int32_t j = 0; j < m_in.lMBETA; ++j) columns[c++] = j;
    for (int32_t j = 0; j < m_in.k; ++j) columns[c++] = m_in.lMBETA + pos[j] - 1;
    if (m_in.hasJump) columns[c++] = m_in.lMBETA + m_in.L;
}

// X'WX of a placement is picked out of the cross products of the full candidate design, so the
// cost depends on the number of columns and not on the number of observations.
void LocationSearch::Factorise(const int32_t* columns, double* xwx, double* g) const
{
    const int32_t pc = m_pc;
    const size_t C = static_cast<size_t>(m_in.C);
    for (int32_t a = 0; a < pc; ++a) {
        const double* row = m_in.mX0WX0 + static_cast<size_t>(columns[a]) * C;
        for (int32_t b = 0; b < pc; ++b) xwx[a * pc + b] = row[columns[b]];
    }
    int32_t rank = 0;
    // A negative pivot leaves the partial work matrix in g; the search uses it
    // as it stands, as it does for every other placement.
    (void)ldlGeneralizedInverse(xwx, pc, g, rank);
}

// Serves response 0 alone, as it reads y0. Residuals are completed first because the weighted sum
// for each column of W may need the residual of any row.
double LocationSearch::ResidualSSE(const int32_t* columns, const double* beta, double* residual) const
{
    const int32_t N = m_in.N;
    const int32_t pc = m_pc;
    const size_t C = static_cast<size_t>(m_in.C);
    for (int32_t n = 0; n < N; ++n) {
        const double* xrow = m_in.mX0 + static_cast<size_t>(n) * C;
        double fitted = 0.0;
        for (int32_t a = 0; a < pc; ++a) fitted += xrow[columns[a]] * beta[a];
        residual[n] = m_in.y0[n] - fitted;
    }
    double sse = 0.0;
    for (int32_t j = 0; j < N; ++j) {
        double t = 0.0;
        for (int32_t e = m_wStart[static_cast<size_t>(j)]; e < m_wStart[static_cast<size_t>(j) + 1]; ++e)
            t += residual[m_wRow[static_cast<size_t>(e)]] * m_wValue[static_cast<size_t>(e)];
        sse += t * residual[j];
    }
    return sse;
}

namespace {

void checkSearchSize(const Matrix& m, int32_t wantRows, int32_t wantCols, const char* name,
                     const SearchSizeRefusal& refusal)
{
    if (m.Nrows() != wantRows || m.Ncols() != wantCols)
        BmException::Generatef(refusal.format, refusal.source, name, static_cast<int>(m.Nrows()),
                               static_cast<int>(m.Ncols()), static_cast<int>(wantRows), static_cast<int>(wantCols));
}

}  // namespace

// Only the four matrices carry sizes that can be checked. dYWY must hold R values and y0 N values
// on the caller's word, and all the arrays, with cvGridIndex, are kept as pointers that have to
// stay valid while the search is used.
LocationSearchInput checkedSearchInput(const SearchShape& shape, const Matrix& mX0, const Matrix& mX0WX0,
                                       const Matrix& mX0WY, const Matrix& mW, const double* dYWY, const double* y0,
                                       const ColumnVector& cvGridIndex, const SearchSizeRefusal& refusal)
{
    checkSearchSize(mX0, shape.N, shape.C, "mX0", refusal);
    checkSearchSize(mX0WX0, shape.C, shape.C, "mX0WX0", refusal);
    checkSearchSize(mX0WY, shape.C, shape.R, "mX0WY", refusal);
    checkSearchSize(mW, shape.N, shape.N, "mW", refusal);
    LocationSearchInput in;
    in.N = shape.N;
    in.C = shape.C;
    in.R = shape.R;
    in.L = shape.L;
    in.k = shape.k;
    in.lMBETA = shape.lMBETA;
    in.hasJump = shape.hasJump;
    in.mX0 = mX0.Store();
    in.mX0WX0 = mX0WX0.Store();
    in.mX0WY = mX0WY.Store();
    in.dYWY = dYWY;
    in.y0 = y0;
    in.mW = mW.Store();
    in.cvGridIndex = &cvGridIndex;
    return in;
}

// The row counter runs on from one group to the next, so the rows of mX0 and y0 must be the groups
// stacked in the order of capcvAllX. Groups of 5 and 4 observations use rows 0 to 4 and 5 to 8.
void fittedInSearchOrder(const OneDimensionArray<ColumnVector>& capcvAllX, const Matrix& mX0, const ColumnVector& y0,
                         const std::vector<int32_t>& columns, const std::vector<double>& beta,
                         OneDimensionArray<ColumnVector>& pred, OneDimensionArray<ColumnVector>& errors)
{
    const int32_t pc = static_cast<int32_t>(columns.size());
    const int32_t G = capcvAllX.GetSize().GetDimension();
    pred.initialize(G);
    errors.initialize(G);
    const int32_t C = mX0.Ncols();
    const double* X0 = mX0.Store();
    int32_t row = 0;
    for (int32_t g = 0; g < G; ++g) {
        const int32_t ng = capcvAllX[g].Nrows();
        ColumnVector& fittedValues = pred[g];
        ColumnVector& residuals = errors[g];
        fittedValues.ReSize(ng);
        residuals.ReSize(ng);
        for (int32_t i = 1; i <= ng; ++i, ++row) {
            const double* xrow = X0 + static_cast<size_t>(row) * static_cast<size_t>(C);
            double fitted = 0.0;
            for (int32_t a = 0; a < pc; ++a) fitted += xrow[columns[static_cast<size_t>(a)]] * beta[static_cast<size_t>(a)];
            fittedValues(i) = fitted;
            residuals(i) = y0(row + 1) - fitted;
        }
    }
}

// Allocates and factorises anew on each call, so it suits a single chosen placement and not a loop
// over many. beta needs room for ColumnCount() values.
void LocationSearch::Coefficients(const int32_t* pos, int32_t r, double* beta) const
{
    const int32_t pc = m_pc;
    std::vector<int32_t> columns(static_cast<size_t>(pc));
    std::vector<double> xwx(static_cast<size_t>(pc) * static_cast<size_t>(pc));
    std::vector<double> g(xwx.size());
    Columns(pos, columns.data());
    Factorise(columns.data(), xwx.data(), g.data());
    Solve(columns.data(), g.data(), r, beta);
}

// X'WY is stored row by row with one column per response, so response r of a design column sits at
// that column's row start plus r.
void LocationSearch::Solve(const int32_t* columns, const double* g, int32_t r, double* beta) const
{
    const int32_t pc = m_pc;
    const size_t R = static_cast<size_t>(m_in.R);
    for (int32_t i = 0; i < pc; ++i) {
        double b = 0.0;
        for (int32_t j = 0; j < pc; ++j)
            b += g[static_cast<size_t>(i * pc + j)] * m_in.mX0WY[static_cast<size_t>(columns[j]) * R + r];
        beta[i] = b;
    }
}

// beta is filled either way, but residual is written only on the default route through
// ResidualSSE().
double LocationSearch::ErrorSum0(const int32_t* columns, const double* g, double* beta, double* residual) const
{
    Solve(columns, g, 0, beta);
    if (!m_in.zeroByCrossProducts) return ResidualSSE(columns, beta, residual);
    // y'Wy - sum_i b_i (X'Wy)_i in index order, the other responses' arithmetic.
    const size_t R = static_cast<size_t>(m_in.R);
    double s = 0.0;
    for (int32_t i = 0; i < m_pc; ++i) s += beta[i] * m_in.mX0WY[static_cast<size_t>(columns[i]) * R];
    double sse = m_in.dYWY[0] - s;
    // Rounding can take a perfect fit slightly below zero: -4e-7 becomes 0, while -0.5 is returned
    // as it is.
    if (sse < 0.0 && std::fabs(sse) < 1e-06) sse = 0.0;
    return sse;
}

// Starts at response 1, because RunExhaustive() has already settled response 0 through
// ErrorSum0(). With R = 1001 and a block of 400 the ranges are 1 to 400, 401 to 800 and 801 to
// 1000.
void LocationSearch::ScanBatch(const int32_t* columns, const double* g, const double* comboIndex, int32_t count,
                               double* best, double* bestCombo) const
{
    const int32_t pc = m_pc;
    const int32_t R = m_in.R;
    const size_t pcs = static_cast<size_t>(pc);
    const double* rows[kMaxColumns];
    // Block by block, every response meets the batch's placements in
    // enumeration order, so the first of equal error sums still wins.
    for (int32_t rBegin = 1; rBegin < R; rBegin += m_block) {
        const int32_t rEnd = R - rBegin > m_block ? rBegin + m_block : R;
        for (int32_t p = 0; p < count; ++p) {
            const int32_t* cols = columns + static_cast<size_t>(p) * pcs;
            for (int32_t j = 0; j < pc; ++j)
                rows[j] = m_in.mX0WY + static_cast<size_t>(cols[j]) * static_cast<size_t>(R);
            m_scan(pc, rows, g + static_cast<size_t>(p) * pcs * pcs, m_in.dYWY, rBegin, rEnd, comboIndex[p], best,
                   bestCombo);
        }
    }
}

// Each path returns false with the result untouched when it does not apply, so the next can start
// afresh. Evaluations are added to the running total here once, for the whole search;
// RunExhaustive() does not add them itself, which keeps parts from being counted twice.
void LocationSearch::Run(LocationSearchResult& result)
{
    // The pruned path plans its own coverage once it is sure to run, and gives the thread's
    // helpers parts of its own stages; the exhaustive one, parts of the responses.
    if (!RunPruned(result) && !RunInParts(result)) {
        PlanCoverage(m_in.R);
        RunExhaustive(result);
    }
    bm_models::addSearchEvaluations(result.evaluations);
}

// The plan counts (placement, response) pairs, the unit that Cover() later reports, so the two can
// be compared.
void LocationSearch::PlanCoverage(int64_t responses) const
{
    if (m_in.coverage && m_in.cvGridIndex)
        m_in.coverage->Planned(bm_models::placementCount(m_in.k, *m_in.cvGridIndex) * responses);
}

// 6000 responses on 4 threads make 3 rounds, so 12 parts of 500. 1024 responses on 16 threads make
// one round, but the least size holds them to 8 parts of 128.
int32_t LocationSearch::ResponsesPerPart(int32_t R, int32_t threads)
{
    if (R <= kResponsesPerPart || threads < 2) return R;
    // Every part repeats the placements' factorisations and response 0's error sums, which cost
    // about as much as the scans of a few hundred responses: as many parts as threads, so that
    // they end together rather than in rounds of which the last leaves most threads idle.
    const int32_t rounds = std::max<int32_t>(1, R / kResponsesPerPart / threads);
    const int32_t parts =
        std::min<int32_t>(threads * rounds, (R + kLeastResponsesPerPart - 1) / kLeastResponsesPerPart);
    return (R + parts - 1) / parts;
}

bool LocationSearch::RunInParts(LocationSearchResult& result)
{
    bm_models::SearchHelpers* helpers = bm_models::searchHelpersOfThisThread();
    const int32_t R = m_in.R;
    const int32_t idle = helpers == nullptr ? 0 : helpers->IdleHelpers();
    if (idle == 0 || R <= kResponsesPerPart) return false;
    const int32_t size = ResponsesPerPart(R, 1 + idle);
    // Counted again from the rounded-up size, so that the parts cover all R responses and the last
    // one takes what remains.
    const int32_t parts = (R + size - 1) / size;
    const size_t C = static_cast<size_t>(m_in.C);
    const size_t k = static_cast<size_t>(m_in.k);
    std::vector<LocationSearchResult> found(static_cast<size_t>(parts));
    // Part 0 is the first responses, response 0 with its profile among them; every other part
    // puts response 0 (whose fit the pruned path leans on) before its own responses. The cross
    // products of a part are copied out of the whole search's.
    auto part = [&](int32_t i) {
        const int32_t first = i * size;
        const int32_t last = std::min(R, first + size);
        const int32_t n = (i == 0 ? 0 : 1) + last - first;
        // Maps a response of the part to its place in the whole search. With a size of 500, part 2
        // has its responses 0, 1 and 2 from places 0, 1000 and 1001.
        auto source = [&](int32_t r) { return i == 0 ? r : r == 0 ? 0 : first + r - 1; };
        std::vector<double> xwy(C * static_cast<size_t>(n)), ywy(static_cast<size_t>(n));
        std::vector<const double*> responses(static_cast<size_t>(n));
        for (int32_t r = 0; r < n; ++r) {
            const size_t from = static_cast<size_t>(source(r));
            for (size_t c = 0; c < C; ++c)
                xwy[c * static_cast<size_t>(n) + static_cast<size_t>(r)] = m_in.mX0WY[c * static_cast<size_t>(R) + from];
            ywy[static_cast<size_t>(r)] = m_in.dYWY[from];
            if (m_in.responses) responses[static_cast<size_t>(r)] = m_in.responses[from];
        }
        LocationSearchInput in = m_in;
        in.R = n;
        // These arrays belong to this call of the lambda; they last long enough because the part's
        // search is finished before the call returns.
        in.mX0WY = xwy.data();
        in.dYWY = ywy.data();
        if (m_in.responses) in.responses = responses.data();
        if (i > 0) in.profileRead = false;
        LocationSearch(in).RunExhaustive(found[static_cast<size_t>(i)]);
    };
    // Every part but the first searches response 0 once more.
    PlanCoverage(static_cast<int64_t>(R) + parts - 1);
    // Each part writes only to its own slot of found, so no lock is needed. The merge below reads
    // every slot and relies on RunParts() returning after the last part is done.
    helpers->RunParts(parts, part);

    // Part 0 supplies everything about response 0, including its coefficients and profile, and
    // also the number of combinations: every part walks the same placements, so that count is not
    // summed while the evaluations are.
    result = std::move(found[0]);
    result.ssePerResponse.resize(static_cast<size_t>(R));
    const bool keep = m_in.keepPerResponse && !result.cancelled;
    // The added entries are 0, the mark of a response that never improved.
    if (keep) result.bestPosPerResponse.resize(static_cast<size_t>(R) * k, 0);
    for (int32_t i = 1; i < parts; ++i) {
        const LocationSearchResult& f = found[static_cast<size_t>(i)];
        const int32_t first = i * size;
        const int32_t last = std::min(R, first + size);
        result.cancelled = result.cancelled || f.cancelled;
        result.evaluations += f.evaluations;
        result.boundsTested += f.boundsTested;
        for (int32_t r = first; r < last; ++r) {
            // Entry 0 of a later part is its repeat of response 0 and is skipped.
            const size_t from = static_cast<size_t>(1 + r - first);
            result.ssePerResponse[static_cast<size_t>(r)] = f.ssePerResponse[from];
            if (keep && f.bestPosPerResponse.size() >= (from + 1) * k)
                std::copy(f.bestPosPerResponse.begin() + static_cast<std::ptrdiff_t>(from * k),
                          f.bestPosPerResponse.begin() + static_cast<std::ptrdiff_t>((from + 1) * k),
                          result.bestPosPerResponse.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(r) * k));
        }
    }
    // A cancel in one part drops the placements of all of them, as RunExhaustive() does for a
    // search in one piece; the error sums reached so far remain.
    if (result.cancelled || !m_in.keepPerResponse) result.bestPosPerResponse.clear();
    return true;
}

// Every placement in enumeration order, for every response.
void LocationSearch::RunExhaustive(LocationSearchResult& result)
{
    const int32_t k = m_in.k;
    const int32_t L = m_in.L;
    const int32_t R = m_in.R;
    const int32_t pc = m_pc;
    const double inf = std::numeric_limits<double>::infinity();

    result = LocationSearchResult();
    result.lanes = m_lanes;
    result.lanesNote = m_lanesNote;
    result.sse0 = inf;
    result.ssePerResponse.assign(static_cast<size_t>(R), inf);
    result.bestPos0.resize(static_cast<size_t>(k));
    // Positions 1 to k stand in until a placement improves on infinity. An empty beta0 and
    // improved0 = false tell that they are not a found optimum.
    for (int32_t j = 0; j < k; ++j) result.bestPos0[static_cast<size_t>(j)] = j + 1;
    result.beta0.clear();
    result.profile.assign(static_cast<size_t>(L) * static_cast<size_t>(k), kProfileUnvisited);

    // Best placement per response, as its index in the enumeration order (a
    // double so that the vectorised scan keeps lanes of one width); -1 none.
    std::vector<double> bestCombo(static_cast<size_t>(R), -1.0);

    ColumnVector cvPos(k);
    result.admissible = GeneralCombination::firstGridCombination(cvPos, *m_in.cvGridIndex);
    if (!result.admissible) return;

    const size_t pcs = static_cast<size_t>(pc);
    // A search of response 0 alone has nothing to batch for.
    const bool scanOthers = R > 1;
    // A design of 3 columns would allow 256 placements and is held to 64, one of 10 columns gets
    // 23, and one of 64 columns would get 0 and is raised to 1.
    const int32_t batch =
        scanOthers ? std::max<int32_t>(1, std::min<int32_t>(kMaxBatch, kBatchValues / std::max(1, pc * pc))) : 1;
    std::vector<int32_t> pos(static_cast<size_t>(k));
    std::vector<int32_t> columns(static_cast<size_t>(batch) * pcs);
    std::vector<double> xwx(pcs * pcs);
    std::vector<double> g(static_cast<size_t>(batch) * pcs * pcs);
    std::vector<double> batchIndex(static_cast<size_t>(batch));
    std::vector<double> beta(pcs);
    std::vector<double> residual(static_cast<size_t>(m_in.N));
    const size_t Rs = static_cast<size_t>(R);

    // Placements go in batches: each is factorised, response 0 and the
    // profile are worked out and the cancel state is checked as it comes up;
    // then the other responses meet the whole batch, block by block.
    int64_t comboIndex = 0;
    bool more = true;
    while (more) {
        int32_t count = 0;
        while (more && count < batch) {
            // On a cancel the placements already in the batch are still scanned below before the
            // outer loop ends, so all responses have met the same placements.
            if (m_in.progress && m_in.progress->GetIsCancelled()) {
                result.cancelled = true;
                break;
            }
            int32_t* cols = columns.data() + static_cast<size_t>(count) * pcs;
            double* gp = g.data() + static_cast<size_t>(count) * pcs * pcs;
            for (int32_t j = 0; j < k; ++j) pos[static_cast<size_t>(j)] = static_cast<int32_t>(cvPos(j + 1));
            Columns(pos.data(), cols);
            Factorise(cols, xwx.data(), gp);

            const double sse = ErrorSum0(cols, gp, beta.data(), residual.data());
            // Strictly smaller, so the first of equal sums stays; a sum that is not a number never
            // wins.
            if (sse < result.sse0) {
                result.sse0 = sse;
                result.improved0 = true;
                result.bestPos0 = pos;
                result.beta0 = beta;
                result.ssePerResponse[0] = sse;
                bestCombo[0] = static_cast<double>(comboIndex);
            }
            for (int32_t j = 0; j < k; ++j) {
                // One placement lowers one cell in each bendmark's column. With k = 2 and
                // positions 3 and 7 these are entries 4 and 13 of the row-major table.
                double& cell = result.profile[static_cast<size_t>(pos[static_cast<size_t>(j)] - 1) *
                                                  static_cast<size_t>(k) +
                                              static_cast<size_t>(j)];
                if (cell > sse) cell = sse;
            }
            // Kept before comboIndex moves on. A double holds whole numbers exactly up to 2^53, so
            // the cast back to an integer below loses nothing within that range.
            batchIndex[static_cast<size_t>(count)] = static_cast<double>(comboIndex);
            ++count;
            ++comboIndex;
            more = GeneralCombination::nextGridCombination(cvPos, *m_in.cvGridIndex);
        }
        if (scanOthers && count > 0)
            ScanBatch(columns.data(), g.data(), batchIndex.data(), count, result.ssePerResponse.data(),
                      bestCombo.data());
        Cover(static_cast<int64_t>(count) * R);
        if (result.cancelled) break;
    }
    result.combinations = comboIndex;
    result.evaluations = comboIndex * (scanOthers ? R : 1);

    if (!m_in.keepPerResponse || result.cancelled) return;

    // Positions of each response's best placement: one more walk of the
    // enumeration, handing out positions as the indices come up.
    result.bestPosPerResponse.assign(Rs * static_cast<size_t>(k), 0);
    // Without bendmarks there are no positions to hand out, and the table is empty.
    if (k == 0) return;
    std::vector<std::pair<int64_t, int32_t>> wanted;
    wanted.reserve(Rs);
    for (int32_t r = 0; r < R; ++r)
        if (bestCombo[static_cast<size_t>(r)] >= 0.0)
            wanted.emplace_back(static_cast<int64_t>(bestCombo[static_cast<size_t>(r)]), r);
    // Sorted by index, the placements wanted come up in the order of the walk, so one pass serves
    // all responses. Several responses may share an index, which the inner loop takes together.
    std::sort(wanted.begin(), wanted.end());
    size_t next = 0;
    GeneralCombination::firstGridCombination(cvPos, *m_in.cvGridIndex);
    // index has to advance in step with cvPos, from the same first placement as the search, or the
    // positions would belong to other placements. The walk ends with the last index wanted and not
    // with the end of the grid.
    for (int64_t index = 0; next < wanted.size(); ++index) {
        while (next < wanted.size() && wanted[next].first == index) {
            int32_t* target = result.bestPosPerResponse.data() + static_cast<size_t>(wanted[next].second) * static_cast<size_t>(k);
            for (int32_t j = 0; j < k; ++j) target[j] = static_cast<int32_t>(cvPos(j + 1));
            ++next;
        }
        if (next < wanted.size() && !GeneralCombination::nextGridCombination(cvPos, *m_in.cvGridIndex)) break;
    }
}

}  // namespace bm_models_detail
