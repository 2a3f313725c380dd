// Shared set-up of the session window tests: sessions written by the session model, and a window over them.
#pragma once

#include "foundation/BmFormat.h"
#include "platform/AnsweringPrompter.h"
#include "session/bmAAPCRanges.h"
#include "session/bmSession.h"
#include "session/bmVariable.h"
#include "tests/support/bmByGroupRates.h"
#include "ui/session/frmSession.h"

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

namespace bmSessionWindowTest {

using S = bmSession;

inline std::string Data(const char* name) { return std::string(BM_TEST_DATA_DIR) + "/" + name; }

// A session over a data file with a header line, its variables named from that line.
inline void FileSession(bmSession& s, const char* file, int iDelimiter)
{
    s.SetString(S::STR_DATA_FILE, Data(file).c_str());
    s.SetInt(S::DELIMITER, iDelimiter);
    s.SetBool(S::HAS_HEADER_LINE, true);
    s.CreateVariblesFromDataFile();
}

// The incidence rates sample as a provided age-adjusted rate with its standard errors,
// by site and sex: the session a user builds for it.
inline void RatesSession(bmSession& s, bool bWithIndependent = true)
{
    FileSession(s, "incidence_rates.txt", S::DELIM_TAB);
    s.AddByVar(*s.GetVar(0));
    s.AddByVar(*s.GetVar(1));
    if (bWithIndependent) s.SetBMVarPosition(S::VAR_INDEPENDENT, 3);
    s.SetBMVarPosition(S::VAR_RESPONSE, 4);
    s.SetBMVarPosition(S::VAR_RATE_PROPORTION, 4);
    s.SetBMVarPosition(S::VAR_STD_ERROR, 5);
    s.SetBool(S::DEP_VAR_CALCULATED, false);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_AGE_ADJUSTED_RATE);
    s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);
    s.SetInt(S::MAX_BENDMARKS, 3);
    s.SetInt(S::RATES_PER_N, 100000);
}

// A session over a file "group, year, rate, standard error" (tab-delimited, with a
// header): the group as by-variable, BIC selection of 0 to iMax bendmarks with parametric
// intervals.
inline void CohortSession(bmSession& s, const std::string& file, int iMax)
{
    bmtest::ConfigureGroupYearRates(s, file);
    s.SetInt(S::MIN_BENDMARKS, 0);
    s.SetInt(S::MAX_BENDMARKS, iMax);
    s.SetInt(S::MODEL_SELECTION, S::SEL_BIC);
    s.SetInt(S::AAPC_CI_METHOD, S::CI_PARAMETRIC);
    s.SetInt(S::RATES_PER_N, 100000);
}

// The rates session as the editor's dialogs meet it: sites and sexes with their labels, the
// AAPC over the entire range and the last 5 observations; the years 1997 to 2021 of its data.
inline std::vector<double> DialogSession(bmSession& s)
{
    RatesSession(s);
    BmFormat site, sex;
    site.SetDataType('A');
    for (const char* v : {"Bladder", "Colorectal cancer", "Stomach"}) site.AddLine(v, v, -1);
    sex.SetDataType('A');
    for (const char* v : {"Male", "Female"}) sex.AddLine(v, v, -1);
    s.GetVar(0)->SetFormat(&site);
    s.GetVar(1)->SetFormat(&sex);
    bmAAPCRanges r;
    r.SetFullRange(true);
    BmVector<int32_t> last;
    last.AddElement(5);
    r.SetLastObsVector(last);
    s.SetAAPCRanges(r);
    std::vector<double> years;
    for (int y = 1997; y <= 2021; ++y) years.push_back(y);
    return years;
}

// A window editing a copy of the session; shown, so that edits mark it changed.
inline std::unique_ptr<frmSession> Window(const bmSession& s)
{
    auto w = std::make_unique<frmSession>(0, nullptr);
    w->resize(1200, 800);
    w->SetupSession(s, 1.0, 4, QString());
    return w;
}

} // namespace bmSessionWindowTest
