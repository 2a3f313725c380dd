// The weighted design of a harness run, built once and shared by every response and number of bendmarks.
#include "harness/detail/WeightedDesign.h"

#include "models/ForAllBendMkAction.h"

namespace bm_harness_detail {

WeightedDesign buildWeightedDesign(int32_t lMBETA, const OneDimensionArray<ColumnVector>& capcvX,
                                   const OneDimensionArray<ColumnVector>& capcvY, BendMkActionOptions options,
                                   const GridPoints& grid, const Matrix& mW, int32_t lAutoCorrelation)
{
    WeightedDesign d;
    ColumnVector allX, allY;
    ForAllBendMkAction::assembleBlockMatrix(lMBETA, capcvX, capcvY, options, grid.cvGrid, d.mDesign, allX, allY);
    ForAllBendMkAction::multiplyByWeight(d.mXtW, d.mDesign.t(), mW, lAutoCorrelation);
    d.mXWX = d.mXtW * d.mDesign;
    return d;
}

void weightedResponses(const WeightedDesign& design, const OneDimensionArray<ColumnVector>& responses,
                       const Matrix& mW, int32_t lAutoCorrelation, Matrix& mXWY, OneDimensionArray<double>& yWy)
{
    const int32_t R = responses.GetSize().GetDimension();
    const int32_t C = design.mDesign.Ncols();
    mXWY.ReSize(C, R);
    yWy.initialize(R);
    for (int32_t j = 0; j < R; ++j) {
        const ColumnVector& y = responses[j];
        const Matrix xwy = design.mXtW * y;
        for (int32_t i = 1; i <= C; ++i) mXWY(i, j + 1) = xwy(i, 1);
        const ColumnVector wy = applyWeight(mW, y, lAutoCorrelation);
        double s = 0.0;
        for (int32_t i = 1; i <= y.Nrows(); ++i) s += y(i) * wy(i);
        yWy[j] = s;
    }
}

ColumnVector applyWeight(const Matrix& M, const ColumnVector& v, int32_t lAutoCorrelation)
{
    ColumnVector r(v.Nrows());
    if (lAutoCorrelation == 0) {
        for (int32_t i = 1; i <= v.Nrows(); ++i) r(i) = M(i, i) * v(i);
        return r;
    }
    const Matrix p = M * v;
    for (int32_t i = 1; i <= v.Nrows(); ++i) r(i) = p(i, 1);
    return r;
}

GridPoints buildGrid(const OneDimensionArray<ColumnVector>& capcvX, const BendMkActionOptions& options)
{
    GridPoints grid;
    grid.capcvX = capcvX;
    grid.cBendMkActionOptions = options;
    grid.buildGrid();
    return grid;
}

ColumnVector diagonalOf(const SymmetricMatrix& mV)
{
    ColumnVector v(mV.Nrows());
    for (int32_t i = 1; i <= mV.Nrows(); ++i) v(i) = mV(i, i);
    return v;
}

}  // namespace bm_harness_detail
