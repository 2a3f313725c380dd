// MatrixOperation: the generalised inverse of a symmetric matrix and helpers to stack, split and index.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"
#include "foundation/BmVector.h"
#include "foundation/OneDimensionArray.h"

// Index arrays hold 1-based row or column numbers (array positions start at 0).
class MatrixOperation {
public:
    using NestedList = BmVector<BmVector<int32_t>>;

    // Generalised inverse of a symmetric positive semi-definite A by a square-root-free LDL'
    // decomposition: a pivot that has lost all but 1e-8 of its diagonal element of A (or whose
    // diagonal element is 0) is dropped and gives a zero row and column, so A G A = A. False
    // when a negative pivot shows that A is not positive semi-definite; G then holds the
    // partial work matrix.
    static bool generalizedInverse(const SymmetricMatrix& A, Matrix& G, int16_t& rank);

    static Matrix identityMatrix(int32_t n);
    // The vectors one below the other, in array order.
    static ColumnVector stackVectors(const OneDimensionArray<ColumnVector>& vectors);
    static void stackVectorsInto(ColumnVector& v, const OneDimensionArray<ColumnVector>& vectors);
    // k parts of floor(rows / k) rows each; rows beyond k parts are left out.
    static OneDimensionArray<ColumnVector> splitVector(const ColumnVector& v, int32_t k);
    // parts gets as many entries as pattern; part i takes the next (rows of pattern[i]) rows of v.
    static void splitVectorLike(OneDimensionArray<ColumnVector>& parts, const OneDimensionArray<ColumnVector>& pattern,
                                const ColumnVector& v);
    // a - b over the rows of a.
    static ColumnVector subtractVectors(const ColumnVector& a, const ColumnVector& b);
    static ColumnVector elementPower(const ColumnVector& v, double power);
    // R(i, j) = M(rows[i - 1], cols[j - 1]); repeated indexes repeat rows or columns.
    static Matrix subMatrixByIndex(const OneDimensionArray<int32_t>& rows, const OneDimensionArray<int32_t>& cols,
                                   const Matrix& M);
    // R(a, b) = M(I(a), I(b)) with I the groups' indexes one after the other.
    static Matrix subMatrixByIndexGroups(const OneDimensionArray<OneDimensionArray<int32_t>>& groups, const Matrix& M);
    static int32_t totalIndexCount(const OneDimensionArray<OneDimensionArray<int32_t>>& groups);
    static int32_t totalRows(const OneDimensionArray<ColumnVector>& vectors);
    // flags reallocated to max(n, 0) entries, all false.
    static void clearFlags(OneDimensionArray<bool>& flags, int32_t n);
    static NestedList toVectorOfVectors(const OneDimensionArray<int32_t>& values);
    static NestedList toVectorOfVectors(const OneDimensionArray<OneDimensionArray<int32_t>>& groups);
    // One row per inner list, as many columns as the longest; 0 where a list is shorter.
    static Matrix vectorOfVectorsToMatrix(const NestedList& lists);
};
