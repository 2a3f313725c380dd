// SearchKernelPruned: the exact pruned location search for diagonal weights (branch and bound over placement prefixes).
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
// 192 MiB of tables allow, all of them at 47 points):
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
//    search's bounds (the split at the prefix's last bendmark; before
//    bendmark j, also the split at the cell's position: the observations up
//    to it, a line where no bendmark is left between and at least 0 where
//    one is, and S(k - 1 - j, g) after it). Its threshold starts at the
//    smaller of tHigh and the cell's value so far (a placement's error sum)
//    and falls with each error sum it meets; it stops once one is at most
//    tLow. A subtree is skipped only where its bound exceeds the threshold by
//    the margin, so each of its placements has an error sum above it;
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
// multiple of the unit roundoff times y'Wy and the conditioning of the part;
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
// Non-diagonal weights (autocorrelation, a user covariance matrix) couple the
// two sides of a split, so the error sum does not split and no bound is
// proven here: those searches stay exhaustive.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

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
// they spare (measured on 47 annual points: 3 bendmarks, 9,139 placements, run
// faster exhaustive; 4 and more, pruned, for 4,499 data sets as for the data
// alone with its profile).
constexpr int64_t kPrunedFromPlacements = 20000;
// Responses whose tables are built and searched together.
constexpr double kProfileUnvisited = 1e50;
// Memory for the tables of one block of responses.
constexpr size_t kTableBytes = static_cast<size_t>(192) << 20;
// The share of the profile threshold T added to it, so that a caller whose T differs from the
// search's own by rounding (a few units in the last place) still finds every cell at most its
// T exact.
constexpr double kProfileLimitSlack = 1e-9;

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
__attribute__((target_clones("avx2", "default"))) void leftParts(const PartWork& w, const double* Z, size_t stride,
                                                                 int32_t count, double* S2)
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

} // namespace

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
    const int32_t N = m_in.N;
    const int32_t C = m_in.C;
    const int32_t M = m_in.lMBETA;
    const int32_t pc = m_pc;
    const size_t Cs = static_cast<size_t>(C);
    const size_t Rs = static_cast<size_t>(R);
    if (k < 2 || m_in.responses == nullptr || M < 2 || L < 1 || N < 1) return false;
    if (m_in.path == SearchPath::Exhaustive) return false;
    if (m_in.path == SearchPath::Automatic && searchPathOverride() == SearchPath::Exhaustive) return false;

    // The grid's next allowed candidates must be whole positions.
    const ColumnVector& S = *m_in.cvGridIndex;
    if (S.Nrows() != L) return false;
    std::vector<int32_t> nextAfter(static_cast<size_t>(L) + 2, L + 1);
    for (int32_t q = 1; q <= L; ++q) {
        const double allowed = S(q);
        if (!(allowed == std::floor(allowed)) || !(allowed >= 1.0)) return false;
        const double next = allowed > q + 1 ? allowed : static_cast<double>(q + 1);
        nextAfter[static_cast<size_t>(q)] = next > L ? L + 1 : static_cast<int32_t>(next);
    }
    // feasible[j][q]: a bendmark j (0-based) at q has its smallest completion on the grid, as
    // the enumeration asks before it takes q; cnt: the placements under it.
    const size_t Lp = static_cast<size_t>(L) + 2;
    std::vector<char> feasible(static_cast<size_t>(k) * Lp, 0);
    std::vector<int64_t> cnt(static_cast<size_t>(k) * Lp, 0);
    auto F = [&](int32_t j, int32_t q) -> char& {
        return feasible[static_cast<size_t>(j) * Lp + static_cast<size_t>(q)];
    };
    auto Cn = [&](int32_t j, int32_t q) -> int64_t& {
        return cnt[static_cast<size_t>(j) * Lp + static_cast<size_t>(q)];
    };
    for (int32_t q = 1; q <= L; ++q) {
        F(k - 1, q) = 1;
        Cn(k - 1, q) = 1;
    }
    for (int32_t j = k - 2; j >= 0; --j)
        for (int32_t q = 1; q <= L; ++q) {
            const int32_t nx = nextAfter[static_cast<size_t>(q)];
            if (nx > L || !F(j + 1, nx)) continue;
            F(j, q) = 1;
            int64_t c = 0;
            for (int32_t t = nx; t <= L && F(j + 1, t); ++t) c += Cn(j + 1, t);
            Cn(j, q) = c;
        }
    int64_t placements = 0;
    for (int32_t q = 1; q <= L && F(0, q); ++q) placements += Cn(0, q);
    if (!PrunedPathApplies(placements)) return false;

    // Diagonal, finite, non-negative weights only.
    std::vector<double> w(static_cast<size_t>(N), 0.0);
    for (int32_t j = 0; j < N; ++j)
        for (int32_t e = m_wStart[static_cast<size_t>(j)]; e < m_wStart[static_cast<size_t>(j) + 1]; ++e) {
            if (m_wRow[static_cast<size_t>(e)] != j) return false;
            w[static_cast<size_t>(j)] = m_wValue[static_cast<size_t>(e)];
        }
    for (double v : w)
        if (!(v >= 0.0) || !std::isfinite(v)) return false;

    // The hinge design: intercepts of 0 and 1 (one per row), the slope, hinges x - g or 0
    // whose zeros are nested; level[i] is the first position whose hinge is 0 on row i.
    const double eps = std::numeric_limits<double>::epsilon();
    std::vector<int32_t> level(static_cast<size_t>(N), L + 1);
    for (int32_t i = 0; i < N; ++i) {
        const double* row = m_in.mX0 + static_cast<size_t>(i) * Cs;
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
    // g of each hinge: a hinge's sums over A_q follow from the slope's and the intercepts' ones.
    std::vector<double> hingeAt(static_cast<size_t>(L) + 2, 0.0);
    for (int32_t p = 1; p <= L; ++p) {
        bool have = false;
        double& g = hingeAt[static_cast<size_t>(p)];
        for (int32_t i = 0; i < N; ++i) {
            const double* row = m_in.mX0 + static_cast<size_t>(i) * Cs;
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

    const double inf = std::numeric_limits<double>::infinity();
    // Response 0's profile, where it is read: the smallest error sum of response 0 over the
    // placements with bendmark j at each position. Response 0 then leaves a subtree only where
    // the bound exceeds every cell the subtree's placements touch as well as its best, so that
    // each cell keeps the value of the first placement reaching its minimum.
    const bool profileMode = m_in.profileRead;
    if (!F(0, 1)) return false; // no admissible placement: the exhaustive path says so
    // The caller reads the profile as the bendmark limits do, against T = sse0 + factor sse0:
    // response 0 is then searched as the others are and the limits' cells settled afterwards.
    const double profileFactor = m_in.profileLimitFactor;
    const bool limitedProfile = profileMode && profileFactor >= 0.0 && std::isfinite(profileFactor);

    // Is pos one of the enumerated placements?
    auto enumerated = [&](const int32_t* pos) {
        for (int32_t j = 0; j < k; ++j) {
            const int32_t start = j == 0 ? 1 : nextAfter[static_cast<size_t>(pos[j - 1])];
            if (pos[j] < start || pos[j] > L) return false;
            for (int32_t q = start; q <= pos[j]; ++q)
                if (!F(j, q)) return false;
        }
        return true;
    };

    std::vector<int32_t> cols(static_cast<size_t>(pc));
    std::vector<double> xwx(static_cast<size_t>(pc) * static_cast<size_t>(pc));
    std::vector<double> gq(xwx.size());
    std::vector<double> beta(static_cast<size_t>(pc));
    std::vector<double> residual(static_cast<size_t>(N));
    const double* rows[kMaxColumns];
    // The rounding of this search's error sums, measured on response 0 along the local search:
    // the gap between y'Wy - b'X'Wy and r'Wr for the same coefficients, relative to y'Wy.
    double roundingGap = 0.0;
    const double yWy0 = std::fabs(m_in.dYWY[0]);
    auto sse0At = [&](const int32_t* pos) {
        Columns(pos, cols.data());
        Factorise(cols.data(), xwx.data(), gq.data());
        const double v = ErrorSum0(cols.data(), gq.data(), beta.data(), residual.data());
        const double byResiduals = ResidualSSE(cols.data(), beta.data(), residual.data());
        double s = 0.0;
        for (int32_t i = 0; i < pc; ++i)
            s += beta[static_cast<size_t>(i)] * m_in.mX0WY[static_cast<size_t>(cols[static_cast<size_t>(i)]) * Rs];
        const double gap = std::fabs((m_in.dYWY[0] - s) - byResiduals);
        if (gap > 0.0 || !(gap == gap)) roundingGap = std::max(roundingGap, yWy0 > 0.0 ? gap / yWy0 : inf);
        if (!(gap == gap)) roundingGap = inf;
        return v;
    };

    const int32_t rFirst = 0;

    // Incumbents: a local search of response 0, then every placement
    // next to it, one bendmark moved. Their error sums, worked out as the exhaustive path does,
    // are each response's first threshold.
    std::vector<int32_t> centre(static_cast<size_t>(k));
    {
        for (int32_t j = 0; j < k; ++j)
            centre[static_cast<size_t>(j)] =
                1 + static_cast<int32_t>((static_cast<int64_t>(j) + 1) * (L - 1) / (k + 1));
        if (!enumerated(centre.data())) {
            centre[0] = 1;
            for (int32_t j = 1; j < k; ++j)
                centre[static_cast<size_t>(j)] = nextAfter[static_cast<size_t>(centre[static_cast<size_t>(j - 1)])];
        }
        double best = sse0At(centre.data());
        std::vector<int32_t> trial = centre;
        for (int32_t sweep = 0; sweep < 8; ++sweep) {
            bool moved = false;
            for (int32_t j = 0; j < k; ++j)
                for (int32_t q = 1; q <= L; ++q) {
                    if (q == centre[static_cast<size_t>(j)]) continue;
                    trial = centre;
                    trial[static_cast<size_t>(j)] = q;
                    if (!enumerated(trial.data())) continue;
                    const double v = sse0At(trial.data());
                    if (v < best) {
                        best = v;
                        centre = trial;
                        moved = true;
                    }
                }
            if (!moved) break;
        }
    }
    std::vector<double> threshold(Rs, inf);
    std::vector<double> dummy(Rs, 0.0);
    int64_t poolEvaluations = 0;
    {
        std::vector<int32_t> trial = centre;
        auto evaluateAll = [&](const int32_t* pos) {
            Columns(pos, cols.data());
            Factorise(cols.data(), xwx.data(), gq.data());
            if (rFirst == 0) {
                const double v = ErrorSum0(cols.data(), gq.data(), beta.data(), residual.data());
                if (v < threshold[0]) threshold[0] = v;
            }
            if (R > 1) {
                for (int32_t j = 0; j < pc; ++j)
                    rows[j] = m_in.mX0WY + static_cast<size_t>(cols[static_cast<size_t>(j)]) * Rs;
                m_scan(pc, rows, gq.data(), m_in.dYWY, 1, R, 0.0, threshold.data(), dummy.data());
            }
            poolEvaluations += R - rFirst;
        };
        evaluateAll(centre.data());
        for (int32_t j = 0; j < k; ++j)
            for (int32_t q = 1; q <= L; ++q) {
                if (q == centre[static_cast<size_t>(j)]) continue;
                trial = centre;
                trial[static_cast<size_t>(j)] = q;
                if (enumerated(trial.data())) evaluateAll(trial.data());
            }
    }

    // The margin covers the rounding measured, a thousand times over; where that leaves too
    // little to prune with (an ill-conditioned design), the exhaustive path runs.
    const double relativeMargin = std::max(kRelativeMargin, 1e3 * roundingGap);
    if (!(relativeMargin <= kLargestRelativeMargin)) return false;

    {
        result = LocationSearchResult();
        result.lanes = m_lanes;
        result.lanesNote = m_lanesNote;
        result.sse0 = inf;
        result.ssePerResponse.assign(Rs, inf);
        result.bestPos0.resize(static_cast<size_t>(k));
        for (int32_t j = 0; j < k; ++j) result.bestPos0[static_cast<size_t>(j)] = j + 1;
        result.admissible = true;
        result.combinations = placements;
        if (profileMode) result.profile.assign(static_cast<size_t>(L) * static_cast<size_t>(k), kProfileUnvisited);
    }
    result.pruned = true;
    result.evaluations = poolEvaluations;

    // Cross products of the observations in A_p (level <= p), p = 0..L + 1 (all of them); those
    // of B_p (level > p) and of the observations between two positions are differences.
    const size_t CC = Cs * Cs;
    std::vector<double> PA(Lp * CC, 0.0);
    std::vector<std::vector<int32_t>> rowsAt(Lp);
    for (int32_t i = 0; i < N; ++i) rowsAt[static_cast<size_t>(level[static_cast<size_t>(i)])].push_back(i);
    auto addRowXX = [&](double* P, int32_t i) {
        const double* row = m_in.mX0 + static_cast<size_t>(i) * Cs;
        const double wi = w[static_cast<size_t>(i)];
        for (int32_t a = 0; a < C; ++a) {
            const double wa = wi * row[a];
            if (wa == 0.0) continue;
            for (int32_t b = 0; b < C; ++b) P[static_cast<size_t>(a) * Cs + static_cast<size_t>(b)] += wa * row[b];
        }
    };
    for (int32_t p = 1; p <= L + 1; ++p) {
        std::memcpy(PA.data() + static_cast<size_t>(p) * CC, PA.data() + static_cast<size_t>(p - 1) * CC,
                    CC * sizeof(double));
        for (int32_t i : rowsAt[static_cast<size_t>(p)]) addRowXX(PA.data() + static_cast<size_t>(p) * CC, i);
    }

    // Columns of a line: intercepts, slope, jump.
    std::vector<int32_t> lineCols;
    for (int32_t c = 0; c < M; ++c) lineCols.push_back(c);
    if (m_in.hasJump) lineCols.push_back(M + L);
    const int32_t lc = static_cast<int32_t>(lineCols.size());

    // As many responses per block as the tables' memory allows: the placements' factorisations
    // are worked out once per block.
    const size_t stats = static_cast<size_t>(lc) + 1;
    const size_t perResponse =
        (Lp * stats + Lp + static_cast<size_t>(k) * Lp + static_cast<size_t>(N) + Cs + 16) * sizeof(double);
    const int32_t block = static_cast<int32_t>(
        std::max<size_t>(64, std::min<size_t>(static_cast<size_t>(R - rFirst), kTableBytes / perResponse)));
    const size_t Bs = static_cast<size_t>(block);
    // SA: the sums over A_q of w x_c y for the columns of a line (intercepts, slope, jump), of
    // w y and of w y^2, position by position, each sum's responses side by side. A hinge's sums over A_q follow from
    // them: for a hinge at t < q, sum w (x - g_t) y over the observations between g_t and g_q.
    const size_t S1 = stats + 1; // the line's columns, w y, w y^2
    std::vector<double> SA(Lp * S1 * Bs);
    std::vector<double> Yt(static_cast<size_t>(N) * Bs);
    std::vector<double> Stab(static_cast<size_t>(k) * Lp * Bs);
    std::vector<double> lineVal(Bs);
    // The table searches' own work: responses alive per depth, thresholds, positions.
    std::vector<std::vector<int32_t>> tActive(static_cast<size_t>(k) + 1, std::vector<int32_t>(Bs));
    std::vector<int32_t> tCount(static_cast<size_t>(k) + 1, 0);
    std::vector<int32_t> tPos(static_cast<size_t>(k) + 1);
    std::vector<double> partOut(Bs);
    std::vector<double> suffixMax(static_cast<size_t>(k) * Lp, kProfileUnvisited);
    std::vector<int32_t> argPos(Bs * static_cast<size_t>(k)), seeds(Bs);
    std::vector<char> argValid(Bs);
    std::vector<double> best(Bs), margin(Bs), thr(Bs);
    std::vector<int32_t> bestPos(Rs * static_cast<size_t>(k), 0);
    std::vector<char> improved(Rs, 0);
    std::vector<std::vector<int32_t>> active(static_cast<size_t>(k) + 1, std::vector<int32_t>(Bs));
    std::vector<int32_t> activeCount(static_cast<size_t>(k) + 1, 0);
    std::vector<int32_t> pos(static_cast<size_t>(k));
    std::vector<int32_t> partCols(static_cast<size_t>(pc) + 2);
    // The leaves' responses gathered side by side for the exhaustive path's vector scan.
    std::vector<double> gathered(static_cast<size_t>(pc) * Bs), gatheredYWY(Bs), gatheredBest(Bs), gatheredMark(Bs);
    std::vector<int32_t> candidates(Bs);
    std::vector<double> leftWork(static_cast<size_t>(pc) * Bs), leftSum(Bs);
    PartWork part;

    // reach[j][q]: some enumerated placement puts bendmark j at q; from the spacing rules alone,
    // walked forward bendmark by bendmark as the enumeration takes its positions.
    std::vector<char> reach;
    if (limitedProfile) {
        reach.assign(static_cast<size_t>(k) * Lp, 0);
        for (int32_t q = 1; q <= L && F(0, q); ++q) reach[static_cast<size_t>(q)] = 1;
        for (int32_t jj = 1; jj < k; ++jj)
            for (int32_t p = 1; p <= L; ++p) {
                if (!reach[static_cast<size_t>(jj - 1) * Lp + static_cast<size_t>(p)]) continue;
                for (int32_t t = nextAfter[static_cast<size_t>(p)]; t <= L && F(jj, t); ++t)
                    reach[static_cast<size_t>(jj) * Lp + static_cast<size_t>(t)] = 1;
            }
    }

    for (int32_t r0 = rFirst; r0 < R && !result.cancelled; r0 += block) {
        const int32_t nb = std::min<int32_t>(block, R - r0);
        // The block's responses, observation by observation.
        for (int32_t b = 0; b < nb; ++b) {
            const double* y = m_in.responses[r0 + b];
            for (int32_t i = 0; i < N; ++i) Yt[static_cast<size_t>(i) * Bs + static_cast<size_t>(b)] = y[i];
        }
        // Sums over A_q, from the rows of each level; the responses of a sum side by side, read
        // in increasing order by the bounds.
        auto SAcol = [&](int32_t q, size_t st) { return SA.data() + (static_cast<size_t>(q) * S1 + st) * Bs; };
        std::fill(SAcol(0, 0), SAcol(0, 0) + S1 * Bs, 0.0);
        for (int32_t q = 1; q <= L + 1; ++q) {
            std::memcpy(SAcol(q, 0), SAcol(q - 1, 0), S1 * Bs * sizeof(double));
            for (int32_t i : rowsAt[static_cast<size_t>(q)]) {
                const double* row = m_in.mX0 + static_cast<size_t>(i) * Cs;
                const double wi = w[static_cast<size_t>(i)];
                const double* yi = Yt.data() + static_cast<size_t>(i) * Bs;
                double* yy = SAcol(q, S1 - 1);
                for (int32_t b = 0; b < nb; ++b) yy[b] += wi * yi[b] * yi[b];
                for (size_t st = 0; st < stats; ++st) {
                    const double wx = st < static_cast<size_t>(lc) ? wi * row[lineCols[st]] : wi;
                    if (wx == 0.0) continue;
                    double* sa = SAcol(q, st);
                    for (int32_t b = 0; b < nb; ++b) sa[b] += wx * yi[b];
                }
            }
        }

        for (int32_t b = 0; b < nb; ++b) margin[static_cast<size_t>(b)] = relativeMargin * std::fabs(m_in.dYWY[r0 + b]);

        // The value of a part, max(0, y'Wy - x' A^-1 x), on the observations between the
        // positions lo and hi (lo < level <= hi; hi = L + 1 takes every one after lo) with the
        // columns of a line and the hinges at the listed positions (each above lo), for the
        // listed responses; 0 where the part is not usable.
        auto partValues = [&](int32_t lo, int32_t hi, const int32_t* hinges, int32_t nh, const int32_t* list,
                              int32_t count, double* out) {
            int32_t cl[kMaxColumns];
            int32_t n = 0;
            for (int32_t c = 0; c < M; ++c) cl[n++] = c;
            for (int32_t i = 0; i < nh; ++i) cl[n++] = M + hinges[i] - 1;
            if (m_in.hasJump) cl[n++] = M + L;
            factorisePart(PA.data() + static_cast<size_t>(hi) * CC,
                          lo > 0 ? PA.data() + static_cast<size_t>(lo) * CC : nullptr, C, cl, n, part);
            if (!part.usable) {
                for (int32_t a = 0; a < count; ++a) out[a] = 0.0;
                return;
            }
            double* Z = leftWork.data();
            const double* slopeHi = SAcol(hi, static_cast<size_t>(M - 1));
            const double* totalHi = SAcol(hi, static_cast<size_t>(lc));
            for (int32_t i = 0; i < part.n; ++i) {
                const int32_t c = part.cols[i];
                double* zi = Z + static_cast<size_t>(i) * Bs;
                if (c < M || c == M + L) {
                    const size_t st = c < M ? static_cast<size_t>(c) : static_cast<size_t>(lc) - 1;
                    const double* a1 = SAcol(hi, st);
                    const double* a0 = SAcol(lo, st);
                    for (int32_t a = 0; a < count; ++a) zi[a] = a1[list[a]] - a0[list[a]];
                } else {
                    // A hinge at t: w (x - g_t) y summed over the observations after t up to hi.
                    const int32_t t = c - M + 1;
                    const double* sT = SAcol(t, static_cast<size_t>(M - 1));
                    const double* tT = SAcol(t, static_cast<size_t>(lc));
                    const double g = hingeAt[static_cast<size_t>(t)];
                    for (int32_t a = 0; a < count; ++a) {
                        const int32_t b = list[a];
                        zi[a] = (slopeHi[b] - sT[b]) - g * (totalHi[b] - tT[b]);
                    }
                }
            }
            double* S2 = leftSum.data();
            leftParts(part, Z, Bs, count, S2);
            const double* yyHi = SAcol(hi, S1 - 1);
            const double* yyLo = SAcol(lo, S1 - 1);
            for (int32_t a = 0; a < count; ++a) {
                const int32_t b = list[a];
                const double v = (yyHi[b] - yyLo[b]) - S2[a];
                out[a] = v > 0.0 ? v : 0.0;
            }
        };

        // The right-part tables S(m, p): the best fit of m bendmarks after p on B_p, as a lower
        // bound. S(0, p) is the line on B_p. For 1 <= m <= exactUpTo, S(m, p) is the minimum
        // itself, found by a search of its own over the placements after p, pruned by the same
        // split with the tables of fewer bendmarks; its placements are fitted on B_p as parts
        // are (a placement whose part is not usable counts 0). Above exactUpTo, S(m, p) is
        // min over t of line(p, t] + S(m - 1, t). Per response this costs the table searches'
        // evaluations, each a part of at most m + 3 columns; the exact tables stop below the
        // number the main search's first bendmark alone would use.
        auto St = [&](int32_t m, int32_t p) {
            return Stab.data() + (static_cast<size_t>(m) * Lp + static_cast<size_t>(p)) * Bs;
        };
        std::fill(Stab.begin(), Stab.end(), inf);
        std::vector<int32_t> all(static_cast<size_t>(nb));
        for (int32_t b = 0; b < nb; ++b) all[static_cast<size_t>(b)] = b;
        for (int32_t p = 1; p <= L; ++p) partValues(p, L + 1, nullptr, 0, all.data(), nb, St(0, p));
        const int32_t exactUpTo = std::max<int32_t>(1, (k - 1) / 2);
        for (int32_t m = 1; m < k && !result.cancelled; ++m) {
            if (m > exactUpTo) {
                for (int32_t p = 1; p <= L; ++p) {
                    double* sm = St(m, p);
                    for (int32_t t = nextAfter[static_cast<size_t>(p)]; t <= L; ++t) {
                        partValues(p, t, nullptr, 0, all.data(), nb, lineVal.data());
                        const double* prev = St(m - 1, t);
                        for (int32_t b = 0; b < nb; ++b) {
                            const double v = lineVal[static_cast<size_t>(b)] + prev[b];
                            if (v < sm[b]) sm[b] = v;
                        }
                    }
                }
                continue;
            }
            // Each response's best placement for the position above, whose fit after p starts
            // the search of p as its threshold (a fit of a placement the search covers, so its
            // minimum is no larger).
            std::fill(argValid.begin(), argValid.end(), 0);
            for (int32_t p = L; p >= 1; --p) {
                if (m_in.progress && m_in.progress->GetIsCancelled()) {
                    result.cancelled = true;
                    break;
                }
                double* sm = St(m, p);
                const size_t ms = static_cast<size_t>(m);
                int32_t nSeed = 0;
                for (int32_t b = 0; b < nb; ++b)
                    if (argValid[static_cast<size_t>(b)] &&
                        argPos[static_cast<size_t>(b) * ms] >= nextAfter[static_cast<size_t>(p)])
                        seeds[static_cast<size_t>(nSeed++)] = b;
                auto samePlacement = [&](int32_t a, int32_t b) {
                    return std::equal(argPos.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(a) * ms),
                                      argPos.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(a) * ms + ms),
                                      argPos.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(b) * ms));
                };
                std::sort(seeds.begin(), seeds.begin() + nSeed, [&](int32_t a, int32_t b) {
                    return std::lexicographical_compare(
                        argPos.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(a) * ms),
                        argPos.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(a) * ms + ms),
                        argPos.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(b) * ms),
                        argPos.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(b) * ms + ms));
                });
                for (int32_t g0 = 0; g0 < nSeed;) {
                    int32_t g1 = g0 + 1;
                    while (g1 < nSeed && samePlacement(seeds[static_cast<size_t>(g0)], seeds[static_cast<size_t>(g1)]))
                        ++g1;
                    partValues(p, L + 1, argPos.data() + static_cast<size_t>(seeds[static_cast<size_t>(g0)]) * ms, m,
                               seeds.data() + g0, g1 - g0, partOut.data());
                    for (int32_t a = g0; a < g1; ++a)
                        sm[seeds[static_cast<size_t>(a)]] = partOut[static_cast<size_t>(a - g0)];
                    g0 = g1;
                }
                // Depth first over t_0 < ... < t_{m-1} after p; tActive[i] the responses alive
                // for bendmark i's choices.
                for (int32_t b = 0; b < nb; ++b) tActive[0][static_cast<size_t>(b)] = b;
                tCount[0] = nb;
                int32_t i = 0;
                tPos[0] = nextAfter[static_cast<size_t>(p)] - 1;
                while (i >= 0) {
                    const int32_t q = ++tPos[static_cast<size_t>(i)];
                    // Room for the m - 1 - i bendmarks after this one.
                    if (q > L || !F(k - m + i, q)) {
                        --i;
                        continue;
                    }
                    const int32_t* act = tActive[static_cast<size_t>(i)].data();
                    const int32_t na = tCount[static_cast<size_t>(i)];
                    if (i == m - 1) {
                        partValues(p, L + 1, tPos.data(), m, act, na, partOut.data());
                        for (int32_t a = 0; a < na; ++a) {
                            const int32_t b = act[a];
                            if (!(partOut[static_cast<size_t>(a)] < sm[b])) continue;
                            sm[b] = partOut[static_cast<size_t>(a)];
                            argValid[static_cast<size_t>(b)] = 1;
                            std::copy(tPos.begin(), tPos.begin() + m,
                                      argPos.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(b) * ms));
                        }
                        continue;
                    }
                    // Split at bendmark i: its prefix on the observations between p and q, and
                    // S(m - 1 - i, q) after it.
                    partValues(p, q, tPos.data(), i, act, na, partOut.data());
                    const double* right = St(m - 1 - i, q);
                    int32_t* out = tActive[static_cast<size_t>(i) + 1].data();
                    int32_t kept = 0;
                    for (int32_t a = 0; a < na; ++a) {
                        const int32_t b = act[a];
                        const double bound = partOut[static_cast<size_t>(a)] + right[b];
                        if (!(bound > sm[b] + margin[static_cast<size_t>(b)])) out[kept++] = b;
                    }
                    tCount[static_cast<size_t>(i) + 1] = kept;
                    if (kept == 0) continue;
                    ++i;
                    tPos[static_cast<size_t>(i)] = nextAfter[static_cast<size_t>(tPos[static_cast<size_t>(i) - 1])] - 1;
                }
            }
        }

        for (int32_t b = 0; b < nb; ++b) {
            const int32_t r = r0 + b;
            best[static_cast<size_t>(b)] = inf;
            thr[static_cast<size_t>(b)] = threshold[static_cast<size_t>(r)];
            active[0][static_cast<size_t>(b)] = b;
        }
        activeCount[0] = nb;

        // The leaves under one prefix of k - 1 bendmarks, for the responses alive there: each
        // placement factorised as on the exhaustive path, response 0 refitted as there, the
        // others gathered side by side and scanned by the same vector scan.
        const int32_t lastCol = M + k - 1; // the last bendmark's place among the design columns
        auto leaves = [&](int32_t depth) {
            const int32_t* act = active[static_cast<size_t>(depth)].data();
            const int32_t na = activeCount[static_cast<size_t>(depth)];
            const bool withZero = na > 0 && r0 + act[0] == 0;
            const int32_t from = withZero ? 1 : 0;
            const int32_t ns = na - from;
            double* gp[kMaxColumns];
            for (int32_t j = 0; j < pc; ++j) gp[j] = gathered.data() + static_cast<size_t>(j) * Bs;
            // Everything but the last bendmark's column is shared by the leaves.
            pos[static_cast<size_t>(k) - 1] = nextAfter[static_cast<size_t>(pos[static_cast<size_t>(k) - 2])];
            Columns(pos.data(), cols.data());
            for (int32_t j = 0; j < pc; ++j) {
                if (j == lastCol) continue;
                const double* src = m_in.mX0WY + static_cast<size_t>(cols[static_cast<size_t>(j)]) * Rs;
                for (int32_t a = 0; a < ns; ++a) gp[j][a] = src[r0 + act[from + a]];
            }
            for (int32_t a = 0; a < ns; ++a) {
                const int32_t b = act[from + a];
                gatheredYWY[static_cast<size_t>(a)] = m_in.dYWY[r0 + b];
                gatheredBest[static_cast<size_t>(a)] = best[static_cast<size_t>(b)];
            }
            const double* rowsG[kMaxColumns];
            for (int32_t j = 0; j < pc; ++j) rowsG[j] = gp[j];
            for (int32_t q = pos[static_cast<size_t>(k) - 1]; q <= L && F(k - 1, q); ++q) {
                if (m_in.progress && m_in.progress->GetIsCancelled()) {
                    result.cancelled = true;
                    break;
                }
                pos[static_cast<size_t>(k) - 1] = q;
                Columns(pos.data(), cols.data());
                Factorise(cols.data(), xwx.data(), gq.data());
                if (withZero) {
                    const double sse = ErrorSum0(cols.data(), gq.data(), beta.data(), residual.data());
                    if (profileMode)
                        for (int32_t jj = 0; jj < k; ++jj) {
                            double& cell = result.profile[static_cast<size_t>(pos[static_cast<size_t>(jj)] - 1) *
                                                              static_cast<size_t>(k) +
                                                          static_cast<size_t>(jj)];
                            if (cell > sse) cell = sse;
                        }
                    if (sse < best[0]) {
                        best[0] = sse;
                        improved[0] = 1;
                        std::memcpy(bestPos.data(), pos.data(), static_cast<size_t>(k) * sizeof(int32_t));
                        result.sse0 = sse;
                        result.improved0 = true;
                        result.bestPos0 = pos;
                        result.beta0 = beta;
                    }
                }
                if (ns > 0) {
                    const double* src = m_in.mX0WY + static_cast<size_t>(cols[static_cast<size_t>(lastCol)]) * Rs;
                    for (int32_t a = 0; a < ns; ++a) gp[lastCol][a] = src[r0 + act[from + a]];
                    std::fill(gatheredMark.begin(), gatheredMark.begin() + ns, 0.0);
                    m_scan(pc, rowsG, gq.data(), gatheredYWY.data(), 0, ns, 1.0, gatheredBest.data(),
                           gatheredMark.data());
                    for (int32_t a = 0; a < ns; ++a) {
                        if (gatheredMark[static_cast<size_t>(a)] == 0.0) continue;
                        const int32_t r = r0 + act[from + a];
                        improved[static_cast<size_t>(r)] = 1;
                        std::memcpy(bestPos.data() + static_cast<size_t>(r) * static_cast<size_t>(k), pos.data(),
                                    static_cast<size_t>(k) * sizeof(int32_t));
                    }
                }
                result.evaluations += na;
            }
            for (int32_t a = 0; a < ns; ++a) {
                const size_t b = static_cast<size_t>(act[from + a]);
                best[b] = gatheredBest[static_cast<size_t>(a)];
                if (best[b] < thr[b]) thr[b] = best[b];
            }
            if (withZero && best[0] < thr[0]) thr[0] = best[0];
        };

        // Bound of the subtree whose prefix ends with bendmark j at pos[j], for the responses
        // active at depth j; the survivors go to depth j + 1.
        // suffixMax[j][t]: the largest profile cell of bendmark j at positions t .. L.
        auto refreshSuffixMax = [&]() {
            for (int32_t jj = 0; jj < k; ++jj) {
                double most = -inf;
                for (int32_t t = L; t >= 1; --t) {
                    const double cell =
                        result.profile[static_cast<size_t>(t - 1) * static_cast<size_t>(k) + static_cast<size_t>(jj)];
                    if (!(cell <= most)) most = cell;
                    suffixMax[static_cast<size_t>(jj) * Lp + static_cast<size_t>(t)] = most;
                }
            }
        };
        if (profileMode && !limitedProfile && r0 == 0) refreshSuffixMax();

        auto boundChildren = [&](int32_t j) {
            const int32_t q = pos[static_cast<size_t>(j)];
            const double* right = St(k - 1 - j, q);
            // Response 0 with its profile: the largest cell the subtree's placements can touch
            // (its prefix's own cells and, for each later bendmark, the largest cell from q + 1
            // on, as last brought up to date: never below the current one).
            double thr0 = thr[0];
            if (profileMode && !limitedProfile && r0 == 0) {
                if (j <= k - 3) refreshSuffixMax();
                double most = best[0];
                for (int32_t i = 0; i <= j; ++i) {
                    const double cell =
                        result.profile[static_cast<size_t>(pos[static_cast<size_t>(i)] - 1) * static_cast<size_t>(k) +
                                       static_cast<size_t>(i)];
                    if (!(cell <= most)) most = cell;
                }
                for (int32_t i = j + 1; i < k; ++i) {
                    const double cell = q + 1 <= L ? suffixMax[static_cast<size_t>(i) * Lp + static_cast<size_t>(q) + 1]
                                                   : kProfileUnvisited;
                    if (!(cell <= most)) most = cell;
                }
                thr0 = most;
            }
            auto threshold = [&](int32_t b) {
                return b == 0 && profileMode && r0 == 0 ? thr0 : thr[static_cast<size_t>(b)];
            };
            const int32_t* act = active[static_cast<size_t>(j)].data();
            const int32_t na = activeCount[static_cast<size_t>(j)];
            int32_t* out = active[static_cast<size_t>(j) + 1].data();
            // The right part alone (the left one is never negative) drops some responses at once.
            int32_t* cand = candidates.data();
            int32_t nc = 0;
            for (int32_t a = 0; a < na; ++a) {
                const int32_t b = act[a];
                if (!(right[b] > threshold(b) + margin[static_cast<size_t>(b)])) cand[nc++] = b;
            }
            // The left part: the prefix before bendmark j on A_q.
            partValues(0, q, pos.data(), j, cand, nc, partOut.data());
            int32_t kept = 0;
            for (int32_t a = 0; a < nc; ++a) {
                const int32_t b = cand[a];
                const double bound = partOut[static_cast<size_t>(a)] + right[b];
                if (!(bound > threshold(b) + margin[static_cast<size_t>(b)])) out[kept++] = b;
            }
            activeCount[static_cast<size_t>(j) + 1] = kept;
            result.boundsTested += na;
        };

        // Depth first, children in increasing position: the enumeration order of the
        // exhaustive path. pos[j] is the position being tried for bendmark j; active[j] the
        // responses alive for its choices (active[0]: the whole block).
        int32_t j = 0;
        pos[0] = 0;
        while (j >= 0 && !result.cancelled) {
            const int32_t q = ++pos[static_cast<size_t>(j)];
            if (q > L || !F(j, q)) {
                --j;
                continue;
            }
            if (m_in.progress && m_in.progress->GetIsCancelled()) {
                result.cancelled = true;
                break;
            }
            boundChildren(j);
            if (activeCount[static_cast<size_t>(j) + 1] == 0) {
                Cover(Cn(j, q) * nb);
                continue;
            }
            if (j == k - 2) {
                leaves(j + 1);
                Cover(Cn(j, q) * nb);
                continue;
            }
            ++j;
            pos[static_cast<size_t>(j)] = nextAfter[static_cast<size_t>(pos[static_cast<size_t>(j) - 1])] - 1;
        }
        for (int32_t b = 0; b < nb; ++b)
            result.ssePerResponse[static_cast<size_t>(r0 + b)] = best[static_cast<size_t>(b)];

        // The limits' cells: for each bendmark, from either end inwards up to the first cell at
        // most T (see the file's comment), each cell's own minimum, searched with response 0's
        // bounds among the placements that put the bendmark there.
        if (limitedProfile && r0 == 0 && !result.cancelled && std::isfinite(best[0])) {
            const double x = best[0];
            const double tHigh = x + x * profileFactor + kProfileLimitSlack * std::fabs(x) * (1.0 + profileFactor);
            const double tLow =
                profileFactor == 0.0 ? x : x + x * profileFactor - kProfileLimitSlack * std::fabs(x) * (1.0 + profileFactor);
            std::vector<char> toCell(static_cast<size_t>(k) * Lp, 0);
            std::vector<int32_t> cpos(static_cast<size_t>(k), 0);
            // line(q, g] of the cell being searched, worked out when first needed.
            std::vector<double> lineToCell(Lp);
            const int32_t zero[1] = {0};
            auto cellAt = [&](int32_t g, int32_t jj) -> double& {
                return result.profile[static_cast<size_t>(g - 1) * static_cast<size_t>(k) + static_cast<size_t>(jj)];
            };
            // The cell of bendmark jc at g: a sum of one of its placements at most tLow where
            // there is one; otherwise its smallest sum where that is at most tHigh; otherwise as
            // it was (a sum met there, above tHigh, or 1e50). Searched among the placements with
            // bendmark jc at g; every placement evaluated lowers its own cells.
            auto cellMinimum = [&](int32_t jc, int32_t g) {
                if (cellAt(g, jc) <= tLow) return cellAt(g, jc);
                // toCell[j][q]: bendmark j at q leaves room for bendmark jc at g.
                std::fill(toCell.begin(), toCell.end(), 0);
                for (int32_t jj = jc; jj < k; ++jj)
                    for (int32_t q = 1; q <= L; ++q)
                        toCell[static_cast<size_t>(jj) * Lp + static_cast<size_t>(q)] = jj > jc ? F(jj, q) : q == g;
                for (int32_t jj = jc - 1; jj >= 0; --jj)
                    for (int32_t q = 1; q <= L; ++q) {
                        if (!F(jj, q)) continue;
                        char any = 0;
                        for (int32_t t = nextAfter[static_cast<size_t>(q)]; t <= L && F(jj + 1, t) && !any; ++t)
                            any = toCell[static_cast<size_t>(jj + 1) * Lp + static_cast<size_t>(t)];
                        toCell[static_cast<size_t>(jj) * Lp + static_cast<size_t>(q)] = any;
                    }
                std::fill(lineToCell.begin(), lineToCell.end(), std::numeric_limits<double>::quiet_NaN());
                double limit = cellAt(g, jc) < tHigh ? cellAt(g, jc) : tHigh;
                int32_t jj = 0;
                cpos[0] = 0;
                while (jj >= 0) {
                    const int32_t q = ++cpos[static_cast<size_t>(jj)];
                    if (q > L || !F(jj, q)) {
                        --jj;
                        continue;
                    }
                    if (!toCell[static_cast<size_t>(jj) * Lp + static_cast<size_t>(q)]) continue;
                    if (m_in.progress && m_in.progress->GetIsCancelled()) {
                        result.cancelled = true;
                        break;
                    }
                    if (jj == k - 1) {
                        Columns(cpos.data(), cols.data());
                        Factorise(cols.data(), xwx.data(), gq.data());
                        const double sse = ErrorSum0(cols.data(), gq.data(), beta.data(), residual.data());
                        ++result.evaluations;
                        for (int32_t i = 0; i < k; ++i) {
                            double& cell = cellAt(cpos[static_cast<size_t>(i)], i);
                            if (cell > sse) cell = sse;
                        }
                        if (sse < limit) limit = sse;
                        if (limit <= tLow) break;
                        continue;
                    }
                    double left = 0.0;
                    partValues(0, q, cpos.data(), jj, zero, 1, &left);
                    ++result.boundsTested;
                    // Before bendmark jc, the observations after q split once more at g: those
                    // up to g (a line there when no bendmark is left between, else at least
                    // 0) and those after it, S(k - 1 - jc, g).
                    double right = St(k - 1 - jj, q)[0];
                    if (jj < jc) {
                        double middle = 0.0;
                        if (jj + 1 == jc) {
                            double& line = lineToCell[static_cast<size_t>(q)];
                            if (!(line == line)) partValues(q, g, nullptr, 0, zero, 1, &line);
                            middle = line;
                        }
                        const double split = middle + St(k - 1 - jc, g)[0];
                        if (split > right) right = split;
                    }
                    if (left + right > limit + margin[0]) continue;
                    ++jj;
                    cpos[static_cast<size_t>(jj)] = nextAfter[static_cast<size_t>(cpos[static_cast<size_t>(jj) - 1])] - 1;
                }
                return cellAt(g, jc);
            };
            for (int32_t jc = 0; jc < k && !result.cancelled; ++jc) {
                int32_t first = L + 1;
                for (int32_t g = 1; g <= L && !result.cancelled; ++g) {
                    if (!reach[static_cast<size_t>(jc) * Lp + static_cast<size_t>(g)]) continue;
                    if (cellMinimum(jc, g) <= tLow) {
                        first = g;
                        break;
                    }
                }
                for (int32_t g = L; g > first && !result.cancelled; --g) {
                    if (!reach[static_cast<size_t>(jc) * Lp + static_cast<size_t>(g)]) continue;
                    if (cellMinimum(jc, g) <= tLow) break;
                }
            }
        }
    }

    if (!profileMode) result.profile.clear();
    if (limitedProfile && !result.cancelled) {
        // Every cell a placement reaches is set, whether or not its placements were evaluated.
        for (int32_t q = 1; q <= L; ++q)
            for (int32_t jj = 0; jj < k; ++jj) {
                double& cell =
                    result.profile[static_cast<size_t>(q - 1) * static_cast<size_t>(k) + static_cast<size_t>(jj)];
                if (reach[static_cast<size_t>(jj) * Lp + static_cast<size_t>(q)] && cell == kProfileUnvisited)
                    cell = inf;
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
    for (int32_t r = rFirst; r < R; ++r)
        if (improved[static_cast<size_t>(r)])
            std::memcpy(result.bestPosPerResponse.data() + static_cast<size_t>(r) * static_cast<size_t>(k),
                        bestPos.data() + static_cast<size_t>(r) * static_cast<size_t>(k),
                        static_cast<size_t>(k) * sizeof(int32_t));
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
