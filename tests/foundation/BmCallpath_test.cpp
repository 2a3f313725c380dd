// BmRethrowWithCallpath: what each conversion does with a BmException, a matrix-layer error, a standard exception and anything else.
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "foundation/BmCallpath.h"
#include "foundation/BmException.h"
#include "foundation/BmMatrix.h"

namespace {

struct Seen {
    std::string out, message, source, callpath;
    bool bm = false;
};

// Throws `raise` through a function-try-block whose one catch-all clause is the funnel.
template <class Raise>
Seen Through(Raise raise, const char* method, const char* className, BmStdConversion how)
{
    auto step = [&]() {
        try {
            raise();
        } catch (...) {
            BmRethrowWithCallpath(method, className, how);
        }
    };
    Seen s;
    testing::internal::CaptureStdout();
    try {
        step();
    } catch (const BmException& e) {
        s.bm = true;
        s.message = e.GetErrorMessage();
        s.source = e.GetSource();
        s.callpath = e.GetCallpath();
    } catch (const std::exception& e) {
        s.message = e.what();
    } catch (int value) {
        s.message = "int " + std::to_string(value);
    }
    s.out = testing::internal::GetCapturedStdout();
    return s;
}

}  // namespace

TEST(BmCallpath, EachConversionTreatsEachKindAsItsCallersExpect)
{
    const auto bm = [] {
        BmException e("Too few observations.", "Inner");
        e.AddCallpath("inner()", "Inner");
        throw e;
    };
    const auto matrix = [] { throw BmMatrixException("Singular matrix.", "Matrix::Solve()"); };
    const auto ownMatrix = [] { throw BmMatrixException("Singular matrix.", "Outer::earlier()"); };
    const auto standard = [] { throw std::runtime_error("vector too long"); };
    const auto other = [] { throw 7; };
    const std::string line = "Standard exception: vector too long\n";
    struct Case {
        const char* name;
        std::function<void()> raise;
        BmStdConversion how;
        bool bm;
        std::string out, message, source, callpath;
    };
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
