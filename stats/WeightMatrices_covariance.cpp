// WeightMatrices: the weight matrices of a fit from its variances or from the diagonal of its variance matrix.
#include "stats/WeightMatrices.h"

#include "foundation/BmException.h"

void buildWeightMatrices(Matrix& mW, Matrix& mV, Matrix& mSqrtW, Matrix& mSqrtV, const ColumnVector& cvVariances,
                         double dPhi, int32_t lAutoCorrelation)
try {
    // No observation (a model without fitting data): nothing to weight, in
    // every error model.
    if (cvVariances.Nrows() == 0 && WeightMatrices::isKnownType(lAutoCorrelation)) {
        mW.ReSize(0, 0);
        mV.ReSize(0, 0);
        mSqrtW.ReSize(0, 0);
        mSqrtV.ReSize(0, 0);
        return;
    }
    WeightMatrices::build(mSqrtW, mSqrtV, mW, mV, cvVariances, dPhi, lAutoCorrelation);
} catch (BmException& e) {
    e.AddCallpath("buildWeightMatrices()", "WeightMatrices");
    throw;
}

void buildWeightMatricesFromCovariance(Matrix& mW, Matrix& mV, Matrix& mSqrtW, Matrix& mSqrtV,
                                       const SymmetricMatrix& mVariance, double dPhi, int32_t lAutoCorrelation)
try {
    const int32_t n = mVariance.Nrows();
    ColumnVector v(n);
    for (int32_t i = 1; i <= n; ++i) v(i) = mVariance(i, i);
    buildWeightMatrices(mW, mV, mSqrtW, mSqrtV, v, dPhi, lAutoCorrelation);
} catch (BmException& e) {
    e.AddCallpath("buildWeightMatricesFromCovariance()", "WeightMatrices");
    throw;
}
