// Tests of the MADWD tests and warnings and of the AAPC range labels and lists, on hand-built output files.
#include "presentation/bmAAPCTools.h"

#include "results/bmCalcHandler.h"
#include "session/bmAAPCRanges.h"
#include "session/bmSession.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmOutputFixtures.h"

#include <gtest/gtest.h>

using namespace bmAAPCTools;
using bm_fixture::Kind;

namespace {

std::vector<std::string> Texts(const BmVector<BmString>& v) { return bm_test::Texts(v); }

// Elements are added one at a time, so the vector keeps the order of the braces; callers below
// rely on that where two lists are matched by position.
template <typename T>
BmVector<T> Of(std::initializer_list<T> values)
{
    BmVector<T> v;
    for (T x : values) v.AddElement(x);
    return v;
}

// Plain std types, so that EXPECT_EQ can compare whole lists. Entry i of labels belongs to entry i
// of ranges, and each pair holds start, then end.
struct Ranges {
    std::vector<std::string> labels;
    std::vector<std::pair<double, double>> ranges;
};

Ranges Collect(const BmVector<BmString>& labels, const BmVector<bmRange>& ranges)
{
    Ranges r{Texts(labels), {}};
    for (const bmRange& x : ranges) r.ranges.emplace_back(x.GetStart(), x.GetEnd());
    return r;
}

}  // namespace

TEST(MADWDTests, ScreeningOffPassesEveryModelAndAMinimumBelowSelectsModelZero)
{
    bm_test::TempDir dir;
    bmCalcHandler h(bm_fixture::WriteFixture(Kind::MinOneVarying, dir.Path()).c_str(), nullptr);
    // A copy of the first cohort's result, passed by address to each check below.
    const bmCalcData male = *h.GetCalcData(0);
    // The fixture's model of 3 bendmarks (index 2) failed; the others passed.
    EXPECT_FALSE(IsMADWDModelFailedWithModelIndex(&h, &male, 0));
    EXPECT_FALSE(IsMADWDModelFailedWithModelIndex(&h, &male, 1));
    EXPECT_TRUE(IsMADWDModelFailedWithModelIndex(&h, &male, 2));
    // This overload takes a number of bendmarks, not a position: with a minimum of 1, 3 bendmarks
    // is model index 3 - 1 = 2, the failed one.
    EXPECT_TRUE(IsMADWDModelFailedWithBmIndex(&h, &male, 3));
    // Bendmarks 0 lie below the minimum of 1: model 0, which passed.
    EXPECT_FALSE(IsMADWDModelFailedWithBmIndex(&h, &male, 0));
    // A model index the result does not hold reads as failed.
    EXPECT_TRUE(IsMADWDModelFailedWithModelIndex(&h, &male, 7));
    // Index 2 fails for the real result above, so the false here comes from the null result alone.
    EXPECT_FALSE(IsMADWDModelFailedWithModelIndex(&h, nullptr, 2));
    // Must stay last: it changes the handler's session, and the checks above need screening on.
    // Index 2 is asked again because it is the one whose answer flips.
    h.GetSession()->SetBool(bmSession::MADWD_ON, false);
    EXPECT_FALSE(IsMADWDModelFailedWithModelIndex(&h, &male, 2));
}

TEST(MADWDTests, WarningsEndWithTheMinimumPPD)
{
    bm_test::TempDir dir;
    bmCalcHandler h(bm_fixture::WriteFixture(Kind::MADWDFailure, dir.Path()).c_str(), nullptr);
    // The shared ending of all three messages. The minimum is printed with two decimals, and each
    // opening sentence is set off from it by two spaces.
    const std::string tail =
        "There was at least one occurrence of consecutive line segments where the difference between the APC's was "
        "less than 0.50";
    EXPECT_EQ(GetMADWDWarningMessage(&h, 1).GetCString(), "This model has failed the MADWD test.  " + tail);
    EXPECT_EQ(GetMADWDCohortWarningMessage(&h).GetCString(), "Some models have failed the MADWD test.  " + tail);
    EXPECT_EQ(GetMADWDDelayModelWarningMessage(&h, 2, true).GetCString(),
              "One or more of the models has failed the MADWD test.  " + tail);
    // Different index and flag, same text: neither argument shows in the message for this fixture.
    EXPECT_EQ(GetMADWDDelayModelWarningMessage(&h, 0, false), GetMADWDDelayModelWarningMessage(&h, 2, true));
}

TEST(AAPCRangeLabels, OneLabelPerRangeTheModelGets)
{
    bmSession s;
    bmAAPCRanges r;
    r.SetFullRange(true);
    // Of these, 5 and 10 give labels, in the order given; 0 asks for no range and is skipped like
    // 40.
    r.SetLastObsVector(Of<int32_t>({5, 40, 0, 10}));
    // Starts and ends pair up by position: 1990 with 2000, 2001 with 2005.
    r.SetStartRange(Of<double>({1990.0, 2001.0}));
    r.SetEndRange(Of<double>({2000.0, 2005.0}));
    s.SetAAPCRanges(r);
    // 10 observations and a bendmark row: "Last 10 Obs." fits, 40 does not (and the 11
    // graph rows do not count as 11 observations).
    const bmTable m = bm_fixture::MakeModel(1, 10, 0.0);
    ASSERT_EQ(m.GetGraphMatrix().Nrows(), 11);
    BmVector<BmString> labels;
    // Left in on purpose: the expected list lacks it, so the call has to empty the vector before
    // filling it.
    labels.AddElement("stale");
    CreateAAPCRangeLabels(&s, m, &labels, 0, 1, 0);
    EXPECT_EQ(Texts(labels),
              (std::vector<std::string>{"Full Range", "Last 5 Obs.", "Last 10 Obs.", "1990-2000", "2001-2005"}));
    // The last argument is the number of decimals in custom range labels: 0 gave "2001-2005", 2
    // gives "2001.00-2005.00".
    CreateAAPCRangeLabels(&s, m, &labels, 0, 1, 2);
    EXPECT_EQ(Texts(labels).back(), "2001.00-2005.00");
    // The labels match the AAPC list the model would compute, one for one.
    EXPECT_EQ(m.BuildAAPCRanges(r).size(), labels.GetNumElements());
}

TEST(AAPCRangeHelpers, EndAndCustomEntries)
{
    const std::vector<double> x = {2000, 2001, 2002, 2003, 2004};
    struct Case {
        const char* entry;
        bool custom;
        std::vector<std::string> labels;
        std::vector<std::pair<double, double>> ranges;
    };
    // An end entry n covers x[5 - n] to x[4], so "2" starts at x[3] = 2003 and "6" has no start. A
    // custom entry needs both ends among the x values, which rules out 2010. Unusable entries
    // leave both lists empty without an error. The label keeps the text as typed, "2000.0-2004",
    // while the range holds the parsed numbers.
    const Case cases[] = {
        {"2", false, {"Last 2 Obs."}, {{2003, 2004}}},
        {"5", false, {"Last 5 Obs."}, {{2000, 2004}}},
        {"6", false, {}, {}},
        {"0", false, {}, {}},
        {"-1", false, {}, {}},
        {"", false, {}, {}},
        {"2.5", false, {}, {}},
        {"2001-2003", true, {"2001-2003"}, {{2001, 2003}}},
        {"2001-2010", true, {}, {}},
        {"-2001", true, {}, {}},
        {"2001-", true, {}, {}},
        {"2000.0-2004", true, {"2000.0-2004"}, {{2000, 2004}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // New vectors for each case, so no result can come from the entry before.
        BmVector<BmString> labels;
        BmVector<bmRange> ranges;
        if (c.custom)
            GetAAPCCustomRanges(c.entry, x, &labels, &ranges);
        else
            GetAAPCEndRange(c.entry, x, &labels, &ranges);
        const Ranges got = Collect(labels, ranges);
        EXPECT_EQ(got.labels, c.labels);
        EXPECT_EQ(got.ranges, c.ranges);
    }
    // Both values have to be present; 2000 alone is not enough in the second check.
    EXPECT_TRUE(FindInVector(x, 2000, 2004));
    EXPECT_FALSE(FindInVector(x, 2000, 2004.5));
    // A text that is no number names itself and the helper.
    BmVector<BmString> labels;
    BmVector<bmRange> ranges;
    std::string path;
    // Unlike "2001-" above, which is dropped quietly, letters in place of a number raise an error.
    // The message carries the bad text and path the name of the helper.
    const std::string msg = bm_test::MessageOf([&] { GetAAPCCustomRanges("ab-2003", x, &labels, &ranges); }, nullptr, &path);
    EXPECT_NE(msg.find("ab"), std::string::npos) << msg;
    EXPECT_NE(path.find("GetAAPCCustomRanges()"), std::string::npos) << path;
}

TEST(AAPCRangeHelpers, RangesOfTheOutputOptions)
{
    bm_test::TempDir dir;
    bmCalcHandler h(bm_fixture::WriteFixture(Kind::LogLinear, dir.Path()).c_str(), nullptr);
    OutputDisplayOptions* o = h.GetOutputDisplayOptions();
    o->SetBool(OutputDisplayOptions::AAPC_FULL_RANGE, true);
    // Each flag selects an entry of the comma-separated text by position: 64 the first, 128 the
    // second, 256 the third. Both end entries are on here, and 12 drops out only because there are
    // 10 observations.
    o->SetInt(OutputDisplayOptions::AAPC_END_RANGES, 64 + 128);
    o->SetString(OutputDisplayOptions::STR_END_RANGES, "5,12");
    // First and third entries only. 2002-2004 lies within the observations, so its absence from
    // the result is due to the unset 128.
    o->SetInt(OutputDisplayOptions::AAPC_CUSTOM_RANGES, 64 + 256);
    o->SetString(OutputDisplayOptions::STR_CUSTOM_RANGES, "2001-2003,2002-2004,2004-2009");
    BmVector<bmRange> ranges;
    BmVector<BmString> labels;
    // Model 1 (one bendmark at 2004.5): observations 2000..2009; 12 is more than there are.
    GetAAPCRanges(&h, &ranges, &labels, 0, 1);
    const Ranges got = Collect(labels, ranges);
    EXPECT_EQ(got.labels, (std::vector<std::string>{"Full Range", "Last 5 Obs.", "2001-2003", "2004-2009"}));
    // "Last 5 Obs." counts back from 2009 inclusive: 2005 to 2009.
    EXPECT_EQ(got.ranges, (std::vector<std::pair<double, double>>{{2000, 2009}, {2005, 2009}, {2001, 2003}, {2004, 2009}}));
    // Only as many entries as the text holds are used.
    o->SetInt(OutputDisplayOptions::AAPC_CUSTOM_RANGES, 256);
    o->SetString(OutputDisplayOptions::STR_CUSTOM_RANGES, "2001-2003");
    o->SetBool(OutputDisplayOptions::AAPC_FULL_RANGE, false);
    // Selects just the second end entry, 12, which is again too long; the custom flag points at a
    // third entry that the text no longer has. Nothing remains.
    o->SetInt(OutputDisplayOptions::AAPC_END_RANGES, 128);
    // The vectors still hold the four entries of the first call, so an empty result also shows
    // that the labels are cleared.
    GetAAPCRanges(&h, &ranges, &labels, 0, 1);
    EXPECT_EQ(Texts(labels), (std::vector<std::string>{}));
}
