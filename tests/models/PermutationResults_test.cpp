// Tests of the permutation-test record: defaults, printout and reset.
#include "models/PermutationResults.h"

#include <cmath>

#include <gtest/gtest.h>

#include "foundation/OneDimensionArray.h"

TEST(PermutationResults, DefaultPrintout)
{
    const PermutationResults r;
    EXPECT_FALSE(r.bNullNotRejected);
    // Both conditions are needed: isinf accepts either sign, and the default must be minus
    // infinity, below any finite F value.
    EXPECT_TRUE(std::isinf(r.dF) && r.dF < 0);
    EXPECT_TRUE(std::isinf(r.dPFromDistrib) && r.dPFromDistrib < 0);
    // The text is compared to the character, including the uneven spacing "lK0 = -1" but "lK1
    // =-1". Doubles show six decimals.
    EXPECT_STREQ("\n--- Results of Permutation Test for this BendMark Model ---"
                 "\n   ----- lK0 = -1, lK1 =-1, lNumeratorDF =-1, lDenominatorDF =-1, lNumAllPerm =0, "
                 "dPValue =-1.000000, dAlpha =-1.000000, dF =-inf, dPFromDistrib =-inf, lFinalSelectedModel =-1\n",
                 r.PrintResults().GetCString());
}

TEST(PermutationResults, FilledPrintoutAndResetByZero)
{
    PermutationResults r;
    r.lK0 = 1;
    r.lK1 = 2;
    r.lNumeratorDF = 2;
    r.lDenominatorDF = 14;
    r.lNumAllPerm = 4500;
    r.dPValue = 0.0125;
    r.dAlpha = 0.025;
    r.dF = 6.5;
    r.dPFromDistrib = 0.01;
    r.lFinalSelectedModel = 2;
    // This flag does not appear in the expected text, so its value is checked through the copy
    // below.
    r.bNullNotRejected = true;
    EXPECT_STREQ("\n--- Results of Permutation Test for this BendMark Model ---"
                 "\n   ----- lK0 = 1, lK1 =2, lNumeratorDF =2, lDenominatorDF =14, lNumAllPerm =4500, "
                 "dPValue =0.012500, dAlpha =0.025000, dF =6.500000, dPFromDistrib =0.010000, lFinalSelectedModel =2\n",
                 r.PrintResults().GetCString());

    // Taken before the reset, so that it shows the source can change without reaching the copy.
    PermutationResults copy(r);
    // Assigning 0 restores the defaults and does not zero the fields: lK0 becomes -1, while
    // lNumAllPerm becomes 0.
    r = 0;
    EXPECT_EQ(-1, r.lK0);
    EXPECT_EQ(0, r.lNumAllPerm);
    EXPECT_EQ(-1.0, r.dPValue);
    EXPECT_FALSE(r.bNullNotRejected);
    EXPECT_EQ(2, copy.lK1);
    EXPECT_TRUE(copy.bNullNotRejected);

    // Array elements start in the defaults.
    OneDimensionArray<PermutationResults> tests(2);
    EXPECT_EQ(-1, tests[1].lFinalSelectedModel);
}
