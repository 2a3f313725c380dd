// StatClass root finders: the bracketing search and the zero finder, reverse communication with state in the object.
#include "stats/StatClass.h"

#include <cmath>

// Finds where a monotone function crosses zero by reverse communication: a return with status 1
// asks the caller to evaluate the function at x and call again with the value in fx. dstinv must
// store limits and tolerances before dinvr, as dstzr must before dzror, and the first call passes
// status 0. E0000 evaluates both limits and the caller's start value, steps outward until the sign
// changes, then has E0001 narrow that bracket. Progress is kept in searchState and zeroState, so
// one object can run one search at a time, and a dinvr search overwrites what dstzr stored. Status
// ends at 0 for an answer or -1 for failure.
void StatClass::dinvr(int32_t& status, double& x, double& fx, int32_t& qleft, int32_t& qhi)
{
    double dummy = 0.0;
    double d2 = 0.0, d3 = 0.0, d4 = 0.0, d5 = 0.0, d6 = 0.0, d7 = 0.0;
    E0000(0, status, x, fx, qleft, qhi, dummy, d2, d3, d4, d5, d6, d7);
}

void StatClass::dstinv(double small, double big, double absstp, double relstp, double stpmul, double abstol,
                       double reltol)
{
    int32_t status = 0, qleft = 0, qhi = 0;
    double x = 0.0, fx = 0.0;
    // E0000 takes these in alphabetical order, not in dstinv's. They are all doubles, so the
    // compiler would not notice a swapped pair.
    E0000(1, status, x, fx, qleft, qhi, absstp, abstol, big, relstp, reltol, small, stpmul);
}

void StatClass::dzror(int32_t& status, double& x, double& fx, double& xlo, double& xhi, int32_t& qleft,
                      int32_t& qhi)
{
    double d1 = 0.0, d2 = 0.0, d3 = 0.0, d4 = 0.0;
    E0001(0, status, x, fx, xlo, xhi, qleft, qhi, d1, d2, d3, d4);
}

void StatClass::dstzr(double xlo, double xhi, double abstol, double reltol)
{
    int32_t status = 0, qleft = 0, qhi = 0;
    double x = 0.0, fx = 0.0, lo = 0.0, hi = 0.0;
    // The upper bound goes before the lower one here, the opposite of dstzr's own parameters.
    E0001(1, status, x, fx, lo, hi, qleft, qhi, abstol, reltol, xhi, xlo);
}

void StatClass::E0000(int32_t entry, int32_t& status, double& x, double& fx, int32_t& qleft, int32_t& qhi,
                      double& absstp, double& abstol, double& big, double& relstp, double& reltol,
                      double& small, double& stpmul)
{
    SearchState& s = searchState;
    if (entry == 1) {
        s.small = small;
        s.big = big;
        s.absstp = absstp;
        s.relstp = relstp;
        s.stpmul = stpmul;
        s.abstol = abstol;
        s.reltol = reltol;
        return;
    }
    if (entry != 0) return;

    // A continuation call without a saved resume point is taken as a fresh start.
    int32_t at = (status > 0) ? s.resume : 0;
    bool bracketStart = false;
    switch (at) {
    case 1:
        s.fsmall = fx;
        x = s.big;
        s.resume = 2;
        status = 1;
        return;
    case 2:
        s.fbig = fx;
        // The two end values fix the direction of the function. If both lie on one side of zero
        // there is no crossing in range: an increasing function with fsmall > 0 has its zero below
        // small, reported as qleft = 1 and qhi = 1.
        s.qincr = s.fbig > s.fsmall;
        if (s.qincr) {
            if (s.fsmall > 0.0) { status = -1; qleft = 1; qhi = 1; s.resume = 0; return; }
            if (s.fbig < 0.0) { status = -1; qleft = 0; qhi = 0; s.resume = 0; return; }
        } else {
            if (s.fsmall < 0.0) { status = -1; qleft = 1; qhi = 0; s.resume = 0; return; }
            if (s.fbig > 0.0) { status = -1; qleft = 0; qhi = 1; s.resume = 0; return; }
        }
        x = s.xsave;
        s.step = std::fmax(s.absstp, s.relstp * std::fabs(x));
        s.resume = 3;
        status = 1;
        return;
    case 3:
        s.yy = fx;
        if (s.yy == 0.0) {
            status = 0;
            s.qok = 1;
            s.resume = 0;
            return;
        }
        // The zero lies above the start value when an increasing function is still negative there,
        // or a decreasing one still positive.
        s.qup = (s.qincr && s.yy < 0.0) || (!s.qincr && s.yy > 0.0);
        if (s.qup) {
            s.xlb = s.xsave;
            s.xub = std::fmin(s.xlb + s.step, s.big);
            x = s.xub;
            s.resume = 4;
        } else {
            s.xub = s.xsave;
            s.xlb = std::fmax(s.xub - s.step, s.small);
            x = s.xlb;
            s.resume = 5;
        }
        status = 1;
        return;
    case 4:
        s.yy = fx;
        s.qbdd = (s.qincr && s.yy >= 0.0) || (!s.qincr && s.yy <= 0.0);
        s.qlim = s.xub >= s.big;
        s.qcond = s.qbdd || s.qlim;
        if (!s.qcond) {
            // Each miss widens the step and moves the lower end up to the last point, so the
            // bracket spans just the final step. From 1 with step 0.5 and stpmul 5 the points are
            // 1.5, 4 and 16.5, cut off at big. resume stays 4, so the next value comes back to
            // this case.
            s.step = s.stpmul * s.step;
            s.xlb = s.xub;
            s.xub = std::fmin(s.xlb + s.step, s.big);
            x = s.xub;
            status = 1;
            return;
        }
        if (s.qlim && !s.qbdd) {
            status = -1;
            qleft = 0;
            qhi = !s.qincr;
            x = s.big;
            s.resume = 0;
            return;
        }
        bracketStart = true;
        break;
    case 5:
        s.yy = fx;
        // Mirror image of case 4, moving down towards small; a value of exactly zero counts as
        // bracketed.
        s.qbdd = (s.qincr && s.yy <= 0.0) || (!s.qincr && s.yy >= 0.0);
        s.qlim = s.xlb <= s.small;
        s.qcond = s.qbdd || s.qlim;
        if (!s.qcond) {
            s.step = s.stpmul * s.step;
            s.xub = s.xlb;
            s.xlb = std::fmax(s.xub - s.step, s.small);
            x = s.xlb;
            status = 1;
            return;
        }
        if (s.qlim && !s.qbdd) {
            status = -1;
            qleft = 1;
            qhi = s.qincr;
            x = s.small;
            s.resume = 0;
            return;
        }
        bracketStart = true;
        break;
    case 6:
        break;
    default:
        // Start of a search: evaluate both ends, then the caller's start value.
        s.qcond = !(s.small <= x && x <= s.big);
        s.qok = 0;
        // x is about to carry the request for small, so the caller's start value has to be saved
        // until both ends are known.
        s.xsave = x;
        x = s.small;
        s.resume = 1;
        status = 1;
        return;
    }

    // The zero lies in [xlb, xub]: hand the bracket to the zero finder and relay its requests.
    int32_t zstatus = 1;
    if (bracketStart) {
        double lo = s.xlb, hi = s.xub, at1 = s.abstol, rt1 = s.reltol;
        int32_t dq = 0;
        double dx = 0.0, dfx = 0.0, dlo = 0.0, dhi = 0.0;
        E0001(1, dq, dx, dfx, dlo, dhi, s.qdum1, s.qdum2, at1, rt1, hi, lo);
        // zstatus 0 makes the call below start afresh with the bracket just stored; in case 6 it
        // stays 1 and E0001 resumes with fx.
        zstatus = 0;
    }
    double d1 = 0.0, d2 = 0.0, d3 = 0.0, d4 = 0.0;
    // xlo and xhi are kept in the search state because E0001 reads xhi back on its second call.
    E0001(0, zstatus, x, fx, s.xlo, s.xhi, s.qdum1, s.qdum2, d1, d2, d3, d4);
    if (zstatus == 1) {
        s.resume = 6;
        status = 1;
        return;
    }
    // A zero finder that ended without a sign change still yields an answer here.
    x = s.xlo;
    status = 0;
    s.resume = 0;
}

void StatClass::E0001(int32_t entry, int32_t& status, double& x, double& fx, double& xlo, double& xhi,
                      int32_t& qleft, int32_t& qhi, double& abstol, double& reltol, double& xhiBound,
                      double& xloBound)
{
    ZeroState& z = zeroState;
    if (entry == 1) {
        z.abstol = abstol;
        z.reltol = reltol;
        z.xxhi = xhiBound;
        z.xxlo = xloBound;
        return;
    }
    if (entry != 0) return;

    const int32_t at = (status > 0) ? z.resume : 0;
    switch (at) {
    case 1:
        z.fb = fx;
        xlo = xhi;
        z.a = x = xlo;
        z.resume = 2;
        status = 1;
        return;
    case 2:
        // Equal signs at both ends mean no bracket. qleft marks the lower end as the one nearer
        // zero: with -1 there and -3 at the upper end, qleft is 1 and qhi 0.
        if (z.fb < 0.0 && fx < 0.0) {
            status = -1;
            qleft = fx < z.fb;
            qhi = 0;
            z.resume = 0;
            return;
        }
        if (z.fb > 0.0 && fx > 0.0) {
            status = -1;
            qleft = fx > z.fb;
            qhi = 1;
            z.resume = 0;
            return;
        }
        z.fa = fx;
        z.first = 1;
        z.c = z.a;
        z.fc = z.fa;
        z.ext = 0;
        break;
    case 3:
        z.fb = fx;
        // If the new point has the sign of fc, the previous point a becomes the far end of the
        // bracket. Otherwise the far end stood still, and ext counts such steps in a row unless
        // the step was a bisection.
        if (z.fc * z.fb >= 0.0) {
            z.c = z.a;
            z.fc = z.fa;
            z.ext = 0;
        } else if (z.w == z.mb) {
            z.ext = 0;
        } else {
            z.ext += 1;
        }
        break;
    default:
        xlo = z.xxlo;
        xhi = z.xxhi;
        z.b = x = xlo;
        z.resume = 1;
        status = 1;
        return;
    }

    // Keep b the point with the smaller function value and c on the other side of the zero.
    if (std::fabs(z.fc) < std::fabs(z.fb)) {
        if (z.c != z.a) {
            z.d = z.a;
            z.fd = z.fa;
        }
        z.a = z.b;
        z.fa = z.fb;
        xlo = z.c;
        z.b = z.c;
        z.fb = z.fc;
        z.c = z.a;
        z.fc = z.fa;
    }
    z.curtol = 0.5 * std::fmax(z.abstol, z.reltol * std::fabs(xlo));
    z.m = (z.c + z.b) * 0.5;
    z.mb = z.m - z.b;
    // Written as a negation so that a NaN width also ends the iteration.
    if (!(std::fabs(z.mb) > z.curtol)) {
        xhi = z.c;
        z.qrzero = (z.fc >= 0.0 && z.fb <= 0.0) || (z.fc < 0.0 && z.fb >= 0.0);
        status = z.qrzero ? 0 : -1;
        z.resume = 0;
        return;
    }
    // When the far end has not moved for more than three interpolated steps, the interval is
    // halved; at exactly three the step is doubled first.
    if (z.ext > 3) {
        z.w = z.mb;
    } else {
        z.curtol = fifdsign(z.curtol, z.mb);
        // p / q is the step from b, by the secant at first and later by interpolation through a
        // third point d. For x^2 - 2 on [0, 4], b = 0 and a = 4 give p = 8, q = 16 and a step of
        // 0.5, short of the midpoint step 2, so it is taken.
        z.p = (z.b - z.a) * z.fb;
        if (z.first) {
            z.q = z.fa - z.fb;
            z.first = 0;
        } else {
            z.fdb = (z.fd - z.fb) / (z.d - z.b);
            z.fda = (z.fd - z.fa) / (z.d - z.a);
            z.p = z.fda * z.p;
            z.q = z.fdb * z.fa - z.fda * z.fb;
        }
        if (z.p < 0.0) {
            z.p = -z.p;
            z.q = -z.q;
        }
        if (z.ext == 3) z.p *= 2.0;
        if (z.p == 0.0 || z.p <= z.q * z.curtol) z.w = z.curtol;
        else if (z.p < z.mb * z.q) z.w = z.p / z.q;
        else z.w = z.mb;
    }
    z.d = z.a;
    z.fd = z.fa;
    z.a = z.b;
    z.fa = z.fb;
    z.b = z.b + z.w;
    xlo = z.b;
    x = xlo;
    z.resume = 3;
    status = 1;
}
