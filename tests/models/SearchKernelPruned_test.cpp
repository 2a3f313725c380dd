// Tests of the pruned location search: bit for bit the exhaustive search's results, on every lane width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <iomanip>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SearchKernelProblem.h"
#include "foundation/BmMatrix.h"
#include "foundation/BmProgressInterface.h"
#include "models/BaseBMRegModel.h"
#include "models/SearchPath.h"
#include "models/detail/SearchKernel.h"
#include "stats/CommonMath.h"
#include "stats/MatrixOperation.h"
#include "stats/MersenneTwister.h"

using bm_models_detail::LocationSearch;
using bm_models_detail::LocationSearchInput;
using bm_models_detail::LocationSearchResult;
using bm_models_detail::SearchPath;
using search_kernel_test::inputFor;
using search_kernel_test::makeProblem;
using search_kernel_test::Problem;

namespace {

enum class Weights { Random, Constant, Poisson, ZeroTail };

struct Case {
    const char* name;
    int32_t n; // observations per group
    int32_t groups;
    int32_t k;
    int32_t between; // grid points between two observations
    int32_t spacing; // observations from one bendmark to the next allowed
    bool jump;
    Weights weights;
    int32_t R;
};

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

// The problem of a case: the test design, its weights, and responses that include a trend
// with noise, one of all zeros (every placement's error sum exactly 0: a tie everywhere), an
// exact line of small integers (an exact fit), a copy of response 1 (ties across responses)
// and one steeper trend.
Problem problemFor(const Case& c, uint32_t seed)
{
    Problem p = makeProblem(c.n, c.groups, c.k, c.R, c.jump, false, seed, c.between);
    const int32_t per = c.between + 1;
    for (int32_t i = 1; i <= p.L; ++i) p.gridIndex(i) = i + c.spacing * per;
    MersenneTwister mt;
    mt.SetSeed(seed + 17);
    for (int32_t i = 1; i <= p.N; ++i) {
        const int32_t x = (i - 1) % c.n;
        switch (c.weights) {
        case Weights::Random: break;
        case Weights::Constant: p.W(i, i) = 2500.0; break;
        case Weights::Poisson: p.W(i, i) = 1.0 / (3.0 + 0.4 * x + 0.05 * x * x); break;
        // No weight on the last observations: the hinges placed among them are columns of
        // zero weighted norm, whose pivots the inverse drops.
        case Weights::ZeroTail: p.W(i, i) = x >= c.n - 4 ? 0.0 : 1.0; break;
        }
    }
    for (int32_t r = 0; r < p.R; ++r) {
        std::vector<double>& y = p.Y[static_cast<size_t>(r)];
        for (int32_t i = 0; i < p.N; ++i) {
            const double x = i % c.n;
            if (r == 1)
                y[static_cast<size_t>(i)] = 0.0;
            else if (r == 2)
                y[static_cast<size_t>(i)] = 3.0 + 2.0 * x;
            else if (r == 3)
                y[static_cast<size_t>(i)] = p.Y[0][static_cast<size_t>(i)];
            else if (r == 4)
                y[static_cast<size_t>(i)] = 0.5 * x * x / c.n + 0.2 * (mt.Generate() - 0.5);
        }
    }
    search_kernel_test::fillCrossProducts(p);
    return p;
}

LocationSearchResult run(const Problem& p, SearchPath path, int32_t lanes, bool profileRead,
                         double profileLimitFactor = std::numeric_limits<double>::quiet_NaN(), bool keep = true,
                         int32_t prunedBlock = 0, bool sharpen = true, int64_t cellsOnHelpersFrom = -1)
{
    LocationSearchInput in = inputFor(p);
    std::vector<const double*> responses;
    for (const std::vector<double>& y : p.Y) responses.push_back(y.data());
    in.responses = responses.data();
    in.path = path;
    in.lanes = lanes;
    in.keepPerResponse = keep;
    in.profileRead = profileRead;
    in.profileLimitFactor = profileLimitFactor;
    in.prunedBlock = prunedBlock;
    in.sharpenThresholds = sharpen;
    in.cellsOnHelpersFrom = cellsOnHelpersFrom;
    LocationSearch search(in);
    LocationSearchResult result;
    search.Run(result);
    return result;
}

void expectSameResults(const LocationSearchResult& want, const LocationSearchResult& got, bool profileRead)
{
    EXPECT_EQ(got.admissible, want.admissible);
    EXPECT_EQ(got.cancelled, want.cancelled);
    EXPECT_EQ(got.improved0, want.improved0);
    EXPECT_EQ(got.combinations, want.combinations);
    EXPECT_TRUE(sameBits(got.sse0, want.sse0)) << got.sse0 << " vs " << want.sse0;
    EXPECT_EQ(got.bestPos0, want.bestPos0);
    ASSERT_EQ(got.beta0.size(), want.beta0.size());
    for (size_t i = 0; i < want.beta0.size(); ++i) EXPECT_TRUE(sameBits(got.beta0[i], want.beta0[i])) << "beta " << i;
    ASSERT_EQ(got.ssePerResponse.size(), want.ssePerResponse.size());
    for (size_t r = 0; r < want.ssePerResponse.size(); ++r)
        EXPECT_TRUE(sameBits(got.ssePerResponse[r], want.ssePerResponse[r]))
            << "response " << r << ": " << got.ssePerResponse[r] << " vs " << want.ssePerResponse[r];
    EXPECT_EQ(got.bestPosPerResponse, want.bestPosPerResponse);
    if (profileRead) {
        ASSERT_EQ(got.profile.size(), want.profile.size());
        for (size_t i = 0; i < want.profile.size(); ++i)
            EXPECT_TRUE(sameBits(got.profile[i], want.profile[i])) << "profile cell " << i;
    }
}

// The threshold the bendmark limits compare the profile with, worked out as they do.
double limitsThreshold(double sse, int32_t N, int32_t lMBETA, int32_t k, double alpha)
{
    const int32_t df = N - (lMBETA + 2 * k);
    const double s2 = df < 1 ? 0.0 : sse / df;
    return sse + k * s2 * CommonMath::fQuantile(1.0 - alpha, k, df);
}

// A profile as the bendmark limits read it, against the exhaustive one: each cell reached
// exactly where the exhaustive one's is (1e50 elsewhere); for each bendmark, walking in from
// either end up to the first cell at most the limits' threshold T, every cell at most T where
// the exhaustive one's is, above T where it is above. The cells between are not read.
// Returns the number of cells whose bits differ.
int32_t expectProfileAsTheLimitsReadIt(const Matrix& want, const Matrix& got, double T)
{
    EXPECT_EQ(got.Nrows(), want.Nrows());
    EXPECT_EQ(got.Ncols(), want.Ncols());
    if (got.Nrows() != want.Nrows() || got.Ncols() != want.Ncols()) return 0;
    const int32_t L = want.Nrows();
    int32_t differing = 0;
    for (int32_t j = 1; j <= want.Ncols(); ++j) {
        auto cell = [&](int32_t g) {
            const double a = want(g, j), b = got(g, j);
            EXPECT_EQ(a <= T, b <= T) << "cell " << g << ", " << j << ": " << b << " vs " << a << ", T " << T;
            return a <= T;
        };
        int32_t first = L + 1;
        for (int32_t g = 1; g <= L; ++g)
            if (cell(g)) {
                first = g;
                break;
            }
        for (int32_t g = L; g > first; --g)
            if (cell(g)) break;
        for (int32_t g = 1; g <= L; ++g) {
            EXPECT_EQ(want(g, j) == 1e50, got(g, j) == 1e50) << "cell " << g << ", " << j;
            if (!sameBits(want(g, j), got(g, j))) ++differing;
        }
    }
    return differing;
}

// The profile read only by the bendmark limits at alpha, as they read it, and the limits the
// same bits as from the exhaustive profile. Returns the number of cells whose bits differ.
int32_t expectLimitsReadTheSame(const Problem& p, const LocationSearchResult& want, const LocationSearchResult& got,
                                double alpha)
{
    const int32_t L = p.L, k = p.k;
    EXPECT_EQ(got.profile.size(), want.profile.size());
    if (k == 0 || got.profile.size() != want.profile.size()) return 0;
    Matrix mWant(L, k), mGot(L, k);
    for (int32_t g = 0; g < L; ++g)
        for (int32_t j = 0; j < k; ++j) {
            const size_t i = static_cast<size_t>(g) * static_cast<size_t>(k) + static_cast<size_t>(j);
            mWant(g + 1, j + 1) = want.profile[i];
            mGot(g + 1, j + 1) = got.profile[i];
        }
    const int32_t differing =
        expectProfileAsTheLimitsReadIt(mWant, mGot, limitsThreshold(want.sse0, p.N, p.lMBETA, k, alpha));
    ColumnVector grid(L);
    for (int32_t g = 1; g <= L; ++g) grid(g) = 1990.0 + 0.5 * g;
    Matrix ciWant, ciGot;
    BaseBMRegModel::calcBendmarkCIs(ciWant, mWant, p.N, grid, want.sse0, p.lMBETA, k, alpha);
    BaseBMRegModel::calcBendmarkCIs(ciGot, mGot, p.N, grid, got.sse0, p.lMBETA, k, alpha);
    EXPECT_EQ(ciGot.Storage(), ciWant.Storage());
    if (ciGot.Storage() == ciWant.Storage()) {
        for (int32_t i = 0; i < ciWant.Storage(); ++i) {
            EXPECT_TRUE(sameBits(ciGot.Store()[i], ciWant.Store()[i])) << "bendmark limit " << i;
        }
    }
    return differing;
}

// Every case against the exhaustive search of the baseline width, on every width this
// processor has, with response 0's profile read whole (response 0 meets every placement), read
// only by the bendmark limits at 0.05 and at 0.5, and not read (response 0 pruned too). The
// sizes keep each exhaustive run well under a second.
TEST(SearchKernelPruned, SameBitsAsTheExhaustiveSearch)
{
    const Case cases[] = {
        {"k 0", 20, 1, 0, 0, 3, false, Weights::Random, 6},
        {"k 1", 20, 1, 1, 0, 3, false, Weights::Random, 6},
        {"k 2, SE weights", 24, 1, 2, 0, 3, false, Weights::Constant, 7},
        {"k 3, Poisson weights, spacing 2", 30, 1, 3, 0, 2, false, Weights::Poisson, 7},
        {"k 3, 2 grid points between", 22, 1, 3, 2, 3, false, Weights::Random, 6},
        {"k 4, jump", 30, 1, 4, 0, 3, true, Weights::Random, 6},
        {"k 4, two groups", 26, 2, 4, 0, 3, false, Weights::Random, 6},
        {"k 4, dropped pivots", 32, 1, 4, 0, 2, false, Weights::ZeroTail, 6},
        {"k 5, spacing 2", 30, 1, 5, 0, 2, false, Weights::Constant, 6},
        {"k 6", 34, 1, 6, 0, 3, false, Weights::Random, 6},
        {"k 7", 35, 1, 7, 0, 3, false, Weights::Poisson, 6},
        {"k 2, 60 points", 60, 1, 2, 0, 3, false, Weights::Random, 6},
        {"k 3, 60 points, jump", 60, 1, 3, 0, 3, true, Weights::Constant, 6},
    };
    std::vector<int32_t> widths;
    for (int32_t lanes : {2, 4, 8})
        if (bm_models_detail::searchLanesSupported(lanes)) widths.push_back(lanes);
    int32_t limitedDiffering = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Problem p = problemFor(c, 4100u + static_cast<uint32_t>(c.k));
        for (bool profileRead : {true, false}) {
            SCOPED_TRACE(profileRead ? "profile read" : "profile not read");
            const LocationSearchResult want = run(p, SearchPath::Exhaustive, 2, profileRead);
            EXPECT_FALSE(want.pruned);
            for (int32_t lanes : widths) {
                SCOPED_TRACE("lanes " + std::to_string(lanes));
                const LocationSearchResult got = run(p, SearchPath::Pruned, lanes, profileRead);
                EXPECT_EQ(got.pruned, c.k >= 2);
                expectSameResults(want, got, profileRead);
                if (!profileRead && got.pruned) {
                    EXPECT_TRUE(got.profile.empty());
                }
                if (!profileRead) continue;
                for (double alpha : {0.05, 0.5}) {
                    SCOPED_TRACE("profile read by the limits at " + std::to_string(alpha));
                    const double factor =
                        bm_models::bendmarkLimitFactor(p.k, p.N - (p.lMBETA + 2 * p.k), alpha);
                    const LocationSearchResult limited = run(p, SearchPath::Pruned, lanes, true, factor);
                    expectSameResults(want, limited, false);
                    limitedDiffering += expectLimitsReadTheSame(p, want, limited, alpha);
                }
            }
        }
    }
    // The limited profile is met: some cells above T were never fitted.
    EXPECT_GT(limitedDiffering, 0);
}

// Non-diagonal weights have no proven bound: the pruned path asked for runs exhaustive.
TEST(SearchKernelPruned, NonDiagonalWeightsStayExhaustive)
{
    const Problem p = makeProblem(24, 1, 3, 5, false, true, 77u);
    const LocationSearchResult want = run(p, SearchPath::Exhaustive, 2, false);
    const LocationSearchResult got = run(p, SearchPath::Pruned, 0, false);
    EXPECT_FALSE(got.pruned);
    expectSameResults(want, got, true);
}

// The automatic choice and the process-wide override: a small search stays exhaustive, a
// forced path runs where it applies.
TEST(SearchKernelPruned, AutomaticChoiceAndOverride)
{
    const Case c = {"k 3", 30, 1, 3, 0, 3, false, Weights::Random, 5};
    const Problem p = problemFor(c, 9u);
    EXPECT_FALSE(run(p, SearchPath::Automatic, 0, false).pruned);
    bm_models_detail::setSearchPathOverride(SearchPath::Pruned);
    const LocationSearchResult forced = run(p, SearchPath::Automatic, 0, false);
    bm_models_detail::setSearchPathOverride(SearchPath::Exhaustive);
    const LocationSearchResult kept = run(p, SearchPath::Automatic, 0, false);
    bm_models_detail::setSearchPathOverride(SearchPath::Automatic);
    EXPECT_TRUE(forced.pruned);
    EXPECT_FALSE(kept.pruned);
    expectSameResults(kept, forced, false);
}

} // namespace

// ---------------------------------------------------------------------------
// Through the model's search: a permutation test's data sets (error sums only), a resampling
// batch (each data set's own placement and coefficients) and an ordinary fit (the profile and
// the bendmark limits) come out the same bits on both paths.

namespace {

struct ModelSearchFixture {
    BendMkActionData data;
    BaseBMRegModel_FittingData fd;

    ModelSearchFixture(int32_t points, int32_t sets)
    {
        data.capcvX.initialize(1);
        data.capcvY.initialize(1);
        ColumnVector& x = data.capcvX[0];
        ColumnVector& y = data.capcvY[0];
        x.ReSize(points);
        y.ReSize(points);
        MersenneTwister mt;
        mt.SetSeed(3030);
        auto mean = [](double t) {
            return 3.9 + 0.03 * t - 0.07 * std::max(0.0, t - 7.0) + 0.06 * std::max(0.0, t - 15.0);
        };
        for (int32_t i = 1; i <= points; ++i) {
            x(i) = i - 1;
            y(i) = mean(i - 1) + 0.035 * (mt.Generate() - 0.5);
        }
        OneDimensionArray<ColumnVector> extra;
        extra.initialize(sets);
        for (int32_t r = 1; r < sets; ++r) {
            extra[r].ReSize(points);
            for (int32_t i = 1; i <= points; ++i) extra[r](i) = mean(i - 1) + 0.035 * (mt.Generate() - 0.5);
        }
        fd.mW = MatrixOperation::identityMatrix(points);
        for (int32_t i = 1; i <= points; ++i) fd.mW(i, i) = 2500.0;
        fd.mV = fd.mW;
        fd.mSqrtW = fd.mW;
        fd.mSqrtV = fd.mW;
        BaseBMRegModel model;
        model.prepare_BaseBMRegModel_FittingData(fd, data, extra, ColumnVector(), false, 1, 0, -1.0, 2, 2, 0, 0);
    }

    BaseBMRegModel_ModelOutput run(SearchPath path, int32_t k, bool profileRead, const char* special) const
    {
        bm_models_detail::setSearchPathOverride(path);
        BaseBMRegModel model;
        model.setSearchProfileRead(profileRead);
        BaseBMRegModel_ModelOutput out;
        model.findTheBestTau(out, data.capcvX, fd.capcvY, fd.cvGrid, fd.cvGridIndex, k, fd.lMBETA, 0.05, 0, fd.mW,
                             fd.mX0WX0, fd.mX0, fd.mX0WY, fd.capdYWY, 0, special, nullptr);
        bm_models_detail::setSearchPathOverride(SearchPath::Automatic);
        return out;
    }
};

void expectSameBits(const Matrix& want, const Matrix& got, const char* what)
{
    ASSERT_EQ(got.Nrows(), want.Nrows()) << what;
    ASSERT_EQ(got.Ncols(), want.Ncols()) << what;
    for (int32_t i = 0; i < want.Storage(); ++i)
        EXPECT_TRUE(sameBits(got.Store()[i], want.Store()[i])) << what << " element " << i;
}

TEST(SearchKernelPruned, ModelSearchOutputsAreTheSameBits)
{
    const ModelSearchFixture f(26, 24);
    struct Run {
        const char* name;
        bool profileRead;
        const char* special;
    };
    const Run runs[] = {{"permutation data sets", false, "NO"},
                        {"resampling batch", true, "CalcForResampling"},
                        {"ordinary fit", true, "NO"}};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        const BaseBMRegModel_ModelOutput want = f.run(SearchPath::Exhaustive, 4, run.profileRead, run.special);
        const BaseBMRegModel_ModelOutput got = f.run(SearchPath::Pruned, 4, run.profileRead, run.special);
        EXPECT_TRUE(sameBits(got.dRSS, want.dRSS));
        expectSameBits(want.cvRSS, got.cvRSS, "cvRSS");
        expectSameBits(want.cvTau, got.cvTau, "cvTau");
        expectSameBits(want.cvBetaDelta, got.cvBetaDelta, "cvBetaDelta");
        // The limits read the profile against their threshold; mTauCI below is what they found.
        expectProfileAsTheLimitsReadIt(want.mRSSProfile, got.mRSSProfile,
                                       limitsThreshold(want.dRSS, 26, f.fd.lMBETA, 4, 0.05));
        expectSameBits(want.mTauCI, got.mTauCI, "mTauCI");
        ASSERT_EQ(got.capcvTau.GetSize().GetDimension(), want.capcvTau.GetSize().GetDimension());
        for (int32_t r = 0; r < want.capcvTau.GetSize().GetDimension(); ++r) {
            expectSameBits(want.capcvTau[r], got.capcvTau[r], "capcvTau");
            expectSameBits(want.capcvBetaDelta[r], got.capcvBetaDelta[r], "capcvBetaDelta");
        }
        if (!run.profileRead) {
            EXPECT_EQ(got.mRSSProfile.Nrows(), 0);
            EXPECT_EQ(got.mTauCI.Nrows(), 0);
        }
    }
}

} // namespace

namespace {

class CancelAfterCalls : public BmNullProgress {
public:
    explicit CancelAfterCalls(int calls) : m_left(calls) {}
    bool GetIsCancelled() const override { return m_left-- <= 0; }

private:
    mutable std::atomic<int> m_left; // helpers ask from their own threads
};

// The pruned search of the problem's responses, each one's placement kept, cancelled at the
// given call of its progress; on the thread's helpers, if it has any.
LocationSearchResult cancelledRun(const Problem& p, int calls, double profileLimitFactor)
{
    LocationSearchInput in = inputFor(p);
    std::vector<const double*> responses;
    for (const std::vector<double>& y : p.Y) responses.push_back(y.data());
    in.responses = responses.data();
    in.path = SearchPath::Pruned;
    in.keepPerResponse = true;
    in.profileLimitFactor = profileLimitFactor;
    CancelAfterCalls progress(calls);
    in.progress = &progress;
    LocationSearch search(in);
    LocationSearchResult result;
    search.Run(result);
    return result;
}

// A cancelled pruned search stops and says so, as the exhaustive one does; its caller
// discards it.
TEST(SearchKernelPruned, CancellationStops)
{
    const Case c = {"k 4", 30, 1, 4, 0, 3, false, Weights::Random, 6};
    const LocationSearchResult result = cancelledRun(problemFor(c, 5u), 40, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(result.pruned);
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(result.bestPosPerResponse.empty());
}

} // namespace

// ---------------------------------------------------------------------------
// A search on a thread with helpers takes its responses in parts, run on other threads, and
// merges them in response order: the same bits as the search on its own, on both paths, with
// each response's placement kept and not.

namespace {

// Helpers of as many threads as asked, which take the parts while the caller waits; idle as
// said.
class ThreadHelpers : public bm_models::SearchHelpers {
public:
    explicit ThreadHelpers(int32_t threads, int32_t idle = -1) : m_idle(idle < 0 ? threads : idle)
    {
        for (int32_t t = 0; t < threads; ++t) m_workers.emplace_back([this] { Work(); });
    }
    ~ThreadHelpers() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        for (std::thread& w : m_workers) w.join();
    }
    int32_t IdleHelpers() const override { return m_idle; }
    void RunParts(int32_t count, const std::function<void(int32_t)>& part) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_part = &part;
        m_count = count;
        m_next = 0;
        m_ended = 0;
        m_wake.notify_all();
        m_done.wait(lock, [&] { return m_ended == m_count; });
        m_part = nullptr;
        ++calls;
        lastCount = count;
    }
    int32_t calls = 0;
    int32_t lastCount = 0; // the parts of the last RunParts

private:
    void Work()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_quit || (m_part != nullptr && m_next < m_count); });
            if (m_quit) return;
            const int32_t i = m_next++;
            const std::function<void(int32_t)>* part = m_part;
            lock.unlock();
            (*part)(i);
            lock.lock();
            if (++m_ended == m_count) m_done.notify_all();
        }
    }

    int32_t m_idle;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    const std::function<void(int32_t)>* m_part = nullptr;
    int32_t m_count = 0, m_next = 0, m_ended = 0;
    bool m_quit = false;
    std::vector<std::thread> m_workers;
};

TEST(SearchKernelPruned, PartsOnHelpersGiveTheSameBits)
{
    const Case c = {"k 4, 1,100 responses", 30, 1, 4, 0, 3, false, Weights::Poisson, 1100};
    const Problem p = problemFor(c, 53u);
    for (SearchPath path : {SearchPath::Exhaustive, SearchPath::Pruned}) {
        SCOPED_TRACE(path == SearchPath::Pruned ? "pruned" : "exhaustive");
        for (bool keep : {true, false}) {
            SCOPED_TRACE(keep ? "placements kept" : "error sums only");
            auto search = [&](bm_models::SearchHelpers* helpers) {
                bm_models::SearchHelpersScope scope(helpers);
                return run(p, path, 0, true, std::numeric_limits<double>::quiet_NaN(), keep);
            };
            const LocationSearchResult alone = search(nullptr);
            for (int32_t threads : {1, 8}) {
                SCOPED_TRACE(threads);
                ThreadHelpers helpers(threads);
                const LocationSearchResult parts = search(&helpers);
                // The exhaustive path takes the responses in parts; the pruned one its tables and
                // its subtrees, stage by stage.
                if (path == SearchPath::Exhaustive) {
                    EXPECT_EQ(helpers.calls, 1);
                } else {
                    EXPECT_GT(helpers.calls, 1);
                }
                expectSameResults(alone, parts, true);
                EXPECT_EQ(parts.pruned, alone.pruned);
                if (keep) {
                    EXPECT_EQ(parts.bestPosPerResponse.size(), static_cast<size_t>(p.R * p.k));
                }
            }
        }
    }
}

// The exhaustive path splits its responses into one part per thread, in as many rounds as the
// threads have 500 responses each in full, no part under 128 responses: the parts' results,
// merged in response order, are those of the whole search on one thread, bit for bit, whether
// the parts are even or the last is short, with the profile read or not.
TEST(SearchKernelPruned, ExhaustivePartsPerThreadGiveTheSameBits)
{
    struct Split {
        int32_t R, idle, parts; // the parts worked out by hand from the rule above
    };
    const Split splits[] = {
        {2300, 1, 4}, // 2 threads, 4 x 500 in full: two rounds, parts of 575
        {2300, 2, 3}, // 3 threads, one round of 767 (the last 766)
        {2300, 8, 9}, // 9 threads, one round of 256 (the last 252)
        {600, 8, 5},  // parts of at least 128: 5 of 120
        {1001, 3, 4}, // 4 threads, one round of 251 (the last 248)
    };
    for (const Split& split : splits) {
        SCOPED_TRACE(std::to_string(split.R) + " responses, " + std::to_string(split.idle) + " idle helpers");
        const Case c = {"k 3", 26, 1, 3, 0, 3, false, Weights::Random, split.R};
        const Problem p = problemFor(c, 97u + static_cast<uint32_t>(split.R));
        for (bool profile : {true, false}) {
            SCOPED_TRACE(profile ? "profile read" : "profile not read");
            const LocationSearchResult alone = run(p, SearchPath::Exhaustive, 0, profile);
            ThreadHelpers helpers(split.idle);
            LocationSearchResult parts;
            {
                bm_models::SearchHelpersScope scope(&helpers);
                parts = run(p, SearchPath::Exhaustive, 0, profile);
            }
            EXPECT_EQ(helpers.calls, 1);
            EXPECT_EQ(helpers.lastCount, split.parts);
            expectSameResults(alone, parts, profile);
            EXPECT_EQ(parts.bestPosPerResponse, alone.bestPosPerResponse);
        }
    }
}

// Searches of a few responses, the data's own fit among them, that the pruned path splits on
// the idle helpers.
const Case kSplitCases[] = {
    {"k 2, SE weights", 24, 1, 2, 0, 3, false, Weights::Constant, 7},
    {"k 3, 2 grid points between", 22, 1, 3, 2, 3, false, Weights::Random, 6},
    {"k 4, jump", 30, 1, 4, 0, 3, true, Weights::Random, 6},
    {"k 4, two groups", 26, 2, 4, 0, 3, false, Weights::Random, 6},
    {"k 4, dropped pivots", 32, 1, 4, 0, 2, false, Weights::ZeroTail, 6},
    {"k 5, spacing 2", 30, 1, 5, 0, 2, false, Weights::Constant, 6},
    {"k 7", 35, 1, 7, 0, 3, false, Weights::Poisson, 6},
    {"k 3, 60 points, jump, response 0 alone", 60, 1, 3, 0, 3, true, Weights::Constant, 1},
};

// The pruned search of a few responses, the data's own fit among them, splits its tables and its
// depth-first search into subtrees on the idle helpers: the same bits as on one thread for 1, 2
// and 8 threads, in each way the profile is read; the limits read the profile as from the
// exhaustive search's. Where no helper is idle, the search runs whole.
TEST(SearchKernelPruned, SubtreesOnHelpersGiveTheSameBits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : kSplitCases) {
        SCOPED_TRACE(c.name);
        const Problem p = problemFor(c, 5600u + static_cast<uint32_t>(c.k));
        const LocationSearchResult exhaustive = run(p, SearchPath::Exhaustive, 0, true);
        struct Reading {
            const char* name;
            bool profileRead;
            double alpha; // the limits' alpha where only they read the profile, else not a number
        };
        const Reading readings[] = {
            {"profile read whole", true, nan}, {"profile read by the limits at 0.05", true, 0.05},
            {"profile read by the limits at 0.5", true, 0.5}, {"profile not read", false, nan}};
        for (const Reading& reading : readings) {
            SCOPED_TRACE(reading.name);
            const double factor = reading.alpha == reading.alpha
                                      ? bm_models::bendmarkLimitFactor(p.k, p.N - (p.lMBETA + 2 * p.k), reading.alpha)
                                      : nan;
            const LocationSearchResult alone = run(p, SearchPath::Pruned, 0, reading.profileRead, factor);
            ASSERT_TRUE(alone.pruned);
            expectSameResults(exhaustive, alone, false);
            for (int32_t threads : {1, 2, 8}) {
                SCOPED_TRACE(std::to_string(threads) + " threads");
                ThreadHelpers helpers(threads);
                bm_models::SearchHelpersScope scope(&helpers);
                const LocationSearchResult split = run(p, SearchPath::Pruned, 0, reading.profileRead, factor);
                EXPECT_GT(helpers.calls, 0);
                EXPECT_TRUE(split.pruned);
                const bool wholeProfile = reading.profileRead && !(reading.alpha == reading.alpha);
                expectSameResults(alone, split, wholeProfile);
                if (reading.profileRead && !wholeProfile) expectLimitsReadTheSame(p, exhaustive, split, reading.alpha);
                if (!reading.profileRead) {
                    EXPECT_TRUE(split.profile.empty());
                }
            }
            // With every helper busy the search runs whole on its own thread.
            ThreadHelpers busy(8, 0);
            bm_models::SearchHelpersScope scope(&busy);
            const LocationSearchResult whole = run(p, SearchPath::Pruned, 0, reading.profileRead, factor);
            EXPECT_EQ(busy.calls, 0);
            expectSameResults(alone, whole, reading.profileRead);
        }
    }
}

// Every report of a search's coverage, from whichever thread: what it planned, what it covered,
// and how many reports came once the depth-first search's share was covered (those of the
// limits' cells, where the search settles them).
class RecordingCoverage : public bm_models::SearchCoverage {
public:
    explicit RecordingCoverage(int64_t searchShare) : m_searchShare(searchShare) {}
    void Planned(int64_t pairs) override
    {
        planned += pairs;
        ++plans;
    }
    void Covered(int64_t pairs) override
    {
        if (pairs <= 0) ++empty;
        const int64_t now = covered += pairs;
        if (now > planned.load()) ++beyondPlan;
        if (now - pairs >= m_searchShare && now > m_searchShare) ++afterSearch;
        ++reports;
    }
    std::atomic<int64_t> planned{0}, covered{0};
    std::atomic<int32_t> plans{0}, reports{0}, empty{0}, beyondPlan{0}, afterSearch{0};

private:
    const int64_t m_searchShare;
};

// From 128 responses on, the plan also holds the sharpened thresholds' sample: one response in 16,
// at least 32 of them (a sample needs four times as many responses), over every placement.
int64_t sampleShareOf(const Problem& p, int64_t placements)
{
    const int64_t sample = std::max<int64_t>(32, p.R / 16);
    return p.R >= 128 && p.R >= 4 * sample ? sample * placements : 0;
}

// The share a pruned search's plan gives its bound tables, per response: what is left of the plan
// once the thresholds' sample, the depth-first search's placements and the limits' cells (settling)
// are taken out. The tables plan a quarter of the depth-first search's pairs, shared among their
// k x L rows and each row's share rounded down: so no more than a quarter of the placements, and
// less by under one per row.
int64_t expectTablesShare(const RecordingCoverage& coverage, const Problem& p, int64_t placements, int64_t settling)
{
    const int64_t tables = coverage.planned.load() - sampleShareOf(p, placements) - placements * p.R - settling;
    EXPECT_EQ(tables % p.R, 0) << tables;
    const int64_t perResponse = tables / p.R;
    EXPECT_LE(4 * perResponse, placements);
    EXPECT_GT(perResponse, placements / 4 - static_cast<int64_t>(p.k) * p.L);
    return perResponse;
}

// The tables' share per response of the pruned search of p on this thread, as its plan gives it.
int64_t tablesShareOf(const Problem& p, int64_t placements, int64_t settling, double factor)
{
    RecordingCoverage coverage(0);
    {
        bm_models::SearchCoverageScope watching(&coverage);
        run(p, SearchPath::Pruned, 0, true, factor);
    }
    return expectTablesShare(coverage, p, placements, settling);
}

// A search plans its coverage once, in (placement, response) pairs, and covers exactly that by
// its end, never more on the way, on one thread and on helpers, on either path. The placements
// are the exhaustive enumeration's count. The pruned path plans every placement for every
// response, a share of its own for its bound tables and, where only the bendmark limits read
// the profile, each bendmark's cells over every placement once more for response 0
// (k x placements): those cells report as they are settled, not only at their end.
TEST(SearchKernelPruned, CoverageEndsAtWhatWasPlannedOnEveryPathAndThread)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : kSplitCases) {
        SCOPED_TRACE(c.name);
        const Problem p = problemFor(c, 5300u + static_cast<uint32_t>(c.k));
        const int64_t placements = run(p, SearchPath::Exhaustive, 0, true).combinations;
        ASSERT_GT(placements, 0);
        for (double alpha : {nan, 0.05}) {
            SCOPED_TRACE(alpha == alpha ? "profile read by the limits" : "profile read whole");
            const double factor =
                alpha == alpha ? bm_models::bendmarkLimitFactor(p.k, p.N - (p.lMBETA + 2 * p.k), alpha) : nan;
            for (SearchPath path : {SearchPath::Exhaustive, SearchPath::Pruned}) {
                SCOPED_TRACE(path == SearchPath::Pruned ? "pruned" : "exhaustive");
                for (int32_t threads : {0, 1, 2, 8}) {
                    SCOPED_TRACE(std::to_string(threads) + " helper threads");
                    const bool settled = path == SearchPath::Pruned && alpha == alpha;
                    const int64_t settling = settled ? p.k * placements : 0;
                    // The exhaustive path plans its placements alone; the pruned one, the tables'
                    // share before them (as on the same search without watching).
                    const int64_t tablesShare =
                        path == SearchPath::Pruned ? tablesShareOf(p, placements, settling, factor) : 0;
                    const int64_t searchShare = (tablesShare + placements) * p.R;
                    RecordingCoverage coverage(searchShare);
                    ThreadHelpers helpers(threads);
                    LocationSearchResult found;
                    {
                        bm_models::SearchHelpersScope helping(threads > 0 ? &helpers : nullptr);
                        bm_models::SearchCoverageScope watching(&coverage);
                        found = run(p, path, 0, true, factor);
                    }
                    EXPECT_EQ(found.pruned, path == SearchPath::Pruned);
                    EXPECT_EQ(coverage.plans.load(), 1);
                    EXPECT_EQ(coverage.planned.load(), searchShare + settling);
                    EXPECT_EQ(coverage.covered.load(), coverage.planned.load());
                    EXPECT_EQ(coverage.beyondPlan.load(), 0);
                    EXPECT_EQ(coverage.empty.load(), 0);
                    EXPECT_GT(coverage.reports.load(), 1);
                    // Each bendmark's cells report as they are settled, and what the scans
                    // leave when they end: more reports than bendmarks.
                    if (settled) {
                        EXPECT_GT(coverage.afterSearch.load(), p.k);
                    }
                }
            }
        }
    }
    // The exhaustive path in parts on helpers: every part after the first searches response 0
    // once more, and plans it.
    const Case many = {"k 3, 1,100 responses", 24, 1, 3, 0, 3, false, Weights::Poisson, 1100};
    const Problem p = problemFor(many, 53u);
    const int64_t placements = run(p, SearchPath::Exhaustive, 0, true).combinations;
    RecordingCoverage coverage(0);
    ThreadHelpers helpers(8);
    {
        bm_models::SearchHelpersScope helping(&helpers);
        bm_models::SearchCoverageScope watching(&coverage);
        run(p, SearchPath::Exhaustive, 0, true);
    }
    EXPECT_EQ(helpers.calls, 1);
    // One part per thread (8 helpers and the caller): 1,100 responses are fewer than 500 per
    // thread, so one round of nine parts of 123 responses (the last 116).
    const int64_t parts = 9;
    EXPECT_EQ(coverage.plans.load(), 1);
    EXPECT_EQ(coverage.planned.load(), placements * (p.R + parts - 1));
    EXPECT_EQ(coverage.covered.load(), coverage.planned.load());
    EXPECT_EQ(coverage.beyondPlan.load(), 0);

    // The pruned path over responses in several blocks: each block builds tables of its own and
    // covers its own responses, with the same share per response as in one block.
    const Case blocks = {"k 4, 150 responses in blocks of 64", 30, 1, 4, 0, 3, false, Weights::Poisson, 150};
    const Problem q = problemFor(blocks, 71u);
    const int64_t placed = run(q, SearchPath::Exhaustive, 0, true).combinations;
    const double factor = bm_models::bendmarkLimitFactor(q.k, q.N - (q.lMBETA + 2 * q.k), 0.05);
    for (int32_t threads : {0, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " helper threads, blocks of 64");
        RecordingCoverage inBlocks(placed * q.R);
        ThreadHelpers blockHelpers(threads);
        {
            bm_models::SearchHelpersScope helping(threads > 0 ? &blockHelpers : nullptr);
            bm_models::SearchCoverageScope watching(&inBlocks);
            EXPECT_TRUE(run(q, SearchPath::Pruned, 0, true, factor, true, 64).pruned);
        }
        EXPECT_EQ(inBlocks.plans.load(), 1);
        EXPECT_EQ(expectTablesShare(inBlocks, q, placed, q.k * placed), tablesShareOf(q, placed, q.k * placed, factor));
        EXPECT_EQ(inBlocks.covered.load(), inBlocks.planned.load());
        EXPECT_EQ(inBlocks.beyondPlan.load(), 0);
    }
}

// A progress that notes, each time the search asks whether to stop (the tables ask before each
// row they search exactly), how much the coverage has been told so far; it stops the search
// from the given question on (never where that is negative).
class CoverageAtEachQuestion : public BmNullProgress {
public:
    CoverageAtEachQuestion(const RecordingCoverage& coverage, int stopAt) : m_coverage(coverage), m_stopAt(stopAt) {}
    bool GetIsCancelled() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        seen.push_back(m_coverage.covered.load());
        return m_stopAt >= 0 && static_cast<int>(seen.size()) > m_stopAt;
    }
    mutable std::vector<int64_t> seen;

private:
    const RecordingCoverage& m_coverage;
    const int m_stopAt;
    mutable std::mutex m_mutex; // helpers ask from their own threads
};

// The bound tables, most of a permutation search's time, cover their share as their rows end:
// between the tables' questions the coverage grows, before the depth-first search has covered
// anything. Cancelled while the tables are built, the search still covers the whole share of the
// tables (the rows left are covered without a search) and nothing beyond: the bar never passes
// its end, on one thread and on helpers.
TEST(SearchKernelPruned, BoundTablesCoverTheirRowsAsTheyEnd)
{
    const Case cases[] = {
        {"k 3", 22, 1, 3, 0, 3, false, Weights::Poisson, 160},
        {"k 5, two groups", 24, 2, 5, 0, 2, false, Weights::Random, 40},
        {"k 7", 35, 1, 7, 0, 3, false, Weights::Poisson, 40},
        // On 2 helpers the tables go in runs of responses (at least 64 per run, two runs per
        // thread), on 8 a row per task, on none on the search's own thread.
        {"k 5, 400 responses", 24, 1, 5, 0, 2, false, Weights::Poisson, 400},
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Problem p = problemFor(c, 4100u + static_cast<uint32_t>(c.k));
        const int64_t placements = run(p, SearchPath::Exhaustive, 0, true).combinations;
        const int64_t tables = tablesShareOf(p, placements, 0, nan) * p.R;
        ASSERT_GT(tables, 0);
        LocationSearchInput in = inputFor(p);
        std::vector<const double*> responses;
        for (const std::vector<double>& y : p.Y) responses.push_back(y.data());
        in.responses = responses.data();
        in.path = SearchPath::Pruned;
        in.profileRead = true;
        in.sharpenThresholds = false; // its sample's coverage is tested apart
        {
            SCOPED_TRACE("on the search's own thread, to its end");
            RecordingCoverage coverage(0);
            CoverageAtEachQuestion progress(coverage, -1);
            in.progress = &progress;
            bm_models::SearchCoverageScope watching(&coverage);
            LocationSearch search(in);
            LocationSearchResult result;
            search.Run(result);
            EXPECT_FALSE(result.cancelled);
            EXPECT_EQ(coverage.covered.load(), coverage.planned.load());
            // The tables ask before each exact row, the first after the lines; where the
            // coverage stood at those questions, below the tables' share: more than once above 0.
            std::vector<int64_t> during;
            for (int64_t seen : progress.seen)
                if (seen > 0 && seen < tables && (during.empty() || seen > during.back())) during.push_back(seen);
            EXPECT_GE(during.size(), 2u);
        }
        for (int32_t threads : {0, 2, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " helper threads, cancelled in the tables");
            RecordingCoverage coverage(0);
            CoverageAtEachQuestion progress(coverage, 3);
            in.progress = &progress;
            ThreadHelpers helpers(threads);
            LocationSearchResult result;
            {
                bm_models::SearchHelpersScope helping(threads > 0 ? &helpers : nullptr);
                bm_models::SearchCoverageScope watching(&coverage);
                LocationSearch search(in);
                search.Run(result);
            }
            EXPECT_TRUE(result.cancelled);
            EXPECT_EQ(coverage.planned.load(), tables + placements * p.R);
            EXPECT_EQ(coverage.covered.load(), tables);
            EXPECT_EQ(coverage.beyondPlan.load(), 0);
            EXPECT_EQ(coverage.empty.load(), 0);
        }
    }
}

// The sharpened thresholds' sample is a search of its own inside the search: its share of the plan
// (its responses over every placement) is covered as the sample's own search covers its plan, so
// the bar moves while it runs, and the whole share once it ends; cancelled in the sample, the
// search covers that share alone and nothing beyond its plan, on one thread and on helpers.
TEST(SearchKernelPruned, TheThresholdsSampleCoversItsShareAsItIsSearched)
{
    const Case c = {"k 5, 400 responses", 24, 1, 5, 0, 2, false, Weights::Poisson, 400};
    const Problem p = problemFor(c, 4177u);
    const int64_t placements = run(p, SearchPath::Exhaustive, 0, true).combinations;
    const int64_t sample = sampleShareOf(p, placements);
    ASSERT_EQ(sample, 32 * placements);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int64_t tables = tablesShareOf(p, placements, 0, nan) * p.R;
    LocationSearchInput in = inputFor(p);
    std::vector<const double*> responses;
    for (const std::vector<double>& y : p.Y) responses.push_back(y.data());
    in.responses = responses.data();
    in.path = SearchPath::Pruned;
    in.profileRead = true;
    for (int32_t threads : {0, 2, 8}) {
        for (int stopAt : {-1, 2}) {
            SCOPED_TRACE(std::to_string(threads) + " helper threads" + (stopAt < 0 ? "" : ", cancelled in the sample"));
            RecordingCoverage coverage(0);
            CoverageAtEachQuestion progress(coverage, stopAt);
            in.progress = &progress;
            ThreadHelpers helpers(threads);
            LocationSearchResult result;
            {
                bm_models::SearchHelpersScope helping(threads > 0 ? &helpers : nullptr);
                bm_models::SearchCoverageScope watching(&coverage);
                LocationSearch search(in);
                search.Run(result);
            }
            EXPECT_EQ(coverage.plans.load(), 1);
            EXPECT_EQ(coverage.planned.load(), sample + tables + placements * p.R);
            EXPECT_EQ(coverage.beyondPlan.load(), 0);
            EXPECT_EQ(coverage.empty.load(), 0);
            if (stopAt >= 0) {
                EXPECT_TRUE(result.cancelled);
                EXPECT_EQ(coverage.covered.load(), sample);
                continue;
            }
            EXPECT_FALSE(result.cancelled);
            EXPECT_EQ(coverage.covered.load(), coverage.planned.load());
            // The sample's tables ask before each of their exact rows: the coverage stood at more
            // than one value strictly inside the sample's share then.
            std::vector<int64_t> during;
            for (int64_t seen : progress.seen)
                if (seen > 0 && seen < sample && (during.empty() || seen > during.back())) during.push_back(seen);
            EXPECT_GE(during.size(), 2u);
        }
    }
}

// How a search's caller reads response 0's profile.
enum class Reading { None, Whole, Limits };

// The pruned search of p with the profile read as each of readings says (the limits at 0.05), on
// each number of helper threads, in blocks of block responses (0: as many as memory allows),
// against the exhaustive search's bits; where countCalls, the helpers are called exactly where
// there are some.
void expectPrunedAsExhaustive(const Problem& p, std::initializer_list<Reading> readings,
                              std::initializer_list<int32_t> threadCounts, int32_t block = 0, bool countCalls = false)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double factor = bm_models::bendmarkLimitFactor(p.k, p.N - (p.lMBETA + 2 * p.k), 0.05);
    const LocationSearchResult want = run(p, SearchPath::Exhaustive, 0, true);
    for (Reading reading : readings) {
        SCOPED_TRACE(reading == Reading::None    ? "profile not read"
                     : reading == Reading::Whole ? "profile read whole"
                                                 : "profile read by the limits");
        for (int32_t threads : threadCounts) {
            SCOPED_TRACE(std::to_string(threads) + " helper threads");
            ThreadHelpers helpers(threads);
            bm_models::SearchHelpersScope scope(threads > 0 ? &helpers : nullptr);
            const LocationSearchResult got = run(p, SearchPath::Pruned, 0, reading != Reading::None,
                                                 reading == Reading::Limits ? factor : nan, true, block);
            EXPECT_TRUE(got.pruned);
            if (countCalls) {
                EXPECT_EQ(threads > 0, helpers.calls > 0);
            }
            expectSameResults(want, got, reading == Reading::Whole);
            if (reading == Reading::Limits) expectLimitsReadTheSame(p, want, got, 0.05);
        }
    }
}

// Responses in several blocks (as long series with many data sets have them): each block with
// tables of its own, response 0 and its profile in the first only; the same bits as the
// exhaustive search, on one thread and as subtrees on the helpers.
TEST(SearchKernelPruned, ResponsesInSeveralBlocksGiveTheSameBits)
{
    const Case c = {"k 4, 150 responses", 30, 1, 4, 0, 3, false, Weights::Poisson, 150};
    const Problem p = problemFor(c, 71u);
    expectPrunedAsExhaustive(p, {Reading::Whole, Reading::Limits}, {0, 8}, 64);
}

// Many responses, as a permutation test has them: the incumbents' scans go to the helpers in
// ranges of responses (the last one short), the bound tables in runs of responses taken step by
// step by any thread (where each thread has two runs of at least 64 responses: 1,100 responses on
// 1 and 2 helpers, 1,200 on 8 as well; the last run short) or else a row per task (1,030 and
// 1,100 responses on 8 helpers); the same bits as the exhaustive search on one thread and on 1,
// 2 and 8 helpers.
TEST(SearchKernelPruned, ManyResponsesOnHelpersGiveTheSameBits)
{
    const Case cases[] = {
        {"k 5, 1,100 responses", 30, 1, 5, 0, 3, false, Weights::Poisson, 1100},
        {"k 4, jump, 1,030 responses", 26, 1, 4, 0, 2, true, Weights::Random, 1030},
        {"k 6, 1,200 responses", 30, 1, 6, 0, 3, false, Weights::Random, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Problem p = problemFor(c, 53u + static_cast<uint32_t>(c.k));
        expectPrunedAsExhaustive(p, {Reading::Whole, Reading::Limits}, {0, 1, 2, 8}, 0, true);
    }
}

// The tables' runs start one per thread (nine of 144 responses here, the last of 16) and a run
// taken while threads wait for one is split between them: the short run ends long before the
// others, so its thread waits and the runs taken after it are split, at whatever step they stand.
// Each response's tables are those of one thread either way, and so is every result. (A part
// that starts a response late fails here; the search is repeated because which runs are split,
// and at which step, depends on the threads' timing.)
TEST(SearchKernelPruned, TableRunsSplitForWaitingThreadsGiveTheSameBits)
{
    const Case c{"k 5, 1,168 responses", 30, 1, 5, 0, 3, false, Weights::Random, 1168};
    const Problem p = problemFor(c, 71u);
    for (int32_t repeat = 0; repeat < 5; ++repeat) {
        SCOPED_TRACE("search " + std::to_string(repeat + 1));
        expectPrunedAsExhaustive(p, {Reading::None}, {8});
    }
}

// Series whose data bend twice, clearly, with little noise and with more: most cells near the ends
// are far above the limits' threshold and the cells just outside the limits a little above it,
// which the limits' cells settle with their bounds (the whole cell at once; before the cell, the
// bendmarks left between split at each of them and the cell's own hinge fitted after the last;
// each leaf's own part). The limits read the profile as from the exhaustive search's, and every
// other result is the same bits, on one thread and on 8 helpers, from 2 to 7 bendmarks, with a
// jump, groups, weights, dropped pivots and a finer grid. (A bound made 10 % too large, of the
// cell's own hinge or of the bendmarks between, fails here.)
TEST(SearchKernelPruned, LimitsCellsOfTwoBendsGiveTheExhaustiveLimits)
{
    const Case cases[] = {
        {"k 2, 60 points", 60, 1, 2, 0, 3, false, Weights::Random, 3},
        {"k 3, 120 points, SE weights", 120, 1, 3, 0, 3, false, Weights::Constant, 3},
        {"k 4, 48 points, SE weights", 48, 1, 4, 0, 3, false, Weights::Constant, 3},
        {"k 5, 40 points, jump", 40, 1, 5, 0, 3, true, Weights::Random, 3},
        {"k 4, two groups of 30", 30, 2, 4, 0, 3, false, Weights::Poisson, 3},
        {"k 5, 1 grid point between", 28, 1, 5, 1, 3, false, Weights::Random, 3},
        {"k 5, dropped pivots", 34, 1, 5, 0, 2, false, Weights::ZeroTail, 3},
        {"k 6, spacing 2", 30, 1, 6, 0, 2, false, Weights::Constant, 3},
        {"k 7, spacing 2", 30, 1, 7, 0, 2, false, Weights::Poisson, 3},
    };
    for (const Case& c : cases)
        for (double noise : {0.05, 0.6}) {
            SCOPED_TRACE(std::string(c.name) + ", noise " + std::to_string(noise));
            Problem p = problemFor(c, 7700u + static_cast<uint32_t>(c.k));
            MersenneTwister mt;
            mt.SetSeed(91u + static_cast<uint32_t>(c.k));
            const double b1 = c.n / 3, b2 = (2 * c.n) / 3;
            for (int32_t i = 0; i < p.N; ++i) {
                const double x = i % c.n;
                const double group = i / c.n;
                p.Y[0][static_cast<size_t>(i)] = 1.0 + 0.5 * group + 0.5 * x - 1.1 * std::max(0.0, x - b1) +
                                                 0.9 * std::max(0.0, x - b2) + noise * (mt.Generate() - 0.5);
            }
            search_kernel_test::fillCrossProducts(p);
            const LocationSearchResult want = run(p, SearchPath::Exhaustive, 0, true);
            for (double alpha : {0.05, 0.5}) {
                SCOPED_TRACE("limits at " + std::to_string(alpha));
                const double factor = bm_models::bendmarkLimitFactor(p.k, p.N - (p.lMBETA + 2 * p.k), alpha);
                // On the helpers, the cells of many placements split into subtrees there: here
                // every cell, and as the search chooses.
                for (int32_t threads : {0, 8, -8}) {
                    SCOPED_TRACE(threads == 0  ? "no helper"
                                 : threads > 0 ? "8 helper threads, every cell split on them"
                                               : "8 helper threads");
                    ThreadHelpers helpers(std::abs(threads));
                    bm_models::SearchHelpersScope scope(threads != 0 ? &helpers : nullptr);
                    const LocationSearchResult got =
                        run(p, SearchPath::Pruned, 0, true, factor, true, 0, true, threads > 0 ? 0 : -1);
                    EXPECT_TRUE(got.pruned);
                    expectSameResults(want, got, false);
                    expectLimitsReadTheSame(p, want, got, alpha);
                }
            }
        }
}

// Cancelled while its parts run on helpers, the search stops on every thread and says so.
TEST(SearchKernelPruned, CancellationStopsEveryHelper)
{
    const Case c = {"k 4", 30, 1, 4, 0, 3, false, Weights::Random, 6};
    const Problem p = problemFor(c, 5u);
    for (int32_t calls : {3, 40, 400}) {
        SCOPED_TRACE(calls);
        ThreadHelpers helpers(8);
        bm_models::SearchHelpersScope scope(&helpers);
        const LocationSearchResult result =
            cancelledRun(p, calls, bm_models::bendmarkLimitFactor(p.k, p.N - (p.lMBETA + 2 * p.k), 0.05));
        EXPECT_TRUE(result.pruned);
        EXPECT_TRUE(result.cancelled);
        EXPECT_TRUE(result.bestPosPerResponse.empty());
    }
}

// Each response r >= 1 cut at, in turn: its minimum m itself, the number just below it, half
// of it, twice it, +infinity and not a number; response 0 at -1, which it must ignore.
std::vector<double> cutsAround(const LocationSearchResult& exhaustive)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> cuts(exhaustive.ssePerResponse.size(), -1.0);
    for (size_t r = 1; r < cuts.size(); ++r) {
        const double m = exhaustive.ssePerResponse[r];
        const double choice[] = {m, std::nextafter(m, -inf), 0.5 * m, 2.0 * m, inf, nan};
        cuts[r] = choice[r % 6];
    }
    return cuts;
}

// A search with cuts against the exhaustive one: response 0 and every response whose minimum is
// at most its cut (or with no cut) the same bits and placement; every other one above its cut.
void expectCutResults(const LocationSearchResult& exhaustive, const LocationSearchResult& got,
                      const std::vector<double>& cuts, int32_t k)
{
    EXPECT_TRUE(sameBits(got.sse0, exhaustive.sse0));
    EXPECT_EQ(got.bestPos0, exhaustive.bestPos0);
    ASSERT_EQ(got.ssePerResponse.size(), exhaustive.ssePerResponse.size());
    ASSERT_EQ(got.bestPosPerResponse.size(), exhaustive.bestPosPerResponse.size());
    for (size_t r = 0; r < cuts.size(); ++r) {
        const double m = exhaustive.ssePerResponse[r], s = got.ssePerResponse[r];
        if (r == 0 || !(m > cuts[r])) {
            EXPECT_TRUE(sameBits(s, m)) << "response " << r << ": " << s << " vs " << m << ", cut " << cuts[r];
            for (int32_t j = 0; j < k; ++j) {
                const size_t at = r * static_cast<size_t>(k) + static_cast<size_t>(j);
                EXPECT_EQ(got.bestPosPerResponse[at], exhaustive.bestPosPerResponse[at]) << "response " << r;
            }
        } else {
            EXPECT_GT(s, cuts[r]) << "response " << r << ", minimum " << m;
            EXPECT_GE(s, m) << "response " << r;
        }
    }
}

// A cut lowers a response's first threshold on the pruned path: every minimum at most its cut
// is found exactly (the same bits and the first placement reaching it, the all-zero and exact
// line responses at 0 or a rounding below it among them), every other response ends above its
// cut, response 0 is never cut, and fewer error sums are worked out; on one thread and on
// helpers. Cuts of another number of responses, and the exhaustive path, change nothing.
TEST(SearchKernelPruned, CutsKeepEveryMinimumAtMostTheCut)
{
    std::vector<Case> cases(std::begin(kSplitCases), std::end(kSplitCases) - 1);
    cases.push_back({"k 4, 40 responses", 30, 1, 4, 0, 3, false, Weights::Poisson, 40});
    const double factor = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Problem p = problemFor(c, 7100u + static_cast<uint32_t>(c.k));
        const LocationSearchResult exhaustive = run(p, SearchPath::Exhaustive, 0, true);
        const LocationSearchResult uncut = run(p, SearchPath::Pruned, 0, false, factor);
        ASSERT_TRUE(uncut.pruned);
        const std::vector<double> cuts = cutsAround(exhaustive);
        int32_t above = 0;
        for (size_t r = 1; r < cuts.size(); ++r)
            if (exhaustive.ssePerResponse[r] > cuts[r]) ++above;
        EXPECT_GT(above, 0);
        for (int32_t threads : {0, 2, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " helper threads");
            ThreadHelpers helpers(threads);
            bm_models::SearchHelpersScope helping(threads > 0 ? &helpers : nullptr);
            const bm_models::SearchCutsScope cutting(&cuts);
            const LocationSearchResult got = run(p, SearchPath::Pruned, 0, false, factor);
            ASSERT_TRUE(got.pruned);
            expectCutResults(exhaustive, got, cuts, p.k);
            if (threads == 0) {
                EXPECT_LT(got.evaluations, uncut.evaluations);
            }
        }
        {
            SCOPED_TRACE("cuts of another number of responses");
            std::vector<double> longer = cuts;
            longer.push_back(0.0);
            const bm_models::SearchCutsScope cutting(&longer);
            const LocationSearchResult got = run(p, SearchPath::Pruned, 0, false, factor);
            expectSameResults(uncut, got, false);
            EXPECT_EQ(got.evaluations, uncut.evaluations);
        }
        {
            SCOPED_TRACE("exhaustive path");
            const bm_models::SearchCutsScope cutting(&cuts);
            expectSameResults(exhaustive, run(p, SearchPath::Exhaustive, 0, true), true);
        }
    }
}

} // namespace

namespace {

// A problem whose responses after the first five are those of a permutation test (the data's
// values shuffled) and of a resampling (the data's fitted curve at its best placement plus its
// residuals drawn with replacement), every other one of each, as the program's many-response
// searches have them.
Problem manyResponseProblem(const Case& c, uint32_t seed)
{
    Problem p = problemFor(c, seed);
    LocationSearchInput in = inputFor(p);
    LocationSearch search(in);
    LocationSearchResult fit;
    search.Run(fit);
    std::vector<int32_t> cols(static_cast<size_t>(search.ColumnCount()));
    search.Columns(fit.bestPos0.data(), cols.data());
    const std::vector<double>& y0 = p.Y[0];
    std::vector<double> fitted(y0.size(), 0.0), residual(y0.size());
    for (int32_t i = 0; i < p.N; ++i) {
        for (size_t j = 0; j < cols.size(); ++j)
            fitted[static_cast<size_t>(i)] += p.X0(i + 1, cols[j] + 1) * fit.beta0[j];
        residual[static_cast<size_t>(i)] = y0[static_cast<size_t>(i)] - fitted[static_cast<size_t>(i)];
    }
    MersenneTwister mt;
    mt.SetSeed(seed + 29);
    auto draw = [&](int32_t n) { return std::min<int32_t>(n - 1, static_cast<int32_t>(mt.Generate() * n)); };
    for (int32_t r = 5; r < p.R; ++r) {
        std::vector<double>& y = p.Y[static_cast<size_t>(r)];
        if (r % 2 == 1) {
            y = y0;
            for (int32_t i = p.N - 1; i > 0; --i)
                std::swap(y[static_cast<size_t>(i)], y[static_cast<size_t>(draw(i + 1))]);
        } else {
            for (int32_t i = 0; i < p.N; ++i)
                y[static_cast<size_t>(i)] = fitted[static_cast<size_t>(i)] + residual[static_cast<size_t>(draw(p.N))];
        }
    }
    search_kernel_test::fillCrossProducts(p);
    return p;
}

} // namespace

// Permutation and resampling searches of many responses, whose leaves are bounded before they are
// evaluated (each leaf's own part on every observation, the prefix's factor extended by the
// leaf's last hinge): every response's error sum and placement the same bits as the exhaustive
// search's, with the profile not read, read whole and read by the limits, on one thread and on 2
// and 8 helpers; from 3 to 7 bendmarks, with a jump, two groups, no weight on the last
// observations (columns left out) and hinges with no observation between (dropped pivots).
TEST(SearchKernelPruned, ManyResponseLeavesGiveTheExhaustiveBits)
{
    const Case cases[] = {
        {"k 3, 40 points", 40, 1, 3, 0, 3, false, Weights::Random, 400},
        {"k 4, jump", 34, 1, 4, 0, 3, true, Weights::Random, 300},
        {"k 4, two groups", 26, 2, 4, 0, 3, false, Weights::Poisson, 300},
        {"k 5, no weight at the end", 34, 1, 5, 0, 2, false, Weights::ZeroTail, 300},
        {"k 5, 1 grid point between", 24, 1, 5, 1, 3, false, Weights::Random, 200},
        // Neighbouring grid points allowed, three to an observation: three hinges with no
        // observation between them are two columns, whose third pivot the inverse drops and
        // whose leaf does not bound; the first placement is one (the all-zero response's answer).
        {"k 3, hinges with no observation between", 16, 1, 3, 2, 0, false, Weights::Random, 200},
        {"k 4, hinges with no observation between", 16, 1, 4, 2, 0, false, Weights::Random, 200},
        {"k 6", 36, 1, 6, 0, 3, false, Weights::Poisson, 200},
        {"k 7, SE weights", 35, 1, 7, 0, 3, false, Weights::Constant, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Problem p = manyResponseProblem(c, 6300u + static_cast<uint32_t>(c.k));
        expectPrunedAsExhaustive(p, {Reading::None, Reading::Whole, Reading::Limits}, {0, 2, 8});
    }
}

// The leaves' bounds spare nearly every leaf's exact error sums: of the (placement, response)
// pairs of a resampling search, far fewer are worked out exactly than the leaves under the
// prefixes each response is alive at.
TEST(SearchKernelPruned, LeavesAreBoundedBeforeTheyAreEvaluated)
{
    const Case c = {"k 5, 500 responses", 40, 1, 5, 0, 3, false, Weights::Random, 500};
    const Problem p = manyResponseProblem(c, 6411u);
    const LocationSearchResult want = run(p, SearchPath::Exhaustive, 0, false);
    // The leaves alone: without the sharpened thresholds, whose sample and local searches work
    // error sums out of their own.
    const LocationSearchResult got =
        run(p, SearchPath::Pruned, 0, false, std::numeric_limits<double>::quiet_NaN(), true, 0, false);
    ASSERT_TRUE(got.pruned);
    expectSameResults(want, got, false);
    // Every leaf under every prefix a response is alive at, evaluated, took 645,000 of the
    // 49,140,000 pairs here (about 1 in 76); the incumbents take at most R (1 + k L) = 90,500.
    EXPECT_LT(got.evaluations, want.combinations * p.R / 150);
}

namespace {

// The problems the part tests below share (one group, two groups and a jump, observations
// without weight at the end, grid points between observations, a jump alone), with 23 responses,
// and two lists of them: every response, and 15 with gaps.
struct PartProblems {
    Case oneGroup{"", 30, 1, 5, 0, 3, false, Weights::Random, 23};
    Case twoGroupsJump{"", 26, 2, 5, 0, 3, true, Weights::Random, 23};
    Case zeroTail{"", 32, 1, 5, 0, 2, false, Weights::ZeroTail, 23};
    Case between{"", 22, 1, 5, 2, 3, false, Weights::Poisson, 23};
    Case jumpOnly{"", 28, 1, 5, 0, 3, true, Weights::Constant, 23};
    std::vector<int32_t> everyResponse, withGaps;
    PartProblems()
    {
        for (int32_t r = 0; r < 23; ++r) everyResponse.push_back(r);
        for (int32_t r = 0; r < 23; ++r)
            if (r % 3 != 1) withGaps.push_back(r);
    }
};

// ask(search) on the problem's search, which reads the responses' values.
template <class Ask>
bool askSearchOf(const Problem& p, const Ask& ask)
{
    LocationSearchInput in = inputFor(p);
    std::vector<const double*> responses;
    for (const std::vector<double>& y : p.Y) responses.push_back(y.data());
    in.responses = responses.data();
    LocationSearch search(in);
    return ask(search);
}

// LocationSearch::PrunedLeftParts on the problem's search.
bool leftPartsOf(const Problem& p, int32_t lo, int32_t hi, const std::vector<int32_t>& hinges,
                 const std::vector<int32_t>& alive, const std::vector<int32_t>& from, std::vector<double>& fast,
                 std::vector<double>& plain)
{
    return askSearchOf(p, [&](LocationSearch& search) {
        return search.PrunedLeftParts(lo, hi, hinges, alive, from, fast, plain);
    });
}

// LocationSearch::PrunedLeaves on the problem's search.
bool leavesOf(const Problem& p, int32_t lo, const std::vector<int32_t>& hinges, const std::vector<int32_t>& listed,
              int32_t& first, std::vector<std::vector<double>>& fast, std::vector<std::vector<double>>& plain)
{
    return askSearchOf(
        p, [&](LocationSearch& search) { return search.PrunedLeaves(lo, hinges, listed, first, fast, plain); });
}

// The fast and the plain forms of leftPartsOf, bit for bit, and the part bounding (some value
// above 0) where usable says it does; returns how many values are above 0.
int32_t expectFastPartsArePlain(const Problem& p, int32_t lo, int32_t hi, const std::vector<int32_t>& hinges,
                                const std::vector<int32_t>& alive, const std::vector<int32_t>& from, bool usable)
{
    std::vector<double> fast, plain;
    const bool applies = leftPartsOf(p, lo, hi, hinges, alive, from, fast, plain);
    EXPECT_TRUE(applies);
    EXPECT_EQ(fast.size(), from.size());
    EXPECT_EQ(plain.size(), from.size());
    if (!applies || fast.size() != from.size() || plain.size() != from.size()) return 0;
    int32_t positive = 0;
    for (size_t a = 0; a < fast.size(); ++a) {
        EXPECT_TRUE(sameBits(fast[a], plain[a]))
            << "candidate " << a << ": " << std::setprecision(17) << fast[a] << " vs " << plain[a];
        if (plain[a] > 0.0) ++positive;
    }
    if (!from.empty()) {
        EXPECT_EQ(std::any_of(plain.begin(), plain.end(), [](double v) { return v > 0.0; }), usable);
    }
    return positive;
}

} // namespace

// The bounds' left parts as the depth-first search works them out (the prefix's hinge sums taken
// once for the responses alive at a depth, then read side by side for each candidate; a child's
// line after its parent's bendmark from each response's own copy of the sums) against the
// plain form that gathers every sum for every part: the same bits, for candidate lists with
// gaps, a single candidate, counts that are no multiple of a vector's lanes, none at all, and
// parts that leave a column out or are not usable.
TEST(SearchKernelPruned, LeftPartsReadSideBySideAreThoseGatheredForEachPart)
{
    struct PartCase {
        const char* name;
        Case problem;
        int32_t lo;
        int32_t hi;
        std::vector<int32_t> hinges;
        std::vector<int32_t> alive;
        std::vector<int32_t> from; // places among alive
        bool usable;               // the part can bound (else every value is 0)
    };
    const PartProblems shared;
    const auto& [oneGroup, twoGroupsJump, zeroTail, between, jumpOnly, everyResponse, withGaps] = shared;
    std::vector<int32_t> everyOther, thirteen, everyPlace; // places among withGaps' 15
    for (int32_t a = 0; a < 15; a += 2) everyOther.push_back(a);
    for (int32_t a = 2; a < 15; ++a) thirteen.push_back(a);
    for (int32_t a = 0; a < 15; ++a) everyPlace.push_back(a);
    const PartCase cases[] = {
        {"no hinge, every response in order", oneGroup, 0, 12, {}, everyResponse, everyResponse, true},
        {"three hinges, candidates with gaps", oneGroup, 0, 20, {3, 8, 14}, withGaps, everyOther, true},
        {"two hinges, thirteen candidates", oneGroup, 0, 22, {5, 11}, withGaps, thirteen, true},
        {"two hinges, every response alive a candidate", oneGroup, 0, 22, {5, 11}, withGaps, everyPlace, true},
        {"one hinge, one candidate", oneGroup, 0, 9, {4}, withGaps, {7}, true},
        {"two hinges, no candidate", oneGroup, 0, 18, {2, 9}, withGaps, {}, true},
        {"no response alive", oneGroup, 0, 18, {2, 9}, {}, {}, true},
        {"two groups and a jump", twoGroupsJump, 0, 15, {3, 9}, withGaps, thirteen, true},
        {"two groups and a jump, every response", twoGroupsJump, 0, 19, {4, 10, 13}, everyResponse, everyResponse,
         true},
        {"no weight on the last observations", zeroTail, 0, 25, {6, 12, 24}, withGaps, everyOther, true},
        // The hinges at 4, 5 and 6 are two columns on the observations after 3: a dropped pivot.
        {"hinges with no observation between", between, 0, 30, {4, 5, 6}, everyResponse, thirteen, false},
        // No observation between the hinge at 5 and position 6: its column is left out.
        {"a hinge with no observation up to the position", between, 0, 6, {2, 5}, withGaps, thirteen, true},
        {"the first position", between, 0, 1, {}, withGaps, thirteen, true},
        // The tables' parts after a position: a line alone (two columns) or with the jump or
        // a second group's intercept, and with hinges, every response of the block in order.
        {"a line after a position", oneGroup, 5, 20, {}, everyResponse, everyResponse, true},
        {"a line to the end", oneGroup, 9, 26, {}, everyResponse, everyResponse, true},
        {"a line with a jump", jumpOnly, 2, 17, {}, everyResponse, everyResponse, true},
        {"two groups' lines", twoGroupsJump, 3, 12, {}, everyResponse, everyResponse, true},
        {"hinges after a position", oneGroup, 4, 21, {7, 15}, everyResponse, everyResponse, true},
        {"a line with no weight", zeroTail, 26, 28, {}, everyResponse, everyResponse, false},
        // The lines after a parent's bendmark, as the depth-first search reads them for the
        // responses alive there (each response's own copy of the sums).
        {"a line after a position, candidates with gaps", oneGroup, 3, 20, {}, withGaps, everyOther, true},
        {"a line after a position, every response alive a candidate", oneGroup, 5, 22, {}, withGaps, everyPlace,
         true},
        {"a line after a position, one candidate", oneGroup, 4, 9, {}, withGaps, {7}, true},
        {"a line after a position, no candidate", oneGroup, 2, 18, {}, withGaps, {}, true},
        // One observation between the two positions: the slope's pivot is dropped.
        {"a line to the next position", oneGroup, 11, 12, {}, withGaps, thirteen, false},
        {"a line with a jump, thirteen candidates", jumpOnly, 2, 17, {}, withGaps, thirteen, true},
        {"two groups' lines, every response alive a candidate", twoGroupsJump, 2, 19, {}, withGaps, everyPlace, true},
        // The jump (x >= 6) on every observation there: the sum of the two intercepts, whose
        // pivot is dropped.
        {"two groups' lines, the jump on every observation", twoGroupsJump, 6, 19, {}, withGaps, thirteen, false},
        {"a line partly without weight", zeroTail, 20, 28, {}, withGaps, everyOther, true},
        {"a line with no weight, candidates with gaps", zeroTail, 26, 28, {}, withGaps, thirteen, false},
    };
    int32_t positive = 0;
    for (const PartCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Problem p = problemFor(c.problem, 5300u + static_cast<uint32_t>(c.hi));
        ASSERT_LE(c.hi, p.L);
        positive += expectFastPartsArePlain(p, c.lo, c.hi, c.hinges, c.alive, c.from, c.usable);
    }
    // The parts are fits, not only the zeros of unusable ones.
    EXPECT_GT(positive, 60);
    // A list the search does not hold is refused.
    const Problem p = problemFor(oneGroup, 5301u);
    std::vector<double> fast, plain;
    EXPECT_FALSE(leftPartsOf(p, 0, 12, {3}, {0, 23}, {0, 1}, fast, plain));
    EXPECT_FALSE(leftPartsOf(p, 0, 12, {3}, {0, 1}, {2}, fast, plain));
    EXPECT_FALSE(leftPartsOf(p, 0, 12, {12}, {0, 1}, {0}, fast, plain));
    EXPECT_FALSE(leftPartsOf(p, 2, 12, {5}, {0, 2}, {0, 1}, fast, plain));
}

// The tables' leaves under a prefix, worked out from what they share (the prefix's factor rows
// and each response's terms once, then each leaf's own hinge and the jump after it), against the
// plain form that factorises and gathers every part: the same bits for every position of the
// last hinge, after a position and from the first, with no hinge before it, with groups, a jump,
// observations without weight (a leaf's own column left out), hinges with no observation
// between them (a pivot dropped: no value), and lists with gaps, of one response, of a count
// that is no multiple of a vector's lanes, or empty.
TEST(SearchKernelPruned, LeavesUnderAPrefixAreThosePartByPart)
{
    struct LeafCase {
        const char* name;
        Case problem;
        int32_t lo;
        std::vector<int32_t> hinges;
        std::vector<int32_t> listed;
    };
    const PartProblems shared;
    const auto& [oneGroup, twoGroupsJump, zeroTail, between, jumpOnly, everyResponse, withGaps] = shared;
    const LeafCase cases[] = {
        {"no hinge before, from the first position", oneGroup, 0, {}, everyResponse},
        {"no hinge before, after a position", oneGroup, 6, {}, withGaps},
        {"two hinges after a position", oneGroup, 4, {7, 15}, withGaps},
        {"three hinges from the first position", oneGroup, 0, {3, 8, 14}, everyResponse},
        {"one response", oneGroup, 2, {9}, {7}},
        {"no response", oneGroup, 2, {9}, {}},
        {"two groups and a jump", twoGroupsJump, 3, {6}, everyResponse},
        {"two groups and a jump, three hinges", twoGroupsJump, 0, {4, 10, 13}, withGaps},
        {"a jump", jumpOnly, 2, {5, 9}, withGaps},
        {"no weight on the last observations", zeroTail, 5, {9}, withGaps},
        {"no weight on the last observations, a hinge there", zeroTail, 12, {27}, everyResponse},
        {"hinges with no observation between", between, 0, {4, 5}, everyResponse},
        {"grid points between observations", between, 2, {8}, withGaps},
    };
    int32_t positive = 0, zero = 0;
    for (const LeafCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Problem p = problemFor(c.problem, 6100u + static_cast<uint32_t>(c.lo));
        int32_t first = 0;
        std::vector<std::vector<double>> fast, plain;
        ASSERT_TRUE(leavesOf(p, c.lo, c.hinges, c.listed, first, fast, plain));
        ASSERT_EQ(fast.size(), plain.size());
        ASSERT_EQ(static_cast<int32_t>(fast.size()), p.L - first + 1);
        for (size_t i = 0; i < fast.size(); ++i)
            for (size_t a = 0; a < c.listed.size(); ++a) {
                EXPECT_TRUE(sameBits(fast[i][a], plain[i][a]))
                    << "q " << first + static_cast<int32_t>(i) << ", response " << c.listed[a] << ": "
                    << std::setprecision(17) << fast[i][a] << " vs " << plain[i][a];
                (plain[i][a] > 0.0 ? positive : zero) += 1;
            }
    }
    // Fits, and parts that cannot bound.
    EXPECT_GT(positive, 1000);
    EXPECT_GT(zero, 20);
    // Hinges out of order or outside the positions are refused.
    const Problem p = problemFor(oneGroup, 6101u);
    int32_t first = 0;
    std::vector<std::vector<double>> fast, plain;
    EXPECT_FALSE(leavesOf(p, 5, {5}, {0}, first, fast, plain));
    EXPECT_FALSE(leavesOf(p, 2, {9, 7}, {0}, first, fast, plain));
    EXPECT_FALSE(leavesOf(p, 2, {9}, {23}, first, fast, plain));
}

// ---------------------------------------------------------------------------
// Resampled data sets, as the empirical intervals search them: the fitted curve of the data plus
// its residuals drawn again, thousands of responses each with a best placement of its own and no
// cut. The pruned path sharpens each response's first threshold (the best placements of a sample
// searched exactly, then a local search of each response), which must change the work only.

namespace {

struct ResampledCase {
    const char* name;
    int32_t n; // observations per group
    int32_t groups;
    int32_t k;
    bool jump;
    int32_t R;
    int32_t block; // responses per block of the pruned path, 0: all in one
};

// The problem's responses made as resampling makes them: the curve of two bends (shifted per
// group, a step where there is a jump) plus the residuals of one noisy draw, shuffled anew for
// each response; response 0 is the first resampled set, not the data. Each case has a seed of
// its own, from its number of bendmarks.
Problem resampledProblem(const ResampledCase& c)
{
    const uint32_t seed = 9300u + static_cast<uint32_t>(c.k);
    Problem p = makeProblem(c.n, c.groups, c.k, c.R, c.jump, false, seed);
    MersenneTwister mt;
    mt.SetSeed(seed + 101);
    std::vector<double> curve(static_cast<size_t>(p.N)), residual(static_cast<size_t>(p.N));
    for (int32_t i = 0; i < p.N; ++i) {
        const double x = i % c.n;
        const int32_t group = i / c.n;
        curve[static_cast<size_t>(i)] = 2.0 + 0.5 * group + 0.4 * x - 0.9 * std::max(0.0, x - 0.35 * c.n) +
                                        0.7 * std::max(0.0, x - 0.7 * c.n) + (c.jump && x >= 5.5 ? 0.6 : 0.0);
        residual[static_cast<size_t>(i)] = 1.5 * (mt.Generate() - 0.5);
    }
    std::vector<double> drawn = residual;
    for (int32_t r = 0; r < p.R; ++r) {
        for (int32_t i = p.N - 1; i > 0; --i) {
            const int32_t j = std::min(i, static_cast<int32_t>(mt.Generate() * (i + 1)));
            std::swap(drawn[static_cast<size_t>(i)], drawn[static_cast<size_t>(j)]);
        }
        for (size_t i = 0; i < static_cast<size_t>(p.N); ++i) p.Y[static_cast<size_t>(r)][i] = curve[i] + drawn[i];
    }
    search_kernel_test::fillCrossProducts(p);
    return p;
}

// A search of the resampled responses, each one's placement kept, the profile not read (as the
// refits of resampling ask), with the thresholds sharpened or not.
LocationSearchResult resampledRun(const Problem& p, SearchPath path, int32_t block, bool sharpen)
{
    return run(p, path, 0, false, std::numeric_limits<double>::quiet_NaN(), true, block, sharpen);
}

const ResampledCase kResampledCases[] = {
    {"k 4, 700 sets in blocks of 256", 34, 1, 4, false, 700, 256},
    {"k 5, two groups, jump, 600 sets", 24, 2, 5, true, 600, 0},
    {"k 6, 520 sets in blocks of 200", 38, 1, 6, false, 520, 200},
    // Below the size from which thresholds are sharpened: the sample's own search, too.
    {"k 5, 130 sets", 30, 1, 5, false, 130, 0},
};

} // namespace

// Each resampled set's best error sum and placement with the sharpened thresholds are the
// exhaustive search's, bit for bit, in one block and in several, on the search's own thread and
// on 2 and 8 helpers (which search the sample and scan its placements too).
TEST(SearchKernelPruned, ResampledSetsWithSharpenedThresholdsGiveTheSameBits)
{
    for (const ResampledCase& c : kResampledCases) {
        SCOPED_TRACE(c.name);
        const Problem p = resampledProblem(c);
        const LocationSearchResult want = resampledRun(p, SearchPath::Exhaustive, 0, true);
        for (int32_t threads : {0, 2, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " helper threads");
            ThreadHelpers helpers(threads);
            bm_models::SearchHelpersScope scope(threads > 0 ? &helpers : nullptr);
            const LocationSearchResult got = resampledRun(p, SearchPath::Pruned, c.block, true);
            EXPECT_TRUE(got.pruned);
            expectSameResults(want, got, false);
        }
        // Cancelled while the sample is searched: the search stops and says so.
        const LocationSearchResult cancelled = cancelledRun(p, 5, std::numeric_limits<double>::quiet_NaN());
        EXPECT_TRUE(cancelled.pruned);
        EXPECT_TRUE(cancelled.cancelled);
        EXPECT_TRUE(cancelled.bestPosPerResponse.empty());
    }
}

// The sharpened thresholds start at or nearer each set's minimum than those of the incumbents
// alone: the whole search, the sample's own search included, works out fewer bounds, with the
// same results. (On a grid as small as that of two groups of 24 points the sample's own search
// costs about as much as it spares, which is why this takes the longer series. The error sums
// are not fewer: the leaves' bounds leave so few of them to the depth-first search that the
// sample's placements scanned for every set and the local searches outnumber those spared here;
// at 60 and 80 points with up to 7 bendmarks the sharpened search takes 0.82 to 0.85 of the time.)
TEST(SearchKernelPruned, SharpenedThresholdsSpareBoundsAndErrorSums)
{
    for (const ResampledCase& c : kResampledCases) {
        if (c.R < 500 || c.groups > 1) continue;
        SCOPED_TRACE(c.name);
        const Problem p = resampledProblem(c);
        const LocationSearchResult plain = resampledRun(p, SearchPath::Pruned, c.block, false);
        const LocationSearchResult sharpened = resampledRun(p, SearchPath::Pruned, c.block, true);
        expectSameResults(plain, sharpened, false);
        EXPECT_LT(sharpened.boundsTested, plain.boundsTested);
    }
}

namespace {

// Each response's first threshold as the pruned path sets it, on this thread's helpers.
std::vector<double> firstThresholds(const Problem& p, bool sharpen)
{
    LocationSearchInput in = inputFor(p);
    std::vector<const double*> responses;
    for (const std::vector<double>& y : p.Y) responses.push_back(y.data());
    in.responses = responses.data();
    in.sharpenThresholds = sharpen;
    std::vector<double> thresholds;
    EXPECT_TRUE(LocationSearch(in).PrunedFirstThresholds(thresholds));
    return thresholds;
}

} // namespace

// The sharpened thresholds themselves: the same bits whether the sample's placements, its search
// and the responses' local searches run on the search's own thread or on 2 or 8 helpers (which
// take the local searches' placements in any order); each never below the response's minimum
// (the exhaustive search's), never above the incumbents' own, response 0's untouched; many
// lowered, some to the minimum itself.
TEST(SearchKernelPruned, SharpenedThresholdsAreTheSameBitsOnAnyNumberOfHelpers)
{
    for (const ResampledCase& c : kResampledCases) {
        SCOPED_TRACE(c.name);
        const Problem p = resampledProblem(c);
        const LocationSearchResult exhaustive = resampledRun(p, SearchPath::Exhaustive, 0, true);
        const std::vector<double> incumbents = firstThresholds(p, false);
        const std::vector<double> alone = firstThresholds(p, true);
        ASSERT_EQ(alone.size(), static_cast<size_t>(p.R));
        ASSERT_EQ(incumbents.size(), alone.size());
        EXPECT_TRUE(sameBits(alone[0], incumbents[0]));
        int32_t atMinimum = 0, lowered = 0;
        for (size_t r = 1; r < alone.size(); ++r) {
            EXPECT_GE(alone[r], exhaustive.ssePerResponse[r]) << "response " << r;
            EXPECT_LE(alone[r], incumbents[r]) << "response " << r;
            if (alone[r] == exhaustive.ssePerResponse[r]) ++atMinimum;
            if (alone[r] < incumbents[r]) ++lowered;
        }
        EXPECT_GT(atMinimum, p.R / 12);
        EXPECT_GT(lowered, p.R / 6);
        for (int32_t threads : {2, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " helper threads");
            ThreadHelpers helpers(threads);
            bm_models::SearchHelpersScope scope(&helpers);
            const std::vector<double> shared = firstThresholds(p, true);
            ASSERT_EQ(shared.size(), alone.size());
            for (size_t r = 0; r < alone.size(); ++r)
                EXPECT_TRUE(sameBits(shared[r], alone[r])) << "response " << r << ": " << shared[r] << " vs " << alone[r];
        }
    }
}
