// Test support of the run windows: the fixture session (the process-wide set-up is the shell tests' own).
#include "UiRunTestSupport.h"

#include "foundation/BmFormat.h"
#include "tests/run/RunTestSupport.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace ui_run_test {

// Makes the input of the run window tests: comma-separated text from fixed formulas, the same on
// each call, and a session that reads it. The text goes through WriteFile, whose returned path is
// then handed to ConfigureSession.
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
            // Group 1 climbs to 0.05 x 6 = 0.3 at t = 6 and falls to 0.1 at t = 11; both branches
            // meet at the bend.
            const double level = t < 6 ? 0.05 * g * t : 0.05 * g * 6 - 0.04 * g * (t - 6);
            const double v = std::round(100.0 * g * std::exp(level) + 3.0 * std::sin(1.3 * t + g));
            s += BmFormatText("%d,%d,%.17g,%.17g\n", g, 2000 + t, v, 1.0 + 0.1 * t);
        }
    return s;
}

std::string MonthlyData(int nMonths)
{
    std::string data = "grp,month,value,second\n";
    for (int t = 0; t < nMonths; ++t) {
        // The slope is 0.004, then -0.005 after 40 and 0.003 after 85.
        const double level = 0.004 * t - 0.009 * std::max(0, t - 40) + 0.008 * std::max(0, t - 85);
        data += BmFormatText("1,%d,%.17g,%.17g\n", t + 1, 100.0 * std::exp(level) + 2.0 * std::sin(1.3 * t), 1.5);
    }
    return data;
}

void ConfigureSession(bmSession& s, const std::string& file, int nGroups, int nThreads, int nYears)
{
    using S = bmSession;
    // Comes first, so that the settings below override its own.
    run_test::SmallTrendSession(s, file, nGroups, nYears);
    // Positions count from 1: value is column 3.
    s.SetBMVarPosition(S::VAR_RESPONSE, 3);
    s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);
    s.SetBool(S::LOG_LINEAR, true);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_OTHER);
    s.SetBMVarPosition(S::VAR_STD_ERROR, 4);
    s.SetNumCores(static_cast<int16_t>(nThreads));
}

} // namespace ui_run_test
