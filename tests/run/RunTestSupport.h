// Shared set-up of the run tests: a temporary folder of data files, a session over a by-group CSV file and a reproducible run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/BmFormat.h"
#include "run/bmCalculationHandler.h"
#include "run/bmMultiProgressTracker.h"
#include "session/bmSession.h"
#include "tests/support/BmTestSupport.h"

namespace run_test {

using bm_test::TempDir;

// The session reads the comma-separated file with a header line, its variables taken from
// the file and "." for a missing value.
inline void OpenCsvSession(bmSession& s, const std::string& file)
{
    s.SetString(bmSession::STR_DATA_FILE, file.c_str());
    s.SetInt(bmSession::DELIMITER, bmSession::DELIM_COMMA);
    s.SetBool(bmSession::HAS_HEADER_LINE, true);
    s.CreateVariblesFromDataFile();
    s.SetInt(bmSession::MISSING_CHARACTER, bmSession::MISSING_PERIOD);
    // The fixtures write a decimal point, whatever the desktop's locale gives a new session.
    s.SetInt(bmSession::DECIMAL_SEPARATOR, 0);
    s.SetInt(bmSession::THOUSANDS_SEPARATOR, 1);
}

// The file's first column as the by-variable: whole numbers 1..nGroups labelled "Group g",
// each by-group a cohort of nYears observations.
inline void AddByGroups(bmSession& s, int nGroups, int nYears)
{
    BmFormat groups;
    groups.SetDataType('I');
    for (int g = 1; g <= nGroups; ++g)
        groups.AddLine(std::to_string(g).c_str(), ("Group " + std::to_string(g)).c_str(), -1);
    s.GetVar(0)->SetFormat(&groups);
    s.AddByVar(*s.GetVar(0));
    s.ClearCohortNumObservations();
    for (int g = 0; g < nGroups; ++g) s.AddCohortNumObservations(nYears);
}

// The small trend session of the run tests over the file: 0 .. 1 bendmarks, 2 observations
// from the ends and between them, no grid points between, 19 permutations, parametric
// intervals, the second column as the year, the first as by-groups of nYears.
inline void SmallTrendSession(bmSession& s, const std::string& file, int nGroups, int nYears)
{
    OpenCsvSession(s, file);
    s.SetInt(bmSession::MIN_BENDMARKS, 0);
    s.SetInt(bmSession::MAX_BENDMARKS, 1);
    s.SetInt(bmSession::MIN_OBS_FROM_END, 2);
    s.SetInt(bmSession::MIN_OBS_BETWEEN, 2);
    s.SetInt(bmSession::GRID_POINTS_BETWEEN, 0);
    s.SetInt(bmSession::MODEL_SELECTION, bmSession::SEL_PERMUTATION);
    s.SetInt(bmSession::NUM_PERMUTATIONS, 19);
    s.SetInt(bmSession::AAPC_CI_METHOD, bmSession::CI_PARAMETRIC);
    s.SetBMVarPosition(bmSession::VAR_INDEPENDENT, 2);
    AddByGroups(s, nGroups, nYears);
}

// The same output file from every run of a session: a fixed clock and a fixed hardware
// concurrency of 8.
inline void FixClockAndHardware(bmCalculationHandler& h)
{
    h.SetClock([] { return 1700000000.0; });
    h.SetHardwareConcurrency(8);
}

// A reproducible run: the tracker sized to the handler's cohorts, the fitter (null: the
// engine's own), then the fixed clock and hardware.
inline void PrepareRun(bmCalculationHandler& h, bmMultiProgressTracker& tracker,
                       const std::shared_ptr<bmCohortFitter>& pFitter)
{
    tracker.SetNumOfCohorts(static_cast<int32_t>(h.GetNumCohorts()));
    if (pFitter) h.SetCohortFitter(pFitter);
    FixClockAndHardware(h);
}

}  // namespace run_test
