// BaseBMRegModel local support of each bendmark: the delta-star statistic and the bendmark R squared values.
#include <algorithm>
#include <exception>

#include "models/BaseBMRegModel.h"
#include "foundation/BmCallpath.h"
#include "stats/CommonMath.h"
#include "stats/MatrixOperation.h"


namespace {

// Judges each bendmark on its own window of observations, reaching from the bendmark before it to
// the one after. Both calculations take the window, build the weighted local line and hinge,
// project the line out and measure what is left of the hinge. One scales that by the squared slope
// change and keeps the smallest value; the other relates it to the response as a squared
// correlation. Bendmarks must be in ascending order, as the windows are read from their
// neighbours.
const char* const kClass = "BaseBMRegModel";

// Window of bendmark i (1-based): lo < x <= hi.
void windowOf(const ColumnVector& cvTau, int32_t i, double xMin, double xMax, double& lo, double& hi)
{
    const int32_t k = cvTau.Nrows();
    // Subtracting 1 keeps the smallest x inside the first window, which is open on the left. With
    // bendmarks 3, 7, 12 and x from 1 to 15 the windows are (0, 7], (3, 12] and (7, 15], so
    // neighbours overlap.
    lo = i == 1 ? xMin - 1.0 : cvTau(i - 1);
    hi = i == k ? xMax : cvTau(i + 1);
}

// Rows [1, x], the hinge (x - tau)+ and optionally y of the window, each
// multiplied by the block of mSqrtW on the window's observations.
void localDesign(Matrix& mBarXi, ColumnVector* cvA, ColumnVector& cvZi, const OneDimensionArray<ColumnVector>& capcvX,
                 const OneDimensionArray<ColumnVector>* capcvY, const Matrix& mSqrtW, double dTau, double dLo,
                 double dHi)
{
    int32_t N = 0;
    for (int32_t g = 0; g < capcvX.GetSize().GetDimension(); ++g) N += capcvX[g].Nrows();
    OneDimensionArray<int32_t> index;
    index.initialize(N);
    Matrix design(N, 2);
    ColumnVector hinge(N), response(N);
    int32_t n = 0;
    int32_t r = 0;
    for (int32_t g = 0; g < capcvX.GetSize().GetDimension(); ++g) {
        const ColumnVector& x = capcvX[g];
        for (int32_t i = 1; i <= x.Nrows(); ++i) {
            // r counts observations over all groups, inside the window or not, because it is the
            // row in mSqrtW; the groups must be stacked there in the same order.
            ++r;
            const double xi = x(i);
            if (!(dLo < xi && xi <= dHi)) continue;
            index[n] = r;
            ++n;
            design(n, 1) = 1.0;
            design(n, 2) = xi;
            hinge(n) = xi > dTau ? xi - dTau : 0.0;
            if (capcvY) response(n) = (*capcvY)[g](i);
        }
    }
    // An empty window yields zero rows, which both calculations test for before projecting.
    if (n == 0) {
        mBarXi.ReSize(0, 2);
        cvZi.ReSize(0);
        if (cvA) cvA->ReSize(0);
        return;
    }
    OneDimensionArray<int32_t> used;
    used.initialize(n);
    for (int32_t i = 0; i < n; ++i) used[i] = index[i];
    // Just the window's own rows and columns are kept, so weights linking them to observations
    // outside play no part.
    const Matrix block = MatrixOperation::subMatrixByIndex(used, used, mSqrtW);
    mBarXi = block * design.Rows(1, n);
    cvZi = block * hinge.Rows(1, n);
    if (cvA) *cvA = block * response.Rows(1, n);
}

// I - H with H the projection onto the columns of mBarXi.
Matrix residualMaker(const Matrix& mBarXi)
{
    // A window with a single distinct x makes the two columns proportional and the cross product
    // singular; the generalized inverse still gives the projection, then of rank 1.
    Matrix G;
    int16_t rank = 0;
    (void)MatrixOperation::generalizedInverse(SymmetricMatrix(mBarXi.t() * mBarXi), G, rank);
    const Matrix H = mBarXi * G * mBarXi.t();
    return MatrixOperation::identityMatrix(mBarXi.Nrows()) - H;
}

}  // namespace

void BaseBMRegModel::define_BarXi(Matrix& mBarXi, ColumnVector& cvZi, const OneDimensionArray<ColumnVector>& capcvX,
                                  const Matrix& mSqrtW, double dTau, double dLo, double dHi)
try {
    localDesign(mBarXi, nullptr, cvZi, capcvX, nullptr, mSqrtW, dTau, dLo, dHi);
} catch (...) {
    BmRethrowWithCallpath("define_BarXi()", kClass, BmStdConversion::Announce);
}

void BaseBMRegModel::define_BarXiAndY(Matrix& mBarXi, ColumnVector& cvA, ColumnVector& cvZi,
                                      const OneDimensionArray<ColumnVector>& capcvX,
                                      const OneDimensionArray<ColumnVector>& capcvY, const Matrix& mSqrtW, double dTau,
                                      double dLo, double dHi)
try {
    localDesign(mBarXi, &cvA, cvZi, capcvX, &capcvY, mSqrtW, dTau, dLo, dHi);
} catch (...) {
    BmRethrowWithCallpath("define_BarXiAndY()", kClass, BmStdConversion::Announce);
}

double BaseBMRegModel::calcBendmarkDelta(const OneDimensionArray<ColumnVector>& capcvX, const Matrix& mSqrtW,
                                         const ColumnVector& cvBetaDelta, const ColumnVector& cvTau, double dMSEBMMax)
try {
    const int32_t k = cvTau.Nrows();
    if (k == 0) return 0.0;
    const double xMin = CommonMath::minOfVectors(capcvX);
    const double xMax = CommonMath::maxOfVectors(capcvX);
    double smallest = 0.0;
    for (int32_t i = 1; i <= k; ++i) {
        double lo = 0.0, hi = 0.0;
        windowOf(cvTau, i, xMin, xMax, lo, hi);
        Matrix barX;
        ColumnVector z;
        define_BarXi(barX, z, capcvX, mSqrtW, cvTau(i), lo, hi);
        double v = 0.0;
        if (barX.Nrows() > 0) {
            const double zMz = ((z.t() * residualMaker(barX)) * z)(1, 1);
            const double delta = cvBetaDelta(i + 2);
            v = delta * delta * zMz / dMSEBMMax;
        }
        // The first value replaces the initial 0, which would otherwise win the minimum: 9, 4, 6
        // gives 4. An empty window leaves v at 0 and pulls the result down with it.
        smallest = i == 1 ? v : std::min(smallest, v);
    }
    return smallest;
} catch (...) {
    BmRethrowWithCallpath("calcBendmarkDelta()", kClass, BmStdConversion::Announce);
}

void BaseBMRegModel::calcBendmarkWeights(ColumnVector& cvResult, const OneDimensionArray<ColumnVector>& capcvX,
                                         const OneDimensionArray<ColumnVector>& capcvY, const Matrix& mSqrtW,
                                         const ColumnVector& cvTau)
try {
    const int32_t k = cvTau.Nrows();
    if (k == 0) return;
    const double xMin = CommonMath::minOfVectors(capcvX);
    const double xMax = CommonMath::maxOfVectors(capcvX);
    for (int32_t i = 1; i <= k; ++i) {
        // cvResult must already hold k elements. An empty window keeps this 0.
        cvResult(i) = 0.0;
        double lo = 0.0, hi = 0.0;
        windowOf(cvTau, i, xMin, xMax, lo, hi);
        Matrix barX;
        ColumnVector a, z;
        define_BarXiAndY(barX, a, z, capcvX, capcvY, mSqrtW, cvTau(i), lo, hi);
        if (barX.Nrows() == 0) continue;
        const Matrix M = residualMaker(barX);
        const double qz = ((z.t() * M) * z)(1, 1);
        const double qa = ((a.t() * M) * a)(1, 1);
        // M is symmetric and idempotent, so the three forms are squared lengths and the inner
        // product of hinge and response once the local line is removed. With qz = 2, qa = 8 and
        // qaz = 2 the result is 4 / 16 = 0.25.
        const double qaz = ((a.t() * M) * z)(1, 1);
        // A response or hinge that the local line spans carries no signal.
        if (qz * qa > 1e-100) cvResult(i) = qaz * qaz / (qz * qa);
    }
} catch (...) {
    BmRethrowWithCallpath("calcBendmarkWeights()", kClass, BmStdConversion::Announce);
}
