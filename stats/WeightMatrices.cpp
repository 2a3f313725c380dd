// WeightMatrices: independent and first-order autocorrelated error weights, their factors and products.
#include "stats/WeightMatrices.h"

#include <cmath>
#include <exception>
#include <string>

#include "foundation/BmException.h"
#include "foundation/BmCallpath.h"


namespace {

// Builds the weight matrix, its inverse and a triangular square root of each from closed formulas,
// so nothing is inverted or decomposed numerically. build() handles one set of observations, and
// multiplyByWeight() uses the diagonal shape it gives independent errors.
// buildClusterWeightMatrices() validates the partition through clusterSlotSizes(), gathers the
// variances of each slot and reaches build() through buildWeightMatrices(). Vectors and matrices
// count from 1, the arrays of clusters and slots from 0.
const char* const kClass = "WeightMatrices";

}  // namespace

void WeightMatrices::build(Matrix& mSqrtW, Matrix& mSqrtV, Matrix& mW, Matrix& mV, const ColumnVector& cvVariances,
                           double dPhi, int32_t lAutoCorrelation)
try {
    if (!isKnownType(lAutoCorrelation))
        BmException::Generatef("Autocorrelation type (value=%d) is out of range, [0, 2].", kClass,
                               static_cast<int>(lAutoCorrelation));
    const int32_t n = cvVariances.Nrows();
    for (int32_t i = 1; i <= n; ++i) {
        // A variance that is not positive would give infinite weights and a fit
        // that looks finished.
        if (!(cvVariances(i) > 0.0) || !std::isfinite(cvVariances(i)))
            BmException::Generatef("Variance (value=%g) of observation %d is out of range, it must be positive.",
                                   kClass, cvVariances(i), static_cast<int>(i));
    }
    if (lAutoCorrelation != 0) {
        // With n = 1 the formulas for W(1, 1) would give 1 / (sigma^2 a), which is not the inverse
        // of V(1, 1) = sigma^2.
        if (n < 2)
            BmException::Generatef("Autocorrelated errors need at least 2 observations (value=%d).", kClass,
                                   static_cast<int>(n));
        // The negated comparison also refuses NaN. At |phi| = 1 the divisor a below would be zero.
        if (!(std::fabs(dPhi) < 1.0))
            BmException::Generatef("Autocorrelation (value=%g) is out of range, (-1, 1).", kClass, dPhi);
    }
    // Resizing comes after the checks, so refused input leaves the four matrices untouched. The
    // code below writes only the nonzero bands and relies on zeros elsewhere.
    mW.ReSize(n, n);
    mV.ReSize(n, n);
    mSqrtW.ReSize(n, n);
    mSqrtV.ReSize(n, n);

    // dPhi is neither checked nor used here. A variance of 4 gives W = 0.25, V = 4, and roots 0.5
    // and 2.
    if (lAutoCorrelation == 0) {
        for (int32_t i = 1; i <= n; ++i) {
            mW(i, i) = 1.0 / cvVariances(i);
            mV(i, i) = cvVariances(i);
            mSqrtW(i, i) = std::sqrt(mW(i, i));
            mSqrtV(i, i) = 1.0 / mSqrtW(i, i);
        }
        return;
    }

    // For phi = 0.5 these are a = 0.75, b = 1.25 and s = 0.866.
    const double a = 1.0 - dPhi * dPhi;
    const double b = 1.0 + dPhi * dPhi;
    const double s = std::sqrt(a);
    ColumnVector sigma(n);
    for (int32_t i = 1; i <= n; ++i) sigma(i) = std::sqrt(cvVariances(i));

    // W: the inverse of the AR(1) covariance is tridiagonal.
    mW(1, 1) = 1.0 / (sigma(1) * sigma(1) * a);
    mW(n, n) = 1.0 / (sigma(n) * sigma(n) * a);
    // Interior observations have two neighbours, hence b in place of 1. With phi = 0.5 and unit
    // variances the ends are 1.333, the interior 1.667 and the off-diagonals -0.667. For n = 2
    // this loop is empty.
    for (int32_t i = 2; i < n; ++i) mW(i, i) = b / (sigma(i) * sigma(i) * a);
    for (int32_t i = 1; i < n; ++i) {
        const double w = -dPhi / (sigma(i) * sigma(i + 1) * a);
        mW(i, i + 1) = w;
        mW(i + 1, i) = w;
    }
    // pow(0, 0) is 1, so phi = 0 still leaves the variances on the diagonal.
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= n; ++j) mV(i, j) = std::pow(dPhi, std::abs(i - j)) * sigma(i) * sigma(j);
    // Row i scales observation i and subtracts phi times the scaled next one. In R'R, column i
    // then collects 1 / a from its own row and phi^2 / a from the row above, which is the b / a of
    // W.
    for (int32_t i = 1; i < n; ++i) {
        mSqrtW(i, i) = 1.0 / (s * sigma(i));
        mSqrtW(i, i + 1) = -dPhi / (s * sigma(i + 1));
    }
    // No division by s here: 1 plus the phi^2 / a from row n - 1 equals 1 / a, the W(n, n) set
    // above.
    mSqrtW(n, n) = 1.0 / sigma(n);
    // The last column carries no factor s: the last row of R has no partner.
    for (int32_t i = 1; i <= n; ++i) {
        // For n = 3, phi = 0.5 and unit variances the first row is 0.866, 0.433, 0.25, whose
        // squares sum to V(1, 1) = 1.
        for (int32_t j = i; j < n; ++j) mSqrtV(i, j) = s * sigma(i) * std::pow(dPhi, j - i);
        mSqrtV(i, n) = sigma(i) * std::pow(dPhi, n - i);
    }
} catch (...) {
    BmRethrowWithCallpath("build()", kClass, BmStdConversion::Announce);
}

Matrix WeightMatrices::multiplyByWeight(const Matrix& A, const Matrix& B, int32_t lAutoCorrelation)
try {
    // Autocorrelated weights have entries off the diagonal, so they need the full product.
    if (lAutoCorrelation != 0) return A * B;
    // The loop below reads B(j, j) for every column of A, so B must be square and match that
    // width.
    if (A.Ncols() != B.Nrows() || B.Nrows() != B.Ncols())
        BmException::Generatef("A %d x %d matrix cannot be multiplied by a %d x %d weight matrix.", kClass,
                               static_cast<int>(A.Nrows()), static_cast<int>(A.Ncols()), static_cast<int>(B.Nrows()),
                               static_cast<int>(B.Ncols()));
    Matrix R(A.Nrows(), A.Ncols());
    for (int32_t i = 1; i <= A.Nrows(); ++i)
        for (int32_t j = 1; j <= A.Ncols(); ++j) R(i, j) = A(i, j) * B(j, j);
    return R;
} catch (...) {
    BmRethrowWithCallpath("multiplyByWeight()", kClass, BmStdConversion::Announce);
}

namespace {

// The slot sizes of a partition (entry 0 the pooled count), once its rows, its
// coefficients and its error model are known to be usable.
OneDimensionArray<int32_t> clusterSlotSizes(const OneDimensionArray<OneDimensionArray<int32_t>>& clusters,
                                            int32_t nVariances, const ColumnVector& phis, int32_t lAutoCorrelation)
{
    const int32_t K = clusters.GetSize();
    if (!WeightMatrices::isKnownType(lAutoCorrelation))
        BmException::Generatef("Autocorrelation type (value=%d) is out of range, [0, 2].", kClass,
                               static_cast<int>(lAutoCorrelation));
    // One coefficient per cluster plus one for the pooled slot; surplus coefficients are accepted.
    if (phis.Nrows() < K + 1)
        BmException::Generatef("Number of autocorrelation coefficients (value=%d) is less than the %d slots of %d "
                               "clusters.",
                               kClass, static_cast<int>(phis.Nrows()), static_cast<int>(K + 1), static_cast<int>(K));
    OneDimensionArray<int32_t> count(K + 1);
    count[0] = 0;
    for (int32_t k = 0; k < K; ++k) {
        const OneDimensionArray<int32_t>& rows = clusters[k];
        // Only the range is checked: a row listed twice, or in two clusters, is counted each time.
        for (int32_t i = 0; i < rows.GetSize(); ++i)
            if (rows[i] < 1 || rows[i] > nVariances)
                BmException::Generatef("Row (value=%d) of cluster %d is out of range, [1, %d].", kClass,
                                       static_cast<int>(rows[i]), static_cast<int>(k + 1),
                                       static_cast<int>(nVariances));
        // Clusters of 3 and 2 rows give the counts 5, 3, 2.
        count[k + 1] = rows.GetSize();
        count[0] += rows.GetSize();
    }
    return count;
}

}  // namespace

void buildClusterWeightMatrices(OneDimensionArray<Matrix>& W, OneDimensionArray<Matrix>& Sigma,
                                OneDimensionArray<Matrix>& Whalf, OneDimensionArray<Matrix>& Sigmahalf,
                                const OneDimensionArray<OneDimensionArray<int32_t>>& clusters, const ColumnVector& v,
                                const ColumnVector& phis, int32_t lAutoCorrelation)
try {
    const int32_t K = clusters.GetSize();
    // Checked first, so that a refused call leaves the caller's arrays as they were.
    OneDimensionArray<int32_t> count;
    // The outer handler leaves the call path of a BmException unchanged, so this step has to be
    // added here.
    try {
        count = clusterSlotSizes(clusters, v.Nrows(), phis, lAutoCorrelation);
    } catch (BmException& e) {
        e.AddCallpath("buildClusterWeightMatrices()", kClass);
        throw;
    }

    W.initialize(K + 1);
    Sigma.initialize(K + 1);
    Whalf.initialize(K + 1);
    Sigmahalf.initialize(K + 1);
    for (int32_t s = 0; s <= K; ++s) {
        // Slot 0 walks every cluster in order, slot s cluster s alone.
        const int32_t first = s == 0 ? 0 : s - 1;
        // Without clusters, slot 0 runs from 0 to -1: the loop is skipped and the empty vector
        // yields four empty matrices.
        const int32_t last = s == 0 ? K - 1 : s - 1;
        ColumnVector u(count[s]);
        // Runs on across clusters, so the pooled vector is filled without gaps up to count[0].
        int32_t at = 1;
        for (int32_t k = first; k <= last; ++k) {
            const OneDimensionArray<int32_t>& rows = clusters[k];
            for (int32_t i = 0; i < rows.GetSize(); ++i) u(at++) = v(rows[i]);
        }
        try {
            // buildWeightMatrices() takes W and V before their roots, while build() takes the
            // roots first; swapped arguments would still compile.
            buildWeightMatrices(W[s], Sigma[s], Whalf[s], Sigmahalf[s], u, phis(s + 1), lAutoCorrelation);
        } catch (BmException& e) {
            const std::string slot = "slot " + std::to_string(s);
            e.AddCallpath("buildClusterWeightMatrices()", kClass, slot.c_str());
            throw;
        }
    }
} catch (...) {
    // A BmException already carries this step with its slot, added above.
    BmRethrowWithCallpath(kBmCallpathUnchanged, {"buildClusterWeightMatrices()", kClass, BmStdConversion::Announce});
}
