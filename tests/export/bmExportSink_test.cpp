// Tests of the field texts the export writers share: the fast fixed-point text against printf's.
#include "export/detail/bmExportSink.h"

#include "foundation/BmFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// The straightforward form: printf's text, blanks trimmed.
std::string printfFixed(int iWidth, int iPrecision, double d)
{
    return bmExportDetail::Trimmed(BmFormatText("%*.*f", iWidth, iPrecision, d));
}

} // namespace

TEST(bmExportSink, FixedGivesPrintfsDigits)
{
    struct Case {
        double d;
        int iPrecision;
        const char* expected;  // by hand from the exact binary value
    } cases[] = {
        {0.125, 2, "0.12"},   // an exact tie: to even
        {0.375, 2, "0.38"},   // an exact tie: to even
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {-0.0, 3, "-0.000"},
        {-0.0004, 3, "-0.000"},
        {0.1, 20, "0.10000000000000000555"},
        {1.0 / 3.0, 9, "0.333333333"},
        {-1234567.891, 1, "-1234567.9"},
        {1e22, 2, "10000000000000000000000.00"},
        {5e-324, 9, "0.000000000"},
        {2.675, 2, "2.67"},  // 2.67499999999999982236431605997495353221893310546875
        {1.005, 2, "1.00"},  // 1.00499999999999989341858963598497211933135986328125
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(BmFormatText("%.17g at %d", c.d, c.iPrecision));
        EXPECT_EQ(bmExportDetail::Fixed(14, c.iPrecision, c.d), c.expected);
        EXPECT_EQ(bmExportDetail::Fixed(14, c.iPrecision, c.d), printfFixed(14, c.iPrecision, c.d));
    }
}

TEST(bmExportSink, FixedEqualsPrintfOverManyValues)
{
    // Values of the size the tables hold, at every precision the display options allow, and
    // the values where the two routes take their own ways (no finite value, huge numbers).
    const double special[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                              1.7976931348623157e308, -2.2250738585072014e-308};
    for (double d : special)
        for (int p : {0, 3, 9}) {
            SCOPED_TRACE(BmFormatText("%.17g at %d", d, p));
            EXPECT_EQ(bmExportDetail::Fixed(14, p, d), printfFixed(14, p, d));
        }
    uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 20000; ++i) {
        // xorshift: every bit pattern of a finite double of moderate size
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        const double mantissa = static_cast<double>(x >> 11) / 9007199254740992.0;
        const double d = (i % 2 ? -1.0 : 1.0) * std::ldexp(mantissa, static_cast<int>(x % 80) - 40);
        const int p = static_cast<int>(x % 13);
        const std::string fast = bmExportDetail::Fixed(14, p, d);
        const std::string plain = printfFixed(14, p, d);
        if (fast != plain) {
            ADD_FAILURE() << BmFormatText("%.17g at %d: ", d, p) << fast << " != " << plain;
            break;
        }
    }
    EXPECT_EQ(bmExportDetail::Fixed(-14, 2, 1.5), printfFixed(-14, 2, 1.5));
}
