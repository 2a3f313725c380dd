// Tests of the parameter-results record: defaults, release, deep copy and the estimates printout.
#include "models/BMMParameterResults.h"

#include <cstring>

#include <gtest/gtest.h>

#include "foundation/TwoDimensionArray.h"

namespace {

// Rows of (estimate, SE, t, p) = (r, r/10, 10, 0.5 r).
Matrix table(int32_t rows)
{
    Matrix m(rows, 4);
    for (int32_t r = 1; r <= rows; ++r) {
        m(r, 1) = r;
        // The divisor is 10.0 because r is an integer: r / 10 would truncate and give row 1 a
        // standard error of 0 instead of 0.1.
        m(r, 2) = r / 10.0;
        m(r, 3) = 10.0;
        m(r, 4) = 0.5 * r;
    }
    return m;
}

// Row counts follow the layout the printout reads: the general table has an intercept and a slope
// for each of k + 1 segments, the standard table has the first intercept, the first slope and k
// slope changes. For k = 2 that is 6 and 4 rows.
BMMParameterResults filled(int32_t k, int32_t groups)
{
    BMMParameterResults p;
    p.lBMNum = k;
    p.lNumGroups = groups;
    p.lMBETA = groups + 1;
    p.dDF = 7.0;
    p.capmGeneralParam.initialize(groups);
    p.capmStandardParam.initialize(groups);
    for (int32_t g = 0; g < groups; ++g) {
        p.capmGeneralParam[g] = table(2 * (k + 1));
        p.capmStandardParam[g] = table(k + 2);
    }
    p.mCovBeta.ReSize(3, 3);
    p.mCovBeta(1, 1) = 2.0;
    p.cvBetaChPTParam.ReSize(4);
    p.cvBetaDelta.ReSize(3);
    // Elements of vectors and matrices count from 1, while the per-group arrays above count from
    // 0.
    p.cvBetaDelta(2) = 1.5;
    return p;
}

}  // namespace

TEST(BMMParameterResults, Defaults)
{
    const BMMParameterResults p;
    EXPECT_EQ(0, p.lBMNum);
    EXPECT_EQ(0, p.lNumGroups);
    EXPECT_EQ(0, p.lMBETA);
    EXPECT_EQ(0.0, p.dDF);
    EXPECT_EQ(0, p.capmGeneralParam.GetSize().GetDimension());
    EXPECT_EQ(0, p.capmStandardParam.GetSize().GetDimension());
    EXPECT_EQ(0, p.mCovBeta.Nrows());
    EXPECT_EQ(0, p.cvBetaChPTParam.Nrows());
    // An empty column vector still has one column, so emptiness shows in the row count only.
    EXPECT_EQ(1, p.cvBetaChPTParam.Ncols());
    EXPECT_EQ(0, p.cvBetaDelta.Nrows());
}

TEST(BMMParameterResults, ReleaseKeepsTheScalars)
{
    BMMParameterResults p = filled(2, 3);
    p._delete_Pointer();
    EXPECT_EQ(2, p.lBMNum);
    EXPECT_EQ(3, p.lNumGroups);
    EXPECT_EQ(4, p.lMBETA);
    EXPECT_EQ(7.0, p.dDF);
    EXPECT_EQ(0, p.capmGeneralParam.GetSize().GetDimension());
    EXPECT_EQ(0, p.capmStandardParam.GetSize().GetDimension());
    EXPECT_EQ(0, p.mCovBeta.Nrows());
    EXPECT_EQ(0, p.cvBetaChPTParam.Nrows());
    EXPECT_EQ(0, p.cvBetaDelta.Nrows());
}

TEST(BMMParameterResults, DeepCopyIsIndependent)
{
    BMMParameterResults source = filled(1, 2);
    BMMParameterResults copy(source);
    // Index [1](2, 1) is the second group, second row, estimate column, where table() stored 2.
    // The copy must hold its own storage, or the -99 would show through it.
    source.capmGeneralParam[1](2, 1) = -99.0;
    source.mCovBeta(1, 1) = -1.0;
    source.cvBetaDelta(2) = -1.0;
    EXPECT_EQ(2.0, copy.capmGeneralParam[1](2, 1));
    EXPECT_EQ(2.0, copy.mCovBeta(1, 1));
    EXPECT_EQ(1.5, copy.cvBetaDelta(2));

    // Tables of records build their elements in the defaults and copy them.
    TwoDimensionArray<BMMParameterResults> grid(2, 2);
    EXPECT_EQ(0, grid[1][1].lBMNum);
    grid[0][1] = copy;
    TwoDimensionArray<BMMParameterResults> other(grid);
    // A shared element would make other read 8.0 here instead of 1.5.
    grid[0][1].cvBetaDelta(2) = 8.0;
    EXPECT_EQ(1.5, other[0][1].cvBetaDelta(2));
}

TEST(BMMParameterResults, PrintoutWithoutBendmarks)
{
    const BMMParameterResults p = filled(0, 1);
    const char* expected =
        "\nBasic numbers : --- \n"
        "--- Number of BMs     : --- 0\n"
        "--- Number of groups  : --- 1\n"
        "--- lMBETA            : --- 2\n"
        "--- Degree of freedom : --- 7.000000\n"
        "Results for general change point parameterization : --- \n"
        " --- Group 1 : -- \n"
        " ------ beta_{0,1}=1.000000; SE=0.100000; t-stat=10.000000; P-value=0.500000\n"
        " ------ beta_{1,1}=2.000000; SE=0.200000; t-stat=10.000000; P-value=1.000000\n"
        "Results for standard parameterization : --- \n"
        " --- Group 1 : -- \n"
        " ------ barBeta_{1,0}=1.000000; SE=0.100000; t-stat=10.000000; P-value=0.500000\n"
        " ------ barBeta_{1}=2.000000; SE=0.200000; t-stat=10.000000; P-value=1.000000\n"
        "\n";
    EXPECT_STREQ(expected, p.PrintResults().GetCString());
}

TEST(BMMParameterResults, PrintoutWithTwoBendmarksListsEverySegmentAndChange)
{
    const BmString text = filled(2, 1).PrintResults();
    // For k = 2 the third segment takes general rows 5 and 6, and the changes take standard rows 3
    // and 4. Since table() makes each estimate equal to its row number, a wrong row shows as a
    // wrong value.
    for (const char* part : {" ------ beta_{0,3}=5.000000;", " ------ beta_{1,3}=6.000000;",
                             " ------ delta_{1}=3.000000;", " ------ delta_{2}=4.000000;"}) {
        SCOPED_TRACE(part);
        EXPECT_NE(nullptr, std::strstr(text.GetCString(), part));
    }
}

TEST(BMMParameterResults, PrintoutOfTooSmallTablesRaisesTheIndexError)
{
    BMMParameterResults p = filled(2, 1);
    // Two bendmarks need k + 2 = 4 standard rows; with 3, reading the row of delta_{2} runs past
    // the table.
    p.capmStandardParam[0] = table(3);
    EXPECT_THROW(p.PrintResults(), BmException);
}
