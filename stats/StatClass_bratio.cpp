// StatClass incomplete beta ratio: the method selection and its series, fraction and asymptotic companions.
#include "stats/StatClass.h"

#include <cmath>

namespace {

constexpr double kEps = 2.220446049250313e-16;    // 2^-52
// Below this argument exp leaves the range of normal doubles. fpser gives up with 0 there, and bup
// takes its integer part, 708, as the largest scaling exponent.
constexpr double kExpArgLow = -708.3893345680835; // 0.99999 * (-1022) * ln 2

// Stirling remainder coefficients shared by algdiv and bcorr.
constexpr double kC0 = .833333333333333e-01, kC1 = -.277777777760991e-02, kC2 = .793650666825390e-03,
                 kC3 = -.595202931351870e-03, kC4 = .837308034031215e-03, kC5 = -.165322962780713e-02;

} // namespace

// Ties and values that are not a number yield b; fifdmax1 yields a in the same cases, so the pair
// together still returns both inputs.
double StatClass::fifdmin1(double a, double b)
{
    return a < b ? a : b;
}

double StatClass::fifdmax1(double a, double b)
{
    return a < b ? b : a;
}

// Returns ln(1 + a) for a > -1. Callers pass a small a here because forming 1 + a first would
// round away its low digits.
double StatClass::alnrel(double a)
{
    static constexpr double p1 = -.129418923021993e+01, p2 = .405303492862024e+00, p3 = -.178874546012214e-01,
                            q1 = -.162752256355323e+01, q2 = .747811014037616e+00, q3 = -.845104217945565e-01;
    if (std::fabs(a) <= 0.375) {
        // ln(1 + a) equals 2 atanh(t), so the fraction only has to fit atanh(t)/t = 1 + t^2/3 +
        // ...; indeed p1 - q1 = 0.3333.
        const double t = a / (a + 2.0);
        const double t2 = t * t;
        const double w = (((p3 * t2 + p2) * t2 + p1) * t2 + 1.0) / (((q3 * t2 + q2) * t2 + q1) * t2 + 1.0);
        return 2.0 * t * w;
    }
    const double x = 1.0 + a;
    return std::log(x);
}

// Returns ln(Gamma(b) / Gamma(a + b)) and needs b >= 8, since the Stirling remainder is a
// truncated series in 1/b^2. Subtracting two separate log-gammas would cancel badly for large b
// and small a.
double StatClass::algdiv(double a, double b)
{
    double h, c, x, d;
    // Both branches give c = a/(a+b), x = b/(a+b) and d = a + b - 0.5; dividing the smaller
    // argument by the larger keeps h at most 1.
    if (a > b) {
        h = b / a;
        c = 1.0 / (1.0 + h);
        x = h / (1.0 + h);
        d = a + (b - 0.5);
    } else {
        h = a / b;
        c = h / (1.0 + h);
        x = 1.0 / (1.0 + h);
        d = b + (a - 0.5);
    }
    const double x2 = x * x;
    // Each s_n is 1 + x + ... + x^(n-1) = (1 - x^n)/(1 - x). With x = 0.5, s3 is 1.75 and s5 is
    // 1.9375. As 1 - x is c, the factor c/b below turns these sums into the difference of the
    // remainders at b and a + b without a subtraction.
    const double s3 = 1.0 + (x + x2);
    const double s5 = 1.0 + (x + x2 * s3);
    const double s7 = 1.0 + (x + x2 * s5);
    const double s9 = 1.0 + (x + x2 * s7);
    const double s11 = 1.0 + (x + x2 * s9);
    const double t = (1.0 / b) * (1.0 / b);
    double w = ((((kC5 * s11 * t + kC4 * s9) * t + kC3 * s7) * t + kC2 * s5) * t + kC1 * s3) * t + kC0;
    w *= c / b;
    const double u = d * alnrel(a / b);
    const double v = a * (std::log(b) - 1.0);
    // The smaller of u and v is taken off first, so that the larger one, which dominates the
    // result, enters last.
    if (u > v) return (w - v) - u;
    return (w - u) - v;
}

// Returns D(a0) + D(b0) - D(a0 + b0), where D is the remainder of Stirling's formula for ln Gamma.
// Both arguments must be at least 8; their order does not matter. w holds the pair D(b) - D(a +
// b), built as in algdiv, and the last line adds D(a) from the plain series in 1/a.
double StatClass::bcorr(double a0, double b0)
{
    const double a = fifdmin1(a0, b0);
    const double b = fifdmax1(a0, b0);
    const double h = a / b;
    const double c = h / (1.0 + h);
    const double x = 1.0 / (1.0 + h);
    const double x2 = x * x;
    const double s3 = 1.0 + (x + x2);
    const double s5 = 1.0 + (x + x2 * s3);
    const double s7 = 1.0 + (x + x2 * s5);
    const double s9 = 1.0 + (x + x2 * s7);
    const double s11 = 1.0 + (x + x2 * s9);
    double t = (1.0 / b) * (1.0 / b);
    double w = ((((kC5 * s11 * t + kC4 * s9) * t + kC3 * s7) * t + kC2 * s5) * t + kC1 * s3) * t + kC0;
    w *= c / b;
    t = (1.0 / a) * (1.0 / a);
    return (((((kC5 * t + kC4) * t + kC3) * t + kC2) * t + kC1) * t + kC0) / a + w;
}

// Returns ln Beta(a0, b0), symmetric in its arguments. The smaller one picks the method: Stirling
// from 8 upwards, direct log-gammas below 1, and in between a reduction of the arguments into [1,
// 2], where gsumln supplies ln Gamma(a + b).
double StatClass::betaln(double a0, double b0)
{
    static constexpr double e = .918938533204673e0;
    double a = fifdmin1(a0, b0);
    double b = fifdmax1(a0, b0);
    if (a >= 8.0) {
        const double w = bcorr(a, b);
        const double h = a / b;
        const double c = h / (1.0 + h);
        // c is a/(a+b), so u and v are the two large positive parts of the Stirling form; they are
        // again subtracted smaller first.
        const double u = -((a - 0.5) * std::log(c));
        const double v = b * alnrel(h);
        if (u > v) return (((-0.5 * std::log(b) + e) + w) - v) - u;
        return (((-0.5 * std::log(b) + e) + w) - u) - v;
    }
    if (a < 1.0) {
        if (b < 8.0) return gamln(a) + (gamln(b) - gamln(a + b));
        return gamln(a) + algdiv(a, b);
    }
    double w = 0.0;
    if (a <= 2.0) {
        if (b <= 2.0) return gamln(a) + gamln(b) - gsumln(a, b);
        if (b >= 8.0) return gamln(a) + algdiv(a, b);
    } else {
        // 2 < a < 8: reduce a below 2 by products of ratios
        if (b > 1000.0) {
            // Each step uses Beta(a, b) = Beta(a-1, b) (a-1)/(a-1+b), with a factor 1/b pulled out
            // and returned as n ln b. For a = 3.5 and b = 2000, n is 2 and w is about 3.74; with a
            // huge b the unscaled product could underflow.
            const int32_t n = static_cast<int32_t>(a - 1.0);
            w = 1.0;
            for (int32_t i = 1; i <= n; ++i) {
                a -= 1.0;
                w *= a / (1.0 + a / b);
            }
            return (std::log(w) - n * std::log(b)) + (gamln(a) + algdiv(a, b));
        }
        // a = 5.5 gives n = 4, factors for 4.5, 3.5, 2.5 and 1.5, and leaves a = 1.5. A whole
        // number ends at exactly 1.
        const int32_t n = static_cast<int32_t>(a - 1.0);
        w = 1.0;
        for (int32_t i = 1; i <= n; ++i) {
            a -= 1.0;
            const double h = a / b;
            w *= h / (1.0 + h);
        }
        w = std::log(w);
        if (b >= 8.0) return w + gamln(a) + algdiv(a, b);
    }
    // b < 8: reduce b below 2 as well
    const int32_t n = static_cast<int32_t>(b - 1.0);
    double z = 1.0;
    for (int32_t i = 1; i <= n; ++i) {
        b -= 1.0;
        z *= b / (a + b);
    }
    // w is the logarithm of the reduction of a, or 0 if a was already at most 2; log(z) is the
    // same for b.
    return w + std::log(z) + (gamln(a) + (gamln(b) - gsumln(a, b)));
}

double StatClass::beta(double a, double b)
{
    return std::exp(betaln(a, b));
}

// Returns I_x(a, b) for b < min(eps, eps * a) and x <= 0.5, the conditions bratio checks. The sum
// is that of x^n / (a + n); with x at most one half, every term is less than half the one before.
double StatClass::fpser(double a, double b, double x, double eps)
{
    double result = 1.0;
    // For a smaller a, x^a is 1 to working accuracy, so the power is skipped.
    if (a > 1e-3 * eps) {
        result = 0.0;
        const double t = a * std::log(x);
        if (t < kExpArgLow) return result;
        result = std::exp(t);
    }
    // 1/Beta(a, b) is b here to the working accuracy
    result = (b / a) * result;
    // The sum is multiplied by a at the end, so its terms may be dropped once they fall below eps
    // / a.
    const double tol = eps / a;
    double an = a + 1.0;
    double t = x;
    double s = t / an;
    double c;
    do {
        an += 1.0;
        t *= x;
        c = t / an;
        s += c;
    } while (std::fabs(c) > tol);
    return result * (1.0 + a * s);
}

// Returns the complement I_(1-x)(b, a), not I_x(a, b), for a <= min(eps, eps * b), b * x <= 1 and
// x <= 0.5. With a this small only the part linear in a matters, hence the single factor a in the
// result.
double StatClass::apser(double a, double b, double x, double eps)
{
    static constexpr double g = .577215664901533e0;
    const double bx = b * x;
    double t = x - bx;
    double c;
    // Beyond b = 2e13 (for eps = 1e-15) psi(b) equals ln b to working accuracy and merges with ln
    // x into ln(bx). g is Euler's constant.
    if (b * eps <= 2e-2) c = std::log(x) + psi(b) + g + t;
    else c = std::log(bx) + g + t;
    const double tol = 5.0 * eps * std::fabs(c);
    double j = 1.0, s = 0.0, aj;
    do {
        j += 1.0;
        t *= (x - bx / j);
        aj = t / j;
        s += aj;
    } while (std::fabs(aj) > tol);
    return -(a * (c + s));
}

double StatClass::bpser(double a, double b, double x, double eps)
{
    if (x == 0.0) return 0.0;
    double result;
    double a0 = fifdmin1(a, b);
    if (a0 >= 1.0) {
        const double z = a * std::log(x) - betaln(a, b);
        result = std::exp(z) / a;
    } else {
        double b0 = fifdmax1(a, b);
        if (b0 >= 8.0) {
            // gamln1(a0) is ln Gamma(1 + a0), which stays finite as a0 approaches 0. The missing
            // 1/a0 comes back as the factor a0 / a, which is 1 if a is the smaller argument and b
            // / a otherwise.
            const double u = gamln1(a0) + algdiv(a0, b0);
            const double z = a * std::log(x) - u;
            result = a0 / a * std::exp(z);
        } else if (b0 > 1.0) {
            double u = gamln1(a0);
            // Brings b0 into [1, 2): 3.5 gives m = 2 and 1.5. The further decrement after the loop
            // puts it in [0, 1), so that 1 + gam1(b0) can stand for 1/Gamma(1 + b0).
            const int32_t m = static_cast<int32_t>(b0 - 1.0);
            if (m >= 1) {
                double c = 1.0;
                for (int32_t i = 1; i <= m; ++i) {
                    b0 -= 1.0;
                    c *= b0 / (a0 + b0);
                }
                u += std::log(c);
            }
            const double z = a * std::log(x) - u;
            b0 -= 1.0;
            const double apb = a0 + b0;
            double t;
            // t is 1/Gamma(1 + apb). Above 1 the recurrence Gamma(1 + apb) = apb * Gamma(apb) is
            // used to keep the argument of gam1 between 0 and 1.
            if (apb > 1.0) {
                const double uu = a0 + b0 - 1.0;
                t = (1.0 + gam1(uu)) / apb;
            } else {
                t = 1.0 + gam1(apb);
            }
            result = std::exp(z) * (a0 / a) * (1.0 + gam1(b0)) / t;
        } else {
            result = std::pow(x, a);
            if (result == 0.0) return 0.0;
            const double apb = a + b;
            double z;
            if (apb > 1.0) {
                const double u = a + b - 1.0;
                z = (1.0 + gam1(u)) / apb;
            } else {
                z = 1.0 + gam1(apb);
            }
            // c is Gamma(1+a+b) / (Gamma(1+a) Gamma(1+b)), and c * b / (a+b) equals 1 / (a Beta(a,
            // b)).
            const double c = (1.0 + gam1(a)) * (1.0 + gam1(b)) / z;
            result *= c * (b / apb);
        }
    }
    // With a this small, a * sum cannot change the result, and eps / a is never formed with a
    // vanishing a.
    if (result == 0.0 || a <= 0.1 * eps) return result;
    double sum = 0.0, n = 0.0, c = 1.0, w;
    const double tol = eps / a;
    do {
        n += 1.0;
        // 0.5 + (0.5 - b / n) is 1 - b / n, split so that the subtraction loses fewer low digits
        // when b / n is small.
        c *= (0.5 + (0.5 - b / n)) * x;
        w = c / (a + n);
        sum += w;
    } while (std::fabs(w) > tol);
    return result * (1.0 + a * sum);
}

// Returns x^a y^b / Beta(a, b), the factor in front of the continued fraction in bfrac. y is
// passed beside x because 1 - x would lose digits for x near 1. brcmp1 repeats the same case split
// with a scaled exponential, so a change to one belongs in the other too.
double StatClass::brcomp(double a, double b, double x, double y)
{
    static constexpr double rt2pin = .398942280401433e0;
    if (x == 0.0 || y == 0.0) return 0.0;
    const double a0 = fifdmin1(a, b);
    if (a0 >= 8.0) {
        double h, x0, y0, lambda;
        // Both forms of lambda equal a - (a + b) x, the scaled distance of x from the mean a / (a
        // + b); x0 and y0 are that mean and its complement.
        if (a <= b) {
            h = a / b;
            x0 = h / (1.0 + h);
            y0 = 1.0 / (1.0 + h);
            lambda = a - (a + b) * x;
        } else {
            h = b / a;
            x0 = 1.0 / (1.0 + h);
            y0 = h / (1.0 + h);
            lambda = (a + b) * y - b;
        }
        double e = -(lambda / a);
        // x / x0 is 1 + e, so both forms are e - ln(1 + e). Near e = 0 the two parts nearly cancel
        // and rlog1 is needed; beyond 0.6 the plain logarithm will do.
        const double u = (std::fabs(e) > 0.6) ? e - std::log(x / x0) : rlog1(e);
        e = lambda / b;
        const double v = (std::fabs(e) > 0.6) ? e - std::log(y / y0) : rlog1(e);
        const double z = std::exp(-(a * u + b * v));
        return rt2pin * std::sqrt(b * x0) * z * std::exp(-bcorr(a, b));
    }
    double lnx, lny;
    // Whichever of x and y is at most 0.375 is taken as the precise one, and the logarithm of the
    // other, nearer 1, is derived from it. x = 0.001 gives lny = alnrel(-0.001).
    if (x <= 0.375) {
        lnx = std::log(x);
        lny = alnrel(-x);
    } else if (y > 0.375) {
        lnx = std::log(x);
        lny = std::log(y);
    } else {
        lnx = alnrel(-y);
        lny = std::log(y);
    }
    double z = a * lnx + b * lny;
    if (a0 >= 1.0) {
        z -= betaln(a, b);
        return std::exp(z);
    }
    double b0 = fifdmax1(a, b);
    if (b0 >= 8.0) {
        const double u = gamln1(a0) + algdiv(a0, b0);
        return a0 * std::exp(z - u);
    }
    if (b0 > 1.0) {
        double u = gamln1(a0);
        const int32_t n = static_cast<int32_t>(b0 - 1.0);
        if (n >= 1) {
            double c = 1.0;
            for (int32_t i = 1; i <= n; ++i) {
                b0 -= 1.0;
                c *= b0 / (a0 + b0);
            }
            u = std::log(c) + u;
        }
        z -= u;
        b0 -= 1.0;
        const double apb = a0 + b0;
        double t;
        if (apb > 1.0) {
            const double uu = a0 + b0 - 1.0;
            t = (1.0 + gam1(uu)) / apb;
        } else {
            t = 1.0 + gam1(apb);
        }
        return a0 * std::exp(z) * (1.0 + gam1(b0)) / t;
    }
    const double result = std::exp(z);
    if (result == 0.0) return 0.0;
    const double apb = a + b;
    double zz;
    if (apb > 1.0) {
        const double u = a + b - 1.0;
        zz = (1.0 + gam1(u)) / apb;
    } else {
        zz = 1.0 + gam1(apb);
    }
    const double c = (1.0 + gam1(a)) * (1.0 + gam1(b)) / zz;
    // a0 / (1 + a0 / b0) is ab / (a + b), which together with c is 1 / Beta(a, b).
    return result * (a0 * c) / (1.0 + a0 / b0);
}

// Returns exp(mu) * x^a y^b / Beta(a, b). esum takes mu and the exponent together, so a product
// that would underflow alone can still be represented. Unlike brcomp it has no early exit for x or
// y equal to 0; bratio settles those cases before it calls bup.
double StatClass::brcmp1(int32_t mu, double a, double b, double x, double y)
{
    static constexpr double rt2pin = .398942280401433e0;
    const double a0 = fifdmin1(a, b);
    if (a0 >= 8.0) {
        double h, x0, y0, lambda;
        if (a <= b) {
            h = a / b;
            x0 = h / (1.0 + h);
            y0 = 1.0 / (1.0 + h);
            lambda = a - (a + b) * x;
        } else {
            h = b / a;
            x0 = 1.0 / (1.0 + h);
            y0 = h / (1.0 + h);
            lambda = (a + b) * y - b;
        }
        double e = -(lambda / a);
        const double u = (std::fabs(e) > 0.6) ? e - std::log(x / x0) : rlog1(e);
        e = lambda / b;
        const double v = (std::fabs(e) > 0.6) ? e - std::log(y / y0) : rlog1(e);
        const double z = esum(mu, -(a * u + b * v));
        return rt2pin * std::sqrt(b * x0) * z * std::exp(-bcorr(a, b));
    }
    double lnx, lny;
    if (x <= 0.375) {
        lnx = std::log(x);
        lny = alnrel(-x);
    } else if (y > 0.375) {
        lnx = std::log(x);
        lny = std::log(y);
    } else {
        lnx = alnrel(-y);
        lny = std::log(y);
    }
    double z = a * lnx + b * lny;
    if (a0 >= 1.0) {
        z -= betaln(a, b);
        return esum(mu, z);
    }
    double b0 = fifdmax1(a, b);
    if (b0 >= 8.0) {
        const double u = gamln1(a0) + algdiv(a0, b0);
        return a0 * esum(mu, z - u);
    }
    if (b0 > 1.0) {
        double u = gamln1(a0);
        const int32_t n = static_cast<int32_t>(b0 - 1.0);
        if (n >= 1) {
            double c = 1.0;
            for (int32_t i = 1; i <= n; ++i) {
                b0 -= 1.0;
                c *= b0 / (a0 + b0);
            }
            u = std::log(c) + u;
        }
        z -= u;
        b0 -= 1.0;
        const double apb = a0 + b0;
        double t;
        if (apb > 1.0) {
            const double uu = a0 + b0 - 1.0;
            t = (1.0 + gam1(uu)) / apb;
        } else {
            t = 1.0 + gam1(apb);
        }
        return a0 * esum(mu, z) * (1.0 + gam1(b0)) / t;
    }
    const double result = esum(mu, z);
    if (result == 0.0) return 0.0;
    const double apb = a + b;
    double zz;
    if (apb > 1.0) {
        const double u = a + b - 1.0;
        zz = (1.0 + gam1(u)) / apb;
    } else {
        zz = 1.0 + gam1(apb);
    }
    const double c = (1.0 + gam1(a)) * (1.0 + gam1(b)) / zz;
    return result * (a0 * c) / (1.0 + a0 / b0);
}

// Returns I_x(a, b) - I_x(a + n, b) for n >= 1 as a sum of n positive terms. bratio uses it to
// shift one parameter by a whole number. result carries the first term times exp(mu), while w
// starts at exp(-mu), so their product is free of the scaling.
double StatClass::bup(double a, double b, double x, double y, int32_t n, double eps)
{
    const double apb = a + b;
    const double ap1 = a + 1.0;
    int32_t mu = 0;
    double d = 1.0;
    if (n != 1 && a >= 1.0 && apb >= 1.1 * ap1) {
        // Scale by exp(-mu) so that the first term does not underflow.
        mu = static_cast<int32_t>(std::fabs(kExpArgLow));
        const int32_t k = static_cast<int32_t>(exparg(0));
        if (k < mu) mu = k;
        d = std::exp(-static_cast<double>(mu));
    }
    double result = brcmp1(mu, a, b, x, y) / a;
    if (n == 1 || result == 0.0) return result;
    const int32_t nm1 = n - 1;
    double w = d;
    int32_t k = 0;
    if (b > 1.0) {
        if (y > 1e-4) {
            // The term ratio (apb + l) / (ap1 + l) * x is at least 1 as long as l + 1 <= r. For a
            // = 2, b = 11, x = y = 0.5, r is 8: the eighth ratio is exactly 1 and the ninth 0.95.
            // Stopping on a small term is valid only after that point.
            const double r = (b - 1.0) * x / y - a;
            if (r >= 1.0) {
                k = nm1;
                const double t = nm1;
                // Comparing before the cast keeps k within nm1 and the conversion within the
                // integer range.
                if (r < t) k = static_cast<int32_t>(r);
            }
        } else {
            // With y this small r can become enormous, so all terms are added without a stopping
            // test.
            k = nm1;
        }
    }
    // The first k terms grow and are all added; the rest only until they stop mattering.
    for (int32_t i = 1; i <= k; ++i) {
        const double l = i - 1;
        d = (apb + l) / (ap1 + l) * x * d;
        w += d;
    }
    if (k != nm1) {
        for (int32_t i = k + 1; i <= nm1; ++i) {
            const double l = i - 1;
            d = (apb + l) / (ap1 + l) * x * d;
            w += d;
            if (d <= eps * w) break;
        }
    }
    return result * w;
}

// Continued fraction for I_x(a, b) with a and b above 1, times the factor from brcomp. lambda is
// (a + b) y - b and bratio makes it non-negative by swapping tails first. anp1 / bnp1 is the
// current convergent, an and bn belong to the one before.
double StatClass::bfrac(double a, double b, double x, double y, double lambda, double eps)
{
    double result = brcomp(a, b, x, y);
    if (result == 0.0) return 0.0;
    const double c = 1.0 + lambda;
    const double c0 = b / a;
    const double c1 = 1.0 + 1.0 / a;
    const double yp1 = y + 1.0;
    double n = 0.0, p = 1.0, s = a + 1.0, an = 0.0, bn = 1.0, anp1 = 1.0, bnp1 = c / c1;
    double r = c1 / c, r0;
    for (;;) {
        n += 1.0;
        double t = n / a;
        const double w = n * (b - n) * x;
        double e = a / s;
        const double alpha = p * (p + c0) * e * e * (w * x);
        e = (1.0 + t) / (c1 + t + t);
        const double betav = n + w / s + e * (c + n * yp1);
        p = 1.0 + t;
        s += 2.0;
        t = alpha * an + betav * anp1;
        an = anp1;
        anp1 = t;
        t = alpha * bn + betav * bnp1;
        bn = bnp1;
        bnp1 = t;
        r0 = r;
        r = anp1 / bnp1;
        // The negated comparison also ends the loop when r is not a number; a plain "<= then
        // break" would then run for ever.
        if (!(std::fabs(r - r0) > eps * r)) break;
        // rescale to keep the recurrences in range
        an /= bnp1;
        bn /= bnp1;
        // All four recurrence values are divided by bnp1, which leaves their ratio unchanged.
        anp1 = r;
        bnp1 = 1.0;
    }
    return result * r;
}

// Adds I_x(a, b) to w, so the caller must set w beforehand, to 0 or to a part already computed. It
// is meant for a of at least 15 and b of at most 1. On ierr = 1 it returns before the addition and
// w keeps its value.
void StatClass::bgrat(double a, double b, double x, double y, double& w, double eps, int32_t& ierr)
{
    double c[30], d[30];
    const double bm1 = (b - 0.5) - 0.5;
    const double nu = a + 0.5 * bm1;
    const double lnx = (y > 0.375) ? std::log(x) : alnrel(-y);
    const double z = -(nu * lnx);
    if (b * z == 0.0) {
        ierr = 1;
        return;
    }
    // r = exp(-z) z^b / Gamma(b)
    double r = b * (1.0 + gam1(b)) * std::exp(b * std::log(z));
    // The two exponentials multiply to exp(nu * lnx), which is exp(-z).
    r *= std::exp(a * lnx) * std::exp(0.5 * bm1 * lnx);
    double u = algdiv(b, a) + b * std::log(nu);
    u = r * std::exp(-u);
    if (u == 0.0) {
        ierr = 1;
        return;
    }
    double p = 0.0, q = 0.0;
    grat1(b, z, r, p, q, eps);
    const double v = 0.25 * (1.0 / nu) * (1.0 / nu);
    const double t2 = 0.25 * lnx * lnx;
    // The part already in w, in units of u. The stopping test below compares each term with the
    // final total rather than with this sum alone.
    const double l = w / u;
    double j = q / r;
    double sum = j;
    double t = 1.0, cn = 1.0, n2 = 0.0;
    for (int32_t n = 1; n <= 30; ++n) {
        const double bp2n = b + n2;
        j = (bp2n * (bp2n + 1.0) * j + (z + bp2n + 1.0) * t) * v;
        n2 += 2.0;
        t *= t2;
        cn /= n2 * (n2 + 1.0);
        c[n - 1] = cn;
        double s = 0.0;
        if (n != 1) {
            double coef = b - n;
            for (int32_t i = 1; i <= n - 1; ++i) {
                // Each d[n-1] needs all earlier c and d, which is why both are kept; the arrays
                // hold exactly the 30 terms the loop allows.
                s += coef * c[i - 1] * d[n - i - 1];
                coef += b;
            }
        }
        d[n - 1] = bm1 * cn + s / n;
        const double dj = d[n - 1] * j;
        sum += dj;
        if (sum <= 0.0) {
            ierr = 1;
            return;
        }
        if (std::fabs(dj) <= eps * (sum + l)) break;
    }
    ierr = 0;
    w += u * sum;
}

// Asymptotic expansion of I_x(a, b) for large a and b; bratio calls it with both above 100 and 0
// <= lambda <= 3 percent of the smaller. The factor exp(-f) is held apart in t and multiplied in
// at the end.
double StatClass::basym(double a, double b, double lambda, double eps)
{
    static constexpr double e0 = 1.12837916709551e0; // 2/sqrt(pi)
    static constexpr double e1 = .353553390593274e0; // 2^(-3/2)
    // Must stay even: each pass handles n and n + 1, so the last one writes element 21, the size
    // of the arrays.
    static constexpr int num = 20;
    double a0[21], b0[21], c[21], d[21];
    double h, r0, r1, w0;
    if (a < b) {
        h = a / b;
        r0 = 1.0 / (1.0 + h);
        r1 = (b - a) / b;
        w0 = 1.0 / std::sqrt(a * (1.0 + h));
    } else {
        h = b / a;
        r0 = 1.0 / (1.0 + h);
        r1 = (b - a) / a;
        w0 = 1.0 / std::sqrt(b * (1.0 + h));
    }
    const double f = a * rlog1(-(lambda / a)) + b * rlog1(lambda / b);
    const double t = std::exp(-f);
    if (t == 0.0) return 0.0;
    const double z0 = std::sqrt(f);
    // This is sqrt(2 f), as e1 is 2^(-3/2); z2 is its square.
    const double z = 0.5 * (z0 / e1);
    const double z2 = f + f;
    a0[0] = 2.0 / 3.0 * r1;
    c[0] = -(0.5 * a0[0]);
    d[0] = -c[0];
    // erfc1 with a nonzero first argument returns exp(z0^2) erfc(z0), which matches the exp(-f)
    // kept in t.
    double j0 = 0.5 / e0 * erfc1(1, z0);
    double j1 = e1;
    double sum = j0 + d[0] * w0 * j1;
    double s = 1.0, h2 = h * h, hn = 1.0, w = w0, znm1 = z, zn = z2;
    for (int n = 2; n <= num; n += 2) {
        hn = h2 * hn;
        a0[n - 1] = 2.0 * r0 * (1.0 + h * hn) / (n + 2.0);
        const int np1 = n + 1;
        s += hn;
        a0[np1 - 1] = 2.0 * r1 * s / (n + 3.0);
        for (int i = n; i <= np1; ++i) {
            const double r = -(0.5 * (i + 1.0));
            b0[0] = r * a0[0];
            for (int m = 2; m <= i; ++m) {
                double bsum = 0.0;
                for (int jj = 1; jj <= m - 1; ++jj) {
                    const int mmj = m - jj;
                    bsum += (jj * r - mmj) * a0[jj - 1] * b0[mmj - 1];
                }
                b0[m - 1] = r * a0[m - 1] + bsum / m;
            }
            c[i - 1] = b0[i - 1] / (i + 1.0);
            double dsum = 0.0;
            for (int jj = 1; jj <= i - 1; ++jj) dsum += d[i - jj - 1] * c[jj - 1];
            d[i - 1] = -(dsum + c[i - 1]);
        }
        j0 = e1 * znm1 + (n - 1.0) * j0;
        j1 = e1 * zn + n * j1;
        znm1 = z2 * znm1;
        zn = z2 * zn;
        w = w0 * w;
        const double t0 = d[n - 1] * w * j0;
        w = w0 * w;
        const double t1 = d[np1 - 1] * w * j1;
        sum += t0 + t1;
        // Both terms must be small. For a == b, r1 is 0, which makes every t1 vanish, so testing
        // t1 alone would stop too soon.
        if (std::fabs(t0) + std::fabs(t1) <= eps * sum) break;
    }
    const double u = std::exp(-bcorr(a, b));
    return e0 * t * u * sum;
}

// Sets w = I_x(a, b) and w1 = 1 - w. y must be 1 - x, supplied separately so that neither tail
// loses digits. ierr 1 to 7 names the rejected input, and both results are then 0.
void StatClass::bratio(double a, double b, double x, double y, double& w, double& w1, int32_t& ierr)
{
    w = 0.0;
    w1 = 0.0;
    // written so that a value that is not a number fails its check as well
    if (!(a >= 0.0 && b >= 0.0)) { ierr = 1; return; }
    if (a == 0.0 && b == 0.0) { ierr = 2; return; }
    if (!(x >= 0.0 && x <= 1.0)) { ierr = 3; return; }
    if (!(y >= 0.0 && y <= 1.0)) { ierr = 4; return; }
    const double z = ((x + y) - 0.5) - 0.5;
    if (std::fabs(z) > 3.0 * kEps) { ierr = 5; return; }
    ierr = 0;
    // The undefined corners come before the limits below, which would otherwise answer them with 0
    // or 1.
    if (x == 0.0 && a == 0.0) { ierr = 6; return; }
    if (y == 0.0 && b == 0.0) { ierr = 7; return; }
    if (x == 0.0) { w = 0.0; w1 = 1.0; return; }
    if (y == 0.0) { w = 1.0; w1 = 0.0; return; }
    if (a == 0.0) { w = 1.0; w1 = 0.0; return; }
    if (b == 0.0) { w = 0.0; w1 = 1.0; return; }

    const double eps = fifdmax1(kEps, 1e-15);
    // For vanishing a and b the distribution sits almost wholly at the two ends, with weight b /
    // (a + b) at 0: a = 1e-20 and b = 3e-20 give w = 0.75.
    if (fifdmax1(a, b) < 1e-3 * eps) {
        w = b / (a + b);
        w1 = a / (a + b);
        return;
    }

    bool swapped = false;
    double a0 = a, b0 = b, x0 = x, y0 = y, lambda = 0.0;
    // Uses I_x(a, b) = 1 - I_y(b, a). From here on w and w1 belong to the swapped problem until
    // the end exchanges them back; lambda is left for the caller to negate.
    auto doSwap = [&]() {
        swapped = true;
        double t = a0; a0 = b0; b0 = t;
        t = x0; x0 = y0; y0 = t;
    };
    int32_t ierr1 = 0;
    // Each branch computes the tail it is accurate for and takes the other as its complement.
    auto bpserX = [&]() { w = bpser(a0, b0, x0, eps); w1 = 0.5 + (0.5 - w); };
    auto bpserY = [&]() { w1 = bpser(b0, a0, y0, eps); w = 0.5 + (0.5 - w1); };
    // bup yields I_y(b0, a0) - I_y(b0 + n, a0) and bgrat adds the second part. The shift by n
    // brings the parameter into the range bgrat needs, and b0 is changed in the process.
    auto bupBgrat = [&](int32_t n) {
        w1 = bup(b0, a0, y0, x0, n, eps);
        b0 += n;
        bgrat(b0, a0, y0, x0, w1, 15.0 * eps, ierr1);
        w = 0.5 + (0.5 - w1);
    };

    if (fifdmin1(a0, b0) <= 1.0) {
        // Leaves x0 at most 0.5, which the series below rely on for quick convergence.
        if (x > 0.5) doSwap();
        if (b0 < fifdmin1(eps, eps * a0)) {
            w = fpser(a0, b0, x0, eps);
            w1 = 0.5 + (0.5 - w);
        } else if (a0 < fifdmin1(eps, eps * b0) && b0 * x0 <= 1.0) {
            w1 = apser(a0, b0, x0, eps);
            w = 0.5 + (0.5 - w1);
        } else if (fifdmax1(a0, b0) <= 1.0) {
            if (a0 >= fifdmin1(0.2, b0) || std::pow(x0, a0) <= 0.9) bpserX();
            else if (x0 >= 0.3) bpserY();
            else bupBgrat(20);
        } else {
            if (b0 <= 1.0) bpserX();
            else if (x0 >= 0.3) bpserY();
            else if (x0 < 0.1 && std::pow(x0 * b0, a0) <= 0.7) bpserX();
            else if (b0 > 15.0) {
                // bgrat adds to its result, so w1 must start at 0. No shift by bup is needed with
                // b0 already above 15.
                w1 = 0.0;
                bgrat(b0, a0, y0, x0, w1, 15.0 * eps, ierr1);
                w = 0.5 + (0.5 - w1);
            } else bupBgrat(20);
        }
    } else {
        // A negative lambda means x lies above the mean. For a = 2, b = 3, x = 0.5 it is -0.5;
        // after the swap a0 = 3, b0 = 2 and lambda = 0.5.
        lambda = (a > b) ? (a + b) * y - b : a - (a + b) * x;
        if (lambda < 0.0) {
            doSwap();
            lambda = std::fabs(lambda);
        }
        if (b0 < 40.0 && b0 * x0 <= 0.7) {
            bpserX();
        } else if (b0 < 40.0) {
            // Splits b0 into a whole n and a rest in (0, 1]: 7.25 gives 7 and 0.25, while 7 gives
            // 6 and 1, since the rest must not be 0. b0 exceeds 1 here, so n is at least 1.
            int32_t n = static_cast<int32_t>(b0);
            b0 -= n;
            if (b0 == 0.0) {
                n -= 1;
                b0 = 1.0;
            }
            // This is I_x(a0, b0 + n) - I_x(a0, b0) by the tail symmetry; the code below adds
            // I_x(a0, b0) for the reduced b0.
            w = bup(b0, a0, y0, x0, n, eps);
            if (x0 <= 0.7) {
                w += bpser(a0, b0, x0, eps);
            } else {
                // bgrat needs a large first parameter, so a0 is raised by 20 and bup supplies the
                // difference.
                if (a0 <= 15.0) {
                    w += bup(a0, b0, x0, y0, 20, eps);
                    a0 += 20.0;
                }
                bgrat(a0, b0, x0, y0, w, 5.0 * eps, ierr1);
            }
            w1 = 0.5 + (0.5 - w);
        } else {
            const double mn = fifdmin1(a0, b0);
            // The expansion in basym holds only for large parameters near the mean: with mn = 200
            // it is used up to lambda = 6, beyond that the fraction.
            if (mn <= 100.0 || lambda > 0.03 * mn) {
                w = bfrac(a0, b0, x0, y0, lambda, 5.0 * eps);
            } else {
                w = basym(a0, b0, lambda, 100.0 * eps);
            }
            w1 = 0.5 + (0.5 - w);
        }
    }
    if (swapped) {
        const double t = w;
        w = w1;
        w1 = t;
    }
}
