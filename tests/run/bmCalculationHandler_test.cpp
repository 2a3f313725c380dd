// Tests of the run handler: a session of several by-groups into an output file, in by-group order whatever the thread count.
#include "run/bmCalculationHandler.h"

#include "engine/bmCalculator.h"
#include "models/SearchPath.h"
#include "foundation/BmFormat.h"
#include "results/bmCalcData.h"
#include "results/bmCalcDataHandler.h"
#include "results/bmComparabilityRatioInterval.h"
#include "results/bmTable.h"
#include "tests/run/RunTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

using S = bmSession;

using bm_test::ReadAll;
using run_test::TempDir;

// Five by-groups of eight years; the response of group g in year 2000 + t is
// 10 g + t, so every stored cohort shows where it came from.
constexpr int kGroups = 5;
constexpr int kYears = 8;

std::string dataText()
{
    std::string s = "grp,year,resp,se\n";
    for (int g = 1; g <= kGroups; ++g)
        for (int t = 0; t < kYears; ++t)
            s += std::to_string(g) + "," + std::to_string(2000 + t) + "," + std::to_string(10 * g + t) + ",1\n";
    return s;
}

// The file's columns: by-group, year, a log-linear response and its standard error.
void openTrendFile(bmSession& s, const std::string& file)
{
    run_test::OpenCsvSession(s, file);
    s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);
    s.SetBool(S::LOG_LINEAR, true);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_OTHER);
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    s.SetBMVarPosition(S::VAR_RESPONSE, 3);
    s.SetBMVarPosition(S::VAR_STD_ERROR, 4);
}

void setupSession(bmSession& s, const std::string& file)
{
    openTrendFile(s, file);
    s.SetInt(S::MAX_BENDMARKS, 0);
    s.SetInt(S::MIN_OBS_FROM_END, 1);
    s.SetInt(S::MIN_OBS_BETWEEN, 1);
    run_test::AddByGroups(s, kGroups, kYears);
}

// Stands in for the engine's model selection: one model whose graph holds the
// prepared data. Cohort 2 fails; the fits sleep so that they end out of order;
// with a cancel hook, the fit of cohort 3 cancels the run and waits for it.
class FakeFitter : public bmCohortFitter {
public:
    bmMultiProgressTracker* pCancelAt3 = nullptr;
    std::atomic<int> lFits{0};

    void FitCohort(bmCalculator& calc, std::unique_ptr<bmCalcData> pResult, bmBackgroundProgressTrackerWithBar* pTracker,
                   bmCalcDataHandler* pRecord, int32_t iCohort, int32_t, const EngineEntry&) override
    {
        lFits.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds((kGroups - iCohort) * 3));
        if (iCohort == 2) BmException::Generate("Singular design in cohort 2.", "test");
        if (pCancelAt3 != nullptr && iCohort == 3) {
            std::thread([t = pCancelAt3] { t->SetIsCancelled(true); }).detach();
            while (!pTracker->GetIsCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        bmTable table;
        const int32_t n = calc.gwNObs;
        table.SetNObs(static_cast<int16_t>(n));
        Matrix graph(n, 4);
        for (int32_t i = 1; i <= n; ++i) {
            graph(i, 1) = (*calc.gpmX)(i, 2);
            graph(i, 2) = (*calc.gpmY)(i, 1);
            graph(i, 3) = (*calc.gpmY)(i, 1);
            graph(i, 4) = (*calc.gpmSE)(i, 1);
        }
        table.SetGraphMatrix(graph);
        pResult->AddModel(table);
        pResult->SetBestFit(0);
        pRecord->AddCalcData(std::move(pResult));
    }
};

struct RunOutcome {
    bool bReturned = false;
    uint32_t lRunId = 0;
};

RunOutcome runSession(const std::string& data, const std::string& out, int16_t nThreads, FakeFitter* pFitter,
                      bmMultiProgressTracker& tracker)
{
    bmSession s;
    setupSession(s, data);
    s.SetNumCores(nThreads);
    bmCalculationHandler h(&s);
    EXPECT_TRUE(h.Verify(true));
    EXPECT_EQ(h.GetNumCohorts(), static_cast<uint32_t>(kGroups));
    run_test::PrepareRun(h, tracker, std::shared_ptr<bmCohortFitter>(pFitter, [](bmCohortFitter*) {}));
    RunOutcome o;
    o.bReturned = h.ExecuteThreaded(out.c_str(), &tracker);
    o.lRunId = h.GetRunId();
    return o;
}

TEST(bmCalculationHandler, ByGroupOrderAndIdenticalFilesWhateverTheThreadCount)
{
    TempDir dir;
    for (const char* sName : {"plain.csv", "packed.csv.gz"}) {
        SCOPED_TRACE(sName);
        const std::string data = dir.Write(sName, dataText());
        std::string first;
        for (int16_t nThreads : {1, 2, 8}) {
            SCOPED_TRACE(nThreads);
            FakeFitter fitter;
            bmMultiProgressTracker tracker;
            const std::string out = dir.Path(std::string(sName) + std::to_string(nThreads) + ".bmo");
            const RunOutcome o = runSession(data, out, nThreads, &fitter, tracker);
            EXPECT_TRUE(o.bReturned);
            EXPECT_EQ(tracker.GetPosition(), kGroups * 1000);
            EXPECT_EQ(ResultRegistry::Instance().CountRun(o.lRunId), 0);
            if (first.empty()) first = ReadAll(out);
            else EXPECT_TRUE(ReadAll(out) == first) << "files differ";

            bmCalcHandler reader(out.c_str(), nullptr);
            ASSERT_EQ(reader.GetNumBaseCohorts(), kGroups);
            for (int g = 0; g < kGroups; ++g) {
                SCOPED_TRACE(g);
                bmCalcData r;
                reader.GetCohortCalcData(g, &r);
                ASSERT_GE(r.GetNumModels(), 1);
                const Matrix& graph = r.GetModel(0).GetGraphMatrix();
                ASSERT_EQ(graph.Nrows(), kYears);
                // Log-linear: the stored response is ln(10 g + t) of by-group g + 1.
                EXPECT_DOUBLE_EQ(graph(1, 1), 2000.0);
                EXPECT_DOUBLE_EQ(graph(kYears, 2), std::log(10.0 * (g + 1) + kYears - 1));
                EXPECT_EQ(r.GetIsThisAGoodCohort(), g != 2);
            }
            bmCalcData bad;
            reader.GetCohortCalcData(2, &bad);
            EXPECT_STREQ(bad.GetCohortBadDescriptionUnmarked(), "Singular design in cohort 2.");
        }
    }
}

// One long cohort with the engine's own fit: a permutation test of 999 data sets and empirical
// quantile intervals of 1,000 resamples are searched in parts on the idle workers when there
// are 8, whole when there is 1. Every output file is the same bytes on 1 and on 8 workers, on
// the automatic path and on each path forced.
TEST(bmCalculationHandler, OneLongCohortGivesTheSameFileOnOneAndEightWorkersAndEitherPath)
{
    TempDir dir;
    constexpr int kLong = 32;
    std::string text = "grp,year,resp,se\n";
    for (int t = 0; t < kLong; ++t) {
        const double v = 50.0 * std::exp(0.03 * t - 0.07 * std::max(0, t - 10) + 0.06 * std::max(0, t - 21)) *
                         (1.0 + 0.02 * std::sin(1.7 * t * t + 0.3));
        text += "1," + std::to_string(1990 + t) + "," + std::to_string(v) + ",0.5\n";
    }
    const std::string data = dir.Write("long.csv", text);
    struct Setting {
        const char* name;
        int selection;
        int interval;
    } settings[] = {{"permutation test, parametric", S::SEL_PERMUTATION, S::CI_PARAMETRIC},
                    {"BIC, empirical quantile", S::SEL_BIC, S::CI_EMPIRICAL_QUANTILE}};
    for (const Setting& c : settings) {
        SCOPED_TRACE(c.name);
        std::string first;
        for (bm_models::SearchPath path :
             {bm_models::SearchPath::Automatic, bm_models::SearchPath::Exhaustive, bm_models::SearchPath::Pruned})
            for (int16_t nThreads : {1, 8}) {
                SCOPED_TRACE(::testing::Message() << "path " << static_cast<int>(path) << ", " << nThreads << " workers");
                bmSession s;
                openTrendFile(s, data);
                s.SetInt(S::MAX_BENDMARKS, 3);
                s.SetInt(S::MIN_OBS_FROM_END, 2);
                s.SetInt(S::MIN_OBS_BETWEEN, 2);
                s.SetInt(S::MODEL_SELECTION, static_cast<int16_t>(c.selection));
                s.SetInt(S::NUM_PERMUTATIONS, 999);
                s.SetInt(S::AAPC_CI_METHOD, static_cast<int16_t>(c.interval));
                s.SetInt(S::NUM_RESAMPLES, 1000);
                run_test::AddByGroups(s, 1, kLong);
                s.SetNumCores(nThreads);
                bmCalculationHandler h(&s);
                ASSERT_TRUE(h.Verify(true));
                bmMultiProgressTracker tracker;
                run_test::PrepareRun(h, tracker, nullptr);
                const std::string out = dir.Path("long.bmo");
                bm_models::setSearchPathOverride(path);
                const bool returned = h.ExecuteThreaded(out.c_str(), &tracker);
                bm_models::setSearchPathOverride(bm_models::SearchPath::Automatic);
                EXPECT_TRUE(returned);
                bmCalcHandler reader(out.c_str(), nullptr);
                ASSERT_EQ(reader.GetNumBaseCohorts(), 1);
                bmCalcData r;
                reader.GetCohortCalcData(0, &r);
                EXPECT_TRUE(r.GetIsThisAGoodCohort()) << r.GetCohortBadDescriptionUnmarked();
                const std::string bytes = ReadAll(out);
                if (first.empty())
                    first = bytes;
                else
                    EXPECT_TRUE(bytes == first) << "files differ";
            }
    }
}

// What a batch logs of a run: every stored entry in cohort order, fitted or not, with the
// reason of the one that failed.
TEST(bmCalculationHandler, TheOutcomeOfEveryEntryInCohortOrder)
{
    TempDir dir;
    const std::string data = dir.Write("plain.csv", dataText());
    bmSession s;
    setupSession(s, data);
    s.SetNumCores(2);
    bmCalculationHandler h(&s);
    ASSERT_TRUE(h.Verify(true));
    FakeFitter fitter;
    bmMultiProgressTracker tracker;
    run_test::PrepareRun(h, tracker, std::shared_ptr<bmCohortFitter>(&fitter, [](bmCohortFitter*) {}));
    ASSERT_TRUE(h.ExecuteThreaded(dir.Path("outcomes.bmo").c_str(), &tracker));
    const std::vector<bmCohortOutcome>& outcomes = h.GetCohortOutcomes();
    ASSERT_EQ(outcomes.size(), static_cast<size_t>(kGroups));
    for (int g = 0; g < kGroups; ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(outcomes[static_cast<size_t>(g)].bFitted, g != 2);
        EXPECT_EQ(outcomes[static_cast<size_t>(g)].sLabel, "Group " + std::to_string(g + 1));  // the format labels
    }
    EXPECT_EQ(outcomes[2].sReason, "Singular design in cohort 2.");
}

// A run over a data file without data fails in the verification, naming the data file.
TEST(bmCalculationHandler, ADataFileWithoutDataIsNamed)
{
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {{"empty", ""}, {"header only", "grp,year,resp,se\n"}, {"carriage returns only", "\r\n\r\n\r"},
                 {"header and blank lines", "grp,year,resp,se\r\n\r\n  \r\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string data = dir.Write("d.csv", dataText());
        bmSession s;
        setupSession(s, data);
        dir.Write("d.csv", c.text);
        bmCalculationHandler h(&s);
        std::string message = "(none)";
        try {
            h.Verify(true);
        } catch (const BmException& e) {
            message = e.GetErrorMessage();
        }
        EXPECT_EQ(message, "The data file \"" + data +
                               "\" holds no data: it is empty, or it holds only a header line, blank lines or lines not "
                               "used in calculations.");
    }
}

TEST(bmCalculationHandler, CancelFromAnotherThreadLeavesAnIncompleteFileAndNoResults)
{
    TempDir dir;
    const std::string data = dir.Write("plain.csv", dataText());
    const std::string out = dir.Path("cancelled.bmo");
    FakeFitter fitter;
    bmMultiProgressTracker tracker;
    fitter.pCancelAt3 = &tracker;
    // One worker: cohort 4 is never read once cohort 3 has cancelled.
    const RunOutcome o = runSession(data, out, 1, &fitter, tracker);
    EXPECT_FALSE(o.bReturned);
    EXPECT_EQ(ResultRegistry::Instance().CountRun(o.lRunId), 0);
    EXPECT_EQ(fitter.lFits.load(), 4);
    EXPECT_THROW(bmCalcHandler(out.c_str(), nullptr), BmException);
}

TEST(bmCalculationHandler, RefusedSetups)
{
    TempDir dir;
    const std::string data = dir.Write("plain.csv", dataText());
    try {
        bmCalculationHandler h(nullptr);
        FAIL() << "no exception";
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(), "Session does not exist - invalid pointer.");
    }
    struct Case {
        const char* sName;
        bool bCustomFormats;
        bool bFitter;
        const char* sMessage;
    } cases[] = {
        {"empty custom formats", true, true,
         "Custom cluster formats are switched on, but the session holds no custom format."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        bmSession s;
        setupSession(s, data);
        s.SetBool(S::CUSTOM_CLUSTER_FORMATS, c.bCustomFormats);
        bmCalculationHandler h(&s);
        // The reader's verification refuses an empty custom-format list too;
        // the run checks again before it divides by the list's size.
        if (!c.bCustomFormats) h.Verify(true);
        else EXPECT_THROW(h.Verify(true), BmException);
        FakeFitter fitter;
        if (c.bFitter) h.SetCohortFitter(std::shared_ptr<bmCohortFitter>(&fitter, [](bmCohortFitter*) {}));
        bmMultiProgressTracker tracker(static_cast<int32_t>(h.GetNumCohorts()));
        try {
            h.ExecuteThreaded(dir.Path("x.bmo").c_str(), &tracker);
            FAIL() << "no exception";
        } catch (const BmException& e) {
            EXPECT_STREQ(e.GetErrorMessage(), c.sMessage);
        }
    }
}

} // namespace

// The output file of a run is shown with comparability-ratio intervals that the
// result records ask of the engine: a run handler registers the engine's
// calculator, so a reader opened afterwards can compute them.
TEST(bmCalculationHandler, RegistersTheEngineIntervalForTheOutputReader)
{
    TempDir dir;
    const std::string data = dir.Write("plain.csv", dataText());
    bmSession s;
    setupSession(s, data);
    bmCalculationHandler h(&s);
    EXPECT_NE(bmGetComparabilityRatioInterval(), nullptr);
}
