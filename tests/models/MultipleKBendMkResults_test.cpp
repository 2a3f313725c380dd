// MultipleKBendMkResults, OneGroupBMModel and the plain regression records: printouts as golden text, resets, copies.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "foundation/BmException.h"
#include "models/BaseRegModel.h"
#include "models/MultipleKBendMkResults.h"

namespace {

// resize cuts as well as fills, so a label longer than the width would lose its end. At width 51
// the method label already has 51 characters and gains nothing, while the label for the total
// number of groups has 34 and gains 17 spaces.
std::string pad(const std::string& label, size_t width)
{
    std::string s = label;
    s.resize(width, ' ');
    return s;
}

// Each heading ends without a line break, since the entries below it begin with their own. An
// empty section is therefore the bare heading.
const std::string kCombined = "\n   -----Results for the combined group --- \n   -------- : ";
const std::string kPermutation = "\n   -----Results for the permutation test of the combined group --- \n   -------- : ";
const std::string kGroups = "\n   -----Results for the individual groups --- \n   -------- : ";

// Builds the expected head of the printout from plain numbers, independently of the record. Every
// line break stands before its line, so the text ends right after the group count and a section
// heading can follow directly.
std::string header(int kmin, int kmax, const char* method, int khat, int best, int groups)
{
    return "\n--- Results of BendMark Model with multiple k (from k_mix to k_max) ---(" + std::to_string(kmin) + "," +
           std::to_string(kmax) + ")" + "\n" + pad("   -----The method of determining best number of BM", 51) +
           "   :   " + method + "\n" + pad("   -----The k hat of the combined group", 51) + "   :   " +
           std::to_string(khat) + "\n" + pad("   -----The best fit number for the combined group", 51) + "   :   " +
           std::to_string(best) + "\n" + pad("   -----The total number of groups", 51) + "   :   " +
           std::to_string(groups);
}

// Gives the printout of a single result as the expected text of a nested part. The tests that use
// it check how the parts are put together, and a change in the format of one part does not break
// them.
std::string printed(const BasicBendMkResults& r, int32_t flag)
{
    BmString s;
    r.PrintResults(s, flag);
    return s.GetCString();
}

}  // namespace

TEST(MultipleKBendMkResults, DefaultPrintout)
{
    const MultipleKBendMkResults r;
    // The old content must be gone afterwards: PrintResults replaces the string and does not
    // append to it.
    BmString text("old text");
    r.PrintResults(text, 0);
    // The range reads (0,-1) for an empty record: the upper end fits lKMin plus the number of
    // results minus 1, here 0 + 0 - 1. The filled record below gives 1 + 1 - 1 = 1.
    EXPECT_EQ(std::string(text.GetCString()), header(0, -1, "NA", -1, -1, 0) + kCombined + kPermutation + kGroups + "\n");
}

TEST(MultipleKBendMkResults, FilledPrintout)
{
    MultipleKBendMkResults r;
    r.lKMin = 1;
    r.lKHat = 1;
    r.lBestFit = 1;
    r.strSelectionMethod = "BIC";
    r.capResults.initialize(1);
    r.capResults[0].lBMNum = 1;
    r.capResults[0].capcvPredY.initialize(1);
    r.capResults[0].capcvPredY[0].ReSize(1);
    r.capResults[0].capcvPredY[0](1) = 0.5;
    r.capPermResults.initialize(1);
    r.capPermResults[0].lK0 = 0;
    r.capPermResults[0].lK1 = 1;
    r.caplBestFit.initialize(1);
    r.caplBestFit[0] = 2;
    // The outer array runs over the groups, the inner one over the results of that group.
    r.capcapResults.initialize(1);
    r.capcapResults[0].initialize(1);
    // With lKMin = 1 and position 0, counting from lKMin would give k = 1. The expected heading
    // says k=2, so it cannot come from the position.
    r.capcapResults[0][0].lBMNum = 2;
    r.capcapPermResults.initialize(1);
    r.capcapPermResults[0].initialize(1);
    r.capcapPermResults[0][0].dPValue = 0.25;

    // The flag is handed down to the printouts of the single results; the parameter and
    // permutation printouts take none, so their text is the same in both rounds.
    for (int32_t flag : {0, 1}) {
        SCOPED_TRACE(flag);
        BmString text;
        r.PrintResults(text, flag);
        const std::string expected =
            header(1, 1, "BIC", 1, 1, 1) + kCombined + "\n   -------- for k=1" + printed(r.capResults[0], flag) +
            r.capResults[0].paramResults.PrintResults().GetCString() + kPermutation +
            "\n   -------- for hypothesis count =1" + r.capPermResults[0].PrintResults().GetCString() + kGroups +
            "\n   -------- The best fit number for this group (count 1) is :2" + "\n   -------- for k=2" +
            printed(r.capcapResults[0][0], flag) + r.capcapResults[0][0].paramResults.PrintResults().GetCString() +
            "\n   ------------ The permutation result for this group (count 1)  :" +
            "\n   --------------- for hypothesis count =1" + r.capcapPermResults[0][0].PrintResults().GetCString() +
            "\n";
        EXPECT_EQ(std::string(text.GetCString()), expected);
    }
    // A group whose permutation array is shorter than the combined group's is an index error.
    r.capcapPermResults[0].initialize(0);
    BmString text;
    EXPECT_THROW(r.PrintResults(text, 0), BmException);
}

// Covers three ways to handle a whole record: a copy with storage of its own, a release that keeps
// the plain numbers, and the assignment of a number, which restores the defaults.
TEST(MultipleKBendMkResults, ResetCopyAndRelease)
{
    MultipleKBendMkResults r;
    r.lKMin = 2;
    r.lKHat = 3;
    r.lBestFit = 4;
    r.strSelectionMethod = "Permutation";
    r.capResults.initialize(3);
    r.capResults[2].cvTau.ReSize(1);
    r.capcapstrNotes.initialize(1);
    r.capcapstrNotes[0].initialize(2);
    r.capcapstrNotes[0][1] = "note";

    MultipleKBendMkResults copy(r);
    // The write goes through two levels, the array of results and the vector inside one of them.
    // The source must still read the 0.0 that sizing the vector left there.
    copy.capResults[2].cvTau(1) = 8.0;
    EXPECT_EQ(r.capResults[2].cvTau(1), 0.0);
    EXPECT_STREQ(copy.capcapstrNotes[0][1].GetCString(), "note");
    EXPECT_STREQ(copy.strSelectionMethod.GetCString(), "Permutation");

    // Release empties the arrays and the method name but leaves lKMin, lKHat and lBestFit as they
    // were. The name becomes an empty text, not the default "NA".
    r._delete_Pointer();
    EXPECT_EQ(r.lKMin, 2);
    EXPECT_EQ(r.lKHat, 3);
    EXPECT_EQ(r.lBestFit, 4);
    EXPECT_STREQ(r.strSelectionMethod.GetCString(), "");
    EXPECT_EQ(r.capResults.GetSize().GetDimension(), 0);
    EXPECT_EQ(r.capcapstrNotes.GetSize().GetDimension(), 0);

    // The number on the right is not stored in any of the fields checked: they return to their
    // defaults, lKMin to 0 and the other two numbers to -1.
    copy = 5;
    EXPECT_EQ(copy.lKMin, 0);
    EXPECT_EQ(copy.lKHat, -1);
    EXPECT_EQ(copy.lBestFit, -1);
    EXPECT_STREQ(copy.strSelectionMethod.GetCString(), "NA");
    EXPECT_EQ(copy.capResults.GetSize().GetDimension(), 0);
}

TEST(MultipleKBendMkResults, BestFitDifference)
{
    MultipleKBendMkResults a;
    a.lKMin = 1;
    a.lBestFit = 2;
    a.capResults.initialize(2);
    // The best fit is found by its k: lBestFit - lKMin = 2 - 1 = 1, the second result. This
    // reference stays valid as long as capResults is not sized again.
    BasicBendMkResults& m = a.capResults[1];
    m.cvObsX.ReSize(3);
    m.cvObsX << 1.0 << 2.0 << 3.0;
    m.mAPCTable.ReSize(1, 10);
    m.mAPCTable(1, 1) = 1.0;
    // The observations 1, 2 and 3 all lie between the 1 and the 4 in the first two columns of the
    // one row.
    m.mAPCTable(1, 2) = 4.0;
    m.mAPCTable(1, 5) = 2.5;
    MultipleKBendMkResults b(a);
    EXPECT_EQ(a.MeanAbsBestFitDifference(b), 0.0);
    b.capResults[1].mAPCTable(1, 5) = 1.0;
    // The tables differ in column 5 alone, by 2.5 - 1.0 = 1.5. These values are exact in binary,
    // so the test for equality needs no tolerance.
    EXPECT_EQ(a.MeanAbsBestFitDifference(b), 1.5);
    // lKMin is still 1, so a best fit of 5 asks for position 4 of an array of two results.
    b.lBestFit = 5;
    EXPECT_THROW(a.MeanAbsBestFitDifference(b), BmException);
}

TEST(OneGroupBMModel, PrintoutsAndCopies)
{
    OneGroupBMModel model;
    model._initToDefault();
    BmString text;
    model.PrintResults(text, 0);
    // Without groups the printout consists of the title, the group count and the data information;
    // the default range of k is 0 to 0 and the default simulation ID is -1.
    const std::string empty = std::string("\n--- Results of One Group BendMark Model with multiple k (from 0 to 0) ---") +
                              " Simulation ID =-1" + "\n" + pad("   -----The total number of groups", 35) +
                              "   :   0" + "\n " + "   -----Data info. -------" +
                              model.actionData.PrintDataInformation(0).GetCString() + "\n";
    EXPECT_EQ(std::string(text.GetCString()), empty);

    // Three groups, k from 1 to 2.
    model.lSimulationID = 7;
    model.actionOptions.lMinBMNum = 1;
    model.actionOptions.lMaxBMNum = 2;
    model.actionData.capstrGroupIDs.initialize(3);
    model.actionData.capcvX.initialize(3);
    model.actionData.capcvY.initialize(3);
    model.capMultipleK.initialize(3);
    // One row for each group and one column for each k of the range: k = 2 lies in column 1,
    // because the range starts at 1.
    model.paramResults.initialize(3, 2);
    for (int32_t g = 0; g < 3; ++g) {
        model.actionData.capstrGroupIDs[g] = BmString("G") << g;
        model.capMultipleK[g].lKMin = 1;
        model.capMultipleK[g].lKHat = g;
        // A value that differs by group, 10, 11 and 12, would reveal rows that were mixed up or
        // shared by the copy.
        model.paramResults[g][1].dDF = 10.0 + g;
    }
    OneGroupBMModel copy(model);
    copy.capMultipleK[1].lKHat = 9;
    EXPECT_EQ(model.capMultipleK[1].lKHat, 1);
    EXPECT_EQ(copy.capMultipleK.GetSize().GetDimension(), 3);
    EXPECT_EQ(copy.paramResults[2][1].dDF, 12.0);
    EXPECT_EQ(copy.lSimulationID, 7);

    // The string still holds the empty printout from above, so this call also shows that the old
    // text is replaced.
    model.PrintResults(text, 1);
    std::string expected = std::string("\n--- Results of One Group BendMark Model with multiple k (from 1 to 2) ---") +
                           " Simulation ID =7" + "\n" + pad("   -----The total number of groups", 35) + "   :   3\n ";
    // The expected order is by group: first its results over all k, then its parameter block for
    // each k. Had the printout gone through k on the outside, the text would differ.
    for (int32_t g = 0; g < 3; ++g) {
        BmString one;
        model.capMultipleK[g].PrintResults(one, 1);
        expected += "\n   -------- for group ID=G" + std::to_string(g) + one.GetCString() + "\n\n";
        for (int32_t k = 1; k <= 2; ++k)
            expected += "\n   -------------- NumBM = " + std::to_string(k) + " --- " +
                        model.paramResults[g][k - 1].PrintResults().GetCString() + "\n\n";
    }
    // The data information comes once, after the last group, and receives the same flag as the
    // groups.
    expected += std::string("   -----Data info. -------") + model.actionData.PrintDataInformation(1).GetCString() + "\n";
    EXPECT_EQ(std::string(text.GetCString()), expected);

    // A table without a column for every k is refused.
    model.actionOptions.lMaxBMNum = 3;
    // The range 1 to 3 needs three columns and the table has two.
    EXPECT_THROW(model.PrintResults(text, 0), BmException);

    // Unlike the release of MultipleKBendMkResults, this one also resets plain numbers of the
    // options: lMaxBMNum goes from 3 back to 0.
    model._delete_Pointer();
    EXPECT_EQ(model.capMultipleK.GetSize().GetDimension(), 0);
    EXPECT_EQ(model.paramResults.GetNumRows(), 0);
    EXPECT_EQ(model.actionOptions.lMaxBMNum, 0);
    EXPECT_EQ(model.actionData.capcvX.GetSize().GetDimension(), 0);
}

TEST(BaseRegModel, RecordDefaultsAndCopies)
{
    BaseRegModel_ModelOutput output;
    EXPECT_EQ(output.lNumObs, 0);
    EXPECT_EQ(output.lNumParam, 0);
    EXPECT_EQ(output.lRank, 0);
    EXPECT_EQ(output.dSSE, 0.0);
    // Infinity is larger than any finite BIC, so a record that was not filled cannot win a search
    // for the smallest.
    EXPECT_EQ(output.dBIC, std::numeric_limits<double>::infinity());
    EXPECT_EQ(output.dBICWeight, -1.0);
    const BaseRegModel_ModelOutput copy(output);
    EXPECT_EQ(copy.dBIC, std::numeric_limits<double>::infinity());
    EXPECT_EQ(copy.dBICWeight, -1.0);

    output.cvBeta.ReSize(2);
    output.mXWX.ReSize(2, 2);
    output.lNumObs = 5;
    BaseRegModel_ModelOutput second(output);
    second.cvBeta(1) = 3.0;
    EXPECT_EQ(output.cvBeta(1), 0.0);
    // Release empties the vectors and matrices; the observation count is a plain number and stays
    // at 5.
    output._delete_Pointer();
    EXPECT_EQ(output.cvBeta.Nrows(), 0);
    EXPECT_EQ(output.mXWX.Nrows(), 0);
    EXPECT_EQ(output.lNumObs, 5);

    BaseRegModel_ModelInfo info;
    EXPECT_EQ(info.lNumObs, 0);
    info.capcvY.initialize(2);
    info.capcvY[1].ReSize(3);
    info.mX.ReSize(3, 2);
    info.lNumObs = 3;
    BaseRegModel_ModelInfo infoCopy(info);
    infoCopy.capcvY[1](1) = 4.0;
    EXPECT_EQ(info.capcvY[1](1), 0.0);
    EXPECT_EQ(infoCopy.lNumObs, 3);
    info._delete_Pointer();
    EXPECT_EQ(info.capcvY.GetSize().GetDimension(), 0);
    EXPECT_EQ(info.mX.Nrows(), 0);
    EXPECT_EQ(info.lNumObs, 3);

    // This class has no values to compare here: the lines show that it can be default constructed,
    // copied and assigned.
    BaseRegModel plain;
    BaseRegModel plainCopy(plain);
    plainCopy = plain;
}

// Assigning a record to itself keeps every owned value: a copy that released
// its own storage first would lose it.
template <typename Record, typename Fill, typename Check>
void expectSelfAssignmentKeeps(const char* name, Fill fill, Check check)
{
    SCOPED_TRACE(name);
    Record r;
    fill(r);
    // The const reference names the same object, so the next line calls the copy assignment with
    // source and target identical.
    const Record& alias = r;
    r = alias;
    check(r);
}

// Each fill sets values that differ from the defaults, mostly inside nested storage, since a
// default value could not show whether the content was kept or lost. A new owned member needs a
// line in both the fill and the check.
TEST(RecordSelfAssignment, EveryResultRecordKeepsItsValues)
{
    expectSelfAssignmentKeeps<MultipleKBendMkResults>(
        "MultipleKBendMkResults",
        [](MultipleKBendMkResults& r) {
            r.lKHat = 2;
            r.capResults.initialize(2);
            r.capResults[1].cvTau.ReSize(1);
            r.capResults[1].cvTau(1) = 6.5;
            r.capcapstrNotes.initialize(1);
            r.capcapstrNotes[0].initialize(1);
            r.capcapstrNotes[0][0] = "kept";
            r.strSelectionMethod = "BIC";
        },
        [](const MultipleKBendMkResults& r) {
            EXPECT_EQ(r.lKHat, 2);
            // ASSERT leaves just this lambda, which is enough to keep the next line from indexing
            // an array that is too short.
            ASSERT_EQ(r.capResults.GetSize().GetDimension(), 2);
            EXPECT_EQ(r.capResults[1].cvTau(1), 6.5);
            EXPECT_STREQ(r.capcapstrNotes[0][0].GetCString(), "kept");
            EXPECT_STREQ(r.strSelectionMethod.GetCString(), "BIC");
        });
    expectSelfAssignmentKeeps<OneGroupBMModel>(
        "OneGroupBMModel",
        [](OneGroupBMModel& r) {
            r.lSimulationID = 7;
            r.actionOptions.lNumPerm = 99;
            r.capMultipleK.initialize(1);
            r.capMultipleK[0].lKHat = 3;
            r.paramResults.initialize(1, 2);
            // The last column of the table, so that a copy which kept just the first entry would
            // be noticed.
            r.paramResults[0][1].lBMNum = 4;
        },
        [](const OneGroupBMModel& r) {
            EXPECT_EQ(r.lSimulationID, 7);
            EXPECT_EQ(r.actionOptions.lNumPerm, 99);
            ASSERT_EQ(r.capMultipleK.GetSize().GetDimension(), 1);
            EXPECT_EQ(r.capMultipleK[0].lKHat, 3);
            EXPECT_EQ(r.paramResults[0][1].lBMNum, 4);
        });
    expectSelfAssignmentKeeps<BaseRegModel_ModelInfo>(
        "BaseRegModel_ModelInfo",
        [](BaseRegModel_ModelInfo& r) {
            r.lNumObs = 3;
            r.capcvY.initialize(2);
            r.capcvY[1].ReSize(1);
            r.capcvY[1](1) = 1.5;
            r.mX.ReSize(3, 2);
            // The bottom right element proves that the full 3 x 2 extent survived.
            r.mX(3, 2) = 8.0;
        },
        [](const BaseRegModel_ModelInfo& r) {
            EXPECT_EQ(r.lNumObs, 3);
            ASSERT_EQ(r.capcvY.GetSize().GetDimension(), 2);
            EXPECT_EQ(r.capcvY[1](1), 1.5);
            EXPECT_EQ(r.mX(3, 2), 8.0);
        });
    expectSelfAssignmentKeeps<BaseRegModel_ModelOutput>(
        "BaseRegModel_ModelOutput",
        [](BaseRegModel_ModelOutput& r) {
            r.lRank = 2;
            r.dSSE = 1.25;
            r.cvBeta.ReSize(2);
            r.cvBeta(2) = -0.5;
            r.mCovBeta.ReSize(2, 2);
            // An element off the diagonal, which a copy of the diagonal alone would lose.
            r.mCovBeta(1, 2) = 0.125;
        },
        [](const BaseRegModel_ModelOutput& r) {
            EXPECT_EQ(r.lRank, 2);
            EXPECT_EQ(r.dSSE, 1.25);
            ASSERT_EQ(r.cvBeta.Nrows(), 2);
            EXPECT_EQ(r.cvBeta(2), -0.5);
            EXPECT_EQ(r.mCovBeta(1, 2), 0.125);
        });
    expectSelfAssignmentKeeps<BMMParameterResults>(
        "BMMParameterResults",
        [](BMMParameterResults& r) {
            r.lBMNum = 1;
            r.dDF = 6.5;
            r.capmGeneralParam.initialize(1);
            r.capmGeneralParam[0].ReSize(4, 4);
            r.capmGeneralParam[0](4, 4) = 0.02;
            r.cvBetaChPTParam.ReSize(1);
            r.cvBetaChPTParam(1) = 3.0;
        },
        [](const BMMParameterResults& r) {
            EXPECT_EQ(r.lBMNum, 1);
            EXPECT_EQ(r.dDF, 6.5);
            ASSERT_EQ(r.capmGeneralParam.GetSize().GetDimension(), 1);
            EXPECT_EQ(r.capmGeneralParam[0](4, 4), 0.02);
            EXPECT_EQ(r.cvBetaChPTParam(1), 3.0);
        });
    expectSelfAssignmentKeeps<PermutationResults>(
        "PermutationResults",
        [](PermutationResults& r) {
            // The fields set here are plain numbers with no storage behind them; the case keeps
            // the record to the same rule as the others.
            r.lK0 = 1;
            r.lK1 = 3;
            r.dPValue = 0.04;
        },
        [](const PermutationResults& r) {
            EXPECT_EQ(r.lK0, 1);
            EXPECT_EQ(r.lK1, 3);
            EXPECT_EQ(r.dPValue, 0.04);
        });
}
