// BatchBenchSupport: the rates session the program benchmarks run, and the child process of one batch run.
#pragma once

#include "session/bmSession.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bm_bench {

// The roles of a session over a file of area, year, rate and standard error (its
// variables already named): the area as by-variable, the year as independent variable,
// a provided rate with its standard error, at most two bendmarks.
inline void ConfigureRatesSession(bmSession& s)
{
    s.AddByVar(*s.GetVar(0));
    s.SetBMVarPosition(bmSession::VAR_INDEPENDENT, 2);
    s.SetBMVarPosition(bmSession::VAR_RESPONSE, 3);
    s.SetBMVarPosition(bmSession::VAR_RATE_PROPORTION, 3);
    s.SetBMVarPosition(bmSession::VAR_STD_ERROR, 4);
    s.SetBool(bmSession::DEP_VAR_CALCULATED, false);
    s.SetInt(bmSession::DEP_VAR_TYPE, bmSession::DEP_AGE_ADJUSTED_RATE);
    s.SetInt(bmSession::HETER_ERRORS, bmSession::HETER_STD_ERRORS);
    s.SetInt(bmSession::MAX_BENDMARKS, 2);
}

// In a forked child: the program runs `bendmark <batchSwitch> <session>` as a user's
// batch does, in the folder `work`, with its own HOME and TMPDIR, offscreen, its log
// (standard output) into `log` and its standard error discarded. Never returns.
[[noreturn]] inline void ExecBatch(const std::string& program, const char* batchSwitch, const std::string& session,
                                   const std::string& home, const std::string& tmp, const std::string& work,
                                   const std::string& log)
{
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("TMPDIR", tmp.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (::chdir(work.c_str()) != 0) ::_exit(126);
    if (std::freopen(log.c_str(), "w", stdout) == nullptr) ::_exit(126);
    if (std::freopen("/dev/null", "w", stderr) == nullptr) ::_exit(126);
    ::execl(program.c_str(), program.c_str(), batchSwitch, session.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
}

} // namespace bm_bench
