// Output files computed by the real engine for the output window's tests: plain, pairwise (parallel and coincident) and delay runs over data/trend_runs.csv.
#pragma once

#include "run/bmCalculationHandler.h"
#include "run/bmMultiProgressTracker.h"
#include "session/bmSession.h"
#include "tests/run/RunTestSupport.h"

#include <stdexcept>
#include <string>

namespace ui_output_test {

// data/trend_runs.csv: three by-groups of 25 years (1997-2021); groups 1 and 2 are two
// sexes' colorectal cancer rates with their standard errors, group 3 a copy of group 2
// whose 2009 rate is missing (the reader refuses it: the last cohort is unusable). Each
// row also carries a delay-adjusted rate and its standard error, and a site column (1:
// "Colorectal cancer" everywhere), the first by-variable of the pairwise runs: the two
// cohorts of a pair then share their first label part and differ in the second.
enum class EngineRun {
    Plain,               // log-linear with standard errors, 0..2 bendmarks, BIC
    PairwiseParallel,    // the same with a pairwise test for parallelism
    PairwiseCoincident,  // the same with a pairwise test for coincidence
    DelayMinOne,         // delay and non-delay series, 1..2 bendmarks
    PlainMonthly         // Plain with the interval "Month"
};

inline std::string TrendRunsCsv() { return std::string(BM_TEST_DATA_DIR) + "/trend_runs.csv"; }

inline std::string RunEngine(EngineRun kind, const std::string& folder)
{
    using S = bmSession;
    bmSession s;
    run_test::OpenCsvSession(s, TrendRunsCsv());
    s.SetInt(S::MIN_BENDMARKS, kind == EngineRun::DelayMinOne ? 1 : 0);
    s.SetInt(S::MAX_BENDMARKS, 2);
    s.SetInt(S::MIN_OBS_FROM_END, 2);
    s.SetInt(S::MIN_OBS_BETWEEN, 2);
    s.SetInt(S::GRID_POINTS_BETWEEN, 0);
    s.SetInt(S::AAPC_CI_METHOD, S::CI_PARAMETRIC);
    s.SetInt(S::MODEL_SELECTION, S::SEL_BIC);
    s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);
    s.SetBool(S::LOG_LINEAR, true);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_OTHER);
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    s.SetBMVarPosition(S::VAR_RESPONSE, 3);
    s.SetBMVarPosition(S::VAR_STD_ERROR, 4);
    std::string sName = "plain";
    const bool bPair = kind == EngineRun::PairwiseParallel || kind == EngineRun::PairwiseCoincident;
    if (bPair) {
        BmFormat site;
        site.SetDataType('I');
        site.AddLine("1", "Colorectal cancer", -1);
        s.GetVar(6)->SetFormat(&site);
        s.AddByVar(*s.GetVar(6));
    }
    run_test::AddByGroups(s, 3, 25);
    if (bPair) {
        s.SetInt(S::COMPARISON_TYPE, S::COMPARE_PAIRWISE);
        s.SetInt(S::PAIRWISE_TYPE, kind == EngineRun::PairwiseParallel ? S::PAIRWISE_PARALLEL : S::PAIRWISE_COINCIDENT);
        s.SetInt(S::PAIRWISE_PERMUTATIONS, 19);
        s.SetDouble(S::PAIRWISE_ALPHA, 0.05);
        sName = kind == EngineRun::PairwiseParallel ? "parallel" : "coincident";
    } else if (kind == EngineRun::DelayMinOne) {
        s.SetInt(S::DELAY_SESSION, 1);
        s.SetInt(S::DELAY_RUN_TYPE, 2);
        s.SetBMVarPosition(S::VAR_DELAY_RATE, 5);
        s.SetBMVarPosition(S::VAR_DELAY_STD_ERROR, 6);
        s.AddByVarDelay();
        s.ClearCohortNumObservations();
        for (int g = 0; g < 6; ++g) s.AddCohortNumObservations(25);
        sName = "delay";
    }
    if (kind == EngineRun::PlainMonthly) {
        s.SetInt(S::INTERVAL_TYPE, S::INTERVAL_MONTHLY);
        s.SetString(S::STR_INTERVAL_NAME, "Month");
        sName = "monthly";
    }
    s.SetNumCores(1);
    const std::string out = folder + "/engine_" + sName + ".bmo";
    bmCalculationHandler h(&s);
    h.Verify(true);
    bmMultiProgressTracker tracker;
    run_test::PrepareRun(h, tracker, nullptr);
    if (!h.ExecuteThreaded(out.c_str(), &tracker)) throw std::runtime_error("the engine run did not finish");
    return out;
}

}  // namespace ui_output_test
