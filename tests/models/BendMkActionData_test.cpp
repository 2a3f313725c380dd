// Tests of the fit data record: defaults, deep copies, release and both dumps.
#include "models/BendMkActionData.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Builds small records by hand and checks what copying, releasing, printing and CSV writing make
// of them. Input comes from vec and twoGroups; the CSV tests write to a path from tempPath and
// compare the whole file as read back by readAll. The group arrays are indexed from 0, while the
// vectors and mV are indexed from 1. mV has one row per observation, numbered through the groups
// in order, and both dumps show the square root of its diagonal as SE.
ColumnVector vec(std::initializer_list<double> values)
{
    ColumnVector v(static_cast<int32_t>(values.size()));
    int32_t i = 0;
    for (double x : values) v(++i) = x;
    return v;
}

// Groups A (x 1, 2; y 0, 1) and B (x 3; y 2); variances 4, 9, 0.25.
BendMkActionData twoGroups()
{
    BendMkActionData d;
    d.capstrGroupIDs.initialize(2);
    d.capstrGroupIDs[0] = "A";
    d.capstrGroupIDs[1] = "B";
    d.capcvX.initialize(2);
    d.capcvX[0] = vec({1, 2});
    d.capcvX[1] = vec({3});
    d.capcvY.initialize(2);
    d.capcvY[0] = vec({0, 1});
    d.capcvY[1] = vec({2});
    // Rows 1 and 2 belong to the points of A and row 3 to the single point of B, so the SE values
    // printed are 2, 3 and 0.5.
    d.mV.ReSize(3);
    d.mV(1, 1) = 4.0;
    d.mV(2, 2) = 9.0;
    d.mV(3, 3) = 0.25;
    // Set on one side of the diagonal only; the copy test reads it back as mV(2, 1), which relies
    // on the matrix being symmetric.
    d.mV(1, 2) = 0.5;
    return d;
}

// Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as an empty
// string, so it shows up as a failed comparison.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The process number in the name keeps test runs going on at the same time out of each other's
// files. Nothing is created here.
std::string tempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() /
            ("bm_models_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

}  // namespace

TEST(BendMkActionData, DefaultsAndDeepCopy)
{
    const BendMkActionData empty;
    EXPECT_EQ(0, empty.capstrGroupIDs.GetSize().GetDimension());
    EXPECT_EQ(0, empty.capcvX.GetSize().GetDimension());
    EXPECT_EQ(0, empty.capcvY.GetSize().GetDimension());
    EXPECT_EQ(0, empty.mV.Nrows());

    BendMkActionData source = twoGroups();
    BendMkActionData copy(source);
    BendMkActionData assigned;
    assigned = source;
    // One value in each member changes after both copies were made, so storage shared with a copy
    // would show in the loop below.
    source.capstrGroupIDs[0] = "Z";
    source.capcvX[0](1) = -1.0;
    source.capcvY[1](1) = -1.0;
    source.mV(3, 3) = -1.0;
    for (const BendMkActionData* d : {&copy, &assigned}) {
        EXPECT_EQ(BmString("A"), d->capstrGroupIDs[0]);
        EXPECT_EQ(1.0, d->capcvX[0](1));
        EXPECT_EQ(2.0, d->capcvY[1](1));
        EXPECT_EQ(0.25, d->mV(3, 3));
        EXPECT_EQ(0.5, d->mV(2, 1));
        EXPECT_EQ(3, d->GetNumObservations());
    }

    // Release has to empty all four members, down to the sizes checked above for a default record.
    source._delete_Pointer();
    EXPECT_EQ(0, source.capstrGroupIDs.GetSize().GetDimension());
    EXPECT_EQ(0, source.capcvX.GetSize().GetDimension());
    EXPECT_EQ(0, source.capcvY.GetSize().GetDimension());
    EXPECT_EQ(0, source.mV.Nrows());
    // The copy still held 3 observations up to here.
    copy = 0;
    EXPECT_EQ(0, copy.GetNumObservations());
}

TEST(BendMkActionData, PrintDataInformation)
{
    struct Case {
        const char* name;
        bool withIds;
        int32_t logModel;
        const char* expected;
    };
    // With the log model only the Y row changes: 0, 1, 2 print as exp(0) = 1, exp(1) = 2.718282,
    // exp(2) = 7.389056, while SE stays as it is. In the group list, (B,2,1) is the second group,
    // counted from 1, with one point.
    const Case cases[] = {
        {"linear", true, 0,
         "\n -- Data Information: \n --- Basic Info of data --- \n"
         "   -----The total number of groups    :   2\n"
         "   -----Group sizes (Group ID, Group Index, Group Size)\n   ------- (A,1,2) (B,2,1) \n"
         " --- Data detail: Group ID, X, Y, SE\n"
         "A,A,B,\n1.000000,2.000000,3.000000,\n0.000000,1.000000,2.000000,\n2.000000,3.000000,0.500000,\n\n"},
        {"log model shows exp(Y)", true, 1,
         "\n -- Data Information: \n --- Basic Info of data --- \n"
         "   -----The total number of groups    :   2\n"
         "   -----Group sizes (Group ID, Group Index, Group Size)\n   ------- (A,1,2) (B,2,1) \n"
         " --- Data detail: Group ID, X, Y, SE\n"
         "A,A,B,\n1.000000,2.000000,3.000000,\n1.000000,2.718282,7.389056,\n2.000000,3.000000,0.500000,\n\n"},
        {"no identifiers: no groups", false, 0,
         "\n -- Data Information: \n --- Basic Info of data --- \n"
         "   -----The total number of groups    :   0\n"
         "   -----Group sizes (Group ID, Group Index, Group Size)\n   ------- \n"
         " --- Data detail: Group ID, X, Y, SE\n"
         "\n\n\n\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BendMkActionData d = twoGroups();
        // X, Y and mV stay filled. The number of identifiers alone decides how many groups are
        // printed, hence 0 groups and blank detail rows.
        if (!c.withIds) d.capstrGroupIDs.initialize(0);
        EXPECT_STREQ(c.expected, d.PrintDataInformation(c.logModel).GetCString());
    }
}

TEST(BendMkActionData, CsvOfTwoGroupsHasSixLines)
{
    BendMkActionData d;
    d.capstrGroupIDs.initialize(2);
    d.capstrGroupIDs[0] = "g1";
    d.capstrGroupIDs[1] = "g2";
    d.capcvX.initialize(2);
    d.capcvX[0] = vec({2000, 2001, 2002});
    d.capcvX[1] = vec({2000, 2001});
    d.capcvY.initialize(2);
    d.capcvY[0] = vec({1.5, 2.25, 3.125});
    // Six significant digits are written: 123456.789 becomes 123457 and -0.0001234567 becomes
    // -0.000123457.
    d.capcvY[1] = vec({123456.789, -0.0001234567});
    d.mV.ReSize(5);
    // Variances 1, 4, 9, 16, 25 give SE 1 to 5. The index runs on across groups, so g2 starts with
    // 4.
    for (int32_t i = 1; i <= 5; ++i) d.mV(i, i) = i * i;
    const std::string path = tempPath("two_groups.csv");
    d.WriteDataToCSV(path.c_str());
    EXPECT_EQ("Group ID, X, Y, SE\n"
              "g1,2000,1.5,1\n"
              "g1,2001,2.25,2\n"
              "g1,2002,3.125,3\n"
              "g2,2000,123457,4\n"
              "g2,2001,-0.000123457,5\n",
              readAll(path));

    // Without identifiers only the header is written.
    d.capstrGroupIDs.initialize(0);
    // The second write goes to the same path and must replace the six lines, not append to them.
    d.WriteDataToCSV(path.c_str());
    EXPECT_EQ("Group ID, X, Y, SE\n", readAll(path));
    std::filesystem::remove(path);

    EXPECT_THROW(d.WriteDataToCSV("/nonexistent-folder/x.csv"), BmFileOpenFailedException);
}

TEST(BendMkActionData, CsvRefusesIdentifiersItCouldNotReadBack)
{
    BendMkActionData d;
    d.capstrGroupIDs.initialize(2);
    d.capstrGroupIDs[0] = "ok";
    d.capcvX.initialize(2);
    d.capcvX[0] = vec({1});
    d.capcvX[1] = vec({2});
    d.capcvY.initialize(2);
    d.capcvY[0] = vec({3});
    d.capcvY[1] = vec({4});
    d.mV.ReSize(2);
    d.mV(1, 1) = 1.0;
    d.mV(2, 2) = 1.0;
    const std::string path = tempPath("refused_ids.csv");
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // the first attempt to write.
    std::ofstream(path) << "old\n";
    const char* refused[] = {"Male, 40-44", "two\nlines", "cr\r"};
    for (const char* id : refused) {
        SCOPED_TRACE(id);
        // The refused identifier stands behind a valid one, so the identifiers of all groups must
        // be checked before the file is opened, or its old content would be lost.
        d.capstrGroupIDs[1] = id;
        try {
            d.WriteDataToCSV(path.c_str());
            // Records the failure without leaving the test, so the remaining identifiers are still
            // tried.
            ADD_FAILURE() << "no exception";
        } catch (const BmException& e) {
            // The message counts groups from 1: array index 1 is group 2.
            EXPECT_EQ("Group ID \"" + std::string(id) +
                          "\" of group 2 contains a comma or a line break, which the comma-separated group data "
                          "file cannot hold.",
                      std::string(e.GetErrorMessage()));
        }
        // The old file is kept.
        EXPECT_EQ("old\n", readAll(path));
    }
    // Blanks, dashes and semicolons are fine.
    d.capstrGroupIDs[1] = "Female 40-44; all";
    d.WriteDataToCSV(path.c_str());
    EXPECT_EQ("Group ID, X, Y, SE\nok,1,3,1\nFemale 40-44; all,2,4,1\n", readAll(path));
    std::filesystem::remove(path);
}
