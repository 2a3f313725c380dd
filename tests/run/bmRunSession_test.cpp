// Whole runs through the engine: several by-groups of real sessions into output files, in by-group order on any number of threads.
#include "run/bmCalculationHandler.h"

#include "run/bmByGroupPreparation.h"

#include "results/bmCalcData.h"
#include "results/bmCalcDataHandler.h"
#include "results/bmTable.h"
#include "foundation/BmFormat.h"
#include "engine/bmCalculator.h"
#include "tests/run/RunTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <iomanip>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using S = bmSession;

using bm_test::ReadAll;
using run_test::TempDir;

// Drives whole runs from a generated input file through verification and ExecuteThreaded to an
// output file, which is opened again and checked. The input comes from formulas, so a test can
// recompute what each stored by-group must hold. The central rule is that 1, 2 and 8 threads give
// the same bytes: the first run sets the reference and the others are compared with it. Further
// tests replace the fitting step, cancel through the tracker or damage the input, and check that
// the run leaves no results in the shared registry.
constexpr int kYears = 12;
constexpr int kGroups = 4;
// Used both for the session's rate setting and for the expected rates, so the two can't drift
// apart.
constexpr double kPerN = 100000.0;

// The value of by-group g (1-based) in year 2000 + t: a bend after 2005, a
// fixed wiggle, distinct per group so that every stored cohort shows where it
// came from. Counts are whole numbers.
double valueOf(int g, int t)
{
    const double slope = t < 6 ? 0.05 * g : -0.04 * g;
    // The second part starts from the level the first would reach at t = 6, so the trend bends
    // without a jump. For g = 1 and t = 8 the level is 0.05 * 6 - 0.04 * 2 = 0.22.
    const double level = t < 6 ? 0.05 * g * t : 0.05 * g * 6 + slope * (t - 6);
    // For g = 1 and t = 0 this is 100 + 3 sin(1), about 102.5, rounded to 103. The wiggle keeps
    // the fits from being exact.
    return std::round(100.0 * g * std::exp(level) + 3.0 * std::sin(1.3 * t + g));
}
// For g = 3 and t = 2 this is 53020. It differs by by-group and by year, so a rate built with the
// wrong population would show.
double populationOf(int g, int t) { return 50000.0 + 1000.0 * g + 10.0 * t; }
// Runs from 1.0 to 2.1 over the twelve years and is never 0; the faulty value is put in by
// dataText alone.
double seOf(int t) { return 1.0 + 0.1 * t; }

// Decides both how dataText fills the last column and how configure reads it, so a test has to
// give the two the same kind.
enum class Kind { LogLinearSE, PoissonCounts };

// grp,year,value,second: value is a rate with its standard error (second) or a
// count with its population (second). By-group 2 is faulty: a standard error
// or a population of 0 in its last year.
std::string dataText(Kind kind, int nGroups = kGroups)
{
    std::string s = "grp,year,value,second\n";
    for (int g = 1; g <= nGroups; ++g)
        for (int t = 0; t < kYears; ++t) {
            double second = kind == Kind::LogLinearSE ? seOf(t) : populationOf(g, t);
            // Only the last year is spoilt, so the by-group becomes usable again when the last
            // point is excluded.
            if (g == 2 && t == kYears - 1) second = 0.0;
            // 17 significant digits bring a double back unchanged from text, so the tests can
            // compare stored data with the formulas almost to the last bit.
            s += BmFormatText("%d,%d,%.17g,%.17g\n", g, 2000 + t, valueOf(g, t), second);
        }
    return s;
}

// nGroups must be the number written by dataText. The columns and the error model are still open
// after this call; configure sets them.
void baseSession(bmSession& s, const std::string& file, int nGroups = kGroups)
{
    run_test::SmallTrendSession(s, file, nGroups, kYears);
    s.SetInt(S::RATES_PER_N, static_cast<int32_t>(kPerN));
}

void configure(bmSession& s, Kind kind)
{
    // Column positions count from 1: the value is the third column and the second quantity the
    // fourth.
    s.SetBMVarPosition(S::VAR_RESPONSE, 3);
    if (kind == Kind::LogLinearSE) {
        s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);
        s.SetBool(S::LOG_LINEAR, true);
        s.SetInt(S::DEP_VAR_TYPE, S::DEP_OTHER);
        s.SetBMVarPosition(S::VAR_STD_ERROR, 4);
    } else {
        // Counts are modelled without the logarithm and get their weights from the Poisson
        // assumption, so the fourth column is registered as population and no standard error is
        // named.
        s.SetInt(S::HETER_ERRORS, S::HETER_POISSON);
        s.SetBool(S::LOG_LINEAR, false);
        s.SetInt(S::DEP_VAR_TYPE, S::DEP_COUNT);
        s.SetBMVarPosition(S::VAR_POPULATION, 4);
    }
}

// What a test needs after the handler is gone: the return value, the run's id for looking into the
// registry, and the whole output file for byte comparison.
struct RunResult {
    bool bReturned = false;
    uint32_t lRunId = 0;
    std::string sBytes;
};

RunResult runOnce(const bmSession& session, const std::string& out, int16_t nThreads,
            std::shared_ptr<bmCohortFitter> pFitter = nullptr, bmMultiProgressTracker* pTracker = nullptr)
{
    // The thread count is set on a copy, so the caller's session stays as it was and can serve the
    // next run. The copy is declared before the handler because the handler is given its address
    // and must not outlive it.
    bmSession s(session);
    s.SetNumCores(nThreads);
    bmCalculationHandler h(&s);
    h.Verify(true);
    bmMultiProgressTracker own;
    // A caller's tracker takes the place of the local one when the test wants to cancel the run or
    // look at its progress afterwards.
    bmMultiProgressTracker& tracker = pTracker != nullptr ? *pTracker : own;
    run_test::PrepareRun(h, tracker, pFitter);
    RunResult r;
    r.bReturned = h.ExecuteThreaded(out.c_str(), &tracker);
    r.lRunId = h.GetRunId();
    // Read only after ExecuteThreaded has returned, when the run has finished with the file.
    r.sBytes = ReadAll(out);
    return r;
}

void expectRelative(double expected, double computed, double tol)
{
    // Relative for values above 1 in size and absolute below that: with tol 1e-12 an expected 200
    // may be off by 2e-10, an expected 0.01 by 1e-12.
    EXPECT_LE(std::fabs(computed - expected), tol * std::max(1.0, std::fabs(expected)))
        << std::setprecision(17) << "expected " << expected << " computed " << computed;
}

// The observed column of model 0's graph is the by-group's own data.
void expectCohortData(const bmCalcData& r, int g, Kind kind, int nRows)
{
    ASSERT_GE(r.GetNumModels(), 1);
    const Matrix& graph = r.GetModel(0).GetGraphMatrix();
    // Checked before the loop, which would otherwise index past the last row. The matrix counts
    // rows and columns from 1, with the year in column 1 and the observed value in column 2.
    ASSERT_EQ(graph.Nrows(), nRows);
    for (int t = 0; t < nRows; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(graph(t + 1, 1), 2000.0 + t);
        const double v = valueOf(g, t);
        // Counts are stored as rates: by-group 1 in 2000 has 103 / 51000 * 100000, about 201.96.
        expectRelative(kind == Kind::LogLinearSE ? v : v / populationOf(g, t) * kPerN, graph(t + 1, 2), 1e-12);
    }
}

TEST(bmRunSession, EngineRunsInByGroupOrderGiveIdenticalFilesOnOneTwoAndEightThreads)
{
    TempDir dir;
    struct Case {
        const char* sName;
        // Names the input, starts the names of the output files and also selects the extra
        // settings of the empirical-quantile case, so it has to be unique in the table.
        const char* sFile;
        Kind kind;
        int32_t iMethod;
        // Looked for as a part of the stored description of by-group 2, so the rest of that
        // wording may change.
        const char* sFault;
    } cases[] = {
        {"log-linear with standard errors, plain", "se.csv", Kind::LogLinearSE, S::METHOD_GRID_SEARCH,
         "weight variable <= 0"},
        {"log-linear with standard errors, gzip", "se.csv.gz", Kind::LogLinearSE, S::METHOD_GRID_SEARCH,
         "weight variable <= 0"},
        {"Poisson counts with population", "counts.csv", Kind::PoissonCounts, S::METHOD_GRID_SEARCH, "<= 0"},
        {"Hudson's method", "hudson.csv", Kind::LogLinearSE, S::METHOD_HUDSON, "weight variable <= 0"},
        // The seeds vary by cohort: they must follow the by-group, not the
        // task that happened to read it.
        {"empirical-quantile intervals, varying seeds", "empq.csv", Kind::LogLinearSE, S::METHOD_GRID_SEARCH,
         "weight variable <= 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        // Built anew for each case, since the settings of one error model or method would
        // otherwise carry over into the next.
        bmSession s;
        baseSession(s, dir.Write(c.sFile, dataText(c.kind)));
        configure(s, c.kind);
        s.SetInt(S::FIT_METHOD, c.iMethod);
        if (std::string(c.sFile) == "empq.csv") {
            s.SetInt(S::AAPC_CI_METHOD, S::CI_EMPIRICAL_QUANTILE);
            s.SetInt(S::EMPQ_SEED_TYPE, S::EMPQ_VARYING_SEED);
            s.SetInt(S::NUM_RESAMPLES, 200);
        }
        std::string first;
        // One thread comes first and so provides the reference bytes; its file is also the one
        // opened below.
        for (int16_t nThreads : {1, 2, 8}) {
            SCOPED_TRACE(nThreads);
            const std::string out = dir.Path(std::string(c.sFile) + std::to_string(nThreads) + ".bmo");
            const RunResult r = runOnce(s, out, nThreads);
            // The faulty by-group 2 does not make the run fail; it is stored as unusable and the
            // others go on.
            EXPECT_TRUE(r.bReturned);
            // Once the run is over, no result may be left in the shared registry under its id.
            EXPECT_EQ(ResultRegistry::Instance().CountRun(r.lRunId), 0);
            // An empty string means that no reference has been taken yet.
            if (first.empty()) first = r.sBytes;
            else EXPECT_TRUE(r.sBytes == first) << "the files of 1 and " << nThreads << " threads differ";
        }
        bmCalcHandler reader(dir.Path(std::string(c.sFile) + "1.bmo").c_str(), nullptr);
        ASSERT_EQ(reader.GetNumBaseCohorts(), kGroups);
        for (int g = 1; g <= kGroups; ++g) {
            SCOPED_TRACE(g);
            bmCalcData r;
            // The reader counts by-groups from 0, while the formulas and labels count from 1.
            reader.GetCohortCalcData(g - 1, &r);
            const BmVector<BmString> label = r.GetCohortLabel();
            // The count is unsigned, so an empty label would make the index in the next check wrap
            // round to a huge number.
            ASSERT_GE(label.GetNumElements(), 1u);
            EXPECT_STREQ(label.GetElement(label.GetNumElements() - 1).GetCString(),
                         ("Group " + std::to_string(g)).c_str());
            if (g == 2) {
                EXPECT_FALSE(r.GetIsThisAGoodCohort());
                EXPECT_NE(std::string(r.GetCohortBadDescriptionUnmarked()).find(c.sFault), std::string::npos)
                    << r.GetCohortBadDescriptionUnmarked();
                continue;
            }
            EXPECT_TRUE(r.GetIsThisAGoodCohort()) << r.GetCohortBadDescriptionUnmarked();
            EXPECT_GE(r.GetBestFit(), 0);
            EXPECT_LE(r.GetBestFit(), 1);
            expectCohortData(r, g, c.kind, kYears);
        }
    }
}

} // namespace

namespace {

// The engine's grid-search selection, except for one cohort whose fit fails.
class FailingEngine : public bmCohortFitter {
public:
    // iFail is a 0-based cohort index: 2 stands for the by-group labelled "Group 3".
    explicit FailingEngine(int32_t iFail) : m_iFail(iFail) {}
    void FitCohort(bmCalculator&, std::unique_ptr<bmCalcData> pResult, bmBackgroundProgressTrackerWithBar*,
                   bmCalcDataHandler*, int32_t iCohort, int32_t, const EngineEntry& fnEngine) override
    {
        // Thrown before pResult is passed on, so the unique_ptr frees the result here. The test
        // expects this message as the stored description of the cohort.
        if (iCohort == m_iFail) BmException::Generate("Singular design in the engine.", "test");
        fnEngine(std::move(pResult));
    }

private:
    int32_t m_iFail;
};

} // namespace

TEST(bmRunSession, ComparisonsFollowAllCohortsAndTreatEngineFailuresAsInvalid)
{
    TempDir dir;
    bmSession s;
    baseSession(s, dir.Write("pairs.csv", dataText(Kind::LogLinearSE)));
    configure(s, Kind::LogLinearSE);
    s.SetInt(S::COMPARISON_TYPE, S::COMPARE_PAIRWISE);
    s.SetInt(S::PAIRWISE_PERMUTATIONS, 9);
    // By-group 2 is refused by the reader; by-group 3 fails in the engine.
    auto pEngine = std::make_shared<FailingEngine>(2);
    std::string first;
    for (int16_t nThreads : {1, 2, 8}) {
        SCOPED_TRACE(nThreads);
        const std::string out = dir.Path("pairs" + std::to_string(nThreads) + ".bmo");
        const RunResult r = runOnce(s, out, nThreads, pEngine);
        // Two unusable cohorts out of four still make a completed run.
        EXPECT_TRUE(r.bReturned);
        if (first.empty()) first = r.sBytes;
        else EXPECT_TRUE(r.sBytes == first) << "the files of 1 and " << nThreads << " threads differ";
    }
    bmCalcHandler reader(dir.Path("pairs1.bmo").c_str(), nullptr);
    ASSERT_EQ(reader.GetNumBaseCohorts(), kGroups);
    const int K = reader.GetCombos().GetNumComparisons();
    // Every pair of the four by-groups.
    ASSERT_EQ(K, 6);
    ASSERT_EQ(reader.GetNumComparisonOffsets(), K);
    // The furthest cohort block, since cohort offsets need not rise with the index for this check
    // to work.
    int32_t lLastCohort = 0;
    for (int g = 0; g < kGroups; ++g) lLastCohort = std::max(lLastCohort, reader.GetCohortOffset(g));
    bmCalcData failed;
    reader.GetCohortCalcData(2, &failed);
    EXPECT_FALSE(failed.GetIsThisAGoodCohort());
    EXPECT_STREQ(failed.GetCohortBadDescriptionUnmarked(), "Singular design in the engine.");
    int nGood = 0;
    for (int j = 0; j < K; ++j) {
        SCOPED_TRACE(j);
        // Every comparison block lies after every cohort block.
        EXPECT_GT(reader.GetComparisonOffset(j), lLastCohort);
        // The pair holds 0-based cohort indices. 1 is the by-group with the zero standard error
        // and 2 the one that fails in the engine, so a pair with either must be stored as invalid.
        const BmVector<int> pair = reader.GetCombos().GetComparison(j);
        const bool bValid = pair.GetElement(0) != 1 && pair.GetElement(0) != 2 && pair.GetElement(1) != 1 &&
                            pair.GetElement(1) != 2;
        bmCalcData d;
        reader.GetComparisonCalcData(j, &d);
        if (bValid) {
            ++nGood;
            EXPECT_TRUE(d.GetIsThisAGoodCohort()) << d.GetCohortBadDescriptionUnmarked();
            EXPECT_GE(d.GetNumModels(), 1);
        } else {
            EXPECT_FALSE(d.GetIsThisAGoodCohort());
            EXPECT_STREQ(d.GetCohortBadDescriptionUnmarked(), "One or more of the comparison cohorts is invalid.");
        }
    }
    // Of the six pairs among 0 to 3 only (0, 3) avoids both 1 and 2. The count also shows that a
    // comparison was really computed.
    EXPECT_EQ(nGood, 1);
}

namespace {

// Records the process texts of a run and cancels it when a text begins with the trigger,
// as the window's Cancel would at that moment.
class CancellingTracker : public bmMultiProgressTracker {
public:
    explicit CancellingTracker(std::string trigger) : m_trigger(std::move(trigger)) {}
    // The run may set texts from several threads, so the list is guarded by a mutex. The base
    // class stores the text first, before that lock is taken.
    void SetProcessText(const char* text) override
    {
        bmMultiProgressTracker::SetProcessText(text);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts.emplace_back(text != nullptr ? text : "");
        // rfind with position 0 tests only the start of the text. The flag is set inside this
        // call, so it is already up when the run goes on after setting the text.
        if (m_texts.back().rfind(m_trigger, 0) == 0) SetIsCancelled(true);
    }
    std::vector<std::string> Texts() const
    {
        // Hands out a copy made under the lock, so the caller can walk through it while texts are
        // still being added.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }

private:
    std::string m_trigger;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

// Counts texts by their beginning, because the rest holds by-group numbers that change from one to
// the next.
size_t countStarting(const std::vector<std::string>& texts, const char* prefix)
{
    return static_cast<size_t>(std::count_if(texts.begin(), texts.end(), [prefix](const std::string& t) {
        return t.rfind(prefix, 0) == 0;
    }));
}

} // namespace

// A Cancel half-way through reading the by-groups again, or during the first pair of the
// comparison pass, ends the run there: no further group is read, no further pair is
// computed, and the output file gets no offset table, so that nothing can open it as a
// complete output (the run's window then deletes it).
TEST(bmRunSession, CancelWhileReadingForTheComparisonsOrComparingStopsThereAndCompletesNoFile)
{
    struct Case {
        const char* trigger;
        // For the first trigger the reading stops with by-group 2, so two texts and no pair. The
        // second fires only after all four by-groups have been read, in the first pair.
        size_t groupsRead;   // "Reading Data By-group k of 4" texts
        size_t pairsStarted;
        const char* lastText;
    };
    const Case cases[] = {
        {"Reading Data By-group 2 of", 2, 0, "Reading Data By-group 2 of 4"},
        {"Processing comparison between By-group", kGroups, 1, "Canceling..."},
    };
    TempDir dir;
    bmSession s;
    baseSession(s, dir.Write("pairs.csv", dataText(Kind::LogLinearSE)));
    configure(s, Kind::LogLinearSE);
    s.SetInt(S::COMPARISON_TYPE, S::COMPARE_PAIRWISE);
    s.SetInt(S::PAIRWISE_PERMUTATIONS, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        // Each case needs its own tracker, as the cancel flag and the recorded texts of the last
        // one would spoil the counts.
        CancellingTracker tracker(c.trigger);
        const std::string out = dir.Path("cancelled.bmo");
        runOnce(s, out, 2, nullptr, &tracker);
        const std::vector<std::string> texts = tracker.Texts();
        EXPECT_TRUE(tracker.GetIsCancelled());
        // Shows that the cancel came in the comparison phase and not in the first pass over the
        // cohorts, and that this phase was entered once only.
        ASSERT_EQ(countStarting(texts, "Reading By-group Data For Comparison Analysis"), 1u);
        EXPECT_EQ(countStarting(texts, "Reading Data By-group "), c.groupsRead);
        EXPECT_EQ(countStarting(texts, "Processing comparison between By-group "), c.pairsStarted);
        EXPECT_EQ(texts.back(), c.lastText);
        // Opening the file must throw, which shows that a cancelled run can't be taken for a
        // finished one.
        EXPECT_THROW(bmCalcHandler(out.c_str(), nullptr), BmException);
    }
}

TEST(bmRunSession, ExcludedLastPointIsLeftOutOnceOnTheWayToTheEngine)
{
    // The reader drops the excluded record, the preparation sizes the arrays
    // one row short and the calculator's count is taken down once: the fit
    // sees exactly the first n - 1 years.
    TempDir dir;
    bmSession s;
    baseSession(s, dir.Write("excl.csv", dataText(Kind::LogLinearSE)));
    configure(s, Kind::LogLinearSE);
    s.SetBool(S::EXCLUDE_LAST_POINT, true);
    const RunResult r = runOnce(s, dir.Path("excl.bmo"), 2);
    EXPECT_TRUE(r.bReturned);
    bmCalcHandler reader(dir.Path("excl.bmo").c_str(), nullptr);
    ASSERT_EQ(reader.GetNumBaseCohorts(), kGroups);
    for (int g : {1, 3, 4}) {
        SCOPED_TRACE(g);
        bmCalcData d;
        reader.GetCohortCalcData(g - 1, &d);
        // By-group 2's zero standard error was in the excluded year: it is usable now.
        ASSERT_TRUE(d.GetIsThisAGoodCohort()) << d.GetCohortBadDescriptionUnmarked();
        // Eleven observations of twelve. Taking the last point off twice would give ten, and not
        // at all would give twelve.
        EXPECT_EQ(d.GetModel(0).GetNObs(), kYears - 1);
        expectCohortData(d, g, Kind::LogLinearSE, kYears - 1);
    }
}

namespace {

constexpr int kAgeGroups = 4;

// grp,year,age,count,pop,stdpop: by-group g's age groups 1 and 2 grow, 3 and 4
// fall, at rates that differ by by-group.
std::string clusterDataText(int nGroups)
{
    // Lines are ordered by by-group, then year, then age, so each year is a block of four lines
    // and the last data point is such a block.
    std::string s = "grp,year,age,count,pop,stdpop\n";
    for (int g = 1; g <= nGroups; ++g)
        for (int t = 0; t < kYears; ++t)
            for (int a = 1; a <= kAgeGroups; ++a) {
                // For by-group 1 the ages 1 and 2 grow by 0.05 a year and the ages 3 and 4 fall by
                // 0.04. The opposite signs are what gives two clusters in each by-group.
                const double growth = a <= 2 ? 0.04 + 0.01 * g : -0.03 - 0.01 * g;
                const double pop = 20000.0 + 5000.0 * a;
                const double rate = 50.0 * a * std::exp(growth * t + 0.03 * std::sin(1.3 * t + 0.7 * a + g));
                // The count is the rate times population per 100000, as a whole number. By-group
                // 1, age 1 in 2000 has a rate of about 51.5 and a population of 25000, which gives
                // 12.9 and is written as 13.
                s += BmFormatText("%d,%d,%d,%.0f,%.0f,%.0f\n", g, 2000 + t, a, std::round(rate * pop / kPerN), pop,
                                  1000.0 * a);
            }
    return s;
}

void clusterSession(bmSession& s, const std::string& file, int nGroups)
{
    // The base settings come first, because the column positions and options set below replace
    // some of them.
    baseSession(s, file, nGroups);
    s.SetBMVarPosition(S::VAR_ADJUSTMENT, 3);
    // The count column serves as the response as well as the count; the rate itself is calculated
    // from count, population and standard population.
    s.SetBMVarPosition(S::VAR_RESPONSE, 4);
    s.SetBMVarPosition(S::VAR_COUNT, 4);
    s.SetBMVarPosition(S::VAR_POPULATION, 5);
    s.SetBMVarPosition(S::VAR_STD_POPULATION, 6);
    BmFormat ages;
    ages.SetDataType('I');
    for (int a = 1; a <= kAgeGroups; ++a)
        ages.AddLine(std::to_string(a).c_str(), ("Ages " + std::to_string(a)).c_str(), -1);
    // The variable index counts from 0, so 2 is the age column, which has position 3 above.
    s.GetVar(2)->SetFormat(&ages);
    s.SetBool(S::DEP_VAR_CALCULATED, true);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_AGE_ADJUSTED_RATE);
    s.SetInt(S::COMPARISON_TYPE, S::COMPARE_CLUSTER);
    s.SetBool(S::LOG_LINEAR, true);
    s.SetInt(S::HETER_ERRORS, S::HETER_CONSTANT);
    // No bends are allowed, which suits data where each age group keeps one growth rate over all
    // years.
    s.SetInt(S::MAX_BENDMARKS, 0);
    s.SetInt(S::MODEL_SELECTION, S::SEL_BIC);
    s.SetInt(S::NUM_PERMUTATIONS, 9);
    s.SetInt(S::CLUSTER_METHOD, S::CLUSTER_BIC);
    s.SetInt(S::CLUSTER_VAR_TYPE, S::CLUSTER_ORDINAL);
    // The tests expect two clusters with 3 set here, so the number is a limit and the BIC method
    // settles on the smaller count.
    s.SetInt(S::NUM_CLUSTERS, 3);
    s.SetDouble(S::COMPRESSION_THRESHOLD, -1.0);
    s.SetBool(S::CLUSTER_MADWD, false);
    s.SetDouble(S::CLUSTER_ETA, 0.0);
}

} // namespace

namespace {

// The engine's entry of the run's shape. With at least as many workers as
// by-groups, each by-group waits for the next one to finish first, so they
// finish in reverse order; with fewer, each waits a little longer the earlier
// it comes (a bounded wait either way).
class ReverseOrderEngine : public bmCohortFitter {
public:
    // Waiting for the next by-group is possible only when every by-group has its own worker. With
    // two workers and three by-groups, 0 and 1 would hold both workers while 1 waits for 2, which
    // could not start.
    ReverseOrderEngine(int nGroups, int nWorkers) : m_nGroups(nGroups), m_bChain(nWorkers >= nGroups) {}
    void FitCohort(bmCalculator&, std::unique_ptr<bmCalcData> pResult, bmBackgroundProgressTrackerWithBar*,
                   bmCalcDataHandler*, int32_t iCohort, int32_t, const EngineEntry& fnEngine) override
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The last by-group has no successor and goes straight on, which starts the chain.
            if (m_bChain && iCohort + 1 < m_nGroups)
                m_cv.wait_for(lock, std::chrono::seconds(10), [&] {
                    return std::find(m_vFinished.begin(), m_vFinished.end(), iCohort + 1) != m_vFinished.end();
                });
        }
        // With three by-groups the delays are 30, 20 and 10 ms for cohorts 0, 1 and 2.
        if (!m_bChain) std::this_thread::sleep_for(std::chrono::milliseconds(10 * (m_nGroups - iCohort)));
        // Called without the mutex; holding it would let only one cohort be fitted at a time.
        fnEngine(std::move(pResult));
        std::lock_guard<std::mutex> lock(m_mutex);
        // Recorded after the engine has returned, so a by-group that waits for this one starts its
        // own fit only when this fit is over.
        m_vFinished.push_back(iCohort);
        // Several by-groups may be waiting, each for a different index. Waking just one could pick
        // a thread whose condition is still false.
        m_cv.notify_all();
    }
    std::vector<int32_t> Finished()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vFinished;
    }

private:
    int m_nGroups;
    bool m_bChain;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<int32_t> m_vFinished;
};

} // namespace

TEST(bmRunSession, ClusterCohortsAreStoredAndLabelledInByGroupOrderWhateverOrderTheyFinish)
{
    TempDir dir;
    constexpr int nGroups = 3;
    bmSession s;
    clusterSession(s, dir.Write("ages.csv", clusterDataText(nGroups)), nGroups);
    std::string first;
    for (int16_t nThreads : {1, 2, 8}) {
        SCOPED_TRACE(nThreads);
        // Each thread count gets its own copy of the session and its own handler, so nothing from
        // an earlier run can help the next one to the same bytes.
        bmSession copy(s);
        copy.SetNumCores(nThreads);
        bmCalculationHandler h(&copy);
        ASSERT_TRUE(h.Verify(true));
        ASSERT_EQ(h.GetNumCohorts(), static_cast<uint32_t>(nGroups));
        bmMultiProgressTracker tracker(nGroups);
        auto pEngine = std::make_shared<ReverseOrderEngine>(nGroups, nThreads);
        h.SetCohortFitter(pEngine);
        run_test::FixClockAndHardware(h);
        const std::string out = dir.Path("ages" + std::to_string(nThreads) + ".bmo");
        EXPECT_TRUE(h.ExecuteThreaded(out.c_str(), &tracker));
        EXPECT_EQ(ResultRegistry::Instance().CountRun(h.GetRunId()), 0);
        if (nThreads >= nGroups) {
            // Only the run with 8 threads has a worker for each by-group and so a certain
            // finishing order. With 1 or 2 threads the order is left open, and the file must be
            // the same.
            EXPECT_EQ(pEngine->Finished(), (std::vector<int32_t>{2, 1, 0}));
        }
        if (first.empty()) first = ReadAll(out);
        else EXPECT_TRUE(ReadAll(out) == first) << "the files of 1 and " << nThreads << " threads differ";

        // Two age-group regimes in every by-group: two clusters each.
        EXPECT_EQ(h.GetClusterCounts(), (std::vector<int32_t>(nGroups, 2)));
        const bmCombos& combos = h.GetOutputHandler()->GetCombos();
        ASSERT_EQ(combos.GetNumClusterCohortLabels(), 2 * nGroups);
        bmCalcHandler reader(out.c_str(), nullptr);
        ASSERT_EQ(reader.GetNumCalcData(), 2 * nGroups);
        for (int i = 0; i < 2 * nGroups; ++i) {
            SCOPED_TRACE(i);
            // Results lie by by-group and then by cluster: index 3 is cluster 2 of Group 2, as 3 /
            // 2 + 1 = 2 and 3 % 2 + 1 = 2.
            const std::string sGroup = "Group " + std::to_string(i / 2 + 1);
            const std::string sCluster = "Cluster " + std::to_string(i % 2 + 1) + " (";
            BmString sFull;
            const BmVector<BmString> parts = combos.GetLabelParts(i, h.GetSession(), false, sFull);
            ASSERT_EQ(parts.GetNumElements(), 2u);
            EXPECT_EQ(std::string(parts.GetElement(0).GetCString()), sGroup);
            // Only the start is checked, up to the opening bracket; what follows depends on the
            // members of the cluster.
            EXPECT_EQ(std::string(parts.GetElement(1).GetCString()).rfind(sCluster, 0), 0u) << parts.GetElement(1).GetCString();
            bmCalcData d;
            reader.GetCohortCalcData(i, &d);
            EXPECT_TRUE(d.GetIsThisAGoodCohort()) << d.GetCohortBadDescriptionUnmarked();
            const BmVector<BmString> stored = d.GetCohortLabel();
            ASSERT_EQ(stored.GetNumElements(), 2u);
            EXPECT_EQ(std::string(stored.GetElement(0).GetCString()), sGroup);
            // The label in the file must agree with the one built from the handler's combos, or
            // the two would name the same result differently.
            EXPECT_STREQ(stored.GetElement(1).GetCString(), parts.GetElement(1).GetCString());
        }
    }
}

TEST(bmRunSession, AgeGroupDataWithTheLastPointExcludedAreFittedOnTheFirstYearsOnly)
{
    // The last data point of age-group data is the last year's block of lines.
    // Verification, preparation and calculator must all work on the first n - 1
    // years, counted down once only: clustered (one result per cluster) and
    // plain (one result per by-group) alike.
    constexpr int nGroups = 2;
    for (bool bCluster : {true, false}) {
        SCOPED_TRACE(bCluster ? "clustering" : "plain");
        TempDir dir;
        bmSession s;
        clusterSession(s, dir.Write("ages.csv", clusterDataText(nGroups)), nGroups);
        // The session is shared by both rounds except for this setting, which turns the clustering
        // off and leaves one result per by-group.
        if (!bCluster) s.SetInt(S::COMPARISON_TYPE, S::COMPARE_NONE);
        s.SetBool(S::EXCLUDE_LAST_POINT, true);
        s.SetNumCores(2);
        bmCalculationHandler h(&s);
        ASSERT_TRUE(h.Verify(true));
        bmMultiProgressTracker tracker(nGroups);
        run_test::PrepareRun(h, tracker, nullptr);
        const std::string out = dir.Path("excl.bmo");
        ASSERT_TRUE(h.ExecuteThreaded(out.c_str(), &tracker));
        // With two by-groups this is 4 results when clustering and 2 when not.
        const int nResults = bCluster ? 2 * nGroups : nGroups;
        if (bCluster) {
            EXPECT_EQ(h.GetClusterCounts(), (std::vector<int32_t>(nGroups, 2)));
        }
        bmCalcHandler reader(out.c_str(), nullptr);
        ASSERT_EQ(reader.GetNumCalcData(), nResults);
        for (int i = 0; i < nResults; ++i) {
            SCOPED_TRACE(i);
            bmCalcData d;
            reader.GetCohortCalcData(i, &d);
            ASSERT_TRUE(d.GetIsThisAGoodCohort()) << d.GetCohortBadDescriptionUnmarked();
            ASSERT_GE(d.GetNumModels(), 1);
            // Each candidate model is checked, not just the chosen one, as a count taken down
            // again between fits would show only in the later ones.
            for (int m = 0; m < d.GetNumModels(); ++m) EXPECT_EQ(d.GetModel(m).GetNObs(), kYears - 1);
            const Matrix& graph = d.GetModel(0).GetGraphMatrix();
            ASSERT_EQ(graph.Nrows(), kYears - 1);
            // The rows must be 2000 to 2010. The right number of rows alone would not show which
            // year was left out.
            for (int t = 0; t < kYears - 1; ++t) EXPECT_EQ(graph(t + 1, 1), 2000.0 + t);
        }
    }
}

TEST(bmRunSession, CancelFromAnotherThreadStopsTheEnginePromptlyAndLeavesAnIncompleteFile)
{
    TempDir dir;
    constexpr int nGroups = 8;
    bmSession s;
    baseSession(s, dir.Write("long.csv", dataText(Kind::LogLinearSE, nGroups)), nGroups);
    configure(s, Kind::LogLinearSE);
    s.SetInt(S::MAX_BENDMARKS, 2);
    // Enough permutations that a fit runs far longer than the wait for a cancel.
    s.SetInt(S::NUM_PERMUTATIONS, 99999);
    s.SetNumCores(2);
    bmCalculationHandler h(&s);
    h.Verify(true);
    bmMultiProgressTracker tracker(nGroups);
    run_test::FixClockAndHardware(h);
    const std::string out = dir.Path("long.bmo");
    // Atomic because this thread reads it while the run is still going on.
    std::atomic<bool> bDone{false};
    // Starts as true so that only a false returned by the run can satisfy the check below. It is
    // read after the join, so it needs no lock.
    bool bReturned = true;
    std::thread run([&] {
        bReturned = h.ExecuteThreaded(out.c_str(), &tracker);
        bDone.store(true);
    });
    // Cancel while the engine is fitting.
    const auto tStart = std::chrono::steady_clock::now();
    // A cohort appears in this list once its position is strictly between 0 and 100, which means
    // that a fit has begun. The limit of 20 seconds keeps a run that never starts from hanging the
    // test.
    while (tracker.GetCohortsRunning().empty() && std::chrono::steady_clock::now() - tStart < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(tracker.GetCohortsRunning().empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(bDone.load()) << "the run ended before it could be cancelled";
    const auto tCancel = std::chrono::steady_clock::now();
    tracker.SetIsCancelled(true);
    run.join();
    // Measured from the cancel to the end of the join, so it covers the engine noticing the flag
    // and the run closing down.
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tCancel).count();
    EXPECT_LT(dSeconds, 2.0);
    EXPECT_FALSE(bReturned);
    EXPECT_EQ(ResultRegistry::Instance().CountRun(h.GetRunId()), 0);
    EXPECT_THROW(bmCalcHandler(out.c_str(), nullptr), BmException);
}

TEST(bmRunSession, TwoRunsAtOnceKeepTheirOwnKeysAndResults)
{
    TempDir dir;
    bmSession a;
    baseSession(a, dir.Write("a.csv", dataText(Kind::LogLinearSE)));
    configure(a, Kind::LogLinearSE);
    bmSession b;
    baseSession(b, dir.Write("b.csv", dataText(Kind::PoissonCounts)));
    configure(b, Kind::PoissonCounts);
    // Each session is first run alone on one thread, which gives the bytes that the simultaneous
    // runs must reproduce.
    const RunResult soloA = runOnce(a, dir.Path("soloA.bmo"), 1);
    const RunResult soloB = runOnce(b, dir.Path("soloB.bmo"), 1);
    // Repeated because the way the two runs interleave differs each time.
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        RunResult ra, rb;
        // Each thread writes its own result and its own file, so all that the two runs share is
        // what lies inside the engine.
        std::thread ta([&] { ra = runOnce(a, dir.Path("A.bmo"), 2); });
        std::thread tb([&] { rb = runOnce(b, dir.Path("B.bmo"), 2); });
        ta.join();
        tb.join();
        // Separate ids keep the two runs apart in the shared registry; with the same id one run
        // could pick up or clear the other's results.
        EXPECT_NE(ra.lRunId, rb.lRunId);
        EXPECT_TRUE(ra.bReturned && rb.bReturned);
        EXPECT_TRUE(ra.sBytes == soloA.sBytes);
        EXPECT_TRUE(rb.sBytes == soloB.sBytes);
        EXPECT_EQ(ResultRegistry::Instance().CountRun(ra.lRunId), 0);
        EXPECT_EQ(ResultRegistry::Instance().CountRun(rb.lRunId), 0);
    }
}

TEST(bmRunSession, CustomFormatsGiveOneResultPerFormatInByGroupOrder)
{
    TempDir dir;
    constexpr int nGroups = 3;
    bmSession s;
    clusterSession(s, dir.Write("formats.csv", clusterDataText(nGroups)), nGroups);
    s.SetInt(S::COMPARISON_TYPE, S::COMPARE_NONE);
    s.SetBool(S::CUSTOM_CLUSTER_FORMATS, true);
    // The first format takes age group indices 0 and 1, the second 2 and 3. Counted from 0, these
    // are the ages 1 and 2 for "Young" and 3 and 4 for "Old".
    for (int f = 0; f < 2; ++f) {
        bmAdjustVarFormat format;
        format.sLabel = f == 0 ? "Young" : "Old";
        format.vGroupIndices.AddElement(2 * f);
        format.vGroupIndices.AddElement(2 * f + 1);
        s.AddAdjustmentFormat(format);
    }
    std::string first;
    for (int16_t nThreads : {1, 2, 8}) {
        SCOPED_TRACE(nThreads);
        bmSession copy(s);
        copy.SetNumCores(nThreads);
        bmCalculationHandler h(&copy);
        h.Verify(true);
        bmMultiProgressTracker tracker(static_cast<int32_t>(h.GetNumCohorts()));
        h.SetCohortFitter(std::make_shared<ReverseOrderEngine>(nGroups, nThreads));
        run_test::FixClockAndHardware(h);
        const std::string out = dir.Path("formats" + std::to_string(nThreads) + ".bmo");
        EXPECT_TRUE(h.ExecuteThreaded(out.c_str(), &tracker));
        // The run's StepBy drops a step that would pass the maximum, so this holds only if the
        // range set for the run fits the steps really taken.
        EXPECT_EQ(tracker.GetPosition(), tracker.GetMaximum());
        if (first.empty()) first = ReadAll(out);
        else EXPECT_TRUE(ReadAll(out) == first) << "the files of 1 and " << nThreads << " threads differ";
        const bmCombos& combos = h.GetOutputHandler()->GetCombos();
        ASSERT_EQ(combos.GetNumClusterCohortLabels(), 2 * nGroups);
        bmCalcHandler reader(out.c_str(), nullptr);
        ASSERT_EQ(reader.GetNumCalcData(), 2 * nGroups);
        for (int i = 0; i < 2 * nGroups; ++i) {
            SCOPED_TRACE(i);
            bmCalcData d;
            reader.GetCohortCalcData(i, &d);
            EXPECT_TRUE(d.GetIsThisAGoodCohort()) << d.GetCohortBadDescriptionUnmarked();
            const BmVector<BmString> stored = d.GetCohortLabel();
            ASSERT_EQ(stored.GetNumElements(), 2u);
            EXPECT_EQ(std::string(stored.GetElement(0).GetCString()), "Group " + std::to_string(i / 2 + 1));
            // Even indices are the first format and odd ones the second, in the order in which
            // they were added to the session.
            EXPECT_STREQ(stored.GetElement(1).GetCString(), i % 2 == 0 ? "Young" : "Old");
        }
    }
}

TEST(bmRunSession, PoissonWeightScaleLeavesEstimatesTestsIntervalsAndChoiceUnchanged)
{
    // The Poisson weight of a rate is pop^2 / (count 1e10): the constant 1e10
    // multiplies every weight of the cohort alike. Fitting the same cohort with
    // weights pop^2 / count instead must give the same choice, p-values,
    // fitted values and intervals.
    TempDir dir;
    bmSession s;
    baseSession(s, dir.Write("scale.csv", dataText(Kind::PoissonCounts)));
    configure(s, Kind::PoissonCounts);
    bmByGroupRecords records;
    for (int t = 0; t < kYears; ++t) {
        bmDataRecord r;
        // The fields are put together in the column order of the data file: by-group, year, count,
        // population. The records go straight to the preparation without a reader.
        for (const std::string& f : {std::string("3"), std::to_string(2000 + t), BmFormatText("%.17g", valueOf(3, t)),
                                     BmFormatText("%.17g", populationOf(3, t))})
            r.AddElement(BmString(f.c_str()));
        records.AddElement(r);
    }
    bmByGroupArrays a;
    bmPrepareCohortRecords(s, records, 2, true, kYears, false, a);
    for (int t = 0; t < kYears; ++t) {
        const double pop = populationOf(3, t);
        // For 2000 the count is 300 and the population 53000, so the weight is 2.809e9 / 3e12,
        // about 9.36e-4.
        expectRelative(pop * pop / (valueOf(3, t) * 1e10), a.cvWgt(t + 1), 1e-14);
    }
    bmCalcData results[2];
    for (int k = 0; k < 2; ++k) {
        ColumnVector w = a.cvWgt;
        // The second round undoes the constant, which turns a weight of 9.36e-4 into about 9.36e6.
        // Everything else given to the calculator is the same.
        if (k == 1) w *= 1e10;
        // A new calculator for each round, so the second fit can't draw on anything left by the
        // first.
        bmCalculator calc(&s);
        calc.SetObservations(a.mX, a.mY, w, a.mSE);
        calc.SetMatrices(kYears);
        calc.LoadCalcMembers(nullptr, 2);
        calc.SelMod(&results[k], nullptr, 2, 0, nullptr);
    }
    const bmCalcData& r0 = results[0];
    const bmCalcData& r1 = results[1];
    EXPECT_EQ(r0.GetBestFit(), r1.GetBestFit());
    ASSERT_GE(r0.GetNumFTests(), 1);
    ASSERT_EQ(r0.GetNumFTests(), r1.GetNumFTests());
    // P-values of the tests must be equal to the last bit. The estimates below get a tolerance of
    // 1e-9, since 1e10 is not a power of two and the scaling changes how products are rounded.
    for (int i = 0; i < r0.GetNumFTests(); ++i) EXPECT_EQ(r0.GetFTest(i).GetPValue(), r1.GetFTest(i).GetPValue());
    ASSERT_EQ(r0.GetNumModels(), r1.GetNumModels());
    for (int m = 0; m < r0.GetNumModels(); ++m) {
        SCOPED_TRACE(m);
        const Matrix& g0 = r0.GetModel(m).GetGraphMatrix();
        const Matrix& g1 = r1.GetModel(m).GetGraphMatrix();
        ASSERT_EQ(g0.Nrows(), g1.Nrows());
        for (int i = 1; i <= g0.Nrows(); ++i) expectRelative(g0(i, 3), g1(i, 3), 1e-9);
        // The APC of every segment with its interval and p-value.
        const bmTable& t0 = r0.GetModel(m);
        const bmTable& t1 = r1.GetModel(m);
        // Without at least one segment the loop below would check nothing and still pass.
        ASSERT_GE(t0.GetNumLineSegments(), 1);
        ASSERT_EQ(t0.GetNumLineSegments(), t1.GetNumLineSegments());
        for (int j = 0; j < t0.GetNumLineSegments(); ++j) {
            const bmEstValue& e0 = t0.GetLineSegment(j).GetAPC();
            const bmEstValue& e1 = t1.GetLineSegment(j).GetAPC();
            expectRelative(e0.GetValue(), e1.GetValue(), 1e-9);
            expectRelative(e0.GetLower(), e1.GetLower(), 1e-9);
            expectRelative(e0.GetUpper(), e1.GetUpper(), 1e-9);
            expectRelative(e0.GetPValue(), e1.GetPValue(), 1e-9);
        }
    }
}

TEST(bmRunSession, ABrokenInputEndsTheRunWithTheReadersMessage)
{
    // The data file loses its by-groups between the verification and the run:
    // the by-group read fails, and that ends the run (no cohort is stored as
    // unusable for it); the writer is joined and the file left incomplete.
    TempDir dir;
    bmSession s;
    const std::string data = dir.Write("broken.csv", dataText(Kind::LogLinearSE));
    baseSession(s, data);
    configure(s, Kind::LogLinearSE);
    for (int16_t nThreads : {1, 8}) {
        SCOPED_TRACE(nThreads);
        // Puts the full file back, because the round before left the damaged one and Verify needs
        // the data as they should be.
        dir.Write("broken.csv", dataText(Kind::LogLinearSE));
        bmSession copy(s);
        copy.SetNumCores(nThreads);
        bmCalculationHandler h(&copy);
        h.Verify(true);
        bmMultiProgressTracker tracker(static_cast<int32_t>(h.GetNumCohorts()));
        h.SetHardwareConcurrency(8);
        // Must come after Verify and before ExecuteThreaded. The file keeps its header and a
        // single line of by-group 1, so the by-groups counted by the verification are no longer
        // there.
        dir.Write("broken.csv", "grp,year,value,second\n1,2000,1,1\n");
        const std::string out = dir.Path("broken.bmo");
        try {
            h.ExecuteThreaded(out.c_str(), &tracker);
            FAIL() << "no exception";
        } catch (const BmException& e) {
            EXPECT_NE(std::string(e.GetErrorMessage()).find("has changed or is damaged since it was verified"),
                      std::string::npos)
                << e.GetErrorMessage();
        }
        // Nothing in the test cancels; the run sets the flag itself when the read fails, so its
        // other workers stop as well.
        EXPECT_TRUE(tracker.GetIsCancelled());
        EXPECT_EQ(ResultRegistry::Instance().CountRun(h.GetRunId()), 0);
        // The output file must not open as a finished one, although the run ended by an exception
        // and not by a cancel.
        EXPECT_THROW(bmCalcHandler(out.c_str(), nullptr), BmException);
    }
}
