// BaseBMRegModel fitting data: the candidate grid, the full candidate design and its weighted cross products.
#include <cmath>
#include <exception>

#include "models/BaseBMRegModel.h"
#include "models/GridPoints.h"
#include "models/detail/DiagonalWeights.h"
#include "models/detail/FitChecks.h"
#include "foundation/BmCallpath.h"


namespace {
// Builds the matrices a change-point search works on: a grid of candidate points, a design with
// one hinge column per candidate, and its weighted cross products with itself and with the
// responses. The preparation first builds the grid, then the design from it, then checks the
// weight matrix and multiplies. The caller must have set mW in the fitting data beforehand; the
// rest is filled here. Several responses can share one design, in which case the products are
// formed for them together.
const char* const kClass = "BaseBMRegModel";

// Sizes from which y' W goes through the matrix layer's vector product, whose
// sums start from +0 (much smaller products are summed from their first term).
constexpr int32_t kVectorProductFrom = 16;

// True for a finite square matrix that is 0 (or -0) off the diagonal.
bool finiteDiagonal(const Matrix& W)
{
    // The square test comes first in the condition below, because the later tests read n * n
    // values from the store.
    const size_t n = static_cast<size_t>(W.Nrows());
    return W.Ncols() == W.Nrows() && bm_models_detail::allFinite(W.Store(), n * n) &&
           bm_models_detail::offDiagonalZero(W.Store(), n);
}

// y' W y as ((y' W) y) gives it. For a diagonal W and finite y each element of
// y' W is its one term y(c) W(c, c) plus terms 0 * value summed from +0: the
// term plus +0. That row is built directly; the product by y is the same one.
double weightedSquares(const ColumnVector& y, const Matrix& W, bool diagonal)
{
    const int32_t N = y.Nrows();
    const size_t n = static_cast<size_t>(N);
    // The shortcut needs finite y: in the full product an infinite value times an off-diagonal 0
    // is NaN and spreads to the other elements, which the single-term row would miss.
    if (!diagonal || N < kVectorProductFrom || W.Nrows() != N || !bm_models_detail::allFinite(y.Store(), n))
        return ((y.t() * W) * y)(1, 1);
    Matrix yW(1, N);
    double* out = yW.Store();
    const double* w = W.Store();
    const double* v = y.Store();
    // The diagonal element of row c sits at c * n + c in the row-wise store. Adding 0.0 turns a -0
    // into +0, as the full sum does.
    for (size_t c = 0; c < n; ++c) out[c] = v[c] * w[c * n + c] + 0.0;
    return (yW * y)(1, 1);
}

}  // namespace

// Stacks the groups in order and fills one design row per observation: lMBETA - 1 intercept
// columns, X, one hinge column per grid point and, with a jump model, a last jump column. With two
// groups, lMBETA 3 and grid points 2 and 4, the row of group 2 at X = 3 is 0, 1, 3, 1, 0.
void BaseBMRegModel::calculateX0AllXAllY(Matrix& mX0, ColumnVector& cvAllX, ColumnVector& cvAllY,
                                         const OneDimensionArray<ColumnVector>& capcvX,
                                         const OneDimensionArray<ColumnVector>& capcvY, int32_t lMBETA,
                                         const ColumnVector& cvGrid, int32_t lIndicatorModelType, int32_t lJumpModel,
                                         double dJumpPoint, int32_t lSearchMethod)
try {
    bm_models_detail::refuseCubicSpline(lSearchMethod);
    const int32_t G = capcvX.GetSize().GetDimension();
    if (capcvY.GetSize().GetDimension() != G)
        BmGenerateExceptionf("The data have %d X series but %d Y series", "calculateX0AllXAllY()",
                             static_cast<int>(G), static_cast<int>(capcvY.GetSize().GetDimension()));
    int32_t N = 0;
    for (int32_t g = 0; g < G; ++g) {
        if (capcvY[g].Nrows() != capcvX[g].Nrows())
            BmGenerateExceptionf("Group %d has %d X values but %d Y values", "calculateX0AllXAllY()",
                                 static_cast<int>(g + 1), static_cast<int>(capcvX[g].Nrows()),
                                 static_cast<int>(capcvY[g].Nrows()));
        // The rows are counted, and the group sizes compared, before the outputs are resized.
        N += capcvX[g].Nrows();
    }
    cvAllX.ReSize(N);
    cvAllY.ReSize(N);
    const int32_t L = cvGrid.Nrows();
    const int32_t C = lMBETA + L + (lJumpModel != 0 ? 1 : 0);
    mX0.ReSize(N, C);
    int32_t row = 0;
    for (int32_t g = 0; g < G; ++g) {
        const ColumnVector& x = capcvX[g];
        const ColumnVector& y = capcvY[g];
        for (int32_t i = 1; i <= x.Nrows(); ++i) {
            ++row;
            const double xi = x(i);
            cvAllX(row) = xi;
            cvAllY(row) = y(i);
            // Type 1 puts 1 in the intercept columns whatever the group; other types mark the
            // column of the observation's own group.
            if (lIndicatorModelType == 1) {
                for (int32_t c = 1; c <= lMBETA - 1; ++c) mX0(row, c) = 1.0;
            } else {
                for (int32_t c = 1; c <= lMBETA - 1; ++c) mX0(row, c) = (c == g + 1) ? 1.0 : 0.0;
            }
            mX0(row, lMBETA) = xi;
            for (int32_t c = 1; c <= L; ++c) {
                const double h = xi - cvGrid(c);
                mX0(row, lMBETA + c) = h > 0.0 ? h : 0.0;
            }
            // An observation exactly at the jump point counts as after the jump.
            if (lJumpModel != 0) mX0(row, C) = (xi - dJumpPoint >= 0.0) ? 1.0 : 0.0;
        }
    }
} catch (...) {
    BmRethrowWithCallpath("calculateX0AllXAllY()", kClass, BmStdConversion::Announce);
}

void BaseBMRegModel::prepare_BaseBMRegModel_FittingData(
    BaseBMRegModel_FittingData& fittingData, const BendMkActionData& data,
    const OneDimensionArray<ColumnVector>& capcvObsPermutedY, const ColumnVector& cvTauPredefined,
    bool bUseTauPredefined, int32_t lIndicatorModelType, int32_t lJumpModel, double dJumpPoint, int32_t lNEnd,
    int32_t lNBetwn, int32_t lNMidpt, int32_t lSearchMethod)
try {
    bm_models_detail::refuseCubicSpline(lSearchMethod);
    const int32_t G = data.capcvX.GetSize().GetDimension();
    if (G < 1) BmGenerateException("The data of the fit have no group", "prepare_BaseBMRegModel_FittingData()");

    GridPoints grid;
    grid.capcvX = data.capcvX;
    grid.cBendMkActionOptions.cvTauPredefined = cvTauPredefined;
    grid.cBendMkActionOptions.bUseTauPredefined = bUseTauPredefined;
    grid.cBendMkActionOptions.lNEnd = lNEnd;
    grid.cBendMkActionOptions.lNBetwn = lNBetwn;
    grid.cBendMkActionOptions.lNMidpt = lNMidpt;
    grid.buildGrid();
    fittingData.cvGrid = grid.cvGrid;
    fittingData.cvGridIndex = grid.cvGridIndex;
    fittingData.cvDistinctX = grid.cvDistinctX;

    // The position of the X column, one past the intercepts: 2 with a shared intercept, 4 for
    // three groups with their own.
    fittingData.lMBETA = lIndicatorModelType == 1 ? 2 : G + 1;
    calculateX0AllXAllY(fittingData.mX0, fittingData.cvAllX, fittingData.cvAllY, data.capcvX, data.capcvY,
                        fittingData.lMBETA, fittingData.cvGrid, lIndicatorModelType, lJumpModel, dJumpPoint,
                        lSearchMethod);
    const int32_t N = fittingData.cvAllX.Nrows();
    if (fittingData.mW.Nrows() != N || fittingData.mW.Ncols() != N)
        BmGenerateExceptionf("The weight matrix is %d x %d but the data have %d observations",
                             "prepare_BaseBMRegModel_FittingData()", static_cast<int>(fittingData.mW.Nrows()),
                             static_cast<int>(fittingData.mW.Ncols()), static_cast<int>(N));

    // X0'W is kept because the response products below, and later callers with other responses,
    // need it again.
    fittingData.mX0W = fittingData.mX0.t() * fittingData.mW;
    fittingData.mX0WX0 = fittingData.mX0W * fittingData.mX0;

    const int32_t extra = capcvObsPermutedY.GetSize().GetDimension();
    // Slot 0 holds the observed responses, so element 0 of capcvObsPermutedY is not read. An empty
    // array or one element gives R = 1.
    const int32_t R = extra > 1 ? extra : 1;
    fittingData.capcvY.initialize(R);
    fittingData.capdYWY.initialize(R);
    fittingData.capcvY[0] = fittingData.cvAllY;
    for (int32_t r = 1; r < R; ++r) {
        if (capcvObsPermutedY[r].Nrows() != N)
            BmGenerateExceptionf("Response %d has %d values but the data have %d observations",
                                 "prepare_BaseBMRegModel_FittingData()", static_cast<int>(r),
                                 static_cast<int>(capcvObsPermutedY[r].Nrows()), static_cast<int>(N));
        fittingData.capcvY[r] = capcvObsPermutedY[r];
    }
    Matrix Y(N, R);
    double* store = Y.Store();
    // The weights are the same for each response, so the n * n scan is done once, outside the
    // loop.
    const bool diagonal = finiteDiagonal(fittingData.mW);
    for (int32_t r = 0; r < R; ++r) {
        const ColumnVector& y = fittingData.capcvY[r];
        // Y is stored by rows: with R = 3, the second value of response 1 goes to index 4.
        for (int32_t i = 1; i <= N; ++i) store[static_cast<size_t>(i - 1) * static_cast<size_t>(R) + r] = y(i);
        fittingData.capdYWY[r] = weightedSquares(y, fittingData.mW, diagonal);
    }
    // Column r + 1 of this product belongs to capcvY[r] and capdYWY[r].
    fittingData.mX0WY = fittingData.mX0W * Y;
} catch (...) {
    BmRethrowWithCallpath("prepare_BaseBMRegModel_FittingData()", kClass, BmStdConversion::Announce);
}
