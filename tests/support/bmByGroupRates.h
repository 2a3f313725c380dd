// A generated file of by-group annual rates with their standard errors and the session that reads it, for the batch tests and benchmarks.
#pragma once

#include "foundation/BmFormat.h"
#include "session/bmSession.h"
#include "session/bmVariable.h"
#include "stats/MersenneTwister.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

namespace bmtest {

// "grp,year,rate,se": nCohorts by-groups of nYears annual log-linear rates from 1990 whose
// slope changes at by-group dependent years, with a noise of about 2 % (seed 1999).
inline void WriteByGroupRates(const std::string& path, int nCohorts, int nYears)
{
    std::ofstream out(path, std::ios::binary);
    out << "grp,year,rate,se\n";
    MersenneTwister mt;
    mt.SetSeed(1999);
    for (int g = 1; g <= nCohorts; ++g) {
        const double b1 = 1996.0 + g % 5;
        const double b2 = 2008.0 + g % 4;
        for (int i = 0; i < nYears; ++i) {
            const double year = 1990.0 + i;
            const double logRate = std::log(20.0 + g % 97) + 0.03 * i - 0.07 * std::max(0.0, year - b1) +
                                   0.06 * std::max(0.0, year - b2);
            const double se = 0.02;
            const double noise = se * 1.7320508 * (2.0 * mt.Generate() - 1.0);
            out << g << "," << static_cast<int>(year) << ","
                << BmFormatText("%.10g,%.10g\n", std::exp(logRate + noise), std::exp(logRate) * se);
        }
    }
}

// The session of such a file: the rates as age-adjusted rates with their standard errors,
// log-linear, the by-group column as the by-variable with the labels "Cohort g", nYears
// observations each. The selection method and the bendmarks are the caller's.
inline void ConfigureByGroupRates(bmSession& s, const std::string& data, int nCohorts, int nYears)
{
    s.SetString(bmSession::STR_DATA_FILE, data.c_str());
    s.SetInt(bmSession::DELIMITER, bmSession::DELIM_COMMA);
    s.SetBool(bmSession::HAS_HEADER_LINE, true);
    s.CreateVariblesFromDataFile();
    s.SetInt(bmSession::MISSING_CHARACTER, bmSession::MISSING_PERIOD);
    s.SetInt(bmSession::HETER_ERRORS, bmSession::HETER_STD_ERRORS);
    s.SetBool(bmSession::LOG_LINEAR, true);
    s.SetBool(bmSession::DEP_VAR_CALCULATED, false);
    s.SetInt(bmSession::DEP_VAR_TYPE, bmSession::DEP_AGE_ADJUSTED_RATE);
    s.SetBMVarPosition(bmSession::VAR_INDEPENDENT, 2);
    s.SetBMVarPosition(bmSession::VAR_RATE_PROPORTION, 3);
    s.SetBMVarPosition(bmSession::VAR_RESPONSE, 3);
    s.SetBMVarPosition(bmSession::VAR_STD_ERROR, 4);
    BmFormat groups;
    groups.SetDataType('I');
    for (int g = 1; g <= nCohorts; ++g)
        groups.AddLine(std::to_string(g).c_str(), ("Cohort " + std::to_string(g)).c_str(), -1);
    s.GetVar(0)->SetFormat(&groups);
    s.AddByVar(*s.GetVar(0));
    s.ClearCohortNumObservations();
    for (int g = 0; g < nCohorts; ++g) s.AddCohortNumObservations(nYears);
}

// The roles of a session over a file of group, year, rate and standard error whose
// variables are named: the group as by-variable, the year as independent variable, a
// provided rate with its standard error.
inline void ConfigureRateRoles(bmSession& s)
{
    s.AddByVar(*s.GetVar(0));
    s.SetBMVarPosition(bmSession::VAR_INDEPENDENT, 2);
    s.SetBMVarPosition(bmSession::VAR_RESPONSE, 3);
    s.SetBMVarPosition(bmSession::VAR_RATE_PROPORTION, 3);
    s.SetBMVarPosition(bmSession::VAR_STD_ERROR, 4);
    s.SetBool(bmSession::DEP_VAR_CALCULATED, false);
    s.SetInt(bmSession::DEP_VAR_TYPE, bmSession::DEP_AGE_ADJUSTED_RATE);
    s.SetInt(bmSession::HETER_ERRORS, bmSession::HETER_STD_ERRORS);
}

// The session a user makes for a tab-delimited file "group, year, rate, standard error"
// with a header line: the group as by-variable (without a format: the session window
// makes it from the data), the year as independent variable, a provided age-adjusted rate
// with its standard errors. The selection method and the bendmarks are the caller's.
inline void ConfigureGroupYearRates(bmSession& s, const std::string& data)
{
    s.SetString(bmSession::STR_DATA_FILE, data.c_str());
    s.SetInt(bmSession::DELIMITER, bmSession::DELIM_TAB);
    s.SetBool(bmSession::HAS_HEADER_LINE, true);
    s.CreateVariblesFromDataFile();
    ConfigureRateRoles(s);
}

} // namespace bmtest
