// Session parts and cluster formats: records, index messages, ordering and their stored forms; constant tables.
#include "session/bmAAPCRanges.h"
#include "tests/support/BmTestSupport.h"
#include "session/bmAdjGroupLabels.h"
#include "session/bmClusterFormat.h"
#include "session/bmConstantTables.h"
#include "session/bmSession.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

using bm_test::MessageOf;

// Checks the small records a session is made of: they are filled in memory, stored through
// BmIO_File in the test temp directory, then read back and compared as objects or raw bytes.
// Writers sit in blocks of their own, so a writer is destroyed before its path is opened for
// reading. Index errors are compared as whole message texts caught by MessageOf. The cluster tests
// build their input with Group, and the constant tables are checked at literal indices, so moving
// a checked entry shows up here.
std::string TempPath(const char* name) { return testing::TempDir() + "/" + name; }

TEST(bmSessionParts, AAPCRangesRoundTrip)
{
    bmAAPCRanges ranges;
    ranges.SetFullRange(true);
    BmVector<int32_t> last;
    last.AddElement(5);
    last.AddElement(10);
    ranges.SetLastObsVector(last);
    BmVector<double> starts, ends;
    starts.AddElement(2000);
    starts.AddElement(2005);
    ends.AddElement(2010);
    ends.AddElement(2019);
    ranges.SetStartRange(starts);
    ranges.SetEndRange(ends);
    const std::string path = TempPath("aapc_ranges.bin");
    {
        BmIO_File out(path.c_str(), BmIO_File::ModeWrite);
        ranges.Write(&out);
    }
    bmAAPCRanges back;
    {
        BmIO_File in(path.c_str(), BmIO_File::ModeRead);
        back.Read(&in);
    }
    EXPECT_TRUE(back == ranges);

    // A stored flag of 7 reads as true and is written back as 1.
    {
        BmIO_File out(path.c_str(), BmIO_File::ModeWrite);
        out.WriteShort(7);
        out.WriteLong(0);
        out.WriteLong(0);
        out.WriteLong(0);
    }
    {
        BmIO_File in(path.c_str(), BmIO_File::ModeRead);
        // back still holds the two starts from the first read; the zero count expected below shows
        // that Read replaces the vectors and does not append to them.
        back.Read(&in);
    }
    EXPECT_TRUE(back.GetFullRange());
    EXPECT_EQ(back.GetStartRangeVector().GetNumElements(), 0u);
    {
        BmIO_File out(path.c_str(), BmIO_File::ModeWrite);
        back.Write(&out);
    }
    {
        BmIO_File in(path.c_str(), BmIO_File::ModeRead);
        // Reading the short directly is needed here: 7 and 1 both come back as true through Read,
        // so the flag alone could not tell the two stored values apart.
        EXPECT_EQ(in.ReadShort(), 1);
    }
    // Emptying the starts leaves the ends.
    ranges.SetStartRange(BmVector<double>());
    EXPECT_EQ(ranges.GetStartRangeVector().GetNumElements(), 0u);
    EXPECT_EQ(ranges.GetEndRangeVector().GetNumElements(), 2u);
    std::remove(path.c_str());
}

// Three start labels face one end label, so the count in a message tells which of the two lists
// was checked.
TEST(bmSessionParts, GroupLabelIndexMessages)
{
    bmAdjGroupLabels labels;
    for (const char* s : {"00", "05", "10"}) labels.PushBackStartGroupLabel(s);
    labels.PushBackEndGroupLabel("04");
    BmString out;
    EXPECT_STREQ(labels.GetStartGroupLabel(&out, 2), "10");
    EXPECT_EQ(MessageOf([&] { labels.GetStartGroupLabel(&out, 3); }),
              "The Start Group Label you are trying to access 3 does not exist.  The number of By-Variables is 3");
    EXPECT_EQ(MessageOf([&] { labels.GetStartGroupLabel(&out, -1); }),
              "The Start Group Label you are trying to access -1 does not exist.  The number of By-Variables is 3");
    EXPECT_EQ(MessageOf([&] { labels.GetEndGroupLabel(&out, 1); }),
              "The End Group Label you are trying to access 1 does not exist.  The number of By-Variables is 1");
    // Setting a label needs an existing entry: with one end label, index 5 raises the error
    // instead of adding entries up to it.
    EXPECT_EQ(MessageOf([&] { labels.SetEndGroupLabel(5, "x"); }),
              "The End Group Label you are trying to access 5 does not exist.  The number of By-Variables is 1");
    labels.SetStartGroupLabel(0, "01");
    EXPECT_STREQ(labels.GetStartGroupLabel(&out, 0), "01");
    labels.SetSuffixLabel(" years");
    labels.SetHasAdjustGroupLabels(true);
    labels.Clear();
    EXPECT_EQ(labels.GetNumStartGroupLabels(), 0);
    EXPECT_FALSE(labels.GetHasAdjustGroupLabels());
    EXPECT_STREQ(labels.GetSuffixLabel().GetCString(), "");
}

TEST(bmSessionParts, AdjustVarFormatCopiesAreIndependent)
{
    bmAdjustVarFormat a;
    EXPECT_EQ(a.dMinCount, -1.0);
    EXPECT_EQ(a.dMaxCount, -1.0);
    EXPECT_EQ(a.dAvgCount, -1.0);
    EXPECT_FALSE(a.bCombined);
    a.sLabel = "A";
    a.vGroupIndices.AddElement(1);
    bmAdjustVarFormat b = a;
    b.vGroupIndices.AddElement(2);
    b.sLabel = "B";
    EXPECT_EQ(a.vGroupIndices.GetNumElements(), 1u);
    EXPECT_STREQ(a.sLabel.GetCString(), "A");
    EXPECT_EQ(b.dAvgCount, -1.0);
}

// Builds a format with the members in the order given, which matters because sorting looks at the
// first one. The labels s and e are fixed and appear in the expected bytes of the record layout;
// the counts keep their -1.0 default.
bmAdjustVarFormat Group(const char* label, std::initializer_list<int> members)
{
    bmAdjustVarFormat f;
    f.sLabel = label;
    f.sStartLabel = "s";
    f.sEndLabel = "e";
    for (int m : members) f.vGroupIndices.AddElement(m);
    return f;
}

// The first members are 5, 2, 9 and 2, so b and d tie and stay in the order they were added, ahead
// of a and c. Comparing whole member lists would put d with {2} before b with {2, 3}.
TEST(bmClusterFormat, SortKeepsTheOrderOfEqualFirstMembers)
{
    bmClusterFormat format;
    format.AddFormat(Group("a", {5}));
    format.AddFormat(Group("b", {2, 3}));
    format.AddFormat(Group("c", {9}));
    format.AddFormat(Group("d", {2}));
    format.SortFormats();
    const char* expected[] = {"b", "d", "a", "c"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(format.GetFormat(i).sLabel.GetCString(), expected[i]) << i;
    // Results are positions after the sort: 3 is the second member of b, now at 0, and 9 belongs
    // to c at 3. A member found in no format gives -1.
    EXPECT_EQ(format.FindFormatOfMember(3), 0);
    EXPECT_EQ(format.FindFormatOfMember(9), 3);
    EXPECT_EQ(format.FindFormatOfMember(7), -1);
    EXPECT_TRUE(format.HasMember(5));
    EXPECT_FALSE(format.HasMember(4));
    format.RemoveFormat(0);
    EXPECT_EQ(format.GetNumFormats(), 3);
}

TEST(bmClusterFormat, EqualityLooksAtTheFormatsOnly)
{
    bmClusterFormat a, b;
    a.SetCohort(1);
    a.SetName("one");
    b.SetCohort(2);
    b.SetName("two");
    a.AddFormat(Group("x", {1, 2}));
    b.AddFormat(Group("x", {1, 2}));
    EXPECT_FALSE(a != b);
    b.ClearFormats();
    b.AddFormat(Group("x", {1, 3}));
    EXPECT_TRUE(a != b);
    bmClusterFormat fresh;
    EXPECT_EQ(fresh.GetCohort(), -1);
    EXPECT_EQ(fresh.GetNumber(), 0);
    // The number is moved off 0 so that the reset can be seen. ResetCohort restores cohort and
    // number but keeps the name, while Clear below drops the name and the formats too.
    a.SetNumber(3);
    a.ResetCohort();
    EXPECT_EQ(a.GetCohort(), -1);
    EXPECT_EQ(a.GetNumber(), 0);
    EXPECT_EQ(a.GetName(), "one");
    a.Clear();
    EXPECT_EQ(a.GetNumFormats(), 0);
    EXPECT_EQ(a.GetName(), "");
}

TEST(bmClusterFormat, RecordLayoutAndRoundTrip)
{
    bmClusterFormat format;
    format.SetCohort(3);
    format.SetName("ab");
    format.SetNumber(-1);
    bmAdjustVarFormat g = Group("L", {4, 6});
    g.dMinCount = 12.0; // not stored
    format.AddFormat(g);
    const std::string path = TempPath("cluster_format.bin");
    {
        BmIO_File out(path.c_str(), BmIO_File::ModeWrite);
        format.Write(&out);
    }
    // int32 cohort, name, int32 number, int32 count, three labels, int32 k, members.
    const unsigned char expected[] = {3, 0, 0, 0, 'a', 'b', 0, 0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0, 'L', 0, 's', 0, 'e', 0,
                                      2, 0, 0, 0, 4, 0, 0, 0, 6, 0, 0, 0};
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string bytes;
    // ch must be an int: fgetc returns the 0xff bytes of the stored -1 as 255, and a narrower type
    // could confuse them with EOF and stop early.
    for (int ch; (ch = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<char>(ch));
    std::fclose(f);
    // The length is passed explicitly because the record holds zero bytes; a string built from the
    // pointer alone would end after the first byte, the 3 of the cohort.
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(expected), sizeof expected));

    bmClusterFormat back;
    // An entry from before the read; the count of 1 expected below shows that Read discards it.
    back.AddFormat(Group("old", {1}));
    {
        BmIO_File in(path.c_str(), BmIO_File::ModeRead);
        back.Read(&in);
    }
    EXPECT_EQ(back.GetCohort(), 3);
    EXPECT_EQ(back.GetName(), "ab");
    EXPECT_EQ(back.GetNumber(), -1);
    ASSERT_EQ(back.GetNumFormats(), 1);
    EXPECT_FALSE(back != format);
    // g went in with 12.0, but the record has no field for the counts, so the format read back has
    // the default again. The inequality check above passes all the same.
    EXPECT_EQ(back.GetFormat(0).dMinCount, -1.0);
    std::remove(path.c_str());
}

TEST(bmConstantTables, EntriesByIndex)
{
    EXPECT_STREQ(gvsNagOptionsName[9].GetCString(), "BM Tips");
    EXPECT_STREQ(gvsNagOptionsName[10].GetCString(), "Final Selected Model Only");
    EXPECT_STREQ(gvsFilterOptionsName[5].GetCString(), "MADWD");
    EXPECT_STREQ(gvsMRUFileName[9].GetCString(), "MRU File 10");
    EXPECT_STREQ(gvsOutputOptionsName[44].GetCString(), "Decimal Separator");
    // Names and defaults are separate arrays matched by index, as with entry 44 here; inserting an
    // option into one of them alone would pair later names with the wrong defaults.
    EXPECT_EQ(gviOutputOptionsDefaults[44], 0);
    EXPECT_EQ(gviOutputOptionsDefaults[20], 192);
    EXPECT_EQ(gviOutputOptionsDefaults[26], 9999);
    EXPECT_EQ(gviOutputOptionsDefaults[50], 4);
    EXPECT_STREQ(gvsOutputOptionsName[50].GetCString(), "Cluster Tab Q Star Prec");
    EXPECT_STREQ(gvsExportOptionsName[15].GetCString(), "Export Header Row");
    EXPECT_STREQ(gvsGraphDisplayOptionsName[0].GetCString(), "Color");
    EXPECT_EQ(gviGraphDisplayOptionsDefaults[0], 0);
    EXPECT_STREQ(gvsGraphDisplayOptionsName[18].GetCString(), "Font Legend Size");
    EXPECT_EQ(gviGraphDisplayOptionsDefaults[18], 8);
    EXPECT_EQ(gviGraphDisplayOptionsDefaults[14], -1);
    EXPECT_STREQ(gvsStdPopFilenames[6].GetCString(), "US_Std_Population_2000_18AG.txt");
    EXPECT_STREQ(gvsStdPopStandards[6].GetCString(), "204");
    EXPECT_STREQ(gvsStdPopDisplayNames[9].GetCString(), "World(WHO 2000 - 2025) Std Million(18 age groups)");
    EXPECT_STREQ(gvsOutputStringName[3].GetCString(), "AAPC Final Ranges");
    EXPECT_STREQ(gvsDataVarNames[13].GetCString(), "Proportion");
    EXPECT_STREQ(gvsDelayLabels[1].GetCString(), "Non-Delay");
    EXPECT_STREQ(BENDMARKSESSION.GetCString(), "BendMarkSession");
    // Every key is present: no entry of the fixed-size tables was left empty.
    for (const BmString& key : gvsOutputOptionsName) EXPECT_FALSE(key.GetIsEmpty());
    // C++ accepts a fixed-size array with too few initialisers and default-constructs the rest, so
    // a missing key would not stop the build.
    for (const BmString& key : gvsExportOptionsName) EXPECT_FALSE(key.GetIsEmpty());
    for (const BmString& key : gvsStdPopDisplayNames) EXPECT_FALSE(key.GetIsEmpty());
}

} // namespace

TEST(bmSessionClusterFormats, ClearEmptiesTheStartGroupsOnly)
{
    bmSession s;
    bmAdjustVarFormat a;
    a.sLabel = "00-04 years";
    a.vGroupIndices.AddElement(0);
    s.AddClusterFormat(a);
    s.AddClusterFormat(a);
    s.AddAdjustmentFormat(a);
    ASSERT_EQ(s.GetClusterFormats().GetNumElements(), 2u);
    s.ClearClusterFormats();
    EXPECT_EQ(s.GetClusterFormats().GetNumElements(), 0u);
    EXPECT_EQ(s.GetNumAdjustmentFormats(), 1);
    s.AddClusterFormat(a);
    EXPECT_EQ(s.GetClusterFormats().GetNumElements(), 1u);
}
