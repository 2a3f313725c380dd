// SearchKernel: the exhaustive bendmark location search on plain arrays, shared by every response column.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/BmMatrix.h"
#include "foundation/BmProgressInterface.h"

namespace bm_models_detail {

// Generalized inverse of the symmetric n x n matrix A (row-major) by a
// square-root-free LDL' decomposition in diagonal order. A pivot is dropped
// when A(i,i) * 1e-8 exceeds the absolute value of its reduced value, or when
// A(i,i) is exactly 0; its row and column of G are 0. A negative pivot stops
// the work: G then holds the partial work matrix and the result is false.
// G must have room for n * n values and must not alias A.
bool ldlGeneralizedInverse(const double* A, int32_t n, double* G, int32_t& rank);

// The prepared cross products of one search, as row-major arrays that stay
// owned by the caller for the life of the search object.
struct LocationSearchInput {
    int32_t N = 0;       // observations
    int32_t C = 0;       // columns of the full candidate design
    int32_t R = 0;       // response columns (0 is the data)
    int32_t L = 0;       // candidate locations
    int32_t k = 0;       // bendmarks
    int32_t lMBETA = 0;  // fixed columns, the slope last
    bool hasJump = false;
    const double* mX0 = nullptr;     // N x C
    const double* mX0WX0 = nullptr;  // C x C
    const double* mX0WY = nullptr;   // C x R
    const double* dYWY = nullptr;    // R
    const double* y0 = nullptr;      // N, response 0
    const double* mW = nullptr;      // N x N
    const ColumnVector* cvGridIndex = nullptr;  // next allowed candidate, L values
    const BmProgressInterface* progress = nullptr;
    bool keepPerResponse = false;    // remember each response's best placement
};

struct LocationSearchResult {
    bool admissible = false;  // the first placement fits on the grid
    bool cancelled = false;   // stopped by the progress object's cancel state
    bool improved0 = false;   // response 0 met a finite-or-smaller SSE at least once
    int64_t combinations = 0; // placements evaluated
    double sse0 = 0.0;
    std::vector<int32_t> bestPos0;       // k grid numbers, 1-based
    std::vector<double> beta0;           // pc coefficients of response 0
    std::vector<double> ssePerResponse;  // R
    std::vector<int32_t> bestPosPerResponse;  // R x k, when kept; 0 where a response never improved
    std::vector<double> profile;         // L x k row-major, 1e50 where never evaluated
};

// One search: the column lists and the sparsity of W are worked out once;
// the loop over placements allocates nothing. Every response column shares the
// placement's factorisation; the arithmetic and its order are those of a
// straightforward refit (sum of products in index order, r'Wr as (r'W) r),
// exact zeros of W being skipped, which leaves every sum unchanged.
class LocationSearch {
public:
    // Placements with more design columns than this are refused.
    static constexpr int32_t kMaxColumns = 64;

    explicit LocationSearch(const LocationSearchInput& input);

    int32_t ColumnCount() const { return m_pc; }

    // Runs the enumeration in the order of GeneralCombination (lexicographic,
    // last position fastest). A smaller SSE replaces the best only when it is
    // strictly smaller: the first of equal values stays.
    void Run(LocationSearchResult& result);

    // The design columns (0-based in mX0) of a placement given as 1-based grid numbers.
    void Columns(const int32_t* pos, int32_t* columns) const;
    // The coefficients of response r for a placement, by the same arithmetic as Run.
    void Coefficients(const int32_t* pos, int32_t r, double* beta) const;

private:
    void Factorise(const int32_t* columns, double* xwx, double* g) const;
    double ResidualSSE(const int32_t* columns, const double* beta, double* residual) const;
    void ScanResponses(const int32_t* columns, const double* g, double comboIndex, double* best, double* bestCombo) const;

    LocationSearchInput m_in;
    int32_t m_pc = 0;
    // W by columns: the rows with a nonzero entry, in increasing order.
    std::vector<int32_t> m_wStart;
    std::vector<int32_t> m_wRow;
    std::vector<double> m_wValue;
};

}  // namespace bm_models_detail
