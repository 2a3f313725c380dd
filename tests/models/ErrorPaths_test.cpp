// How errors leave the regression models: the call path of a BmException and the line and conversion of a standard exception.
#include <string>

#include <gtest/gtest.h>

#include "../support/BmFailingAllocation.h"
#include "foundation/BmException.h"
#include "foundation/BmMatrix.h"
#include "models/BendMkActionOptions.h"
#include "models/ForAllBendMkAction.h"

using bm_test::ErrorOutcome;
using bm_test::RunFailing;

// The texts below are what these calls gave before the catch clauses of the folder became one.
TEST(ModelsErrorPaths, AStandardExceptionIsAnnouncedAndCarriedOnWithItsText)
{
    OneDimensionArray<ColumnVector> X(1), Y(1);
    X[0] = ColumnVector(4);
    Y[0] = ColumnVector(4);
    for (int i = 1; i <= 4; ++i) {
        X[0](i) = i;
        Y[0](i) = 2.0 * i;
    }
    BendMkActionOptions options;
    Matrix design;
    ColumnVector allX, allY;
    const ColumnVector tau(1);
    // The inputs are built outside the lambda, so the failure hits the call under test and not its
    // preparation. With 0 as the last argument the call ends in std::bad_alloc.
    const ErrorOutcome block = RunFailing([&] { ForAllBendMkAction::assembleBlockMatrix(2, X, Y, options, tau, design, allX, allY); }, 0);
    EXPECT_EQ("Standard exception: std::bad_alloc\n", block.out);
    EXPECT_EQ("std::bad_alloc", block.message);
    EXPECT_EQ("BaseBMRegModel", block.source);
    // The path lists the innermost function first and adds one line, separated by \r\n, for each
    // function the exception passes. The source stays the class where the standard exception was
    // first converted.
    EXPECT_EQ("calculateX0AllXAllY() of BaseBMRegModel\r\nassembleBlockMatrix() of ForAllBendMkAction", block.callpath);

    SymmetricMatrix S(2);
    S(1, 1) = 2.0;
    S(2, 1) = 1.0;
    S(2, 2) = 3.0;
    Matrix G;
    int16_t rank = 0;
    const ErrorOutcome inverse = RunFailing([&] { ForAllBendMkAction::generalizedInverse(2, S, G, rank); }, 0);
    EXPECT_EQ("Standard exception: std::bad_alloc\n", inverse.out);
    EXPECT_EQ("std::bad_alloc", inverse.message);
    // The source is the class that did the work, although the caller only named
    // ForAllBendMkAction; the wrapper shows up in the path alone.
    EXPECT_EQ("MatrixOperation", inverse.source);
    EXPECT_EQ("generalizedInverse() of MatrixOperation\r\ngeneralizedInverse() of ForAllBendMkAction", inverse.callpath);
}

TEST(ModelsErrorPaths, ABmExceptionGainsOneLinePerFunctionAndNoOutput)
{
    OneDimensionArray<ColumnVector> X(1), Y(1);
    BendMkActionOptions options;
    Matrix design;
    ColumnVector allX, allY;
    // The large last argument lets allocations succeed, so what arrives is the function's own
    // refusal of 0 fixed columns. It is a BmException from the start, hence no conversion and no
    // printed announcement.
    const ErrorOutcome block = RunFailing([&] { ForAllBendMkAction::assembleBlockMatrix(0, X, Y, options, ColumnVector(), design, allX, allY); }, 1 << 30);
    EXPECT_EQ("", block.out);
    EXPECT_EQ("Number of fixed columns (value=0) is out of range, it must be at least 1.", block.message);
    EXPECT_EQ("ForAllBendMkAction", block.source);
    EXPECT_EQ("assembleBlockMatrix() of ForAllBendMkAction", block.callpath);
}
