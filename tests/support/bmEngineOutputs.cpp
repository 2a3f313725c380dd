// Output files computed by the real engine from the bundled sample.
#include "tests/support/bmEngineOutputs.h"

#include "run/bmCalculationHandler.h"
#include "run/bmMultiProgressTracker.h"
#include "session/bmSession.h"
#include "tests/run/RunTestSupport.h"

#include <fstream>
#include <stdexcept>

namespace bm_fixture {

// Runs the real calculation on a small CSV and hands back the path of the result file, so suites
// can read output that was not made by hand. The CSV is first scanned for the length of a
// by-group, then the session is configured, verified and run to the end. The chosen kind decides
// the error model, the log transform, the selection criterion and the file name.
std::string WriteEngineOutput(EngineKind kind, const std::string& csvFile, const std::string& folder)
{
    using S = bmSession;
    int nYears = 0;
    {
        std::ifstream in(csvFile);
        std::string line;
        std::getline(in, line);
        // The prefix test counts the rows of by-group 1: "1,1990,..." counts, "10,1990,..." does
        // not. The one count is passed on for two by-groups, so group 2 needs as many rows.
        while (std::getline(in, line))
            if (line.rfind("1,", 0) == 0) ++nYears;
    }
    bmSession s;
    run_test::OpenCsvSession(s, csvFile);
    s.SetInt(S::MIN_BENDMARKS, 0);
    s.SetInt(S::MAX_BENDMARKS, 2);
    s.SetInt(S::MIN_OBS_FROM_END, 2);
    s.SetInt(S::MIN_OBS_BETWEEN, 2);
    s.SetInt(S::GRID_POINTS_BETWEEN, 0);
    s.SetInt(S::AAPC_CI_METHOD, S::CI_PARAMETRIC);
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    s.SetBMVarPosition(S::VAR_RESPONSE, 3);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_OTHER);
    if (kind == EngineKind::StandardErrorsBIC) {
        s.SetInt(S::MODEL_SELECTION, S::SEL_BIC);
        s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);
        s.SetBool(S::LOG_LINEAR, true);
        s.SetBMVarPosition(S::VAR_STD_ERROR, 4);
    } else {
        s.SetInt(S::MODEL_SELECTION, S::SEL_BIC3);
        s.SetInt(S::HETER_ERRORS, S::HETER_CONSTANT);
        s.SetBool(S::LOG_LINEAR, false);
    }
    run_test::AddByGroups(s, 2, nYears);
    s.SetNumCores(1);
    const std::string out =
        folder + (kind == EngineKind::StandardErrorsBIC ? "/engine_se_bic.bmo" : "/engine_linear_bic3.bmo");
    bmCalculationHandler h(&s);
    h.Verify(true);
    bmMultiProgressTracker tracker;
    run_test::PrepareRun(h, tracker, nullptr);
    if (!h.ExecuteThreaded(out.c_str(), &tracker)) throw std::runtime_error("the engine run did not finish");
    return out;
}

}  // namespace bm_fixture
