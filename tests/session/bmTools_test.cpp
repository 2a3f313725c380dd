// Shared helper functions: version comparison, number texts, bendmark limits, label splitting, quotes.
#include "session/bmTools.h"

#include "foundation/BmIO_File.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

// The sign runs from the first version to the second: 1 means the second is newer, as in 4.9 and
// 5.0, and -1 means the first is. 5.0201 rounds to 5.020 and equals 5.02, while 3.001 still
// differs from 3.0 in the third decimal.
TEST(bmTools, CompareVersionNumbersAgreesToThreeDecimals)
{
    struct Case {
        double first, second;
        int expected;
    } cases[] = {
        {5.02, 5.02, 0}, {4.9, 5.0, 1}, {5.1, 5.0, -1}, {5.0201, 5.02, 0}, {3.001, 3.0, -1}, {4.8, 4.802, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " vs " << c.second);
        EXPECT_EQ(CompareVersionNumbers(c.first, c.second), c.expected);
    }
}

TEST(bmTools, CompareVersionNumbersRefusesValuesThatAreNotNumbers)
{
    try {
        // Less, greater and equal are all false for a value that is not a number, so without an
        // error of its own the comparison would have no honest result.
        CompareVersionNumbers(std::numeric_limits<double>::quiet_NaN(), 5.0);
        FAIL() << "no exception";
    } catch (const BmException& e) {
        // Runtimes write such a value differently, so the message is matched up to the first
        // version and then again at the second.
        EXPECT_THAT(e.GetErrorMessage(), testing::StartsWith("Unknown error occurred while comparing file versions: Version 1 = "));
        EXPECT_THAT(e.GetErrorMessage(), testing::HasSubstr("Version 2 = 5.000\n"));
        EXPECT_STREQ(e.GetSource(), "bmTools");
        EXPECT_THAT(e.GetCallpath(), testing::HasSubstr("CompareVersionNumbers()"));
    }
}

TEST(bmTools, DetermineIntervalRoundsHalfUpAboveOne)
{
    // The interval is a tenth of the range. Above one it is rounded to a whole number: 25 / 10 =
    // 2.5 gives 3, where rounding half to even would give 2. Smaller results stay as they are, so
    // 3.7 gives 0.37, and a reversed range gives a negative interval.
    struct Case {
        double minimum, maximum, expected;
    } cases[] = {
        {0, 25, 3}, {0, 24, 2}, {0, 5, 0.5}, {10, 10, 0}, {0, 3.7, 0.37}, {10, 0, -1}, {0, 35, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum);
        EXPECT_DOUBLE_EQ(DetermineInterval(c.minimum, c.maximum), c.expected);
    }
}

TEST(bmTools, ParseRatedeskAgeLabelKnowsThreeShapes)
{
    // The suffix keeps its leading blank after a range or a plus sign but loses it after a single
    // age, which is also repeated as the end. Code that joins the parts again has to allow for
    // both.
    struct Case {
        const char* label;
        bool ok;
        const char *start, *end, *suffix;
    } cases[] = {
        {"01-04 years", true, "01", "04", " years"},
        {"85+ years", true, "85", "+", " years"},
        {"00 years", true, "00", "00", "years"},
        {"Unknown", false, "s", "e", ""},
        {"01-04-05 years", false, "s", "e", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The outputs start with texts of their own to show what a refused label does: start and
        // end keep their old content, while the suffix is emptied.
        BmString start("s"), end("e"), suffix("x");
        EXPECT_EQ(ParseRatedeskAgeLabel(c.label, start, end, suffix), c.ok);
        EXPECT_STREQ(start.GetCString(), c.start);
        EXPECT_STREQ(end.GetCString(), c.end);
        EXPECT_STREQ(suffix.GetCString(), c.suffix);
    }
}

TEST(bmTools, IsANumberInBothSeparatorConventions)
{
    // A value that none of the rows can produce, so an unwritten result can be told from a written
    // one.
    const double kUnwritten = -12345.0;
    // Separators are checked first, and a misplaced one refuses the text without writing: the
    // group in 1,23 has two digits instead of three. A text that fails later may still have
    // written something, as "5 " leaves 5 and "abc" leaves 0. Callers must therefore go by the
    // return value. The blank flag admits leading blanks, but not trailing ones.
    struct Case {
        const char* text;
        char thousands, decimal;
        bool allowBlank;
        bool expected;
        double value; // kUnwritten: the value must not be written
    } cases[] = {
        // thousands ",", decimal "."
        {"1,234.5", ',', '.', true, true, 1234.5},
        {"1,23", ',', '.', true, false, kUnwritten},
        {"12,345,678", ',', '.', true, true, 12345678},
        {"1234,567", ',', '.', true, true, 1234567},
        {"1.2.3", ',', '.', true, false, kUnwritten},
        {"12.", ',', '.', true, true, 12},
        {"", ',', '.', true, true, 0},
        {"5 ", ',', '.', true, false, 5},
        {" 5", ',', '.', true, true, 5},
        {" 5", ',', '.', false, false, 5},
        {"1e5", ',', '.', true, true, 100000},
        {"-0.25", ',', '.', true, true, -0.25},
        {"abc", ',', '.', true, false, 0},
        // thousands ".", decimal ","
        {"1.234,5", '.', ',', true, true, 1234.5},
        {"1,5", '.', ',', true, true, 1.5},
        {"1.5", '.', ',', true, false, kUnwritten},
        {"1.234.567", '.', ',', true, true, 1234567},
        {"1,2,3", '.', ',', true, false, kUnwritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.text << "\" thousands " << c.thousands << " decimal " << c.decimal);
        // Set anew for each row, otherwise a row that writes nothing would show the number of the
        // row before.
        double value = kUnwritten;
        EXPECT_EQ(IsANumber(value, c.text, c.thousands, c.decimal, c.allowBlank), c.expected);
        EXPECT_DOUBLE_EQ(value, c.value);
    }
}

// Only finite numbers in decimal notation are numbers: the runtime conversion alone would
// take the words for infinities and not-a-number, hexadecimal forms and overflowing
// exponents, and a data file never means any of them.
TEST(bmTools, IsANumberRefusesEverythingButFiniteDecimalNumbers)
{
    struct Case {
        const char* text;
        char thousands, decimal;
    } refused[] = {
        {"nan", ',', '.'},   {"NaN", ',', '.'},     {"-nan", ',', '.'},   {"inf", ',', '.'},
        {"-inf", ',', '.'},  {"Infinity", ',', '.'}, {"1e999", ',', '.'}, {"-1e999", ',', '.'},
        {"0x1p4", ',', '.'}, {"0x10", ',', '.'},    {"1e", ',', '.'},     {"1e+", ',', '.'},
        {"1e999", '.', ','}, {"inf", '.', ','},     {"0x1p4", '.', ','},  {"nan", '.', ','},
    };
    // The value is not checked here, because a refusal may have written to it.
    for (const Case& c : refused) {
        SCOPED_TRACE(testing::Message() << "\"" << c.text << "\" thousands " << c.thousands << " decimal " << c.decimal);
        double value = 0.0;
        EXPECT_FALSE(IsANumber(value, c.text, c.thousands, c.decimal, true));
    }
    // The last number is the largest finite double, so the guard against overflow must not cut in
    // too early. Both functions have to agree on these texts.
    struct Accepted {
        const char* text;
        double value;
    } accepted[] = {{"1e5", 1e5}, {"-2.5E-3", -2.5e-3}, {"+7", 7.0}, {".5", 0.5}, {"5.", 5.0}, {" 12", 12.0},
                    {"1.7976931348623157e308", 1.7976931348623157e308}};
    for (const Accepted& c : accepted) {
        SCOPED_TRACE(c.text);
        double value = 0.0;
        EXPECT_TRUE(ReadDecimalNumber(c.text, value));
        EXPECT_EQ(value, c.value);
        // Reset so that the second function cannot pass on the result of the first.
        value = 0.0;
        EXPECT_TRUE(IsANumber(value, c.text, ',', '.', true));
        EXPECT_EQ(value, c.value);
    }
    // This function is stricter than IsANumber: it leaves the value alone whenever it refuses, and
    // an empty text is no number for it, whereas IsANumber may read one as 0. A trailing blank is
    // refused although a leading one is accepted above.
    for (const char* text : {"nan", "inf", "1e999", "0x1p4", "", "-", "1.2.3", "1e5x", "1 "}) {
        SCOPED_TRACE(text);
        double value = -1.0;
        EXPECT_FALSE(ReadDecimalNumber(text, value));
        EXPECT_EQ(value, -1.0);
    }
}

TEST(bmTools, StandardizeNumberStringRewritesOnlyOnSuccess)
{
    // Thousands separators go, the decimal separator becomes a point, and a point with nothing
    // after it is dropped. Success speaks for the separators alone: in x,yzw three characters
    // follow the comma, so it passes although it is no number.
    struct Case {
        const char* text;
        char thousands, decimal;
        bool expected;
        const char* after;
    } cases[] = {
        {"1,234.50", ',', '.', true, "1234.50"},
        {"12.", ',', '.', true, "12"},
        {"1,23", ',', '.', false, "1,23"},
        {"1.234,5", '.', ',', true, "1234.5"},
        {"1.2,3,4", '.', ',', false, "1.2,3,4"},
        {"x,yzw", ',', '.', true, "xyzw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BmString text(c.text);
        EXPECT_EQ(StandardizeNumberString(text, c.thousands, c.decimal), c.expected);
        EXPECT_STREQ(text.GetCString(), c.after);
    }
}

TEST(bmTools, GetEstimatedMaxBMsTable)
{
    // From 7 observations on each further five allow one more: the rows follow (n - 2) / 5 in
    // whole numbers, so 11 gives 1 and 12 gives 2. The result stops at 7, or at 9 when extended,
    // which is why 42 gives 7 or 8. Counts too small for one, negative ones included, give 0.
    struct Case {
        int32_t n;
        bool extended;
        int expected;
    } cases[] = {
        {-3, false, 0}, {6, false, 0},  {7, false, 1},   {11, false, 1}, {12, false, 2}, {16, false, 2},
        {17, false, 3}, {21, false, 3}, {22, false, 4},  {26, false, 4}, {27, false, 5}, {31, false, 5},
        {32, false, 6}, {36, false, 6}, {37, false, 7},  {41, false, 7}, {42, false, 7}, {46, false, 7},
        {46, true, 8},  {42, true, 8},  {47, true, 9},   {200, false, 7}, {41, true, 7},
        // A series longer than 32767 points is not wrapped into a negative count.
        {70000, false, 7}, {70000, true, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << (c.extended ? " extended" : ""));
        EXPECT_EQ(GetEstimatedMaxBMs(c.n, c.extended), c.expected);
    }
}

TEST(bmTools, GetPrecisionCountsDecimalsWithoutTrailingZeros)
{
    // Counting stops at the exponent, so 1.5e-3 has one decimal and not four. Without a point
    // there are none, and trailing blanks are passed over like trailing zeros.
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"12.3400", 2}, {"100", 0}, {"12.00", 0}, {"1.5e-3", 1}, {"0", 0}, {"", 0}, {"000", 0}, {"3.14  ", 2}, {"2009.5", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GetPrecision(c.text), c.expected);
    }
}

TEST(bmTools, RemoveUnnecessaryQuotes)
{
    struct Case {
        const char* line;
        const char* expected;
    } cases[] = {
        {"\"a\",b,\"c,d\"", "a,b,\"c,d\""},
        {"a,,\"b\"", "a,.,b"},
        {"a,", "a,."},
        {"abc", "abc"},
        {"\"abc\"", "\"abc\""},
        {"\"\",x", ",x"},
        {"\"\"\"a\"\"\",b", "a,b"},
        {"\",x", "\",x"},
        // A quoted field holding the delimiter stays whole, its blank included.
        {"\"Bern, Stadt\",\"Male\",2000", "\"Bern, Stadt\",Male,2000"},
        {"a,\"c,d\",e", "a,\"c,d\",e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        BmString line(c.line);
        // The last argument fills fields that are empty, the one after a final delimiter included,
        // so a,,"b" becomes a,.,b. A quoted empty field loses its quotes but is not filled, and a
        // line without a delimiter is left as it is.
        RemoveUnnecessaryQuotes(line, ",", ".");
        EXPECT_STREQ(line.GetCString(), c.expected);
    }
}

// The one rule every reader of a data line follows: quote groups stay whole, a field loses
// its leading spaces and one enclosing pair of quotes, the text inside stays as it stands.
TEST(bmTools, SplitDataLineKeepsQuoteGroupsWhole)
{
    // A quote inside a field protects the delimiter but stays in the text, as in ab"c,d"e, since
    // it does not enclose the whole field. An unclosed quote takes in the rest of the line. With a
    // tab as delimiter a leading tab makes an empty first field and is not stripped, and an empty
    // line yields one empty field rather than none.
    struct Case {
        const char* line;
        char delimiter;
        std::vector<std::string> fields;
    } cases[] = {
        {"\"Bern, Stadt\",\"Male\",2000,1.5", ',', {"Bern, Stadt", "Male", "2000", "1.5"}},
        {"\"Z\xC3\xBCrich\";12,5", ';', {"Z\xC3\xBCrich", "12,5"}},
        {"\tA\t2000", '\t', {"", "A", "2000"}},
        {" \" padded \" ,x", ',', {" padded ", "x"}},
        {"a,,b", ',', {"a", "", "b"}},
        {"ab\"c,d\"e,f", ',', {"ab\"c,d\"e", "f"}},
        {"\"open,to the end", ',', {"\"open,to the end"}},
        {"\"\"", ',', {""}},
        {"", ',', {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const BmVector<BmString> fields = SplitDataLine(c.line, c.delimiter);
        std::vector<std::string> got;
        for (const BmString& f : fields) got.emplace_back(f.GetCString());
        EXPECT_EQ(got, c.fields);
    }
}

TEST(bmTools, GetErrorMessageTooFewObservations)
{
    // The $$ is still in the returned text, so the required number is not filled in here.
    EXPECT_STREQ(GetErrorMessage(TooFewObservations).GetCString(),
                 "Too few observations to fit the specified model. Minimum observations required: $$. Adjust settings "
                 "for Number of Observations on the Method and Parameters Tab of the Session Window, otherwise "
                 "Bendmark will not process this cohort.");
}

TEST(bmTools, HasEnoughObservations)
{
    // (k - 1) * between + k + 2 * fromEnd observations are needed.
    EXPECT_TRUE(HasEnoughObservations(11, 3, 2, 2));
    // One short of the requirement: (3 - 1) * 2 + 3 + 2 * 2 = 11.
    EXPECT_FALSE(HasEnoughObservations(10, 3, 2, 2));
    EXPECT_TRUE(HasEnoughObservations(4, 0, 2, 2)); // -2 + 0 + 4
    EXPECT_TRUE(IsDigitCharacter(u'7'));
    EXPECT_FALSE(IsDigitCharacter(u'a'));
}

TEST(bmTools, DeleteTmpFileRemovesOnlyExistingFiles)
{
    // A blank name and a missing file are passed over silently, so cleanup code need not check
    // beforehand.
    EXPECT_NO_THROW(DeleteTmpFile("   "));
    EXPECT_NO_THROW(DeleteTmpFile("/nonexistent/dir/file.txt"));
    BmString name;
    BmIO_GetTemporaryFileName(name);
    // The file must really exist at this point, or the last check would pass without anything
    // having been deleted.
    ASSERT_TRUE(BmIO_FileExists(name.GetCString()));
    // Blanks around the name are trimmed before the file is looked up.
    std::string padded = "  " + std::string(name.GetCString()) + " ";
    DeleteTmpFile(padded.c_str());
    EXPECT_FALSE(BmIO_FileExists(name.GetCString()));
}

} // namespace

namespace {

// Number texts of the session layer never follow the process locale.
TEST(bmTools, NumberTextsIgnoreADecimalCommaLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // The returned pointer belongs to the runtime and may change with the next setlocale call, so
    // the name is copied before the locale is switched.
    const std::string saved = previous ? previous : "C";
    // A failed setlocale changes nothing, so skipping here leaves no locale to restore.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    double value = 0.0;
    // Under this locale the runtime's own conversion expects a decimal comma and would stop at the
    // point, reading 1234 instead of 1234.5.
    EXPECT_TRUE(IsANumber(value, "1,234.5", ',', '.', true));
    EXPECT_DOUBLE_EQ(value, 1234.5);
    EXPECT_TRUE(IsANumber(value, "1.234,5", '.', ',', true));
    EXPECT_DOUBLE_EQ(value, 1234.5);
    EXPECT_EQ(CompareVersionNumbers(5.02, 5.0201), 0);
    EXPECT_EQ(GetPrecision("2.50"), 1);
    // The locale belongs to the whole process, so it is put back for the tests that follow. The
    // checks above use EXPECT and not ASSERT, so a failed one still reaches this line.
    std::setlocale(LC_ALL, saved.c_str());
}

} // namespace
