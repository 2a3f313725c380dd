// BmRethrowWithCallpath: the one way a function puts its name on the call path of an exception passing through.
#pragma once

#include <exception>

// What a function does with a standard-library exception (one that is not a BmException) on
// its way out. Each folder keeps the conversion its callers have always seen.
enum class BmStdConversion {
    // Passes on unchanged.
    None,
    // Writes "Standard exception: <text>" to standard output, then carries it on as a
    // BmException with its text, the class as source and this step as first call-path line:
    // the regression models, the numeric helpers and the comparison code.
    Announce,
    // Writes the same line and passes the exception on unchanged.
    AnnounceOnly,
    // Carries it on as a BmException as Announce does, without the line: the run's entry points.
    Carry,
    // The calculator's members: no line; it goes on as a BmException with the source
    // "<class>::<method>" and this step as first call-path line. A matrix-layer error whose
    // source is not one of the class's own takes that source too: it is the member's failure.
    Calculator,
};

// Called as the only statement of a `catch (...)` clause. A BmException gets "<method> of
// <className>" added to its call path exactly as BmException::AddCallpath adds it; a standard
// exception is treated as `how` says; any other exception passes on unchanged.
[[noreturn]] void BmRethrowWithCallpath(const char* method, const char* className, BmStdConversion how);

// One entry a function puts on a call path, "<method> of <className>", and what a standard
// exception becomes there. On a BmException only Calculator of the conversions does anything:
// it takes over a matrix-layer source as above.
struct BmCallpathStep {
    const char* method;
    const char* className;
    BmStdConversion how;
};

// The step of a function that puts nothing on a BmException's call path and passes it on unchanged.
inline constexpr BmCallpathStep kBmCallpathUnchanged{nullptr, nullptr, BmStdConversion::None};

// As above, for the few functions whose call path has always read differently for a BmException
// and for a standard exception: onBmException is added to a BmException's call path (nothing for
// kBmCallpathUnchanged), onStandard names the step and the conversion of a standard exception.
[[noreturn]] void BmRethrowWithCallpath(const BmCallpathStep& onBmException, const BmCallpathStep& onStandard);

// The standard-exception half of the above, for the few functions whose BmException clause does
// something of its own; called from inside their `catch (const std::exception&)` clause.
[[noreturn]] void BmRethrowStandard(const std::exception& e, const char* method, const char* className,
                                    BmStdConversion how);
