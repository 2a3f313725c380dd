// BmRethrowWithCallpath: call paths and the conversions of standard exceptions.
#include "foundation/BmCallpath.h"

#include <cstdio>
#include <string>

#include "foundation/BmException.h"
#include "foundation/BmMatrix.h"

namespace {

// Rethrows the exception now being handled after adding the caller's method and class to its call
// path, or after turning a standard exception into the library's own type. The two-step form sorts
// the exception by type and hands standard ones to the conversion switch; the short form passes
// one step for both cases. It all relies on a bare rethrow, so it must be called from inside a
// catch clause.
std::string ownSource(const char* method, const char* className)
{
    return std::string(className != nullptr ? className : "") + "::" + (method != nullptr ? method : "");
}

void announce(const std::exception& e)
{
    std::fputs("Standard exception: ", stdout);
    std::fputs(e.what(), stdout);
    std::fputs("\n", stdout);
    // Flushed at once so the line is out even if the exception then ends the program.
    std::fflush(stdout);
}

}  // namespace

void BmRethrowStandard(const std::exception& e, const char* method, const char* className, BmStdConversion how)
{
    switch (how) {
    case BmStdConversion::Announce:
        announce(e);
        throw BmException(e, method, className);
    case BmStdConversion::Carry:
        throw BmException(e, method, className);
    case BmStdConversion::AnnounceOnly:
        announce(e);
        throw;
    case BmStdConversion::Calculator: {
        BmException converted(e.what(), ownSource(method, className).c_str());
        converted.AddCallpath(method, className);
        throw converted;
    }
    case BmStdConversion::None:
        break;
    }
    // A bare throw keeps the original object and its full type.
    throw;
}

void BmRethrowWithCallpath(const BmCallpathStep& onBmException, const BmCallpathStep& onStandard)
{
    try {
        // Throws the caller's exception again just to sort it by type. One that fits neither
        // clause leaves unchanged.
        throw;
    } catch (BmException& e) {
        const BmCallpathStep& step = onBmException;
        if (step.method == nullptr) throw;
        if (step.how == BmStdConversion::Calculator && dynamic_cast<BmMatrixException*>(&e) != nullptr) {
            const std::string own = std::string(step.className != nullptr ? step.className : "") + "::";
            // Compares the start only: for class "A" the source "A::Run" stays, while "B::Solve"
            // is replaced by "A::" and this step's method.
            if (std::string(e.GetSource()).rfind(own, 0) != 0)
                e.SetSource(ownSource(step.method, step.className).c_str());
        }
        e.AddCallpath(step.method, step.className);
        throw;
    } catch (const std::exception& e) {
        BmRethrowStandard(e, onStandard.method, onStandard.className, onStandard.how);
    }
}

void BmRethrowWithCallpath(const char* method, const char* className, BmStdConversion how)
{
    const BmCallpathStep step{method, className, how};
    BmRethrowWithCallpath(step, step);
}
