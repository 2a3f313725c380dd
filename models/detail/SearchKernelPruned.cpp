// SearchKernelPruned: the exact pruned location search for diagonal weights (branch and bound over placement prefixes).
//
// RunPruned runs it in stages, each a class or function below with the state it owns:
//  1. PrunedGrid: where each bendmark may stand (the enumeration's own feasibility) and how
//     many placements there are; the automatic choice of path is made on that count;
//  2. HingeDesign: the design checks (diagonal weights, the hinge design, each hinge's g);
//  3. PrunedIncumbents: the incumbent placements, each response's first threshold and the
//     rounding measured for the margin ("Rounding" below);
//  4. RunningSums: the cross products and sums over A_p, and PartValues, the value of one part
//     of a split for many responses side by side ("the split" below); PrefixPartValues, the
//     same values as the depth-first search reads them (the prefix's hinge sums taken once per
//     depth for the responses alive there), LinesAfter, the lines after a parent's bendmark of
//     one response read from its own copy of the sums (by response, position after position,
//     beside its copy of the tables), and the one-pass form of a line's part: copies and the
//     same operations in the same order, so every bound has the bits of the plain form;
//  5. BoundTables: the tables S(m, p), per block of responses;
//  6. PrunedDepthFirst: the search itself, depth first over placement prefixes, each prefix's
//     bound from the split at its last bendmark, the leaves evaluated as on the exhaustive
//     path (PrunedSubtrees: as subtrees on the run's idle workers, with the proof that the
//     results are the same bits); then PrunedProfileCells, the limits' cells of response 0
//     ("Where the caller reads the profile only as the bendmark limits do" below), each cell's
//     search as subtrees on the idle workers too;
//  7. the result, at the end of RunPruned: the cells reached but never evaluated, each
//     response's best placement.
// For a progress bar (the search's coverage, models/SearchPath.h) the search plans, once it
// is sure to run, every placement for every response and, where the limits' cells are
// settled, each bendmark's cells over every placement for response 0; the depth-first search
// covers each subtree it skips or searches, the limits' cells theirs (SettlingCoverage); the
// tables of each block plan and cover a share of their own, as their rows end (TableCoverage).
//
// Why a skipped placement can never be the answer
// -----------------------------------------------
// The design of a placement t_1 < ... < t_k is: the fixed columns (one
// intercept per group, the slope x), the hinges h_t = (x - g_t)+ of its
// bendmarks and the jump column. Split the observations at a bendmark t_j
// into A (h_{t_j} = 0: x <= g_{t_j}) and B (the others). With diagonal
// weights the error sum of any coefficients is the sum of its parts on A and
// on B, so the joint minimum is at least the minimum on A plus the minimum on
// B, each taken separately:
//  - on A the hinges t_j .. t_k vanish: the part is the fit of the prefix
//    t_1 .. t_{j-1} (with the fixed and jump columns) on A;
//  - on B the hinges t_1 .. t_j are straight lines, x - g, which the
//    intercepts and the slope already span: the part is at least the best
//    fit of k - j bendmarks after t_j on B, S(k - j, t_j).
// S(m, p) is a family of smaller searches, one per number m and position p,
// for every response; the tables are built per block of responses (as many as
// 320 MiB of sums and tables allow, all of them at 47 and at 120 points):
//  - S(0, p), the line on B_p: one small fit per position;
//  - S(m, p) for 1 <= m <= (k - 1) / 2, the minimum itself: for each p a
//    search of its own over the placements after p, depth first, pruned by
//    the same split with the tables of fewer bendmarks, each response's
//    threshold starting from the fit of its best placement for p + 1; a
//    placement of such a search costs one part of at most m + 3 columns per
//    response still alive there, so the table costs per response what those
//    searches evaluate, measured at 47 points, 7 bendmarks and 4,499 data
//    sets as a few times the main search's own evaluations;
//  - S(m, p) for larger m, min over t of line(p, t] + S(m - 1, t), the same
//    split once more at the first remaining bendmark (line(p, t] being the
//    line on the observations between g_p and g_t): L^2 / 2 line fits per
//    response.
// Every part's cross products come from running sums over the observations
// ordered by the first hinge that vanishes on them: for each position the sums
// of w x y over the columns of a line, of w y and of w y^2 per response; a
// hinge's sum, w (x - g) y between two positions, follows from those of the
// slope and of w y.
//
// The left part split at the parent's bendmark: below the root, where bendmark t_{j-1} of the
// prefix stands at p and t_j at q, the child's left part (the prefix t_1 .. t_{j-1} on A_q) is
// split once more, at p. On A_p the hinges from t_{j-1} on vanish, and the part there is the fit
// of the prefix t_1 .. t_{j-2} on A_p: the parent's own left part, as its bound worked it out
// (0 where it was not usable). On the observations between g_p and g_q every hinge of the prefix
// is a straight line, which the intercepts and the slope span: the part there is line(p, q].
// So the parent's left part plus line(p, q] plus S(k - j, q) is at most the exact bound of the
// child, and a response is dropped from the child where that sum exceeds its threshold by its
// margin, without the exact left part, which is worked out only for the responses it leaves.
// The sums of every child of one parent are worked out together, response by response, against
// the threshold as read then: a threshold only falls, and every value it takes is one the proof
// allows ("Cuts" and the threshold below), so a drop against an earlier value is as sound; the
// exact bound of the responses left is tested against the threshold as read at the child.
// Its rounding: the sum has one part more than the exact bound, each part worked out as
// y'Wy - b'X'Wy on observations that are some of the response's, so its error is again a small
// multiple of the unit roundoff times y'Wy and the parts' conditioning (as for S(m, p) of larger
// m, itself a sum of lines and smaller tables), which the margin ("Rounding" below) covers as it
// covers the exact bound's.
//
// The leaves: a leaf, a placement alone, leaves B empty at every split, and its bound is its
// own part on every observation, the least error sum of its own design (LeafBounds: the factor
// of its prefix of k - 1 bendmarks from the exhaustive path's cross products, extended by the
// last hinge's column). The exhaustive path's error sum for the leaf is that least sum worked
// out with rounding ("Rounding" below), or, where its inverse drops a pivot, the fit of fewer
// columns, which is no smaller. Under each prefix of k - 1 bendmarks the depth-first search
// bounds every leaf for every response alive there first; a response is dropped from a leaf
// only where the leaf's bound exceeds the response's threshold, as read when the prefix's
// leaves start, by its margin. The leaf's error sum is then strictly above that threshold,
// which is never below the final best (with a cut: the smaller of the two, "Cuts" below): the
// leaf is neither the response's answer nor the first placement reaching its minimum. A leaf
// is factorised (the exhaustive path's Factorise) only where some response survives it, and
// only those responses are scanned, leaf after leaf in enumeration order, a smaller error sum
// taking the best only when strictly smaller: each response's result is the same bits. Response
// 0 with its profile read meets every leaf under a prefix that keeps it alive, as before, so
// each cell takes the same values.
//
// Response 0's profile, where its caller reads every cell: a subtree is
// skipped for response 0 only where its bound also exceeds every profile cell
// its placements could lower (which are then all visited), so each cell keeps
// the value of the first placement reaching its minimum.
//
// Where the caller reads the profile only as the bendmark limits do, it asks
// of bendmark j's cells only: which is the first and which the last cell at
// most T = s + c s (s the final best error sum), and is a placement reaching
// the cell next to each. So response 0 is searched as every other response
// (against its best), and then, bendmark by bendmark, the cells are settled
// from either end inwards until the first cell found at most tLow:
//  - tLow <= T <= tHigh, the two being s + c s less and plus a share
//    kProfileLimitSlack of it (tLow = s where c = 0, where the readers' T is s
//    itself): a caller's T that differs from s + c s by rounding lies between;
//  - a cell is settled by a search of its own among the placements that put
//    bendmark j there, depth first in enumeration order with the main
//    search's bounds (the split at the prefix's last bendmark q; before
//    bendmark j, also a bound of the cell's placements on B_q: the
//    bendmarks left between q and g split once more at each of them, a line
//    from one to the next, every position between taken, which the spacing
//    rules would not all allow: a minimum over more placements is no larger;
//    after the last of them, u, the larger of the split at g (the line up to
//    g, S(k - 1 - j, g) after it) and the fit on B_u of a line and the hinge
//    at g, whole where no bendmark follows, else split at the next one, t,
//    with S(k - 2 - j, t) after it; where one bendmark u is left and none
//    follows g, also the fit on B_q of a line and the hinges at u and g,
//    kept whole: CellSplits). Its threshold starts at the
//    smaller of tHigh and the cell's value so far (a placement's error sum)
//    and falls with each error sum it meets; it stops once one is at most
//    tLow. A subtree is skipped only where its bound exceeds the threshold by
//    the margin, so each of its placements has an error sum above it. The
//    whole cell is such a subtree, with no prefix (q = 0, B_0 every
//    observation); where its bound, with the split at g alone or with the
//    hinge at g kept as well, already exceeds the threshold, the cell is not
//    searched and keeps its value. So
//    is a leaf, a placement alone: its bound is its own part on every
//    observation (B empty), the factor of its prefix of k - 1 bendmarks
//    worked out once from the exhaustive path's cross products and extended
//    by the last hinge's column, a row and a pivot per leaf; the extended
//    pivot is held to kBoundPivotRatio as every pivot of a part is. A leaf or
//    a subtree skipped lowers none of the cells it reaches: each of those
//    holds only sums met there, and is settled, where the readers look at it,
//    by a search of its own;
//  - so a settled cell holds a sum at most tLow of one of its placements (then
//    its minimum is at most T as well), or its minimum where that is at most
//    tHigh, or, above tHigh, a sum met there or nothing: at most T exactly
//    where the exhaustive path's cell is;
//  - cells are settled from position 1 upwards up to the first at most tLow
//    (which the readers take as the first at most T: every cell before it is
//    at most T only as on the exhaustive path) and from the last position
//    down to the last at most tLow, in the same way; the readers look at no
//    cell between (they hold a sum met there or +infinity);
//  - whether a cell is reached comes from the spacing rules alone (the
//    enumeration's own feasibility, walked forward bendmark by bendmark), so
//    1e50 stands exactly where the exhaustive path leaves it, at the cells no
//    placement reaches; every other cell left without a sum gets +infinity.
// The limits therefore come out the same bits. The exhaustive path differs
// only where a placement's error sum is not a number (which no cell takes
// there) and the cell has no other: it is then reached here, above T, but
// unset there; such a fit has no error sum to take limits from.
//
// A bound part whose factorisation drops a pivot (the 1e-8 tolerance of the
// generalized inverse lifts its error sum above the true minimum) or meets a
// reduced pivot below 1e-6 of its diagonal (too little accuracy to bound
// with) is not used: 0 stands in for it, which every error sum exceeds. A
// column that is exactly 0 on a part's observations (a group without
// observations there, the jump outside them) is left out of that part,
// which changes no minimum.
//
// Rounding: every part is worked out as y'Wy - b'X'Wy, whose error is a small
// multiple of the unit roundoff times y'Wy and the conditioning of the part
// (whether its cross products come from the running sums or, for a leaf of
// the search or of the limits' cells, from the exhaustive path's own, in whichever column order);
// so is the error of the error sum the exhaustive path computes for the
// placement. A response is dropped from a subtree only when the bound exceeds
// its threshold by a margin of y'Wy times the larger of kRelativeMargin and a
// thousand times the rounding measured on this search (the gap between
// y'Wy - b'X'Wy and r'Wr of response 0 over the local search's placements);
// a design so ill-conditioned that the margin would pass kLargestRelativeMargin
// runs exhaustive. The threshold is the smaller of the
// best error sum met so far and the error sum of an incumbent placement,
// both worked out by the exhaustive arithmetic: a dropped placement's error
// sum is then strictly above the final best, so the first placement in
// enumeration order that reaches the minimum is evaluated and kept (a smaller
// error sum replaces the best only when strictly smaller, as in the
// exhaustive path).
//
// Cuts: a caller may give a response r >= 1 a cut c_r (models/SearchPath.h); its threshold
// then starts at the smaller of c_r and its incumbent's error sum, and is lowered as before.
// A placement dropped for it has an error sum strictly above its threshold at the time, which
// is at least min(m, c_r), m the response's minimum. So where m <= c_r every placement reaching
// m is evaluated and the first of them kept, as above: the same bits as the exhaustive path.
// Where m > c_r every evaluated placement is above c_r too: the response's result is one of
// their error sums, or +infinity where none was evaluated, above c_r either way. Response 0
// is never cut (its placement and profile are read), and the tables, which bound every
// response whatever its threshold, are built as before.
//
// Sharpened thresholds: where many responses are searched without cuts (resampled data sets,
// whose best placements lie each elsewhere), each response's first threshold but response 0's is
// lowered further, to the smallest error sum met at the best placements of a sample of the
// responses (searched exactly by a search of their own) and along a local search of its own from
// the placement of its threshold. Each of those is the error sum of an enumerated placement for
// that response, worked out by the exhaustive path's vector scan (each lane alone, from the same
// cross products and factorisation), so it is never below the response's minimum and the proof
// above holds as it stands: whichever placements the thresholds come from, the results are the
// same bits; only the work differs. The sample's search is this search for its responses (the
// same cross products, design and grid, each response worked out alone), so by the same proof it
// gives each of them the exhaustive path's result: those results are taken as they stand for every
// response of the sample but response 0 (whose coefficients and profile the search itself gives),
// and the depth-first search drops them at its first bound (their thresholds set to -infinity),
// their local searches skipped as well.
//
// Non-diagonal weights (autocorrelation, a user covariance matrix) couple the
// two sides of a split, so the error sum does not split and no bound is
// proven here: those searches stay exhaustive.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <stdlib.h>
#include <sys/mman.h>

#include "models/detail/SearchKernel.h"
#include "stats/GeneralCombination.h"

namespace bm_models_detail {

namespace {

std::atomic<int32_t> g_pathOverride{static_cast<int32_t>(SearchPath::Automatic)};
std::atomic<int64_t> g_evaluations{0};

// A response leaves a subtree only when its bound exceeds its threshold by
// this share of its y'Wy (see the file's comment).
constexpr double kRelativeMargin = 1e-7;
// The largest margin worth pruning with.
constexpr double kLargestRelativeMargin = 1e-3;
// Reduced pivots of a bound part below this share of their diagonal make the
// part unusable as a bound.
constexpr double kBoundPivotRatio = 1e-6;
// Placements from which the automatic choice takes the pruned path: below, the
// tables, the incumbents and the bookkeeping cost more than the evaluations
// they spare (measured with the leaves' shared prefixes: from 2,000 placements the
// permutation tests at 30 and 47 points take half to two thirds of the exhaustive
// time, the session defaults and the data alone with its profile no more; from
// 500, the data alone and the resampled sets of 30 points with 3 bendmarks took a
// third longer).
constexpr int64_t kPrunedFromPlacements = 2000;
// A profile cell no placement has reached, as the exhaustive path leaves it.
constexpr double kProfileUnvisited = 1e50;
// Memory for one block of responses: the running sums, the tables and the copies of both by
// response.
constexpr size_t kTableBytes = static_cast<size_t>(320) << 20;
// The most threads that take parts of one stage of a search.
constexpr int32_t kMostTakers = 64;
// The placements of a limits' cell from which its search is split into subtrees on the search
// helpers: below it, handing the subtrees on costs more than it spares (measured at 47 points and
// 7 bendmarks, whose cells hold about 10^5 placements each: the cells took 20 ms on 8 workers
// against 7 ms on one).
constexpr int64_t kCellOnHelpersFrom = static_cast<int64_t>(1) << 22;
// The depth-first search's subtrees on the search helpers are taken in runs under one first
// bendmark, about kSubtreeRunsPerThread runs per thread and at most kLongestSubtreeRun subtrees
// each: a thread works out a run's first level and the split at its first bendmark once.
constexpr int32_t kSubtreeRunsPerThread = 16;
constexpr int32_t kLongestSubtreeRun = 32;
// The responses of one part of the incumbents' scans on the search helpers, a multiple of every
// lane width.
constexpr int32_t kIncumbentPart = 512;
// The bound tables on the search helpers: split into runs of responses, one per thread at first,
// each a multiple of kTableRunStep responses (of every lane width and of a cache line of
// doubles), where the block has at least kTableRunsFrom responses per run for
// kTableRunsPerThread runs per thread; else split into rows. A run repeats the factorisations of
// the block's parts for its own responses, so a run is split further only where threads would
// wait: a run taken while others wait for one is shared with them, no part under
// kTableRunsFrom responses.
constexpr int32_t kTableRunsPerThread = 2;
constexpr int32_t kTableRunStep = 16;
constexpr int32_t kTableRunsFrom = 64;
// Placements (of the depth-first search: pairs) covered on a thread before they are reported:
// skipping a subtree or evaluating a placement costs little more than a report where there
// are few responses.
constexpr int64_t kCoverBatch = 1024;
// The bound tables of a block plan, per response, the depth-first search's placements divided by
// this (TableCoverage).
constexpr double kTablesShareDivisor = 4.0;
// The share of the profile threshold T added to it, so that a caller whose T differs from the
// search's own by rounding (a few units in the last place) still finds every cell at most its
// T exact.
constexpr double kProfileLimitSlack = 1e-9;

// Sharpened thresholds (PrunedIncumbents::Sharpen): from this many responses; the sample searched
// exactly is one response in kSampleShare, at least kSmallestSample of them; each response's
// local search moves one bendmark by at most kLocalReach positions, for at most kLocalSweeps
// sweeps. Measured on resampled data sets (80 and 120 points, 5 to 7 bendmarks, 9,999 sets):
// a larger sample or reach costs more than the thresholds it lowers spare.
constexpr int32_t kSharpenFrom = 128;
constexpr int32_t kSampleShare = 16;
constexpr int32_t kSmallestSample = 32;
constexpr int32_t kLocalReach = 4;
constexpr int32_t kLocalSweeps = 8;
// The placements of a local search's sweep from which the sweep goes to the idle helpers: fewer
// are not worth waking them for.
constexpr int32_t kLocalGroupsToShare = 16;

// Huge pages, where the system gives them on request.
constexpr size_t kHugePage = static_cast<size_t>(2) << 20;

// Blocks of huge pages that searches gave back, kept for the next ones: a search of many
// responses takes tens of MiB, whose fresh pages the system zero-fills (and, for huge pages, at
// times first compacts) as they are first touched, on the one thread that allocates them, before
// any stage can start; a cohort's searches follow one another with blocks of the same sizes. At
// most kKeptBlocks blocks of kKeptBytes in all are kept, the largest given back first.
constexpr size_t kKeptBlocks = 8;
constexpr size_t kKeptBytes = static_cast<size_t>(64) << 20;

class KeptBlocks {
public:
    // Never destroyed: a helper may give a block back while the program ends.
    static KeptBlocks& Shared()
    {
        static KeptBlocks* const kept = new KeptBlocks;
        return *kept;
    }

    // The smallest kept block of at least bytes (its size in bytes), or null.
    void* Take(size_t bytes, size_t& size)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t best = m_blocks.size();
        for (size_t i = 0; i < m_blocks.size(); ++i)
            if (m_blocks[i].bytes >= bytes && (best == m_blocks.size() || m_blocks[i].bytes < m_blocks[best].bytes))
                best = i;
        if (best == m_blocks.size()) return nullptr;
        void* p = m_blocks[best].p;
        size = m_blocks[best].bytes;
        m_total -= size;
        m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(best));
        return p;
    }

    // Keeps the block of size bytes (from posix_memalign), or frees it, or a larger one in its place.
    void Give(void* p, size_t size)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_blocks.push_back({p, size});
        m_total += size;
        while (m_blocks.size() > kKeptBlocks || m_total > kKeptBytes) {
            auto largest = std::max_element(m_blocks.begin(), m_blocks.end(),
                                            [](const Block& a, const Block& b) { return a.bytes < b.bytes; });
            std::free(largest->p);
            m_total -= largest->bytes;
            m_blocks.erase(largest);
        }
    }

private:
    struct Block {
        void* p;
        size_t bytes;
    };
    std::mutex m_mutex;
    std::vector<Block> m_blocks;
    size_t m_total = 0;
};

// The doubles that the bounds gather at scattered places (the running sums, the tables, the
// cross products by response): from the size of a huge page on, aligned to one and, where the
// system gives them on request, backed by them, so that a gather finds its page in the
// processor's translation cache; a 4 KiB page holds a row of 512 responses, which a list of
// scattered responses leaves for another at each read otherwise. Those are taken from and given
// back to the kept blocks. Zero-filled, unless the owner sets every value before it reads one
// (Fill::None).
class GatheredValues {
public:
    enum class Fill { Zeros, None };

    GatheredValues() = default;
    explicit GatheredValues(size_t n, Fill fill = Fill::Zeros) { Resize(n, fill); }
    GatheredValues(const GatheredValues&) = delete;
    GatheredValues& operator=(const GatheredValues&) = delete;
    ~GatheredValues() { Release(); }

    void Resize(size_t n, Fill fill = Fill::Zeros)
    {
        Release();
        if (n == 0) return;
        const size_t bytes = n * sizeof(double);
        const bool huge = bytes >= kHugePage;
        const size_t whole = huge ? (bytes + kHugePage - 1) / kHugePage * kHugePage : bytes;
        void* p = huge ? KeptBlocks::Shared().Take(whole, m_bytes) : nullptr;
        if (p == nullptr) {
            if (posix_memalign(&p, huge ? kHugePage : 64, whole) != 0) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
            if (huge) (void)madvise(p, whole, MADV_HUGEPAGE); // advice only: without it the pages are small
#endif
            m_bytes = whole;
        }
        m_huge = huge;
        m_data = static_cast<double*>(p);
        m_size = n;
        if (fill == Fill::Zeros) std::fill(m_data, m_data + n, 0.0);
    }
    double* data() { return m_data; }
    const double* data() const { return m_data; }
    double* begin() { return m_data; }
    double* end() { return m_data + m_size; }
    size_t size() const { return m_size; }
    double& operator[](size_t i) { return m_data[i]; }

private:
    void Release()
    {
        if (m_data != nullptr && m_huge)
            KeptBlocks::Shared().Give(m_data, m_bytes);
        else
            std::free(m_data);
        m_data = nullptr;
        m_size = 0;
        m_bytes = 0;
        m_huge = false;
    }

    double* m_data = nullptr;
    size_t m_size = 0;
    size_t m_bytes = 0; // of the block
    bool m_huge = false;
};

struct PartWork {
    int32_t cols[LocationSearch::kMaxColumns];
    // The unit lower factor (row-major, below the diagonal) and the reciprocal pivots of the
    // part's cross products: A = L D L'.
    double l[LocationSearch::kMaxColumns * LocationSearch::kMaxColumns];
    double invD[LocationSearch::kMaxColumns];
    int32_t n = 0;
    bool usable = false;
};

// The LDL' factor of the part's cross products over the listed columns (those with an exactly
// zero diagonal left out); usable only when every reduced pivot stays above kBoundPivotRatio of
// its diagonal, far from the inverse's tolerance of 1e-8, so that no pivot of the part is
// dropped and the part's minimum is computed with room to spare.
// The cross products are those of the observations counted in P and not in P0 (P0 may be
// null): a column whose difference is exactly 0 on the diagonal has no observation of nonzero
// weight there.
void factorisePart(const double* P, const double* P0, int32_t C, const int32_t* cols, int32_t count, PartWork& w)
{
    const size_t Cs = static_cast<size_t>(C);
    auto at = [&](int32_t a, int32_t b) {
        const size_t i = static_cast<size_t>(a) * Cs + static_cast<size_t>(b);
        return P0 ? P[i] - P0[i] : P[i];
    };
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i)
        if (at(cols[i], cols[i]) != 0.0) w.cols[n++] = cols[i];
    w.n = n;
    w.usable = false;
    double d[LocationSearch::kMaxColumns];
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j <= i; ++j) {
            double t = at(w.cols[i], w.cols[j]);
            for (int32_t m = 0; m < j; ++m) t -= w.l[i * n + m] * w.l[j * n + m] * d[m];
            if (j < i) {
                w.l[i * n + j] = t / d[j];
            } else {
                const double diag = at(w.cols[i], w.cols[i]);
                if (!(diag > 0.0) || !(t > kBoundPivotRatio * diag) || !std::isfinite(t)) return;
                d[i] = t;
                w.invD[i] = 1.0 / t;
            }
        }
    }
    w.usable = true;
}

// x' A^-1 x of many responses side by side: Z holds their x, one row of stride values per
// column; on return S2 holds the sums of z_i^2 / d_i (L z = x). Two vectors of four responses
// per step, then one response at a time. The bounds need no particular order of operations,
// so the widest instructions the processor has are used.
#if defined(__SANITIZE_THREAD__)
#define BM_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BM_THREAD_SANITIZER 1
#endif
#endif
#if defined(BM_THREAD_SANITIZER)
// The clones' resolver runs while the program is loaded, before the thread sanitizer's runtime
// is set up, and its instrumented entry crashes there: that build has the one plain version.
#define BM_WIDEST_CLONES
#else
#define BM_WIDEST_CLONES __attribute__((target_clones("avx2", "default")))
#endif
BM_WIDEST_CLONES void leftParts(const PartWork& w, const double* Z, size_t stride, int32_t count, double* S2)
{
    typedef double V __attribute__((vector_size(32)));
    const int32_t n = w.n;
    int32_t a = 0;
    for (; a + 8 <= count; a += 8) {
        V z[LocationSearch::kMaxColumns][2];
        V s[2] = {};
        for (int32_t i = 0; i < n; ++i) {
            V t[2];
            std::memcpy(&t[0], Z + static_cast<size_t>(i) * stride + a, sizeof(V));
            std::memcpy(&t[1], Z + static_cast<size_t>(i) * stride + a + 4, sizeof(V));
            for (int32_t m = 0; m < i; ++m) {
                const double lim = w.l[i * n + m];
                t[0] -= lim * z[m][0];
                t[1] -= lim * z[m][1];
            }
            z[i][0] = t[0];
            z[i][1] = t[1];
            const double inv = w.invD[i];
            s[0] += t[0] * t[0] * inv;
            s[1] += t[1] * t[1] * inv;
        }
        std::memcpy(S2 + a, &s[0], sizeof(V));
        std::memcpy(S2 + a + 4, &s[1], sizeof(V));
    }
    // The deep prefixes of the tables' searches leave a few responses each: four of them in one
    // vector still.
    for (; a + 4 <= count; a += 4) {
        V z[LocationSearch::kMaxColumns];
        V s = {};
        for (int32_t i = 0; i < n; ++i) {
            V t;
            std::memcpy(&t, Z + static_cast<size_t>(i) * stride + a, sizeof(V));
            for (int32_t m = 0; m < i; ++m) t -= w.l[i * n + m] * z[m];
            z[i] = t;
            s += t * t * w.invD[i];
        }
        std::memcpy(S2 + a, &s, sizeof(V));
    }
    for (; a < count; ++a) {
        double z[LocationSearch::kMaxColumns];
        double s = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            double t = Z[static_cast<size_t>(i) * stride + a];
            for (int32_t m = 0; m < i; ++m) t -= w.l[i * n + m] * z[m];
            z[i] = t;
            s += t * t * w.invD[i];
        }
        S2[a] = s;
    }
}

// The values of the leaves under a prefix, side by side (RunningSums::LeafValues): for each of
// count responses, its prefix's terms z (np rows of stride values) and their partial sum s, the x
// of the leaf's own columns (one, or two with the jump's after q's), the factor's rows of those
// columns (rows of kMaxColumns) and their reciprocal pivots; out = max(0, yy - s - the own
// columns' z^2 / d), each z and sum in leftParts' sequence of operations (the same in every lane
// and on one response at a time).
BM_WIDEST_CLONES void leafTerms(const double* z, size_t stride, int32_t np, int32_t own, const double* x0,
                                const double* x1, const double* l, const double* invD, const double* s,
                                const double* yy, int32_t count, double* out)
{
    typedef double V __attribute__((vector_size(32)));
    constexpr int32_t kW = LocationSearch::kMaxColumns;
    const double* l0 = l + static_cast<size_t>(np) * kW;
    const double* l1 = l0 + kW;
    const double inv0 = invD[np];
    const double inv1 = own > 1 ? invD[np + 1] : 0.0;
    int32_t a = 0;
    for (; a + 4 <= count; a += 4) {
        V t0, sum, y;
        std::memcpy(&t0, x0 + a, sizeof(V));
        std::memcpy(&sum, s + a, sizeof(V));
        std::memcpy(&y, yy + a, sizeof(V));
        for (int32_t m = 0; m < np; ++m) {
            V zm;
            std::memcpy(&zm, z + static_cast<size_t>(m) * stride + a, sizeof(V));
            t0 -= l0[m] * zm;
        }
        sum += t0 * t0 * inv0;
        if (own > 1) {
            V t1;
            std::memcpy(&t1, x1 + a, sizeof(V));
            for (int32_t m = 0; m < np; ++m) {
                V zm;
                std::memcpy(&zm, z + static_cast<size_t>(m) * stride + a, sizeof(V));
                t1 -= l1[m] * zm;
            }
            t1 -= l1[np] * t0;
            sum += t1 * t1 * inv1;
        }
        const V v = y - sum;
        double o[4];
        std::memcpy(o, &v, sizeof(V));
        for (int32_t e = 0; e < 4; ++e) out[a + e] = o[e] > 0.0 ? o[e] : 0.0;
    }
    for (; a < count; ++a) {
        double t0 = x0[a];
        for (int32_t m = 0; m < np; ++m) t0 -= l0[m] * z[static_cast<size_t>(m) * stride + a];
        double sum = s[a];
        sum += t0 * t0 * inv0;
        if (own > 1) {
            double t1 = x1[a];
            for (int32_t m = 0; m < np; ++m) t1 -= l1[m] * z[static_cast<size_t>(m) * stride + a];
            t1 -= l1[np] * t0;
            sum += t1 * t1 * inv1;
        }
        const double v = yy[a] - sum;
        out[a] = v > 0.0 ? v : 0.0;
    }
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// Stage 1, the grid: where each bendmark may stand and how many placements there are, as the
// exhaustive enumeration (GeneralCombination) walks them.
class PrunedGrid {
public:
    // False where the grid's next allowed candidates are not whole positions.
    bool Build(const ColumnVector& S, int32_t k, int32_t L)
    {
        m_k = k;
        m_L = L;
        if (S.Nrows() != L) return false;
        m_nextAfter.assign(static_cast<size_t>(L) + 2, L + 1);
        for (int32_t q = 1; q <= L; ++q) {
            const double allowed = S(q);
            if (!(allowed == std::floor(allowed)) || !(allowed >= 1.0)) return false;
            const double next = allowed > q + 1 ? allowed : static_cast<double>(q + 1);
            m_nextAfter[static_cast<size_t>(q)] = next > L ? L + 1 : static_cast<int32_t>(next);
        }
        // feasible[j][q]: a bendmark j (0-based) at q has its smallest completion on the grid, as
        // the enumeration asks before it takes q; under: the placements under it.
        const size_t Lp = LpSize();
        m_feasible.assign(static_cast<size_t>(k) * Lp, 0);
        m_under.assign(static_cast<size_t>(k) * Lp, 0);
        auto Cn = [&](int32_t j, int32_t q) -> int64_t& {
            return m_under[static_cast<size_t>(j) * Lp + static_cast<size_t>(q)];
        };
        for (int32_t q = 1; q <= L; ++q) {
            Mark(k - 1, q);
            Cn(k - 1, q) = 1;
        }
        for (int32_t j = k - 2; j >= 0; --j)
            for (int32_t q = 1; q <= L; ++q) {
                const int32_t nx = m_nextAfter[static_cast<size_t>(q)];
                if (nx > L || !Feasible(j + 1, nx)) continue;
                Mark(j, q);
                int64_t c = 0;
                for (int32_t t = nx; t <= L && Feasible(j + 1, t); ++t) c += Cn(j + 1, t);
                Cn(j, q) = c;
            }
        m_placements = 0;
        for (int32_t q = 1; q <= L && Feasible(0, q); ++q) m_placements += Cn(0, q);
        return true;
    }

    int32_t K() const { return m_k; }
    int32_t L() const { return m_L; }
    // Rows of a position-indexed table: positions 0 .. L + 1.
    size_t LpSize() const { return static_cast<size_t>(m_L) + 2; }
    int64_t Placements() const { return m_placements; }
    bool Feasible(int32_t j, int32_t q) const
    {
        return m_feasible[static_cast<size_t>(j) * LpSize() + static_cast<size_t>(q)] != 0;
    }
    // The first position the bendmark after one at q may take.
    int32_t NextAfter(int32_t q) const { return m_nextAfter[static_cast<size_t>(q)]; }
    // The placements of bendmarks j .. k - 1 with bendmark j at q, whatever the bendmarks before
    // it (0 where q is not feasible for it): what a subtree of the search covers.
    int64_t Under(int32_t j, int32_t q) const
    {
        return m_under[static_cast<size_t>(j) * LpSize() + static_cast<size_t>(q)];
    }

    // Is pos one of the enumerated placements?
    bool Enumerated(const int32_t* pos) const
    {
        for (int32_t j = 0; j < m_k; ++j) {
            const int32_t start = j == 0 ? 1 : NextAfter(pos[j - 1]);
            if (pos[j] < start || pos[j] > m_L) return false;
            for (int32_t q = start; q <= pos[j]; ++q)
                if (!Feasible(j, q)) return false;
        }
        return true;
    }

    // reach[j][q]: some enumerated placement puts bendmark j at q; from the spacing rules alone,
    // walked forward bendmark by bendmark as the enumeration takes its positions.
    std::vector<char> Reach() const
    {
        const size_t Lp = LpSize();
        std::vector<char> reach(static_cast<size_t>(m_k) * Lp, 0);
        for (int32_t q = 1; q <= m_L && Feasible(0, q); ++q) reach[static_cast<size_t>(q)] = 1;
        for (int32_t jj = 1; jj < m_k; ++jj)
            for (int32_t p = 1; p <= m_L; ++p) {
                if (!reach[static_cast<size_t>(jj - 1) * Lp + static_cast<size_t>(p)]) continue;
                for (int32_t t = NextAfter(p); t <= m_L && Feasible(jj, t); ++t)
                    reach[static_cast<size_t>(jj) * Lp + static_cast<size_t>(t)] = 1;
            }
        return reach;
    }

private:
    void Mark(int32_t j, int32_t q) { m_feasible[static_cast<size_t>(j) * LpSize() + static_cast<size_t>(q)] = 1; }

    int32_t m_k = 0;
    int32_t m_L = 0;
    std::vector<int32_t> m_nextAfter;
    std::vector<char> m_feasible;
    std::vector<int64_t> m_under;
    int64_t m_placements = 0;
};

// Stage 2, the design checks: the weights must be diagonal, finite and non-negative, the design
// the hinge design the bounds are proven for.
struct HingeDesign {
    std::vector<double> w;       // the weights, observation by observation
    std::vector<int32_t> level;  // the first position whose hinge is 0 on each observation
    std::vector<double> hingeAt; // g of each hinge, positions 0 .. L + 1

    // False where the design is not the hinge design with diagonal weights. W comes by columns:
    // the rows with a nonzero entry (wRow from wStart[j] to wStart[j + 1]) and their values.
    bool Check(const LocationSearchInput& in, const std::vector<int32_t>& wStart, const std::vector<int32_t>& wRow,
               const std::vector<double>& wValue)
    {
        const int32_t N = in.N;
        const int32_t C = in.C;
        const int32_t M = in.lMBETA;
        const int32_t L = in.L;
        const size_t Cs = static_cast<size_t>(C);
        w.assign(static_cast<size_t>(N), 0.0);
        for (int32_t j = 0; j < N; ++j)
            for (int32_t e = wStart[static_cast<size_t>(j)]; e < wStart[static_cast<size_t>(j) + 1]; ++e) {
                if (wRow[static_cast<size_t>(e)] != j) return false;
                w[static_cast<size_t>(j)] = wValue[static_cast<size_t>(e)];
            }
        for (double v : w)
            if (!(v >= 0.0) || !std::isfinite(v)) return false;

        // The hinge design: intercepts of 0 and 1 (one per row), the slope, hinges x - g or 0
        // whose zeros are nested.
        const double eps = std::numeric_limits<double>::epsilon();
        level.assign(static_cast<size_t>(N), L + 1);
        for (int32_t i = 0; i < N; ++i) {
            const double* row = in.mX0 + static_cast<size_t>(i) * Cs;
            for (int32_t c = 0; c < C; ++c)
                if (!std::isfinite(row[c])) return false;
            int32_t ones = 0;
            for (int32_t c = 0; c < M - 1; ++c) {
                if (row[c] == 1.0)
                    ++ones;
                else if (row[c] != 0.0)
                    return false;
            }
            if (ones != 1) return false;
            bool zero = false;
            for (int32_t p = 1; p <= L; ++p) {
                const double h = row[M + p - 1];
                if (h == 0.0) {
                    if (!zero) level[static_cast<size_t>(i)] = p;
                    zero = true;
                } else if (zero || !(h > 0.0)) {
                    return false;
                }
            }
        }
        // A hinge's sums over A_q follow from the slope's and the intercepts' ones.
        hingeAt.assign(static_cast<size_t>(L) + 2, 0.0);
        for (int32_t p = 1; p <= L; ++p) {
            bool have = false;
            double& g = hingeAt[static_cast<size_t>(p)];
            for (int32_t i = 0; i < N; ++i) {
                const double* row = in.mX0 + static_cast<size_t>(i) * Cs;
                const double h = row[M + p - 1];
                if (h == 0.0) continue;
                const double x = row[M - 1];
                if (!have) {
                    g = x - h;
                    have = true;
                } else if (std::fabs((x - h) - g) > 64.0 * eps * (std::fabs(x) + std::fabs(h) + std::fabs(g))) {
                    return false;
                }
            }
        }
        return true;
    }
};

// The scratch of one thread working out parts.
struct PartScratch {
    PartWork part;
    std::vector<double> Z;  // x of the listed responses, a row per column
    std::vector<double> S2; // x' A^-1 x per listed response
    // The slope's sums, w y and w y^2 of the listed responses up to the part's last position.
    std::vector<double> slope, total, squares;

    PartScratch(int32_t pc, size_t Bs) : Z(static_cast<size_t>(pc) * Bs), S2(Bs), slope(Bs), total(Bs), squares(Bs)
    {
    }
};

// The leaves that share a prefix (LeafPrefix, LeafValues): what their parts have in common, worked
// out once. The factor's rows of the prefix's columns (those with a nonzero diagonal) and, for
// each listed response, its terms of those columns (leftParts' z and its partial sum of
// z^2 / d) and the sums that each leaf reads at hi.
struct LeafScratch {
    int32_t cols[LocationSearch::kMaxColumns]; // the prefix's columns, then a leaf's own
    double l[LocationSearch::kMaxColumns * LocationSearch::kMaxColumns]; // rows of kMaxColumns
    double d[LocationSearch::kMaxColumns];
    double invD[LocationSearch::kMaxColumns];
    int32_t np = 0;        // the prefix's columns used
    bool usable = false;   // the prefix's rows are usable
    int32_t lo = 0, count = 0;
    std::vector<double> z;     // np rows of count values
    std::vector<double> s;     // per listed response: the partial sum
    std::vector<double> slope; // per listed response: the slope's sums and those of w y at hi
    std::vector<double> total;
    std::vector<double> yy;    // y'Wy of the part
    std::vector<double> zJump; // the jump column's x, where the design has one
    std::vector<double> zOwn;  // a leaf's own hinge's x
    std::vector<int32_t> list; // the listed responses

    LeafScratch(int32_t pc, size_t Bs)
        : z(static_cast<size_t>(pc) * Bs), s(Bs), slope(Bs), total(Bs), yy(Bs), zJump(Bs), zOwn(Bs), list(Bs)
    {
    }
};

// Stage 4, the running sums: the cross products of the observations in A_p (level <= p),
// p = 0 .. L + 1 (all of them), and per block of responses the sums over A_q of w x_c y for the
// columns of a line (intercepts, slope, jump), of w y and of w y^2; those of B_p (level > p) and
// of the observations between two positions are differences. A hinge's sums over A_q follow
// from them: for a hinge at t < q, sum w (x - g_t) y over the observations between g_t and g_q.
class RunningSums {
public:
    RunningSums(const LocationSearchInput& in, const HingeDesign& design, int32_t k)
        : m_in(in), m_design(design), m_C(in.C), m_M(in.lMBETA), m_L(in.L), m_k(k), m_Lp(static_cast<size_t>(in.L) + 2),
          m_CC(static_cast<size_t>(in.C) * static_cast<size_t>(in.C))
    {
        const size_t Cs = static_cast<size_t>(m_C);
        m_PA.assign(m_Lp * m_CC, 0.0);
        m_rowsAt.resize(m_Lp);
        for (int32_t i = 0; i < in.N; ++i)
            m_rowsAt[static_cast<size_t>(design.level[static_cast<size_t>(i)])].push_back(i);
        auto addRowXX = [&](double* P, int32_t i) {
            const double* row = in.mX0 + static_cast<size_t>(i) * Cs;
            const double wi = design.w[static_cast<size_t>(i)];
            for (int32_t a = 0; a < m_C; ++a) {
                const double wa = wi * row[a];
                if (wa == 0.0) continue;
                double* Pa = P + static_cast<size_t>(a) * Cs;
                for (int32_t b = 0; b < m_C; ++b) Pa[b] += wa * row[b];
            }
        };
        for (int32_t p = 1; p <= m_L + 1; ++p) {
            std::memcpy(m_PA.data() + static_cast<size_t>(p) * m_CC, m_PA.data() + static_cast<size_t>(p - 1) * m_CC,
                        m_CC * sizeof(double));
            for (int32_t i : m_rowsAt[static_cast<size_t>(p)]) addRowXX(m_PA.data() + static_cast<size_t>(p) * m_CC, i);
        }
        // Columns of a line: intercepts, slope, jump.
        for (int32_t c = 0; c < m_M; ++c) m_lineCols.push_back(c);
        if (in.hasJump) m_lineCols.push_back(m_M + m_L);
        m_lc = static_cast<int32_t>(m_lineCols.size());
        m_stats = static_cast<size_t>(m_lc) + 1;
        m_S1 = m_stats + 1; // the line's columns, w y, w y^2
        // The same sums response by response: each response's sums at a position side by side in a
        // record of half a cache line or one, its records one position after another (Record), so
        // that the depth-first search, which reads a response's lines for one position after
        // another, reads them in order.
        m_rec = m_S1 <= 4 ? 4 : 8;

        // As many responses per block as the memory allows (the sums and their copies by response,
        // the tables and theirs, the responses, the cross products): the placements'
        // factorisations are worked out once per block.
        const size_t perResponse = (m_Lp * m_stats + m_Lp + m_Lp * m_rec + 2 * static_cast<size_t>(k) * m_Lp +
                                    static_cast<size_t>(in.N) + Cs + 16) *
                                   sizeof(double);
        m_block = in.prunedBlock > 0 ? in.prunedBlock
                                     : static_cast<int32_t>(std::max<size_t>(
                                           64, std::min<size_t>(static_cast<size_t>(in.R), kTableBytes / perResponse)));
        m_Bs = static_cast<size_t>(m_block);
        m_SA.Resize(m_Lp * m_S1 * m_Bs, GatheredValues::Fill::None); // LoadResponses sets its responses' sums
        // LoadResponses sets every sum of a record that a line reads (a record's padding is never
        // read), TakeRights every table value of the block's responses.
        m_records.Resize(m_Bs * m_Lp * m_rec, GatheredValues::Fill::None);
        m_rights.Resize(m_Bs * static_cast<size_t>(k) * m_Lp, GatheredValues::Fill::None);
        m_Yt.resize(static_cast<size_t>(in.N) * m_Bs);
        m_identity.resize(m_Bs);
        for (size_t b = 0; b < m_Bs; ++b) m_identity[b] = static_cast<int32_t>(b);
    }

    // Responses per block.
    int32_t Block() const { return m_block; }

    // LoadBlock on this thread or, where helpers is not null and the block has responses enough,
    // in parts of responses on the helpers too: each response's sums are its own, worked out in
    // the same order whichever part holds it.
    void LoadBlock(int32_t r0, int32_t nb, bm_models::SearchHelpers* helpers)
    {
        InPartsOfResponses(nb, helpers, [&](int32_t b0, int32_t b1) { LoadResponses(r0, b0, b1); });
    }

    // work(b0, b1) over the block's responses 0 .. nb - 1: whole on this thread or, where helpers
    // is not null and there are responses enough, in parts on the helpers too.
    // A part only reads and writes doubles already allocated: it cannot throw.
    template <class Work>
    static void InPartsOfResponses(int32_t nb, bm_models::SearchHelpers* helpers, const Work& work)
    {
        if (helpers == nullptr || nb < 2 * kIncumbentPart) {
            work(0, nb);
            return;
        }
        // A part per thread (the caller and the idle helpers) for each round in which every thread
        // has kIncumbentPart responses, in whole cache lines of them: parts of kIncumbentPart
        // would end in a last round that leaves most threads waiting (9 parts of 4,500 responses
        // on 8 threads).
        const int32_t threads = 1 + helpers->IdleHelpers();
        const int32_t parts = threads * std::max<int32_t>(1, nb / (kIncumbentPart * threads));
        const int32_t size = (nb + parts * kTableRunStep - 1) / (parts * kTableRunStep) * kTableRunStep;
        helpers->RunParts((nb + size - 1) / size,
                          [&](int32_t i) { work(i * size, std::min<int32_t>(nb, (i + 1) * size)); });
    }

    // The sums of the block's responses b0 .. b1 - 1, responses r0 + b0 .. r0 + b1 - 1; those of
    // the block's other responses keep what they held.
    void LoadResponses(int32_t r0, int32_t b0, int32_t b1)
    {
        const int32_t N = m_in.N;
        const size_t Cs = static_cast<size_t>(m_C);
        const size_t n = static_cast<size_t>(b1 - b0);
        for (int32_t b = b0; b < b1; ++b) {
            const double* y = m_in.responses[r0 + b];
            for (int32_t i = 0; i < N; ++i) m_Yt[static_cast<size_t>(i) * m_Bs + static_cast<size_t>(b)] = y[i];
        }
        for (size_t st = 0; st < m_S1; ++st) std::fill(Col(0, st) + b0, Col(0, st) + b1, 0.0);
        for (int32_t q = 1; q <= m_L + 1; ++q) {
            for (size_t st = 0; st < m_S1; ++st) std::memcpy(Col(q, st) + b0, Col(q - 1, st) + b0, n * sizeof(double));
            for (int32_t i : m_rowsAt[static_cast<size_t>(q)]) {
                const double* row = m_in.mX0 + static_cast<size_t>(i) * Cs;
                const double wi = m_design.w[static_cast<size_t>(i)];
                const double* yi = m_Yt.data() + static_cast<size_t>(i) * m_Bs;
                double* yy = Col(q, m_S1 - 1);
                for (int32_t b = b0; b < b1; ++b) yy[b] += wi * yi[b] * yi[b];
                for (size_t st = 0; st < m_stats; ++st) {
                    const double wx = st < static_cast<size_t>(m_lc) ? wi * row[m_lineCols[st]] : wi;
                    if (wx == 0.0) continue;
                    double* sa = Col(q, st);
                    for (int32_t b = b0; b < b1; ++b) sa[b] += wx * yi[b];
                }
            }
        }
        for (int32_t b = b0; b < b1; ++b)
            for (int32_t q = 0; q <= m_L + 1; ++q) {
                double* rec = Record(b, q);
                for (size_t st = 0; st < m_S1; ++st) rec[st] = Col(q, st)[b];
            }
    }

    // The sums of the block of nb responses from r0 on, from the rows of each level; the
    // responses of a sum side by side, read in increasing order by the bounds.
    void LoadBlock(int32_t r0, int32_t nb) { LoadResponses(r0, 0, nb); }

    // The leaves under a prefix: PartValues on the observations after lo (hi = L + 1) with the
    // columns of a line, the listed hinges and one more at a position q after the last of them,
    // for the listed responses, for one q after another (LeafValues). PartValues factorises the
    // part's columns in order, each row from the rows before it, and sums each response's terms
    // column by column in that order (leftParts' sequence): every leaf's rows and terms before
    // q's column are the prefix's, worked out here once, and LeafValues adds q's column (and the
    // jump's, which comes after it) with the same operations, so the values are PartValues' bits.
    void LeafPrefix(LeafScratch& w, int32_t lo, const int32_t* hinges, int32_t nh, const int32_t* list,
                    int32_t count) const
    {
        const int32_t M = m_M;
        const int32_t L = m_L;
        const int32_t lc = m_lc;
        const int32_t hi = L + 1;
        w.lo = lo;
        w.count = count;
        std::copy(list, list + count, w.list.begin());
        // The prefix's columns as FactorisePart lists them (the jump's is a leaf's last).
        int32_t cl[LocationSearch::kMaxColumns];
        int32_t n = 0;
        for (int32_t c = 0; c < M; ++c) cl[n++] = c;
        for (int32_t i = 0; i < nh; ++i) cl[n++] = M + hinges[i] - 1;
        w.np = 0;
        for (int32_t i = 0; i < n; ++i)
            if (At(lo, hi, cl[i], cl[i]) != 0.0) w.cols[w.np++] = cl[i];
        w.usable = FactoriseRows(w, lo, hi, 0, w.np);
        const double* slopeHi = Col(hi, static_cast<size_t>(M - 1));
        const double* totalHi = Col(hi, static_cast<size_t>(lc));
        const double* yyHi = Col(hi, m_S1 - 1);
        const double* yyLo = Col(lo, m_S1 - 1);
        for (int32_t a = 0; a < count; ++a) {
            const int32_t b = list[a];
            w.slope[static_cast<size_t>(a)] = slopeHi[b];
            w.total[static_cast<size_t>(a)] = totalHi[b];
            w.yy[static_cast<size_t>(a)] = lo == 0 ? yyHi[b] : yyHi[b] - yyLo[b];
        }
        if (m_in.hasJump) ColumnX(M + L, lo, hi, list, count, w.zJump.data());
        if (!w.usable) return;
        double* s = w.s.data();
        std::fill(s, s + count, 0.0);
        for (int32_t i = 0; i < w.np; ++i) {
            double* zi = w.z.data() + static_cast<size_t>(i) * m_Bs;
            ColumnX(w.cols[i], lo, hi, list, count, zi);
            for (int32_t m = 0; m < i; ++m) {
                const double lim = w.l[i * LocationSearch::kMaxColumns + m];
                const double* zm = w.z.data() + static_cast<size_t>(m) * m_Bs;
                for (int32_t a = 0; a < count; ++a) zi[a] -= lim * zm[a];
            }
            const double inv = w.invD[i];
            for (int32_t a = 0; a < count; ++a) s[a] += zi[a] * zi[a] * inv;
        }
    }

    // The listed responses' values of the leaf whose last hinge is at q (after the prefix's).
    void LeafValues(LeafScratch& w, int32_t q, double* out) const
    {
        const int32_t M = m_M;
        const int32_t L = m_L;
        const int32_t count = w.count;
        const int32_t hi = L + 1;
        int32_t n = w.np;
        if (w.usable) {
            for (int32_t c : {M + q - 1, m_in.hasJump ? M + L : -1})
                if (c >= 0 && At(w.lo, hi, c, c) != 0.0) w.cols[n++] = c;
        }
        if (!w.usable || !FactoriseRows(w, w.lo, hi, w.np, n)) {
            for (int32_t a = 0; a < count; ++a) out[a] = 0.0;
            return;
        }
        const int32_t own = n - w.np;
        if (own == 0) {
            // No column of its own (a hinge with no observation after it and no jump): the
            // prefix's part itself.
            for (int32_t a = 0; a < count; ++a) {
                const double v = w.yy[static_cast<size_t>(a)] - w.s[static_cast<size_t>(a)];
                out[a] = v > 0.0 ? v : 0.0;
            }
            return;
        }
        // The x of the leaf's own columns: q's hinge, as PartValues gathers it, and the jump's.
        const double* x0 = w.zJump.data();
        if (w.cols[w.np] == M + q - 1) {
            const double* sT = Col(q, static_cast<size_t>(M - 1));
            const double* tT = Col(q, static_cast<size_t>(m_lc));
            const double g = m_design.hingeAt[static_cast<size_t>(q)];
            double* x = w.zOwn.data();
            for (int32_t a = 0; a < count; ++a) {
                const int32_t b = w.list[static_cast<size_t>(a)];
                x[a] = (w.slope[static_cast<size_t>(a)] - sT[b]) - g * (w.total[static_cast<size_t>(a)] - tT[b]);
            }
            x0 = x;
        }
        leafTerms(w.z.data(), m_Bs, w.np, own, x0, w.zJump.data(), w.l, w.invD, w.s.data(), w.yy.data(), count,
                  out);
    }

    // The value of a part, max(0, y'Wy - x' A^-1 x), on the observations between the positions
    // lo and hi (lo < level <= hi; hi = L + 1 takes every one after lo) with the columns of a
    // line and the hinges at the listed positions (each above lo), for the listed responses of
    // the block; 0 where the part is not usable.
    void PartValues(PartScratch& scratch, int32_t lo, int32_t hi, const int32_t* hinges, int32_t nh,
                    const int32_t* list, int32_t count, double* out) const
    {
        // The block's responses in order from some response on (All() + first) are read side by
        // side, without the list.
        const int32_t* all = m_identity.data();
        if (!std::less<const int32_t*>()(list, all) && std::less<const int32_t*>()(list, all + m_Bs))
            PartValuesOf<true>(scratch, lo, hi, hinges, nh, list, static_cast<int32_t>(list - all), count, out);
        else
            PartValuesOf<false>(scratch, lo, hi, hinges, nh, list, 0, count, out);
    }

    // 0, 1, 2, ...: the list of the block's first responses in order; All() + b lists them from
    // response b on.
    const int32_t* All() const { return m_identity.data(); }

    // The sums of the hinges at the listed positions that a part reads besides those at its last
    // position: row i of slope and of total holds, for the listed responses side by side, the
    // slope's sums and those of w y over A at hinges[i]. A level of the depth-first search reads
    // them for every position it tries, so it takes them once, for its own responses.
    void HingeSums(const int32_t* hinges, int32_t nh, const int32_t* list, int32_t count, double* slope,
                   double* total) const
    {
        for (int32_t i = 0; i < nh; ++i) {
            const double* sT = Col(hinges[i], static_cast<size_t>(m_M - 1));
            const double* tT = Col(hinges[i], static_cast<size_t>(m_lc));
            double* s = slope + static_cast<size_t>(i) * m_Bs;
            double* t = total + static_cast<size_t>(i) * m_Bs;
            for (int32_t a = 0; a < count; ++a) {
                s[a] = sT[list[a]];
                t[a] = tT[list[a]];
            }
        }
    }

    // PartValues on the observations up to hi (lo = 0) for the listed responses, with the hinges'
    // own sums taken from rows of HingeSums (slope, total) made for a list of which the listed
    // responses are those at the places from (null: the whole list in order): the same values,
    // read side by side instead of gathered from the whole block.
    void PrefixPartValues(PartScratch& scratch, int32_t hi, const int32_t* hinges, int32_t nh, const double* slope,
                          const double* total, const int32_t* list, const int32_t* from, int32_t count,
                          double* out) const
    {
        const int32_t M = m_M;
        const int32_t L = m_L;
        const int32_t lc = m_lc;
        PartWork& part = scratch.part;
        if (!FactorisePart(part, 0, hi, hinges, nh)) {
            for (int32_t a = 0; a < count; ++a) out[a] = 0.0;
            return;
        }
        double* sl = scratch.slope.data();
        double* tl = scratch.total.data();
        double* yy = scratch.squares.data();
        {
            const double* slopeHi = Col(hi, static_cast<size_t>(M - 1));
            const double* totalHi = Col(hi, static_cast<size_t>(lc));
            const double* yyHi = Col(hi, m_S1 - 1);
            for (int32_t a = 0; a < count; ++a) {
                const int32_t b = list[a];
                sl[a] = slopeHi[b];
                tl[a] = totalHi[b];
                yy[a] = yyHi[b];
            }
        }
        double* Z = scratch.Z.data();
        for (int32_t i = 0; i < part.n; ++i) {
            const int32_t c = part.cols[i];
            double* zi = Z + static_cast<size_t>(i) * m_Bs;
            if (c == M - 1) {
                std::memcpy(zi, sl, static_cast<size_t>(count) * sizeof(double));
            } else if (c < M || c == M + L) {
                const double* a1 = Col(hi, c < M ? static_cast<size_t>(c) : static_cast<size_t>(lc) - 1);
                // The sums over A_0 are +0, which leaves every difference as it is.
                for (int32_t a = 0; a < count; ++a) zi[a] = a1[list[a]];
            } else {
                // A hinge at t: w (x - g_t) y summed over the observations after t up to hi.
                const int32_t t = c - M + 1;
                int32_t h = 0;
                while (hinges[h] != t) ++h;
                const double* sT = slope + static_cast<size_t>(h) * m_Bs;
                const double* tT = total + static_cast<size_t>(h) * m_Bs;
                const double g = m_design.hingeAt[static_cast<size_t>(t)];
                if (from == nullptr)
                    for (int32_t a = 0; a < count; ++a) zi[a] = (sl[a] - sT[a]) - g * (tl[a] - tT[a]);
                else
                    for (int32_t a = 0; a < count; ++a) {
                        const int32_t f = from[a];
                        zi[a] = (sl[a] - sT[f]) - g * (tl[a] - tT[f]);
                    }
            }
        }
        double* S2 = scratch.S2.data();
        leftParts(part, Z, m_Bs, count, S2);
        for (int32_t a = 0; a < count; ++a) {
            const double v = yy[a] - S2[a];
            out[a] = v > 0.0 ? v : 0.0;
        }
    }

    // The factors of the lines on the observations between lo and each of count positions from
    // q0 on (lo < q0), for LinesAfter.
    struct LineFactors {
        size_t width = 0;            // the line's columns
        std::vector<int32_t> n;      // per position: the factor's columns, -1 where not usable
        std::vector<size_t> sum;     // per position, width: the sum (as in Col) of each column
        std::vector<double> l, invD; // per position, width x width and width: as in PartWork
    };
    void Lines(PartWork& part, int32_t lo, int32_t q0, int32_t count, LineFactors& f) const
    {
        const size_t w = static_cast<size_t>(m_lc);
        const size_t c = static_cast<size_t>(count);
        f.width = w;
        f.n.resize(c);
        f.sum.resize(c * w);
        f.l.resize(c * w * w);
        f.invD.resize(c * w);
        for (size_t i = 0; i < c; ++i) {
            if (!FactorisePart(part, lo, q0 + static_cast<int32_t>(i), nullptr, 0)) {
                f.n[i] = -1;
                continue;
            }
            const int32_t n = part.n;
            f.n[i] = n;
            for (int32_t a = 0; a < n; ++a) {
                const size_t ia = i * w + static_cast<size_t>(a);
                f.sum[ia] = part.cols[a] < m_M ? static_cast<size_t>(part.cols[a]) : static_cast<size_t>(m_lc) - 1;
                f.invD[ia] = part.invD[a];
                for (int32_t m = 0; m < a; ++m) f.l[ia * w + static_cast<size_t>(m)] = part.l[a * n + m];
            }
        }
    }

    // The values of PartValues with no hinge on the observations between lo and each position q
    // from q0 on (the count of Lines, lo > 0) for the block's response b, read from its records
    // one position after another instead of gathered sum by sum for each part: copies, and the
    // same operations in the same order (the differences, leftParts' sequence, the value), so
    // the same bits. The positions from q0 on are the factors' from first on.
    void LinesAfter(int32_t b, int32_t lo, int32_t q0, int32_t count, const LineFactors& f, double* out,
                    size_t first = 0) const
    {
        const size_t w = f.width;
        const size_t sq = m_S1 - 1;
        const double* rl = Record(b, lo);
        if (w == 2) {
            // One group's intercept and the slope: the loop below with its two columns written out.
            const double* rq = Record(b, q0);
            for (int32_t i = 0; i < count; ++i, rq += m_rec) {
                const size_t is = first + static_cast<size_t>(i);
                if (f.n[is] != 2) {
                    LinesAfter(b, lo, q0 + i, 1, f, is, out + i);
                    continue;
                }
                const size_t s0 = f.sum[2 * is];
                const size_t s1 = f.sum[2 * is + 1];
                const double z0 = rq[s0] - rl[s0];
                const double z1 = (rq[s1] - rl[s1]) - f.l[4 * is + 2] * z0;
                double s = 0.0;
                s += z0 * z0 * f.invD[2 * is];
                s += z1 * z1 * f.invD[2 * is + 1];
                const double v = (rq[sq] - rl[sq]) - s;
                out[i] = v > 0.0 ? v : 0.0;
            }
            return;
        }
        LinesAfter(b, lo, q0, count, f, first, out);
    }

private:
    // LinesAfter from the factors' position first on.
    void LinesAfter(int32_t b, int32_t lo, int32_t q0, int32_t count, const LineFactors& f, size_t first,
                    double* out) const
    {
        const size_t w = f.width;
        const size_t sq = m_S1 - 1;
        const double* rl = Record(b, lo);
        for (int32_t i = 0; i < count; ++i) {
            const size_t is = first + static_cast<size_t>(i);
            const int32_t n = f.n[is];
            if (n < 0) {
                out[i] = 0.0;
                continue;
            }
            const double* rq = Record(b, q0 + i);
            const size_t* sum = f.sum.data() + is * w;
            const double* l = f.l.data() + is * w * w;
            const double* invD = f.invD.data() + is * w;
            double z[LocationSearch::kMaxColumns];
            double s = 0.0;
            for (int32_t a = 0; a < n; ++a) {
                double t = rq[sum[a]] - rl[sum[a]];
                for (int32_t m = 0; m < a; ++m) t -= l[static_cast<size_t>(a) * w + static_cast<size_t>(m)] * z[m];
                z[a] = t;
                s += t * t * invD[a];
            }
            const double v = (rq[sq] - rl[sq]) - s;
            out[i] = v > 0.0 ? v : 0.0;
        }
    }

public:
    // The bound tables' values of the block's responses (S(m, p) of BoundTables::At, every m < k)
    // copied response by response, so that the depth-first search reads a response's S(m, p) for
    // one position after another.
    // On this thread or, as LoadBlock, in parts of responses on the helpers too.
    template <class Tables>
    void TakeRights(const Tables& tables, int32_t nb, bm_models::SearchHelpers* helpers)
    {
        InPartsOfResponses(nb, helpers, [&](int32_t b0, int32_t b1) {
            for (int32_t m = 0; m < m_k; ++m)
                for (int32_t q = 0; q <= m_L + 1; ++q) {
                    const double* t = tables.At(m, q);
                    for (int32_t b = b0; b < b1; ++b) m_rights[RightAt(b, m, q)] = t[b];
                }
        });
    }
    // S(m, q) of response b for q = 0 .. L + 1, as taken by TakeRights.
    const double* Rights(int32_t b, int32_t m) const { return m_rights.data() + RightAt(b, m, 0); }

private:
    size_t RightAt(int32_t b, int32_t m, int32_t q) const
    {
        return (static_cast<size_t>(b) * static_cast<size_t>(m_k) + static_cast<size_t>(m)) * m_Lp +
               static_cast<size_t>(q);
    }
    // Response b's sums at position q, in the order of the running sums (Col).
    double* Record(int32_t b, int32_t q)
    {
        return m_records.data() + (static_cast<size_t>(b) * m_Lp + static_cast<size_t>(q)) * m_rec;
    }
    const double* Record(int32_t b, int32_t q) const
    {
        return m_records.data() + (static_cast<size_t>(b) * m_Lp + static_cast<size_t>(q)) * m_rec;
    }

    // The cross product of the columns a and b on the observations between lo and hi, as
    // factorisePart reads it.
    double At(int32_t lo, int32_t hi, int32_t a, int32_t b) const
    {
        const size_t i = static_cast<size_t>(a) * static_cast<size_t>(m_C) + static_cast<size_t>(b);
        const double* P = m_PA.data() + static_cast<size_t>(hi) * m_CC;
        return lo > 0 ? P[i] - m_PA[static_cast<size_t>(lo) * m_CC + i] : P[i];
    }

    // Rows from .. n - 1 of the factor over w.cols, on the rows before them, with factorisePart's
    // operations in its order; false where a pivot is not usable.
    bool FactoriseRows(LeafScratch& w, int32_t lo, int32_t hi, int32_t from, int32_t n) const
    {
        constexpr int32_t kW = LocationSearch::kMaxColumns;
        for (int32_t i = from; i < n; ++i) {
            for (int32_t j = 0; j <= i; ++j) {
                double t = At(lo, hi, w.cols[i], w.cols[j]);
                for (int32_t m = 0; m < j; ++m) t -= w.l[i * kW + m] * w.l[j * kW + m] * w.d[m];
                if (j < i) {
                    w.l[i * kW + j] = t / w.d[j];
                } else {
                    const double diag = At(lo, hi, w.cols[i], w.cols[i]);
                    if (!(diag > 0.0) || !(t > kBoundPivotRatio * diag) || !std::isfinite(t)) return false;
                    w.d[i] = t;
                    w.invD[i] = 1.0 / t;
                }
            }
        }
        return true;
    }

    // The listed responses' x of a part's column c (not a hinge at hi) on the observations between
    // lo and hi, as PartValues gathers it.
    void ColumnX(int32_t c, int32_t lo, int32_t hi, const int32_t* list, int32_t count, double* x) const
    {
        const int32_t M = m_M;
        if (c < M || c == M + m_L) {
            const size_t st = c < M ? static_cast<size_t>(c) : static_cast<size_t>(m_lc) - 1;
            const double* a1 = Col(hi, st);
            const double* a0 = Col(lo, st);
            if (lo == 0)
                for (int32_t a = 0; a < count; ++a) x[a] = a1[list[a]];
            else
                for (int32_t a = 0; a < count; ++a) x[a] = a1[list[a]] - a0[list[a]];
            return;
        }
        const int32_t t = c - M + 1;
        const double* slopeHi = Col(hi, static_cast<size_t>(M - 1));
        const double* totalHi = Col(hi, static_cast<size_t>(m_lc));
        const double* sT = Col(t, static_cast<size_t>(M - 1));
        const double* tT = Col(t, static_cast<size_t>(m_lc));
        const double g = m_design.hingeAt[static_cast<size_t>(t)];
        for (int32_t a = 0; a < count; ++a) {
            const int32_t b = list[a];
            x[a] = (slopeHi[b] - sT[b]) - g * (totalHi[b] - tT[b]);
        }
    }

    // The factor of the part's cross products with the columns of a line and the listed hinges,
    // on the observations between lo and hi; false where it is not usable.
    bool FactorisePart(PartWork& part, int32_t lo, int32_t hi, const int32_t* hinges, int32_t nh) const
    {
        int32_t cl[LocationSearch::kMaxColumns];
        int32_t n = 0;
        for (int32_t c = 0; c < m_M; ++c) cl[n++] = c;
        for (int32_t i = 0; i < nh; ++i) cl[n++] = m_M + hinges[i] - 1;
        if (m_in.hasJump) cl[n++] = m_M + m_L;
        factorisePart(m_PA.data() + static_cast<size_t>(hi) * m_CC,
                      lo > 0 ? m_PA.data() + static_cast<size_t>(lo) * m_CC : nullptr, m_C, cl, n, part);
        return part.usable;
    }

    // All: the listed responses are the block's from first on, in order.
    template <bool All>
    void PartValuesOf(PartScratch& scratch, int32_t lo, int32_t hi, const int32_t* hinges, int32_t nh,
                      const int32_t* list, int32_t first, int32_t count, double* out) const
    {
        auto at = [list, first](int32_t a) { return All ? first + a : list[a]; };
        const int32_t M = m_M;
        const int32_t L = m_L;
        const int32_t lc = m_lc;
        PartWork& part = scratch.part;
        if (!FactorisePart(part, lo, hi, hinges, nh)) {
            for (int32_t a = 0; a < count; ++a) out[a] = 0.0;
            return;
        }
        if (All && nh == 0 && part.n == 2) {
            LineValues(part, lo, hi, first, count, out);
            return;
        }
        double* Z = scratch.Z.data();
        const double* slopeHi = Col(hi, static_cast<size_t>(M - 1));
        const double* totalHi = Col(hi, static_cast<size_t>(lc));
        for (int32_t i = 0; i < part.n; ++i) {
            const int32_t c = part.cols[i];
            double* zi = Z + static_cast<size_t>(i) * m_Bs;
            if (c < M || c == M + L) {
                const size_t st = c < M ? static_cast<size_t>(c) : static_cast<size_t>(lc) - 1;
                const double* a1 = Col(hi, st);
                const double* a0 = Col(lo, st);
                // The sums over A_0 are +0, which leaves every difference as it is.
                if (lo == 0)
                    for (int32_t a = 0; a < count; ++a) zi[a] = a1[at(a)];
                else
                    for (int32_t a = 0; a < count; ++a) zi[a] = a1[at(a)] - a0[at(a)];
            } else {
                // A hinge at t: w (x - g_t) y summed over the observations after t up to hi.
                const int32_t t = c - M + 1;
                const double* sT = Col(t, static_cast<size_t>(M - 1));
                const double* tT = Col(t, static_cast<size_t>(lc));
                const double g = m_design.hingeAt[static_cast<size_t>(t)];
                for (int32_t a = 0; a < count; ++a) {
                    const int32_t b = at(a);
                    zi[a] = (slopeHi[b] - sT[b]) - g * (totalHi[b] - tT[b]);
                }
            }
        }
        double* S2 = scratch.S2.data();
        leftParts(part, Z, m_Bs, count, S2);
        const double* yyHi = Col(hi, m_S1 - 1);
        const double* yyLo = Col(lo, m_S1 - 1);
        if (lo == 0) {
            for (int32_t a = 0; a < count; ++a) {
                const double v = yyHi[at(a)] - S2[a];
                out[a] = v > 0.0 ? v : 0.0;
            }
            return;
        }
        for (int32_t a = 0; a < count; ++a) {
            const int32_t b = at(a);
            const double v = (yyHi[b] - yyLo[b]) - S2[a];
            out[a] = v > 0.0 ? v : 0.0;
        }
    }

    // The part of two columns of a line (one group's intercept and the slope, or either with the
    // jump) of the block's count responses from first on in one pass: the operations of the
    // general form (the differences, leftParts' sequence, the value) on each response.
    void LineValues(const PartWork& part, int32_t lo, int32_t hi, int32_t first, int32_t count, double* out) const
    {
        const int32_t M = m_M;
        const size_t f = static_cast<size_t>(first);
        auto sumOf = [&](int32_t c) { return c < M ? static_cast<size_t>(c) : static_cast<size_t>(m_lc) - 1; };
        const double* x0Hi = Col(hi, sumOf(part.cols[0])) + f;
        const double* x1Hi = Col(hi, sumOf(part.cols[1])) + f;
        const double* yyHi = Col(hi, m_S1 - 1) + f;
        const double l10 = part.l[1 * 2 + 0];
        const double inv0 = part.invD[0];
        const double inv1 = part.invD[1];
        if (lo == 0) {
            // The sums over A_0 are +0, which leaves every difference as it is.
            for (int32_t a = 0; a < count; ++a) {
                const double z0 = x0Hi[a];
                const double z1 = x1Hi[a] - l10 * z0;
                double s = 0.0;
                s += z0 * z0 * inv0;
                s += z1 * z1 * inv1;
                const double v = yyHi[a] - s;
                out[a] = v > 0.0 ? v : 0.0;
            }
            return;
        }
        const double* x0Lo = Col(lo, sumOf(part.cols[0])) + f;
        const double* x1Lo = Col(lo, sumOf(part.cols[1])) + f;
        const double* yyLo = Col(lo, m_S1 - 1) + f;
        for (int32_t a = 0; a < count; ++a) {
            const double z0 = x0Hi[a] - x0Lo[a];
            const double z1 = (x1Hi[a] - x1Lo[a]) - l10 * z0;
            double s = 0.0;
            s += z0 * z0 * inv0;
            s += z1 * z1 * inv1;
            const double v = (yyHi[a] - yyLo[a]) - s;
            out[a] = v > 0.0 ? v : 0.0;
        }
    }

    double* Col(int32_t q, size_t st) { return m_SA.data() + (static_cast<size_t>(q) * m_S1 + st) * m_Bs; }
    const double* Col(int32_t q, size_t st) const
    {
        return m_SA.data() + (static_cast<size_t>(q) * m_S1 + st) * m_Bs;
    }

    const LocationSearchInput& m_in;
    const HingeDesign& m_design;
    int32_t m_C, m_M, m_L, m_k;
    size_t m_Lp, m_CC;
    std::vector<double> m_PA;
    std::vector<std::vector<int32_t>> m_rowsAt;
    std::vector<int32_t> m_lineCols;
    int32_t m_lc = 0;
    size_t m_stats = 0, m_S1 = 0, m_rec = 0;
    int32_t m_block = 0;
    size_t m_Bs = 0;
    GatheredValues m_SA;
    // Response by response: the sums of Col (m_S1 of m_rec doubles per position), the tables.
    GatheredValues m_records, m_rights;
    std::vector<double> m_Yt;
    std::vector<int32_t> m_identity;
};

// Runs task(work, i) for i = 0 .. count - 1 on this thread and on the idle search helpers, each
// i once, in increasing order of taking; each thread makes its work with make() when it takes
// its first task and keeps it for the next ones. Returns the works made (null where a taker
// found nothing left). An exception ends the taking and goes to the caller once every taker
// has stopped.
template <class Work, class Make, class Task>
std::vector<std::unique_ptr<Work>> runOnHelpers(bm_models::SearchHelpers& helpers, int32_t count, const Make& make,
                                                const Task& task)
{
    const int32_t takers = std::max<int32_t>(1, std::min<int32_t>(count, kMostTakers));
    std::vector<std::unique_ptr<Work>> works(static_cast<size_t>(takers));
    std::atomic<int32_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex failureMutex;
    std::exception_ptr failure;
    helpers.RunParts(takers, [&](int32_t t) {
        try {
            std::unique_ptr<Work>& work = works[static_cast<size_t>(t)];
            for (int32_t i = next++; i < count && !failed.load(); i = next++) {
                if (!work) work = make();
                task(*work, i);
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure) failure = std::current_exception();
            failed.store(true);
        }
    });
    if (failure) std::rethrow_exception(failure);
    return works;
}

// What a thread building tables has covered of the search's coverage (TableCoverage): the pairs
// not yet reported, and how far the row it searches has got.
struct TableTally {
    int64_t unreported = 0;
    int64_t rowPlacements = 0; // of the row's subtrees ended
    int64_t rowCovered = 0;    // of the row's share, per response
};

// The scratch of one thread building tables.
struct TableWork {
    PartScratch part;
    LeafScratch leaves;
    std::vector<double> lineVal;
    // The table searches' own work: responses alive per depth, positions, part values, each
    // response's best placement so far and the seeds taken from them.
    std::vector<std::vector<int32_t>> tActive;
    std::vector<int32_t> tCount;
    std::vector<int32_t> tPos;
    std::vector<double> partOut;
    std::vector<int32_t> argPos, seeds;
    std::vector<char> argValid;
    TableTally tally;

    TableWork(int32_t pc, int32_t k, size_t Bs)
        : part(pc, Bs), leaves(pc, Bs), lineVal(Bs), tActive(static_cast<size_t>(k) + 1, std::vector<int32_t>(Bs)),
          tCount(static_cast<size_t>(k) + 1, 0), tPos(static_cast<size_t>(k) + 1), partOut(Bs),
          argPos(Bs * static_cast<size_t>(k)), seeds(Bs), argValid(Bs)
    {
    }
};

// The tables' share of the search's coverage. What building them costs is known only once they are
// built: measured, from a sixteenth of a search's time (the longest permutation test of 120
// points, 7 bendmarks, whose cuts spare little of the depth-first search) and a sixth (session
// defaults, 80 points) to nearly all of it (the permutation tests whose cuts spare the depth-first
// search, which are the short ones). So a block plans for its tables a quarter of its depth-first
// search's pairs (kTablesShareDivisor; the whole of them left the bar standing longest, 69
// against 40 s, in the long searches that the depth-first search fills), shared among the rows in
// proportion to their work as the grid alone tells it: the placements an exact row's search
// ranges over, the line fits of a combined row, one fit for a line. An exact row covers its share as the subtrees of its first
// bendmark end, in proportion to their placements; every row covers the rest of its share once
// its task ends, searched, settled without a search or cancelled. So each block covers exactly
// its share for each of its responses, whichever threads take its rows; a thread reports in
// batches (kCoverBatch) and at the end of its part of the tables.
class TableCoverage {
public:
    // exactUpTo: the last level of exact rows (BoundTables::ExactUpTo).
    TableCoverage(const PrunedGrid& grid, int32_t exactUpTo, bm_models::SearchCoverage* coverage)
        : m_grid(grid), m_coverage(coverage), m_k(grid.K()), m_Lp(grid.LpSize())
    {
        if (m_coverage == nullptr) return;
        const int32_t k = m_k;
        const int32_t L = grid.L();
        // within[j][t]: the placements under bendmark j at t and at the positions after it that
        // the enumeration takes in turn (up to the first it cannot), as a row's search takes them.
        std::vector<int64_t> within(static_cast<size_t>(k) * m_Lp, 0);
        for (int32_t j = 0; j < k; ++j)
            for (int32_t t = L; t >= 1; --t)
                if (grid.Feasible(j, t))
                    within[static_cast<size_t>(j) * m_Lp + static_cast<size_t>(t)] =
                        grid.Under(j, t) + within[static_cast<size_t>(j) * m_Lp + static_cast<size_t>(t) + 1];
        m_work.assign(static_cast<size_t>(k) * m_Lp, 0);
        double total = 0.0;
        for (int32_t m = 0; m < k; ++m)
            for (int32_t p = 1; p <= L; ++p) {
                const int32_t first = grid.NextAfter(p);
                int64_t work = 1;
                if (m > exactUpTo)
                    work = std::max<int32_t>(0, L + 1 - first);
                else if (m > 0)
                    work = first > L ? 0 : within[static_cast<size_t>(k - m) * m_Lp + static_cast<size_t>(first)];
                m_work[Row(m, p)] = work;
                total += static_cast<double>(work);
            }
        m_share.assign(m_work.size(), 0);
        const double placements = static_cast<double>(grid.Placements()) / kTablesShareDivisor;
        for (size_t row = 0; row < m_work.size(); ++row) {
            const double share = std::floor(placements * (static_cast<double>(m_work[row]) / total));
            m_share[row] = std::min(grid.Placements(), std::max<int64_t>(0, static_cast<int64_t>(share)));
            m_perResponse += m_share[row];
        }
    }

    // The pairs a block plans per response (0 where nobody watches).
    int64_t PerResponse() const { return m_perResponse; }

    // The subtree of the first bendmark at q of the exact row (m, p) has ended.
    void Subtree(TableTally& tally, int32_t m, int32_t p, int32_t q, int32_t nb) const
    {
        if (m_coverage == nullptr || q < m_grid.NextAfter(p)) return;
        const size_t row = Row(m, p);
        tally.rowPlacements += m_grid.Under(m_k - m, q);
        const double done = std::floor(static_cast<double>(m_share[row]) *
                                       (static_cast<double>(tally.rowPlacements) / static_cast<double>(m_work[row])));
        const int64_t upTo = std::min(m_share[row], static_cast<int64_t>(done));
        if (upTo <= tally.rowCovered) return;
        Add(tally, (upTo - tally.rowCovered) * nb);
        tally.rowCovered = upTo;
    }

    // The row (m, p) has ended: the rest of its share.
    void RowEnd(TableTally& tally, int32_t m, int32_t p, int32_t nb) const
    {
        if (m_coverage == nullptr) return;
        Add(tally, (m_share[Row(m, p)] - tally.rowCovered) * nb);
        tally.rowPlacements = 0;
        tally.rowCovered = 0;
    }

    // What the thread has not reported yet.
    void Flush(TableTally& tally) const
    {
        if (m_coverage == nullptr || tally.unreported == 0) return;
        m_coverage->Covered(tally.unreported);
        tally.unreported = 0;
    }

private:
    size_t Row(int32_t m, int32_t p) const { return static_cast<size_t>(m) * m_Lp + static_cast<size_t>(p); }

    void Add(TableTally& tally, int64_t pairs) const
    {
        tally.unreported += pairs;
        if (tally.unreported >= kCoverBatch) Flush(tally);
    }

    const PrunedGrid& m_grid;
    bm_models::SearchCoverage* m_coverage;
    int32_t m_k;
    size_t m_Lp;
    std::vector<int64_t> m_work;  // per row: its work as the grid tells it
    std::vector<int64_t> m_share; // per row: its share, per response
    int64_t m_perResponse = 0;
};

// Stage 5, the bound tables S(m, p): the best fit of m bendmarks after p on B_p, as a lower
// bound, for each response of a block. S(0, p) is the line on B_p. For 1 <= m <= exactUpTo,
// S(m, p) is the minimum itself, found by a search of its own over the placements after p,
// pruned by the same split with the tables of fewer bendmarks; its placements are fitted on B_p
// as parts are (a placement whose part is not usable counts 0). Above exactUpTo, S(m, p) is
// min over t of line(p, t] + S(m - 1, t). Per response this costs the table searches'
// evaluations, each a part of at most m + 3 columns; the exact tables stop below the number the
// main search's first bendmark alone would use.
//
// The tables only bound: whichever placements a table search evaluates, the main search's
// results stay the same. Each position's search of S(m, p) starts from each response's best
// placement so far (for p + 1 on one thread). A response's tables read its own cells alone, so
// on the search helpers a block with enough responses is split into runs of responses, each
// run's tables built as on one thread (every row seeded from the row above), its steps (the
// lines, an exact row, a combined level) taken by whichever thread is free, the run that has
// taken the fewest first. Else each
// row is a task, the levels in order and each from its last row; a row waits only for the rows
// of the levels below that it reads. An exact row is then searched whole by one thread and
// seeded from the best placements of the rows that thread searched before on the level, each a
// placement after p where it seeds. (Rows on eight threads start from a row about eight
// positions away: measured at 47 points and 4,499 data sets, 1.31 times the table searches'
// evaluations of one thread, 1.23 at two bendmarks and 1.44 at three; runs evaluate as many as
// one thread and repeat only each visited placement's factorisation, once per run, which costs
// less, on a loaded machine too, with twice as many runs as threads. A row that lowers shared
// cells from several threads, each threshold seen late, costs about twice the work of the row
// searched whole, and a barrier per row or per level leaves the helpers waiting behind the
// longest rows.)
class BoundTables {
public:
    BoundTables(const PrunedGrid& grid, int32_t pc, int32_t block)
        : m_grid(grid), m_k(grid.K()), m_L(grid.L()), m_Lp(grid.LpSize()), m_pc(pc),
          m_Bs(static_cast<size_t>(block)),
          // Every cell is set before it is read: Build unsets them all, on one thread or by runs.
          m_table(static_cast<size_t>(m_k) * m_Lp * m_Bs, GatheredValues::Fill::None)
    {
    }

    // The last level whose rows are searched exactly (the levels above it are combined).
    static int32_t ExactUpTo(int32_t k) { return std::max<int32_t>(1, (k - 1) / 2); }

    // The coverage the rows report to as they end (null: none).
    void Watch(const TableCoverage* coverage) { m_cover = coverage; }

    // S(m, p) of the block's responses, side by side.
    const double* At(int32_t m, int32_t p) const
    {
        return m_table.data() + (static_cast<size_t>(m) * m_Lp + static_cast<size_t>(p)) * m_Bs;
    }

    // The tables of the block's first nb responses, whose margins are given, on this thread or,
    // where helpers is not null, on the helpers too; false where the progress object cancelled
    // the work.
    bool Build(const RunningSums& sums, const double* margin, int32_t nb, const BmProgressInterface* progress,
               bm_models::SearchHelpers* helpers)
    {
        const int32_t k = m_k;
        const int32_t L = m_L;
        const int32_t exactUpTo = ExactUpTo(k);
        const int32_t threads = helpers == nullptr ? 1 : 1 + helpers->IdleHelpers();
        if (helpers != nullptr && nb >= kTableRunsFrom * kTableRunsPerThread * threads)
            return BuildRuns(sums, margin, nb, progress, *helpers, threads);
        std::fill(m_table.begin(), m_table.end(), kInf);
        if (helpers == nullptr) {
            if (!m_work) m_work = std::make_unique<TableWork>(m_pc, k, m_Bs);
            const bool built = BuildResponses(sums, *m_work, margin, {0, nb}, progress);
            if (m_cover) m_cover->Flush(m_work->tally);
            return built;
        }
        // Every level's rows in one run of tasks: the lines, then each level from its last row. A
        // row of level m reads only the rows after it of the levels below (t >= NextAfter(p)),
        // whose tasks were all taken before it, so it waits for those alone and never for a task
        // not yet taken: the next level's last rows fill the time that a level's first rows (the
        // longest) would leave the other threads waiting. Each thread seeds an exact row from the
        // best placements of the rows it searched before on the same level.
        const int32_t count = k * L;
        std::vector<std::atomic<char>> done(static_cast<size_t>(k) * m_Lp);
        auto doneAt = [&](int32_t m, int32_t p) -> std::atomic<char>& {
            return done[static_cast<size_t>(m) * m_Lp + static_cast<size_t>(p)];
        };
        std::atomic<int32_t> next{0};
        std::atomic<bool> stop{false};
        std::mutex failureMutex;
        std::exception_ptr failure;
        helpers->RunParts(std::min<int32_t>(count, kMostTakers), [&](int32_t) {
            std::unique_ptr<TableWork> work;
            TableTally unsearched; // of the rows this thread covers without a work of its own
            int32_t workLevel = -1;
            for (int32_t i = next++; i < count; i = next++) {
                const int32_t m = i / L;
                const int32_t p = L - i % L;
                try {
                    if (progress && progress->GetIsCancelled()) stop.store(true);
                    for (int32_t t = L; m > 0 && t >= m_grid.NextAfter(p) && !stop.load(); --t)
                        doneAt(m - 1, t).wait(0, std::memory_order_acquire);
                    if (!stop.load()) {
                        if (!work) work = std::make_unique<TableWork>(m_pc, k, m_Bs);
                        if (m == 0) {
                            Line(sums, *work, {0, nb}, p);
                        } else if (m > exactUpTo) {
                            Combined(sums, *work, {0, nb}, m, p);
                        } else {
                            if (workLevel != m) std::fill(work->argValid.begin(), work->argValid.end(), 0);
                            workLevel = m;
                            Exact(sums, *work, margin, {0, nb}, m, p);
                        }
                    }
                } catch (...) {
                    std::lock_guard<std::mutex> lock(failureMutex);
                    if (!failure) failure = std::current_exception();
                    stop.store(true);
                }
                // Marked whether searched or not: no task waits for one that never ends.
                doneAt(m, p).store(1, std::memory_order_release);
                doneAt(m, p).notify_all();
                RowEnd(work ? work->tally : unsearched, m, p, nb);
            }
            if (m_cover && work) m_cover->Flush(work->tally);
            if (m_cover) m_cover->Flush(unsearched);
        });
        if (failure) std::rethrow_exception(failure);
        return !stop.load();
    }

private:
    // The block's responses from lo up to (not including) hi.
    struct Responses {
        int32_t lo, hi;
    };

    void RowEnd(TableTally& tally, int32_t m, int32_t p, int32_t nb) const
    {
        if (m_cover) m_cover->RowEnd(tally, m, p, nb);
    }

    double* At(int32_t m, int32_t p)
    {
        return m_table.data() + (static_cast<size_t>(m) * m_Lp + static_cast<size_t>(p)) * m_Bs;
    }

    // Every cell of the responses of run set to +infinity, which each table search lowers.
    void Unset(Responses run)
    {
        for (size_t row = 0; row < static_cast<size_t>(m_k) * m_Lp; ++row)
            std::fill(m_table.data() + row * m_Bs + run.lo, m_table.data() + row * m_Bs + run.hi, kInf);
    }

    // Where a run of responses stands in building its tables: the level m and, for an exact
    // level, the row p it searches next.
    struct RunStep {
        int32_t m = 0, p = 0;
    };

    // Every table of the responses of run on one thread: the lines, then level by level, each
    // exact level from its last row; false where the progress object cancelled the work.
    bool BuildResponses(const RunningSums& sums, TableWork& work, const double* margin, Responses run,
                        const BmProgressInterface* progress)
    {
        for (RunStep step; step.m < m_k;) {
            if (step.m > 0 && step.m <= ExactUpTo(m_k) && progress && progress->GetIsCancelled()) {
                CoverRest(work.tally, step, run);
                return false;
            }
            Step(sums, work, work.argValid, work.argPos, margin, run, step);
        }
        return true;
    }

    // The rows of run from step on, covered without a search (the run was cancelled before it).
    void CoverRest(TableTally& tally, RunStep step, Responses run) const
    {
        if (!m_cover) return;
        const int32_t n = run.hi - run.lo;
        for (int32_t m = step.m; m < m_k; ++m) {
            if (m > 0 && m <= ExactUpTo(m_k)) {
                for (int32_t p = m == step.m && step.p > 0 ? step.p : m_L; p >= 1; --p) RowEnd(tally, m, p, n);
            } else {
                for (int32_t p = 1; p <= m_L; ++p) RowEnd(tally, m, p, n);
            }
        }
    }

    // The next step of a run's tables, with each response's best placements so far in valid and
    // argPos: all the lines, an exact row (the level's last row first, its best placements
    // forgotten), or a whole combined level; step moves on to the one after.
    void Step(const RunningSums& sums, TableWork& work, std::vector<char>& valid, std::vector<int32_t>& argPos,
              const double* margin, Responses run, RunStep& step)
    {
        const int32_t L = m_L;
        const int32_t n = run.hi - run.lo;
        if (step.m == 0) {
            for (int32_t p = 1; p <= L; ++p) {
                Line(sums, work, run, p);
                RowEnd(work.tally, 0, p, n);
            }
        } else if (step.m > ExactUpTo(m_k)) {
            for (int32_t p = 1; p <= L; ++p) {
                Combined(sums, work, run, step.m, p);
                RowEnd(work.tally, step.m, p, n);
            }
        } else {
            if (step.p == 0) {
                std::fill(valid.begin() + run.lo, valid.begin() + run.hi, 0);
                step.p = L;
            }
            Seed(sums, work, run, step.m, step.p, valid, argPos);
            Search(sums, work, valid, argPos, margin, run, step.m, step.p);
            RowEnd(work.tally, step.m, step.p, n);
            if (--step.p > 0) return;
        }
        ++step.m;
        step.p = 0;
    }

    // The tables of the block's first nb responses on this thread and the helpers, in runs of
    // responses: a run's tables read its own rows alone, and its steps are taken one after another
    // (each row seeded from the row above, as on one thread), any thread taking the next step of
    // the waiting run that has taken the fewest (the first such run where several have). A run's
    // steps are ordered by the mutex through which they are handed on, which also hands on its rows
    // and best placements. A run taken while other threads wait for one is split between them at
    // that step: each response's rows and best placements are its own, so the parts go on from
    // there as runs of their own.
    // (The runs behind go first because a run's steps follow one another: in turn, a run held up
    // once, by a thread the system left waiting, stays that far behind the others and ends the
    // tables alone; taken first, it catches up while the others wait their turn. A run is split
    // only where a thread would wait because every run visits nearly every placement of the
    // tables' searches, whose factorisations it repeats: twice as many runs from the start cost
    // about a quarter more of the tables' time.)
    bool BuildRuns(const RunningSums& sums, const double* margin, int32_t nb, const BmProgressInterface* progress,
                   bm_models::SearchHelpers& helpers, int32_t runs)
    {
        const int32_t size = (nb + runs * kTableRunStep - 1) / (runs * kTableRunStep) * kTableRunStep;
        const int32_t first = (nb + size - 1) / size;
        // The best placements of each exact level apart: the runs stand at different levels, and
        // a level's placements take m places per response.
        m_runValid.assign(m_Bs, 0);
        m_runArgPos.resize(static_cast<size_t>(m_k));
        for (int32_t m = 1; m <= ExactUpTo(m_k); ++m)
            m_runArgPos[static_cast<size_t>(m)].assign(m_Bs * static_cast<size_t>(m), 0);
        // Each run sets its own cells before its first step; those of the responses after the
        // block's are set here.
        Unset({nb, static_cast<int32_t>(m_Bs)});
        std::vector<Responses> ranges; // per run: its responses
        for (int32_t r = 0; r < first; ++r) ranges.push_back({r * size, std::min<int32_t>(nb, (r + 1) * size)});
        std::vector<RunStep> steps(static_cast<size_t>(first));
        std::vector<int32_t> taken(static_cast<size_t>(first), 0); // steps taken, per run
        std::vector<int32_t> waiting;
        for (int32_t r = 0; r < first; ++r) waiting.push_back(r);
        int32_t unfinished = first;
        int32_t idle = 0; // threads waiting for a run
        bool stop = false;
        std::mutex mutex;
        std::condition_variable handed;
        std::exception_ptr failure;
        const int32_t takers = std::min<int32_t>(runs, kMostTakers);
        helpers.RunParts(takers, [&](int32_t) {
            std::unique_ptr<TableWork> work;
            std::unique_lock<std::mutex> lock(mutex);
            while (!stop && unfinished > 0) {
                if (waiting.empty()) {
                    ++idle;
                    handed.wait(lock);
                    --idle;
                    continue;
                }
                auto behind = std::min_element(waiting.begin(), waiting.end(), [&](int32_t a, int32_t b) {
                    const int32_t ta = taken[static_cast<size_t>(a)], tb = taken[static_cast<size_t>(b)];
                    return ta < tb || (ta == tb && a < b);
                });
                const int32_t r = *behind;
                waiting.erase(behind);
                // Threads left waiting for a run once this one is taken share it, in parts of
                // whole steps of responses.
                const int32_t share = idle - static_cast<int32_t>(waiting.size());
                if (share > 0) {
                    const Responses whole = ranges[static_cast<size_t>(r)];
                    const int32_t parts = std::min<int32_t>(1 + share, (whole.hi - whole.lo) / kTableRunsFrom);
                    if (parts > 1) {
                        const int32_t steps16 = (whole.hi - whole.lo + kTableRunStep - 1) / kTableRunStep;
                        const int32_t part = (steps16 + parts - 1) / parts * kTableRunStep;
                        ranges[static_cast<size_t>(r)].hi = whole.lo + part;
                        for (int32_t lo = whole.lo + part; lo < whole.hi; lo += part) {
                            ranges.push_back({lo, std::min<int32_t>(whole.hi, lo + part)});
                            steps.push_back(steps[static_cast<size_t>(r)]);
                            taken.push_back(taken[static_cast<size_t>(r)] + 1);
                            waiting.push_back(static_cast<int32_t>(ranges.size()) - 1);
                            ++unfinished;
                        }
                        handed.notify_all();
                    }
                }
                ++taken[static_cast<size_t>(r)];
                RunStep step = steps[static_cast<size_t>(r)];
                const Responses run = ranges[static_cast<size_t>(r)];
                lock.unlock();
                bool failed = false;
                try {
                    if (step.m > 0 && step.m <= ExactUpTo(m_k) && progress && progress->GetIsCancelled()) {
                        failed = true;
                    } else {
                        if (!work) work = std::make_unique<TableWork>(m_pc, m_k, m_Bs);
                        if (step.m == 0) Unset(run);
                        Step(sums, *work, m_runValid, m_runArgPos[static_cast<size_t>(step.m)], margin, run, step);
                    }
                } catch (...) {
                    lock.lock();
                    if (!failure) failure = std::current_exception();
                    lock.unlock();
                    failed = true;
                }
                lock.lock();
                steps[static_cast<size_t>(r)] = step;
                if (failed)
                    stop = true;
                else if (step.m < m_k)
                    waiting.push_back(r);
                else
                    --unfinished;
                handed.notify_all();
            }
            if (m_cover && work) m_cover->Flush(work->tally);
        });
        if (failure) std::rethrow_exception(failure);
        // The runs' rows not reached once cancelled, covered here: no run is being worked on now,
        // and each stopped before a step (a cancelled run before its step, the others after theirs).
        if (m_cover && stop) {
            TableTally tally;
            for (size_t r = 0; r < steps.size(); ++r)
                if (steps[r].m < m_k) CoverRest(tally, steps[r], ranges[r]);
            m_cover->Flush(tally);
        }
        return !stop;
    }

    // S(0, p), the line on B_p.
    void Line(const RunningSums& sums, TableWork& work, Responses run, int32_t p)
    {
        sums.PartValues(work.part, p, m_L + 1, nullptr, 0, sums.All() + run.lo, run.hi - run.lo, At(0, p) + run.lo);
    }

    // S(m, p) = min over t of line(p, t] + S(m - 1, t).
    void Combined(const RunningSums& sums, TableWork& work, Responses run, int32_t m, int32_t p)
    {
        double* sm = At(m, p);
        for (int32_t t = m_grid.NextAfter(p); t <= m_L; ++t) {
            sums.PartValues(work.part, p, t, nullptr, 0, sums.All() + run.lo, run.hi - run.lo, work.lineVal.data());
            const double* prev = At(m - 1, t);
            for (int32_t b = run.lo; b < run.hi; ++b) {
                const double v = work.lineVal[static_cast<size_t>(b - run.lo)] + prev[b];
                if (v < sm[b]) sm[b] = v;
            }
        }
    }

    // S(m, p) as the minimum itself on one thread: each response's best placement found so far
    // (for the position above, where the work built it) whose fit after p starts the search of p
    // as its threshold: a fit of a placement the search covers, so its minimum is no larger.
    void Exact(const RunningSums& sums, TableWork& work, const double* margin, Responses run, int32_t m, int32_t p)
    {
        Seed(sums, work, run, m, p, work.argValid, work.argPos);
        Search(sums, work, work.argValid, work.argPos, margin, run, m, p);
    }

    // S(m, p) of each response whose best placement so far (valid, argPos) lies after p: the fit
    // of that placement on B_p, the placements shared by several responses fitted once.
    void Seed(const RunningSums& sums, TableWork& work, Responses run, int32_t m, int32_t p,
              const std::vector<char>& valid, const std::vector<int32_t>& argPos)
    {
        const int32_t L = m_L;
        const size_t ms = static_cast<size_t>(m);
        std::vector<int32_t>& seeds = work.seeds;
        auto samePlacement = [&](int32_t a, int32_t b) {
            return std::equal(argPos.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(a) * ms),
                              argPos.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(a) * ms + ms),
                              argPos.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(b) * ms));
        };
        double* sm = At(m, p);
        int32_t nSeed = 0;
        for (int32_t b = run.lo; b < run.hi; ++b)
            if (valid[static_cast<size_t>(b)] && argPos[static_cast<size_t>(b) * ms] >= m_grid.NextAfter(p))
                seeds[static_cast<size_t>(nSeed++)] = b;
        std::sort(seeds.begin(), seeds.begin() + nSeed, [&](int32_t a, int32_t b) {
            return std::lexicographical_compare(
                argPos.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(a) * ms),
                argPos.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(a) * ms + ms),
                argPos.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(b) * ms),
                argPos.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(b) * ms + ms));
        });
        for (int32_t g0 = 0; g0 < nSeed;) {
            int32_t g1 = g0 + 1;
            while (g1 < nSeed && samePlacement(seeds[static_cast<size_t>(g0)], seeds[static_cast<size_t>(g1)])) ++g1;
            const int32_t* seedPos = argPos.data() + static_cast<size_t>(seeds[static_cast<size_t>(g0)]) * ms;
            sums.PartValues(work.part, p, L + 1, seedPos, m, seeds.data() + g0, g1 - g0, work.partOut.data());
            for (int32_t a = g0; a < g1; ++a)
                sm[seeds[static_cast<size_t>(a)]] = work.partOut[static_cast<size_t>(a - g0)];
            g0 = g1;
        }
    }

    // The search of S(m, p) over the placements after p, from the thresholds S(m, p) holds; each
    // improvement is kept in valid and argPos. The row's cells of the run are this search's
    // alone: the other threads building the tables read only the levels below it.
    void Search(const RunningSums& sums, TableWork& work, std::vector<char>& valid, std::vector<int32_t>& argPos,
                const double* margin, Responses run, int32_t m, int32_t p)
    {
        const int32_t k = m_k;
        const int32_t L = m_L;
        const size_t ms = static_cast<size_t>(m);
        double* sm = At(m, p);
        // Depth first over t_0 < ... < t_{m-1} after p; tActive[i] the responses alive for
        // bendmark i's choices.
        std::vector<int32_t>& tPos = work.tPos;
        for (int32_t b = run.lo; b < run.hi; ++b) work.tActive[0][static_cast<size_t>(b - run.lo)] = b;
        work.tCount[0] = run.hi - run.lo;
        int32_t i = 0;
        tPos[0] = m_grid.NextAfter(p) - 1;
        while (i >= 0) {
            // Back at the first bendmark: the subtree of its last position has ended.
            if (i == 0 && m_cover) m_cover->Subtree(work.tally, m, p, tPos[0], run.hi - run.lo);
            const int32_t q = ++tPos[static_cast<size_t>(i)];
            // Room for the m - 1 - i bendmarks after this one.
            if (q > L || !m_grid.Feasible(k - m + i, q)) {
                --i;
                continue;
            }
            // tActive[0] is the run, in order.
            const int32_t* act = i == 0 ? sums.All() + run.lo : work.tActive[static_cast<size_t>(i)].data();
            const int32_t na = work.tCount[static_cast<size_t>(i)];
            if (i == m - 1) {
                // This position and every one after it that the last bendmark may take, in order,
                // from what their parts share (LeafPrefix); each position's subtree reported as
                // the loop's head would.
                sums.LeafPrefix(work.leaves, p, tPos.data(), m - 1, act, na);
                for (int32_t t = q; t <= L && m_grid.Feasible(k - m + i, t); ++t) {
                    if (t > q && i == 0 && m_cover) m_cover->Subtree(work.tally, m, p, t - 1, run.hi - run.lo);
                    tPos[static_cast<size_t>(i)] = t;
                    sums.LeafValues(work.leaves, t, work.partOut.data());
                    for (int32_t a = 0; a < na; ++a) {
                        const int32_t b = act[a];
                        const double v = work.partOut[static_cast<size_t>(a)];
                        if (!(v < sm[b])) continue;
                        sm[b] = v;
                        valid[static_cast<size_t>(b)] = 1;
                        std::copy(tPos.begin(), tPos.begin() + m,
                                  argPos.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(b) * ms));
                    }
                }
                continue;
            }
            // Split at bendmark i: its prefix on the observations between p and q, and
            // S(m - 1 - i, q) after it.
            sums.PartValues(work.part, p, q, tPos.data(), i, act, na, work.partOut.data());
            const double* right = At(m - 1 - i, q);
            int32_t* out = work.tActive[static_cast<size_t>(i) + 1].data();
            int32_t kept = 0;
            for (int32_t a = 0; a < na; ++a) {
                const int32_t b = act[a];
                const double bound = work.partOut[static_cast<size_t>(a)] + right[b];
                if (!(bound > sm[b] + margin[b])) out[kept++] = b;
            }
            work.tCount[static_cast<size_t>(i) + 1] = kept;
            if (kept == 0) continue;
            ++i;
            tPos[static_cast<size_t>(i)] = m_grid.NextAfter(tPos[static_cast<size_t>(i) - 1]) - 1;
        }
    }

    const PrunedGrid& m_grid;
    int32_t m_k, m_L;
    size_t m_Lp;
    int32_t m_pc;
    size_t m_Bs;
    GatheredValues m_table;
    std::unique_ptr<TableWork> m_work; // the work of the tables built on this thread
    std::vector<char> m_runValid;      // in runs of responses: each response's best placement so far,
    std::vector<std::vector<int32_t>> m_runArgPos; // per exact level
    const TableCoverage* m_cover = nullptr;
};

// The placement work of one thread evaluating placements as the exhaustive path does.
struct PlacementWork {
    std::vector<int32_t> cols;
    std::vector<double> xwx, g, beta, residual;

    PlacementWork(int32_t pc, int32_t N)
        : cols(static_cast<size_t>(pc)), xwx(static_cast<size_t>(pc) * static_cast<size_t>(pc)), g(xwx.size()),
          beta(static_cast<size_t>(pc)), residual(static_cast<size_t>(N))
    {
    }
};

// What the depth-first search of a block reads and where it writes: the shared stages, the
// block's margins and thresholds, and the search's result with each response's improvement and
// best placement.
struct PrunedBlock {
    const PrunedGrid& grid;
    const RunningSums& sums;
    const BoundTables& tables;
    // X'WY of the block's responses, response by response (C values each): the leaves under a
    // prefix read each response's values at the last bendmark's positions one after another.
    const double* crossProducts;
    int32_t r0;            // the block's first response
    int32_t nb;            // its responses
    const double* margin;  // nb values
    const double* threshold; // R values, each response's first threshold
    bool profileMode;      // response 0's profile is read
    bool limitedProfile;   // ... only as the bendmark limits read it
};

// A search run inside another (the sample of the sharpened thresholds) covers a share of the outer
// search's plan: as much of the share as the inner search has covered of its own plan, in whole
// pairs and never more than the share, then the rest of it when it ends (Finish), however it ended.
// The inner search's reports come from the helpers' threads too, hence the lock.
class NestedCoverage final : public bm_models::SearchCoverage {
public:
    NestedCoverage(bm_models::SearchCoverage* outer, int64_t share) : m_outer(outer), m_share(share) {}
    NestedCoverage(const NestedCoverage&) = delete;
    NestedCoverage& operator=(const NestedCoverage&) = delete;

    void Planned(int64_t pairs) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_planned += pairs;
    }
    void Covered(int64_t pairs) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_covered += pairs;
        if (m_planned <= 0) return;
        const double part = std::floor(static_cast<double>(m_share) *
                                       (static_cast<double>(m_covered) / static_cast<double>(m_planned)));
        Forward(std::min(m_share, static_cast<int64_t>(std::max(0.0, part))));
    }
    void Finish()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Forward(m_share);
    }

private:
    void Forward(int64_t upTo)
    {
        if (upTo <= m_forwarded || m_outer == nullptr) return;
        m_outer->Covered(upTo - m_forwarded);
        m_forwarded = upTo;
    }

    bm_models::SearchCoverage* m_outer;
    const int64_t m_share;
    std::mutex m_mutex;
    int64_t m_planned = 0;
    int64_t m_covered = 0;
    int64_t m_forwarded = 0;
};

// The coverage of the limits' cells, whose work cannot be counted beforehand: each bendmark's
// cells share the search's placements (every placement puts the bendmark in one cell), planned
// for response 0 alone. A cell searched covers its placements as its subtrees are skipped or
// its leaves evaluated, the rest of them once it is settled; what its bendmark's scans leave
// is covered when they end. A bendmark never covers more than its share, whichever threads
// cover it and in whatever order, so the stage covers exactly what it planned.
class SettlingCoverage {
public:
    SettlingCoverage(bm_models::SearchCoverage* coverage, int32_t k, int64_t placements)
        : m_coverage(coverage), m_left(static_cast<size_t>(k))
    {
        for (std::atomic<int64_t>& left : m_left) left.store(placements, std::memory_order_relaxed);
    }

    // What a search of the limits' cells plans for k bendmarks.
    static int64_t Planned(int32_t k, int64_t placements) { return static_cast<int64_t>(k) * placements; }

    bool Watched() const { return m_coverage != nullptr; }

    // Placements of bendmark j's cells covered, as far as its share goes.
    void Cover(int32_t j, int64_t placements)
    {
        if (m_coverage == nullptr || placements <= 0) return;
        std::atomic<int64_t>& left = m_left[static_cast<size_t>(j)];
        int64_t was = left.load(std::memory_order_relaxed);
        int64_t take = 0;
        do {
            take = std::min(placements, was);
            if (take <= 0) return;
        } while (!left.compare_exchange_weak(was, was - take, std::memory_order_relaxed));
        m_coverage->Covered(take);
    }

    // The rest of bendmark j's share, once its scans have ended.
    void Rest(int32_t j) { Cover(j, std::numeric_limits<int64_t>::max()); }

private:
    bm_models::SearchCoverage* m_coverage;
    std::vector<std::atomic<int64_t>> m_left; // per bendmark, what is left of its share
};

// The leaves' survivors of one response: the leaves i < count whose bound (LeafBounds::Bound, the
// same operations in the same order in every lane) does not exceed limit, in increasing order,
// into out; returns how many. x holds the response's X'Wy at the leaves' hinge columns, one
// after another; li the leaves' rows, n rows of stride values (one per leaf); invD their pivots'
// reciprocals; use 1 for a leaf that bounds, 0 for one whose bound is 0.
BM_WIDEST_CLONES int32_t leafSurvivors(const double* li, size_t stride, const double* invD, const double* use,
                                       int32_t n, int32_t count, const double* x, const double* z, double s2,
                                       double yWy, double limit, int32_t* out)
{
    typedef double V __attribute__((vector_size(32)));
    typedef long long M __attribute__((vector_size(32)));
    int32_t kept = 0;
    int32_t i = 0;
    const V zero = {0.0, 0.0, 0.0, 0.0};
    const V s2V = zero + s2, yV = zero + yWy, limitV = zero + limit;
    for (; i + 4 <= count; i += 4) {
        V t;
        std::memcpy(&t, x + i, sizeof(V));
        for (int32_t m = 0; m < n; ++m) {
            V l;
            std::memcpy(&l, li + static_cast<size_t>(m) * stride + static_cast<size_t>(i), sizeof(V));
            t -= l * z[m];
        }
        V inv, u;
        std::memcpy(&inv, invD + i, sizeof(V));
        std::memcpy(&u, use + i, sizeof(V));
        const V v = yV - (s2V + t * t * inv);
        V bound = v > zero ? v : zero;
        bound = u > zero ? bound : zero;
        const M over = bound > limitV;
        if ((over[0] & over[1] & over[2] & over[3]) != 0) continue;
        for (int32_t e = 0; e < 4; ++e)
            if (over[e] == 0) out[kept++] = i + e;
    }
    for (; i < count; ++i) {
        double bound = 0.0;
        if (use[i] > 0.0) {
            double t = x[i];
            for (int32_t m = 0; m < n; ++m) t -= li[static_cast<size_t>(m) * stride + static_cast<size_t>(i)] * z[m];
            const double v = yWy - (s2 + t * t * invD[i]);
            bound = v > 0.0 ? v : 0.0;
        }
        if (!(bound > limit)) out[kept++] = i;
    }
    return kept;
}

// The bound of a leaf, a placement alone: its own part on every observation (B empty), the
// minimum error sum of its own design, which the exhaustive path's error sum for it never falls
// below by more than the rounding the margin covers (a pivot the inverse drops only lifts that
// sum). The factor of the leaves' prefix of k - 1 bendmarks (the fixed columns, their hinges,
// the jump) is worked out once from the exhaustive path's own cross products; a leaf extends it
// by its last hinge's column, a row of the unit lower factor and a pivot, shared by every
// response; a response's prefix part is forward-substituted once, and each leaf then costs it one
// row's product. The extended pivot is held to kBoundPivotRatio as every pivot of a part is: a
// leaf that fails it bounds with 0. A hinge column exactly 0 on the diagonal (no observation of
// nonzero weight beyond it) is left out, which changes no minimum.
class LeafBounds {
public:
    // The factor of the prefix pos[0 .. k - 2]; false where it is not usable (no leaf bounds).
    bool Prepare(const LocationSearchInput& in, const int32_t* pos, int32_t k)
    {
        m_in = &in;
        const int32_t M = in.lMBETA;
        int32_t cols[LocationSearch::kMaxColumns];
        int32_t n = 0;
        for (int32_t c = 0; c < M; ++c) cols[n++] = c;
        for (int32_t j = 0; j + 1 < k; ++j) cols[n++] = M + pos[j] - 1;
        if (in.hasJump) cols[n++] = M + in.L;
        factorisePart(in.mX0WX0, nullptr, in.C, cols, n, m_w);
        m_count = 0;
        return m_w.usable;
    }
    bool Usable() const { return m_w.usable; }

    // A response's part of the prefix: z (L z = x, a value per column of the prefix's part) and,
    // returned, x' A^-1 x; its X'Wy of design column c at x[c stride].
    double Prefix(const double* x, size_t stride, double* z) const
    {
        const PartWork& w = m_w;
        double s2 = 0.0;
        for (int32_t i = 0; i < w.n; ++i) {
            double t = x[static_cast<size_t>(w.cols[i]) * stride];
            for (int32_t m = 0; m < i; ++m) t -= w.l[i * w.n + m] * z[m];
            z[i] = t;
            s2 += t * t * w.invD[i];
        }
        return s2;
    }

    // The leaves with their last bendmark at first .. first + count - 1, leaf i at first + i.
    void Extend(int32_t first, int32_t count)
    {
        const LocationSearchInput& in = *m_in;
        const PartWork& w = m_w;
        const int32_t n = w.n;
        const size_t C = static_cast<size_t>(in.C);
        m_first = first;
        m_count = count;
        m_stride = static_cast<size_t>(count + 3) / 4 * 4;
        m_li.resize(static_cast<size_t>(n) * m_stride);
        m_invD.resize(m_stride);
        m_use.resize(m_stride);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t c = in.lMBETA + first + i - 1;
            const double* row = in.mX0WX0 + static_cast<size_t>(c) * C;
            const double diag = row[c];
            double e[LocationSearch::kMaxColumns];
            double d = diag;
            bool use = true;
            if (diag != 0.0) {
                for (int32_t m = 0; m < n; ++m) {
                    double t = row[w.cols[m]];
                    for (int32_t p = 0; p < m; ++p) t -= e[p] * w.l[m * n + p];
                    e[m] = t;
                    const double lm = t * w.invD[m];
                    Li(m, i) = lm;
                    d -= t * lm;
                }
                use = diag > 0.0 && d > kBoundPivotRatio * diag && std::isfinite(d);
            }
            if (diag == 0.0 || !use)
                for (int32_t m = 0; m < n; ++m) Li(m, i) = 0.0;
            m_invD[static_cast<size_t>(i)] = diag != 0.0 && use ? 1.0 / d : 0.0;
            m_use[static_cast<size_t>(i)] = use ? 1.0 : 0.0;
        }
    }

    // Leaf i's bound for a response with X'Wy xc at the leaf's hinge column, its prefix part z and
    // s2 (Prefix) and y'Wy; 0 where the leaf does not bound.
    double Bound(int32_t i, double xc, const double* z, double s2, double yWy) const
    {
        if (!(m_use[static_cast<size_t>(i)] > 0.0)) return 0.0;
        double t = xc;
        for (int32_t m = 0; m < m_w.n; ++m) t -= LiAt(m, i) * z[m];
        const double v = yWy - (s2 + t * t * m_invD[static_cast<size_t>(i)]);
        return v > 0.0 ? v : 0.0;
    }

    // The leaves whose bound does not exceed limit for a response whose X'Wy is x[c] at design
    // column c, into out (room for every leaf); returns how many: leafSurvivors, Bound's
    // arithmetic lane by lane.
    int32_t Survivors(const double* x, const double* z, double s2, double yWy, double limit, int32_t* out) const
    {
        return leafSurvivors(m_li.data(), m_stride, m_invD.data(), m_use.data(), m_w.n, m_count,
                             x + m_in->lMBETA + m_first - 1, z, s2, yWy, limit, out);
    }

private:
    double& Li(int32_t m, int32_t i) { return m_li[static_cast<size_t>(m) * m_stride + static_cast<size_t>(i)]; }
    double LiAt(int32_t m, int32_t i) const { return m_li[static_cast<size_t>(m) * m_stride + static_cast<size_t>(i)]; }

    const LocationSearchInput* m_in = nullptr;
    PartWork m_w;
    int32_t m_first = 0, m_count = 0;
    size_t m_stride = 0;
    std::vector<double> m_li;   // per prefix column m, the leaves' rows: e_m / d_m at m stride + i
    std::vector<double> m_invD; // the leaves' extended pivots, reciprocal (0: the column left out)
    std::vector<double> m_use;  // 1 where the leaf bounds
};

} // namespace

// Stage 3, the incumbent and the thresholds: a local search of response 0, then every
// placement next to its end, one bendmark moved, for every response. Their error sums, worked
// out as the exhaustive path does, are each response's first threshold; the gap between the two
// ways of working out response 0's error sums along the local search measures the rounding
// that the margin covers. Where many responses are searched without cuts (resampled data sets,
// each with a best placement of its own), Sharpen lowers each response's threshold further:
// the best placements of a sample of the responses, searched exactly, and a local search of
// each response from the placement of its threshold ("Sharpened thresholds" above).
class LocationSearch::PrunedIncumbents {
public:
    PrunedIncumbents(const LocationSearch& search, const PrunedGrid& grid)
        : m_s(search), m_grid(grid), m_work(search.m_pc, search.m_in.N)
    {
    }

    // On this thread, and where helpers is not null, the scans of the responses other than
    // response 0 on the helpers too, each a range of responses over every placement in order.
    void Run(bm_models::SearchHelpers* helpers)
    {
        const LocationSearchInput& in = m_s.m_in;
        const int32_t k = m_grid.K();
        const int32_t L = m_grid.L();
        const int32_t R = in.R;
        const int32_t pc = m_s.m_pc;
        const size_t Rs = static_cast<size_t>(R);
        std::vector<int32_t> centre(static_cast<size_t>(k));
        for (int32_t j = 0; j < k; ++j)
            centre[static_cast<size_t>(j)] =
                1 + static_cast<int32_t>((static_cast<int64_t>(j) + 1) * (L - 1) / (k + 1));
        if (!m_grid.Enumerated(centre.data())) {
            centre[0] = 1;
            for (int32_t j = 1; j < k; ++j)
                centre[static_cast<size_t>(j)] = m_grid.NextAfter(centre[static_cast<size_t>(j - 1)]);
        }
        double best = LocalErrorSum(centre.data());
        std::vector<int32_t> trial = centre;
        for (int32_t sweep = 0; sweep < 8; ++sweep) {
            bool moved = false;
            for (int32_t j = 0; j < k; ++j)
                for (int32_t q = 1; q <= L; ++q) {
                    if (q == centre[static_cast<size_t>(j)]) continue;
                    trial = centre;
                    trial[static_cast<size_t>(j)] = q;
                    if (!m_grid.Enumerated(trial.data())) continue;
                    const double v = LocalErrorSum(trial.data());
                    if (v < best) {
                        best = v;
                        centre = trial;
                        moved = true;
                    }
                }
            if (!moved) break;
        }

        threshold.assign(Rs, kInf);
        // The incumbent and every placement next to it, each factorised once: response 0's error
        // sum here, the others' in the scans below.
        const size_t pcs = static_cast<size_t>(pc);
        std::vector<int32_t> cols;
        std::vector<double> g;
        auto factorise = [&](const int32_t* pos) {
            m_s.Columns(pos, m_work.cols.data());
            m_s.Factorise(m_work.cols.data(), m_work.xwx.data(), m_work.g.data());
            const double v =
                m_s.ErrorSum0(m_work.cols.data(), m_work.g.data(), m_work.beta.data(), m_work.residual.data());
            if (v < threshold[0]) threshold[0] = v;
            cols.insert(cols.end(), m_work.cols.begin(), m_work.cols.begin() + pc);
            g.insert(g.end(), m_work.g.begin(), m_work.g.begin() + static_cast<std::ptrdiff_t>(pcs * pcs));
            Placed(pos);
            evaluations += R;
        };
        factorise(centre.data());
        for (int32_t j = 0; j < k; ++j)
            for (int32_t q = 1; q <= L; ++q) {
                if (q == centre[static_cast<size_t>(j)]) continue;
                trial = centre;
                trial[static_cast<size_t>(j)] = q;
                if (m_grid.Enumerated(trial.data())) factorise(trial.data());
            }
        if (R <= 1) return;
        m_at.assign(Rs, -1.0);
        ScanAt(cols, g, 0, helpers);
    }

    // After Run: where there are at least kSharpenFrom responses, no cuts and the input allows
    // it, the thresholds of the responses other than response 0 sharpened, from a sample's best
    // placements and then by each response's local search. False where the search of the sample
    // was cancelled.
    bool Sharpen(bm_models::SearchHelpers* helpers)
    {
        if (!Sharpens()) return true;
        if (!FromSample(helpers)) return false;
        for (int32_t r : m_settled) m_at[static_cast<size_t>(r)] = -1.0; // at their minimum already
        LocalSearches(helpers);
        return true;
    }

    // After Sharpen: the sample's responses but response 0 are settled by the sample's search,
    // which is this search for them (the same cross products, design and grid): each one's
    // threshold becomes -infinity, so that the depth-first search drops it at its first bound.
    void DropSettled()
    {
        for (int32_t r : m_settled) threshold[static_cast<size_t>(r)] = -kInf;
    }

    // After the search: the settled responses' error sums, improvements and best placements, as
    // the sample's search found them.
    void Settle(std::vector<double>& sse, std::vector<char>& improved, std::vector<int32_t>& bestPos) const
    {
        const size_t ks = static_cast<size_t>(m_grid.K());
        for (size_t i = 0; i < m_settled.size(); ++i) {
            const size_t r = static_cast<size_t>(m_settled[i]);
            const int32_t* pos = m_settledPos.data() + i * ks;
            sse[r] = m_settledSse[i];
            improved[r] = pos[0] != 0 ? 1 : 0;
            if (pos[0] != 0) std::copy(pos, pos + ks, bestPos.begin() + static_cast<std::ptrdiff_t>(r * ks));
        }
    }

    // The pairs Sharpen covers of the search's coverage: its sample's placements for each
    // response of the sample (covered as the sample's own search covers its plan).
    int64_t SamplePlanned() const
    {
        const int32_t ns = SampleSize();
        return Sharpens() && ns > 0 ? m_grid.Placements() * ns : 0;
    }

    // The margin's share of y'Wy: the rounding measured, a thousand times over; above
    // kLargestRelativeMargin (an ill-conditioned design) too little is left to prune with.
    double RelativeMargin() const { return std::max(kRelativeMargin, 1e3 * m_roundingGap); }

    std::vector<double> threshold; // each response's first threshold
    int64_t evaluations = 0;       // (placement, response) error sums worked out for them
    int64_t boundsTested = 0;      // (subtree, response) bounds the search of the sample worked out

private:
    // Every response but response 0 at each placement (its columns and generalized inverse given,
    // the first of them placement firstIndex of m_placed), its threshold lowered to the smallest
    // error sum met and m_at to that placement. Each is worked out alone in its lane: any split of
    // the responses into ranges gives the same bits.
    void ScanAt(const std::vector<int32_t>& cols, const std::vector<double>& g, int32_t firstIndex,
                bm_models::SearchHelpers* helpers)
    {
        const LocationSearchInput& in = m_s.m_in;
        const int32_t R = in.R;
        const int32_t pc = m_s.m_pc;
        const size_t Rs = static_cast<size_t>(R);
        const size_t pcs = static_cast<size_t>(pc);
        const size_t placements = cols.size() / pcs;
        auto scan = [&](int32_t rBegin, int32_t rEnd) {
            const double* rows[kMaxColumns];
            for (size_t i = 0; i < placements; ++i) {
                for (size_t j = 0; j < pcs; ++j)
                    rows[j] = in.mX0WY + static_cast<size_t>(cols[i * pcs + j]) * Rs;
                m_s.m_scan(pc, rows, g.data() + i * pcs * pcs, in.dYWY, rBegin, rEnd,
                           static_cast<double>(firstIndex) + static_cast<double>(i), threshold.data(), m_at.data());
            }
        };
        const int32_t parts = helpers != nullptr ? (R - 1 + kIncumbentPart - 1) / kIncumbentPart : 1;
        if (parts <= 1) {
            scan(1, R);
            return;
        }
        helpers->RunParts(parts, [&](int32_t part) {
            scan(1 + part * kIncumbentPart, std::min<int32_t>(R, 1 + (part + 1) * kIncumbentPart));
        });
    }

    // The index of placement pos among those met (m_placed), added where new.
    int32_t Placed(const int32_t* pos)
    {
        const size_t ks = static_cast<size_t>(m_grid.K());
        std::vector<int32_t> key(pos, pos + ks);
        const auto found = m_known.find(key);
        if (found != m_known.end()) return found->second;
        const int32_t id = static_cast<int32_t>(m_placed.size() / ks);
        m_placed.insert(m_placed.end(), pos, pos + ks);
        m_known.emplace(std::move(key), id);
        return id;
    }

    // Whether Sharpen works on this search's thresholds.
    bool Sharpens() const
    {
        const LocationSearchInput& in = m_s.m_in;
        return in.sharpenThresholds && !in.cuts && in.R >= kSharpenFrom && m_at.size() == static_cast<size_t>(in.R);
    }

    // The responses of the sample, 0 where there are too few to take one.
    int32_t SampleSize() const
    {
        const int32_t R = m_s.m_in.R;
        const int32_t ns = std::max(kSmallestSample, R / kSampleShare);
        return R < 4 * ns ? 0 : ns;
    }

    // The sample: one response in kSampleShare (at least kSmallestSample of them, spread evenly,
    // response 0 first), searched exactly by a search of their own (which sharpens its own
    // thresholds from a smaller sample where it is large enough); its responses' best placements,
    // each factorised once, then scanned for every response. False where it was cancelled.
    bool FromSample(bm_models::SearchHelpers* helpers)
    {
        const LocationSearchInput& in = m_s.m_in;
        const int32_t R = in.R;
        const int32_t ns = SampleSize();
        NestedCoverage coverage(in.coverage, SamplePlanned());
        if (ns == 0) return true;
        // However the sample's search ends, the share planned for it is covered.
        struct Finished {
            NestedCoverage& c;
            ~Finished() { c.Finish(); }
        } finished{coverage};
        const size_t Rs = static_cast<size_t>(R);
        const size_t Cs = static_cast<size_t>(in.C);
        const size_t nss = static_cast<size_t>(ns);
        std::vector<double> xwy(Cs * nss), ywy(nss);
        std::vector<const double*> responses(nss);
        std::vector<int32_t> sampled(nss);
        for (size_t i = 0; i < nss; ++i) {
            const size_t r = i == 0 ? 0 : 1 + (i - 1) * (Rs - 1) / (nss - 1);
            sampled[i] = static_cast<int32_t>(r);
            for (size_t c = 0; c < Cs; ++c) xwy[c * nss + i] = in.mX0WY[c * Rs + r];
            ywy[i] = in.dYWY[r];
            responses[i] = in.responses[r];
        }
        LocationSearchInput sub = in;
        sub.R = ns;
        sub.mX0WY = xwy.data();
        sub.dYWY = ywy.data();
        sub.responses = responses.data();
        sub.keepPerResponse = true;
        sub.profileRead = false;
        sub.profileLimitFactor = std::numeric_limits<double>::quiet_NaN();
        sub.prunedBlock = 0;
        LocationSearch sample(sub);
        sample.m_in.coverage = in.coverage ? &coverage : nullptr; // its placements count as a share
        sample.m_in.cuts = nullptr;     // nor are the thread's cuts its responses' (any placement would do)
        LocationSearchResult found;
        if (!sample.RunPruned(found)) return true;
        evaluations += found.evaluations;
        boundsTested += found.boundsTested;
        if (found.cancelled) return false;
        const int32_t pc = m_s.m_pc;
        const size_t pcs = static_cast<size_t>(pc);
        const size_t ks = static_cast<size_t>(m_grid.K());
        std::vector<std::vector<int32_t>> best;
        for (size_t i = 0; i < nss; ++i) {
            const int32_t* pos = found.bestPosPerResponse.data() + i * ks;
            if (pos[0] != 0) best.emplace_back(pos, pos + ks); // 0: the response never improved
        }
        // The sample's results but response 0's (whose coefficients and profile the search gives).
        m_settled.assign(sampled.begin() + 1, sampled.end());
        m_settledSse.assign(found.ssePerResponse.begin() + 1, found.ssePerResponse.begin() + ns);
        m_settledPos.assign(found.bestPosPerResponse.begin() + static_cast<std::ptrdiff_t>(ks),
                            found.bestPosPerResponse.begin() + static_cast<std::ptrdiff_t>(nss * ks));
        std::sort(best.begin(), best.end());
        best.erase(std::unique(best.begin(), best.end()), best.end());
        // The placements not met before, put in m_placed in the order they are scanned.
        const int32_t firstIndex = static_cast<int32_t>(m_placed.size() / ks);
        std::vector<int32_t> cols;
        std::vector<double> g;
        for (const std::vector<int32_t>& pos : best) {
            if (m_known.count(pos) != 0) continue;
            Placed(pos.data());
            m_s.Columns(pos.data(), m_work.cols.data());
            m_s.Factorise(m_work.cols.data(), m_work.xwx.data(), m_work.g.data());
            cols.insert(cols.end(), m_work.cols.begin(), m_work.cols.begin() + pc);
            g.insert(g.end(), m_work.g.begin(), m_work.g.begin() + static_cast<std::ptrdiff_t>(pcs * pcs));
            evaluations += R - 1;
        }
        ScanAt(cols, g, firstIndex, helpers);
        return true;
    }

    // Each response's own local search from the placement of its threshold: every placement with
    // one bendmark moved by at most kLocalReach positions (the others kept), sweep after sweep
    // while it improves, at most kLocalSweeps times. The responses at one placement are searched
    // together: each neighbour factorised once, their cross products gathered side by side for
    // the same vector scan, so each error sum has the exhaustive path's bits. A response's sweep
    // reads only its own threshold and placement, so the placements of a sweep go to the idle
    // helpers, each searched whole by one thread; what they found is taken in the one order of
    // the placements and responses, as on one thread.
    void LocalSearches(bm_models::SearchHelpers* helpers)
    {
        const int32_t R = m_s.m_in.R;
        const size_t ks = static_cast<size_t>(m_grid.K());
        std::vector<int32_t> active;
        for (int32_t r = 1; r < R; ++r)
            if (m_at[static_cast<size_t>(r)] >= 0.0) active.push_back(r);
        std::vector<size_t> groups;
        LocalOutcome outcome;
        std::vector<int32_t> trial(ks), next;
        for (int32_t sweep = 0; sweep < kLocalSweeps && !active.empty(); ++sweep) {
            // The responses at one placement side by side, in the order of response.
            std::sort(active.begin(), active.end(), [&](int32_t a, int32_t b) {
                const double pa = m_at[static_cast<size_t>(a)];
                const double pb = m_at[static_cast<size_t>(b)];
                return pa < pb || (pa == pb && a < b);
            });
            groups.clear();
            for (size_t g0 = 0; g0 < active.size();) {
                groups.push_back(g0);
                const double at = m_at[static_cast<size_t>(active[g0])];
                while (++g0 < active.size() && m_at[static_cast<size_t>(active[g0])] == at) {
                }
            }
            groups.push_back(active.size());
            outcome.Reset(active.size());
            const int32_t count = static_cast<int32_t>(groups.size()) - 1;
            auto search = [&](LocalWork& w, int32_t i) {
                SearchAround(w, active, groups[static_cast<size_t>(i)], groups[static_cast<size_t>(i) + 1], outcome);
            };
            auto make = [&] { return std::make_unique<LocalWork>(m_s.m_pc, m_s.m_in.N, ks); };
            std::vector<std::unique_ptr<LocalWork>> works;
            if (helpers != nullptr && count >= kLocalGroupsToShare) {
                works = runOnHelpers<LocalWork>(*helpers, count, make, search);
            } else {
                works.push_back(make());
                for (int32_t i = 0; i < count; ++i) search(*works.front(), i);
            }
            for (const std::unique_ptr<LocalWork>& w : works)
                if (w) evaluations += w->evaluations;
            next.clear();
            for (size_t a = 0; a < active.size(); ++a) {
                if (outcome.bendmark[a] < 0) continue;
                const size_t r = static_cast<size_t>(active[a]);
                const size_t from = static_cast<size_t>(m_at[r]) * ks;
                std::copy(m_placed.begin() + static_cast<std::ptrdiff_t>(from),
                          m_placed.begin() + static_cast<std::ptrdiff_t>(from + ks), trial.begin());
                trial[static_cast<size_t>(outcome.bendmark[a])] = outcome.position[a];
                threshold[r] = outcome.best[a];
                m_at[r] = static_cast<double>(Placed(trial.data()));
                next.push_back(active[a]);
            }
            active.swap(next);
        }
    }

    // What a sweep found per response of the sweep (in its sorted order): the smaller error sum
    // and the move reaching it, bendmark -1 where none was smaller.
    struct LocalOutcome {
        std::vector<double> best;
        std::vector<int32_t> bendmark, position;

        void Reset(size_t n)
        {
            best.assign(n, kInf);
            bendmark.assign(n, -1);
            position.assign(n, 0);
        }
    };

    // One thread's scratch for the local searches, and the error sums it worked out.
    struct LocalWork {
        PlacementWork placement;
        std::vector<double> xy, yWy, best, move;
        std::vector<int32_t> centre, trial, moves;
        int64_t evaluations = 0;

        LocalWork(int32_t pc, int32_t N, size_t ks) : placement(pc, N), centre(ks), trial(ks) {}
    };

    // The sweep of the responses active[g0 .. g1), all at one placement: every neighbour within
    // reach, factorised once, scanned for all of them, each response's smaller sums kept in its
    // own lane; what it found goes to outcome at the same indices.
    void SearchAround(LocalWork& w, const std::vector<int32_t>& active, size_t g0, size_t g1,
                      LocalOutcome& outcome) const
    {
        const LocationSearchInput& in = m_s.m_in;
        const int32_t k = m_grid.K();
        const int32_t L = m_grid.L();
        const int32_t pc = m_s.m_pc;
        const size_t Rs = static_cast<size_t>(in.R);
        const size_t Cs = static_cast<size_t>(in.C);
        const size_t ks = static_cast<size_t>(k);
        const size_t Ms = g1 - g0;
        const int32_t M = static_cast<int32_t>(Ms);
        w.xy.resize(Cs * Ms);
        w.yWy.resize(Ms);
        w.best.resize(Ms);
        w.move.assign(Ms, -1.0);
        for (size_t a = 0; a < Ms; ++a) {
            const size_t r = static_cast<size_t>(active[g0 + a]);
            for (size_t c = 0; c < Cs; ++c) w.xy[c * Ms + a] = in.mX0WY[c * Rs + r];
            w.yWy[a] = in.dYWY[r];
            w.best[a] = threshold[r];
        }
        const size_t from = static_cast<size_t>(m_at[static_cast<size_t>(active[g0])]) * ks;
        std::copy(m_placed.begin() + static_cast<std::ptrdiff_t>(from),
                  m_placed.begin() + static_cast<std::ptrdiff_t>(from + ks), w.centre.begin());
        w.moves.clear();
        PlacementWork& pw = w.placement;
        const double* rows[kMaxColumns];
        for (int32_t j = 0; j < k; ++j) {
            // Between its neighbours, within reach.
            const int32_t c0 = w.centre[static_cast<size_t>(j)];
            const int32_t after = j == 0 ? 1 : w.centre[static_cast<size_t>(j) - 1] + 1;
            const int32_t before = j == k - 1 ? L : w.centre[static_cast<size_t>(j) + 1] - 1;
            const int32_t lo = std::max(after, c0 - kLocalReach);
            const int32_t hi = std::min(before, c0 + kLocalReach);
            for (int32_t q = lo; q <= hi; ++q) {
                if (q == c0) continue;
                w.trial = w.centre;
                w.trial[static_cast<size_t>(j)] = q;
                if (!m_grid.Enumerated(w.trial.data())) continue;
                m_s.Columns(w.trial.data(), pw.cols.data());
                m_s.Factorise(pw.cols.data(), pw.xwx.data(), pw.g.data());
                for (int32_t i = 0; i < pc; ++i)
                    rows[i] = w.xy.data() + static_cast<size_t>(pw.cols[static_cast<size_t>(i)]) * Ms;
                m_s.m_scan(pc, rows, pw.g.data(), w.yWy.data(), 0, M, static_cast<double>(w.moves.size() / 2),
                           w.best.data(), w.move.data());
                w.moves.push_back(j);
                w.moves.push_back(q);
                w.evaluations += M;
            }
        }
        for (size_t a = 0; a < Ms; ++a) {
            if (!(w.move[a] >= 0.0)) continue;
            const size_t mv = static_cast<size_t>(w.move[a]) * 2;
            outcome.best[g0 + a] = w.best[a];
            outcome.bendmark[g0 + a] = w.moves[mv];
            outcome.position[g0 + a] = w.moves[mv + 1];
        }
    }

    // Response 0's error sum at pos as the exhaustive path works it out, the rounding measured
    // on the way: the gap between y'Wy - b'X'Wy and r'Wr for the same coefficients, relative to
    // y'Wy.
    double LocalErrorSum(const int32_t* pos)
    {
        const LocationSearchInput& in = m_s.m_in;
        const size_t Rs = static_cast<size_t>(in.R);
        const double yWy0 = std::fabs(in.dYWY[0]);
        m_s.Columns(pos, m_work.cols.data());
        m_s.Factorise(m_work.cols.data(), m_work.xwx.data(), m_work.g.data());
        const double v = m_s.ErrorSum0(m_work.cols.data(), m_work.g.data(), m_work.beta.data(), m_work.residual.data());
        const double byResiduals = m_s.ResidualSSE(m_work.cols.data(), m_work.beta.data(), m_work.residual.data());
        double s = 0.0;
        for (int32_t i = 0; i < m_s.m_pc; ++i)
            s += m_work.beta[static_cast<size_t>(i)] *
                 in.mX0WY[static_cast<size_t>(m_work.cols[static_cast<size_t>(i)]) * Rs];
        const double gap = std::fabs((in.dYWY[0] - s) - byResiduals);
        if (gap > 0.0 || !(gap == gap)) m_roundingGap = std::max(m_roundingGap, yWy0 > 0.0 ? gap / yWy0 : kInf);
        if (!(gap == gap)) m_roundingGap = kInf;
        return v;
    }

    const LocationSearch& m_s;
    const PrunedGrid& m_grid;
    PlacementWork m_work;
    double m_roundingGap = 0.0;
    std::vector<int32_t> m_placed;                   // the placements met, k positions each
    std::map<std::vector<int32_t>, int32_t> m_known; // their indices in m_placed
    std::vector<double> m_at; // per response, the index of its threshold's placement (-1: none yet)
    std::vector<int32_t> m_settled;   // the sample's responses but response 0, in order
    std::vector<double> m_settledSse; // their error sums
    std::vector<int32_t> m_settledPos; // and best placements (k each, 0s: never improved)
};

// Stage 6, the depth-first search over placement prefixes, children in increasing position:
// the enumeration order of the exhaustive path. Each prefix's bound, the split at its last
// bendmark, drops the responses it exceeds by their margin; the leaves under a prefix of
// k - 1 bendmarks are evaluated as on the exhaustive path for the responses still alive.
class LocationSearch::PrunedDepthFirst {
public:
    // The thresholds are the search's own, or, where sharedThresholds is not null, those of the
    // block's responses that every thread searching the block lowers as it meets error sums.
    PrunedDepthFirst(const LocationSearch& search, const PrunedBlock& block, LocationSearchResult& result,
                     std::vector<char>& improved, std::vector<int32_t>& bestPos,
                     std::atomic<double>* sharedThresholds = nullptr)
        : m_s(search), m_b(block), m_result(result), m_improved(improved), m_bestPos(bestPos),
          m_k(block.grid.K()), m_L(block.grid.L()), m_Lp(block.grid.LpSize()),
          m_Bs(static_cast<size_t>(block.sums.Block())), m_work(search.m_pc, search.m_in.N),
          m_scratch(search.m_pc, m_Bs), m_best(m_Bs), m_ownThr(sharedThresholds ? 0 : m_Bs),
          m_thr(sharedThresholds ? sharedThresholds : m_ownThr.data()),
          m_active(static_cast<size_t>(m_k) + 1, std::vector<int32_t>(m_Bs)),
          m_activeCount(static_cast<size_t>(m_k) + 1, 0), m_pos(static_cast<size_t>(m_k)),
          m_gathered(static_cast<size_t>(search.m_pc) * m_Bs), m_gatheredYWY(m_Bs), m_gatheredBest(m_Bs),
          m_gatheredMark(m_Bs), m_candidates(m_Bs), m_candidateFrom(m_Bs), m_candidateRight(m_Bs),
          m_candidateLimit(m_Bs), m_hingeSlope(static_cast<size_t>(m_k)), m_hingeTotal(static_cast<size_t>(m_k)),
          m_hingeSumsTaken(static_cast<size_t>(m_k) + 1, 0), m_splitKept(static_cast<size_t>(m_k) + 1, 0),
          m_splitLast(static_cast<size_t>(m_k) + 1, 0), m_partOut(m_Bs),
          m_parentLeft(static_cast<size_t>(m_k) + 1, std::vector<double>(m_Bs)),
          m_splitLeaves(static_cast<size_t>(m_k)), m_splitFirst(static_cast<size_t>(m_k), 0),
          m_suffixMax(static_cast<size_t>(m_k) * m_Lp, kProfileUnvisited),
          m_fullProfile(block.profileMode && !block.limitedProfile && block.r0 == 0)
    {
        for (int32_t j = 1; j < m_k; ++j) {
            m_hingeSlope[static_cast<size_t>(j)].resize(static_cast<size_t>(j) * m_Bs);
            m_hingeTotal[static_cast<size_t>(j)].resize(static_cast<size_t>(j) * m_Bs);
        }
    }

    // Each response's best forgotten, its threshold (where the search's own) its first one,
    // every response alive at the root.
    void Start()
    {
        for (int32_t b = 0; b < m_b.nb; ++b) {
            m_best[static_cast<size_t>(b)] = kInf;
            if (!m_ownThr.empty()) SetThreshold(b, m_b.threshold[static_cast<size_t>(m_b.r0 + b)]);
            m_active[0][static_cast<size_t>(b)] = b;
        }
        m_activeCount[0] = m_b.nb;
        // Thresholds set back may exceed those a kept first level or split was worked out with.
        m_prefixRoot = -1;
        std::fill(m_splitKept.begin(), m_splitKept.end(), 0);
    }

    // The search of the block's responses; each one's best error sum goes to the result.
    void Run()
    {
        Start();
        Search(nullptr, 0);
        ReportCoverage();
        for (int32_t b = 0; b < m_b.nb; ++b)
            m_result.ssePerResponse[static_cast<size_t>(m_b.r0 + b)] = m_best[static_cast<size_t>(b)];
    }

    // The placements under the prefix of the first depth bendmarks (every placement where depth
    // is 0), each response's best since Start or ForgetBests kept in Best, its threshold lowered.
    // Each subtree skipped or searched covers its placements for the block's responses, so the
    // prefix's placements are covered once the search of it ends.
    // Where the prefix's last bendmark has a parent, splitUpTo (from its position on) is the last
    // position of it whose split this search works out now, for the prefixes that follow with the
    // same parent; 0: its own position alone.
    void Search(const int32_t* prefix, int32_t depth, int32_t splitUpTo = 0)
    {
        const int32_t k = m_k;
        const int32_t L = m_L;
        if (m_fullProfile) RefreshSuffixMax();
        // The prefix's own positions alone: its bendmarks after the first are split at their
        // parents for the positions of the prefixes that the caller takes next (each split kept
        // while its parent stays), and the responses alive under its first bendmark are those the
        // last prefix worked out where that one stood at the same position (the searches between
        // leave the prefix's levels as they were, and with every threshold since no larger they
        // are the same responses or more).
        for (int32_t j = 0; j < depth; ++j) {
            m_pos[static_cast<size_t>(j)] = prefix[j];
            if (Cancelled()) return;
            if (j > 0 || m_prefixRoot != prefix[0]) {
                BoundChildren(j, j + 1 == depth ? std::max(splitUpTo, prefix[j]) : prefix[j]);
                if (j == 0) m_prefixRoot = prefix[0];
            }
            if (m_activeCount[static_cast<size_t>(j) + 1] == 0) {
                CoverUnder(depth - 1, prefix[depth - 1]);
                return;
            }
        }
        if (depth > 0 && depth == k - 1) {
            Leaves(depth);
            CoverUnder(depth - 1, prefix[depth - 1]);
            return;
        }
        // pos[j] is the position being tried for bendmark j; active[j] the responses alive for
        // its choices (active[0]: the whole block).
        int32_t j = depth;
        m_pos[static_cast<size_t>(j)] = depth == 0 ? 0 : m_b.grid.NextAfter(m_pos[static_cast<size_t>(j) - 1]) - 1;
        while (j >= depth && !m_result.cancelled) {
            const int32_t q = ++m_pos[static_cast<size_t>(j)];
            if (q > L || !m_b.grid.Feasible(j, q)) {
                --j;
                continue;
            }
            if (Cancelled()) break;
            BoundChildren(j);
            if (m_activeCount[static_cast<size_t>(j) + 1] == 0) {
                CoverUnder(j, q);
                continue;
            }
            if (j == k - 2) {
                Leaves(j + 1);
                CoverUnder(j, q);
                continue;
            }
            ++j;
            m_pos[static_cast<size_t>(j)] = m_b.grid.NextAfter(m_pos[static_cast<size_t>(j) - 1]) - 1;
        }
    }

    // Each response's best forgotten, its threshold kept, before another subtree: carried0 is
    // response 0's best in the subtrees searched so far, which bounds its profile's cells too.
    void ForgetBests(double carried0)
    {
        std::fill(m_best.begin(), m_best.begin() + m_b.nb, kInf);
        m_carried0 = carried0;
    }
    double Best(int32_t b) const { return m_best[static_cast<size_t>(b)]; }

    // What is covered and not yet reported, reported.
    void ReportCoverage()
    {
        if (m_unreported == 0) return;
        m_s.Cover(m_unreported);
        m_unreported = 0;
    }

private:
    double Threshold(int32_t b) const { return m_thr[b].load(std::memory_order_relaxed); }

    // The placements under bendmark j at q covered for the block's responses, reported in
    // batches.
    void CoverUnder(int32_t j, int32_t q)
    {
        m_unreported += m_b.grid.Under(j, q) * m_b.nb;
        if (m_unreported >= kCoverBatch) ReportCoverage();
    }
    void SetThreshold(int32_t b, double v) { m_thr[b].store(v, std::memory_order_relaxed); }

    bool Cancelled()
    {
        if (!(m_s.m_in.progress && m_s.m_in.progress->GetIsCancelled())) return false;
        m_result.cancelled = true;
        return true;
    }

    double& ProfileCell(int32_t g, int32_t j)
    {
        return m_result.profile[static_cast<size_t>(g - 1) * static_cast<size_t>(m_k) + static_cast<size_t>(j)];
    }

    // suffixMax[j][t]: the largest profile cell of bendmark j at positions t .. L.
    void RefreshSuffixMax()
    {
        for (int32_t jj = 0; jj < m_k; ++jj) {
            double most = -kInf;
            for (int32_t t = m_L; t >= 1; --t) {
                const double cell = ProfileCell(t, jj);
                if (!(cell <= most)) most = cell;
                m_suffixMax[static_cast<size_t>(jj) * m_Lp + static_cast<size_t>(t)] = most;
            }
        }
    }

    // Bound of the subtree whose prefix ends with bendmark j at pos[j], for the responses
    // active at depth j; the survivors go to depth j + 1. With splitUpTo (a prefix's own
    // bendmark, whose positions its search does not try), the split at the parent's bendmark is
    // the one kept for this parent where it covers pos[j], else worked out for the positions from
    // pos[j] up to splitUpTo and kept.
    void BoundChildren(int32_t j, int32_t splitUpTo = -1)
    {
        const int32_t k = m_k;
        const int32_t L = m_L;
        const int32_t q = m_pos[static_cast<size_t>(j)];
        const double* right = m_b.tables.At(k - 1 - j, q);
        const double* margin = m_b.margin;
        // Response 0 with its profile: the largest cell the subtree's placements can touch (its
        // prefix's own cells and, for each later bendmark, the largest cell from q + 1 on, as
        // last brought up to date: never below the current one).
        double thr0 = Threshold(0);
        if (m_fullProfile) {
            if (j <= k - 3) RefreshSuffixMax();
            double most = m_best[0] < m_carried0 ? m_best[0] : m_carried0;
            for (int32_t i = 0; i <= j; ++i) {
                const double cell = ProfileCell(m_pos[static_cast<size_t>(i)], i);
                if (!(cell <= most)) most = cell;
            }
            for (int32_t i = j + 1; i < k; ++i) {
                const double cell = q + 1 <= L
                                        ? m_suffixMax[static_cast<size_t>(i) * m_Lp + static_cast<size_t>(q) + 1]
                                        : kProfileUnvisited;
                if (!(cell <= most)) most = cell;
            }
            thr0 = most;
        }
        auto threshold = [&](int32_t b) { return b == 0 && m_fullProfile ? thr0 : Threshold(b); };
        const int32_t* act = m_active[static_cast<size_t>(j)].data();
        const int32_t na = m_activeCount[static_cast<size_t>(j)];
        int32_t* out = m_active[static_cast<size_t>(j) + 1].data();
        // The hinges of the prefix are the same for every position of bendmark j: their sums are
        // taken side by side once for the responses alive at this depth.
        double* hingeSlope = m_hingeSlope[static_cast<size_t>(j)].data();
        double* hingeTotal = m_hingeTotal[static_cast<size_t>(j)].data();
        const size_t js = static_cast<size_t>(j);
        if (j > 0 && splitUpTo >= 0) {
            if (!(m_splitKept[js] && m_splitFirst[js] <= q && q <= m_splitLast[js])) {
                m_b.sums.HingeSums(m_pos.data(), j, act, na, hingeSlope, hingeTotal);
                SplitAtParent(j, q, splitUpTo);
                m_splitKept[js] = 1;
            }
            // The depth-first search's own splits span every position.
            m_hingeSumsTaken[js] = 0;
        } else if (j > 0 && !m_hingeSumsTaken[js]) {
            m_b.sums.HingeSums(m_pos.data(), j, act, na, hingeSlope, hingeTotal);
            SplitAtParent(j);
            m_hingeSumsTaken[js] = 1;
            m_splitKept[js] = 0;
        }
        // The responses below depth j + 1 are new: so are the sums of their hinges and their split.
        m_hingeSumsTaken[js + 1] = 0;
        m_splitKept[js + 1] = 0;
        // The first level is worked out anew: no prefix's is kept.
        if (j == 0) m_prefixRoot = -1;
        // The right part alone (the left one is never negative) drops some responses at once.
        // Each candidate's right part and limit are kept side by side for the bound; the limit is
        // its threshold as read here (a threshold only falls, and every value it takes bounds the
        // final best from above, so one read serves both tests).
        int32_t* cand = m_candidates.data();
        int32_t* from = m_candidateFrom.data();
        double* candRight = m_candidateRight.data();
        double* candLimit = m_candidateLimit.data();
        // Below the root, only the responses that the split at the parent's bendmark left to
        // this position (SplitAtParent) are candidates.
        const char* split = j > 0 ? m_splitLeaves[static_cast<size_t>(j)].data() +
                                        static_cast<size_t>(q - m_splitFirst[static_cast<size_t>(j)]) *
                                            static_cast<size_t>(na)
                                  : nullptr;
        int32_t nc = 0;
        for (int32_t a = 0; a < na; ++a) {
            if (split != nullptr && split[a] == 0) continue;
            const int32_t b = act[a];
            const double r = right[b];
            const double limit = threshold(b) + margin[b];
            if (r > limit) continue;
            cand[nc] = b;
            from[nc] = a;
            candRight[nc] = r;
            candLimit[nc] = limit;
            ++nc;
        }
        // The left part: the prefix before bendmark j on A_q, for no candidate not worked out.
        // At the root with no response dropped, the candidates are the whole block in order;
        // below it, with none dropped, they are the responses alive there in order.
        if (nc == 0) {
        } else if (j == 0) {
            m_b.sums.PartValues(m_scratch, 0, q, m_pos.data(), 0, nc == m_b.nb ? m_b.sums.All() : cand, nc,
                                m_partOut.data());
        } else {
            m_b.sums.PrefixPartValues(m_scratch, q, m_pos.data(), j, hingeSlope, hingeTotal, cand,
                                      nc == na ? nullptr : from, nc, m_partOut.data());
        }
        // Each survivor's left part is kept beside it for its children's split.
        double* keptLeft = m_parentLeft[static_cast<size_t>(j) + 1].data();
        int32_t kept = 0;
        for (int32_t a = 0; a < nc; ++a) {
            const double bound = m_partOut[static_cast<size_t>(a)] + candRight[a];
            if (bound > candLimit[a]) continue;
            keptLeft[kept] = m_partOut[static_cast<size_t>(a)];
            out[kept++] = cand[a];
        }
        m_activeCount[static_cast<size_t>(j) + 1] = kept;
        m_result.boundsTested += na;
    }

    // For every position q of bendmark j (j > 0) under the prefix of the first j bendmarks, which
    // of the responses alive at depth j the split at the parent's bendmark p leaves there ("The
    // left part split at the parent's bendmark" above): each response's parent left part (as its
    // parent's bound worked it out) plus line(p, q] plus S(k - 1 - j, q), against its threshold
    // as read here plus its margin; all of a response's positions in one pass over its own sums
    // and tables. Response 0 with its whole profile read, whose limit depends on q, is left to
    // every position. With from (> 0), the positions from it up to upTo alone.
    void SplitAtParent(int32_t j, int32_t from = 0, int32_t upTo = 0)
    {
        const size_t js = static_cast<size_t>(j);
        const int32_t p = m_pos[js - 1];
        const int32_t q0 = from > 0 ? from : m_b.grid.NextAfter(p);
        const int32_t last = from > 0 ? std::min(upTo, m_L) : m_L;
        int32_t count = 0;
        while (q0 + count <= last && m_b.grid.Feasible(j, q0 + count)) ++count;
        m_splitLast[js] = q0 + count - 1;
        const int32_t* act = m_active[js].data();
        const int32_t na = m_activeCount[js];
        const size_t nas = static_cast<size_t>(na);
        m_splitFirst[js] = q0;
        std::vector<char>& leaves = m_splitLeaves[js];
        leaves.resize(static_cast<size_t>(count) * nas);
        if (count == 0) return;
        m_b.sums.Lines(m_scratch.part, p, q0, count, m_lineFactors);
        m_lineValues.resize(static_cast<size_t>(count));
        double* line = m_lineValues.data();
        const double* parentLeft = m_parentLeft[js].data();
        const int32_t m = m_k - 1 - j;
        for (int32_t a = 0; a < na; ++a) {
            const int32_t b = act[a];
            char* at = leaves.data() + static_cast<size_t>(a);
            if (b == 0 && m_fullProfile) {
                for (int32_t i = 0; i < count; ++i) at[static_cast<size_t>(i) * nas] = 1;
                continue;
            }
            const double limit = Threshold(b) + m_b.margin[b];
            const double left = parentLeft[a];
            const double* right = m_b.sums.Rights(b, m) + q0;
            // A line is never negative (nor a NaN), and rounding keeps a sum's order: where the
            // parent's left part and the table alone exceed the limit (the cut searches' usual
            // case), so does the bound, and the line is not worked out; only the positions from
            // the first to the last that the two leave are.
            int32_t i0 = 0;
            while (i0 < count && left + right[i0] > limit) ++i0;
            int32_t i1 = count;
            while (i1 > i0 && left + right[i1 - 1] > limit) --i1;
            for (int32_t i = 0; i < i0; ++i) at[static_cast<size_t>(i) * nas] = 0;
            for (int32_t i = i1; i < count; ++i) at[static_cast<size_t>(i) * nas] = 0;
            if (i0 == i1) continue;
            m_b.sums.LinesAfter(b, p, q0 + i0, i1 - i0, m_lineFactors, line + i0, static_cast<size_t>(i0));
            for (int32_t i = i0; i < i1; ++i) {
                const double bound = left + line[i] + right[i];
                at[static_cast<size_t>(i) * nas] = bound > limit ? 0 : 1;
            }
        }
    }

    // The leaves under one prefix of k - 1 bendmarks, each bounded first for the responses alive
    // there (LeafBounds: its own part on every observation) against the response's threshold as
    // read here plus its margin; a leaf is factorised as on the exhaustive path only where some
    // response survives its bound, and only those responses are scanned (the same vector scan,
    // in which each lane repeats the scalar sequence, so the bits do not depend on which
    // responses share it). Response 0 with its profile read meets every leaf, as in Leaves, its
    // cells lowered as there. False, with nothing done, where the prefix's part does not bound or
    // response 0 meets every leaf with few others alive: Leaves then evaluates every leaf.
    bool BoundedLeaves(int32_t depth)
    {
        const LocationSearchInput& in = m_s.m_in;
        const int32_t k = m_k;
        const int32_t pc = m_s.m_pc;
        const int32_t r0 = m_b.r0;
        const int32_t* act = m_active[static_cast<size_t>(depth)].data();
        const int32_t na = m_activeCount[static_cast<size_t>(depth)];
        const int32_t first = m_b.grid.NextAfter(m_pos[static_cast<size_t>(k) - 2]);
        int32_t count = 0;
        while (first + count <= m_L && m_b.grid.Feasible(k - 1, first + count)) ++count;
        if (count == 0 || na == 0) return false;
        const bool withZero = r0 + act[0] == 0;
        const bool zeroEvery = withZero && m_b.profileMode;
        // Where response 0 meets every leaf anyway, the bounds spare only the other responses'
        // scans, which cost less than the bounds for a few of them (the data's own fit alone).
        constexpr int32_t kFewResponses = 4;
        if (zeroEvery && na - 1 < kFewResponses) return false;
        if (!m_leaves.Prepare(in, m_pos.data(), k)) return false;
        m_leaves.Extend(first, count);
        const double* xy = m_b.crossProducts;
        const size_t Cs = static_cast<size_t>(in.C);
        // Each response's surviving leaves, counted per leaf, then ordered by leaf (the responses
        // of a leaf in the order they are alive).
        const size_t countS = static_cast<size_t>(count);
        m_leafStart.assign(countS + 1, 0);
        m_leafPairs.clear();
        m_leafOut.resize(countS);
        double z[kMaxColumns];
        const int32_t from = zeroEvery ? 1 : 0;
        for (int32_t a = from; a < na; ++a) {
            const int32_t b = act[a];
            const double* x = xy + static_cast<size_t>(b) * Cs;
            const double s2 = m_leaves.Prefix(x, 1, z);
            const int32_t kept =
                m_leaves.Survivors(x, z, s2, in.dYWY[r0 + b], Threshold(b) + m_b.margin[b], m_leafOut.data());
            for (int32_t e = 0; e < kept; ++e) {
                const int32_t i = m_leafOut[static_cast<size_t>(e)];
                m_leafPairs.push_back(i);
                m_leafPairs.push_back(a);
                ++m_leafStart[static_cast<size_t>(i) + 1];
            }
        }
        m_result.boundsTested += static_cast<int64_t>(na - from) * count;
        for (size_t i = 0; i < countS; ++i) m_leafStart[i + 1] += m_leafStart[i];
        m_leafFill.assign(m_leafStart.begin(), m_leafStart.end() - 1);
        m_leafOrder.resize(m_leafPairs.size() / 2);
        for (size_t p = 0; p < m_leafPairs.size(); p += 2)
            m_leafOrder[static_cast<size_t>(m_leafFill[static_cast<size_t>(m_leafPairs[p])]++)] = m_leafPairs[p + 1];

        int32_t* cols = m_work.cols.data();
        double* gp[kMaxColumns];
        const double* rowsG[kMaxColumns];
        for (int32_t j = 0; j < pc; ++j) {
            gp[j] = m_gathered.data() + static_cast<size_t>(j) * m_Bs;
            rowsG[j] = gp[j];
        }
        for (int32_t i = 0; i < count; ++i) {
            const int32_t* s = m_leafOrder.data() + m_leafStart[static_cast<size_t>(i)];
            int32_t ns = m_leafStart[static_cast<size_t>(i) + 1] - m_leafStart[static_cast<size_t>(i)];
            bool zero = zeroEvery;
            if (!zero && ns > 0 && withZero && s[0] == 0) {
                zero = true;
                ++s;
                --ns;
            }
            if (!zero && ns == 0) continue;
            if (Cancelled()) break;
            m_pos[static_cast<size_t>(k) - 1] = first + i;
            m_s.Columns(m_pos.data(), cols);
            m_s.Factorise(cols, m_work.xwx.data(), m_work.g.data());
            if (zero) {
                EvaluateZero();
                ++m_result.evaluations;
            }
            if (ns == 0) continue;
            for (int32_t j = 0; j < pc; ++j) {
                const size_t c = static_cast<size_t>(cols[static_cast<size_t>(j)]);
                for (int32_t e = 0; e < ns; ++e) gp[j][e] = xy[static_cast<size_t>(act[s[e]]) * Cs + c];
            }
            for (int32_t e = 0; e < ns; ++e) {
                const int32_t b = act[s[e]];
                m_gatheredYWY[static_cast<size_t>(e)] = in.dYWY[r0 + b];
                m_gatheredBest[static_cast<size_t>(e)] = m_best[static_cast<size_t>(b)];
                m_gatheredMark[static_cast<size_t>(e)] = 0.0;
            }
            m_s.m_scan(pc, rowsG, m_work.g.data(), m_gatheredYWY.data(), 0, ns, 1.0, m_gatheredBest.data(),
                       m_gatheredMark.data());
            for (int32_t e = 0; e < ns; ++e) {
                const int32_t b = act[s[e]];
                m_best[static_cast<size_t>(b)] = m_gatheredBest[static_cast<size_t>(e)];
                if (m_gatheredMark[static_cast<size_t>(e)] == 0.0) continue;
                const int32_t r = r0 + b;
                m_improved[static_cast<size_t>(r)] = 1;
                std::memcpy(m_bestPos.data() + static_cast<size_t>(r) * static_cast<size_t>(k), m_pos.data(),
                            static_cast<size_t>(k) * sizeof(int32_t));
            }
            m_result.evaluations += ns;
        }
        for (int32_t a = 0; a < na; ++a) {
            const int32_t b = act[a];
            if (m_best[static_cast<size_t>(b)] < Threshold(b)) SetThreshold(b, m_best[static_cast<size_t>(b)]);
        }
        return true;
    }

    // Response 0 at the placement at pos, factorised: its error sum as on the exhaustive path,
    // its profile's cells lowered where read, its best kept where strictly smaller.
    void EvaluateZero()
    {
        const int32_t k = m_k;
        int32_t* cols = m_work.cols.data();
        const double sse = m_s.ErrorSum0(cols, m_work.g.data(), m_work.beta.data(), m_work.residual.data());
        if (m_b.profileMode)
            for (int32_t jj = 0; jj < k; ++jj) {
                double& cell = ProfileCell(m_pos[static_cast<size_t>(jj)], jj);
                if (cell > sse) cell = sse;
            }
        if (sse < m_best[0]) {
            m_best[0] = sse;
            m_improved[0] = 1;
            std::memcpy(m_bestPos.data(), m_pos.data(), static_cast<size_t>(k) * sizeof(int32_t));
            m_result.sse0 = sse;
            m_result.improved0 = true;
            m_result.bestPos0 = m_pos;
            m_result.beta0 = m_work.beta;
        }
    }

    // The leaves under one prefix of k - 1 bendmarks, for the responses alive there: each
    // placement factorised as on the exhaustive path, response 0 refitted as there, the others
    // gathered side by side and scanned by the same vector scan.
    void Leaves(int32_t depth)
    {
        if (BoundedLeaves(depth)) return;
        const LocationSearchInput& in = m_s.m_in;
        const int32_t k = m_k;
        const int32_t L = m_L;
        const int32_t pc = m_s.m_pc;
        const int32_t r0 = m_b.r0;
        const int32_t lastCol = in.lMBETA + k - 1; // the last bendmark's place among the design columns
        int32_t* cols = m_work.cols.data();
        const int32_t* act = m_active[static_cast<size_t>(depth)].data();
        const int32_t na = m_activeCount[static_cast<size_t>(depth)];
        const bool withZero = na > 0 && r0 + act[0] == 0;
        const int32_t from = withZero ? 1 : 0;
        const int32_t ns = na - from;
        double* gp[kMaxColumns];
        for (int32_t j = 0; j < pc; ++j) gp[j] = m_gathered.data() + static_cast<size_t>(j) * m_Bs;
        // Everything but the last bendmark's column is shared by the leaves.
        m_pos[static_cast<size_t>(k) - 1] = m_b.grid.NextAfter(m_pos[static_cast<size_t>(k) - 2]);
        m_s.Columns(m_pos.data(), cols);
        const double* xy = m_b.crossProducts;
        const size_t Cs = static_cast<size_t>(in.C);
        for (int32_t j = 0; j < pc; ++j) {
            if (j == lastCol) continue;
            const size_t c = static_cast<size_t>(cols[static_cast<size_t>(j)]);
            for (int32_t a = 0; a < ns; ++a) gp[j][a] = xy[static_cast<size_t>(act[from + a]) * Cs + c];
        }
        for (int32_t a = 0; a < ns; ++a) {
            const int32_t b = act[from + a];
            m_gatheredYWY[static_cast<size_t>(a)] = in.dYWY[r0 + b];
            m_gatheredBest[static_cast<size_t>(a)] = m_best[static_cast<size_t>(b)];
        }
        const double* rowsG[kMaxColumns];
        for (int32_t j = 0; j < pc; ++j) rowsG[j] = gp[j];
        for (int32_t q = m_pos[static_cast<size_t>(k) - 1]; q <= L && m_b.grid.Feasible(k - 1, q); ++q) {
            if (Cancelled()) break;
            m_pos[static_cast<size_t>(k) - 1] = q;
            m_s.Columns(m_pos.data(), cols);
            m_s.Factorise(cols, m_work.xwx.data(), m_work.g.data());
            if (withZero) EvaluateZero();
            if (ns > 0) {
                const size_t c = static_cast<size_t>(cols[static_cast<size_t>(lastCol)]);
                for (int32_t a = 0; a < ns; ++a) gp[lastCol][a] = xy[static_cast<size_t>(act[from + a]) * Cs + c];
                std::fill(m_gatheredMark.begin(), m_gatheredMark.begin() + ns, 0.0);
                m_s.m_scan(pc, rowsG, m_work.g.data(), m_gatheredYWY.data(), 0, ns, 1.0, m_gatheredBest.data(),
                           m_gatheredMark.data());
                for (int32_t a = 0; a < ns; ++a) {
                    if (m_gatheredMark[static_cast<size_t>(a)] == 0.0) continue;
                    const int32_t r = r0 + act[from + a];
                    m_improved[static_cast<size_t>(r)] = 1;
                    std::memcpy(m_bestPos.data() + static_cast<size_t>(r) * static_cast<size_t>(k), m_pos.data(),
                                static_cast<size_t>(k) * sizeof(int32_t));
                }
            }
            m_result.evaluations += na;
        }
        for (int32_t a = 0; a < ns; ++a) {
            const size_t b = static_cast<size_t>(act[from + a]);
            m_best[b] = m_gatheredBest[static_cast<size_t>(a)];
            if (m_best[b] < Threshold(static_cast<int32_t>(b))) SetThreshold(static_cast<int32_t>(b), m_best[b]);
        }
        if (withZero && m_best[0] < Threshold(0)) SetThreshold(0, m_best[0]);
    }

    const LocationSearch& m_s;
    const PrunedBlock& m_b;
    LocationSearchResult& m_result;
    std::vector<char>& m_improved;   // R: the response improved at least once
    std::vector<int32_t>& m_bestPos; // R x k: its best placement so far
    int32_t m_k, m_L;
    size_t m_Lp, m_Bs;
    PlacementWork m_work;
    PartScratch m_scratch;
    std::vector<double> m_best; // per response of the block: the best so far
    // Per response of the block, the threshold. Every value it takes is the error sum of a
    // placement of the enumeration, or its cut, never below the smaller of the final best and
    // the cut ("Cuts" above), so a thread may read another's
    // at any time, and one lowering may overwrite another.
    std::vector<std::atomic<double>> m_ownThr;
    std::atomic<double>* m_thr;
    std::vector<std::vector<int32_t>> m_active;
    std::vector<int32_t> m_activeCount;
    std::vector<int32_t> m_pos;
    // The leaves' responses gathered side by side for the exhaustive path's vector scan.
    std::vector<double> m_gathered, m_gatheredYWY, m_gatheredBest, m_gatheredMark;
    // The responses whose left part is worked out, their places among those alive, their right
    // parts and their thresholds plus margins.
    std::vector<int32_t> m_candidates, m_candidateFrom;
    std::vector<double> m_candidateRight, m_candidateLimit;
    // Per depth j, the sums of the prefix's j hinges for the responses alive there (HingeSums),
    // and whether they are taken for the responses and prefix there now.
    std::vector<std::vector<double>> m_hingeSlope, m_hingeTotal;
    std::vector<char> m_hingeSumsTaken;
    int32_t m_prefixRoot = -1; // the first bendmark's position whose first level a prefix kept
    std::vector<char> m_splitKept;     // per depth: a prefix's split kept for its parent,
    std::vector<int32_t> m_splitLast;  // up to this position
    std::vector<double> m_partOut;
    // Per depth j, the left part of each response alive there as its parent's bound worked it
    // out; which of them the split at the parent's bendmark leaves to each position (a row of
    // the responses alive per position, from m_splitFirst on: SplitAtParent), taken with the
    // hinges' sums; the lines' factors and one response's lines there.
    std::vector<std::vector<double>> m_parentLeft;
    std::vector<std::vector<char>> m_splitLeaves;
    std::vector<int32_t> m_splitFirst;
    RunningSums::LineFactors m_lineFactors;
    std::vector<double> m_lineValues;
    std::vector<double> m_suffixMax;
    // The leaves' bounds under the prefix being searched; each leaf's surviving responses, as
    // (leaf, place among those alive) pairs, then ordered by leaf from m_leafStart on.
    LeafBounds m_leaves;
    std::vector<int32_t> m_leafOut, m_leafPairs, m_leafStart, m_leafFill, m_leafOrder;
    bool m_fullProfile; // response 0 of this block with its whole profile read
    double m_carried0 = kInf;
    int64_t m_unreported = 0; // pairs covered and not yet reported
};

// Stage 6 on the search helpers: the block's depth-first search as independent subtrees, one
// per prefix of the first two bendmarks (the first alone where k is 2), in enumeration order,
// each taken by whichever thread is free, then merged.
//
// Why the result is the same bits for any number of threads
// ---------------------------------------------------------
// A subtree is searched exactly as the single search walks it, with each response's best
// forgotten at its start, so each response's best in a subtree is the first placement there,
// in enumeration order, with that subtree's smallest error sum, worked out by the exhaustive
// arithmetic. The thresholds a thread prunes with are error sums of placements of the
// enumeration (the incumbents', and the bests that any subtree met, passed between the threads
// as they come): never below the final best (or, for a response with a cut, never below the
// smaller of the two; "Cuts" above). A subtree or placement is skipped for a response
// only where its bound exceeds such a threshold by the margin, so, as for the single search,
// every placement whose error sum is at most the final best is evaluated, in whichever subtree
// holds it, whatever the thresholds were when it was reached. Merged by the smaller error sum
// and, between equal ones, the earlier subtree, each response's best is the first placement in
// enumeration order that reaches its minimum: the single search's. Response 0's profile cells
// are merged by the smaller value; a thread skips a subtree for response 0 only where its
// bound also exceeds each cell it could lower as that thread has it (never below the cell's
// final minimum), so every cell's minimum is met, and where only the bendmark limits read the
// profile, each cell is at most T exactly where it is on the single search: the limits' cells
// are then settled from the merged profile as there. Only the work (which placements above the
// final best are evaluated, and the counts of them) depends on the threads.
class LocationSearch::PrunedSubtrees {
public:
    PrunedSubtrees(const LocationSearch& search, const PrunedBlock& block, LocationSearchResult& result,
                   std::vector<char>& improved, std::vector<int32_t>& bestPos)
        : m_s(search), m_b(block), m_result(result), m_improved(improved), m_bestPos(bestPos), m_k(block.grid.K())
    {
        const PrunedGrid& grid = block.grid;
        m_depth = m_k >= 3 ? 2 : 1;
        for (int32_t q0 = 1; q0 <= grid.L() && grid.Feasible(0, q0); ++q0) {
            if (m_depth == 1) {
                m_prefixes.push_back(q0);
                continue;
            }
            for (int32_t q1 = grid.NextAfter(q0); q1 <= grid.L() && grid.Feasible(1, q1); ++q1) {
                m_prefixes.push_back(q0);
                m_prefixes.push_back(q1);
            }
        }
    }

    void Run(bm_models::SearchHelpers& helpers)
    {
        const int32_t nb = m_b.nb;
        const int32_t k = m_k;
        const size_t ks = static_cast<size_t>(k);
        const int32_t count = static_cast<int32_t>(m_prefixes.size()) / m_depth;
        const bool withZero = m_b.r0 == 0;
        // The thresholds the threads share, each response's first.
        std::vector<std::atomic<double>> thresholds(static_cast<size_t>(nb));
        for (int32_t b = 0; b < nb; ++b)
            thresholds[static_cast<size_t>(b)].store(m_b.threshold[static_cast<size_t>(m_b.r0 + b)],
                                                     std::memory_order_relaxed);
        std::atomic<bool> stop{false};
        auto make = [&] { return std::make_unique<Taker>(m_s, m_b, m_result, thresholds.data()); };
        // The subtrees taken in runs of consecutive ones under one first bendmark, whose first
        // level and split at it a thread works out once for the run: about sixteen runs per
        // thread, the first (the largest subtrees) taken first.
        const int32_t threads = 1 + helpers.IdleHelpers();
        const int32_t most = std::clamp<int32_t>(count / (kSubtreeRunsPerThread * threads), 1, kLongestSubtreeRun);
        std::vector<int32_t> runStart;
        for (int32_t i = 0; i < count; ++i)
            if (runStart.empty() || i - runStart.back() >= most || Prefix(i)[0] != Prefix(i - 1)[0])
                runStart.push_back(i);
        const int32_t runs = static_cast<int32_t>(runStart.size());
        runStart.push_back(count);
        auto search = [&](Taker& t, int32_t i, int32_t splitUpTo) {
            if (stop.load(std::memory_order_relaxed)) return;
            t.dfs.ForgetBests(t.sse0);
            t.dfs.Search(Prefix(i), m_depth, splitUpTo);
            t.dfs.ReportCoverage();
            if (t.found.cancelled) stop.store(true);
            for (int32_t b = 0; b < nb; ++b) {
                const double v = t.dfs.Best(b);
                if (!(v < kInf)) continue;
                if (!Earlier(v, i, t.sse[static_cast<size_t>(b)], t.subtree[static_cast<size_t>(b)])) continue;
                t.sse[static_cast<size_t>(b)] = v;
                t.subtree[static_cast<size_t>(b)] = i;
                const int32_t* at = t.bestPos.data() + static_cast<size_t>(m_b.r0 + b) * ks;
                std::copy(at, at + k, t.pos.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(b) * ks));
            }
            if (withZero && t.dfs.Best(0) < kInf && Earlier(t.dfs.Best(0), i, t.sse0, t.subtree0)) {
                t.sse0 = t.found.sse0;
                t.subtree0 = i;
                t.bestPos0 = t.found.bestPos0;
                t.beta0 = t.found.beta0;
            }
        };
        std::vector<std::unique_ptr<Taker>> takers = runOnHelpers<Taker>(helpers, runs, make, [&](Taker& t, int32_t r) {
            const int32_t last = runStart[static_cast<size_t>(r) + 1] - 1;
            for (int32_t i = runStart[static_cast<size_t>(r)]; i <= last; ++i) search(t, i, Prefix(last)[m_depth - 1]);
        });

        // The merge: the order of the takers does not matter, each subtree being one taker's.
        std::vector<double> sse(static_cast<size_t>(nb), kInf);
        std::vector<int32_t> subtree(static_cast<size_t>(nb), std::numeric_limits<int32_t>::max());
        double sse0 = kInf;
        int32_t subtree0 = std::numeric_limits<int32_t>::max();
        const Taker* taker0 = nullptr;
        std::vector<const Taker*> from(static_cast<size_t>(nb), nullptr);
        for (const std::unique_ptr<Taker>& t : takers) {
            if (!t) continue;
            m_result.cancelled = m_result.cancelled || t->found.cancelled;
            m_result.evaluations += t->found.evaluations;
            m_result.boundsTested += t->found.boundsTested;
            if (m_b.profileMode && withZero)
                for (size_t c = 0; c < m_result.profile.size(); ++c)
                    if (t->found.profile[c] < m_result.profile[c]) m_result.profile[c] = t->found.profile[c];
            for (int32_t b = 0; b < nb; ++b) {
                const size_t bs = static_cast<size_t>(b);
                if (!(t->sse[bs] < kInf) || !Earlier(t->sse[bs], t->subtree[bs], sse[bs], subtree[bs])) continue;
                sse[bs] = t->sse[bs];
                subtree[bs] = t->subtree[bs];
                from[bs] = t.get();
            }
            if (withZero && t->sse0 < kInf && Earlier(t->sse0, t->subtree0, sse0, subtree0)) {
                sse0 = t->sse0;
                subtree0 = t->subtree0;
                taker0 = t.get();
            }
        }
        for (int32_t b = 0; b < nb; ++b) {
            const size_t bs = static_cast<size_t>(b);
            const size_t r = static_cast<size_t>(m_b.r0 + b);
            m_result.ssePerResponse[r] = sse[bs];
            if (from[bs] == nullptr) continue;
            m_improved[r] = 1;
            std::copy(from[bs]->pos.begin() + static_cast<std::ptrdiff_t>(bs * ks),
                      from[bs]->pos.begin() + static_cast<std::ptrdiff_t>(bs * ks + ks),
                      m_bestPos.begin() + static_cast<std::ptrdiff_t>(r * ks));
        }
        if (taker0 != nullptr) {
            m_result.sse0 = taker0->sse0;
            m_result.improved0 = true;
            m_result.bestPos0 = taker0->bestPos0;
            m_result.beta0 = taker0->beta0;
        }
    }

private:
    // The error sum v of subtree i comes before the best so far, best of subtree at.
    static bool Earlier(double v, int32_t i, double best, int32_t at) { return v < best || (v == best && i < at); }

    // The positions of subtree i's prefix.
    const int32_t* Prefix(int32_t i) const
    {
        return m_prefixes.data() + static_cast<size_t>(i) * static_cast<size_t>(m_depth);
    }

    // What one thread keeps over the subtrees it takes.
    struct Taker {
        LocationSearchResult found;   // its profile, response 0 in the last subtree, its counts
        std::vector<char> improved;   // R, written by its search
        std::vector<int32_t> bestPos; // R x k, written by its search: the last subtree's bests
        PrunedDepthFirst dfs;
        std::vector<double> sse;      // per response of the block: the best over its subtrees,
        std::vector<int32_t> subtree; // the subtree it came from
        std::vector<int32_t> pos;     // and its placement
        double sse0 = kInf;           // response 0's best over its subtrees, with its subtree,
        int32_t subtree0 = std::numeric_limits<int32_t>::max();
        std::vector<int32_t> bestPos0; // placement
        std::vector<double> beta0;     // and coefficients

        Taker(const LocationSearch& search, const PrunedBlock& block, const LocationSearchResult& result,
              std::atomic<double>* thresholds)
            : found(Fresh(result)), improved(static_cast<size_t>(search.m_in.R), 0),
              bestPos(static_cast<size_t>(search.m_in.R) * static_cast<size_t>(block.grid.K()), 0),
              dfs(search, block, found, improved, bestPos, thresholds), sse(static_cast<size_t>(block.nb), kInf),
              subtree(static_cast<size_t>(block.nb), std::numeric_limits<int32_t>::max()),
              pos(static_cast<size_t>(block.nb) * static_cast<size_t>(block.grid.K()), 0)
        {
            dfs.Start();
        }

        // A result to search into: the profile unvisited, nothing met, nothing counted.
        static LocationSearchResult Fresh(const LocationSearchResult& result)
        {
            LocationSearchResult fresh;
            fresh.sse0 = kInf;
            fresh.profile.assign(result.profile.size(), kProfileUnvisited);
            return fresh;
        }
    };

    const LocationSearch& m_s;
    const PrunedBlock& m_b;
    LocationSearchResult& m_result;
    std::vector<char>& m_improved;
    std::vector<int32_t>& m_bestPos;
    int32_t m_k;
    int32_t m_depth = 1;
    std::vector<int32_t> m_prefixes; // m_depth positions per subtree
};

namespace {

// The splits of response 0 that bound a limits' cell: line(lo, hi), the line on the observations
// between the positions lo and hi (lo < level <= hi, lo = 0 from the first one), for every pair,
// and for the cell of bendmark jc at g, Right(r, q): a lower bound of the fit on B_q of the
// placements of the cell with r bendmarks between q and g (after q, before g), every hinge at q
// or before being a line there. Split at the first of those bendmarks, u: on the observations up
// to g_u every hinge after q is 0 (a line), on B_u the others are left: Right(r, q) = min over
// q < u < g of line(q, u) + Right(r - 1, u), every position between taken, whatever the spacing
// rules allow (a minimum over more placements is no larger). Right(0, q), with the cell's own
// bendmark the first after q, is at least line(q, g) + S(m, g), m = k - 1 - jc, split at g; where
// the cell is searched, also the fit on B_q of a line and the hinge at g, which the split at g
// leaves out: with m = 0 its part itself, else min over g < t of that part up to t (the next
// bendmark) and S(m - 1, t) after it; and Right(1, q), where m is 0, also the fit of a line and
// the hinges at u and g (g^2 / 2 parts; with m = 1 they would be L times as many). Right(jc, 0)
// bounds every placement of the cell.
class CellSplits {
public:
    CellSplits(const RunningSums& sums, int32_t k, int32_t L, int32_t pc)
        : m_sums(sums), m_k(k), m_L(L), m_Lp(static_cast<size_t>(L) + 2),
          m_scratch(pc, static_cast<size_t>(sums.Block())), m_lines(m_Lp * m_Lp, 0.0),
          m_right(static_cast<size_t>(k) * m_Lp, kInf)
    {
        const int32_t zero[1] = {0};
        for (int32_t lo = 0; lo < L; ++lo)
            for (int32_t hi = lo + 1; hi <= L; ++hi)
                sums.PartValues(m_scratch, lo, hi, nullptr, 0, zero, 1, &m_lines[Index(lo, hi)]);
    }

    double Line(int32_t lo, int32_t hi) const { return m_lines[Index(lo, hi)]; }

    // Right(r, q) of the cell of bendmark jc at g, for r = 0 .. jc and q < g; with the fit of the
    // cell's own hinge on B_q where searched.
    void Prepare(int32_t jc, int32_t g, const BoundTables& tables, bool searched)
    {
        const int32_t m = m_k - 1 - jc;
        const double after = tables.At(m, g)[0];
        std::fill(m_right.begin(), m_right.end(), kInf);
        for (int32_t q = 0; q < g; ++q) {
            double& right = m_right[static_cast<size_t>(q)];
            right = Line(q, g) + after;
            if (!searched) continue;
            const double own = OwnHinges(q, 0, g, m, tables);
            if (own > right) right = own;
        }
        for (int32_t r = 1; r <= jc; ++r) {
            const double* before = m_right.data() + static_cast<size_t>(r - 1) * m_Lp;
            double* row = m_right.data() + static_cast<size_t>(r) * m_Lp;
            // One bendmark u left before g and none after it: also the fit on B_q of a line and the
            // hinges at u and g, kept whole as the hinge at g alone is above.
            const bool pair = searched && r == 1 && m == 0;
            for (int32_t q = 0; q < g; ++q) {
                double most = kInf;
                for (int32_t u = q + 1; u < g; ++u) {
                    double v = Line(q, u) + before[u];
                    if (pair) {
                        const double own = OwnHinges(q, u, g, m, tables);
                        if (own > v) v = own;
                    }
                    if (v < most) most = v;
                }
                row[q] = most;
            }
        }
    }

    double Right(int32_t r, int32_t q) const { return m_right[static_cast<size_t>(r) * m_Lp + static_cast<size_t>(q)]; }

private:
    size_t Index(int32_t lo, int32_t hi) const { return static_cast<size_t>(lo) * m_Lp + static_cast<size_t>(hi); }

    // The fit on B_q of a line and the hinges at u (none where u is 0) and g, with m bendmarks after
    // g: the part itself where m is 0, else min over g < t of the part up to t and S(m - 1, t).
    double OwnHinges(int32_t q, int32_t u, int32_t g, int32_t m, const BoundTables& tables)
    {
        const int32_t zero[1] = {0};
        const int32_t hinges[2] = {u, g};
        const int32_t* listed = u > 0 ? hinges : hinges + 1;
        const int32_t nh = u > 0 ? 2 : 1;
        double own = 0.0;
        if (m == 0) {
            m_sums.PartValues(m_scratch, q, m_L + 1, listed, nh, zero, 1, &own);
            return own;
        }
        own = kInf;
        for (int32_t t = g + 1; t <= m_L; ++t) {
            double part = 0.0;
            m_sums.PartValues(m_scratch, q, t, listed, nh, zero, 1, &part);
            const double v = part + tables.At(m - 1, t)[0];
            if (v < own) own = v;
        }
        return own;
    }

    const RunningSums& m_sums;
    int32_t m_k, m_L;
    size_t m_Lp;
    PartScratch m_scratch;
    std::vector<double> m_lines; // line(lo, hi) at lo Lp + hi
    std::vector<double> m_right; // Right(r, q) at r Lp + q
};

} // namespace

// Stage 6, continued: the limits' cells of response 0 (the first response of the first block),
// for each bendmark from either end inwards up to the first cell at most T (see the file's
// comment), each cell's own minimum, searched with response 0's bounds among the placements
// that put the bendmark there.
class LocationSearch::PrunedProfileCells {
public:
    // With helpers, each cell's search is split into subtrees on them; shared: the profile is
    // lowered by other threads at the same time.
    PrunedProfileCells(const LocationSearch& search, const PrunedBlock& block, const std::vector<char>& reach,
                       double profileFactor, LocationSearchResult& result, SettlingCoverage& coverage,
                       bm_models::SearchHelpers* helpers = nullptr, bool shared = false,
                       const CellSplits* splits = nullptr)
        : m_s(search), m_b(block), m_reach(reach), m_result(result), m_coverage(coverage), m_helpers(helpers),
          m_shared(shared || helpers != nullptr), m_factor(profileFactor), m_k(block.grid.K()), m_L(block.grid.L()),
          m_Lp(block.grid.LpSize()), m_work(search.m_pc, search.m_in.N),
          m_scratch(search.m_pc, static_cast<size_t>(block.sums.Block())),
          m_toCell(static_cast<size_t>(m_k) * m_Lp, 0), m_fromOn(m_toCell.size(), 0),
          m_cpos(static_cast<size_t>(m_k), 0),
          m_ownSplits(splits ? nullptr : std::make_unique<CellSplits>(block.sums, m_k, m_L, search.m_pc)),
          m_splits(splits ? splits : m_ownSplits.get())
    {
        const double x = result.ssePerResponse[0];
        m_tHigh = x + x * profileFactor + kProfileLimitSlack * std::fabs(x) * (1.0 + profileFactor);
        m_tLow = profileFactor == 0.0
                     ? x
                     : x + x * profileFactor - kProfileLimitSlack * std::fabs(x) * (1.0 + profileFactor);
    }

    void Run()
    {
        for (int32_t jc = 0; jc < m_k && !m_cancelled; ++jc) {
            ScanFromLast(jc, ScanFromFirst(jc));
            m_coverage.Rest(jc);
        }
        AddCounts(m_result);
    }

private:
    // Bendmark jc's cells from position 1 up to the first at most tLow, which it returns (L + 1
    // where there is none).
    int32_t ScanFromFirst(int32_t jc)
    {
        for (int32_t g = 1; g <= m_L && !m_cancelled; ++g) {
            if (!Reached(jc, g)) continue;
            if (CellMinimum(jc, g) <= m_tLow) return g;
        }
        return m_L + 1;
    }

    // Bendmark jc's cells from position L down to the last at most tLow, above first.
    void ScanFromLast(int32_t jc, int32_t first)
    {
        for (int32_t g = m_L; g > first && !m_cancelled; --g) {
            if (!Reached(jc, g)) continue;
            if (CellMinimum(jc, g) <= m_tLow) break;
        }
    }

    void AddCounts(LocationSearchResult& result) const
    {
        result.evaluations += m_evaluations;
        result.boundsTested += m_boundsTested;
        result.cancelled = result.cancelled || m_cancelled;
    }

    bool Reached(int32_t j, int32_t g) const
    {
        return m_reach[static_cast<size_t>(j) * m_Lp + static_cast<size_t>(g)] != 0;
    }

    double& CellAt(int32_t g, int32_t j)
    {
        return m_result.profile[static_cast<size_t>(g - 1) * static_cast<size_t>(m_k) + static_cast<size_t>(j)];
    }
    double Cell(int32_t g, int32_t j)
    {
        if (m_shared) return std::atomic_ref<double>(CellAt(g, j)).load(std::memory_order_relaxed);
        return CellAt(g, j);
    }
    // The cell lowered to v where v is smaller.
    void Lower(int32_t g, int32_t j, double v)
    {
        if (!m_shared) {
            double& cell = CellAt(g, j);
            if (cell > v) cell = v;
            return;
        }
        std::atomic_ref<double> cell(CellAt(g, j));
        double was = cell.load(std::memory_order_relaxed);
        while (was > v && !cell.compare_exchange_weak(was, v, std::memory_order_relaxed)) {
        }
    }

    // The cell of bendmark jc at g: a sum of one of its placements at most tLow where there is
    // one; otherwise its smallest sum where that is at most tHigh; otherwise as it was (a sum met
    // there, above tHigh, or 1e50). Searched among the placements with bendmark jc at g, unless the
    // bound of the whole cell exceeds its limit; every placement evaluated lowers its own cells.
    //
    // On the helpers the search is split into subtrees that share one limit and stop together:
    // the limit only falls, and every value it takes is tHigh or the error sum of a placement
    // with bendmark jc at g, so a subtree skipped for it holds no sum at most the limit, and the
    // cell ends as on one thread: at most tLow exactly where a sum is, else its minimum where
    // that is at most tHigh, else above tHigh. Which sum at most tLow it holds, and the values
    // other cells are lowered to on the way, may differ; whether a cell is at most T does not.
    double CellMinimum(int32_t jc, int32_t g)
    {
        const double now = Cell(g, jc);
        if (now <= m_tLow) return now;
        const int64_t placements = PrepareCell(jc, g);
        std::atomic<double> limit(now < m_tHigh ? now : m_tHigh);
        // The whole cell at once, split at g, then, where that leaves it to be searched, with the
        // fit of its own hinge after its prefix too; the splits are the cell's own, for its search.
        for (bool searched : {false, true}) {
            m_ownSplits->Prepare(jc, g, m_b.tables, searched);
            if (m_splits->Right(jc, 0) > limit.load() + m_b.margin[0]) {
                m_coverage.Cover(jc, placements);
                return now;
            }
        }
        m_unreported = 0;
        m_reported = 0;
        const int64_t onHelpersFrom = m_s.m_in.cellsOnHelpersFrom >= 0 ? m_s.m_in.cellsOnHelpersFrom : kCellOnHelpersFrom;
        if (m_helpers == nullptr || placements < onHelpersFrom) {
            SearchCell(jc, m_toCell.data(), nullptr, 0, limit);
            // What is left to report, a search stopped by a sum at most tLow having settled the
            // rest of the cell too.
            m_coverage.Cover(jc, placements - m_reported);
            return Cell(g, jc);
        }
        // On the helpers: a task per placement of the first bendmarks (the first two, or the first
        // where only two are placed) that leaves room for bendmark jc at g, all lowering the same
        // limit and stopping once it is at most tLow.
        const PrunedGrid& grid = m_b.grid;
        const int32_t depth = m_k >= 3 ? 2 : 1;
        m_prefixes.clear();
        for (int32_t q0 = 1; q0 <= m_L && grid.Feasible(0, q0); ++q0) {
            if (!ToCell(0, q0)) continue;
            if (depth == 1) {
                m_prefixes.push_back(q0);
                continue;
            }
            for (int32_t q1 = grid.NextAfter(q0); q1 <= m_L && grid.Feasible(1, q1); ++q1) {
                if (!ToCell(1, q1)) continue;
                m_prefixes.push_back(q0);
                m_prefixes.push_back(q1);
            }
        }
        const int32_t count = static_cast<int32_t>(m_prefixes.size()) / depth;
        auto make = [&] {
            return std::make_unique<PrunedProfileCells>(m_s, m_b, m_reach, m_factor, m_result, m_coverage, nullptr,
                                                        true, m_splits);
        };
        std::vector<std::unique_ptr<PrunedProfileCells>> takers = runOnHelpers<PrunedProfileCells>(
            *m_helpers, count, make, [&](PrunedProfileCells& taker, int32_t i) {
                if (limit.load(std::memory_order_relaxed) <= m_tLow || m_cancelled) return;
                taker.SearchCell(jc, m_toCell.data(), m_prefixes.data() + static_cast<size_t>(i * depth), depth,
                                 limit);
            });
        for (const std::unique_ptr<PrunedProfileCells>& taker : takers)
            if (taker) {
                m_evaluations += taker->m_evaluations;
                m_boundsTested += taker->m_boundsTested;
                m_reported += taker->m_reported;
                m_cancelled = m_cancelled || taker->m_cancelled;
            }
        m_coverage.Cover(jc, placements - m_reported);
        return Cell(g, jc);
    }

    bool ToCell(int32_t j, int32_t q) const
    {
        return m_toCell[static_cast<size_t>(j) * m_Lp + static_cast<size_t>(q)] != 0;
    }

    // The placements with bendmark jc at g (toCell[j][q]: bendmark j at q leaves room for that
    // many) under the prefix of the first depth bendmarks (every one where depth is 0), depth
    // first in enumeration order; each error sum met lowers its cells and the limit, and the
    // search stops once the limit is at most tLow. A subtree is skipped where its bound exceeds
    // the limit by the margin. Each subtree skipped and each placement evaluated is covered.
    void SearchCell(int32_t jc, const int64_t* toCell, const int32_t* prefix, int32_t depth,
                    std::atomic<double>& limit)
    {
        const PrunedGrid& grid = m_b.grid;
        const int32_t k = m_k;
        const int32_t L = m_L;
        const size_t Lp = m_Lp;
        const int32_t zero[1] = {0};
        const double margin0 = m_b.margin[0];
        int32_t* cols = m_work.cols.data();
        // Is the subtree of bendmark jj at cpos[jj] bounded above the limit?
        auto beyondLimit = [&](int32_t jj, int32_t q) {
            double left = 0.0;
            m_b.sums.PartValues(m_scratch, 0, q, m_cpos.data(), jj, zero, 1, &left);
            ++m_boundsTested;
            // Before bendmark jc, the placements of the cell on B_q, with the jc - 1 - jj bendmarks
            // left before g.
            double right = m_b.tables.At(k - 1 - jj, q)[0];
            if (jj < jc) {
                const double split = m_splits->Right(jc - 1 - jj, q);
                if (split > right) right = split;
            }
            return left + right > limit.load(std::memory_order_relaxed) + margin0;
        };
        auto cancelled = [&] {
            if (!(m_s.m_in.progress && m_s.m_in.progress->GetIsCancelled())) return false;
            m_cancelled = true;
            return true;
        };
        m_leafPrefixReady = false;
        for (int32_t jj = 0; jj < depth; ++jj) {
            m_cpos[static_cast<size_t>(jj)] = prefix[jj];
            if (cancelled()) return;
            if (beyondLimit(jj, prefix[jj])) {
                CoverCell(jc, toCell[static_cast<size_t>(depth - 1) * Lp + static_cast<size_t>(prefix[depth - 1])]);
                return;
            }
        }
        int32_t jj = depth;
        m_cpos[static_cast<size_t>(jj)] = depth == 0 ? 0 : grid.NextAfter(m_cpos[static_cast<size_t>(jj) - 1]) - 1;
        while (jj >= depth) {
            const int32_t q = ++m_cpos[static_cast<size_t>(jj)];
            if (q > L || !grid.Feasible(jj, q)) {
                --jj;
                continue;
            }
            const int64_t under = toCell[static_cast<size_t>(jj) * Lp + static_cast<size_t>(q)];
            if (under == 0) continue;
            if (cancelled()) break;
            if (jj == k - 1) {
                if (!m_leafPrefixReady) PrepareLeaves();
                if (LeafBound(q) > limit.load(std::memory_order_relaxed) + margin0) {
                    CoverCell(jc, under);
                    continue;
                }
                m_s.Columns(m_cpos.data(), cols);
                m_s.Factorise(cols, m_work.xwx.data(), m_work.g.data());
                const double sse = m_s.ErrorSum0(cols, m_work.g.data(), m_work.beta.data(), m_work.residual.data());
                ++m_evaluations;
                for (int32_t i = 0; i < k; ++i) Lower(m_cpos[static_cast<size_t>(i)], i, sse);
                CoverCell(jc, under);
                double was = limit.load(std::memory_order_relaxed);
                while (sse < was && !limit.compare_exchange_weak(was, sse, std::memory_order_relaxed)) {
                }
                if (limit.load(std::memory_order_relaxed) <= m_tLow) break;
                continue;
            }
            if (beyondLimit(jj, q)) {
                CoverCell(jc, under);
                continue;
            }
            ++jj;
            m_cpos[static_cast<size_t>(jj)] = grid.NextAfter(m_cpos[static_cast<size_t>(jj) - 1]) - 1;
            m_leafPrefixReady = false;
        }
    }

    // The leaves' prefix, bendmarks 0 .. k - 2 at cpos: its part on every observation, from the
    // exhaustive path's own cross products, factorised once for all its leaves (LeafBounds).
    void PrepareLeaves()
    {
        const LocationSearchInput& in = m_s.m_in;
        m_leafPrefixReady = true;
        if (!m_leaves.Prepare(in, m_cpos.data(), m_k)) return;
        m_leafS2 = m_leaves.Prefix(in.mX0WY, static_cast<size_t>(in.R), m_leafZ);
    }

    // The part on every observation of the leaf with its last bendmark at q (LeafBounds); 0 where
    // the prefix's part or the extended one is not usable.
    double LeafBound(int32_t q)
    {
        if (!m_leaves.Usable()) return 0.0;
        const LocationSearchInput& in = m_s.m_in;
        m_leaves.Extend(q, 1);
        const double xc = in.mX0WY[static_cast<size_t>(in.lMBETA + q - 1) * static_cast<size_t>(in.R)];
        return m_leaves.Bound(0, xc, m_leafZ, m_leafS2, in.dYWY[0]);
    }

    // Placements of the cell being searched, of bendmark jc, covered by this thread: reported in
    // batches (a leaf costs little more than a report), the last one with the cell's rest.
    void CoverCell(int32_t jc, int64_t placements)
    {
        if (!m_coverage.Watched()) return;
        m_unreported += placements;
        if (m_unreported < kCoverBatch) return;
        m_coverage.Cover(jc, m_unreported);
        m_reported += m_unreported;
        m_unreported = 0;
    }

    // toCell[j][q] for the cell of bendmark jc at g: the placements under bendmark j at q, as
    // far as the bendmarks after it go, that put bendmark jc at g (0: it leaves no room for it).
    // Returns the cell's placements.
    int64_t PrepareCell(int32_t jc, int32_t g)
    {
        const PrunedGrid& grid = m_b.grid;
        const int32_t L = m_L;
        const size_t Lp = m_Lp;
        // Each row's sums from q on over the positions the enumeration takes after q (up to its
        // first infeasible one), so that a bendmark before at p leaves fromOn[j][NextAfter(p)].
        std::fill(m_toCell.begin(), m_toCell.end(), 0);
        std::vector<int64_t>& fromOn = m_fromOn;
        for (int32_t jj = m_k - 1; jj >= 0; --jj) {
            int64_t* row = m_toCell.data() + static_cast<size_t>(jj) * Lp;
            int64_t* on = fromOn.data() + static_cast<size_t>(jj) * Lp;
            on[L + 1] = 0;
            for (int32_t q = L; q >= 1; --q) {
                if (jj > jc)
                    row[q] = grid.Under(jj, q);
                else if (jj == jc)
                    row[q] = q == g ? grid.Under(jc, g) : 0;
                else if (grid.Feasible(jj, q))
                    row[q] = fromOn[static_cast<size_t>(jj + 1) * Lp + static_cast<size_t>(grid.NextAfter(q))];
                on[q] = grid.Feasible(jj, q) ? row[q] + on[q + 1] : 0;
            }
        }
        return fromOn[1];
    }

    const LocationSearch& m_s;
    const PrunedBlock& m_b;
    const std::vector<char>& m_reach;
    LocationSearchResult& m_result; // its profile; the counts are added at the end
    SettlingCoverage& m_coverage;
    bm_models::SearchHelpers* m_helpers;
    bool m_shared;
    double m_factor;
    int32_t m_k, m_L;
    size_t m_Lp;
    PlacementWork m_work;
    PartScratch m_scratch;
    std::vector<int64_t> m_toCell, m_fromOn;
    std::vector<int32_t> m_cpos;
    std::unique_ptr<CellSplits> m_ownSplits; // the owner's, which its takers read
    const CellSplits* m_splits;
    // The leaves' prefix: its factor, its z (L z = x) of response 0 and x' A^-1 x.
    LeafBounds m_leaves;
    double m_leafZ[kMaxColumns] = {};
    double m_leafS2 = 0.0;
    bool m_leafPrefixReady = false;
    std::vector<int32_t> m_prefixes;
    double m_tLow = 0.0, m_tHigh = 0.0;
    int64_t m_evaluations = 0;
    int64_t m_boundsTested = 0;
    // Placements of the cell being searched covered by this thread, reported and not yet.
    int64_t m_reported = 0, m_unreported = 0;
    bool m_cancelled = false;
};

bool LocationSearch::PrunedPathApplies(int64_t placements) const
{
    SearchPath path = m_in.path;
    if (path == SearchPath::Automatic) path = searchPathOverride();
    if (path == SearchPath::Exhaustive) return false;
    if (path == SearchPath::Automatic && placements < kPrunedFromPlacements) return false;
    return true;
}

bool LocationSearch::RunPruned(LocationSearchResult& result)
{
    const int32_t k = m_in.k;
    const int32_t L = m_in.L;
    const int32_t R = m_in.R;
    const size_t Rs = static_cast<size_t>(R);
    if (k < 2 || m_in.responses == nullptr || m_in.lMBETA < 2 || L < 1 || m_in.N < 1) return false;
    if (m_in.path == SearchPath::Exhaustive) return false;
    if (m_in.path == SearchPath::Automatic && searchPathOverride() == SearchPath::Exhaustive) return false;

    // Stages 1 and 2: the grid and the design.
    PrunedGrid grid;
    if (!grid.Build(*m_in.cvGridIndex, k, L)) return false;
    if (!PrunedPathApplies(grid.Placements())) return false;
    HingeDesign design;
    if (!design.Check(m_in, m_wStart, m_wRow, m_wValue)) return false;
    if (!grid.Feasible(0, 1)) return false; // no admissible placement: the exhaustive path says so

    // Response 0's profile, where it is read: the smallest error sum of response 0 over the
    // placements with bendmark j at each position. Where every cell is read, response 0 leaves a
    // subtree only where the bound exceeds every cell the subtree's placements touch as well as
    // its best, so that each cell keeps the value of the first placement reaching its minimum.
    // Where the caller reads the profile as the bendmark limits do, against T = sse0 + factor
    // sse0, response 0 is searched as the others are and the limits' cells settled afterwards.
    const bool profileMode = m_in.profileRead;
    const double profileFactor = m_in.profileLimitFactor;
    const bool limitedProfile = profileMode && profileFactor >= 0.0 && std::isfinite(profileFactor);

    // Stage 3: the incumbents and the thresholds, whose margin may still refuse the design.
    bm_models::SearchHelpers* const helpers = bm_models::searchHelpersOfThisThread();
    auto idleHelpers = [helpers]() { return helpers != nullptr && helpers->IdleHelpers() > 0 ? helpers : nullptr; };
    PrunedIncumbents incumbents(*this, grid);
    incumbents.Run(idleHelpers());
    const double relativeMargin = incumbents.RelativeMargin();
    if (!(relativeMargin <= kLargestRelativeMargin)) return false;

    // The coverage, now that this path runs: the sharpened thresholds' sample, the tables' share
    // and every placement for every response in the depth-first search, and each bendmark's
    // cells over every placement in the limits' cells.
    const TableCoverage tableCoverage(grid, BoundTables::ExactUpTo(k), m_in.coverage);
    const int64_t settlingPlanned = limitedProfile ? SettlingCoverage::Planned(k, grid.Placements()) : 0;
    if (m_in.coverage)
        m_in.coverage->Planned(incumbents.SamplePlanned() + (tableCoverage.PerResponse() + grid.Placements()) * R +
                               settlingPlanned);

    const bool sampleCancelled = !incumbents.Sharpen(idleHelpers());
    incumbents.DropSettled();
    // A caller's cut lowers a response's first threshold ("Cuts" above); never response 0's.
    if (m_in.cuts && m_in.cuts->size() == Rs)
        for (size_t r = 1; r < Rs; ++r)
            if ((*m_in.cuts)[r] < incumbents.threshold[r]) incumbents.threshold[r] = (*m_in.cuts)[r];

    result = LocationSearchResult();
    result.lanes = m_lanes;
    result.lanesNote = m_lanesNote;
    result.sse0 = kInf;
    result.ssePerResponse.assign(Rs, kInf);
    result.bestPos0.resize(static_cast<size_t>(k));
    for (int32_t j = 0; j < k; ++j) result.bestPos0[static_cast<size_t>(j)] = j + 1;
    result.admissible = true;
    result.combinations = grid.Placements();
    if (profileMode) result.profile.assign(static_cast<size_t>(L) * static_cast<size_t>(k), kProfileUnvisited);
    result.pruned = true;
    result.evaluations = incumbents.evaluations;
    result.boundsTested = incumbents.boundsTested;
    result.cancelled = sampleCancelled;

    // Stage 4: the running sums, whose memory sets the block of responses searched together.
    RunningSums sums(m_in, design, k);
    const int32_t block = sums.Block();
    BoundTables tables(grid, m_pc, block);
    tables.Watch(&tableCoverage);
    std::vector<double> margin(static_cast<size_t>(block));
    const size_t Cs = static_cast<size_t>(m_in.C);
    // Set for each block's responses before its search reads them.
    GatheredValues crossProducts(static_cast<size_t>(block) * Cs, GatheredValues::Fill::None);
    std::vector<int32_t> bestPos(Rs * static_cast<size_t>(k), 0);
    std::vector<char> improved(Rs, 0);
    std::vector<char> reach;
    if (limitedProfile) reach = grid.Reach();
    // idleHelpers (above): the idle workers of the run, where the search has them and some are
    // idle when a stage starts; the tables' positions and the subtrees of the depth-first
    // search go to them too.

    for (int32_t r0 = 0; r0 < R && !result.cancelled; r0 += block) {
        const int32_t nb = std::min<int32_t>(block, R - r0);
        sums.LoadBlock(r0, nb, idleHelpers());
        for (int32_t b = 0; b < nb; ++b)
            margin[static_cast<size_t>(b)] = relativeMargin * std::fabs(m_in.dYWY[r0 + b]);
        // Stage 5: the bound tables of the block.
        if (!tables.Build(sums, margin.data(), nb, m_in.progress, idleHelpers())) {
            result.cancelled = true;
            break;
        }
        sums.TakeRights(tables, nb, idleHelpers());
        // Stage 6: the depth-first search, then response 0's limits' cells.
        // Copied in parts of responses (on the idle workers too), each column's values read in
        // order for a tile of responses at a time.
        RunningSums::InPartsOfResponses(nb, idleHelpers(), [&](int32_t b0, int32_t b1) {
            constexpr int32_t kTile = 64;
            for (int32_t t0 = b0; t0 < b1; t0 += kTile) {
                const int32_t t1 = std::min(b1, t0 + kTile);
                for (int32_t c = 0; c < m_in.C; ++c) {
                    const double* from = m_in.mX0WY + static_cast<size_t>(c) * Rs + static_cast<size_t>(r0);
                    for (int32_t b = t0; b < t1; ++b)
                        crossProducts[static_cast<size_t>(b) * Cs + static_cast<size_t>(c)] = from[b];
                }
            }
        });
        const PrunedBlock searched{grid,   sums,          tables, crossProducts.data(), r0, nb, margin.data(),
                                   incumbents.threshold.data(), profileMode, limitedProfile};
        if (bm_models::SearchHelpers* idle = idleHelpers())
            PrunedSubtrees(*this, searched, result, improved, bestPos).Run(*idle);
        else
            PrunedDepthFirst(*this, searched, result, improved, bestPos).Run();
        if (limitedProfile && r0 == 0 && !result.cancelled) {
            SettlingCoverage settling(m_in.coverage, k, grid.Placements());
            if (std::isfinite(result.ssePerResponse[0]))
                PrunedProfileCells(*this, searched, reach, profileFactor, result, settling, idleHelpers()).Run();
            else
                Cover(settlingPlanned); // no sum to settle the cells against
        }
    }

    // Stage 7: the result.
    if (!result.cancelled) incumbents.Settle(result.ssePerResponse, improved, bestPos);
    if (!profileMode) result.profile.clear();
    if (limitedProfile && !result.cancelled) {
        // Every cell a placement reaches is set, whether or not its placements were evaluated.
        const size_t Lp = grid.LpSize();
        for (int32_t q = 1; q <= L; ++q)
            for (int32_t jj = 0; jj < k; ++jj) {
                double& cell =
                    result.profile[static_cast<size_t>(q - 1) * static_cast<size_t>(k) + static_cast<size_t>(jj)];
                if (reach[static_cast<size_t>(jj) * Lp + static_cast<size_t>(q)] && cell == kProfileUnvisited)
                    cell = kInf;
            }
    }
    if (!m_in.keepPerResponse || result.cancelled) {
        result.bestPosPerResponse.clear();
        return true;
    }
    result.bestPosPerResponse.assign(Rs * static_cast<size_t>(k), 0);
    if (result.improved0)
        for (int32_t j = 0; j < k; ++j)
            result.bestPosPerResponse[static_cast<size_t>(j)] = result.bestPos0[static_cast<size_t>(j)];
    for (int32_t r = 0; r < R; ++r)
        if (improved[static_cast<size_t>(r)])
            std::memcpy(result.bestPosPerResponse.data() + static_cast<size_t>(r) * static_cast<size_t>(k),
                        bestPos.data() + static_cast<size_t>(r) * static_cast<size_t>(k),
                        static_cast<size_t>(k) * sizeof(int32_t));
    return true;
}

bool LocationSearch::PrunedFirstThresholds(std::vector<double>& thresholds) const
{
    PrunedGrid grid;
    if (m_in.k < 2 || m_in.responses == nullptr || !grid.Build(*m_in.cvGridIndex, m_in.k, m_in.L)) return false;
    HingeDesign design;
    if (!design.Check(m_in, m_wStart, m_wRow, m_wValue) || !grid.Feasible(0, 1)) return false;
    bm_models::SearchHelpers* const helpers = bm_models::searchHelpersOfThisThread();
    PrunedIncumbents incumbents(*this, grid);
    incumbents.Run(helpers);
    if (!incumbents.Sharpen(helpers)) return false;
    thresholds = incumbents.threshold;
    return true;
}

bool LocationSearch::PrunedLeftParts(int32_t lo, int32_t hi, const std::vector<int32_t>& hinges,
                                     const std::vector<int32_t>& alive, const std::vector<int32_t>& from,
                                     std::vector<double>& fast, std::vector<double>& plain) const
{
    const int32_t nh = static_cast<int32_t>(hinges.size());
    if (m_in.responses == nullptr || m_in.lMBETA < 2 || nh >= m_in.k || lo < 0 || lo >= hi || hi > m_in.L + 1)
        return false;
    for (int32_t t : hinges)
        if (t <= lo || t >= hi) return false;
    HingeDesign design;
    if (!design.Check(m_in, m_wStart, m_wRow, m_wValue)) return false;
    RunningSums sums(m_in, design, m_in.k);
    const int32_t nb = std::min<int32_t>(m_in.R, sums.Block());
    for (int32_t b : alive)
        if (b < 0 || b >= nb) return false;
    std::vector<int32_t> list;
    for (int32_t f : from) {
        if (f < 0 || f >= static_cast<int32_t>(alive.size())) return false;
        list.push_back(alive[static_cast<size_t>(f)]);
    }
    sums.LoadBlock(0, nb);
    const size_t Bs = static_cast<size_t>(sums.Block());
    PartScratch scratch(m_pc, Bs);
    std::vector<double> slope(static_cast<size_t>(nh) * Bs), total(slope.size());
    sums.HingeSums(hinges.data(), nh, alive.data(), static_cast<int32_t>(alive.size()), slope.data(), total.data());
    const int32_t count = static_cast<int32_t>(list.size());
    bool inOrder = true;
    for (int32_t a = 0; a < count; ++a) inOrder = inOrder && list[static_cast<size_t>(a)] == a;
    std::vector<int32_t> everyPlace(alive.size());
    for (size_t a = 0; a < everyPlace.size(); ++a) everyPlace[a] = static_cast<int32_t>(a);
    if (!inOrder && lo != 0 && nh != 0) return false;
    fast.assign(list.size(), 0.0);
    plain.assign(list.size(), 0.0);
    // The block's first responses in order are read side by side without a list (the tables, the
    // root of the depth-first search), others as the depth-first search reads them (every
    // response of alive: without the places).
    if (inOrder) {
        sums.PartValues(scratch, lo, hi, hinges.data(), nh, sums.All(), count, fast.data());
    } else if (lo != 0) {
        // The factors of every position after lo up to hi, as the depth-first search takes them for
        // a parent, of which the last alone is read (as where the positions before it are passed over).
        RunningSums::LineFactors factors;
        sums.Lines(scratch.part, lo, lo + 1, hi - lo, factors);
        for (int32_t a = 0; a < count; ++a)
            sums.LinesAfter(list[static_cast<size_t>(a)], lo, hi, 1, factors, &fast[static_cast<size_t>(a)],
                            static_cast<size_t>(hi - lo - 1));
    } else {
        sums.PrefixPartValues(scratch, hi, hinges.data(), nh, slope.data(), total.data(), list.data(),
                              from == everyPlace ? nullptr : from.data(), count, fast.data());
    }
    sums.PartValues(scratch, lo, hi, hinges.data(), nh, list.data(), count, plain.data());
    return true;
}

bool LocationSearch::PrunedLeaves(int32_t lo, const std::vector<int32_t>& hinges, const std::vector<int32_t>& listed,
                                  int32_t& first, std::vector<std::vector<double>>& fast,
                                  std::vector<std::vector<double>>& plain) const
{
    const int32_t nh = static_cast<int32_t>(hinges.size());
    const int32_t L = m_in.L;
    if (m_in.responses == nullptr || m_in.lMBETA < 2 || nh + 1 > m_in.k || lo < 0 || lo >= L) return false;
    for (int32_t i = 0; i < nh; ++i)
        if (hinges[static_cast<size_t>(i)] <= (i == 0 ? lo : hinges[static_cast<size_t>(i) - 1]) ||
            hinges[static_cast<size_t>(i)] > L)
            return false;
    HingeDesign design;
    if (!design.Check(m_in, m_wStart, m_wRow, m_wValue)) return false;
    RunningSums sums(m_in, design, m_in.k);
    const int32_t nb = std::min<int32_t>(m_in.R, sums.Block());
    for (int32_t b : listed)
        if (b < 0 || b >= nb) return false;
    sums.LoadBlock(0, nb);
    const size_t Bs = static_cast<size_t>(sums.Block());
    PartScratch scratch(m_pc, Bs);
    LeafScratch leaves(m_pc, Bs);
    const int32_t count = static_cast<int32_t>(listed.size());
    sums.LeafPrefix(leaves, lo, hinges.data(), nh, listed.data(), count);
    first = (nh > 0 ? hinges.back() : lo) + 1;
    fast.clear();
    plain.clear();
    std::vector<int32_t> all(hinges);
    all.push_back(0);
    for (int32_t q = first; q <= L; ++q) {
        fast.emplace_back(listed.size(), -1.0);
        plain.emplace_back(listed.size(), -1.0);
        sums.LeafValues(leaves, q, fast.back().data());
        all.back() = q;
        sums.PartValues(scratch, lo, L + 1, all.data(), nh + 1, listed.data(), count, plain.back().data());
    }
    return true;
}

} // namespace bm_models_detail


void bm_models::setSearchPathOverride(SearchPath path)
{
    bm_models_detail::g_pathOverride.store(static_cast<int32_t>(path));
}

bm_models::SearchPath bm_models::searchPathOverride()
{
    return static_cast<SearchPath>(bm_models_detail::g_pathOverride.load());
}

int64_t bm_models::searchEvaluationsSoFar() { return bm_models_detail::g_evaluations.load(); }

void bm_models::addSearchEvaluations(int64_t count) { bm_models_detail::g_evaluations.fetch_add(count); }
