// Age-group compression: both merging directions on the worked examples, the whole-file pass and the binary block.
#include "datainput/bmClusterCompression.h"
#include "tests/support/BmTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using S = bmSession;

using bm_test::MessageOf;

// Five columns: year, age group, count, population, standard population; the age
// variable has the labels a0..a3 unless told otherwise.
void SetUpSession(bmSession& s, double threshold, int direction, int ageGroups = 4, bool indepFormat = false)
{
    s.SetString(S::STR_DATA_FILE, (std::string(BM_TEST_DATA_DIR) + "/columns5.csv").c_str());
    s.SetInt(S::DELIMITER, S::DELIM_COMMA);
    s.SetBool(S::HAS_HEADER_LINE, true);
    // The variables are made from the data file, so its name, delimiter and header setting are
    // given before this call, and the variables' roles and formats after it.
    s.CreateVariblesFromDataFile();
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 1);
    // Roles take positions counted from 1, while GetVar counts from 0: the age variable is
    // position 2 here and GetVar(1) below.
    s.SetBMVarPosition(S::VAR_ADJUSTMENT, 2);
    s.SetBMVarPosition(S::VAR_COUNT, 3);
    s.SetBMVarPosition(S::VAR_POPULATION, 4);
    s.SetBMVarPosition(S::VAR_STD_POPULATION, 5);
    s.SetBool(S::DEP_VAR_CALCULATED, true);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_AGE_ADJUSTED_RATE);
    s.SetBool(S::LOG_LINEAR, false);
    s.SetInt(S::MISSING_CHARACTER, S::MISSING_PERIOD);
    s.SetDouble(S::COMPRESSION_THRESHOLD, threshold);
    s.SetInt(S::COMPRESSION_DIRECTION, direction);
    BmFormat age;
    // The compression starts with one definition for each line of this format, so ageGroups also
    // fixes how many rows a year table must have.
    for (int i = 0; i < ageGroups; ++i) {
        const std::string v = std::to_string(i), l = "a" + std::to_string(i);
        age.AddLine(v.c_str(), l.c_str(), -1);
    }
    s.GetVar(1)->SetFormat(&age);
    // The number of values in this format is the divisor of a definition's average count. Without
    // the format the average stays 0.
    if (indepFormat) {
        BmFormat years;
        years.AddLine("2000", "2000", -1);
        years.AddLine("2001", "2001", -1);
        s.GetVar(0)->SetFormat(&years);
    }
}

// One year table from the counts, with populations 100 + i and standard populations 10 + i.
bmYearTable Year(const std::vector<double>& counts)
{
    // The columns are count, population and standard population. Year({3, 4}) gives {3, 100, 10}
    // and {4, 101, 11}, so each row can be recognised in a sum.
    bmYearTable t;
    for (size_t i = 0; i < counts.size(); ++i) t.push_back({counts[i], 100.0 + i, 10.0 + i});
    return t;
}

// Reduces the definitions to their member indices, so that a whole grouping can be compared in one
// expectation.
std::vector<std::vector<int>> Members(const BmVector<bmAdjustVarFormat>& defs)
{
    std::vector<std::vector<int>> v;
    for (const bmAdjustVarFormat& d : defs) {
        std::vector<int> m;
        for (int g : d.vGroupIndices) m.push_back(g);
        v.push_back(m);
    }
    return v;
}

TEST(bmClusterCompression, WorkedExamplesInBothDirections)
{
    using M = std::vector<std::vector<int>>;
    // The threshold is 5 in these cases. Forward on 3 4 10 2: 3 is small and joins 4 to make 7, 10
    // stands, and the final 2 has no group after it, so it joins 10 to make 12. On 6 7 3 9 the
    // direction matters: the small 3 joins 9 going forward but 7 going backward.
    struct Case {
        const char* name;
        int direction;
        std::vector<std::vector<double>> years;
        M members;
        std::vector<double> firstYearCounts;
    } cases[] = {
        {"3 4 10 2 forward", 0, {{3, 4, 10, 2}}, {{0, 1}, {2, 3}}, {7, 12}},
        {"3 4 10 2 backward", 1, {{3, 4, 10, 2}}, {{0, 1}, {2, 3}}, {7, 12}},
        {"6 7 3 9 forward", 0, {{6, 7, 3, 9}}, {{0}, {1}, {2, 3}}, {6, 7, 12}},
        {"6 7 3 9 backward", 1, {{6, 7, 3, 9}}, {{0}, {1, 2}, {3}}, {6, 10, 9}},
        {"a count equal to the threshold is small", 0, {{5, 10, 6, 7}}, {{0, 1}, {2}, {3}}, {15, 6, 7}},
        {"the second year alone makes group 1 small", 0, {{20, 10, 20, 20}, {20, 4, 20, 20}}, {{0}, {1, 2}, {3}}, {20, 30, 20}},
        {"everything small ends in one group", 0, {{1, 1, 1, 1}}, {{0, 1, 2, 3}}, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bmSession s;
        SetUpSession(s, 5.0, c.direction);
        bmClusterCompression k(&s);
        ASSERT_EQ(k.GetStartingDefinitions().GetNumElements(), 4u);
        bmYearTableList tables;
        for (const auto& y : c.years) tables.push_back(Year(y));
        EXPECT_TRUE(k.CompressAgeGroups(tables, k.GetStartingDefinitions()));
        EXPECT_EQ(Members(k.GetCompressionAgeDefinitions()), c.members);
        // Just the first year's counts are compared. In the two-year case the 4 of the second year
        // forces the merge, yet the first year is merged as well, 10 + 20 = 30, because all years
        // share one grouping.
        const bmYearTable& t = k.GetCompressedTables().at(0);
        ASSERT_EQ(t.size(), c.firstYearCounts.size());
        for (size_t g = 0; g < t.size(); ++g) EXPECT_EQ(t[g][0], c.firstYearCounts[g]) << "group " << g;
    }
}

TEST(bmClusterCompression, MergedDefinitionsAndTheirCounts)
{
    bmSession s;
    // The last argument gives the independent variable a format with two values, which the
    // averages below need.
    SetUpSession(s, 5.0, 0, 4, true);
    bmClusterCompression k(&s);
    // Merged by {0, 1} and {2, 3}, the first year gives 7 and 12 and the second 7 and 17. Group 1
    // of the result therefore has minimum 12, maximum 17 and average 29 / 2 = 14.5.
    bmYearTableList tables = {Year({3, 4, 10, 2}), Year({6, 1, 9, 8})};
    k.CompressAgeGroups(tables, k.GetStartingDefinitions());
    const BmVector<bmAdjustVarFormat> defs = k.GetCompressionAgeDefinitions();
    ASSERT_EQ(defs.GetNumElements(), 2u);
    const bmAdjustVarFormat& d0 = defs.GetElement(0);
    EXPECT_EQ(std::string(d0.sLabel), "a0 to a1");
    EXPECT_EQ(std::string(d0.sStartLabel), "a0");
    EXPECT_EQ(std::string(d0.sEndLabel), "a1");
    EXPECT_TRUE(d0.bCombined);
    // Counts 7 and 7 over the two years; the average is over the two values of the
    // independent variable's format.
    EXPECT_EQ(d0.dMinCount, 7.0);
    EXPECT_EQ(d0.dMaxCount, 7.0);
    EXPECT_EQ(d0.dAvgCount, 7.0);
    const bmAdjustVarFormat& d1 = defs.GetElement(1);
    EXPECT_EQ(std::string(d1.sLabel), "a2 to a3");
    EXPECT_EQ(d1.dMinCount, 12.0);
    EXPECT_EQ(d1.dMaxCount, 17.0);
    EXPECT_EQ(d1.dAvgCount, 14.5);
    // Populations and standard populations are summed over the members.
    EXPECT_EQ(k.GetCompressedTables()[1][0][1], 201.0);
    // The indices are year, group and column. Members 2 and 3 have standard populations 12 and 13,
    // so the sum is 25.
    EXPECT_EQ(k.GetCompressedTables()[1][1][2], 25.0);
    const BmVector<bmClusterFormat> results = k.GetClusterFormats();
    ASSERT_EQ(results.GetNumElements(), 1u);
    EXPECT_EQ(results.GetElement(0).GetCohort(), 0);
    EXPECT_EQ(results.GetElement(0).GetNumFormats(), 2);
    EXPECT_EQ(results.GetElement(0).GetName(), "");
}

TEST(bmClusterCompression, NothingSmallAndNoDefinitions)
{
    bmSession s;
    SetUpSession(s, 5.0, 0);
    bmClusterCompression k(&s);
    // The smallest count, 6, is above the threshold 5, so no group merges and the compressed
    // tables must equal the input.
    const bmYearTableList tables = {Year({6, 7, 8, 9})};
    k.CompressAgeGroups(tables, k.GetStartingDefinitions());
    EXPECT_EQ(Members(k.GetCompressionAgeDefinitions()), (std::vector<std::vector<int>>{{0}, {1}, {2}, {3}}));
    EXPECT_EQ(k.GetCompressedTables(), tables);
    const bmAdjustVarFormat d = k.GetCompressionAgeDefinitions().GetElement(3);
    EXPECT_FALSE(d.bCombined);
    EXPECT_EQ(d.dMinCount, 9.0);
    EXPECT_EQ(d.dMaxCount, 9.0);
    EXPECT_EQ(d.dAvgCount, 0.0); // no format of the independent variable

    // Without definitions there is nothing to merge, but the call still adds a result with no
    // groups, so the numbering of the compressions goes on.
    k.CompressAgeGroups(tables, BmVector<bmAdjustVarFormat>());
    EXPECT_EQ(k.GetCompressionAgeDefinitions().GetNumElements(), 0u);
    const BmVector<bmClusterFormat> results = k.GetClusterFormats();
    ASSERT_EQ(results.GetNumElements(), 2u);
    EXPECT_EQ(results.GetElement(1).GetCohort(), 1); // the n-th compression carries id n - 1
    EXPECT_EQ(results.GetElement(1).GetNumFormats(), 0);

    // The rows of a table are matched to the definitions by index, so a table with too few rows
    // has to be refused before any merging.
    EXPECT_EQ(MessageOf([&] { k.CompressAgeGroups({Year({1, 2})}, k.GetStartingDefinitions()); }),
              "Year table 0 holds 2 rows; the 4 age-group definitions need one row each.");
    EXPECT_EQ(MessageOf([] { bmClusterCompression(nullptr); }),
              "Cannot create a bmClusterCompression without a valid session pointer.");
}

// Each inner list is one data record as text, with the fields in the column order that
// SetUpSession assigns: year, age group, count, population, standard population.
bmByGroupRecords Records(const std::vector<std::vector<std::string>>& rows)
{
    bmByGroupRecords v;
    for (const auto& row : rows) {
        bmDataRecord r;
        for (const auto& f : row) r.AddElement(BmString(f.c_str()));
        v.AddElement(r);
    }
    return v;
}

// The by-groups of a data file held in memory, as the data reader will give them.
class MemorySource : public bmByGroupSource {
public:
    explicit MemorySource(std::vector<bmByGroupRecords> groups) : m_groups(std::move(groups)) {}
    void OpenInputFile(bool bSkipHeader) override
    {
        // Stores the argument itself, so the later check on opened also shows that skipping the
        // header line was asked for, as the session's HAS_HEADER_LINE requires.
        opened = bSkipHeader;
        m_next = 0;
    }
    void CloseInputFile() override { closed = true; }
    int32_t ComputeNumberOfCohorts() override { return static_cast<int32_t>(m_groups.size()); }
    void ReadInNextCohort(bmByGroupRecords& records, bool& end) override
    {
        // The old records go first, so a call past the last by-group returns an empty list.
        records.RemoveAllElements();
        if (m_next < m_groups.size()) records = m_groups[m_next++];
        // The end is reported together with the last by-group, not one call later. With three
        // groups the third call delivers records and sets end, so a caller has to process the
        // records before it acts on end.
        end = m_next >= m_groups.size();
    }
    bool opened = false;
    bool closed = false;

private:
    std::vector<bmByGroupRecords> m_groups;
    size_t m_next = 0;
};

// Keeps what the compression reports, in the order of the calls, so that texts and positions can
// be compared as whole lists.
class Texts : public BmNullProgress {
public:
    void SetProcessText(const char* text) override { texts.push_back(text); }
    void SetPosition(int32_t p) override { positions.push_back(p); }
    std::vector<std::string> texts;
    std::vector<int32_t> positions;
};

TEST(bmClusterCompression, WholeFilePassThroughAByGroupSource)
{
    bmSession s;
    // Two age groups mean that the records of a by-group come in pairs, one pair for each year.
    SetUpSession(s, 5.0, 0, 2);
    // By-group 1: two years of two age groups; by-group 2 has a missing population
    // (rejected by the validator); by-group 3 is sound.
    MemorySource source({Records({{"2000", "0", "3", "100", "60"},
                                  {"2000", "1", "9", "200", "40"},
                                  {"2001", "0", "7", "100", "60"},
                                  {"2001", "1", "8", "200", "40"}}),
                         Records({{"2000", "0", "3", ".", "60"}, {"2000", "1", "9", "200", "40"}}),
                         Records({{"2000", "0", "30", "100", "60"}, {"2000", "1", "40", "200", "40"}})});
    bmClusterCompression k(&s, &source);
    Texts progress;
    // A by-group that fails validation does not stop the pass: its message is stored and the next
    // by-group is read.
    k.VerifyRateCalc(progress);
    EXPECT_TRUE(source.opened);
    EXPECT_TRUE(source.closed);
    EXPECT_EQ(progress.texts, (std::vector<std::string>{"Processing Cohort 1 of 3", "Processing Cohort 2 of 3",
                                                        "Processing Cohort 3 of 3"}));
    // There is one position for each by-group. The first is already 66, two thirds of 100 cut to a
    // whole number, and the second reaches 100, where the third stays.
    EXPECT_EQ(progress.positions, (std::vector<int32_t>{66, 100, 100}));
    // Accepted by-groups also get an entry, an empty text, so the message index is the cohort
    // index.
    ASSERT_EQ(k.GetNumCohortMessages(), 3);
    EXPECT_EQ(std::string(k.GetCohortErrorMessage(0)), "");
    // Both numbers fit a count from 0: the four records of by-group 1 come before this row, and
    // population is the fourth column.
    EXPECT_EQ(std::string(k.GetCohortErrorMessage(1)), "  There was one or more missing population values. (Row = 4, Col = 3)  ");
    EXPECT_EQ(std::string(k.GetCohortErrorMessage(2)), "");
    const BmVector<bmClusterFormat> results = k.GetClusterFormats();
    ASSERT_EQ(results.GetNumElements(), 3u);
    // The rejected by-group also leaves a result, one without groups. Otherwise the third by-group
    // would take id 1 and no longer match its message and counts.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(results.GetElement(i).GetCohort(), static_cast<int32_t>(i));
    EXPECT_EQ(results.GetElement(0).GetNumFormats(), 1); // 3 is small: both groups merge
    EXPECT_EQ(results.GetElement(1).GetNumFormats(), 0);
    // The counts 30 and 40 are both above 5, so the two starting groups remain.
    EXPECT_EQ(results.GetElement(2).GetNumFormats(), 2);
    // Counts per cohort, per year, per starting definition; the rejected cohort's entry is empty.
    const auto& counts = k.GetYearAgeGroupCountsbyCohort();
    ASSERT_EQ(counts.size(), 3u);
    // These are the counts before merging: cohort 0 ends with one group, yet both of its starting
    // groups are still listed for each year.
    EXPECT_EQ(counts[0], (std::vector<std::vector<double>>{{3, 9}, {7, 8}}));
    EXPECT_TRUE(counts[1].empty());
    EXPECT_EQ(counts[2], (std::vector<std::vector<double>>{{30, 40}}));

    EXPECT_EQ(MessageOf([&] { k.GetCohortErrorMessage(3); }),
              "The cohort index 3 is greater than the number of cohort message elements:  3.  This is a zero-based vector, "
              "so the index of the first cohort must be 0.");
    // An object made from the session alone can compress tables handed to it, but a pass over the
    // file needs a source.
    bmClusterCompression noSource(&s);
    EXPECT_EQ(MessageOf([&] { noSource.VerifyRateCalc(progress); }),
              "The age-group compression has no data reader to read the by-groups from.");
}

class Counts : public bmByGroupCounts {
public:
    int32_t GetNumCombos() const override { return 3; }
    int32_t GetMaxRecordsPerByGroup() const override { return maxRecords; }
    int32_t GetMinRecordsPerByGroup() const override { return minRecords; }
    void SetMaxRecordsPerByGroup(int32_t n) override { maxRecords = n; }
    void SetMinRecordsPerByGroup(int32_t n) override { minRecords = n; }
    int32_t maxRecords = 8;
    int32_t minRecords = 2;
};

class CancelAfter : public Texts {
public:
    explicit CancelAfter(size_t n) : m_n(n) {}
    // The test looks at the number of texts received so far. With n = 1 the first by-group is
    // announced before the cancel shows, and since texts are never removed the answer then stays
    // true.
    bool GetIsCancelled() const override { return texts.size() >= m_n; }

private:
    size_t m_n;
};

TEST(bmClusterCompression, ExecuteWalksTheByGroups)
{
    bmSession s;
    SetUpSession(s, 5.0, 0, 2);
    // The same by-group is served three times, because this test is about the walk and not about
    // the merging.
    const bmByGroupRecords two = Records({{"2000", "0", "3", "100", "60"}, {"2000", "1", "9", "200", "40"}});
    MemorySource source({two, two, two});
    Counts counts;
    bmClusterCompression k(&s, &source, &counts);
    Texts progress;
    k.Execute(progress);
    EXPECT_EQ(progress.texts, (std::vector<std::string>{"Processing By-group 1 of 3", "Processing By-group 2 of 3",
                                                        "Processing By-group 3 of 3"}));
    // Records per by-group become records per age group.
    EXPECT_EQ(counts.maxRecords, 4);
    EXPECT_EQ(counts.minRecords, 4);
    EXPECT_TRUE(source.closed);
    // Unlike VerifyRateCalc, which leaves one cluster format for each by-group, Execute leaves
    // none behind.
    EXPECT_TRUE(k.GetClusterFormats().GetNumElements() == 0); // keeps nothing

    MemorySource again({two, two, two});
    bmClusterCompression cancelled(&s, &again, &counts);
    CancelAfter stop(1);
    cancelled.Execute(stop);
    // By-group 2 is never announced: the cancel is noticed after the first by-group and reported
    // as a text of its own.
    EXPECT_EQ(stop.texts, (std::vector<std::string>{"Processing By-group 1 of 3", "Canceling..."}));
    // The source has to be closed on the cancelled path too.
    EXPECT_TRUE(again.closed);
}

TEST(bmClusterCompression, MissingPopulationMarksTheGroupOfThatYear)
{
    bmSession s;
    // With a threshold of 0 none of the real counts 3, 9, 7 and 8 is small, so the merge below can
    // come from the mark alone.
    SetUpSession(s, 0.0, 0, 2);
    bmClusterCompression k(&s);
    // The second argument is the by-group number counted from 1.
    k.ReadDataAndCalcRates_Clustering(Records({{"2000", "0", "3", "100", "60"},
                                               {"2000", "1", "9", "NA", "40"},
                                               {"2001", "0", "7", "100", "60"},
                                               {"2001", "1", "8", "200", "40"}}),
                                      2);
    // Counts of cohort 2 stand at index 1, after an empty entry for cohort 1; the marked
    // group of 2000 shows -1e30.
    const auto& counts = k.GetYearAgeGroupCountsbyCohort();
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_TRUE(counts[0].empty());
    // Only the year with the missing value is marked. Group 1 keeps its count of 8 in 2001.
    EXPECT_EQ(counts[1], (std::vector<std::vector<double>>{{3, -1e30}, {7, 8}}));
    // The mark is below every threshold, so the group merges with its neighbour.
    ASSERT_EQ(k.GetCompressedTables().size(), 2u);
    ASSERT_EQ(k.GetCompressedTables()[0].size(), 1u);
    // Column 1 is the population, which carries the mark as well. Adding the neighbour's 100 to
    // -1e30 does not change it noticeably, so the merged group is still recognisable as missing.
    EXPECT_LT(k.GetCompressedTables()[0][0][1], -1e29);
    // Years are cut from the record list by the number of age groups, so one record for two groups
    // cannot be placed.
    EXPECT_EQ(MessageOf([&] { k.ReadDataAndCalcRates_Clustering(Records({{"2000", "0", "3", "100", "60"}}), 3); }),
              "By-group 3 holds 1 records, which is not a whole number of years of 2 age groups.");
}

TEST(bmClusterCompression, UserDefinedCompressions)
{
    bmSession s;
    SetUpSession(s, 5.0, 0);
    bmClusterFormat user;
    // The cohort id is the key of the lookup below. Id 2 is used while 0 has no entry, so one
    // format can show both a hit and a miss.
    user.SetCohort(2);
    user.SetName("mine");
    user.SetNumber(7);
    bmAdjustVarFormat g;
    g.sLabel = "young";
    g.vGroupIndices.AddElement(0);
    user.AddFormat(g);
    s.AddUserDefinedCohortClusterFormat(user);
    bmClusterCompression k(&s);
    EXPECT_TRUE(k.IsUserDefinedCompression(2));
    EXPECT_FALSE(k.IsUserDefinedCompression(0));
    bmClusterFormat out;
    // A miss returns false and the format passed in still has cohort -1, which cannot be mistaken
    // for a real cohort id.
    EXPECT_FALSE(k.GetUserDefinedCompression(0, out));
    EXPECT_EQ(out.GetCohort(), -1);
    EXPECT_TRUE(k.GetUserDefinedCompression(2, out));
    EXPECT_EQ(out.GetCohort(), 2);
    EXPECT_EQ(out.GetName(), "mine");
    EXPECT_EQ(out.GetNumber(), 7);
    // The groups are handed over along with the name and number, not just the header values.
    EXPECT_EQ(std::string(out.GetFormat(0).sLabel), "young");
}

// Little-endian bytes, written here by hand from the block's layout.
struct Bytes {
    std::vector<unsigned char> v;
    void I(int32_t x)
    {
        // Shifting puts the low byte first whatever the byte order of the machine: 258 becomes 2,
        // 1, 0, 0. The cast to unsigned keeps the shift well defined for negative values.
        for (int k = 0; k < 4; ++k) v.push_back(static_cast<unsigned char>((static_cast<uint32_t>(x) >> (8 * k)) & 0xFF));
    }
    void D(double d)
    {
        uint64_t u = 0;
        // Copying the memory takes over the bit pattern of the double; a cast would convert the
        // value and lose its fraction.
        std::memcpy(&u, &d, 8);
        for (int k = 0; k < 8; ++k) v.push_back(static_cast<unsigned char>((u >> (8 * k)) & 0xFF));
    }
    void T(const char* s)
    {
        for (const char* p = s; *p; ++p) v.push_back(static_cast<unsigned char>(*p));
        // A text ends with a zero byte and has no length in front.
        v.push_back(0);
    }
};

std::vector<unsigned char> ReadAll(const std::string& path)
{
    // Binary mode keeps the bytes as they are. In text mode some platforms would translate line
    // ends and the comparison would fail.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(bmClusterCompression, BinaryBlock)
{
    bmSession s;
    SetUpSession(s, 5.0, 0);
    bmClusterCompression k(&s);
    // The counts merge into {0, 1} and {2, 3}, so the two rows are 7, 201, 21 and 12, 205, 25; for
    // example, 205 is 102 + 103.
    k.CompressAgeGroups({Year({3, 4, 10, 2})}, k.GetStartingDefinitions());

    Bytes expected;
    expected.I(1); // years
    expected.I(2); // rows of table 0
    expected.I(3); // values of a row
    for (double d : {7.0, 201.0, 21.0, 12.0, 205.0, 25.0}) expected.D(d);
    // After the number of definitions, each one is written as label, start label, end label,
    // number of members, the member indices, then minimum, maximum and average count.
    expected.I(2); // definitions
    expected.T("a0 to a1");
    expected.T("a0");
    expected.T("a1");
    expected.I(2);
    expected.I(0);
    expected.I(1);
    expected.D(7.0);
    expected.D(7.0);
    // The average is 0 because this session gives the independent variable no format.
    expected.D(0.0);
    expected.T("a2 to a3");
    expected.T("a2");
    expected.T("a3");
    expected.I(2);
    expected.I(2);
    expected.I(3);
    expected.D(12.0);
    expected.D(12.0);
    expected.D(0.0);

    BmString name;
    BmIO_GetTemporaryFileName(name);
    {
        // The braces end the life of the file object before ReadAll opens the same name, so bytes
        // it may still hold in a buffer are not missed.
        BmIO_File file(name.GetCString(), BmIO_File::ModeWrite);
        k.Write(&file);
    }
    EXPECT_EQ(ReadAll(name.GetCString()), expected.v);

    // One table: its rows and values, then the same definitions.
    Bytes one;
    one.I(2);
    one.I(3);
    for (double d : {7.0, 201.0, 21.0, 12.0, 205.0, 25.0}) one.D(d);
    // The definitions start after three integers of 4 bytes, which make 12, and six doubles of 8
    // bytes, which make 48. From byte 60 on both blocks are the same.
    one.v.insert(one.v.end(), expected.v.begin() + 12 + 48, expected.v.end());
    {
        // The same name is written again, and the exact comparison below also shows that nothing
        // of the longer first block remains.
        BmIO_File file(name.GetCString(), BmIO_File::ModeWrite);
        k.Write(&file, 0);
    }
    EXPECT_EQ(ReadAll(name.GetCString()), one.v);
    {
        BmIO_File file(name.GetCString(), BmIO_File::ModeWrite);
        // There is one table, so index 0 is the last valid one and 1 is the first that must be
        // refused.
        EXPECT_EQ(MessageOf([&] { k.Write(&file, 1); }), "Index 1 out of range; vector is from 0 to 0");
    }
    std::remove(name.GetCString());
}

} // namespace
