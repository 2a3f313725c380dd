// Test support of the run windows: process-wide set-up and the fixture session.
#include "UiRunTestSupport.h"

#include "foundation/BmFormat.h"
#include "tests/run/RunTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <clocale>
#include <cmath>
#include <fstream>
#include <memory>

namespace {

// Every test process gets its own home and settings folder, and a QApplication.
class RunWindowsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", m_home->path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home->path() + "/config").toUtf8());
        qputenv("TMPDIR", (m_home->path() + "/tmp").toUtf8());
        QDir().mkpath(m_home->path() + "/tmp");
        static int argc = 1;
        static char name[] = "ui_run_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
    }
    void TearDown() override
    {
        m_app.reset();
        m_home.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QApplication> m_app;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new RunWindowsEnvironment);

std::vector<std::unique_ptr<QTemporaryDir>> g_folders;

} // namespace

namespace ui_run_test {

QString FreshFolder()
{
    g_folders.push_back(std::make_unique<QTemporaryDir>());
    return g_folders.back()->path();
}

std::string WriteFile(const QString& folder, const char* name, const std::string& text)
{
    const std::string path = (folder + "/" + name).toStdString();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string GroupData(int nGroups)
{
    std::string s = "grp,year,value,second\n";
    for (int g = 1; g <= nGroups; ++g)
        for (int t = 0; t < 12; ++t) {
            const double level = t < 6 ? 0.05 * g * t : 0.05 * g * 6 - 0.04 * g * (t - 6);
            const double v = std::round(100.0 * g * std::exp(level) + 3.0 * std::sin(1.3 * t + g));
            s += BmFormatText("%d,%d,%.17g,%.17g\n", g, 2000 + t, v, 1.0 + 0.1 * t);
        }
    return s;
}

void ConfigureSession(bmSession& s, const std::string& file, int nGroups, int nThreads)
{
    using S = bmSession;
    run_test::OpenCsvSession(s, file);
    s.SetInt(S::MIN_BENDMARKS, 0);
    s.SetInt(S::MAX_BENDMARKS, 1);
    s.SetInt(S::MIN_OBS_FROM_END, 2);
    s.SetInt(S::MIN_OBS_BETWEEN, 2);
    s.SetInt(S::GRID_POINTS_BETWEEN, 0);
    s.SetInt(S::MODEL_SELECTION, S::SEL_PERMUTATION);
    s.SetInt(S::NUM_PERMUTATIONS, 19);
    s.SetInt(S::AAPC_CI_METHOD, S::CI_PARAMETRIC);
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    run_test::AddByGroups(s, nGroups, 12);
    s.SetBMVarPosition(S::VAR_RESPONSE, 3);
    s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);
    s.SetBool(S::LOG_LINEAR, true);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_OTHER);
    s.SetBMVarPosition(S::VAR_STD_ERROR, 4);
    s.SetNumCores(static_cast<int16_t>(nThreads));
}

} // namespace ui_run_test
