// How errors leave the numeric helpers: the call path of a BmException and the line and conversion of a standard exception.
#include <string>

#include <gtest/gtest.h>

#include "../support/BmFailingAllocation.h"
#include "foundation/BmException.h"
#include "foundation/BmMatrix.h"
#include "stats/MatrixOperation.h"
#include "stats/SortingFuns.h"

using bm_test::ErrorOutcome;
using bm_test::RunFailing;

// The texts below are what these calls gave before the catch clauses of the folder became one:
// a standard exception is announced on standard output and goes on as a BmException of the class.
TEST(StatsErrorPaths, AStandardExceptionIsAnnouncedAndCarriedOnWithItsText)
{
    ColumnVector v(4);
    for (int i = 1; i <= 4; ++i) v(i) = 5 - i;
    const ErrorOutcome sorted = RunFailing([&] { SortingFuns::sortColumnVector(v); }, 0);
    EXPECT_EQ("Standard exception: std::bad_alloc\n", sorted.out);
    EXPECT_EQ("std::bad_alloc", sorted.message);
    EXPECT_EQ("SortingFuns", sorted.source);
    EXPECT_EQ("sortColumnVector() of SortingFuns", sorted.callpath);

    SymmetricMatrix S(2);
    S(1, 1) = 2.0;
    S(2, 1) = 1.0;
    S(2, 2) = 3.0;
    Matrix G;
    int16_t rank = 0;
    const ErrorOutcome inverse = RunFailing([&] { MatrixOperation::generalizedInverse(S, G, rank); }, 0);
    EXPECT_EQ("Standard exception: std::bad_alloc\n", inverse.out);
    EXPECT_EQ("std::bad_alloc", inverse.message);
    EXPECT_EQ("MatrixOperation", inverse.source);
    EXPECT_EQ("generalizedInverse() of MatrixOperation", inverse.callpath);
}

TEST(StatsErrorPaths, ABmExceptionGainsOneLinePerFunctionAndNoOutput)
{
    OneDimensionArray<ColumnVector> parts;
    const ErrorOutcome split = RunFailing([&] { parts = MatrixOperation::splitVector(ColumnVector(3), 0); }, 1 << 30);
    EXPECT_EQ("", split.out);
    EXPECT_EQ("Number of parts (value=0) must be positive.", split.message);
    EXPECT_EQ("MatrixOperation", split.source);
    EXPECT_EQ("splitVector() of MatrixOperation", split.callpath);
}
