// Tests of the cohort combinations: building, labels, label parts and the stored block across versions.
#include "results/bmCombos.h"
#include "tests/support/BmTestSupport.h"

#include "tests/results/bmResultsTestSupport.h"

using namespace bmtest;

namespace {

using bm_test::V;

using bm_test::Texts;

} // namespace

TEST(bmCombos, LimitsAndBuilding)
{
    // Ten by-variables is the largest accepted count. MessageOf returns "<no exception>" when the
    // call does not throw.
    EXPECT_EQ(MessageOf([] { bmCombos c(10); }), "<no exception>");
    EXPECT_EQ(MessageOf([] { bmCombos c(11); }), "Cannot have more than 10 by variables.");
    bmCombos c(2);
    // A combination needs one value per by-variable; a rejected one must leave the record
    // unchanged, hence the count of 0 below.
    EXPECT_EQ(MessageOf([&] { c.AddCombination(V({1})); }), "Combination vector does not contain 2 elements.");
    EXPECT_EQ(c.GetNumCombinations(), 0);
    c.AddCombination(V({1, 2}));
    c.AddCombination(V({1, 3}));
    // A comparison stores the indices of the combinations it compares, not their values.
    c.AddComparison(V({0, 1}));
    EXPECT_EQ(c.GetNumComboCompare(), 3);
    // Combinations and comparisons share one index range, combinations first: 0 and 1 are
    // combinations and 2 is the comparison. Index 3 is past the end and simply gives false.
    EXPECT_FALSE(c.IsCompareModel(1));
    EXPECT_TRUE(c.IsCompareModel(2));
    EXPECT_FALSE(c.IsCompareModel(3));
    // A comparison expands to the values of its combinations end to end, here {1, 2} followed by
    // {1, 3}.
    const std::vector<int> joined = [&] {
        std::vector<int> v;
        for (int x : c.GetComboOrComparison(2)) v.push_back(x);
        return v;
    }();
    EXPECT_EQ(joined, (std::vector<int>{1, 2, 1, 3}));
    EXPECT_EQ(MessageOf([&] { c.GetCombination(2); }), "Index 2 out of range; vector is from 0 to 1");
    bmCombos empty(0);
    // With nothing added, index 0 yields an empty vector, whereas GetCombination throws for an
    // index out of range.
    EXPECT_EQ(empty.GetComboOrComparison(0).GetNumElements(), 0u);
}

TEST(bmCombos, Labels)
{
    TempDir dir;
    bmSession s = MakeSession(dir, {{"Female", "Male"}, {"White", "Black", "Other"}, {"Young", "Old"}});
    bmCombos c(3);
    // Values count from 1 within each variable's labels, so {1, 2, 1} reads Female, Black, Young.
    c.AddCombination(V({1, 2, 1}));
    c.AddCombination(V({1, 2, 2}));
    c.AddComparison(V({0, 1}));
    EXPECT_STREQ(c.GetComboLabel(0, &s, false, false), "Female / Black / Young");
    // The last argument removes the spaces around the slashes.
    EXPECT_STREQ(c.GetComboLabel(0, &s, false, true), "Female/Black/Young");
    EXPECT_STREQ(c.GetLabel(0, &s, false), "Female / Black / Young");
    // A comparison's label is the full label of its first combination, followed by only the last
    // variable's label of the second.
    EXPECT_STREQ(c.GetLabel(2, &s, false), "Female / Black / Young vs. Old");
    // Two combinations and one comparison make 3 the first invalid index.
    EXPECT_EQ(MessageOf([&] { c.GetLabel(3, &s, false); }),
              "Label index (3) greater than number of comparisons and combinations combined (3).");
    EXPECT_EQ(Texts(c.GetIndivCompLabels(0, &s)), (std::vector<std::string>{"Young", "Old"}));
    // This overload takes combination indices directly instead of a comparison index. The list
    // names combination 0 twice, yet only two labels come back.
    EXPECT_EQ(Texts(c.GetIndivCompLabels(V({0, 1, 0}), &s, 2)), (std::vector<std::string>{"Young", "Old"}));
    // The labels of both combinations are returned in one flat list, three per combination, so a
    // caller has to split it by the number of by-variables.
    EXPECT_EQ(Texts(c.GetCohortLabelEachLevel(0, 1, &s)),
              (std::vector<std::string>{"Female", "Black", "Young", "Female", "Black", "Old"}));
    BmString full;
    // For a comparison, the parts and the full text describe the first combination alone; "vs.
    // Old" appears in neither.
    EXPECT_EQ(Texts(c.GetLabelParts(2, &s, false, full)), (std::vector<std::string>{"Female", "Black", "Young"}));
    EXPECT_STREQ(full.GetCString(), "Female / Black / Young");
    bmCombos none(0);
    none.AddCombination(BmVector<int>());
    EXPECT_STREQ(none.GetComboLabel(0, &s, false, false), "");
}

TEST(bmCombos, ComparisonWithoutFormatOnTheLastVariable)
{
    TempDir dir;
    // The empty list gives the second variable no format, so its values 4 and 7 have no label
    // text.
    bmSession s = MakeSession(dir, {{"White", "Black"}, {}});
    bmCombos c(2);
    c.AddCombination(V({1, 4}));
    c.AddCombination(V({1, 7}));
    c.AddComparison(V({0, 1}));
    // The first part needs labels for all by-variables; only the last falls back to numbers.
    EXPECT_EQ(MessageOf([&] { c.GetComparisonLabel(0, &s); }),
              "Requesting label for value 4 of variable Column 2 which has no format.");
    // The individual labels show the raw numbers, so they work where the full comparison label
    // throws.
    EXPECT_EQ(Texts(c.GetIndivCompLabels(0, &s)), (std::vector<std::string>{"4", "7"}));
}

TEST(bmCombos, DelayAndJumpRunsLeaveOutPseudoVariables)
{
    TempDir dir;
    bmSession s = MakeSession(dir, {{"Female"}, {"Delay", "Non-delay"}, {"Jump", "Comparability"}});
    s.SetInt(bmSession::DELAY_SESSION, 1);
    s.SetInt(bmSession::DELAY_RUN_TYPE, 2);
    s.SetInt(bmSession::JUMP_COMP_TYPE, 3);
    s.SetString(bmSession::STR_FILE_VERSION, "5.02");
    // The label rules below depend on both run kinds being recognised, so the test stops here if
    // the settings do not produce them.
    ASSERT_TRUE(s.IsDelayRun());
    ASSERT_TRUE(s.IsJumpRunWithMultipleTypes());
    bmCombos c(3);
    c.AddCombination(V({1, 1, 2}));
    // The combo label drops only the jump variable and keeps the delay one, while the label parts
    // below drop both.
    EXPECT_STREQ(c.GetComboLabel(0, &s, false, false), "Female / Delay");
    BmString full;
    EXPECT_EQ(Texts(c.GetComboLabelParts(0, &s, false, full)), (std::vector<std::string>{"Female"}));
    EXPECT_STREQ(full.GetCString(), "Female");
}

TEST(bmCombos, CustomFormatsAndClusterCohorts)
{
    TempDir dir;
    bmSession s = MakeSession(dir, {{"Female", "Male"}});
    s.SetBool(bmSession::CUSTOM_CLUSTER_FORMATS, true);
    for (const char* label : {"All ages", "Under 50"}) {
        bmAdjustVarFormat f;
        f.sLabel = label;
        s.AddAdjustmentFormat(f);
    }
    bmCombos c(1);
    c.AddCombination(V({1}));
    // Combination 1 repeats combination 0 on purpose: duplicates are accepted, and the custom
    // format is what tells the two cohorts apart.
    c.AddCombination(V({1}));
    c.AddCombination(V({2}));
    BmString full;
    // The custom format is added as an extra part but stays out of the full text, which remains
    // "Female".
    EXPECT_EQ(Texts(c.GetComboLabelParts(1, &s, false, full)), (std::vector<std::string>{"Female", "Under 50"}));
    EXPECT_STREQ(full.GetCString(), "Female");
    EXPECT_EQ(Texts(c.GetComboLabelParts(2, &s, false, full)), (std::vector<std::string>{"Male", "All ages"}));

    // From here GetLabelParts reads the added cluster cohort labels instead of the combinations.
    // Index 1 therefore fails although three combinations exist, since only one cluster label was
    // added.
    s.SetInt(bmSession::COMPARISON_TYPE, bmSession::COMPARE_CLUSTER);
    BmVector<BmString> parts;
    parts.AddElement("Female");
    parts.AddElement("Cluster 1");
    c.AddClusterCohortLabel(parts);
    EXPECT_EQ(Texts(c.GetLabelParts(0, &s, false, full)), (std::vector<std::string>{"Female", "Cluster 1"}));
    EXPECT_STREQ(full.GetCString(), "Female / Cluster 1");
    EXPECT_EQ(MessageOf([&] { c.GetLabelParts(1, &s, false, full); }),
              "Cohort index (1) greater than number of cluster cohorts (1).");
}

namespace {
class CancelAfter : public BmNullProgress {
public:
    explicit CancelAfter(int n) : m_n(n) {}
    bool GetIsCancelled() const override { return ++m_asked > m_n; }
    void StepBy(int32_t) override { ++steps; }
    int steps = 0;

private:
    int m_n;
    // GetIsCancelled is const in the base class, so the counter it advances has to be mutable.
    mutable int m_asked = 0;
};
} // namespace

TEST(bmCombos, BlockLayoutVersionsAndCancellation)
{
    TempDir dir;
    bmCombos c(1);
    c.AddCombination(V({1}));
    c.AddCombination(V({2}));
    c.AddComparison(V({0, 1}));
    const std::string bytes = Serialize(dir.File("c"), [&](BmIO_File* f) { c.Write(f); });
    // The combination count comes first, then the comparison count, the vectors and finally the
    // number of by-variables. In each vector the third field is the length and the values follow
    // the fourth, so the comparison ends in 0, 1.
    const std::string expected = Bytes()
                                     .i32(2)
                                     .i32(1)
                                     .i32(0).i16(0).i32(1).i32(0).i32(1)
                                     .i32(0).i16(0).i32(1).i32(0).i32(2)
                                     .i32(0).i16(0).i32(2).i32(0).i32(0).i32(1)
                                     .i32(1)
                                     .b;
    EXPECT_EQ(bytes, expected);
    bmCombos r;
    EXPECT_EQ(ReadFrom(dir.File("c"), bytes, [&](BmIO_File* f) { r.Read(f, 5.02, nullptr); }),
              static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(r.GetNumComparisons(), 1);
    EXPECT_EQ(r.GetNumByVars(), 1);
    // The cohort indices are not stored in the block; reading rebuilds one entry for each of the
    // two combinations and the comparison.
    EXPECT_EQ(r.GetCohortIndices().GetNumElements(), 3u);

    // Version 3.2 has no comparison count; 3.2999 prints as 3.300 and has one.
    const std::string vector5 = Bytes().i32(0).i16(0).i32(1).i32(0).i32(5).b;
    struct Case {
        double version;
        std::string bytes;
    } cases[] = {{3.2, Bytes().i32(1).raw(vector5).i32(1).b}, {3.2999, Bytes().i32(1).i32(0).raw(vector5).i32(1).b}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.version);
        bmCombos o;
        // The byte count guards the version switch: reading a comparison count that is absent, or
        // skipping one that is present, would shift each later field.
        EXPECT_EQ(ReadFrom(dir.File("c"), k.bytes, [&](BmIO_File* f) { o.Read(f, k.version, nullptr); }),
                  static_cast<int32_t>(k.bytes.size()));
        ASSERT_EQ(o.GetNumCombinations(), 1);
        EXPECT_EQ(o.GetCombination(0).GetElement(0), 5);
        EXPECT_EQ(o.GetNumComparisons(), 0);
    }

    // Six comparisons, cancelled after two questions: the lists stop short.
    bmCombos many(1);
    for (int i = 0; i < 4; ++i) many.AddCombination(V({i + 1}));
    for (int i = 0; i < 6; ++i) many.AddComparison(V({0, 1}));
    const std::string manyBytes = Serialize(dir.File("m"), [&](BmIO_File* f) { many.Write(f); });
    CancelAfter cancel(2);
    bmCombos partial;
    ReadFrom(dir.File("m"), manyBytes, [&](BmIO_File* f) { partial.Read(f, 5.02, &cancel); });
    // After a cancelled read the comparison count still gives the stored 6, while the index list
    // has 4 combinations and 3 comparisons. Loops over the indices must use the list's own size.
    EXPECT_EQ(partial.GetNumComparisons(), 6);
    EXPECT_EQ(partial.GetCohortIndices().GetNumElements(), 4u + 3u);

    // Only a count is present, with no data behind it; the reader has to reject it with a message
    // that names the number.
    const std::string huge = Bytes().i32(2000000000).b;
    bmCombos h;
    EXPECT_NE(MessageOf([&] { ReadFrom(dir.File("c"), huge, [&](BmIO_File* f) { h.Read(f, 5.02, nullptr); }); })
                  .find("combination count 2000000000"),
              std::string::npos);
}
