// The full candidate design of a harness run and its weighted cross products with itself and the responses.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"
#include "foundation/OneDimensionArray.h"
#include "models/BasicBendMkResults.h"
#include "models/BendMkActionOptions.h"
#include "models/GridPoints.h"

namespace bm_harness_detail {

// The design over all observations of the groups (fixed columns, one hinge
// column per grid value, a jump column with a jump model), X'W and X'WX.
struct WeightedDesign {
    Matrix mDesign;
    Matrix mXtW;
    Matrix mXWX;
};

WeightedDesign buildWeightedDesign(int32_t lMBETA, const OneDimensionArray<ColumnVector>& capcvX,
                                   const OneDimensionArray<ColumnVector>& capcvY, BendMkActionOptions options,
                                   const GridPoints& grid, const Matrix& mW, int32_t lAutoCorrelation);

// X'W y for every response (one column each) and y'W y of each.
void weightedResponses(const WeightedDesign& design, const OneDimensionArray<ColumnVector>& responses,
                       const Matrix& mW, int32_t lAutoCorrelation, Matrix& mXWY, OneDimensionArray<double>& yWy);

// M v, reading only the diagonal of M for independent errors (type 0).
ColumnVector applyWeight(const Matrix& M, const ColumnVector& v, int32_t lAutoCorrelation);

// The grid of a run from its (shifted) X vectors and the options.
GridPoints buildGrid(const OneDimensionArray<ColumnVector>& capcvX, const BendMkActionOptions& options);

// The data's variances: the diagonal of its variance matrix.
ColumnVector diagonalOf(const SymmetricMatrix& mV);

// The design of a fitted model's own placement over its N observations: the fixed columns
// (one intercept, or one a group), x taken from its smallest value (slopes and locations do
// not change with the origin of x, and the cross products stay well scaled), the k hinges
// (x - tau_j)+ and, with a jump model, 1(x >= jump point). With the locations, k columns
// follow: the curve's derivative by tau_j, -d_j 1(x > tau_j). m is the fixed columns with
// the slope, p the intercepts; more X values than N are refused in the name of source.
Matrix placementDesign(const BasicBendMkResults& model, int32_t N, int32_t m, int32_t p, bool jump,
                       bool withLocations, const char* source);

}  // namespace bm_harness_detail
