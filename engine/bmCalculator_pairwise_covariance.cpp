// bmCalculator: covariance of the comparison model's coefficient summary, from a down-weighted refit in segment form with the bendmarks held fixed.
#include <cmath>

#include "engine/bmCalculator.h"
#include "foundation/BmCallpath.h"
#include "results/bmTable.h"

// Refits the stacked design by weighted least squares for the bendmarks in taus, with an intercept
// and a slope for each segment, then carries the coefficient covariance over to the longer summary
// that also holds the slope changes. One pass over the observations builds both the segment
// columns and the weights; WLSWPr and WLS reduce them to an inverse, an error sum and a rank, and
// J maps the scaled inverse into C. FindGridPointsComp must have filled gpmX0, whose column c
// supplies x.
double bmCalculator::BendMkSEsComp(int32_t k, const ColumnVector& taus, Matrix& C, bmTable* pModel)
try {
    RequireObservations("BendMkSEsComp");
    if (!gpmX0) BmException::Generate("The comparison design is not set up.", "bmCalculator");
    const int32_t n = gwNObs;
    const int32_t c = gwNBaseParam;
    const int32_t p = c + 2 * k;
    const int32_t S = k + 1;
    const Matrix& D = *gpmX0;
    const double dn = static_cast<double>(n);
    // Observations within h of a bendmark are down-weighted in proportion to
    // their distance: their position is as uncertain as the bendmark's.
    const double h = 0.5 * 0.117 * dn * std::pow(std::log(std::log(dn)), 0.6) / std::sqrt(dn);
    ColumnVector w(n);
    w = 1.0;
    Matrix G(n, p + 2);
    G = 0.0;
    const int32_t perGroup = c > 1 ? n / (c - 1) : n;
    for (int32_t i = 1; i <= n; ++i) {
        const double x = D(i, c);
        for (int32_t s = 1; s <= S; ++s) {
            double ind = 0.0;
            // With k = 0, taus holds nothing to read. Elsewhere an observation lying exactly on a
            // bendmark counts as part of the segment to its left.
            if (S == 1)
                ind = 1.0;
            else if (s == 1)
                ind = taus(1) >= x ? 1.0 : 0.0;
            else if (s == S)
                ind = x > taus(k) ? 1.0 : 0.0;
            else
                ind = (x > taus(s - 1) && taus(s) >= x) ? 1.0 : 0.0;
            if (s == 1) {
                const int32_t grp = perGroup > 0 ? (i - 1) / perGroup + 1 : 1;
                // This column is 1 in every segment of the later group, so it acts as one shift of
                // the whole line, not as a separate first-segment intercept.
                if (grp != 1) G(i, grp) = 1.0;
                G(i, 1) = ind;
            } else {
                G(i, c - 2 + s) = ind;
            }
            G(i, c - 2 + S + s) = ind * x;
            if (s <= k) {
                const double u = std::fabs(x - taus(s)) / h;
                // For n = 100, h is about 0.75: an observation 0.3 from a bendmark gets weight
                // 0.4, one on it gets 0. If two bendmarks are within h, the later one sets the
                // weight.
                if (u < 1.0) w(i) = u;
            }
        }
    }
    SymmetricMatrix XWX;
    Matrix XWY;
    ColumnVector yWy;
    WLSWPr(w, G, XWX, XWY, yWy);
    SymmetricMatrix XWXp(p);
    for (int32_t a = 1; a <= p; ++a)
        for (int32_t b = 1; b <= a; ++b) XWXp(a, b) = XWX(a, b);
    const Matrix XWYp = XWY.SubMatrix(1, p, 1, 1);
    Matrix inv;
    ColumnVector theta, sse(1);
    int32_t rank = 0;
    WLS(1, XWYp, XWXp, inv, yWy, theta, sse, rank);
    pModel->SetGInv(static_cast<int16_t>(rank < p ? 1 : 0));
    double sumW = 0.0;
    for (int32_t i = 1; i <= n; ++i) sumW += w(i);
    // The weights are summed in place of n, so the result can be fractional.
    const double dfe = sumW - rank;
    const double sigma2 = dfe > 0.0 ? sse(1) / dfe : 0.0;
    const Matrix V = sigma2 * inv;
    const int32_t L = c + 3 * k;
    Matrix J(L, p);
    J = 0.0;
    for (int32_t r = 1; r <= p; ++r) J(r, r) = 1.0;
    for (int32_t j = 1; j <= k; ++j) {
        // The last k rows are slope j + 1 minus slope j. With c = 2 and k = 1, row 5 is
        // coefficient 4 minus coefficient 3.
        J(p + j, c + k + j) = 1.0;
        J(p + j, c + k + j - 1) = -1.0;
    }
    C = J * V * J.t();
    for (int32_t r = 1; r <= L; ++r) {
        bool drop = false;
        // A slope change built on a coefficient without variance would show only the other slope's
        // variance, so its row and column are cleared.
        for (int32_t j = 1; j <= p && !drop; ++j)
            if (V(j, j) == 0.0 && J(r, j) != 0.0) drop = true;
        if (!drop) continue;
        for (int32_t m = 1; m <= L; ++m) {
            C(r, m) = 0.0;
            C(m, r) = 0.0;
        }
    }
    return dfe;
} catch (...) {
    // A BmException has always passed through this step without an entry.
    BmRethrowWithCallpath(kBmCallpathUnchanged, {"BendMkSEsComp()", "bmCalculator", BmStdConversion::Calculator});
}
