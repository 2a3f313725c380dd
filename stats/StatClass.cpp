// StatClass entry points: argument checks, closed forms and the searches for each distribution's unknown.
#include "stats/StatClass.h"

#include <cmath>

namespace {

constexpr double kTolSum = 3.0 * 2.220446049250313e-16; // 3 eps, the allowance of p + q and x + y

// p + q may fall short of 1 (the smaller one is matched) but not exceed it.
bool sumTooLargeOneSided(double p, double q)
{
    const double sum = p + q;
    return std::fabs(((sum) - 0.5) - 0.5) > kTolSum && sum > 1.0;
}

bool sumOffTwoSided(double p, double q)
{
    return std::fabs(((p + q) - 0.5) - 0.5) > kTolSum;
}

// The searches drive (cum - p) / p, or (ccum - q) / q, to zero: dividing by the target keeps the
// function values near 1 around the root, so that the zero finder's products of differences do not
// underflow for a target of 1e-200. The root and the stopping rule on x are unchanged.
double searchScale(double target)
{
    return target > 1e-300 ? target : 1e-300;
}

} // namespace

StatClass::StatClass()
    : tol(1e-8), atol(1e-50), zero(1e-300), inf(1e300), one(1.0), tent4(1e4)
{
}

template <class Fn>
int32_t StatClass::runSearch(double& x, double small, double big, int32_t& qleft, int32_t& qhi, Fn fn)
{
    dstinv(small, big, 0.5, 0.5, 5.0, atol, tol);
    int32_t st = 0;
    double fx = 0.0;
    dinvr(st, x, fx, qleft, qhi);
    while (st == 1) {
        if (!fn(x, fx)) return 10;
        dinvr(st, x, fx, qleft, qhi);
    }
    return st;
}

template <class Fn>
int32_t StatClass::runZero(double& x, int32_t& qleft, int32_t& qhi, Fn fn)
{
    dstzr(0.0, 1.0, atol, tol);
    int32_t st = 0;
    double fx = 0.0, xlo = 0.0, xhi = 0.0;
    dzror(st, x, fx, xlo, xhi, qleft, qhi);
    while (st == 1) {
        fn(x, fx);
        dzror(st, x, fx, xlo, xhi, qleft, qhi);
    }
    // the end of the final interval with the smaller function value
    if (st == 0) x = xlo;
    return st;
}

void StatClass::cdff(int32_t& which, double& p, double& q, double& f, double& dfn, double& dfd,
                     int32_t& status, double& bound)
{
    status = 0;
    bound = 0.0;
    if (which < 1) { status = -1; bound = 1.0; return; }
    if (which > 4) { status = -1; bound = 4.0; return; }
    if (which != 1) {
        if (!(p >= 0.0 && p <= 1.0)) { status = -2; bound = p > 1.0 ? 1.0 : 0.0; return; }
        if (!(q > 0.0 && q <= 1.0)) { status = -3; bound = q > 1.0 ? 1.0 : 0.0; return; }
    }
    if (which != 2 && !(f >= 0.0)) { status = -4; bound = 0.0; return; }
    if (which != 3 && !(dfn > 0.0)) { status = -5; bound = 0.0; return; }
    if (which != 4 && !(dfd > 0.0)) { status = -6; bound = 0.0; return; }
    if (which == 1) {
        cumf(f, dfn, dfd, p, q);
        return;
    }
    const bool qporq = p <= q;
    const double fscale = searchScale(qporq ? p : q);
    auto target = [&](double cum, double ccum) { return (qporq ? cum - p : ccum - q) / fscale; };
    int32_t qleft = 0, qhi = 0, st = 0;
    double lo = 0.0, hi = inf;
    if (which == 2) {
        f = 5.0;
        st = runSearch(f, 0.0, inf, qleft, qhi, [&](double v, double& fx) {
            double cum, ccum;
            cumf(v, dfn, dfd, cum, ccum);
            fx = target(cum, ccum);
            return true;
        });
    } else if (which == 3) {
        dfn = 5.0;
        lo = 1.0;
        st = runSearch(dfn, 1.0, inf, qleft, qhi, [&](double v, double& fx) {
            double cum, ccum;
            cumf(f, v, dfd, cum, ccum);
            fx = target(cum, ccum);
            return true;
        });
    } else {
        dfd = 5.0;
        lo = 1.0;
        st = runSearch(dfd, 1.0, inf, qleft, qhi, [&](double v, double& fx) {
            double cum, ccum;
            cumf(f, dfn, v, cum, ccum);
            fx = target(cum, ccum);
            return true;
        });
    }
    if (st == -1) {
        if (qleft) { status = 1; bound = lo; }
        else { status = 2; bound = hi; }
    }
}

void StatClass::cdft(int32_t& which, double& p, double& q, double& t, double& df, int32_t& status,
                     double& bound)
{
    static constexpr double rtinf = 1e300, maxdf = 1e10;
    status = 0;
    bound = 0.0;
    if (which < 1) { status = -1; bound = 1.0; return; }
    if (which > 3) { status = -1; bound = 3.0; return; }
    if (which != 1) {
        if (!(p > 0.0 && p <= 1.0)) { status = -2; bound = p > 1.0 ? 1.0 : 0.0; return; }
        if (!(q > 0.0 && q <= 1.0)) { status = -3; bound = q > 1.0 ? 1.0 : 0.0; return; }
        if (sumTooLargeOneSided(p, q)) { status = 3; bound = 1.0; return; }
    }
    if (which != 3 && !(df > 0.0)) { status = -5; bound = 0.0; return; }
    if (which == 1) {
        cumt(t, df, p, q);
        return;
    }
    const bool qporq = p <= q;
    const double fscale = searchScale(qporq ? p : q);
    auto target = [&](double cum, double ccum) { return (qporq ? cum - p : ccum - q) / fscale; };
    int32_t qleft = 0, qhi = 0, st;
    if (which == 2) {
        t = dt1(p, q, df);
        st = runSearch(t, -rtinf, rtinf, qleft, qhi, [&](double v, double& fx) {
            double cum, ccum;
            cumt(v, df, cum, ccum);
            fx = target(cum, ccum);
            return true;
        });
        if (st == -1) {
            if (qleft) { status = 1; bound = -rtinf; }
            else { status = 2; bound = rtinf; }
        }
        return;
    }
    df = 5.0;
    st = runSearch(df, zero, maxdf, qleft, qhi, [&](double v, double& fx) {
        double cum, ccum;
        cumt(t, v, cum, ccum);
        fx = target(cum, ccum);
        return true;
    });
    if (st == -1) {
        if (qleft) { status = 1; bound = zero; }
        else { status = 2; bound = maxdf; }
    }
}

void StatClass::cdfchi(int32_t& which, double& p, double& q, double& x, double& df, int32_t& status,
                       double& bound)
{
    status = 0;
    bound = 0.0;
    if (which < 1) { status = -1; bound = 1.0; return; }
    if (which > 3) { status = -1; bound = 3.0; return; }
    if (which != 1) {
        if (!(p >= 0.0 && p <= 1.0)) { status = -2; bound = p > 1.0 ? 1.0 : 0.0; return; }
        if (!(q > 0.0 && q <= 1.0)) { status = -3; bound = q > 1.0 ? 1.0 : 0.0; return; }
    }
    if (which != 2 && !(x >= 0.0)) { status = -4; bound = 0.0; return; }
    if (which != 3 && !(df > 0.0)) { status = -5; bound = 0.0; return; }
    if (which != 1 && sumOffTwoSided(p, q)) { status = 3; bound = (p + q) < 0.0 ? 0.0 : 1.0; return; }
    if (which == 1) {
        cumchi(x, df, p, q);
        // a failed incomplete gamma ratio reports a lower tail of 2
        if (p > 1.5) { status = 10; bound = 0.0; }
        return;
    }
    const bool qporq = p <= q;
    const double porq = qporq ? p : q;
    int32_t qleft = 0, qhi = 0, st;
    if (which == 2) {
        x = 5.0;
        st = runSearch(x, 0.0, inf, qleft, qhi, [&](double v, double& fx) {
            double cum = 0.0, ccum = 0.0;
            cumchi(v, df, cum, ccum);
            const double raw = qporq ? cum - p : ccum - q;
            fx = raw / searchScale(porq);
            return !(raw + porq > 1.5);
        });
        if (st == 10) { status = 10; return; }
        if (st == -1) {
            if (qleft) { status = 1; bound = 0.0; }
            else { status = 2; bound = inf; }
        }
        return;
    }
    df = 5.0;
    st = runSearch(df, zero, inf, qleft, qhi, [&](double v, double& fx) {
        double cum = 0.0, ccum = 0.0;
        cumchi(x, v, cum, ccum);
        const double raw = qporq ? cum - p : ccum - q;
        fx = raw / searchScale(porq);
        return !(raw + porq > 1.5);
    });
    if (st == 10) { status = 10; return; }
    if (st == -1) {
        if (qleft) { status = 1; bound = zero; }
        else { status = 2; bound = inf; }
    }
}

void StatClass::cdfnor(int32_t& which, double& p, double& q, double& x, double& mean, double& sd,
                       int32_t& status, double& bound)
{
    status = 0;
    bound = 0.0;
    if (which < 1) { status = -1; bound = 1.0; return; }
    if (which > 4) { status = -1; bound = 4.0; return; }
    if (which != 1) {
        if (!(p > 0.0 && p <= 1.0)) { status = -2; bound = p > 1.0 ? 1.0 : 0.0; return; }
        if (!(q > 0.0 && q <= 1.0)) { status = -3; bound = q > 1.0 ? 1.0 : 0.0; return; }
        if (sumTooLargeOneSided(p, q)) { status = 3; bound = 1.0; return; }
    }
    if (which != 4 && !(sd > 0.0)) { status = -6; bound = 0.0; return; }
    if (which == 1) {
        const double z = (x - mean) / sd;
        cumnor(z, p, q);
        return;
    }
    const double z = dinvnr(p, q);
    if (which == 2) x = sd * z + mean;
    else if (which == 3) mean = x - sd * z;
    else sd = (x - mean) / z;
}

void StatClass::cdfbet(int32_t& which, double& p, double& q, double& x, double& y, double& a, double& b,
                       int32_t& status, double& bound)
{
    status = 0;
    bound = 0.0;
    if (which < 1) { status = -1; bound = 1.0; return; }
    if (which > 4) { status = -1; bound = 4.0; return; }
    if (which != 1) {
        if (!(p >= 0.0 && p <= 1.0)) { status = -2; bound = p > 1.0 ? 1.0 : 0.0; return; }
        if (!(q >= 0.0 && q <= 1.0)) { status = -3; bound = q > 1.0 ? 1.0 : 0.0; return; }
    }
    if (which != 2) {
        if (!(x >= 0.0 && x <= 1.0)) { status = -4; bound = x > 1.0 ? 1.0 : 0.0; return; }
        if (!(y >= 0.0 && y <= 1.0)) { status = -5; bound = y > 1.0 ? 1.0 : 0.0; return; }
    }
    if (which != 3 && !(a > 0.0)) { status = -6; bound = 0.0; return; }
    if (which != 4 && !(b > 0.0)) { status = -7; bound = 0.0; return; }
    if (which != 1 && sumOffTwoSided(p, q)) { status = 3; bound = (p + q) < 0.0 ? 0.0 : 1.0; return; }
    if (which != 2 && sumOffTwoSided(x, y)) { status = 4; bound = (x + y) < 0.0 ? 0.0 : 1.0; return; }
    if (which == 1) {
        cumbet(x, y, a, b, p, q);
        return;
    }
    const bool qporq = p <= q;
    int32_t qleft = 0, qhi = 0, st;
    if (which == 2) {
        // The search runs on x and matches the smaller tail; when the answer lies above 0.5 it
        // is refined on y, so that whichever of x and y is small keeps its relative accuracy.
        auto match = [&](double xx, double yy, double& fx) {
            double cum, ccum;
            cumbet(xx, yy, a, b, cum, ccum);
            fx = (qporq ? cum - p : ccum - q) / searchScale(qporq ? p : q);
        };
        st = runZero(x, qleft, qhi, [&](double v, double& fx) { match(v, one - v, fx); });
        y = one - x;
        if (st == 0 && x > 0.5) {
            const double xFirst = x;
            int32_t l2 = 0, h2 = 0;
            if (runZero(y, l2, h2, [&](double v, double& fx) { match(one - v, v, fx); }) == 0) {
                x = one - y;
            } else {
                x = xFirst;
                y = one - x;
            }
        }
        if (st == -1) {
            if (qleft) { status = 1; bound = 0.0; }
            else { status = 2; bound = 1.0; }
        }
        return;
    }
    double& unknown = (which == 3) ? a : b;
    unknown = 5.0;
    st = runSearch(unknown, zero, inf, qleft, qhi, [&](double v, double& fx) {
        double cum, ccum;
        if (which == 3) cumbet(x, y, v, b, cum, ccum);
        else cumbet(x, y, a, v, cum, ccum);
        fx = (qporq ? cum - p : ccum - q) / searchScale(qporq ? p : q);
        return true;
    });
    if (st == -1) {
        if (qleft) { status = 1; bound = zero; }
        else { status = 2; bound = inf; }
    }
}

void StatClass::cdfbin(int32_t& which, double& p, double& q, double& s, double& xn, double& pr, double& ompr,
                       int32_t& status, double& bound)
{
    status = 0;
    bound = 0.0;
    if (which < 1) { status = -1; bound = 1.0; return; }
    if (which > 4) { status = -1; bound = 4.0; return; }
    if (which != 1) {
        if (!(p >= 0.0 && p <= 1.0)) { status = -2; bound = p > 1.0 ? 1.0 : 0.0; return; }
        if (!(q >= 0.0 && q <= 1.0)) { status = -3; bound = q > 1.0 ? 1.0 : 0.0; return; }
    }
    if (which != 2) {
        if (!(s >= 0.0)) { status = -4; bound = 0.0; return; }
        if (which != 3 && s > xn) { status = -4; bound = xn; return; }
    }
    if (which != 3 && !(xn > 0.0)) { status = -5; bound = 0.0; return; }
    if (which != 4) {
        if (!(pr >= 0.0 && pr <= 1.0)) { status = -6; bound = pr > 1.0 ? 1.0 : 0.0; return; }
        if (!(ompr >= 0.0 && ompr <= 1.0)) { status = -7; bound = ompr > 1.0 ? 1.0 : 0.0; return; }
    }
    if (which != 1 && sumOffTwoSided(p, q)) { status = 3; bound = (p + q) < 0.0 ? 0.0 : 1.0; return; }
    if (which != 4 && sumOffTwoSided(pr, ompr)) { status = 4; bound = (pr + ompr) < 0.0 ? 0.0 : 1.0; return; }
    if (which == 1) {
        cumbin(s, xn, pr, ompr, p, q);
        return;
    }
    const bool qporq = p <= q;
    const double fscale = searchScale(qporq ? p : q);
    auto target = [&](double cum, double ccum) { return (qporq ? cum - p : ccum - q) / fscale; };
    int32_t qleft = 0, qhi = 0, st;
    if (which == 2) {
        s = 5.0;
        st = runSearch(s, 0.0, xn, qleft, qhi, [&](double v, double& fx) {
            double cum, ccum;
            cumbin(v, xn, pr, ompr, cum, ccum);
            fx = target(cum, ccum);
            return true;
        });
        if (st == -1) {
            if (qleft) { status = 1; bound = 0.0; }
            else { status = 2; bound = xn; }
        }
        return;
    }
    if (which == 3) {
        xn = 5.0;
        st = runSearch(xn, zero, inf, qleft, qhi, [&](double v, double& fx) {
            double cum, ccum;
            cumbin(s, v, pr, ompr, cum, ccum);
            fx = target(cum, ccum);
            return true;
        });
        if (st == -1) {
            if (qleft) { status = 1; bound = zero; }
            else { status = 2; bound = inf; }
        }
        return;
    }
    if (qporq) {
        st = runZero(pr, qleft, qhi, [&](double v, double& fx) {
            double cum, ccum;
            cumbin(s, xn, v, one - v, cum, ccum);
            fx = (cum - p) / searchScale(p);
        });
        ompr = one - pr;
    } else {
        st = runZero(ompr, qleft, qhi, [&](double v, double& fx) {
            double cum, ccum;
            cumbin(s, xn, one - v, v, cum, ccum);
            fx = (ccum - q) / searchScale(q);
        });
        pr = one - ompr;
    }
    if (st == -1) {
        if (qleft) { status = 1; bound = 0.0; }
        else { status = 2; bound = 1.0; }
    }
}

void StatClass::cdfchn(int32_t& which, double& p, double& q, double& x, double& df, double& pnonc,
                       int32_t& status, double& bound)
{
    (void)q;
    status = 0;
    bound = 0.0;
    if (which < 1) { status = -1; bound = 1.0; return; }
    if (which > 4) { status = -1; bound = 4.0; return; }
    if (which != 1 && !(p >= 0.0 && p <= one)) { status = -2; bound = p > one ? one : 0.0; return; }
    if (which != 2 && !(x >= 0.0)) { status = -4; bound = 0.0; return; }
    if (which != 3 && !(df > 0.0)) { status = -5; bound = 0.0; return; }
    if (which != 4 && !(pnonc >= 0.0)) { status = -6; bound = 0.0; return; }
    if (which == 1) {
        cumchn(x, df, pnonc, p, q);
        return;
    }
    // q is not read in the searches: only p is checked, so only p is matched.
    int32_t qleft = 0, qhi = 0, st;
    double lo, hi;
    double* unknown;
    if (which == 2) { unknown = &x; lo = 0.0; hi = inf; }
    else if (which == 3) { unknown = &df; lo = zero; hi = inf; }
    else { unknown = &pnonc; lo = 0.0; hi = tent4; }
    *unknown = 5.0;
    st = runSearch(*unknown, lo, hi, qleft, qhi, [&](double, double& fx) {
        double cum, ccum;
        cumchn(x, df, pnonc, cum, ccum);
        fx = (cum - p) / searchScale(p);
        return true;
    });
    if (st == -1) {
        if (qleft) { status = 1; bound = lo; }
        else { status = 2; bound = hi; }
    }
}

void StatClass::cdffnc(int32_t& which, double& p, double& q, double& f, double& dfn, double& dfd, double& phonc,
                       int32_t& status, double& bound)
{
    (void)q;
    status = 0;
    bound = 0.0;
    if (which < 1) { status = -1; bound = 1.0; return; }
    if (which > 5) { status = -1; bound = 5.0; return; }
    if (which != 1 && !(p >= 0.0 && p <= one)) { status = -2; bound = p > one ? one : 0.0; return; }
    if (which != 2 && !(f >= 0.0)) { status = -4; bound = 0.0; return; }
    if (which != 3 && !(dfn > 0.0)) { status = -5; bound = 0.0; return; }
    if (which != 4 && !(dfd > 0.0)) { status = -6; bound = 0.0; return; }
    if (which != 5 && !(phonc >= 0.0)) { status = -7; bound = 0.0; return; }
    if (which == 1) {
        cumfnc(f, dfn, dfd, phonc, p, q);
        return;
    }
    int32_t qleft = 0, qhi = 0, st;
    double lo, hi;
    double* unknown;
    if (which == 2) { unknown = &f; lo = 0.0; hi = inf; }
    else if (which == 3) { unknown = &dfn; lo = zero; hi = inf; }
    else if (which == 4) { unknown = &dfd; lo = zero; hi = inf; }
    else { unknown = &phonc; lo = 0.0; hi = tent4; }
    *unknown = 5.0;
    st = runSearch(*unknown, lo, hi, qleft, qhi, [&](double, double& fx) {
        double cum, ccum;
        cumfnc(f, dfn, dfd, phonc, cum, ccum);
        fx = (cum - p) / searchScale(p);
        return true;
    });
    if (st == -1) {
        if (qleft) { status = 1; bound = lo; }
        else { status = 2; bound = hi; }
    }
}

void StatClass::cdfgam(int32_t& which, double& p, double& q, double& x, double& shape, double& scale,
                       int32_t& status, double& bound)
{
    status = 0;
    bound = 0.0;
    if (which < 1) { status = -1; bound = 1.0; return; }
    if (which > 4) { status = -1; bound = 4.0; return; }
    if (which != 1) {
        if (!(p >= 0.0 && p <= 1.0)) { status = -2; bound = p > 1.0 ? 1.0 : 0.0; return; }
        if (!(q > 0.0 && q <= 1.0)) { status = -3; bound = q > 1.0 ? 1.0 : 0.0; return; }
    }
    if (which != 2 && !(x >= 0.0)) { status = -4; bound = 0.0; return; }
    if (which != 3 && !(shape > 0.0)) { status = -5; bound = 0.0; return; }
    if (which != 4 && !(scale > 0.0)) { status = -6; bound = 0.0; return; }
    if (which != 1 && sumTooLargeOneSided(p, q)) { status = 3; bound = 1.0; return; }
    if (which == 1) {
        cumgam(x * scale, shape, p, q);
        if (p > 1.5) { status = 10; bound = 0.0; }
        return;
    }
    if (which == 2 || which == 4) {
        double root = 0.0;
        int32_t ierr = 0;
        gaminv(shape, root, -1.0, p, q, ierr);
        if (ierr < 0) { status = 10; bound = 0.0; return; }
        if (which == 2) x = root / scale;
        else scale = root / x;
        return;
    }
    const bool qporq = p <= q;
    const double porq = qporq ? p : q;
    int32_t qleft = 0, qhi = 0;
    shape = 5.0;
    const double xscale = x * scale;
    const int32_t st = runSearch(shape, zero, inf, qleft, qhi, [&](double v, double& fx) {
        double cum = 0.0, ccum = 0.0;
        cumgam(xscale, v, cum, ccum);
        const double raw = qporq ? cum - p : ccum - q;
        fx = raw / searchScale(porq);
        return !(raw + porq > 1.5);
    });
    if (st == 10) { status = 10; return; }
    if (st == -1) {
        if (qleft) { status = 1; bound = zero; }
        else { status = 2; bound = inf; }
    }
}

void StatClass::cdfnbn(int32_t& which, double& p, double& q, double& s, double& xn, double& pr, double& ompr,
                       int32_t& status, double& bound)
{
    status = 0;
    bound = 0.0;
    if (which < 1) { status = -1; bound = 1.0; return; }
    if (which > 4) { status = -1; bound = 4.0; return; }
    if (which != 1) {
        if (!(p >= 0.0 && p <= 1.0)) { status = -2; bound = p > 1.0 ? 1.0 : 0.0; return; }
        if (!(q >= 0.0 && q <= 1.0)) { status = -3; bound = q > 1.0 ? 1.0 : 0.0; return; }
    }
    if (which != 2 && !(s >= 0.0)) { status = -4; bound = 0.0; return; }
    if (which != 3 && !(xn >= 0.0)) { status = -5; bound = 0.0; return; }
    if (which != 4) {
        if (!(pr >= 0.0 && pr <= 1.0)) { status = -6; bound = pr > 1.0 ? 1.0 : 0.0; return; }
        if (!(ompr >= 0.0 && ompr <= 1.0)) { status = -7; bound = ompr > 1.0 ? 1.0 : 0.0; return; }
    }
    if (which != 1 && sumTooLargeOneSided(p, q)) { status = 3; bound = 1.0; return; }
    if (which != 4 && sumTooLargeOneSided(pr, ompr)) { status = 4; bound = 1.0; return; }
    if (which == 1) {
        cumnbn(s, xn, pr, ompr, p, q);
        return;
    }
    const bool qporq = p <= q;
    const double fscale = searchScale(qporq ? p : q);
    auto target = [&](double cum, double ccum) { return (qporq ? cum - p : ccum - q) / fscale; };
    int32_t qleft = 0, qhi = 0, st;
    if (which == 2 || which == 3) {
        double& unknown = (which == 2) ? s : xn;
        unknown = 5.0;
        st = runSearch(unknown, 0.0, inf, qleft, qhi, [&](double, double& fx) {
            double cum, ccum;
            cumnbn(s, xn, pr, ompr, cum, ccum);
            fx = target(cum, ccum);
            return true;
        });
        if (st == -1) {
            if (qleft) { status = 1; bound = 0.0; }
            else { status = 2; bound = inf; }
        }
        return;
    }
    if (qporq) {
        st = runZero(pr, qleft, qhi, [&](double v, double& fx) {
            double cum, ccum;
            cumnbn(s, xn, v, one - v, cum, ccum);
            fx = (cum - p) / searchScale(p);
        });
        ompr = one - pr;
    } else {
        st = runZero(ompr, qleft, qhi, [&](double v, double& fx) {
            double cum, ccum;
            cumnbn(s, xn, one - v, v, cum, ccum);
            fx = (ccum - q) / searchScale(q);
        });
        pr = one - ompr;
    }
    if (st == -1) {
        if (qleft) { status = 1; bound = 0.0; }
        else { status = 2; bound = 1.0; }
    }
}

void StatClass::cdfpoi(int32_t& which, double& p, double& q, double& s, double& xlam, int32_t& status,
                       double& bound)
{
    status = 0;
    bound = 0.0;
    if (which < 1) { status = -1; bound = 1.0; return; }
    if (which > 3) { status = -1; bound = 3.0; return; }
    if (which != 1) {
        if (!(p >= 0.0 && p <= 1.0)) { status = -2; bound = p > 1.0 ? 1.0 : 0.0; return; }
        if (!(q > 0.0 && q <= 1.0)) { status = -3; bound = q > 1.0 ? 1.0 : 0.0; return; }
    }
    if (which != 2 && !(s >= 0.0)) { status = -4; bound = 0.0; return; }
    if (which != 3 && !(xlam >= 0.0)) { status = -5; bound = 0.0; return; }
    if (which != 1 && sumTooLargeOneSided(p, q)) { status = 3; bound = 1.0; return; }
    if (which == 1) {
        cumpoi(s, xlam, p, q);
        return;
    }
    const bool qporq = p <= q;
    int32_t qleft = 0, qhi = 0;
    double& unknown = (which == 2) ? s : xlam;
    unknown = 5.0;
    const int32_t st = runSearch(unknown, 0.0, inf, qleft, qhi, [&](double, double& fx) {
        double cum, ccum;
        cumpoi(s, xlam, cum, ccum);
        fx = (qporq ? cum - p : ccum - q) / searchScale(qporq ? p : q);
        return true;
    });
    if (st == -1) {
        if (qleft) { status = 1; bound = 0.0; }
        else { status = 2; bound = inf; }
    }
}
