// Tests of BmException: call paths, levels, throwers and copies.
#include "foundation/BmException.h"
#include "tests/support/BmTestSupport.h"

#include <gtest/gtest.h>

// Builds exceptions directly, through throwing helpers and through subclasses, then reads message,
// source, level, help link and call path back through the getters. The call path lives in the
// object: a catch block adds its own line and rethrows with a bare throw, so the innermost caller
// comes first and the dynamic type is kept. The tests also separate plain throwers, which keep a
// message as it is, from formatted ones, which expand it.
TEST(BmException, CallPathGrowsOneLinePerCaller)
{
    BmException e;
    e.AddCallpath("Read()", "bmSession", nullptr);
    EXPECT_STREQ(e.GetCallpath(), "Read() of bmSession");
    e.AddCallpath("Open()", "frmMain", nullptr);
    EXPECT_STREQ(e.GetCallpath(), "Read() of bmSession\r\nOpen() of frmMain");
    // A non-null third argument is appended in parentheses; the null ones above leave no brackets
    // and no trailing space.
    e.AddCallpath("Run()", "bmX", "detail");
    EXPECT_STREQ(e.GetCallpath(), "Read() of bmSession\r\nOpen() of frmMain\r\nRun() of bmX (detail)");

    BmException onlyMethod;
    onlyMethod.AddCallpath("Go()", nullptr, nullptr);
    EXPECT_STREQ(onlyMethod.GetCallpath(), "Go()");
    // The path already has text, so the separator is written even though nothing follows it,
    // leaving a bare "\r\n" at the end.
    onlyMethod.AddCallpath(nullptr, nullptr, nullptr);
    EXPECT_STREQ(onlyMethod.GetCallpath(), "Go()\r\n");
}

TEST(BmException, DefaultsAndWhat)
{
    BmException e;
    // An unset help link is -1, not 0, so a check for a missing link must not test for zero.
    EXPECT_EQ(e.GetHelpLink(), -1);
    EXPECT_EQ(e.GetLevel(), 0);
    EXPECT_STREQ(e.GetErrorMessage(), "");
    EXPECT_STREQ(e.GetSource(), "");
    EXPECT_STREQ(e.GetCallpath(), "");
    BmException m("the message", "src");
    EXPECT_STREQ(m.what(), "the message");
}

TEST(BmException, ThrowersKeepTheirLevels)
{
    struct Case { void (*raise)(); int level; const char* message; };
    // Plain forms return "plain %d" untouched, while Generatef turns "n=%d" with 5 into "n=5". The
    // level belongs to the function called: GenerateNotification gives 0, yet
    // GenerateNotificationf gives 3.
    const Case cases[] = {
        {[] { BmException::Generate("plain %d", "S"); }, 0, "plain %d"},
        {[] { BmException::Generatef("n=%d", "S", 5); }, 0, "n=5"},
        {[] { BmException::GenerateNotification("note", "S"); }, 0, "note"},
        {[] { BmException::GenerateNotificationf("note %s", "S", "x"); }, 3, "note x"},
        {[] { BmGenerateException("e %d", 7, "S"); }, 0, "e %d"},
        {[] { BmGenerateExceptionf("e %d", "S", 7); }, 0, "e 7"},
        {[] { BmGenerateWarning("w", "S"); }, 1, "w"},
        {[] { BmGenerateWarningf("w %d", "S", 2); }, 1, "w 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            c.raise();
            // FAIL() returns from the test, so the cases after a thrower that does not throw are
            // not run.
            FAIL() << "no exception";
        } catch (const BmException& e) {
            EXPECT_EQ(e.GetLevel(), c.level);
            EXPECT_STREQ(e.GetErrorMessage(), c.message);
            EXPECT_STREQ(e.GetSource(), "S");
        }
    }
}

TEST(BmException, SubclassesAreCaughtAsBmException)
{
    try {
        throw BmFileOpenFailedException("cannot open x");
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(), "cannot open x");
        EXPECT_STREQ(e.GetSource(), "BmIO");
    }
    try {
        // The last argument fills the %s, giving "bad number"; 'N' and "1x" stay out of the
        // message and are read back through their own getters.
        BmMalformedDataException::Generatef("bad %s", 'N', "1x", "BmConvert", "number");
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(), "bad number");
        const auto* m = dynamic_cast<const BmMalformedDataException*>(&e);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetTypeCode(), 'N');
        EXPECT_EQ(m->GetOffendingText(), "1x");
    }
}

TEST(BmException, CopiesAreDeepAndKeepPercentSigns)
{
    // The message holds a "%d" with no argument to match, so copying must not pass it through
    // formatting again.
    BmException a("100%d done", "S", 1);
    a.AddCallpath("f()", "C");
    a.SetHelpLink(12);
    BmException b(a);
    BmException c;
    c = a;
    bm_test::AssignToItself(c);
    for (const BmException* e : {&b, &c}) {
        EXPECT_STREQ(e->GetErrorMessage(), "100%d done");
        EXPECT_STREQ(e->GetCallpath(), "f() of C");
        EXPECT_EQ(e->GetHelpLink(), 12);
        EXPECT_EQ(e->GetLevel(), 1);
    }
    // Changing the original after the copy shows that b holds a call path of its own.
    a.AddCallpath("g()", "D");
    EXPECT_STREQ(b.GetCallpath(), "f() of C");
}

TEST(BmException, WrapsStandardExceptions)
{
    std::runtime_error inner("vector too long");
    BmException e(inner, "Fit()", "bmCalculator");
    EXPECT_STREQ(e.GetErrorMessage(), "vector too long");
    EXPECT_STREQ(e.GetSource(), "bmCalculator");
    EXPECT_STREQ(e.GetCallpath(), "Fit() of bmCalculator");
}

TEST(BmException, FormattedFormsCarryHelpLinkAndHaveNoLengthLimit)
{
    try {
        // The help link 42 comes before the format arguments, so 7 is what replaces %d.
        BmException::GenerateNotificationfHelp("see topic %d", "frmSession", 42, 7);
        FAIL() << "no exception";
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(), "see topic 7");
        EXPECT_EQ(e.GetLevel(), 3);
        EXPECT_EQ(e.GetHelpLink(), 42);
        EXPECT_STREQ(e.GetSource(), "frmSession");
    }
    // With the two brackets the result is 3002 characters, which a small fixed buffer would cut
    // short.
    const std::string longText(3000, 'x');
    BmException e;
    e.SetErrorMessage("<%s>", longText.c_str());
    EXPECT_EQ(std::string(e.GetErrorMessage()), "<" + longText + ">");
    e.SetErrorMessage(nullptr);
    EXPECT_STREQ(e.GetErrorMessage(), "");
    e.SetSource(nullptr);
    e.SetCallpath(nullptr);
    EXPECT_STREQ(e.GetSource(), "");
    EXPECT_STREQ(e.GetCallpath(), "");

    BmException nulls(static_cast<const char*>(nullptr), static_cast<const char*>(nullptr), 1);
    EXPECT_STREQ(nulls.GetErrorMessage(), "");
    EXPECT_STREQ(nulls.GetSource(), "");
    EXPECT_EQ(nulls.GetLevel(), 1);
}

TEST(BmException, CallPathSurvivesRethrowOfSubclasses)
{
    // Each caller adds its line to the same object, whose type stays the subclass.
    auto inner = [] {
        try {
            BmMalformedDataException::Generatef("\"%s\" is not a valid long", 'I', "x1", "BmConvertValue()", "x1");
        } catch (BmException& e) {
            e.AddCallpath("ReadValue()", "bmReader");
            // A bare throw passes on the same object. Writing "throw e" would copy it as a plain
            // BmException, and the handler for the subclass at the end would no longer match.
            throw;
        }
    };
    try {
        try {
            inner();
        } catch (BmException& e) {
            e.AddCallpath("Load()", "bmSession");
            throw;
        }
    } catch (const BmMalformedDataException& e) {
        EXPECT_STREQ(e.GetCallpath(), "ReadValue() of bmReader\r\nLoad() of bmSession");
        EXPECT_STREQ(e.what(), "\"x1\" is not a valid long");
    }
}
