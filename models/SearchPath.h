// SearchPath: which path the bendmark location searches take, and the choice that tests and benchmarks force for a whole process.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace bm_models {

// Which path a search runs. The exhaustive path evaluates every placement
// for every response. The pruned path (diagonal weights of the hinge design
// only) skips a placement or a whole subtree of placements for a response
// only where a lower bound of its error sum exceeds that response's best by
// a margin covering rounding; every placement it does evaluate is evaluated
// with the exhaustive path's arithmetic, so both give the same bits.
// Automatic picks the pruned path for large placement counts.
enum class SearchPath : int32_t { Automatic = 0, Exhaustive = 1, Pruned = 2 };

// The path that Automatic stands for in this process: Automatic (the choice by
// size), or one of the two paths forced, for tests and benchmarks that run
// both paths side by side. A search that asks for a path itself is not
// affected.
void setSearchPathOverride(SearchPath path);
SearchPath searchPathOverride();

// The (placement, response) error sums the searches of this process have worked out so far,
// for benchmarks; a search adds its own when it ends.
int64_t searchEvaluationsSoFar();
void addSearchEvaluations(int64_t count);

// Where the searches started on a thread report how far they are, for a progress bar. A unit is
// one (placement, response) pair: a search plans placements x responses when it starts and
// covers each pair once, whether it worked the error sum out or a bound skipped it; the pruned
// path plans, in the same units, a share of its own for the bound tables it builds first
// (models/detail/SearchKernelPruned.cpp), and covers it as they are built. Parts of a
// search report from the helpers' threads, so both calls must be safe from several threads at
// once and cheap (they come once per block of placements).
class SearchCoverage {
public:
    virtual ~SearchCoverage() = default;
    virtual void Planned(int64_t pairs) = 0;
    virtual void Covered(int64_t pairs) = 0;
};

// The coverage of the searches started on this thread; null where nobody watches.
SearchCoverage* searchCoverageOfThisThread();

// Gives the searches started on this thread the coverage for the scope's life.
class SearchCoverageScope {
public:
    explicit SearchCoverageScope(SearchCoverage* coverage);
    ~SearchCoverageScope();
    SearchCoverageScope(const SearchCoverageScope&) = delete;
    SearchCoverageScope& operator=(const SearchCoverageScope&) = delete;

private:
    SearchCoverage* m_previous;
};

// Cuts of the searches started on this thread, for a caller that needs a response's minimum
// error sum only where it is at most that response's cut (a permutation test counts a permuted
// data set only where its error sum is small enough). The pruned path starts the threshold of
// response r at the smaller of its incumbent's error sum and cut r, so: where the minimum is at
// most the cut, the result is the minimum itself, the same bits and the first placement in
// enumeration order reaching it; where it is above, the result is some error sum above the cut,
// or +infinity where the search met none. One value per response; response 0 (the data, whose
// placement, profile and limits are read) is never cut; not a number or +infinity cuts nothing.
// A search of another number of responses, and the exhaustive path (exact anyway), ignore them.
const std::vector<double>* searchCutsOfThisThread();

// Gives the searches started on this thread the cuts (null: none) for the scope's life; the
// vector must outlive the scope.
class SearchCutsScope {
public:
    explicit SearchCutsScope(const std::vector<double>* cuts);
    ~SearchCutsScope();
    SearchCutsScope(const SearchCutsScope&) = delete;
    SearchCutsScope& operator=(const SearchCutsScope&) = delete;

private:
    const std::vector<double>* m_previous;
};

// The cut of a permuted data set for a test that counts the set where a / s reaches q, a being
// the set's error sum under the null model and s under the alternative: every s above the cut
// has a / s < q / (1 + 1e-9) in exact arithmetic, however the cut itself was rounded; so its
// quotient, rounded, stays below q, and a statistic growing with a / s stays below the one that
// q stands for by a share of 1e-9 (the callers' proofs start there). +infinity (no cut) where a
// or q is not a positive finite number or a / q is too close to the ends of the range for the
// rounding to stay relative (below 1e-300 or above 1e300). The cut is positive, so an error sum
// of 0 or below (which such tests do not count, or count by a rule of its own) is never cut.
double permutationCut(double a, double q);

// Threads that may take independent parts of a search: a run's idle workers. A search started
// on a thread with helpers gives them parts of its work. The pruned path builds its bound tables
// position by position and searches its placements as subtrees, one per position of the first
// two bendmarks, merged so that each response keeps the first placement in enumeration order
// reaching its minimum; the exhaustive path splits the responses into parts of a fixed size,
// merged in response order. Either way the results are the same bits for any number of helpers,
// or none (models/detail/SearchKernelPruned.cpp gives the proof).
class SearchHelpers {
public:
    virtual ~SearchHelpers() = default;
    // Runs part(0) .. part(count - 1), each once, on the calling thread and on whichever helpers
    // are idle, and returns when every part has ended. A part must not throw.
    virtual void RunParts(int32_t count, const std::function<void(int32_t)>& part) = 0;
    // The helpers that would take parts now (besides the calling thread): a search splits its
    // work only where some are, since its parts cost a little more than the whole on one thread.
    virtual int32_t IdleHelpers() const = 0;
};

// part(0) .. part(count - 1) on helpers (the calling thread taking parts too) for work whose parts
// may throw: the first failure of any part is rethrown once every part has ended, since a
// helper's part must not throw.
template <class Part>
void runPartsOnHelpers(SearchHelpers& helpers, int32_t count, const Part& part)
{
    std::mutex failureMutex;
    std::exception_ptr failure;
    helpers.RunParts(count, [&](int32_t i) {
        try {
            part(i);
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure) failure = std::current_exception();
        }
    });
    if (failure) std::rethrow_exception(failure);
}

// The helpers of the searches started on this thread; null where there are none.
SearchHelpers* searchHelpersOfThisThread();

// Gives the searches started on this thread the helpers for the scope's life.
class SearchHelpersScope {
public:
    explicit SearchHelpersScope(SearchHelpers* helpers);
    ~SearchHelpersScope();
    SearchHelpersScope(const SearchHelpersScope&) = delete;
    SearchHelpersScope& operator=(const SearchHelpersScope&) = delete;

private:
    SearchHelpers* m_previous;
};

}  // namespace bm_models

#include <limits>
#include <vector>

#include "foundation/BmMatrix.h"
#include "foundation/BmProgressInterface.h"

namespace bm_models {

// The placements of k bendmarks over the candidates whose next allowed candidates are
// gridIndex (1-based, each beyond its own), in the searches' enumeration: the count a search's
// coverage plans with. 0 where none fits.
int64_t placementCount(int32_t k, const ColumnVector& gridIndex);

// The generalized inverse the location searches use for every placement: the matrix layer's
// square-root-free LDL' inverse step for step, into the caller's buffer G (n * n values, not
// aliasing A). False, with G holding partial work, when a pivot is negative.
bool ldlGeneralizedInverse(const double* A, int32_t n, double* G, int32_t& rank);

// What the pruned search of a single response found.
struct SingleResponseSearchResult {
    bool cancelled = false;       // stopped by the progress object's cancel state
    bool improved = false;        // the response met a finite-or-smaller error sum at least once
    int64_t placements = 0;       // placements evaluated
    double sse = 0.0;             // the best error sum
    std::vector<int32_t> bestPos; // k grid numbers, 1-based
    std::vector<double> beta;     // the coefficients at the best placement
    std::vector<double> profile;  // G x k row-major: the smallest error sum with bendmark b at grid number g
};

// The factor c of the bendmark limits' threshold T = SSE + c SSE that the interval readers
// compare the error profile with: k F / df, F the 1 - alpha quantile of the F distribution with
// k and df degrees of freedom; 0 where df < 1 (the readers' T is then the SSE itself). Not a
// number where F cannot be worked out (the readers' limits then do not depend on the profile):
// a search given it keeps the whole profile exact.
double bendmarkLimitFactor(int32_t k, int32_t df, double alpha);

// The pruned location search of one response y (N values) over G candidates with k bendmarks,
// diagonal weights w (N values) and the cross products of the full candidate design X0 (N x (G+2),
// intercept and slope first): X0'WX0, X0'Wy and y'Wy. The error sum is counted as y'Wy - b'X'Wy,
// the arithmetic of the calculator's own grid search. The profile is exact where profileLimitFactor
// is not a number; otherwise it is as the bendmark limits read it, with T = sse +
// profileLimitFactor sse (the layout of models/BasicBendMkResults.h). Returns false, and
// leaves result as it was, where the pruned path does not apply; the caller then searches itself.
bool prunedSingleResponseSearch(int32_t N, int32_t G, int32_t k, const Matrix& X0, const Matrix& X0WX0,
                                const Matrix& X0WY, const std::vector<double>& w, double yWy, const std::vector<double>& y,
                                const ColumnVector& gridIndex, double profileLimitFactor,
                                const BmProgressInterface* progress, SingleResponseSearchResult& result);

}  // namespace bm_models
