// Shared helpers of the data reader tests: temporary data files (plain and gzip) and session set-up.
#pragma once

#include "datainput/bmReadData.h"
#include "tests/support/BmTestSupport.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace bmReadDataTest {

using S = bmSession;

inline std::string DataDir() { return BM_TEST_DATA_DIR; }

using bm_test::TempDir;

using bm_test::MessageOf;

inline int LevelOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const BmException& e) {
        return e.GetLevel();
    }
    return -1;
}

// Comma-delimited file with a header naming the columns; "." missing, period decimal,
// comma thousands, no bendmarks (so that short by-groups have enough observations).
inline void Basic(bmSession& s, const std::string& file)
{
    s.SetString(S::STR_DATA_FILE, file.c_str());
    s.SetInt(S::DELIMITER, S::DELIM_COMMA);
    s.SetBool(S::HAS_HEADER_LINE, true);
    s.CreateVariblesFromDataFile();
    s.SetInt(S::MISSING_CHARACTER, S::MISSING_PERIOD);
    s.SetInt(S::THOUSANDS_SEPARATOR, 1);
    s.SetInt(S::DECIMAL_SEPARATOR, 0);
    s.SetInt(S::MAX_BENDMARKS, 0);
    s.SetInt(S::MIN_OBS_FROM_END, 1);
    s.SetInt(S::MIN_OBS_BETWEEN, 1);
    s.SetInt(S::HETER_ERRORS, S::HETER_CONSTANT);
    s.SetBool(S::LOG_LINEAR, false);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_OTHER);
}

inline std::vector<std::vector<std::string>> Rows(const bmByGroupRecords& records)
{
    std::vector<std::vector<std::string>> rows;
    for (const bmDataRecord& r : records) {
        std::vector<std::string> row;
        for (const BmString& f : r) row.emplace_back(f.GetCString());
        rows.push_back(row);
    }
    return rows;
}

} // namespace bmReadDataTest
