// Test support of the waiting window's compression and of the group compression dialog: an age-group session.
#pragma once

#include "foundation/BmFormat.h"
#include "session/bmSession.h"
#include "session/bmVariable.h"

#include <initializer_list>
#include <string>

namespace ui_run_test {

// A calculated age-adjusted rate by sex over a comma-separated file with a header line
// and the columns Sex, Year, Age, Count, Population, StdPop: the sexes (Male, Female) and
// the age groups (values 0, 1, ...) labelled as the session editor leaves them.
inline void AgeGroupSession(bmSession& s, const std::string& file, std::initializer_list<const char*> ageLabels)
{
    using S = bmSession;
    s.SetString(S::STR_DATA_FILE, file.c_str());
    s.SetInt(S::DELIMITER, S::DELIM_COMMA);
    s.SetBool(S::HAS_HEADER_LINE, true);
    s.CreateVariblesFromDataFile();
    BmFormat sex;
    sex.SetDataType('A');
    sex.AddLine("Male", "Male", -1);
    sex.AddLine("Female", "Female", -1);
    s.GetVar(0)->SetFormat(&sex);
    s.AddByVar(*s.GetVar(0));
    BmFormat age;
    age.SetDataType('I');
    int i = 0;
    for (const char* l : ageLabels) age.AddLine(std::to_string(i++).c_str(), l, -1);
    s.GetVar(2)->SetFormat(&age);
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    s.SetBMVarPosition(S::VAR_ADJUSTMENT, 3);
    s.SetBMVarPosition(S::VAR_COUNT, 4);
    s.SetBMVarPosition(S::VAR_POPULATION, 5);
    s.SetBMVarPosition(S::VAR_STD_POPULATION, 6);
    s.SetBool(S::DEP_VAR_CALCULATED, true);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_AGE_ADJUSTED_RATE);
    s.SetInt(S::MISSING_CHARACTER, S::MISSING_PERIOD);
    s.SetInt(S::RATES_PER_N, 100000);
}

} // namespace ui_run_test
