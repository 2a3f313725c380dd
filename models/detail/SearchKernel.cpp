// SearchKernel: placement enumeration, the LDL' generalized inverse and the per-response error sums.
#include "models/detail/SearchKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "foundation/BmException.h"
#include "stats/GeneralCombination.h"

namespace bm_models_detail {

namespace {

constexpr double kProfileUnvisited = 1e50;
constexpr int32_t kMaxColumns = LocationSearch::kMaxColumns;

// The error sums of every response r >= 1 for one placement:
// SSE_r = y'Wy - sum_i b_i x_i with b = G x and x the placement's rows of X'WY.
// Each response runs the same sequence of operations, so the loop over
// responses may be vectorised without changing a single result bit.
// Two responses side by side: each lane runs exactly the scalar sequence of
// operations (no contraction, no reassociation), so the bits are the same.
typedef double Lanes __attribute__((vector_size(16)));
constexpr int32_t kLanes = 2;

template <int PC>
void scanFixed(const double* const* rows, const double* g, const double* dYWY, int32_t R, double comboIndex,
               double* best, double* bestCombo)
{
    double G[PC * PC];
    for (int i = 0; i < PC * PC; ++i) G[i] = g[i];
    int32_t r = 1;
    for (; r + kLanes <= R; r += kLanes) {
        Lanes x[PC];
        for (int j = 0; j < PC; ++j) std::memcpy(&x[j], rows[j] + r, sizeof(Lanes));
        Lanes s = {0.0, 0.0};
        for (int i = 0; i < PC; ++i) {
            Lanes b = {0.0, 0.0};
            for (int j = 0; j < PC; ++j) b += G[i * PC + j] * x[j];
            s += b * x[i];
        }
        Lanes sse;
        std::memcpy(&sse, dYWY + r, sizeof sse);
        sse -= s;
        for (int l = 0; l < kLanes; ++l) {
            if (sse[l] < best[r + l]) {
                best[r + l] = sse[l];
                bestCombo[r + l] = comboIndex;
            }
        }
    }
    for (; r < R; ++r) {
        double s = 0.0;
        for (int i = 0; i < PC; ++i) {
            double b = 0.0;
            for (int j = 0; j < PC; ++j) b += G[i * PC + j] * rows[j][r];
            s += b * rows[i][r];
        }
        const double sse = dYWY[r] - s;
        if (sse < best[r]) {
            best[r] = sse;
            bestCombo[r] = comboIndex;
        }
    }
}

void scanGeneral(int32_t pc, const double* const* rows, const double* g, const double* dYWY, int32_t R,
                 double comboIndex, double* best, double* bestCombo)
{
    for (int32_t r = 1; r < R; ++r) {
        double s = 0.0;
        for (int32_t i = 0; i < pc; ++i) {
            double b = 0.0;
            for (int32_t j = 0; j < pc; ++j) b += g[i * pc + j] * rows[j][r];
            s += b * rows[i][r];
        }
        const double sse = dYWY[r] - s;
        if (sse < best[r]) {
            best[r] = sse;
            bestCombo[r] = comboIndex;
        }
    }
}

}  // namespace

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
        if (a * 1e-8 > std::fabs(d) || a == 0.0) {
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
            for (int32_t k = 0; k < i; ++k) t -= W[k * n + i] * W[j * n + k];
            W[i * n + j] = t;
            W[j * n + i] = inv * t;
        }
    }
    if (failed) return false;
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = r + 1; c < n; ++c) W[r * n + c] = 0.0;
    for (int32_t c = n - 1; c >= 0; --c) {
        for (int32_t r = c; r >= 0; --r) {
            double v = W[r * n + c];
            for (int32_t t = r + 1; t <= c; ++t) v -= W[t * n + c] * W[t * n + r];
            for (int32_t u = c + 1; u < n; ++u) v -= W[c * n + u] * W[u * n + r];
            W[r * n + c] = v;
        }
    }
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = a + 1; b < n; ++b) W[b * n + a] = W[a * n + b];
    return true;
}

LocationSearch::LocationSearch(const LocationSearchInput& input) : m_in(input)
{
    m_pc = m_in.lMBETA + m_in.k + (m_in.hasJump ? 1 : 0);
    if (m_pc > kMaxColumns)
        BmGenerateExceptionf("The design of %d columns (fixed columns, bendmarks and jump) exceeds the limit of %d",
                             "LocationSearch()", static_cast<int>(m_pc), static_cast<int>(kMaxColumns));
    const int32_t N = m_in.N;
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
}

void LocationSearch::Columns(const int32_t* pos, int32_t* columns) const
{
    int32_t c = 0;
    for (int32_t j = 0; j < m_in.lMBETA; ++j) columns[c++] = j;
    for (int32_t j = 0; j < m_in.k; ++j) columns[c++] = m_in.lMBETA + pos[j] - 1;
    if (m_in.hasJump) columns[c++] = m_in.lMBETA + m_in.L;
}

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

void LocationSearch::Coefficients(const int32_t* pos, int32_t r, double* beta) const
{
    const int32_t pc = m_pc;
    std::vector<int32_t> columns(static_cast<size_t>(pc));
    std::vector<double> xwx(static_cast<size_t>(pc) * static_cast<size_t>(pc));
    std::vector<double> g(xwx.size());
    Columns(pos, columns.data());
    Factorise(columns.data(), xwx.data(), g.data());
    const size_t R = static_cast<size_t>(m_in.R);
    for (int32_t i = 0; i < pc; ++i) {
        double b = 0.0;
        for (int32_t j = 0; j < pc; ++j)
            b += g[static_cast<size_t>(i * pc + j)] * m_in.mX0WY[static_cast<size_t>(columns[j]) * R + r];
        beta[i] = b;
    }
}

void LocationSearch::ScanResponses(const int32_t* columns, const double* g, double comboIndex, double* best,
                                   double* bestCombo) const
{
    const int32_t pc = m_pc;
    const int32_t R = m_in.R;
    const double* rows[kMaxColumns];
    const double* const* rowp = rows;
    for (int32_t j = 0; j < pc; ++j) rows[j] = m_in.mX0WY + static_cast<size_t>(columns[j]) * static_cast<size_t>(R);
    switch (pc) {
    case 1: scanFixed<1>(rowp, g, m_in.dYWY, R, comboIndex, best, bestCombo); break;
    case 2: scanFixed<2>(rowp, g, m_in.dYWY, R, comboIndex, best, bestCombo); break;
    case 3: scanFixed<3>(rowp, g, m_in.dYWY, R, comboIndex, best, bestCombo); break;
    case 4: scanFixed<4>(rowp, g, m_in.dYWY, R, comboIndex, best, bestCombo); break;
    case 5: scanFixed<5>(rowp, g, m_in.dYWY, R, comboIndex, best, bestCombo); break;
    case 6: scanFixed<6>(rowp, g, m_in.dYWY, R, comboIndex, best, bestCombo); break;
    case 7: scanFixed<7>(rowp, g, m_in.dYWY, R, comboIndex, best, bestCombo); break;
    case 8: scanFixed<8>(rowp, g, m_in.dYWY, R, comboIndex, best, bestCombo); break;
    case 9: scanFixed<9>(rowp, g, m_in.dYWY, R, comboIndex, best, bestCombo); break;
    case 10: scanFixed<10>(rowp, g, m_in.dYWY, R, comboIndex, best, bestCombo); break;
    default: scanGeneral(pc, rowp, g, m_in.dYWY, R, comboIndex, best, bestCombo); break;
    }
}

void LocationSearch::Run(LocationSearchResult& result)
{
    const int32_t k = m_in.k;
    const int32_t L = m_in.L;
    const int32_t R = m_in.R;
    const int32_t pc = m_pc;
    const double inf = std::numeric_limits<double>::infinity();

    result = LocationSearchResult();
    result.sse0 = inf;
    result.ssePerResponse.assign(static_cast<size_t>(R), inf);
    result.bestPos0.resize(static_cast<size_t>(k));
    for (int32_t j = 0; j < k; ++j) result.bestPos0[static_cast<size_t>(j)] = j + 1;
    result.beta0.clear();
    result.profile.assign(static_cast<size_t>(L) * static_cast<size_t>(k), kProfileUnvisited);

    // Best placement per response, as its index in the enumeration order (a
    // double so that the vectorised scan keeps lanes of one width); -1 none.
    std::vector<double> bestCombo(static_cast<size_t>(R), -1.0);

    ColumnVector cvPos(k);
    result.admissible = GeneralCombination::firstGridCombination(cvPos, *m_in.cvGridIndex);
    if (!result.admissible) return;

    std::vector<int32_t> pos(static_cast<size_t>(k));
    std::vector<int32_t> columns(static_cast<size_t>(pc));
    std::vector<double> xwx(static_cast<size_t>(pc) * static_cast<size_t>(pc));
    std::vector<double> g(xwx.size());
    std::vector<double> beta(static_cast<size_t>(pc));
    std::vector<double> residual(static_cast<size_t>(m_in.N));
    const size_t Rs = static_cast<size_t>(R);

    int64_t comboIndex = 0;
    bool more = true;
    while (more) {
        if (m_in.progress && m_in.progress->GetIsCancelled()) {
            result.cancelled = true;
            break;
        }
        for (int32_t j = 0; j < k; ++j) pos[static_cast<size_t>(j)] = static_cast<int32_t>(cvPos(j + 1));
        Columns(pos.data(), columns.data());
        Factorise(columns.data(), xwx.data(), g.data());

        for (int32_t i = 0; i < pc; ++i) {
            double b = 0.0;
            for (int32_t j = 0; j < pc; ++j)
                b += g[static_cast<size_t>(i * pc + j)] * m_in.mX0WY[static_cast<size_t>(columns[j]) * Rs];
            beta[static_cast<size_t>(i)] = b;
        }
        const double sse = ResidualSSE(columns.data(), beta.data(), residual.data());
        if (sse < result.sse0) {
            result.sse0 = sse;
            result.improved0 = true;
            result.bestPos0 = pos;
            result.beta0 = beta;
            result.ssePerResponse[0] = sse;
            bestCombo[0] = static_cast<double>(comboIndex);
        }
        for (int32_t j = 0; j < k; ++j) {
            double& cell = result.profile[static_cast<size_t>(pos[static_cast<size_t>(j)] - 1) * static_cast<size_t>(k) +
                                          static_cast<size_t>(j)];
            if (cell > sse) cell = sse;
        }
        if (R > 1)
            ScanResponses(columns.data(), g.data(), static_cast<double>(comboIndex), result.ssePerResponse.data(),
                          bestCombo.data());
        ++comboIndex;
        more = GeneralCombination::nextGridCombination(cvPos, *m_in.cvGridIndex);
    }
    result.combinations = comboIndex;

    if (!m_in.keepPerResponse || result.cancelled) return;

    // Positions of each response's best placement: one more walk of the
    // enumeration, handing out positions as the indices come up.
    result.bestPosPerResponse.assign(Rs * static_cast<size_t>(k), 0);
    if (k == 0) return;
    std::vector<std::pair<int64_t, int32_t>> wanted;
    wanted.reserve(Rs);
    for (int32_t r = 0; r < R; ++r)
        if (bestCombo[static_cast<size_t>(r)] >= 0.0)
            wanted.emplace_back(static_cast<int64_t>(bestCombo[static_cast<size_t>(r)]), r);
    std::sort(wanted.begin(), wanted.end());
    size_t next = 0;
    GeneralCombination::firstGridCombination(cvPos, *m_in.cvGridIndex);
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
