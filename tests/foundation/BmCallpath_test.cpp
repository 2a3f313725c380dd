// BmRethrowWithCallpath: what each conversion does with a BmException, a matrix-layer error, a standard exception and anything else.
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "foundation/BmCallpath.h"
#include "foundation/BmException.h"
#include "foundation/BmMatrix.h"

namespace {

// What came out of one throw. The flag bm is set when it was a BmException; otherwise source and
// callpath stay empty, which is what the tables expect for exceptions that pass through
// unconverted.
struct Seen {
    std::string out, message, source, callpath;
    bool bm = false;
};

// Throws `raise` through a step whose one catch-all clause calls `funnel`.
template <class Raise, class Funnel>
Seen ThroughFunnel(Raise raise, Funnel funnel)
{
    auto step = [&]() {
        try {
            raise();
        } catch (...) {
            // The funnel has to be called inside the catch clause: it is given no exception
            // object, so it can reach the one in flight only while that exception is being
            // handled.
            funnel();
        }
    };
    Seen s;
    // Some conversions print a line, so standard output is captured for the length of the step.
    // The clauses below take the kinds the tests throw, so control reaches the end of the capture.
    testing::internal::CaptureStdout();
    try {
        step();
    } catch (const BmException& e) {
        // No other clause sets this flag, so a standard exception that leaves the step unconverted
        // is told apart from one that was turned into a BmException with the same message.
        s.bm = true;
        s.message = e.GetErrorMessage();
        s.source = e.GetSource();
        s.callpath = e.GetCallpath();
    } catch (const std::exception& e) {
        s.message = e.what();
    } catch (int value) {
        // Stands for exceptions of no known class. The value is put into the message, so "int 7"
        // shows that the thrown object arrived unchanged.
        s.message = "int " + std::to_string(value);
    }
    s.out = testing::internal::GetCapturedStdout();
    return s;
}

// Runs the form of the rethrow that takes one method, class and conversion for both kinds of
// exception. The second test calls ThroughFunnel directly to give them apart.
template <class Raise>
Seen Through(Raise raise, const char* method, const char* className, BmStdConversion how)
{
    return ThroughFunnel(raise, [&] { BmRethrowWithCallpath(method, className, how); });
}

}  // namespace

TEST(BmCallpath, EachConversionTreatsEachKindAsItsCallersExpect)
{
    // Starts with an entry already on its call path, so the tables can show that the new step is
    // added after it, on a line of its own, and that the source "Inner" is kept.
    const auto bm = [] {
        BmException e("Too few observations.", "Inner");
        e.AddCallpath("inner()", "Inner");
        throw e;
    };
    const auto matrix = [] { throw BmMatrixException("Singular matrix.", "Matrix::Solve()"); };
    // Its source already begins with the class name "Outer". The calculator conversion keeps such
    // a source, while it replaces "Matrix::Solve()" by "Outer::step()".
    const auto ownMatrix = [] { throw BmMatrixException("Singular matrix.", "Outer::earlier()"); };
    const auto standard = [] { throw std::runtime_error("vector too long"); };
    const auto other = [] { throw 7; };
    // Printed by the two announcing conversions, and only for a standard exception; the other rows
    // expect no output.
    const std::string line = "Standard exception: vector too long\n";
    struct Case {
        const char* name;
        std::function<void()> raise;
        BmStdConversion how;
        bool bm;
        std::string out, message, source, callpath;
    };
    // The conversion matters little for a BmException, which gains the step in each row. For a
    // standard exception, None lets it pass, AnnounceOnly prints and lets it pass, Announce prints
    // and converts, and Carry converts silently. Calculator also converts silently but writes the
    // source as "Outer::step()" instead of "Outer". The thrown int passes through untouched.
    const Case cases[] = {
        {"BmException, none", bm, BmStdConversion::None, true, "", "Too few observations.", "Inner", "inner() of Inner\r\nstep() of Outer"},
        {"BmException, announce", bm, BmStdConversion::Announce, true, "", "Too few observations.", "Inner", "inner() of Inner\r\nstep() of Outer"},
        {"BmException, calculator", bm, BmStdConversion::Calculator, true, "", "Too few observations.", "Inner", "inner() of Inner\r\nstep() of Outer"},
        {"matrix error, announce", matrix, BmStdConversion::Announce, true, "", "Singular matrix.", "Matrix::Solve()", "step() of Outer"},
        {"matrix error, calculator", matrix, BmStdConversion::Calculator, true, "", "Singular matrix.", "Outer::step()", "step() of Outer"},
        {"own matrix error, calculator", ownMatrix, BmStdConversion::Calculator, true, "", "Singular matrix.", "Outer::earlier()", "step() of Outer"},
        {"standard, none", standard, BmStdConversion::None, false, "", "vector too long", "", ""},
        {"standard, announce", standard, BmStdConversion::Announce, true, line, "vector too long", "Outer", "step() of Outer"},
        {"standard, carry", standard, BmStdConversion::Carry, true, "", "vector too long", "Outer", "step() of Outer"},
        {"standard, announce only", standard, BmStdConversion::AnnounceOnly, false, line, "vector too long", "", ""},
        {"standard, calculator", standard, BmStdConversion::Calculator, true, "", "vector too long", "Outer::step()", "step() of Outer"},
        {"other, announce", other, BmStdConversion::Announce, false, "", "int 7", "", ""},
        {"other, calculator", other, BmStdConversion::Calculator, false, "", "int 7", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Seen s = Through(c.raise, "step()", "Outer", c.how);
        EXPECT_EQ(c.bm, s.bm);
        EXPECT_EQ(c.out, s.out);
        EXPECT_EQ(c.message, s.message);
        EXPECT_EQ(c.source, s.source);
        EXPECT_EQ(c.callpath, s.callpath);
    }
}

// The functions whose two kinds of call path have always read differently keep each reading:
// the step on a BmException's path and the step and conversion of a standard exception are
// given apart.
TEST(BmCallpath, TheTwoKindsOfCallPathMayNameTheStepApart)
{
    const auto bm = [] {
        BmException e("Too few observations.", "Inner");
        e.AddCallpath("inner()", "Inner");
        throw e;
    };
    const auto matrix = [] { throw BmMatrixException("Singular matrix.", "Matrix::Solve()"); };
    const auto standard = [] { throw std::runtime_error("vector too long"); };
    const auto other = [] { throw 7; };
    const std::string line = "Standard exception: vector too long\n";
    // The name goes onto the path exactly as given, so "INVERT" appears without parentheses.
    const BmCallpathStep plain{"INVERT", "Outer", BmStdConversion::None};
    // "Step()" and "Steps()" differ by one letter on purpose of the check: the name in the result
    // tells which of the two arguments was used.
    const BmCallpathStep calculatorStep{"Step()", "Outer", BmStdConversion::Calculator};
    const BmCallpathStep calculatorSteps{"Steps()", "Outer", BmStdConversion::Calculator};
    const BmCallpathStep announceSteps{"Steps()", "Outer", BmStdConversion::Announce};
    struct Case {
        const char* name;
        std::function<void()> raise;
        // onBm serves a BmException and a matrix error, onStandard a standard exception. Swapping
        // them would put the wrong step name on the path.
        BmCallpathStep onBm, onStandard;
        bool bm;
        std::string out, message, source, callpath;
    };
    // A matrix error follows the first entry: with None it keeps "Matrix::Solve()", and with
    // Calculator it becomes "Outer::Step()". With the unchanged entry it still comes out as a
    // BmException, but with an empty path. A standard exception takes its step from the second
    // entry whatever the first one is.
    const Case cases[] = {
        {"BmException, plain entry", bm, plain, calculatorSteps, true, "", "Too few observations.", "Inner", "inner() of Inner\r\nINVERT of Outer"},
        {"matrix error, plain entry keeps its source", matrix, plain, calculatorSteps, true, "", "Singular matrix.", "Matrix::Solve()", "INVERT of Outer"},
        {"matrix error, calculator entry takes it over", matrix, calculatorStep, calculatorSteps, true, "", "Singular matrix.", "Outer::Step()", "Step() of Outer"},
        {"BmException, unchanged", bm, kBmCallpathUnchanged, calculatorSteps, true, "", "Too few observations.", "Inner", "inner() of Inner"},
        {"matrix error, unchanged", matrix, kBmCallpathUnchanged, calculatorSteps, true, "", "Singular matrix.", "Matrix::Solve()", ""},
        {"standard, calculator under the other name", standard, plain, calculatorSteps, true, "", "vector too long", "Outer::Steps()", "Steps() of Outer"},
        {"standard, unchanged entry, calculator", standard, kBmCallpathUnchanged, calculatorSteps, true, "", "vector too long", "Outer::Steps()", "Steps() of Outer"},
        {"standard, unchanged entry, announce", standard, kBmCallpathUnchanged, announceSteps, true, line, "vector too long", "Outer", "Steps() of Outer"},
        {"other passes on", other, calculatorStep, calculatorSteps, false, "", "int 7", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both entries are passed in each case, and the kind of the exception decides which one
        // takes effect.
        const Seen s = ThroughFunnel(c.raise, [&] { BmRethrowWithCallpath(c.onBm, c.onStandard); });
        EXPECT_EQ(c.bm, s.bm);
        EXPECT_EQ(c.out, s.out);
        EXPECT_EQ(c.message, s.message);
        EXPECT_EQ(c.source, s.source);
        EXPECT_EQ(c.callpath, s.callpath);
    }
}
