// Output files of real engine runs for the output-window tests: a bundled sample session, and sessions over the colorectal series set up per test.
#pragma once

#include "run/bmCalculationHandler.h"
#include "run/bmMultiProgressTracker.h"
#include "session/bmSession.h"
#include "tests/run/RunTestSupport.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

namespace ui_output_test {

// What a run adds to its copy of the session before it starts: the by-variables of the
// delay and non-delay series and of the jump model's kinds.
inline void AddRunPseudoVariables(bmSession& s)
{
    if (s.GetInt(bmSession::DELAY_RUN_TYPE) == 2) s.AddByVarDelay();
    if (s.GetInt(bmSession::JUMP_COMP_TYPE) != 0) s.AddByVarJump();
}

// The bundled sample session, run by the engine beside a copy of its data file, after
// `configure` (when given) changed what its test needs; the path of the output file (empty,
// after a test failure, when the run did not finish).
inline std::string RunBundledSample(const std::string& sSession, const std::string& sData, const std::string& folder,
                                    const std::function<void(bmSession&)>& configure = nullptr)
{
    const QString samples = QStringLiteral(BM_SOURCE_DIR "/share/bendmark/samples/");
    const QString session = QString::fromStdString(folder + "/" + sSession);
    const QString data = QString::fromStdString(folder + "/" + sData);
    EXPECT_TRUE(QFile::copy(samples + QString::fromStdString(sSession), session));
    EXPECT_TRUE(QFile::copy(samples + QString::fromStdString(sData), data));
    bmSession s(session.toUtf8().constData());
    s.SetString(bmSession::STR_DATA_FILE, data.toUtf8().constData());
    bool bVarying = false;
    s.DetermineMaximumObservations(&bVarying);
    s.SetNumCores(1);
    if (configure) configure(s);
    AddRunPseudoVariables(s);
    bmCalculationHandler h(&s);
    EXPECT_TRUE(h.Verify(true));
    bmMultiProgressTracker tracker;
    run_test::PrepareRun(h, tracker, nullptr);
    const std::string out = folder + "/" + sSession.substr(0, sSession.rfind('.')) + ".bmo";
    if (!h.ExecuteThreaded(out.c_str(), &tracker)) {
        ADD_FAILURE() << "the run of " << sSession << " did not finish";
        return "";
    }
    return out;
}

// The colorectal series of this folder's data (two by-groups of 25 years, with standard
// errors), or a file of the same columns, as a new session: log-linear, standard errors, 0 to
// 2 bendmarks, BIC, parametric intervals; `configure` changes what its test needs.
inline void ColorectalSession(bmSession& s, const std::string& csv = std::string(BM_TEST_DATA_DIR) +
                                                                     "/colorectal_rates.csv")
{
    using S = bmSession;
    run_test::OpenCsvSession(s, csv);
    // As the session editor makes a new session: this program's version.
    s.SetString(S::STR_PROGRAM_VERSION, PROGRAM_VERSION);
    s.SetInt(S::MIN_BENDMARKS, 0);
    s.SetInt(S::MAX_BENDMARKS, 2);
    s.SetInt(S::MIN_OBS_FROM_END, 2);
    s.SetInt(S::MIN_OBS_BETWEEN, 2);
    s.SetInt(S::GRID_POINTS_BETWEEN, 0);
    s.SetInt(S::AAPC_CI_METHOD, S::CI_PARAMETRIC);
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    s.SetBMVarPosition(S::VAR_RESPONSE, 3);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_OTHER);
    s.SetInt(S::MODEL_SELECTION, S::SEL_BIC);
    s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);
    s.SetBool(S::LOG_LINEAR, true);
    s.SetBMVarPosition(S::VAR_STD_ERROR, 4);
    run_test::AddByGroups(s, 2, 25);
    s.SetNumCores(1);
}

// The colorectal session as `configure` leaves it, run by the engine into the folder's
// output file `sName`.
inline std::string RunColorectal(const std::function<void(bmSession&)>& configure, const std::string& folder,
                                 const std::string& sName)
{
    bmSession s;
    ColorectalSession(s);
    if (configure) configure(s);
    AddRunPseudoVariables(s);
    bmCalculationHandler h(&s);
    EXPECT_TRUE(h.Verify(true));
    bmMultiProgressTracker tracker;
    run_test::PrepareRun(h, tracker, nullptr);
    const std::string out = folder + "/" + sName;
    if (!h.ExecuteThreaded(out.c_str(), &tracker)) {
        ADD_FAILURE() << "the run of " << sName << " did not finish";
        return "";
    }
    return out;
}

}  // namespace ui_output_test
