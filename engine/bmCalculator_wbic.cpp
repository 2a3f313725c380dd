// bmCalculator: the weighted BIC of a fitted model from the local support of each of its bendmarks.
#include <cmath>
#include <limits>

#include "engine/bmCalculator.h"
#include "foundation/BmCallpath.h"
#include "models/BaseBMRegModel.h"
#include "models/BasicBendMkResults.h"
#include "models/ForAllBendMkAction.h"
#include "results/bmTable.h"
#include "session/bmSession.h"
#include "stats/CommonMath.h"
#include "stats/MatrixOperation.h"

// The two window helpers are shared with callers that print failures themselves: a standard
// exception is shown and passed on unchanged.
void bmCalculator::BuildLocalHingeDesign(Matrix& M, ColumnVector& u, ColumnVector& v,
                                         const OneDimensionArray<ColumnVector>& capcvX,
                                         const OneDimensionArray<ColumnVector>& capcvY, const Matrix& A, double dTau,
                                         double dLeft, double dRight)
try {
    // The regression models build the same window design for their own
    // bendmark statistics: one builder serves both.
    BaseBMRegModel::define_BarXiAndY(M, u, v, capcvX, capcvY, A, dTau, dLeft, dRight);
} catch (...) {
    BmRethrowWithCallpath("BuildLocalHingeDesign()", "bmCalculator", BmStdConversion::AnnounceOnly);
}

void bmCalculator::ComputeWBICWeights(ColumnVector& w, const OneDimensionArray<ColumnVector>& capcvX,
                                      const OneDimensionArray<ColumnVector>& capcvY, const Matrix& A,
                                      const ColumnVector& cvTau)
try {
    const int32_t K = cvTau.Nrows();
    if (w.Nrows() != K)
        BmException::Generatef("The weight vector has %d elements; the model has %d bendmarks.", "bmCalculator",
                               static_cast<int>(w.Nrows()), static_cast<int>(K));
    if (K == 0) return;
    const double xMin = CommonMath::minOfVectors(capcvX);
    const double xMax = CommonMath::maxOfVectors(capcvX);
    for (int32_t j = 1; j <= K; ++j) {
        w(j) = 0.0;
        const double left = j == 1 ? xMin - 1.0 : cvTau(j - 1);
        const double right = j == K ? xMax : cvTau(j + 1);
        Matrix M;
        ColumnVector u, v;
        BuildLocalHingeDesign(M, u, v, capcvX, capcvY, A, cvTau(j), left, right);
        const int32_t m = M.Nrows();
        if (m == 0) continue;
        SymmetricMatrix MtM(2);
        for (int32_t a = 1; a <= 2; ++a)
            for (int32_t b = 1; b <= a; ++b) {
                double s = 0.0;
                for (int32_t r = 1; r <= m; ++r) s += M(r, a) * M(r, b);
                MtM(a, b) = s;
            }
        Matrix G;
        int16_t rank = 0;
        MatrixOperation::generalizedInverse(MtM, G, rank);
        // Q z = z - M G M' z: the part of z that the local straight line leaves.
        auto residualOf = [&](const ColumnVector& z) {
            double t1 = 0.0, t2 = 0.0;
            for (int32_t r = 1; r <= m; ++r) {
                t1 += M(r, 1) * z(r);
                t2 += M(r, 2) * z(r);
            }
            const double g1 = G(1, 1) * t1 + G(1, 2) * t2;
            const double g2 = G(2, 1) * t1 + G(2, 2) * t2;
            ColumnVector q(m);
            for (int32_t r = 1; r <= m; ++r) q(r) = z(r) - (M(r, 1) * g1 + M(r, 2) * g2);
            return q;
        };
        const ColumnVector Qu = residualOf(u);
        const ColumnVector Qv = residualOf(v);
        double uQv = 0.0, vQv = 0.0, uQu = 0.0;
        for (int32_t r = 1; r <= m; ++r) {
            uQv += u(r) * Qv(r);
            vQv += v(r) * Qv(r);
            uQu += u(r) * Qu(r);
        }
        w(j) = (uQv * uQv) / (vQv * uQu);
    }
} catch (...) {
    BmRethrowWithCallpath("ComputeWBICWeights()", "bmCalculator", BmStdConversion::AnnounceOnly);
}

void bmCalculator::SetWBICValues(int32_t iSelCode, bmTable& table, int32_t /*iUnused*/, int32_t k, bool bComparison,
                                 double dSSE)
try {
    if (iSelCode != bmSession::SEL_WBIC) return;
    const int32_t K = table.GetNumBendmarks();
    ColumnVector tau(K);
    for (int32_t j = 1; j <= K; ++j) tau(j) = table.GetBendmark(j - 1).GetValue();
    double wmax = 0.0;
    bool bUndefined = false;
    if (K > 0) {
        ColumnVector w(K);
        const BendMkActionData& data = table.GetFittingData();
        ComputeWBICWeights(w, data.capcvX, data.capcvY, gmSqrtW, tau);
        for (int32_t j = 1; j <= K; ++j) {
            // A window with every observation at or left of its bendmark has
            // no defined weight; it must not slip past the maximum.
            if (std::isnan(w(j))) bUndefined = true;
            else if (j == 1 || w(j) > wmax) wmax = w(j);
        }
        if (bUndefined) wmax = std::numeric_limits<double>::quiet_NaN();
    }
    BasicBendMkResults r;
    r.lBMNum = k;
    r.dSSE = dSSE;
    r.lNumParams = bComparison ? gwNBaseParam : 2;
    // An undefined weight gives the worst criterion, so that no selection
    // takes the model because its value compares false with everything.
    const double dWBIC = bUndefined ? std::numeric_limits<double>::infinity()
                                    : ForAllBendMkAction::calcWeightedBIC(r, gwNObs, wmax);
    table.SetBICValue(bmTable::BIC_WEIGHTED, dWBIC);
    table.SetBICValue(bmTable::BIC_MAX_WEIGHT, wmax);
} catch (...) {
    BmRethrowWithCallpath("SetWBICValues()", "bmCalculator", BmStdConversion::Calculator);
}
