// How an exception leaves a harness routine: announced once on standard output, then carried on with its call path.
#pragma once

namespace bm_harness_detail {

// Called as the only statement of a `catch (...)` clause of a harness
// routine. The first harness routine an exception passes through writes
// "Standard exception: " and its text to standard output, whether it is a
// standard-library exception or one of the program's own; routines further
// out see their harness step on its call path and write nothing. A
// standard-library exception goes on as a BmException with its text; every
// exception gets "<method> of <className>" on its call path.
[[noreturn]] void rethrowAnnounced(const char* method, const char* className);

}  // namespace bm_harness_detail
