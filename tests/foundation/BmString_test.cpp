// Tests of BmString: number text, search, editing, trimming, formatting and their error messages.
#include "foundation/BmString.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// Runs the action and returns the exception it raised; fails the test when none was raised.
BmException Raised(const std::function<void()>& action)
{
    try {
        action();
    } catch (const BmException& e) {
        // Returned by value, because the caught object ends with this handler. Exceptions of other
        // types are not caught and reach the test framework.
        return e;
    }
    // ADD_FAILURE records the failure without leaving the function. The ASSERT macros cannot be
    // used here, since they return void from a function that must return a value. The caller goes
    // on with a default exception.
    ADD_FAILURE() << "no BmException raised";
    return BmException();
}

} // namespace

TEST(BmString, AppendsNumbersWithFixedFormats)
{
    struct Case { const char* name; std::function<void(BmString&)> append; const char* expected; };
    // Each case starts from "x=", so an append that replaced the text would show. Floating values
    // get six decimals; 0.0000005 has no exact binary form and is stored slightly below the half,
    // so it rounds down to zero. The braces in size_t{5000000000u} forbid narrowing, so that row
    // compiles only where size_t is wider than 32 bits.
    const Case cases[] = {
        {"double", [](BmString& s) { s << 2.5; }, "x=2.500000"},
        {"double small", [](BmString& s) { s.Append(0.05); }, "x=0.050000"},
        {"double rounds half", [](BmString& s) { s += 0.0000005; }, "x=0.000000"},
        {"double negative", [](BmString& s) { s << -1234.5678; }, "x=-1234.567800"},
        {"float widened", [](BmString& s) { s << 2.5f; }, "x=2.500000"},
        {"long", [](BmString& s) { s.Append(int32_t{-7}); }, "x=-7"},
        {"long min", [](BmString& s) { s << INT32_MIN; }, "x=-2147483648"},
        {"unsigned long max", [](BmString& s) { s << UINT32_MAX; }, "x=4294967295"},
        {"short", [](BmString& s) { s << static_cast<short>(-3); }, "x=-3"},
        {"unsigned short", [](BmString& s) { s << static_cast<unsigned short>(65535); }, "x=65535"},
        {"64-bit count", [](BmString& s) { s << size_t{5000000000u}; }, "x=5000000000"},
        {"bool true", [](BmString& s) { s << true; }, "x=true"},
        {"bool false", [](BmString& s) { s << false; }, "x=false"},
        {"character", [](BmString& s) { s << 'c'; }, "x=c"},
        {"character NUL adds nothing", [](BmString& s) { s << '\0'; }, "x="},
        {"flag new line", [](BmString& s) { s << BmString::NewLine; }, "x=\r\n"},
        {"flag clear", [](BmString& s) { s << BmString::ClearText; }, ""},
        {"other flag values do nothing", [](BmString& s) { s << static_cast<BmString::BmStringFlag>(2); }, "x="},
        {"chained", [](BmString& s) { s << 1 << "," << 2.0; }, "x=1,2.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmString s("x=");
        c.append(s);
        EXPECT_STREQ(s.GetCString(), c.expected);
    }
}

TEST(BmString, HugeFloatingValuesAreAppendedWhole)
{
    // Beyond 1e55 the fixed-point text outgrows a 64-byte buffer; it is still appended
    // whole, exactly as the C library's "%-lf" writes it (this test runs in the C locale).
    for (double value : {1e60, -DBL_MAX, 123456789012345678901234567890.0}) {
        SCOPED_TRACE(value);
        // Must hold the longest value of the loop, -DBL_MAX, which takes 317 characters plus the
        // terminator.
        char expected[512];
        std::snprintf(expected, sizeof expected, "%-lf", value);
        BmString s;
        s << value;
        EXPECT_STREQ(s, expected);
    }
    BmString max;
    max << -DBL_MAX;
    // One sign, 309 digits before the point, then the point with six decimals: 317 characters.
    EXPECT_EQ(max.GetLength(), 1 + 309 + 7);
}

TEST(BmString, AssignmentReplacesTheText)
{
    BmString s("old text");
    s = 3;
    EXPECT_STREQ(s, "3");
    s = 0.5;
    EXPECT_STREQ(s, "0.500000");
    s = 'z';
    EXPECT_STREQ(s, "z");
    // A null pointer counts as empty text, both in assignment and in the constructor checked
    // further down.
    s = static_cast<const char*>(nullptr);
    EXPECT_TRUE(s.GetIsEmpty());
    s = "abcdef";
    // The source points into the string's own buffer, so the assignment must not release or
    // overwrite that buffer before the characters are taken from it.
    s = s.GetCString() + 2;
    EXPECT_STREQ(s, "cdef");
    BmString t("self");
    // Through a reference, as self-assignment happens in real code (and without a clang warning).
    const BmString& same = t;
    t = same;
    EXPECT_STREQ(t, "self");
    // Source and target are the same object. The append has to use the length from before the call
    // and cope with its own buffer being moved as it grows, or the text would not be exactly
    // doubled.
    t.Append(t);
    EXPECT_STREQ(t, "selfself");
    EXPECT_STREQ(BmString(static_cast<const char*>(nullptr)), "");
    // A NUL character makes an empty string, in line with the append of '\0', which adds nothing.
    EXPECT_STREQ(BmString('\0'), "");
}

TEST(BmString, ComparesBytesAsUnsigned)
{
    struct Case { const char* a; const char* b; int order; };
    // The last number is the expected order: -1 for less, 0 for equal. "z" is 122 and 0xE9 is 233
    // as an unsigned byte, so "z" comes first. Read as a signed char, 0xE9 would be -23 and the
    // order would flip. A text that is the beginning of another sorts before it.
    const Case cases[] = {
        {"ab", "abc", -1}, {"abc", "abc", 0}, {"B", "a", -1}, {"z", "\xE9", -1}, {"", "", 0}, {"", "a", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const BmString a(c.a);
        const BmString b(c.b);
        EXPECT_EQ(a == b, c.order == 0);
        EXPECT_EQ(a != b, c.order != 0);
        EXPECT_EQ(a < b, c.order < 0);
        EXPECT_EQ(a <= b, c.order <= 0);
        EXPECT_EQ(a > b, c.order > 0);
        EXPECT_EQ(a >= b, c.order >= 0);
        // The operators must give the same answer with a plain C string on either side, not only
        // between two BmString objects.
        EXPECT_EQ(a == c.b, c.order == 0);
        EXPECT_EQ(a < c.b, c.order < 0);
        EXPECT_EQ(c.a < b, c.order < 0);
        EXPECT_EQ(c.a == b, c.order == 0);
    }
}

TEST(BmString, AccessIsChecked)
{
    BmString abc("abc");
    // The non-const operator[] returns a reference, so assigning through it changes the text in
    // place.
    abc[1] = 'X';
    EXPECT_STREQ(abc, "aXc");
    EXPECT_EQ(abc.GetCharAt(2), 'c');

    struct Case { const char* name; std::function<void()> action; const char* message; const char* callpath; };
    // The upper limit in the message is the length minus one, so an empty string reports the range
    // [0, -1]. The two methods spell the first word differently, "Index" and "index", and the
    // comparison is exact.
    const Case cases[] = {
        {"operator[] on empty", [] { BmString e; e[0]; }, "Index (value=0) is out of range, [0, -1]", "operator[] of BmString"},
        {"operator[] negative", [] { const BmString s("ab"); s[-1]; }, "Index (value=-1) is out of range, [0, 1]", "operator[] of BmString"},
        {"GetCharAt past end", [] { BmString("abc").GetCharAt(3); }, "index (value=3) is out of range, [0, 2]", "GetCharAt of BmString"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BmException e = Raised(c.action);
        EXPECT_STREQ(e.GetErrorMessage(), c.message);
        EXPECT_STREQ(e.GetSource(), "BmString");
        EXPECT_STREQ(e.GetCallpath(), c.callpath);
    }
}

TEST(BmString, FindsForwardAndReverse)
{
    struct Case { const char* text; const char* find; uint32_t start; bool reverse; int32_t expected; };
    // Searching forward, start is the first position where a match may begin. In reverse it counts
    // back from the end: a match may begin no later than length minus start. For "a.b.c" with
    // start 3 that limit is 5 - 3 = 2, which excludes the dot at 3 and finds the one at 1; with
    // start 5 the limit is 0 and nothing is found. An empty pattern matches at the first position
    // tried, unless start lies beyond the length.
    const Case cases[] = {
        {"a.b.c", ".", 0, false, 1},
        {"a.b.c", ".", 2, false, 3},
        {"a.b.c", ".", 0, true, 3},
        {"a.b.c", ".", 3, true, 1},
        {"a.b.c", ".", 4, true, 1},
        {"a.b.c", ".", 5, true, -1},
        {"a.b.c", ".", 6, true, -1},
        {"a.b.c", "x", 0, false, -1},
        {"abc", "", 2, false, 2},
        {"abc", "", 4, false, -1},
        {"abc", "abcd", 0, false, -1},
        {"abcabc", "bc", 0, true, 4},
        {"abcabc", "bc", 2, true, 4},
        {"abcabc", "bc", 3, true, 1},
        {"abcabc", "abc", 1, false, 3},
        {"abcabc", "ABC", 0, false, -1},
        {"abc", "", 0, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.find + " from " + std::to_string(c.start) +
                     (c.reverse ? " reverse" : ""));
        EXPECT_EQ(BmString(c.text).Find(c.find, c.start, c.reverse), c.expected);
        // The overload taking a BmString must agree with the one taking a C string.
        EXPECT_EQ(BmString(c.text).Find(BmString(c.find), c.start, c.reverse), c.expected);
    }
}

TEST(BmString, BeginsEndsAndCounts)
{
    EXPECT_TRUE(BmString("abc").BeginsWith(""));
    EXPECT_TRUE(BmString("").BeginsWith(""));
    EXPECT_TRUE(BmString("abc").BeginsWith("ab"));
    EXPECT_FALSE(BmString("abc").BeginsWith("bc"));
    // A pattern longer than the text is simply no match, and must not lead to a read before the
    // start of the text.
    EXPECT_FALSE(BmString("ab").EndsWith("abc"));
    EXPECT_FALSE(BmString("").EndsWith('x'));
    EXPECT_TRUE(BmString("ab").EndsWith(""));
    EXPECT_TRUE(BmString("abx").EndsWith('x'));
    EXPECT_TRUE(BmString("abc").EndsWith("bc"));

    // Overlapping matches count: "aa" begins at 0, 1 and 2 in "aaaa". Replace differs, as it goes
    // on behind each match it has replaced.
    EXPECT_EQ(BmString("aaaa").GetCharCount("aa"), 3);
    EXPECT_EQ(BmString("a,b,,c").GetCharCount(","), 3);
    EXPECT_EQ(BmString("abc").GetCharCount("x"), 0);
    // A null pattern raises an exception, whereas an empty or null text elsewhere in these tests
    // is accepted as empty.
    const BmException e = Raised([] { BmString("abc").GetCharCount(nullptr); });
    EXPECT_STREQ(e.GetErrorMessage(), "null pointer: pFindChars");
    EXPECT_STREQ(e.GetCallpath(), "GetCharCount() of BmString");
}

TEST(BmString, EditsText)
{
    struct Case { const char* name; const char* text; std::function<void(BmString&)> edit; const char* expected; };
    // Replace with a pattern works from left to right and continues after the inserted text, so
    // "aaa" with "aa" to "b" gives "ba", and "a" to "aa" ends after one step. Replace with numbers
    // takes a start and a count: in "abcdef", 1 and 3 cut out "bcd" before "XY" goes in. A
    // position equal to the length is valid for inserting and for removing nothing. Compress
    // deletes every occurrence of the character instead of reducing runs to one.
    const Case cases[] = {
        {"replace first", "aXa", [](BmString& s) { s.Replace("a", "b", false); }, "bXa"},
        {"replace all", "aXa", [](BmString& s) { s.Replace("a", "b", true); }, "bXb"},
        {"inserted text is not searched again", "a", [](BmString& s) { s.Replace("a", "aa", true); }, "aa"},
        {"no overlap", "aaa", [](BmString& s) { s.Replace("aa", "b", true); }, "ba"},
        {"replace with empty", "a-b-c", [](BmString& s) { s.Replace("-", "", true); }, "abc"},
        {"empty pattern replaces nothing", "abc", [](BmString& s) { s.Replace("", "x", true); }, "abc"},
        {"empty pattern once", "abc", [](BmString& s) { s.Replace("", "x", false); }, "abc"},
        {"replace range", "abcdef", [](BmString& s) { s.Replace("XY", 1, 3); }, "aXYef"},
        {"replace range with null", "abcdef", [](BmString& s) { s.Replace(nullptr, 1, 3); }, "aef"},
        {"replace range at end", "abc", [](BmString& s) { s.Replace("!", 3, 0); }, "abc!"},
        {"insert", "ad", [](BmString& s) { s.Insert(BmString("bc"), 1); }, "abcd"},
        {"insert at end", "ab", [](BmString& s) { s.Insert(BmString("c"), 2); }, "abc"},
        {"remove nothing at end", "abc", [](BmString& s) { s.Remove(3, 0); }, "abc"},
        {"remove", "abcde", [](BmString& s) { s.Remove(1, 2); }, "ade"},
        {"truncate to length", "abc", [](BmString& s) { s.Truncate(3); }, "abc"},
        {"truncate", "abc", [](BmString& s) { s.Truncate(1); }, "a"},
        {"compress", "a b  c", [](BmString& s) { s.Compress(' '); }, "abc"},
        {"lowercase ASCII only", "AbC\xC9z", [](BmString& s) { s.ToLowercase(); }, "abc\xC9z"},
        {"uppercase ASCII only", "aBc\xE9Z", [](BmString& s) { s.ToUppercase(); }, "ABC\xE9Z"},
        {"clear", "abc", [](BmString& s) { s.Clear(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmString s(c.text);
        c.edit(s);
        EXPECT_STREQ(s, c.expected);
    }
}

TEST(BmString, TakesSubstrings)
{
    // A start equal to the length is valid and gives empty text. A negative length, -1 or any
    // other, means up to the end, as does leaving the length out.
    EXPECT_STREQ(BmString("abc").GetSubstring(3, -1), "");
    EXPECT_STREQ(BmString("abc").GetSubstring(1), "bc");
    EXPECT_STREQ(BmString("abc").GetSubstring(1, 1), "b");
    EXPECT_STREQ(BmString("abc").GetSubstring(0, 3), "abc");
    EXPECT_STREQ(BmString("abc").GetSubstring(1, -7), "bc");
}

TEST(BmString, EditingErrorsNameValueAndLimit)
{
    struct Case { const char* name; std::function<void(BmString&)> edit; const char* message; const char* callpath; };
    // The count UINT32_MAX guards the limit check against overflow: 1 + 4294967295 wraps to 0 in
    // 32 bits, so a plain comparison of start plus count with the length would let it pass. Where
    // Replace relies on Remove, the callpath lists the inner method first and the outer one after
    // a line break.
    const Case cases[] = {
        {"substring start", [](BmString& s) { s.GetSubstring(4, -1); },
         "lStart (value=4) must not be greater than GetLength (value=3)", "GetSubstring() of BmString"},
        {"substring length", [](BmString& s) { s.GetSubstring(1, 5); },
         "Substring length (value=5) must be less than or equal to GetLength (value=3) minus lStart (value=1).",
         "GetSubstring() of BmString"},
        {"remove", [](BmString& s) { s.Remove(2, 2); },
         "Cannot remove 2 characters starting at position 2 from string of length 3.", "Remove() of BmString"},
        {"remove wraps no count", [](BmString& s) { s.Remove(1, UINT32_MAX); },
         "Cannot remove 4294967295 characters starting at position 1 from string of length 3.",
         "Remove() of BmString"},
        {"replace range through remove", [](BmString& s) { s.Replace("x", 2, 5); },
         "Cannot remove 5 characters starting at position 2 from string of length 3.",
         "Remove() of BmString\r\nReplace() of BmString"},
        {"replace null pattern", [](BmString& s) { s.Replace(nullptr, "x", true); }, "null pointer: sOriginal",
         "Replace() of BmString"},
        {"replace null replacement", [](BmString& s) { s.Replace("a", nullptr, true); }, "null pointer: sReplace",
         "Replace() of BmString"},
        {"truncate", [](BmString& s) { s.Truncate(4); },
         "ulLength (value=4) must not be greater than string length (value=3).", "Truncate() of BmString"},
        {"insert", [](BmString& s) { s.Insert(BmString("x"), 4); },
         "Insert position (value=4) must not be greater than string length (value=3).", "Insert() of BmString"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new string for each case, so the length of 3 in the messages holds whatever the case
        // before did.
        BmString s("abc");
        // The string is captured by reference, since the check below must look at the very object
        // the failed edit worked on.
        const BmException e = Raised([&] { c.edit(s); });
        EXPECT_STREQ(e.GetErrorMessage(), c.message);
        EXPECT_STREQ(e.GetSource(), "BmString");
        EXPECT_STREQ(e.GetCallpath(), c.callpath);
        EXPECT_STREQ(s, "abc") << "a failed edit leaves the string unchanged";
    }
}

TEST(BmString, TrimsOnlyControlBytesAndSpaces)
{
    struct Case { const char* name; const char* text; BmString& (BmString::*trim)(); const char* expected; };
    // Deblank, TrimLeft and TrimRight strip bytes from 0x01 up to the space, while 0x7F and
    // everything above stay. As a signed char 0xE9 is negative and would compare as less than a
    // space, so the comparison must be unsigned. The OnlySpace forms stop at a tab. One literal is
    // written in two pieces because the letter a is a hex digit and would otherwise be read as
    // part of the escape \x1F.
    const Case cases[] = {
        {"deblank", "\t x \r\n", &BmString::Deblank, "x"},
        {"deblank keeps inner blanks", "  a b  ", &BmString::Deblank, "a b"},
        {"deblank all blanks", " \t\r\n", &BmString::Deblank, ""},
        {"deblank control bytes", "\x01\x1F" "a\x7F", &BmString::Deblank, "a\x7F"},
        {"trim left", "  a  ", &BmString::TrimLeft, "a  "},
        {"trim right", "  a  ", &BmString::TrimRight, "  a"},
        // Accented letters and UTF-8 bytes are text at both ends.
        {"trim left keeps 0xE9", "\xE9t\xE9", &BmString::TrimLeft, "\xE9t\xE9"},
        {"trim right keeps 0xE9", "\xE9t\xE9", &BmString::TrimRight, "\xE9t\xE9"},
        {"deblank keeps UTF-8", " \xC3\xA9t\xC3\xA9 ", &BmString::Deblank, "\xC3\xA9t\xC3\xA9"},
        {"deblank keeps 0xA0 and 0xFF", "\xA0 x \xFF", &BmString::Deblank, "\xA0 x \xFF"},
        {"only space both ends", "\t x ", &BmString::DeblankOnlySpace, "\t x"},
        {"only space left", "  \tx ", &BmString::TrimLeftOnlySpace, "\tx "},
        {"only space right", " x\t  ", &BmString::TrimRightOnlySpace, " x\t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmString s(c.text);
        (s.*c.trim)();
        EXPECT_STREQ(s, c.expected);
    }
    // The two flags choose the left and the right end, in that order; with the second one false
    // the trailing tab stays.
    EXPECT_EQ(QvDeblank("  x\t", true, false), "x\t");
    EXPECT_EQ(QvDeblankOnlySpace(" \tx ", true, true), "\tx");
    // Both functions report the same source, "QvDeblank", so the source alone does not tell which
    // one raised the exception.
    for (auto trim : {&QvDeblank, &QvDeblankOnlySpace}) {
        const BmException e = Raised([trim] { trim(nullptr, true, true); });
        EXPECT_STREQ(e.GetErrorMessage(), "null pointer: sString");
        EXPECT_STREQ(e.GetSource(), "QvDeblank");
    }
}

TEST(BmString, PrintfReplacesTheWholeText)
{
    BmString s("a text longer than the output");
    // The output is shorter than the old text, so any remainder left behind would show.
    s.printf("%d items", 3);
    EXPECT_STREQ(s, "3 items");
    // 1.5 with three decimals already fills the width of five, "ab" is padded on the right to
    // four, and 7 gets leading zeros up to three digits.
    s.printf("%5.3f|%-4s|%03d", 1.5, "ab", 7);
    EXPECT_STREQ(s, "1.500|ab  |007");
    // Longer than any fixed buffer.
    const std::string longText(5000, 'q');
    s.printf("<%s>", longText.c_str());
    // 5000 letters and the two angle brackets.
    EXPECT_EQ(s.GetLength(), 5002);
    s.printf("%s", "");
    EXPECT_TRUE(s.GetIsEmpty());
}

TEST(BmString, PrintfFormatErrorNamesTheFormat)
{
    // U+00E9 cannot be written in the C locale's character set: the formatter fails.
    BmString s("kept");
    // This relies on the process still being in the C locale. Under a UTF-8 locale the character
    // could be converted and no exception would be raised, so a test that changes the locale has
    // to put it back.
    const BmException e = Raised([&] { s.printf("%ls", L"\u00e9"); });
    EXPECT_STREQ(e.GetErrorMessage(), "error encountered in call to 'vsnprintf' with format string, \"%ls\".");
    // printf hands its arguments on to vprintf, where the error arises, so vprintf comes first in
    // the callpath.
    EXPECT_STREQ(e.GetCallpath(), "vprintf() of BmString\r\nprintf() of BmString");
}

TEST(BmString, CBufferHelpers)
{
    // The helpers are given no buffer size, so the caller must provide room for the result and its
    // terminator. The longest text here, "n=00042", needs 8 of the 16 bytes.
    char buffer[16] = "42";
    // The last argument is the number of characters to add, not the final width: three zeros in
    // front of "42" make five characters, and zero adds nothing.
    BmStrPadLeft(buffer, '0', 3);
    EXPECT_STREQ(buffer, "00042");
    BmStrPrepend(buffer, "n=");
    EXPECT_STREQ(buffer, "n=00042");
    BmStrPadLeft(buffer, ' ', 0);
    EXPECT_STREQ(buffer, "n=00042");
}

// A label of any length is shown by its first characters and "…": counted in characters,
// a UTF-8 sequence never cut, a stray byte of another encoding one character.
TEST(BmString, ShortenedTextKeepsWholeCharactersAndMarksTheCut)
{
    // The limit counts characters, not bytes, and the ellipsis comes on top of it. With a limit of
    // 2, "Zürich" keeps Z and the two bytes of ü, three bytes in all, followed by the three bytes
    // of the ellipsis. A text of exactly the limit is returned without a mark.
    struct Case {
        std::string text;
        size_t characters;
        std::string expected;
    } cases[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "abc\xE2\x80\xA6"},
        {"", 3, ""},
        {"Z\xC3\xBCrich", 2, "Z\xC3\xBC\xE2\x80\xA6"},           // ü is one character
        {"\xE2\x82\xAC\xE2\x82\xAC", 1, "\xE2\x82\xAC\xE2\x80\xA6"}, // € of three bytes
        {"\xF0\x9F\x98\x80x", 1, "\xF0\x9F\x98\x80\xE2\x80\xA6"},   // four bytes
        {"\xFC\xFCx", 2, "\xFC\xFC\xE2\x80\xA6"},                   // Latin-1 bytes, one each
        {"\xC3x", 1, "\xC3\xE2\x80\xA6"},                           // a cut-off sequence: one byte
        {std::string(300, 'a'), 256, std::string(256, 'a') + "\xE2\x80\xA6"},
    };
    for (const Case& c : cases) {
        // Only the first 20 bytes go into the trace, so the long case does not flood the output.
        SCOPED_TRACE(c.text.substr(0, 20));
        EXPECT_EQ(BmShortenedText(c.text, c.characters), c.expected);
    }
    // Called without a limit, a text of 256 characters must come back whole, so the default limit
    // may not be lower than that.
    EXPECT_EQ(BmShortenedText(std::string(256, 'b')), std::string(256, 'b'));
}
