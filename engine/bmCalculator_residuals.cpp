// bmCalculator: fitted values, residuals and the graph matrix of a fitted model.
#include <cmath>
#include <vector>

#include "engine/bmCalculator.h"
#include "foundation/BmCallpath.h"
#include "results/bmTable.h"
#include "session/bmSession.h"
#include "stats/MatrixOperation.h"


namespace {

// Turns the coefficients and bendmarks of a fitted model into fitted values, residuals and graph
// rows. Resids walks the observations twice under the same threshold rule, first for the fitted
// values and later for the graph, and in between whitens the residuals with A. The model record
// receives the plain residuals, while row k + 1 of pmResid receives the whitened ones. Graph rows
// are gathered as a flat list, four values to a row, which rowsToMatrix reshapes. Both walks rely
// on x rising from row to row.
Matrix rowsToMatrix(const std::vector<double>& values)
{
    Matrix m(static_cast<int32_t>(values.size() / 4), 4);
    if (!values.empty()) m << values.data();
    return m;
}

}  // namespace

// pcvParam holds k + 1 intercepts followed by k + 1 slopes; with k = 1, entries 1 and 2 are
// intercepts, 3 and 4 slopes. pmPred and pmResid must already have row k + 1, as they are not
// resized here.
void bmCalculator::Resids(int32_t k, int32_t xRescale, const Matrix& A, const ColumnVector& pcvParam,
                          const ColumnVector& pcvBMs, Matrix& pmPred, Matrix& pmResid, bmTable* pModel)
try {
    RequireObservations("Resids");
    if (pModel == nullptr) BmException::Generate("Null model record passed to Resids.", "bmCalculator");
    const int32_t n = gwNObs;
    const Matrix& X = *gpmX;
    const Matrix& Y = *gpmY;
    const Matrix& SE = *gpmSE;
    const bool bLog = SessionBool(bmSession::LOG_LINEAR);

    ColumnVector fitted(n), r(n);
    {
        // Every bendmark lying at or before an observation is passed, so two
        // bendmarks in one data interval give the right segment.
        int32_t s = 0;
        double threshold = X(1, 2), a = 0.0, b = 0.0;
        for (int32_t i = 1; i <= n; ++i) {
            const double x = X(i, 2);
            // With bendmarks at 4.2 and 4.7, the step from x = 4 to x = 5 runs this loop twice and
            // lands in the third segment.
            while (s <= k && x >= threshold) {
                a = pcvParam(s + 1);
                b = pcvParam(k + 2 + s);
                ++s;
                threshold = s <= k ? pcvBMs(s) : kBeyondAll;
            }
            fitted(i) = a + b * x;
            pmPred(k + 1, i) = fitted(i);
            r(i) = Y(i, 1) - fitted(i);
        }
    }
    pModel->SetFittedValues(MatrixOperation::splitVector(fitted, 1));
    pModel->SetResiduals(MatrixOperation::splitVector(r, 1));

    // A is treated as diagonal when there is no autocorrelation; otherwise each whitened residual
    // mixes in the others.
    if (SessionInt(bmSession::AUTOCORRELATION) == bmSession::AUTOCORR_NONE) {
        for (int32_t i = 1; i <= n; ++i) pmResid(k + 1, i) = r(i) * A(i, i);
    } else {
        for (int32_t i = 1; i <= n; ++i) {
            double v = 0.0;
            for (int32_t j = 1; j <= n; ++j) v += A(i, j) * r(j);
            pmResid(k + 1, i) = v;
        }
    }

    std::vector<double> rows;
    // Each bendmark adds at most one row to those of the observations.
    rows.reserve(static_cast<size_t>(n + k) * 4);
    {
        int32_t s = 0;
        double threshold = X(1, 2);
        for (int32_t i = 1; i <= n; ++i) {
            const double x = X(i, 2);
            while (s <= k && x >= threshold) {
                // The threshold for s = 0 is the first x, not a bendmark, and a bendmark exactly
                // on an observation needs no extra row.
                if (s >= 1 && x > pcvBMs(s)) {
                    const double tau = pcvBMs(s);
                    const double v = pcvParam(s + 1) + pcvParam(k + 2 + s) * tau;
                    // The row has no observed value and borrows the standard error of the next
                    // observation.
                    rows.insert(rows.end(), {tau + xRescale, kGraphNone, bLog ? std::exp(v) : v, SE(i, 1)});
                }
                ++s;
                threshold = s <= k ? pcvBMs(s) : kBeyondAll;
            }
            const double y = Y(i, 1);
            rows.insert(rows.end(), {x + xRescale, bLog ? std::exp(y) : y, bLog ? std::exp(fitted(i)) : fitted(i), SE(i, 1)});
        }
    }
    const Matrix graph = rowsToMatrix(rows);
    pModel->SetGraphMatrix(graph);

    if (gbUnitTest) {
        UnitTestLineList list;
        UnitTest_AddFileType(&list, "Resids");
        UnitTest_AddSectionType(&list, "Parameters");
        UnitTest_AddLongVariable(&list, gwNObs, "gwNObs");
        UnitTest_AddLongVariable(&list, k, "wNBM");
        UnitTest_AddLongVariable(&list, xRescale, "lXRescale");
        UnitTest_AddColumnVector(&list, "pcvParam", pcvParam);
        UnitTest_AddColumnVector(&list, "pcvBMs", pcvBMs);
        UnitTest_AddMatrix(&list, "pmSqrtW", A);
        UnitTest_AddSectionType(&list, "Final Values");
        UnitTest_AddColumnVector(&list, "cvPredY", fitted);
        UnitTest_AddColumnVector(&list, "cvResid", r);
        UnitTest_AddMatrix(&list, "pmPred", pmPred);
        UnitTest_AddMatrix(&list, "pmResid", pmResid);
        UnitTest_AddMatrix(&list, "mGraphData", graph);
        UnitTest_WriteResultsFile(gsUnitTestDir, BmString(BmString("UnitTest_Resids") += gsUnitTestSuffix), list);
    }
} catch (...) {
    BmRethrowWithCallpath("Resids()", "bmCalculator", BmStdConversion::Calculator);
}
