// Tests of the displayed text of number cells: general, fixed, thousands, percent, sections, dates and times.
#include "platform/detail/XlsxNumberFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// Expected texts are what a spreadsheet shows for the value under the code
// (worked by hand; serial 43905 is 15 March 2020, a Sunday).
TEST(XlsxNumberFormat, DisplayedTexts)
{
    struct Case {
        double value;
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        // general
        {0.0, "", "0"},
        {2001.0, "General", "2001"},
        {0.1 + 0.2, "", "0.3"},
        {1.0 / 3.0, "", "0.333333333333333"},
        {-12.25, "", "-12.25"},
        {1e20, "", "1E+20"},
        {0.00001, "", "1E-05"},
        {0.0001, "", "0.0001"},
        {123456789012345.0, "", "123456789012345"},
        // fixed decimals, rounded half away from zero on the workbook's 15 digits
        {2.675, "0.00", "2.68"},
        {-2.675, "0.00", "-2.68"},
        {0.5, "0", "1"},
        {1.5, "0", "2"},
        {2.5, "0", "3"},
        {0.004, "0.00", "0.00"},
        {9.995, "0.00", "10.00"},
        {0.5, "#.00", ".50"},
        {1.0, "0.0#", "1.0"},
        {1.25, "0.0#", "1.25"},
        {7.0, "000", "007"},
        // thousands separators
        {1234.5, "#,##0.00", "1,234.50"},
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {123456.0, "#,##0", "123,456"},
        {999.999, "#,##0.00", "1,000.00"},
        {-1234.5, "#,##0.00", "-1,234.50"},
        {12.0, "#,##0", "12"},
        // percent
        {0.125, "0.0%", "12.5%"},
        {0.5, "0%", "50%"},
        {1.23456, "0.00%", "123.46%"},
        // literals and sections (positive;negative;zero), colour tags, currency tags
        {-1234.0, "#,##0 ;(#,##0)", "(1,234)"},
        {1234.0, "#,##0 ;(#,##0)", "1,234 "},
        {-5.5, "0.00;[Red]-0.00", "-5.50"},
        {0.0, "0.00;-0.00;\"zero\"", "zero"},
        {3.0, "\"n=\"0", "n=3"},
        {12.5, "[$€-407] #,##0.00", "€ 12.50"},
        {4.0, "0\\ \"kg\"", "4 kg"},
        // built-in date and time formats
        {43905.0, "m/d/yyyy", "3/15/2020"},
        {43905.0, "d-mmm-yy", "15-Mar-20"},
        {43905.0, "d-mmm", "15-Mar"},
        {43905.0, "mmm-yy", "Mar-20"},
        {43905.572916666664, "h:mm AM/PM", "1:45 PM"},
        {43905.0, "h:mm:ss AM/PM", "12:00:00 AM"},
        {0.75, "h:mm", "18:00"},
        {0.75, "h:mm:ss", "18:00:00"},
        {43905.573263888888, "m/d/yyyy h:mm", "3/15/2020 13:45"},
        {0.0006944444444444445, "mm:ss", "01:00"},
        {1.5, "[h]:mm:ss", "36:00:00"},
        {0.0000115740740740741, "mm:ss.0", "00:01.0"},
        // custom dates
        {43905.0, "yyyy-mm-dd", "2020-03-15"},
        {43905.0, "dddd, mmmm d, yyyy", "Sunday, March 15, 2020"},
        {43905.0, "ddd dd.mm.yy", "Sun 15.03.20"},
        {43905.4374999, "hh:mm", "10:30"},   // 10:29:59.99 rounds to the second first
        {0.5, "h AM/PM", "12 PM"},
        {0.25, "h:mm a/p", "6:00 a"},
        // the first days of the 1900 system, with its 29 February 1900
        {1.0, "yyyy-mm-dd", "1900-01-01"},
        {59.0, "yyyy-mm-dd", "1900-02-28"},
        {60.0, "yyyy-mm-dd", "1900-02-29"},
        {61.0, "yyyy-mm-dd", "1900-03-01"},
        {61.0, "dddd", "Thursday"},
        {0.0, "yyyy-mm-dd", "1900-01-00"},
        // not served: the general format
        {1234.5, "0.00E+00", "1234.5"},
        {0.75, "# ?/?", "0.75"},
        {150.0, "[>=100]0;0.00", "150"},
        {1234567.0, "#,##0,", "1234567"},
        {-1.0, "yyyy-mm-dd", "-1"},
        {42.0, "@", "42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " of " + std::to_string(c.value));
        EXPECT_EQ(XlsxFormatValue(c.value, c.code, false), c.expected);
    }
}

TEST(XlsxNumberFormat, Dates1904CountFromTheFirstOfJanuary1904)
{
    // 42443 days after 1 January 1904 is 15 March 2020 (43905 - 1462).
    EXPECT_EQ(XlsxFormatValue(42443.0, "yyyy-mm-dd dddd", true), "2020-03-15 Sunday");
    EXPECT_EQ(XlsxFormatValue(0.0, "yyyy-mm-dd dddd", true), "1904-01-01 Friday");
}

TEST(XlsxNumberFormat, TextsDoNotFollowTheLocale)
{
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale installed";
    const std::string general = XlsxFormatValue(1234.5, "", false);
    const std::string fixed = XlsxFormatValue(1234.5, "#,##0.00", false);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(general, "1234.5");
    EXPECT_EQ(fixed, "1,234.50");
}

TEST(XlsxNumberFormat, BuiltinIds)
{
    EXPECT_EQ(XlsxBuiltinFormatCode(0), "");
    EXPECT_EQ(XlsxBuiltinFormatCode(4), "#,##0.00");
    EXPECT_EQ(XlsxBuiltinFormatCode(14), "m/d/yyyy");
    EXPECT_EQ(XlsxBuiltinFormatCode(11), "");   // scientific: general
    EXPECT_EQ(XlsxBuiltinFormatCode(163), "");
}

}  // namespace
