// SearchKernel: the exhaustive bendmark location search on plain arrays, shared by every response column.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "foundation/BmMatrix.h"
#include "foundation/BmProgressInterface.h"
#include "foundation/OneDimensionArray.h"
#include "models/SearchPath.h"

namespace bm_models_detail {

// Generalized inverse of the symmetric n x n matrix A (row-major) by a
// square-root-free LDL' decomposition in diagonal order. A pivot is dropped
// when A(i,i) * 1e-8 exceeds the absolute value of its reduced value, or when
// A(i,i) is exactly 0; its row and column of G are 0. A negative pivot stops
// the work: G then holds the partial work matrix and the result is false.
// G must have room for n * n values and must not alias A.
bool ldlGeneralizedInverse(const double* A, int32_t n, double* G, int32_t& rank);

// Vector widths of the scan over responses, in doubles: 2 (the baseline
// instruction set), 4 (AVX2) and 8 (AVX-512F). Every width gives the same bits.
bool searchLanesSupported(int32_t lanes);
// The widest width this processor supports.
int32_t widestSearchLanes();
// The width a search asked for lanes runs with: 0 asks for the widest; a
// width the processor lacks is never run, the widest it has is used and note
// says so (note is emptied otherwise). Any other value than 0, 2, 4 and 8 is
// refused.
int32_t resolveSearchLanes(int32_t lanes, std::string& note);

// The search paths (models/SearchPath.h), named here as the kernel's own.
using bm_models::SearchPath;
using bm_models::searchPathOverride;
using bm_models::setSearchPathOverride;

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
    // Where the search reports its placements covered (models/SearchPath.h); null takes the
    // coverage of the thread that makes the search object.
    bm_models::SearchCoverage* coverage = nullptr;
    // Each response's cut (models/SearchPath.h), R values; null takes the cuts of the thread that
    // makes the search object where they are R values. The pruned path alone reads them.
    const std::vector<double>* cuts = nullptr;
    bool keepPerResponse = false;    // remember each response's best placement
    int32_t lanes = 0;               // vector width of the scan: 2, 4, 8, or 0 for the widest available
    int32_t responseBlock = 0;       // responses scanned together; 0 sizes the block to the L2 cache
    // Responses whose bound tables the pruned path builds and searches together; 0 (the default)
    // takes as many as 192 MiB of tables allow, all of them but for long series.
    int32_t prunedBlock = 0;
    // Placements of a limits' cell from which the pruned path splits the cell's search into
    // subtrees on the search helpers; -1 (the default) takes its own, 0 splits every cell (the
    // tests of the split).
    int64_t cellsOnHelpersFrom = -1;
    // Where many responses are searched without cuts, the pruned path lowers each one's first
    // threshold from the best placements of a sample of them and a local search of its own
    // (SearchKernelPruned.cpp); false keeps the thresholds of the incumbents alone, for the tests
    // that measure what this spares. The results are the same bits either way.
    bool sharpenThresholds = true;
    // The responses themselves, R pointers to N values each (response 0 is y0). The pruned
    // path needs them for its bounds; without them the search is exhaustive.
    const double* const* responses = nullptr;
    SearchPath path = SearchPath::Automatic;
    // Response 0's error profile is read by the caller: the pruned path then skips a subtree
    // for response 0 only where its bound exceeds every profile cell the subtree could lower,
    // so the profile comes out as on the exhaustive path. When false, the pruned path leaves
    // the result's profile empty.
    bool profileRead = true;
    // How the caller reads response 0's profile. Not a number (the default) or negative: every
    // cell, so every cell holds its exact minimum (1e50 where no placement reaches it). A
    // number c >= 0: the caller reads the cells as the bendmark limits do, with T = sse0 + c sse0
    // (covered with a little to spare): each bendmark's first and last cell at most T, and
    // whether a placement reaches the cells next to them; the pruned path then settles only
    // those (see SearchKernelPruned.cpp and the profile's layout in models/BasicBendMkResults.h).
    double profileLimitFactor = std::numeric_limits<double>::quiet_NaN();
    // Response 0's error sum as y'Wy - b'X'Wy, the sums in index order (the other responses'
    // arithmetic, that of the calculator's own grid search), a negative value above -1e-6
    // counted 0; otherwise (the default) as r'Wr of its residuals.
    bool zeroByCrossProducts = false;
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
    int32_t lanes = 0;                   // the width the scan ran with
    std::string lanesNote;               // why it differs from the width asked for, else empty
    bool pruned = false;                 // the pruned path ran
    int64_t evaluations = 0;             // (placement, response) error sums worked out
    int64_t boundsTested = 0;            // (subtree, response) lower bounds worked out by the pruned path
};

// The sizes of one search.
struct SearchShape {
    int32_t N = 0;       // observations
    int32_t C = 0;       // columns of the full candidate design
    int32_t R = 0;       // response columns
    int32_t L = 0;       // candidate locations
    int32_t k = 0;       // bendmarks
    int32_t lMBETA = 0;  // fixed columns
    bool hasJump = false;
};

// How a caller words a matrix of the wrong size: a printf format taking the matrix's name, its
// rows and columns and the rows and columns needed, and the source of the error.
struct SearchSizeRefusal {
    const char* format;
    const char* source;
};

// The input of one search over the caller's matrices, their sizes checked in the order mX0
// (N x C), mX0WX0 (C x C), mX0WY (C x R), mW (N x N). The progress object, the per-response
// record and the width are left for the caller to set.
LocationSearchInput checkedSearchInput(const SearchShape& shape, const Matrix& mX0, const Matrix& mX0WX0,
                                       const Matrix& mX0WY, const Matrix& mW, const double* dYWY, const double* y0,
                                       const ColumnVector& cvGridIndex, const SearchSizeRefusal& refusal);

// The fitted values and residuals of response y0 at a placement: row i of mX0 (row-major) times
// the coefficients beta of the placement's design columns, summed in column order, group by
// group with the groups' sizes those of capcvAllX. Its callers put their own step on a call path.
void fittedInSearchOrder(const OneDimensionArray<ColumnVector>& capcvAllX, const Matrix& mX0, const ColumnVector& y0,
                         const std::vector<int32_t>& columns, const std::vector<double>& beta,
                         OneDimensionArray<ColumnVector>& pred, OneDimensionArray<ColumnVector>& errors);

// One search: the column lists and the sparsity of W are worked out once;
// the loop over placements allocates nothing. Every response column shares the
// placement's factorisation; the arithmetic and its order are those of a
// straightforward refit (sum of products in index order, r'Wr as (r'W) r),
// exact zeros of W being skipped, which leaves every sum unchanged.
class LocationSearch {
public:
    // Placements with more design columns than this are refused.
    static constexpr int32_t kMaxColumns = 64;
    // Where helpers take parts of a search: a search of more than kResponsesPerPart responses is
    // split, into one part per thread (the calling one and the idle helpers) for each
    // kResponsesPerPart responses per thread it has in full, at least one, and into parts of no
    // fewer than kLeastResponsesPerPart responses.
    static constexpr int32_t kResponsesPerPart = 500;
    static constexpr int32_t kLeastResponsesPerPart = 128;
    // The responses of each part (the last may have fewer) of a search of R responses split
    // among threads threads, as above; R where the search is not split.
    static int32_t ResponsesPerPart(int32_t R, int32_t threads);

    explicit LocationSearch(const LocationSearchInput& input);

    int32_t ColumnCount() const { return m_pc; }
    // The width the scan runs with and, when it differs from the one asked for, why.
    int32_t Lanes() const { return m_lanes; }
    const std::string& LanesNote() const { return m_lanesNote; }
    // The responses scanned together over a batch of placements.
    int32_t ResponseBlock() const { return m_block; }

    // Runs the enumeration in the order of GeneralCombination (lexicographic,
    // last position fastest). A smaller SSE replaces the best only when it is
    // strictly smaller: the first of equal values stays. With helpers on this thread
    // (models/SearchPath.h) the pruned path builds its tables and searches its subtrees on them,
    // the exhaustive path searches the responses in parts: the same bits.
    void Run(LocationSearchResult& result);

    // The design columns (0-based in mX0) of a placement given as 1-based grid numbers.
    void Columns(const int32_t* pos, int32_t* columns) const;
    // The coefficients of response r for a placement, by the same arithmetic as Run.
    void Coefficients(const int32_t* pos, int32_t r, double* beta) const;

    // For the tests of the pruned path's bounds: a part of a bound, on the observations between the
    // positions lo and hi with the columns of a line and the hinges at the given positions, for
    // the responses at the places from among alive (of the first block), worked out by the fast
    // forms (fast: the block's first responses in order side by side without a list, as the
    // tables and the search's root read them; others, where lo is 0, with the hinges' sums taken
    // once for every response of alive, as the depth-first search reads them, and, where lo is not
    // 0 and there is no hinge, from each response's own copy of the sums, as the depth-first search
    // reads the lines after a parent's bendmark) and by the plain
    // form that gathers each sum for each part (plain). False where the pruned path's design does
    // not hold, a response is not in the first block, or neither fast form applies.
    bool PrunedLeftParts(int32_t lo, int32_t hi, const std::vector<int32_t>& hinges, const std::vector<int32_t>& alive,
                         const std::vector<int32_t>& from, std::vector<double>& fast,
                         std::vector<double>& plain) const;
    // For the tests of the tables' leaves: the values of the parts on the observations after lo
    // with the columns of a line, the listed hinges and one more at each position q after the last
    // of them (and after lo) up to L, for the listed responses of the first block, q after q
    // (fast[q - first] for q from first), as the tables' searches work them out from what the
    // leaves share, and by the plain form that gathers each sum for each part (plain). False
    // where the pruned path's design does not hold or a response is not in the first block.
    bool PrunedLeaves(int32_t lo, const std::vector<int32_t>& hinges, const std::vector<int32_t>& listed,
                      int32_t& first, std::vector<std::vector<double>>& fast,
                      std::vector<std::vector<double>>& plain) const;
    // For the tests of the first thresholds: each response's threshold as the pruned path starts
    // its depth-first search from it (the incumbents', sharpened where many responses are searched
    // without cuts), the scans, the sample's search and the local searches taken by the thread's
    // helpers as in Run. False where the pruned path's grid or design does not hold.
    bool PrunedFirstThresholds(std::vector<double>& thresholds) const;

    // Runs the pruned path where it applies and returns true; false (result untouched) where it
    // does not, for a caller that keeps its own exhaustive search.
    bool RunPrunedWhereItApplies(LocationSearchResult& result)
    {
        if (!RunPruned(result)) return false;
        bm_models::addSearchEvaluations(result.evaluations);
        return true;
    }

private:
    void Factorise(const int32_t* columns, double* xwx, double* g) const;
    // beta = G X'Wy of response r for the placement's columns, sums in index order.
    void Solve(const int32_t* columns, const double* g, int32_t r, double* beta) const;
    double ResidualSSE(const int32_t* columns, const double* beta, double* residual) const;
    // Response 0's coefficients (into beta) and error sum for a factorised placement.
    double ErrorSum0(const int32_t* columns, const double* g, double* beta, double* residual) const;
    void RunExhaustive(LocationSearchResult& result);
    // Tells the coverage of the pairs of this search's placements with that many responses.
    void PlanCoverage(int64_t responses) const;
    void Cover(int64_t pairs) const
    {
        if (m_in.coverage) m_in.coverage->Covered(pairs);
    }
    // The exhaustive path with the responses searched as parts of their own on the thread's
    // helpers, merged in response order; false (result untouched) where there are no helpers, none
    // idle, or too few responses.
    bool RunInParts(LocationSearchResult& result);
    // The pruned path; false (and result untouched) where its conditions do not hold.
    bool RunPruned(LocationSearchResult& result);
    bool PrunedPathApplies(int64_t placements) const;
    // The pruned path's stages that evaluate placements with the arithmetic above
    // (SearchKernelPruned.cpp): the incumbents, the depth-first search (on this thread, or as
    // subtrees on the search helpers), the limits' cells.
    class PrunedIncumbents;
    class PrunedDepthFirst;
    class PrunedSubtrees;
    class PrunedProfileCells;
    void ScanBatch(const int32_t* columns, const double* g, const double* comboIndex, int32_t count, double* best,
                   double* bestCombo) const;

    LocationSearchInput m_in;
    int32_t m_pc = 0;
    int32_t m_lanes = 2;
    std::string m_lanesNote;
    int32_t m_block = 0;
    void (*m_scan)(int32_t, const double* const*, const double*, const double*, int32_t, int32_t, double, double*,
                   double*) = nullptr;
    // W by columns: the rows with a nonzero entry, in increasing order.
    std::vector<int32_t> m_wStart;
    std::vector<int32_t> m_wRow;
    std::vector<double> m_wValue;
};

}  // namespace bm_models_detail
