// Tests of the value records of a fitted model: layouts, version gates, significance rules and labels.
#include "results/bmResultValues.h"

#include "tests/results/bmResultsTestSupport.h"

using namespace bmtest;

// Checks the binary layout of small value records and the rules computed from them. The layout
// tests serialize a record into a temporary file or build its bytes by hand, read them back under
// a chosen file version, and compare the bytes consumed as well as the fields. The other tests set
// limits, p-values or ranges directly and ask the record for its verdict or label. The cases sit
// on the edges of the rules: zero limits, NaN, infinities and the last version before a layout
// change.
TEST(bmEstValue, RoundTripKeepsEveryBitAndHasTheCurrentSize)
{
    TempDir dir;
    struct Case {
        double value, lower, upper, p, t;
        bool ci;
    } cases[] = {
        {1.5, -kInf, kInf, kNaN, -0.0, true},
        {kNaN, 1e-308, 4.9e-324, 0.05, -1e30, false},
        {-2.25, -3.0, -1.0, 9999.0, 12.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        bmEstValue v;
        v.Set(c.value, c.lower, c.upper, c.ci, c.p, c.t);
        const std::string bytes = Serialize(dir.File("e"), [&](BmIO_File* f) { v.Write(f); });
        EXPECT_EQ(bytes.size(), 41u);
        bmEstValue r;
        // 41 bytes are three doubles, a one-byte flag and two more doubles: 24 + 1 + 16.
        EXPECT_EQ(ReadFrom(dir.File("e"), bytes, [&](BmIO_File* f) { r.Read(f, 5.02); }), 41);
        // Bits are compared because NaN never equals itself and -0.0 equals 0.0, so == would fail
        // on the first and miss a lost sign on the second.
        EXPECT_TRUE(SameBits(r.GetValue(), c.value));
        EXPECT_TRUE(SameBits(r.GetLower(), c.lower));
        EXPECT_TRUE(SameBits(r.GetUpper(), c.upper));
        EXPECT_TRUE(SameBits(r.GetPValue(), c.p));
        EXPECT_TRUE(SameBits(r.GetTestStat(), c.t));
        EXPECT_EQ(r.HasValidCI(), c.ci);
    }
}

TEST(bmEstValue, OlderFilesHaveNoPValueAndStatistic)
{
    TempDir dir;
    // The stored order is lower, upper, value, although Set takes the value first.
    const std::string bytes = Bytes().f64(1.0).f64(2.0).f64(3.0).i8(1).f64(0.5).f64(7.0).b;
    struct Case {
        double version;
        int32_t consumed;
        double p;
    } cases[] = {{4.0, 25, -1e30}, {4.049, 25, -1e30}, {4.05, 41, 0.5}, {5.02, 41, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        bmEstValue v;
        // The file holds all 41 bytes for each version, so consuming 25 shows that the version
        // ends the read and not the end of the file. Below 4.05 the p-value keeps the -1e30 of a
        // fresh record.
        EXPECT_EQ(ReadFrom(dir.File("e"), bytes, [&](BmIO_File* f) { v.Read(f, c.version); }), c.consumed);
        EXPECT_EQ(v.GetLower(), 1.0);
        EXPECT_EQ(v.GetUpper(), 2.0);
        EXPECT_EQ(v.GetValue(), 3.0);
        EXPECT_EQ(v.GetPValue(), c.p);
    }
}

// Two different fillers mark an unset p-value and statistic: -1e30 after default construction,
// 9999.0 after the value constructor and inside a new AAPC record.
TEST(bmEstValue, FreshRecordsAndValueConstructor)
{
    bmEstValue fresh;
    EXPECT_EQ(fresh.GetPValue(), -1e30);
    EXPECT_EQ(fresh.GetTestStat(), -1e30);
    EXPECT_FALSE(fresh.HasValidCI());
    bmEstValue made(1.0, 0.5, 1.5, true);
    EXPECT_EQ(made.GetPValue(), 9999.0);
    EXPECT_EQ(made.GetTestStat(), 9999.0);
    bmAAPCValue aapc;
    EXPECT_EQ(aapc.GetAAPC().GetPValue(), 9999.0);
    EXPECT_FALSE(aapc.IsRangeSet());
}

TEST(bmResultValues, RecordSizesAndNullFileMessages)
{
    TempDir dir;
    bmBetaCoefficient b(1.0, 2.0, 3.0, 4.0, true);
    bmRange r(1990.0, 2000.0);
    bmLineSegment s;
    bmAAPCValue a;
    EXPECT_EQ(Serialize(dir.File("x"), [&](BmIO_File* f) { b.Write(f); }).size(), 33u);
    EXPECT_EQ(Serialize(dir.File("x"), [&](BmIO_File* f) { r.Write(f); }).size(), 16u);
    // 123 is 66 bytes ahead of the estimate, 41 for the estimate and 16 after it.
    EXPECT_EQ(Serialize(dir.File("x"), [&](BmIO_File* f) { s.Write(f); }).size(), 123u);
    EXPECT_EQ(Serialize(dir.File("x"), [&](BmIO_File* f) { a.Write(f); }).size(), 69u);
    // A segment of an old file has the short estimate layout.
    const std::string seg = Serialize(dir.File("x"), [&](BmIO_File* f) { s.Write(f); });
    // Cuts the p-value and statistic out of the estimate: its first 25 bytes stay, the next 16 go,
    // which leaves 123 - 16 = 107.
    std::string old = seg.substr(0, 66 + 25) + seg.substr(66 + 41);
    EXPECT_EQ(ReadFrom(dir.File("x"), old, [&](BmIO_File* f) { s.Read(f, 4.0); }), 107);

    struct Case {
        std::function<void()> action;
        const char* source;
    } cases[] = {
        {[] { bmEstValue().Write(nullptr); }, "bmEstValue"},
        {[] { bmBetaCoefficient().Read(nullptr); }, "bmBetaCoefficient"},
        {[] { bmRange().Write(nullptr); }, "bmRange"},
        {[] { bmLineSegment().Read(nullptr, 5.02); }, "bmLineSegment"},
        {[] { bmAAPCValue().Write(nullptr); }, "bmAAPCValue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        try {
            c.action();
            // Without this line a call that returns quietly would pass, since the checks run only
            // in the handler.
            ADD_FAILURE() << "no exception";
        } catch (const BmException& e) {
            EXPECT_STREQ(e.GetErrorMessage(), "Invalid BmIO_File.");
            EXPECT_STREQ(e.GetSource(), c.source);
            EXPECT_NE(std::string(e.GetCallpath()).find(c.source), std::string::npos);
        }
    }
}

TEST(bmAAPCValue, ShortFlagsReadAsSetAndWriteBackAsOne)
{
    TempDir dir;
    Bytes b;
    b.f64(0.1).f64(0.2).f64(0.3).i8(1).f64(0.01).f64(2.5).f64(1990.0).f64(2019.0).i16(7).i16(0).f64(0.05);
    bmAAPCValue v;
    EXPECT_EQ(ReadFrom(dir.File("a"), b.b, [&](BmIO_File* f) { v.Read(f, 5.02); }), 69);
    EXPECT_TRUE(v.IsRangeSet());
    EXPECT_FALSE(v.HasValidRange());
    EXPECT_EQ(v.GetAlpha(), 0.05);
    std::string expected = b.b;
    // Offset 57 is the low byte of the first short: 24 + 1 + 16 bytes of estimate, then 16 of
    // range. The high byte of 7 is already zero, so one byte changes.
    expected[8 * 3 + 1 + 16 + 16] = 1;  // the short 7 goes back as 1
    EXPECT_EQ(Serialize(dir.File("a"), [&](BmIO_File* f) { v.Write(f); }), expected);
}

TEST(bmResultValues, SignificanceRules)
{
    struct Case {
        double lower, upper;
        bool significant;
    } cases[] = {{-1.5, 0.0, false}, {-1.5, -0.1, true}, {0.2, 3.0, true}, {0.0, 3.0, false},
                 {-1.0, 1.0, false}, {kNaN, -1.0, false}, {-kInf, -1.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lower << ", " << c.upper);
        bmLineSegment s;
        // The last two arguments are 0.0 in each case, so the insignificant rows show that the
        // limits decide: both must lie strictly on the same side of zero, and a NaN limit gives
        // false.
        s.SetAPC(1.0, c.lower, c.upper, true, 0.0, 0.0);
        EXPECT_EQ(s.IsAPCSignificant(), c.significant);
        bmAAPCValue a;
        a.SetAAPC(1.0, c.lower, c.upper, true, 0.0, 0.0);
        EXPECT_EQ(a.IsAAPCSignificant(), c.significant);
    }
    bmLineSegment s;
    s.SetSlope(0.1, 0.01, 10.0, 0.05, true);
    // The p-value must be strictly below alpha, so 0.05 against 0.05 is not significant.
    EXPECT_FALSE(s.IsSlopeSignificant(0.05));
    EXPECT_TRUE(s.IsSlopeSignificant(0.0500001));
}

TEST(bmAAPCValue, UpperLimitAbove1e49IsInfinityAndTheStatisticComesFirst)
{
    bmAAPCValue a;
    // SetAAPC and SetAPC take the statistic before the p-value, the reverse of bmEstValue::Set;
    // swapped arguments would still compile.
    a.SetAAPC(1.0, 0.5, 2e49, true, 3.0, 0.04);
    EXPECT_EQ(a.GetAAPC().GetUpper(), kInf);
    EXPECT_EQ(a.GetAAPC().GetTestStat(), 3.0);
    EXPECT_EQ(a.GetAAPC().GetPValue(), 0.04);
    // The bound itself is kept; only a value above it becomes infinity.
    a.SetAAPC(1.0, 0.5, 1e49, true, 3.0, 0.04);
    EXPECT_EQ(a.GetAAPC().GetUpper(), 1e49);
    bmLineSegment s;
    s.SetAPC(1.0, 0.5, 2e49, true, 3.0, 0.04);
    // A segment's APC does not get this replacement, so 2e49 stays as given.
    EXPECT_EQ(s.GetAPC().GetUpper(), 2e49);
    EXPECT_EQ(s.GetAPC().GetTestStat(), 3.0);
}

TEST(bmAAPCValue, Labels)
{
    struct Case {
        double start, end;
        int precision;
        const char* label;
    } cases[] = {{2000, 2019, 0, "2000-2019"}, {1990.5, 2000.25, 2, "1990.50-2000.25"}, {1.0, 2.0, 1, "1.0-2.0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        bmAAPCValue a;
        a.SetRange(c.start, c.end);
        EXPECT_TRUE(a.IsRangeSet());
        // Starts with text so that a label appended to the old content, instead of replacing it,
        // would show.
        BmString out("old text");
        EXPECT_STREQ(a.GetLabel(out, c.precision), c.label);
        EXPECT_STREQ(out.GetCString(), c.label);
    }
}
