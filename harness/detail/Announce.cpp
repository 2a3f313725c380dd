// The one way an exception leaves a harness routine: the standard-exception line once, then the call path.
#include "harness/detail/Announce.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "foundation/BmCallpath.h"
#include "foundation/BmException.h"

namespace {

// The classes of the harness steps on a call path: an exception that carries
// one of them has been announced already.
const char* const kHarnessClasses[] = {" of HarnessAction", " of ModelEvaluation", " of HarnessData"};

bool passedTheHarness(const BmException& e)
{
    const char* path = e.GetCallpath();
    for (const char* c : kHarnessClasses)
        if (std::strstr(path, c) != nullptr) return true;
    return false;
}

void announce(const char* text)
{
    std::fputs("Standard exception: ", stdout);
    std::fputs(text, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

}  // namespace

namespace bm_harness_detail {

void rethrowAnnounced(const char* method, const char* className)
{
    try {
        throw;
    } catch (BmException& e) {
        if (!passedTheHarness(e)) announce(e.what());
        e.AddCallpath(method, className);
        throw;
    } catch (const std::exception& e) {
        // Writes the line and goes on as a BmException with this step first on its call path.
        BmRethrowStandard(e, method, className, BmStdConversion::Announce);
    }
}

}  // namespace bm_harness_detail
