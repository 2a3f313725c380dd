// Number text is written and read the same whatever locale the process runs in.
#include "foundation/BmConvert.h"
#include "foundation/BmString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace {

// Switches the whole process to a German locale (decimal comma) for one test.
class GermanLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A null answer means the locale could not be set. The skip leaves SetUp, and the test
        // body then does not run.
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
            GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (scripts/install-deps generates it)";
        }
        // Make sure the locale really changes the C library's number text, or the test proves nothing.
        char probe[32];
        std::snprintf(probe, sizeof probe, "%.1f", 2.5);
        ASSERT_STREQ(probe, "2,5");
    }
    // The locale belongs to the whole process, so without this step later tests in the same run
    // would still write decimal commas.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

} // namespace

TEST_F(GermanLocale, NumbersAppendWithAPoint)
{
    struct Case { double value; const char* expected; };
    // The float pass shares these texts. 1234567 lies below 2^24 and is exact as a float, and 0.05
    // is off only beyond the six decimals shown.
    const Case cases[] = {{2.5, "2.500000"}, {0.05, "0.050000"}, {1234567.0, "1234567.000000"}, {-0.125, "-0.125000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        BmString s;
        s << c.value;
        EXPECT_STREQ(s, c.expected);
        BmString f;
        f << static_cast<float>(c.value);
        EXPECT_STREQ(f, c.expected);
        BmString a;
        a = c.value;
        EXPECT_STREQ(a, c.expected);
    }
    BmString i;
    // The digits must come out ungrouped. The cast selects an unsigned 16-bit value, whose 65535
    // would show as -1 if it were taken as signed.
    i << 1234567 << ' ' << static_cast<unsigned short>(65535);
    EXPECT_STREQ(i, "1234567 65535");
}

TEST_F(GermanLocale, PrintfAndMessagesUseAPoint)
{
    BmString s;
    s.printf("%5.3f|%g|%e|%d", 1.5, 0.25, 1000.0, 1234567);
    EXPECT_STREQ(s, "1.500|0.25|1.000000e+03|1234567");
    try {
        BmException::Generatef("p-value %.4f exceeds %.2f", "Test", 0.05, 0.5);
        FAIL() << "no exception";
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(), "p-value 0.0500 exceeds 0.50");
    }
}

TEST_F(GermanLocale, TextsConvertWithAPoint)
{
    double d = 0.0;
    BmConvertValue(&d, "2.5", false);
    EXPECT_EQ(d, 2.5);
    BmConvertValue(&d, "-1.25e2", false);
    EXPECT_EQ(d, -125.0);
    // A value no conversion here yields, so the later check proves that a failed conversion leaves
    // its target alone.
    double unchanged = 7.0;
    try {
        BmConvertValue(&unchanged, "2,5", false);
        FAIL() << "\"2,5\" converted";
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(), "\"2,5\" is not a valid double");
    }
    EXPECT_EQ(unchanged, 7.0);
    int32_t l = 0;
    // The lowest int32_t: its magnitude 2147483648 does not fit the type, so reading the digits
    // first and negating afterwards would overflow in 32 bits.
    BmConvertValue(&l, "-2147483648", false);
    EXPECT_EQ(l, INT32_MIN);
}
