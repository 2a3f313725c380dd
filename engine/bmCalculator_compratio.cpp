// bmCalculator: the comparability-ratio model: residuals, the ratio's interval and the back-scaled graph; the interval service of the output-file handler.
#include <cmath>
#include <vector>

#include "engine/bmCalculator.h"
#include "engine/bmEngineServices.h"
#include "foundation/BmCallpath.h"
#include "engine/detail/bmSegmentWalk.h"
#include "results/bmComparabilityRatioInterval.h"
#include "results/bmTable.h"
#include "session/bmSession.h"
#include "stats/CommonMath.h"

using bm_engine_detail::SegmentWalk;

// Handles a regression with a jump whose size is a known ratio: it computes fitted values and
// weighted residuals, tests the ratio against 1, and turns a fitted model back into a graph on the
// original scale. The residual step fills row k + 1 of the fitted matrix, and the graph step reads
// that same row, so it has to run afterwards. Both follow the line segments in observation order
// with a SegmentWalk. The interval calculation needs no observations and is also offered to other
// code through a registered service object.
void bmCalculator::Calculate_Resids_Comp_Ratio(int32_t k, const Matrix& A, const ColumnVector& pcvParam,
                                               const ColumnVector& pcvBMs, Matrix& fitted, Matrix& resid)
try {
    RequireObservations("Calculate_Resids_Comp_Ratio");
    const int32_t n = gwNObs;
    const Matrix& X = *gpmX;
    // One extra element lets r use the same 1-based index as the matrices; r[0] is not read.
    std::vector<double> r(static_cast<size_t>(n) + 1);
    SegmentWalk walk(pcvParam, pcvBMs, k, X(1, 2));
    for (int32_t i = 1; i <= n; ++i) {
        // The walk has to reach the segment of this x before Line evaluates it.
        walk.Advance(X(i, 2));
        const double f = walk.Line(X(i, 2));
        fitted(k + 1, i) = f;
        r[static_cast<size_t>(i)] = (*gpmY)(i, 1) - f;
    }
    // Without autocorrelation only the diagonal of A is used, which takes n products in place of
    // the n * n of the full product below.
    if (SessionInt(bmSession::AUTOCORRELATION) == bmSession::AUTOCORR_NONE) {
        for (int32_t i = 1; i <= n; ++i) resid(k + 1, i) = A(i, i) * r[static_cast<size_t>(i)];
    } else {
        for (int32_t i = 1; i <= n; ++i) {
            double v = 0.0;
            for (int32_t j = 1; j <= n; ++j) v += A(i, j) * r[static_cast<size_t>(j)];
            resid(k + 1, i) = v;
        }
    }
} catch (...) {
    BmRethrowWithCallpath("Calculate_Resids_Comp_Ratio()", "bmCalculator", BmStdConversion::Calculator);
}

// Tests the ratio against 1 with a normal approximation and fills seven values, with kMissing
// where one cannot be computed. For a ratio of 1.2, variance 0.01 and alpha 0.05, se is 0.1, z is
// 2, p about 0.0455 and the limits about 1.004 and 1.396, so the flag is 1.
void bmCalculator::Calculate_Comparability_Ratio_CI(ColumnVector& out, double dCR, double dVariance, double dAlpha)
try {
    out.ReSize(7);
    // A zero, negative or NaN variance gives se = 0, which leaves z, p and both limits at kMissing
    // and the flag at 0.
    const double se = dVariance > 0.0 ? std::sqrt(dVariance) : 0.0;
    double z = kMissing, p = kMissing;
    if (se != 0.0) {
        z = (dCR - 1.0) / se;
        p = 2.0 * (1.0 - CommonMath::normalCDF(std::fabs(z), 0.0, 1.0));
    }
    double lower = kMissing, upper = kMissing, flag = 0.0;
    // An alpha outside the open range 0 to 1 suppresses only the limits and the flag; z and p do
    // not depend on it.
    if (dAlpha > 0.0 && dAlpha < 1.0 && se > 0.0) {
        const double q = CommonMath::normalQuantile(1.0 - dAlpha / 2.0, 0.0, 1.0);
        lower = dCR - q * se;
        upper = dCR + q * se;
        // The flag is set only when the interval lies wholly on one side of 1; a limit equal to 1
        // leaves it 0.
        flag = (upper < 1.0 || lower > 1.0) ? 1.0 : 0.0;
    }
    out(1) = dCR;
    out(2) = se;
    out(3) = z;
    out(4) = p;
    out(5) = lower;
    out(6) = upper;
    out(7) = flag;
} catch (...) {
    BmRethrowWithCallpath("Calculate_Comparability_Ratio_CI()", "bmCalculator", BmStdConversion::Calculator);
}

// Builds the graph rows (x, observed, fitted, standard error) on the original x axis. Values
// before the jump are divided by CR, and later ones keep their scale. Extra rows mark bendmarks
// between observations and both ends of the jump, so the graph can have more than n rows.
void bmCalculator::Calculate_Comp_Ratio(int32_t k, int32_t xRescale, const ColumnVector& /*pcvParam*/,
                                        const ColumnVector& /*pcvBMs*/, const Matrix& fitted, bmTable& table,
                                        double dJumpShifted)
try {
    RequireObservations("Calculate_Comp_Ratio");
    const int32_t n = gwNObs;
    const Matrix& X = *gpmX;
    const Matrix& Y = *gpmY;
    const Matrix& SE = *gpmSE;
    const bool bLog = SessionBool(bmSession::LOG_LINEAR);
    const double J = SessionDouble(bmSession::JUMP_LOCATION);
    const double CR = SessionDouble(bmSession::COMPARABILITY_RATIO);
    const double v = SessionDouble(bmSession::CR_VARIANCE);
    const double rcp = 1.0 / CR;
    auto scale = [bLog](double d) { return bLog ? std::exp(d) : d; };
    // The counter covers one call only: it counts the standard errors that could not be scaled
    // back.
    glMissingCompRatioSE = 0;

    // Segments and bendmarks are read by index up to k and k - 1 below, so a smaller table has to
    // be refused here.
    if (table.GetNumLineSegments() < k + 1 || table.GetNumBendmarks() < k)
        BmException::Generatef("The model of %d bendmarks holds %d segments and %d bendmarks.", "bmCalculator",
                               static_cast<int>(k), table.GetNumLineSegments(), table.GetNumBendmarks());
    // The table's own segments, moved to the shifted axis.
    ColumnVector param(2 * k + 2), bms(k);
    for (int32_t s = 0; s <= k; ++s) {
        const bmLineSegment& seg = table.GetLineSegment(s);
        const double b = seg.GetSlope().GetBHat();
        // Replacing x by x' + xRescale in a + b * x moves b * xRescale into the intercept. With a
        // = 2, b = 0.5 and a shift of 2000 the new intercept is 1002, and x' = 5 gives 1004.5, as
        // x = 2005 did. Slopes do not change; they follow the k + 1 intercepts in param.
        param(s + 1) = seg.GetIntercept().GetBHat() + b * xRescale;
        param(k + 2 + s) = b;
    }
    for (int32_t s = 1; s <= k; ++s) bms(s) = table.GetBendmark(s - 1).GetValue() - xRescale;

    SegmentWalk walk(param, bms, k, X(1, 2));
    // The fitted level at the jump on the later scale; dividing it by CR gives the level just
    // before the jump.
    const double vL = scale(walk.LineOf(walk.SegmentAt(dJumpShifted), dJumpShifted));
    std::vector<double> rows;
    bool passed = false;
    for (int32_t i = 1; i <= n; ++i) {
        const double x = X(i, 2);
        const double se = SE(i, 1);
        std::vector<double> bmRows;
        walk.Advance(x, [&](double t, int32_t seg) {
            // A bendmark that coincides with an observation or with the jump gets no row here,
            // because that point has rows of its own.
            if (x > t && t != dJumpShifted) {
                double m = scale(walk.LineOf(seg, t));
                if (t < dJumpShifted) m *= rcp;
                bmRows.insert(bmRows.end(), {t + xRescale, kGraphNone, m, se});
            }
        });
        const double xu = x + xRescale;
        const double y = scale(Y(i, 1));
        const double f = scale(fitted(k + 1, i));
        // The jump lies between two observations, or before the first one. Its two rows go between
        // the bendmarks below J and the rest, which keeps x in order. With vL = 10 and CR = 1.25
        // the fitted line steps from 8 to 10 at J.
        if (xu > J && !passed) {
            for (size_t b = 0; b < bmRows.size(); b += 4)
                if (bmRows[b] < J) rows.insert(rows.end(), bmRows.begin() + static_cast<long>(b), bmRows.begin() + static_cast<long>(b) + 4);
            rows.insert(rows.end(), {J, kGraphNone, vL / CR, kGraphNone, J, kGraphNone, vL, kGraphNone});
            for (size_t b = 0; b < bmRows.size(); b += 4)
                if (!(bmRows[b] < J)) rows.insert(rows.end(), bmRows.begin() + static_cast<long>(b), bmRows.begin() + static_cast<long>(b) + 4);
            rows.insert(rows.end(), {xu, y, f, se});
            passed = true;
            continue;
        }
        rows.insert(rows.end(), bmRows.begin(), bmRows.end());
        if (xu <= J) {
            // Var(CR y) = (CR^2 + v) Var(y) + y^2 v, undone for the series before the location.
            double se0 = se;
            if (se != kMissing) {
                const double yr = xu < J ? y / CR : y * rcp;
                // With CR = 2, v = 0.01, y = 10 and se = 1, yr is 5 and the radicand is (1 - 0.25)
                // / 4.01, so se0 is about 0.43. When yr * yr * v exceeds se * se no real root
                // exists; the point stays in the graph without a standard error and is counted.
                const double radicand = (se * se - yr * yr * v) / (CR * CR + v);
                if (radicand >= 0.0) {
                    se0 = std::sqrt(radicand);
                } else {
                    se0 = kGraphNone;
                    ++glMissingCompRatioSE;
                }
            }
            if (xu < J) {
                rows.insert(rows.end(), {xu, y / CR, f / CR, se0});
            } else {
                // An observation exactly at J belongs to the earlier series, so it is scaled back
                // and then followed by the upper end of the jump. Setting passed keeps the next
                // observation from adding the jump again.
                rows.insert(rows.end(), {xu, y * rcp, f / CR, se0, xu, kGraphNone, vL, kGraphNone});
                passed = true;
            }
        } else {
            rows.insert(rows.end(), {xu, y, f, se});
        }
    }
    Matrix graph(static_cast<int32_t>(rows.size() / 4), 4);
    // Each insertion adds whole groups of four, so the flat vector loads row by row into the four
    // columns.
    if (!rows.empty()) graph << rows.data();
    table.SetGraphMatrix(graph);
} catch (...) {
    BmRethrowWithCallpath("Calculate_Comp_Ratio()", "bmCalculator", BmStdConversion::Calculator);
}

namespace {

// Stateless adapter that forwards to the static calculation. It takes a pointer where that takes a
// reference, so null is refused before it is dereferenced.
class EngineComparabilityRatioInterval final : public bmComparabilityRatioInterval {
public:
    void Calculate_Comparability_Ratio_CI(const bmSession& /*session*/, ColumnVector* pOut, double dRatio,
                                          double dVariance, double dAlpha) const override
    {
        if (pOut == nullptr) BmException::Generate("Null vector passed to Calculate_Comparability_Ratio_CI.", "bmCalculator");
        bmCalculator::Calculate_Comparability_Ratio_CI(*pOut, dRatio, dVariance, dAlpha);
    }
};

// Static storage keeps the registered address valid after bmRegisterEngineServices returns.
const EngineComparabilityRatioInterval g_interval;

}  // namespace

const bmComparabilityRatioInterval& bmEngineComparabilityRatioInterval() { return g_interval; }

void bmRegisterEngineServices() { bmRegisterComparabilityRatioInterval(&g_interval); }
