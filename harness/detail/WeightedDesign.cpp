// The weighted design of a harness run, built once and shared by every response and number of bendmarks.
#include "harness/detail/WeightedDesign.h"

#include <algorithm>

#include "foundation/BmException.h"

#include "models/ForAllBendMkAction.h"

namespace bm_harness_detail {

// Turns the data of a run into the matrices that weighted least squares works with.
// buildWeightedDesign comes first: weightedResponses multiplies its X'W by each response, so both
// need the same weight matrix and error type. applyWeight supplies the W y behind each y'W y.
// placementDesign stands apart: it lays out the columns of one fitted model at that model's own
// bendmarks instead of at the grid values.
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
        // Matrix elements count from 1 and array entries from 0, so response j fills column j + 1.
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

Matrix placementDesign(const BasicBendMkResults& model, int32_t N, int32_t m, int32_t p, bool jump,
                       bool withLocations, const char* source)
{
    const BendMkActionData& data = model.actionData;
    const int32_t k = model.lBMNum;
    const int32_t G = data.capcvX.GetSize().GetDimension();
    // P counts the columns before the location block. With two intercepts, m = 3, k = 1 and a
    // jump, P is 5: intercepts in 1 and 2, slope in 3, hinge in 4, jump in 5; the location column
    // is then 6.
    const int32_t P = m + k + (jump ? 1 : 0);
    Matrix X(N, P + (withLocations ? k : 0));
    double xMin = data.capcvX[0].Minimum();
    for (int32_t g = 1; g < G; ++g) xMin = std::min(xMin, data.capcvX[g].Minimum());
    int32_t row = 0;
    for (int32_t g = 0; g < G; ++g)
        for (int32_t i = 1; i <= data.capcvX[g].Nrows(); ++i) {
            ++row;
            // Tested before the row is written, because X has only N rows.
            if (row > N)
                BmException::Generatef("The data hold more X values than the %d variances.", source,
                                       static_cast<int>(N));
            const double x = data.capcvX[g](i) - xMin;
            X(row, p == 1 ? 1 : g + 1) = 1.0;
            X(row, m) = x;
            for (int32_t j = 1; j <= k; ++j) {
                // x and tau_j are both shifted by xMin, so the hinge keeps its length: with xMin
                // 1975, tau_j 1990 and an X value of 1993 it is 18 - 15 = 3. At X = tau_j the
                // hinge and the location column are both 0.
                const double hinge = x - (model.cvTau(j) - xMin);
                X(row, m + j) = hinge > 0.0 ? hinge : 0.0;
                if (withLocations) X(row, P + j) = hinge > 0.0 ? -model.cvBetaDelta(m + j) : 0.0;
            }
            // The jump point is compared with the unshifted X value, not with x; an observation
            // exactly at the jump point gets 1.
            if (jump) X(row, m + k + 1) = data.capcvX[g](i) >= model.actionOptions.dJumpPoint ? 1.0 : 0.0;
        }
    return X;
}

}  // namespace bm_harness_detail
