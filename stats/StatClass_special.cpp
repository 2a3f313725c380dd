// StatClass special functions: error function, gamma-side helpers, incomplete gamma ratio and its inverse.
#include "stats/StatClass.h"

#include <cfloat>
#include <cmath>

namespace {

// Machine constants for IEEE double precision, fixed rather than queried so that every platform
// takes the same branches.
constexpr double kEps = 2.220446049250313e-16;      // 2^-52
constexpr double kExpArgHigh = 709.7756150662599;   // 0.99999 * 1024 * ln 2
constexpr double kExpArgLow = -708.3893345680835;   // 0.99999 * (-1022) * ln 2

double hornerUp(const double* c, int n, double x)
{
    // c[0] + c[1] x + ... + c[n-1] x^(n-1)
    double r = c[n - 1];
    for (int i = n - 2; i >= 0; --i) r = r * x + c[i];
    return r;
}

} // namespace

// Limits for the argument of exp: l = 0 gives the largest one that does not overflow, other values
// the most negative one whose result is still a normal double. The factor 0.99999 leaves a small
// margin on both.
double StatClass::exparg(int32_t l)
{
    return l == 0 ? kExpArgHigh : kExpArgLow;
}

// Unlike std::copysign, a zero sign gives 0 and not a signed magnitude.
double StatClass::fifdsign(double mag, double sign)
{
    if (sign > 0) return std::fabs(mag);
    if (sign < 0) return -std::fabs(mag);
    return 0.0;
}

int32_t StatClass::fifidint(double a)
{
    if (a < 1.0) return 0;
    return static_cast<int32_t>(a);
}

int32_t StatClass::doubleOf(int32_t a, int32_t /*b*/)
{
    return 2 * a;
}

// Coefficients stand in ascending powers and n must be at least 1, since a[n - 1] is read before
// the loop. For {1, 2, 3} at x = 2 the steps are 3, then 2 + 6 = 8, then 1 + 16 = 17.
double StatClass::devlpl(const double a[], int32_t n, double x)
{
    double term = a[n - 1];
    for (int32_t i = n - 2; i >= 0; --i) term = a[i] + term * x;
    return term;
}

double StatClass::erf1(double x)
{
    static constexpr double c = .564189583547756e0;
    static constexpr double a[5] = {.771058495001320e-04, -.133733772997339e-02, .323076579225834e-01,
                                    .479137145607681e-01, .128379167095513e+00};
    static constexpr double b[3] = {.301048631703895e-02, .538971687740286e-01, .375795757275549e+00};
    static constexpr double p[8] = {-1.36864857382717e-07, 5.64195517478974e-01, 7.21175825088309e+00,
                                    4.31622272220567e+01,  1.52989285046940e+02, 3.39320816734344e+02,
                                    4.51918953711873e+02,  3.00459261020162e+02};
    static constexpr double q[8] = {1.00000000000000e+00, 1.27827273196294e+01, 7.70001529352295e+01,
                                    2.77585444743988e+02, 6.38980264465631e+02, 9.31354094850610e+02,
                                    7.90950925327898e+02, 3.00459260956983e+02};
    static constexpr double r[5] = {2.10144126479064e+00, 2.62370141675169e+01, 2.13688200555087e+01,
                                    4.65807828718470e+00, 2.82094791773523e-01};
    static constexpr double s[4] = {9.41537750555460e+01, 1.87114811799590e+02, 9.90191814623914e+01,
                                    1.80124575948747e+01};
    const double ax = std::fabs(x);
    // Near 0 the result is x times an even rational function, so it keeps its relative accuracy as
    // x goes to 0. There the factor tends to 1 + a[4], about 1.128379, which is 2 / sqrt(pi).
    if (ax <= 0.5) {
        const double t = x * x;
        const double top = (((a[0] * t + a[1]) * t + a[2]) * t + a[3]) * t + a[4] + 1.0;
        const double bot = ((b[0] * t + b[1]) * t + b[2]) * t + 1.0;
        return x * (top / bot);
    }
    if (ax <= 4.0) {
        const double top =
            ((((((p[0] * ax + p[1]) * ax + p[2]) * ax + p[3]) * ax + p[4]) * ax + p[5]) * ax + p[6]) * ax + p[7];
        const double bot =
            ((((((q[0] * ax + q[1]) * ax + q[2]) * ax + q[3]) * ax + q[4]) * ax + q[5]) * ax + q[6]) * ax + q[7];
        // The rational function approximates exp(x^2) erfc(|x|), so this is 1 - erfc(|x|), with
        // the sign put back afterwards because erf is odd.
        const double v = 0.5 + (0.5 - std::exp(-x * x) * top / bot);
        return x < 0 ? -v : v;
    }
    // erfc(5.8) is about 2e-16, so from here on the result is 1 in size to within rounding of a
    // few units.
    if (ax >= 5.8) return x > 0 ? 1.0 : -1.0;
    const double x2 = x * x;
    const double t = 1.0 / x2;
    const double top = (((r[0] * t + r[1]) * t + r[2]) * t + r[3]) * t + r[4];
    const double bot = (((s[0] * t + s[1]) * t + s[2]) * t + s[3]) * t + 1.0;
    // c is 1 / sqrt(pi), the leading coefficient of the expansion of exp(x^2) erfc(x) in 1 / x,
    // and the quotient supplies the corrections.
    double v = (c - top / (x2 * bot)) / ax;
    v = 0.5 + (0.5 - std::exp(-x2) * v);
    return x < 0 ? -v : v;
}


// Returns erfc(x) for ind = 0 and exp(x^2) erfc(x) otherwise. The scaled form stays of moderate
// size for large positive x, where erfc itself underflows, which is why gratio asks for it.
// Outside the central range the value is built for |x|, and negative x follows from erfc(x) = 2 -
// erfc(|x|), with the 2 multiplied by exp(x^2) in the scaled form.
double StatClass::erfc1(int32_t ind, double x)
{
    static constexpr double c = .564189583547756e0;
    static constexpr double a[5] = {.771058495001320e-04, -.133733772997339e-02, .323076579225834e-01,
                                    .479137145607681e-01, .128379167095513e+00};
    static constexpr double b[3] = {.301048631703895e-02, .538971687740286e-01, .375795757275549e+00};
    // exp(x^2) erfc(x) on 0.5 < x <= 4: the same rational function as in erf1
    static constexpr double p[8] = {-1.36864857382717e-07, 5.64195517478974e-01, 7.21175825088309e+00,
                                    4.31622272220567e+01,  1.52989285046940e+02, 3.39320816734344e+02,
                                    4.51918953711873e+02,  3.00459261020162e+02};
    static constexpr double q[8] = {1.00000000000000e+00, 1.27827273196294e+01, 7.70001529352295e+01,
                                    2.77585444743988e+02, 6.38980264465631e+02, 9.31354094850610e+02,
                                    7.90950925327898e+02, 3.00459260956983e+02};
    static constexpr double r[5] = {2.10144126479064e+00, 2.62370141675169e+01, 2.13688200555087e+01,
                                    4.65807828718470e+00, 2.82094791773523e-01};
    static constexpr double s[4] = {9.41537750555460e+01, 1.87114811799590e+02, 9.90191814623914e+01,
                                    1.80124575948747e+01};
    const double ax = std::fabs(x);
    if (ax <= 0.5) {
        const double t = x * x;
        const double top = (((a[0] * t + a[1]) * t + a[2]) * t + a[3]) * t + a[4] + 1.0;
        const double bot = ((b[0] * t + b[1]) * t + b[2]) * t + 1.0;
        double v = 0.5 + (0.5 - x * (top / bot));
        if (ind != 0) v = std::exp(t) * v;
        return v;
    }
    double v; // exp(x^2) erfc(|x|)
    if (ax <= 4.0) {
        double top = p[0], bot = q[0];
        for (int i = 1; i < 8; ++i) {
            top = top * ax + p[i];
            bot = bot * ax + q[i];
        }
        v = top / bot;
    } else {
        // For such negative x the missing part erfc(|x|) is far below the rounding of 2, so just
        // the 2 is left.
        if (x <= -5.6) return ind == 0 ? 2.0 : 2.0 * std::exp(x * x);
        // The unscaled result falls below the normal range once x^2 passes 708.39, that is for x
        // above about 26.6, and 0 is returned.
        if (ind == 0 && (x > 100.0 || x * x > -kExpArgLow)) return 0.0;
        const double t = (1.0 / x) * (1.0 / x);
        const double top = (((r[0] * t + r[1]) * t + r[2]) * t + r[3]) * t + r[4];
        const double bot = (((s[0] * t + s[1]) * t + s[2]) * t + s[3]) * t + 1.0;
        v = (c - t * top / bot) / ax;
    }
    if (ind != 0) {
        if (x < 0) v = 2.0 * std::exp(x * x) - v;
        return v;
    }
    // exp(-x^2) taken as exp(-t) * exp(-e) with e the rounding part, as the scaled form needs.
    const double w = x * x;
    const double t = w;
    const double e = w - t;
    v = (0.5 + (0.5 - e)) * std::exp(-t) * v;
    if (x < 0) v = 2.0 - v;
    return v;
}

double StatClass::esum(int32_t mu, double x)
{
    // exp(mu + x) formed so that neither factor overflows or underflows needlessly.
    const double dmu = mu;
    if (x <= 0.0) {
        // Separate factors are used when neither can overflow unless the result does as well. When
        // mu and x pull in opposite directions that fails: for mu = 800 and x = -900 exp(800)
        // would overflow, so the sum is formed first and gives exp(-100).
        if (mu < 0 || dmu + x > 0.0) return std::exp(dmu) * std::exp(x);
        return std::exp(dmu + x);
    }
    if (mu > 0 || dmu + x < 0.0) return std::exp(dmu) * std::exp(x);
    return std::exp(dmu + x);
}

// Computes 1 / Gamma(a + 1) - 1, intended for -0.5 <= a <= 1.5. Returning the difference from 1
// keeps full relative accuracy where it is small, near a = 0 and a = 1; callers add the 1
// themselves, as in 1 / Gamma(a) = a (1 + gam1(a)).
double StatClass::gam1(double a)
{
    static constexpr double p[7] = {.577215664901533e+00, -.409078193005776e+00, -.230975380857675e+00,
                                    .597275330452234e-01, .766968181649490e-02,  -.514889771323592e-02,
                                    .589597428611429e-03};
    static constexpr double q[5] = {.100000000000000e+01, .427569613095214e+00, .158451672430138e+00,
                                    .261132021441447e-01, .423244297896961e-02};
    static constexpr double r[9] = {-.422784335098468e+00, -.771330383816272e+00, -.244757765222226e+00,
                                    .118378989872749e+00,  .930357293360349e-03,  -.118290993445146e-01,
                                    .223047661158249e-02,  .266505979058923e-03,  -.132674909766242e-03};
    static constexpr double s1 = .273076135303957e+00, s2 = .559398236957378e-01;
    double t = a;
    const double d = a - 0.5;
    // Above 0.5 the fits are evaluated at t = a - 1, subtracted in two halves. At a = 1 this gives
    // t = 0 and the exact result 0, as Gamma(2) is 1.
    if (d > 0.0) t = d - 0.5;
    if (t < 0.0) {
        const double top = hornerUp(r, 9, t);
        const double bot = (s2 * t + s1) * t + 1.0;
        const double w = top / bot;
        if (d > 0.0) return t * w / a;
        return a * ((w + 0.5) + 0.5);
    }
    if (t == 0.0) return 0.0;
    const double top = hornerUp(p, 7, t);
    const double bot = hornerUp(q, 5, t);
    const double w = top / bot;
    // Steps back from t to a = t + 1 by 1 / Gamma(a + 1) = (1 + t w) / a. Subtracting 1 leaves t
    // (w - 1) / a, so the small factor t stays outside.
    if (d > 0.0) return t / a * ((w - 0.5) - 0.5);
    return a * w;
}

// Computes ln Gamma(1 + a), intended for -0.2 <= a <= 1.25. The two fits carry the factors a and a
// - 1, because Gamma(1) and Gamma(2) are both 1 and the logarithm must go to 0 there without
// cancellation.
double StatClass::gamln1(double a)
{
    static constexpr double p[7] = {.577215664901533e+00, .844203922187225e+00, -.168860593646662e+00,
                                    -.780427615533591e+00, -.402055799310489e+00, -.673562214325671e-01,
                                    -.271935708322958e-02};
    static constexpr double q[7] = {1.0, .288743195473681e+01, .312755088914843e+01, .156875193295039e+01,
                                    .361951990101499e+00, .325038868253937e-01, .667465618796164e-03};
    static constexpr double r[6] = {.422784335098467e+00, .848044614534529e+00, .565221050691933e+00,
                                    .156513060486551e+00, .170502484022650e-01, .497958207639485e-03};
    static constexpr double s[6] = {1.0, .124313399877507e+01, .548042109832463e+00, .101552187439830e+00,
                                    .713309612391000e-02, .116165475989616e-03};
    if (a < 0.6) {
        const double w = hornerUp(p, 7, a) / hornerUp(q, 7, a);
        return -(a * w);
    }
    const double x = (a - 0.5) - 0.5;
    const double w = hornerUp(r, 6, x) / hornerUp(s, 6, x);
    return x * w;
}

double StatClass::gamln(double a)
{
    static constexpr double d = .418938533204673e0;
    static constexpr double c[6] = {.833333333333333e-01, -.277777777760991e-02, .793650666825390e-03,
                                    -.595202931351870e-03, .837308034031215e-03, -.165322962780713e-02};
    // Uses Gamma(a) = Gamma(1 + a) / a, which leaves gamln1 with a small argument while the
    // logarithm carries the growth towards a = 0. The argument must be positive.
    if (a <= 0.8) return gamln1(a) - std::log(a);
    if (a <= 2.25) return gamln1((a - 0.5) - 0.5);
    if (a < 10.0) {
        // Brings a down to t in [1.25, 2.25) and collects the factors in w. For a = 5.5, n is 4, t
        // ends at 1.5 and w is 4.5 * 3.5 * 2.5 * 1.5 = 59.0625, so the result is ln Gamma(1.5) +
        // ln 59.0625.
        const int32_t n = static_cast<int32_t>(a - 1.25);
        double t = a;
        double w = 1.0;
        for (int32_t i = 1; i <= n; ++i) {
            t -= 1.0;
            w *= t;
        }
        return gamln1(t - 1.0) + std::log(w);
    }
    const double t = (1.0 / a) * (1.0 / a);
    const double w = hornerUp(c, 6, t) / a;
    // Stirling's formula with (a - 0.5)(ln a - 1) in place of (a - 0.5) ln a - a. That form adds
    // 0.5, so d is half of ln(2 pi) less 0.5.
    return (d + w) + (a - 0.5) * (std::log(a) - 1.0);
}

// ln Gamma(a + b), intended for a and b between 1 and 2. The three cases peel off zero, one or two
// factors so that gamln1 gets an argument of at most 1.25. With a = 1.5 and b = 2, x is 1.5 and
// the result is gamln1(0.5) + ln(1.5 * 2.5).
double StatClass::gsumln(double a, double b)
{
    const double x = a + b - 2.0;
    if (x <= 0.25) return gamln1(1.0 + x);
    if (x <= 1.25) return gamln1(x) + alnrel(x);
    return gamln1(x - 1.0) + std::log(x * (1.0 + x));
}

// Gamma(a) for either sign of a. Gamma has no zeros, so a return of 0 means that no value can be
// given: a pole, an overflow, or |a| of 1000 and more.
double StatClass::Xgamm(double a)
{
    static constexpr double d = .41893853320467274178e0;
    static constexpr double pi = 3.1415926535898e0;
    static constexpr double p[7] = {.539637273585445e-03, .261939260042690e-02, .204493667594920e-01,
                                    .730981088720487e-01, .279648642639792e+00, .553413866010467e+00, 1.0};
    static constexpr double q[7] = {-.832979206704073e-03, .470059485860584e-02, .225211131035340e-01,
                                    -.170458969313360e+00, -.567902761974940e-01, .113062953091122e+01, 1.0};
    static constexpr double r1 = .820756370353826e-03, r2 = -.595156336428591e-03, r3 = .793650663183693e-03,
                            r4 = -.277777777770481e-02, r5 = .833333333333333e-01;
    double x = a;
    if (std::fabs(a) < 15.0) {
        // Reduce to Gamma(1 + x) with 0 <= x < 1 by products.
        double t = 1.0;
        int32_t m = static_cast<int32_t>(a) - 1;
        if (m >= 0) {
            // For a = 4.5, m is 3 and t collects 3.5 * 2.5 * 1.5 = 13.125; one more step leaves x
            // = 0.5, and Gamma(1.5) * 13.125 is about 11.63.
            for (int32_t j = 1; j <= m; ++j) {
                x -= 1.0;
                t *= x;
            }
            x -= 1.0;
        } else {
            t = a;
            // Below 1 the product becomes a divisor. For a = -1.5 the factors are -1.5, -0.5 and
            // 0.5, so t is 0.375 and the result Gamma(1.5) / 0.375, about 2.363. At zero or a
            // negative integer one factor is 0, which marks the pole.
            if (a <= 0.0) {
                m = -m - 1;
                for (int32_t j = 1; j <= m; ++j) {
                    x += 1.0;
                    t *= x;
                }
                x = (x + 0.5) + 0.5;
                t *= x;
                if (t == 0.0) return 0.0;
            }
            // So close to a pole the remaining Gamma(1 + x) no longer matters and 1 / t is the
            // value. The product with DBL_MAX is tested first because the reciprocal itself could
            // overflow.
            if (std::fabs(t) < 1e-30) {
                if (std::fabs(t) * DBL_MAX <= 1.0001) return 0.0;
                return 1.0 / t;
            }
        }
        double top = p[0], bot = q[0];
        for (int i = 1; i < 7; ++i) {
            top = p[i] + x * top;
            bot = q[i] + x * bot;
        }
        const double g = top / bot;
        return a < 1.0 ? g / t : g * t;
    }
    if (std::fabs(a) >= 1000.0) return 0.0;
    double s = 0.0;
    // For a of -15 and below the reflection formula is used: Gamma is taken at x = -a and s holds
    // the sine over pi, with the sign given by the parity of n. A fraction above 0.9 is replaced
    // by its complement, which has the same sine but keeps its digits near the next integer.
    if (a <= 0.0) {
        x = -a;
        const int32_t n = static_cast<int32_t>(x);
        double t = x - n;
        if (t > 0.9) t = 1.0 - t;
        s = std::sin(pi * t) / pi;
        if (n % 2 == 0) s = -s;
        if (s == 0.0) return 0.0;
    }
    const double t = 1.0 / (x * x);
    double g = ((((r1 * t + r2) * t + r3) * t + r4) * t + r5) / x;
    const double lnx = std::log(x);
    g = (d + g) + (x - 0.5) * (lnx - 1.0);
    const double w = g;
    const double tt = g - w;
    // Stops before exp can overflow, and the 0 tells the caller so.
    if (w > 0.99999 * kExpArgHigh) return 0.0;
    double result = std::exp(w) * (1.0 + tt);
    if (a < 0.0) result = (1.0 / (result * s)) / x;
    return result;
}

double StatClass::alngam(double x)
{
    static constexpr double hln2pi = 0.91893853320467274178e0;
    static constexpr double scoefn[9] = {0.62003838007127258804e2, 0.36036772530024836321e2,
                                         0.20782472531792126786e2, 0.6338067999387272343e1,
                                         0.215994312846059073e1,   0.3980671310203570498e0,
                                         0.1093115956710439502e0,  0.92381945590275995e-2,
                                         0.29737866448101651e-2};
    static constexpr double scoefd[4] = {0.62003838007126989331e2, 0.9822521104713994894e1,
                                         -0.8906016659497461257e1, 0.1000000000000000000e1};
    static constexpr double coef[5] = {0.83333333333333023564e-1, -0.27777777768818808e-2,
                                       0.79365006754279e-3, -0.594997310889e-3, 0.8065880899e-3};
    // outside its domain (x <= 0, not a number) there is no value, and the reductions below would not end
    if (!(x > 0.0) || !std::isfinite(x)) return x == HUGE_VAL ? HUGE_VAL : std::nan("");
    // Moves the argument into [2, 3], where one rational fit serves, with prod keeping the
    // factors. 4.5 goes to 2.5 with prod = 3.5 * 2.5 = 8.75; 0.5 also goes to 2.5, with prod = 1 /
    // 0.5 / 1.5, about 1.333.
    if (x <= 6.0) {
        double prod = 1.0;
        double xx = x;
        while (xx > 3.0) {
            xx -= 1.0;
            prod *= xx;
        }
        if (x < 2.0) {
            while (xx < 2.0) {
                prod /= xx;
                xx += 1.0;
            }
        }
        const double t = xx - 2.0;
        return std::log(prod * devlpl(scoefn, 9, t) / devlpl(scoefd, 4, t));
    }
    double offset = hln2pi;
    double xx = x;
    // Shifts arguments of 11 and less upward so that the short series in 1 / xx^2 is accurate
    // enough. For x = 6.5, n is 5, xx becomes 11.5, and the log of 6.5 * 7.5 * 8.5 * 9.5 * 10.5 is
    // taken off again.
    if (12.0 - x >= 1.0) {
        const int32_t n = static_cast<int32_t>(12.0 - x);
        double prod = 1.0;
        for (int32_t i = 0; i < n; ++i) prod *= (x + i);
        offset -= std::log(prod);
        xx = x + n;
    }
    const double t = 1.0 / std::pow(xx, 2.0);
    return devlpl(coef, 5, t) / xx + offset + (xx - 0.5) * std::log(xx) - xx;
}

// The derivative of ln Gamma(x). Arguments below 0.5 are reflected to 1 - x with the cotangent
// part held in aug, so the two ranges further down see x of at least 0.5. A return of 0 marks a
// pole or an argument too large in size to have a usable fraction. For x = 0.25, aug is -pi, and
// psi(0.75), about -1.0859, brings the sum to -4.2275.
double StatClass::psi(double x)
{
    static constexpr double dx0 = 1.461632144968362341262659542325721325e0;
    static constexpr double p1[7] = {.895385022981970e-02, .477762828042627e+01, .142441585084029e+03,
                                     .118645200713425e+04, .363351846806499e+04, .413810161269013e+04,
                                     .130560269827897e+04};
    static constexpr double q1[6] = {.448452573429826e+02, .520752771467162e+03, .221000799247830e+04,
                                     .364127349079381e+04, .190831076596300e+04, .691091682714533e-05};
    static constexpr double p2[4] = {-.212940445131011e+01, -.701677227766759e+01, -.448616543918019e+01,
                                     -.648157123766197e+00};
    static constexpr double q2[4] = {.322703493791143e+02, .892920700481861e+02, .546117738103215e+02,
                                     .777788548522962e+01};
    static constexpr double xmax1 = 2147483647.0;
    static constexpr double xsmall = 1e-9;
    static constexpr double pi = 3.141592653589793238462643;
    double aug = 0.0;
    if (x == 0.0) return 0.0;
    if (x < 0.5) {
        // psi(x) = psi(1 - x) - pi cot(pi x)
        if (std::fabs(x) <= xsmall) {
            // This close to 0, pi cot(pi x) equals 1 / x to rounding.
            aug = -1.0 / x;
        } else {
            if (std::fabs(x) >= xmax1) return 0.0;
            // Reduce x to r in [-0.5, 0.5] with cot(pi x) = cot(pi r), without losing r's digits.
            const double r = x - std::nearbyint(x);
            if (r == 0.0) return 0.0;
            const double ar = std::fabs(r);
            double cotv;
            if (ar == 0.5) {
                cotv = 0.0;
            } else if (ar <= 0.25) {
                cotv = std::cos(pi * ar) / std::sin(pi * ar);
            } else {
                // Near the half-integers the cotangent passes through 0; taken as a tangent of the
                // small distance 0.5 - ar it keeps its relative accuracy.
                cotv = std::tan(pi * (0.5 - ar));
            }
            if (r < 0) cotv = -cotv;
            if (!std::isfinite(cotv)) return 0.0;
            aug = -pi * cotv;
        }
        x = 1.0 - x;
    }
    if (x <= 3.0) {
        double den = x;
        double upper = p1[0] * x;
        for (int i = 1; i <= 5; ++i) {
            den = (den + q1[i - 1]) * x;
            upper = (upper + p1[i]) * x;
        }
        den = (upper + p1[6]) / (den + q1[5]);
        const double xmx0 = x - dx0;
        // dx0 is the positive zero of psi. With the factor x - dx0 split off, the result goes to 0
        // there exactly as psi does and does not depend on cancellation inside the fit.
        return den * xmx0 + aug;
    }
    if (x < xmax1) {
        const double w = 1.0 / (x * x);
        double den = w;
        double upper = p2[0] * w;
        for (int i = 1; i <= 3; ++i) {
            den = (den + q2[i - 1]) * w;
            upper = (upper + p2[i]) * w;
        }
        // Large arguments use ln x - 1 / (2x) plus a correction in 1 / x^2. From xmax1 on these
        // terms are dropped and ln x alone remains.
        aug += upper / (den + q2[3]) - 0.5 / x;
    }
    return aug + std::log(x);
}

// exp(x) - 1. For small |x| plain subtraction would lose the leading digits: at x = 1e-10 exp(x)
// keeps about six digits of x. The rational form has x as a factor and avoids that.
double StatClass::rexp(double x)
{
    static constexpr double p1 = .914041914819518e-09, p2 = .238082361044469e-01, q1 = -.499999999085958e+00,
                            q2 = .107141568980644e+00, q3 = -.119041179760821e-01, q4 = .595130811860248e-03;
    if (std::fabs(x) <= 0.15) return x * (((p2 * x + p1) * x + 1.0) / ((((q4 * x + q3) * x + q2) * x + q1) * x + 1.0));
    const double w = std::exp(x);
    if (x > 0.0) return w * (0.5 + (0.5 - 1.0 / w));
    return (w - 0.5) - 0.5;
}

namespace {
// The rational part shared by rlog and rlog1: 2 t (1/(1 - r) - r w) with r = u/(u + 2).
double rlogCore(double u, double w1)
{
    static constexpr double p0 = .333333333333333e+00, p1 = -.224696413112536e+00, p2 = .620886815375787e-02,
                            q1 = -.127408923933623e+01, q2 = .354508718369557e+00;
    // With r = u / (u + 2), ln(1 + u) is 2 (r + r^3/3 + ...), and w stands for the series from 1/3
    // on. The terms linear in r cancel on paper, so u - ln(1 + u) comes out as a multiple of r^2
    // with no loss near u = 0. w1 carries the correction for a shifted range.
    const double r = u / (u + 2.0);
    const double t = r * r;
    const double w = ((p2 * t + p1) * t + p0) / ((q2 * t + q1) * t + 1.0);
    return 2.0 * t * (1.0 / (1.0 - r) - r * w) + w1;
}
// Value of x - 1 - ln x at x = 0.7, the centre of the lower range, where u is 0 and rlogCore
// returns w1 alone.
constexpr double kRlogA = .566749439387324e-01;
// The same function at x = 4/3, the centre of the upper range.
constexpr double kRlogB = .456512608815524e-01;
} // namespace

// x - 1 - ln x, which is 0 at x = 1 and positive elsewhere. Far from 1 the direct formula is good
// enough. Nearer, x is written as 0.7 (1 + u), as 4/3 (1 + u) or as 1 + u, so that u stays small
// for rlogCore. In the first case the leftover linear term is 0.7 u - u = -0.3 u, in the second u
// / 3. x must be positive.
double StatClass::rlog(double x)
{
    if (x <= 0.61 || x >= 1.57) return ((x - 0.5) - 0.5) - std::log(x);
    if (x < 0.82) {
        const double u = (x - 0.7) / 0.7;
        return rlogCore(u, kRlogA - u * 0.3);
    }
    if (x > 1.18) {
        const double u = 0.75 * x - 1.0;
        return rlogCore(u, kRlogB + u / 3.0);
    }
    return rlogCore((x - 0.5) - 0.5, 0.0);
}

// x - ln(1 + x), the same function as rlog with its argument moved by 1. Taking x itself matters
// for small x, whose low digits would be lost in 1 + x. The range limits and shifts are those of
// rlog less 1: -0.39 matches 0.61, and 0.57 matches 1.57.
double StatClass::rlog1(double x)
{
    if (x < -0.39 || x > 0.57) {
        const double w = (x + 0.5) + 0.5;
        return x - std::log(w);
    }
    if (x < -0.18) {
        const double h = (x + 0.3) / 0.7;
        return rlogCore(h, kRlogA - h * 0.3);
    }
    if (x > 0.18) {
        const double h = 0.75 * x - 0.25;
        return rlogCore(h, kRlogB + h / 3.0);
    }
    return rlogCore(x, 0.0);
}

// exp(-x) x^a / Gamma(a), which is x times the gamma density of shape a. gaminv uses it as the
// slope of its Newton steps, and cumchn divides it by x or by a shape to get Poisson weights and
// the steps between neighbouring tails.
double StatClass::rcomp(double a, double x)
{
    static constexpr double rt2pin = .398942280401433e0;
    if (a < 20.0) {
        const double t = a * std::log(x) - x;
        // 1 / Gamma(a) is written as a (1 + gam1(a)), which stays accurate down to tiny shapes,
        // where Gamma(a) grows like 1 / a.
        if (a < 1.0) return a * std::exp(t) * (1.0 + gam1(a));
        return std::exp(t) / Xgamm(a);
    }
    const double u = x / a;
    if (u == 0.0) return 0.0;
    const double t = (1.0 / a) * (1.0 / a);
    // For large a both x^a and Gamma(a) could overflow, so Stirling's formula is merged with the
    // power: the exponent becomes -a rlog(x / a) less the correction, whose leading term is 105 /
    // (1260 a) = 1 / (12 a).
    double t1 = (((0.75 * t - 1.0) * t + 3.5) * t - 105.0) / (a * 1260.0);
    t1 -= a * rlog(u);
    return rt2pin * std::sqrt(a) * std::exp(t1);
}

// Rational start value for the normal quantile, worked out on the smaller tail z and given its
// sign afterwards. For p = 0.025, y is about 2.716 and the result close to -1.96. p must lie
// strictly between 0 and 1, since the logarithm of z is taken.
double StatClass::stvaln(double p)
{
    static constexpr double xnum[5] = {-0.322232431088e0, -1.000000000000e0, -0.342242088547e0,
                                       -0.204231210245e-1, -0.453642210148e-4};
    static constexpr double xden[5] = {0.993484626060e-1, 0.588581570495e0, 0.531103462366e0,
                                       0.103537752850e0, 0.38560700634e-2};
    double sign, z;
    if (p <= 0.5) {
        sign = -1.0;
        z = p;
    } else {
        sign = 1.0;
        z = 1.0 - p;
    }
    const double y = std::sqrt(-2.0 * std::log(z));
    return sign * (y + devlpl(xnum, 5, y) / devlpl(xden, 5, y));
}

// Both incomplete gamma ratios for shapes up to 1, with relative tolerance eps. The caller
// supplies r = exp(-x) x^a / Gamma(a), which is read by the continued fraction at the end and by
// no other branch.
void StatClass::grat1(double a, double x, double r, double& p, double& q, double eps)
{
    if (a * x == 0.0) {
        // The product is 0 when one factor is. x <= a then means x is 0 and nothing lies below it;
        // otherwise a is 0 and the whole mass sits at 0.
        if (x <= a) {
            p = 0.0;
            q = 1.0;
        } else {
            p = 1.0;
            q = 0.0;
        }
        return;
    }
    // For shape 1/2 the ratio is erf(sqrt(x)); the limit 0.25 picks which tail is computed
    // directly and which as its complement.
    if (a == 0.5) {
        if (x < 0.25) {
            p = erf1(std::sqrt(x));
            q = 0.5 + (0.5 - p);
        } else {
            q = erfc1(0, std::sqrt(x));
            p = 0.5 + (0.5 - q);
        }
        return;
    }
    if (x < 1.1) {
        // Taylor series of P(a, x) / x^a
        double an = 3.0;
        double c = x;
        // The first two terms of the series enter in closed form at j, so the sum starts with the
        // third. P(a, x) is then x^a (1 - j) / Gamma(a + 1).
        double sum = x / (a + 3.0);
        const double tol = 0.1 * eps / (a + 1.0);
        double t;
        do {
            an += 1.0;
            c = -(c * (x / an));
            t = c / (a + an);
            sum += t;
        } while (std::fabs(t) > tol);
        const double j = a * x * ((sum / 6.0 - 0.5 / (a + 2.0)) * x + 1.0 / (a + 1.0));
        const double z = a * std::log(x);
        const double h = gam1(a);
        const double g = 1.0 + h;
        const bool viaRexp = (x >= 0.25) ? (a < x / 2.59) : (z > -.13394);
        if (viaRexp) {
            const double l = rexp(z);
            const double w = 0.5 + (0.5 + l);
            // Q without forming P first: with x^a = 1 + l and 1 / Gamma(a + 1) = 1 + h, 1 - (1 +
            // l)(1 + h)(1 - j) rearranges to this, where the leading ones have cancelled on paper.
            // Rounding can still leave a tiny negative value, which is taken as 0.
            q = (w * j - l) * g - h;
            if (q < 0.0) {
                p = 1.0;
                q = 0.0;
                return;
            }
            p = 0.5 + (0.5 - q);
        } else {
            const double w = std::exp(z);
            p = w * g * (0.5 + (0.5 - j));
            q = 0.5 + (0.5 - p);
        }
        return;
    }
    // Continued fraction for Q
    double a2nm1 = 1.0, a2n = 1.0, b2nm1 = x, b2n = x + (1.0 - a), c = 1.0, am0, an0;
    // Each pass advances numerators a2 and denominators b2 by two convergents, and am0 and an0 are
    // the two quotients. The loop ends when they agree to a relative eps. The order matters, since
    // a2n and b2n are built from the values just updated.
    do {
        a2nm1 = x * a2n + c * a2nm1;
        b2nm1 = x * b2n + c * b2nm1;
        am0 = a2nm1 / b2nm1;
        c += 1.0;
        const double cma = c - a;
        a2n = a2nm1 + cma * a2n;
        b2n = b2nm1 + cma * b2n;
        an0 = a2n / b2n;
    } while (std::fabs(an0 - am0) >= eps * an0);
    q = r * an0;
    p = 0.5 + (0.5 - q);
}

// Chooses among six ways to the ratios P in ans and Q in qans: error functions or a short series
// for small shapes, finite sums for whole and half shapes, Temme's expansion for large a with x
// near a, and otherwise a Taylor series, a continued fraction or an asymptotic series. The smaller
// tail is mostly the one computed, the other its complement. ind = 0 asks for the most digits, 1
// for fewer, other values for the fewest.
void StatClass::gratio(double a, double x, double& ans, double& qans, int32_t ind)
{
    static constexpr double alog10 = 2.30258509299405e0, rt2pin = .398942280401433e0,
                            rtpi = 1.77245385090552e0, third = .333333333333333e0;
    static constexpr double acc0[3] = {5.e-15, 5.e-7, 5.e-4};
    static constexpr double big[3] = {20.0, 14.0, 10.0};
    static constexpr double e00[3] = {.25e-3, .25e-1, .14e0};
    static constexpr double x00[3] = {31.0, 17.0, 9.7e0};
    // Coefficients of Temme's uniform expansion.
    static constexpr double d0[13] = {.833333333333333e-01, -.148148148148148e-01, .115740740740741e-02,
                                      .352733686067019e-03, -.178755144032922e-03, .391926317852244e-04,
                                      -.218544851067999e-05, -.185406221071516e-05, .829671134095309e-06,
                                      -.176659527368261e-06, .670785354340150e-08, .102618097842403e-07,
                                      -.438203601845335e-08};
    static constexpr double d10 = -.185185185185185e-02;
    static constexpr double d1[12] = {-.347222222222222e-02, .264550264550265e-02, -.990226337448560e-03,
                                      .205761316872428e-03,  -.401877572016461e-06, -.180985503344900e-04,
                                      .764916091608111e-05,  -.161209008945634e-05, .464712780280743e-08,
                                      .137863344691572e-06,  -.575254560351770e-07, .119516285997781e-07};
    static constexpr double d20 = .413359788359788e-02;
    static constexpr double d2[10] = {-.268132716049383e-02, .771604938271605e-03, .200938786008230e-05,
                                      -.107366532263652e-03, .529234488291201e-04, -.127606351886187e-04,
                                      .342357873409614e-07,  .137219573090629e-05, -.629899213838006e-06,
                                      .142806142060642e-06};
    static constexpr double d30 = .649434156378601e-03;
    static constexpr double d3[8] = {.229472093621399e-03, -.469189494395256e-03, .267720632062839e-03,
                                     -.756180167188398e-04, -.239650511386730e-06, .110826541153473e-04,
                                     -.567495282699160e-05, .142309007324359e-05};
    static constexpr double d40 = -.861888290916712e-03;
    static constexpr double d4[6] = {.784039221720067e-03, -.299072480303190e-03, -.146384525788434e-05,
                                     .664149821546512e-04, -.396836504717943e-04, .113757269706784e-04};
    static constexpr double d50 = -.336798553366358e-03;
    static constexpr double d5[4] = {-.697281375836586e-04, .277275324495939e-03, -.199325705161888e-03,
                                     .679778047793721e-04};
    static constexpr double d60 = .531307936463992e-03;
    static constexpr double d6[2] = {-.592166437353694e-03, .270878209671804e-03};
    static constexpr double d70 = .344367606892378e-03;

    const double e = kEps;
    if (!(a >= 0.0 && x >= 0.0) || (a == 0.0 && x == 0.0)) {
        // A value of 2, impossible for a probability, reports bad input or an undecidable case.
        // qans is not written then, so callers must test ans first, as gaminv does.
        ans = 2.0;
        return;
    }
    auto lower0 = [&]() { ans = 0.0; qans = 1.0; };
    auto upper0 = [&]() { ans = 1.0; qans = 0.0; };
    if (a * x == 0.0) {
        if (x <= a) lower0(); else upper0();
        return;
    }
    int iop = ind + 1;
    if (iop != 1 && iop != 2) iop = 3;
    const double acc = std::fmax(acc0[iop - 1], e);
    const double e0 = e00[iop - 1];
    const double x0 = x00[iop - 1];

    double r = 0.0;
    // Which method finishes, once r = exp(-x) x^a / Gamma(a) is known.
    enum { kSeries, kFraction, kAsymptotic, kTemme, kTemmeNear1 } method = kSeries;
    double l = 0.0, s = 0.0, z = 0.0, y = 0.0, rta = 0.0;

    if (a < 1.0) {
        if (a == 0.5) {
            if (x < 0.25) {
                ans = erf1(std::sqrt(x));
                qans = 0.5 + (0.5 - ans);
            } else {
                qans = erfc1(0, std::sqrt(x));
                ans = 0.5 + (0.5 - qans);
            }
            return;
        }
        if (x < 1.1) {
            // Taylor series of P(a, x) / x^a
            double an = 3.0, c = x, sum = x / (a + 3.0), t;
            const double tol = 3.0 * acc / (a + 1.0);
            do {
                an += 1.0;
                c = -(c * (x / an));
                t = c / (a + an);
                sum += t;
            } while (std::fabs(t) > tol);
            const double j = a * x * ((sum / 6.0 - 0.5 / (a + 2.0)) * x + 1.0 / (a + 1.0));
            z = a * std::log(x);
            const double h = gam1(a);
            const double g = 1.0 + h;
            const bool viaRexp = (x >= 0.25) ? (a < x / 2.59) : (z > -.13394);
            if (viaRexp) {
                const double ll = rexp(z);
                const double w = 0.5 + (0.5 + ll);
                qans = (w * j - ll) * g - h;
                if (qans < 0.0) { upper0(); return; }
                ans = 0.5 + (0.5 - qans);
            } else {
                const double w = std::exp(z);
                ans = w * g * (0.5 + (0.5 - j));
                qans = 0.5 + (0.5 - ans);
            }
            return;
        }
        const double t1 = a * std::log(x) - x;
        const double u = a * std::exp(t1);
        // exp has underflowed, so the upper tail is 0 at this precision and P is 1.
        if (u == 0.0) { upper0(); return; }
        r = u * (1.0 + gam1(a));
        method = kFraction;
    } else if (a < big[iop - 1]) {
        const double twoa = a + a;
        const int32_t m = static_cast<int32_t>(twoa);
        // For whole a, Q is exp(-x) times the sum of x^k / k! for k below a; half-integers start
        // from erfc(sqrt(x)) and go up in halves. For a = 2 and x = 3, i is 2 and the sum exp(-3)
        // (1 + 3), about 0.199.
        if (a <= x && x < x0 && twoa == static_cast<double>(m)) {
            // Finite sums for Q when 2a is an integer.
            const int32_t i = m / 2;
            double sum, t, c;
            int32_t n;
            if (a == static_cast<double>(i)) {
                sum = std::exp(-x);
                t = sum;
                n = 1;
                c = 0.0;
            } else {
                const double rtx = std::sqrt(x);
                sum = erfc1(0, rtx);
                t = std::exp(-x) / (rtpi * rtx);
                n = 0;
                c = -0.5;
            }
            while (n != i) {
                n += 1;
                c += 1.0;
                t = x * t / c;
                sum += t;
            }
            qans = sum;
            ans = 0.5 + (0.5 - qans);
            return;
        }
        const double t1 = a * std::log(x) - x;
        r = std::exp(t1) / Xgamm(a);
        method = kSeries; // chosen below
    } else {
        l = x / a;
        if (l == 0.0) { lower0(); return; }
        s = 0.5 + (0.5 - l);
        z = rlog(l);
        // y = a z would reach 700, so exp(-y) is negligible and the side of a on which x lies
        // decides the result. If x and a also agree to rounding, that side means nothing and the
        // marker 2 is returned.
        if (z >= 700.0 / a) {
            if (std::fabs(s) <= 2.0 * e) { ans = 2.0; return; }
            if (x <= a) lower0(); else upper0();
            return;
        }
        y = a * z;
        rta = std::sqrt(a);
        // s = 1 - x / a measures the distance from the centre. Within e0 / sqrt(a) the short
        // expansion does, up to 0.4 the full one, and beyond that r is formed as in rcomp and one
        // of the general methods takes over.
        if (std::fabs(s) <= e0 / rta) {
            method = kTemmeNear1;
        } else if (std::fabs(s) <= 0.4) {
            method = kTemme;
        } else {
            const double t = (1.0 / a) * (1.0 / a);
            double t1 = (((0.75 * t - 1.0) * t + 3.5) * t - 105.0) / (a * 1260.0);
            t1 -= y;
            r = rt2pin * rta * std::exp(t1);
        }
    }

    if (method == kTemme || method == kTemmeNear1) {
        double c, w, t;
        const double u = 1.0 / a;
        bool shortForm = false;
        if (method == kTemme) {
            if (std::fabs(s) <= 2.0 * e && a * e * e > 3.28e-3) { ans = 2.0; return; }
            c = std::exp(-y);
            // The scaled erfc is used so that exp(-y) can be multiplied in once, at the end,
            // through c.
            w = 0.5 * erfc1(1, std::sqrt(y));
            // z becomes the signed root of 2 rlog(l), negative when x is below a. This is the
            // variable in which the d polynomials are written.
            z = std::sqrt(z + z);
            if (l < 1.0) z = -z;
            if (iop == 1 && std::fabs(s) <= 1e-3) shortForm = true;
        } else {
            if (a * e * e > 3.28e-3) { ans = 2.0; return; }
            c = 0.5 + (0.5 - y);
            // For tiny y, 0.5 exp(y) erfc(sqrt(y)) from the first terms of the erf series, divided
            // by c = 1 - y in place of exp(-y).
            w = (0.5 - std::sqrt(y) * (0.5 + (0.5 - y / 3.0)) / rtpi) / c;
            z = std::sqrt(z + z);
            if (l < 1.0) z = -z;
            shortForm = true;
        }
        if (iop == 1) {
            double c0, c1, c2, c3, c4, c5, c6;
            if (shortForm) {
                c0 = ((((((d0[6] * z + d0[5]) * z + d0[4]) * z + d0[3]) * z + d0[2]) * z + d0[1]) * z + d0[0]) * z - third;
                c1 = (((((d1[5] * z + d1[4]) * z + d1[3]) * z + d1[2]) * z + d1[1]) * z + d1[0]) * z + d10;
                c2 = ((((d2[4] * z + d2[3]) * z + d2[2]) * z + d2[1]) * z + d2[0]) * z + d20;
                c3 = (((d3[3] * z + d3[2]) * z + d3[1]) * z + d3[0]) * z + d30;
                c4 = (d4[1] * z + d4[0]) * z + d40;
                c5 = (d5[1] * z + d5[0]) * z + d50;
                c6 = d6[0] * z + d60;
            } else {
                c0 = hornerUp(d0, 13, z) * z - third;
                c1 = hornerUp(d1, 12, z) * z + d10;
                c2 = hornerUp(d2, 10, z) * z + d20;
                c3 = hornerUp(d3, 8, z) * z + d30;
                c4 = hornerUp(d4, 6, z) * z + d40;
                c5 = hornerUp(d5, 4, z) * z + d50;
                c6 = hornerUp(d6, 2, z) * z + d60;
            }
            // The c values are the coefficients of powers of u = 1 / a, so this sums the expansion
            // in the shape after the polynomials in z have been evaluated.
            t = ((((((d70 * u + c6) * u + c5) * u + c4) * u + c3) * u + c2) * u + c1) * u + c0;
        } else if (iop == 2) {
            if (method == kTemmeNear1) {
                const double c0 = (d0[1] * z + d0[0]) * z - third;
                const double c1 = d1[0] * z + d10;
                t = (d20 * u + c1) * u + c0;
            } else {
                const double c0 = hornerUp(d0, 6, z) * z - third;
                const double c1 = hornerUp(d1, 4, z) * z + d10;
                const double c2 = d2[0] * z + d20;
                t = (c2 * u + c1) * u + c0;
            }
        } else {
            if (method == kTemmeNear1) t = d0[0] * z - third;
            else t = ((d0[2] * z + d0[1]) * z + d0[0]) * z - third;
        }
        // Below the centre P is the smaller tail and is formed first, above it Q. The correction
        // term changes sign between the two, as the tails must add up to 1.
        if (l < 1.0) {
            ans = c * (w - rt2pin * t / rta);
            qans = 0.5 + (0.5 - ans);
        } else {
            qans = c * (w + rt2pin * t / rta);
            ans = 0.5 + (0.5 - qans);
        }
        return;
    }

    if (r == 0.0) {
        if (x <= a) lower0(); else upper0();
        return;
    }
    if (method != kFraction) {
        // The Taylor series of P serves up to the larger of a and ln 10, the fraction for Q up to
        // x0, and the asymptotic series beyond. For ind = 0 and a = 5.3, x = 4 takes the first, x
        // = 12 the second and x = 40 the third.
        if (x <= std::fmax(a, alog10)) method = kSeries;
        else if (x < x0) method = kFraction;
        else method = kAsymptotic;
    }
    if (method == kSeries) {
        // Taylor series for P / r; the first terms are summed last, smallest first.
        double wk[20];
        double apn = a + 1.0;
        double t = x / apn;
        wk[0] = t;
        int n = 20;
        for (int k = 2; k <= 20; ++k) {
            apn += 1.0;
            t *= x / apn;
            // Terms above 1e-3 are put aside in wk and the first smaller one ends the loop, with n
            // as its position. If all 20 stay larger, t is the twentieth term and n remains 20, so
            // the count further down is right in both cases.
            if (t <= 1e-3) { n = k; break; }
            wk[k - 1] = t;
        }
        double sum = t;
        const double tol = 0.5 * acc;
        do {
            apn += 1.0;
            t *= x / apn;
            sum += t;
        } while (t > tol);
        // Adds wk back from the end, smallest term first, starting one place before the term that
        // already opened the sum, so none is counted twice.
        const int terms = n - 1;
        for (int m = 1; m <= terms; ++m) {
            --n;
            sum += wk[n - 1];
        }
        ans = (r / a) * (1.0 + sum);
        qans = 0.5 + (0.5 - ans);
        return;
    }
    if (method == kAsymptotic) {
        double wk[20];
        double amn = a - 1.0;
        double t = amn / x;
        wk[0] = t;
        int n = 20;
        for (int k = 2; k <= 20; ++k) {
            // The same bookkeeping as in the Taylor branch, but the factor amn / x falls and may
            // turn negative, so sizes are compared. The series is asymptotic, and it is x of at
            // least x0 that lets the terms drop below acc.
            amn -= 1.0;
            t *= amn / x;
            if (std::fabs(t) <= 1e-3) { n = k; break; }
            wk[k - 1] = t;
        }
        double sum = t;
        while (std::fabs(t) > acc) {
            amn -= 1.0;
            t *= amn / x;
            sum += t;
        }
        const int terms = n - 1;
        for (int m = 1; m <= terms; ++m) {
            --n;
            sum += wk[n - 1];
        }
        qans = r / x * (1.0 + sum);
        ans = 0.5 + (0.5 - qans);
        return;
    }
    // Continued fraction for Q
    const double tol = std::fmax(5.0 * e, acc);
    double a2nm1 = 1.0, a2n = 1.0, b2nm1 = x, b2n = x + (1.0 - a), c = 1.0, am0, an0;
    // The same recurrence as in grat1, with the tolerance kept no smaller than five rounding units
    // so that the two quotients can meet it.
    do {
        a2nm1 = x * a2n + c * a2nm1;
        b2nm1 = x * b2n + c * b2nm1;
        am0 = a2nm1 / b2nm1;
        c += 1.0;
        const double cma = c - a;
        a2n = a2nm1 + cma * a2n;
        b2n = b2nm1 + cma * b2n;
        an0 = a2n / b2n;
    } while (std::fabs(an0 - am0) >= tol * an0);
    qans = r * an0;
    ans = 0.5 + (0.5 - qans);
}

namespace {

// The lower-tail series start serves shapes above 1 while the cube-root estimate stays below this
// share of a + 1.
constexpr double kSeriesShare = 0.3;

// ln K(x), K(x) = x^(a-1) e^(-x) / Gamma(a, x) taken from the second convergent of Legendre's
// continued fraction Gamma(a, x) = x^a e^(-x) / (x + 1 - a - 1(1 - a)/(x + 3 - a - ...)). Exact for
// a = 1 and a = 2, and correct to order 1/x^2 otherwise; NaN when the convergent is not positive.
double lnTailRatio(double a, double x)
{
    // For a = 1 both products are x (x + 2) and the logarithm is 0, as it should be for exp(-x)
    // over itself.
    const double num = x * x + 2.0 * (2.0 - a) * x + (1.0 - a) * (2.0 - a);
    const double den = x * (x + 3.0 - a);
    if (!(num > 0.0) || !(den > 0.0)) return std::nan("");
    return std::log(num / den);
}

// Solves x = y + (a - 1) ln x - ln K(x) (the upper tail Q(a, x) = q with y = -ln(q Gamma(a))) by
// fixed-point passes from x; the map contracts by about (a - 1)/x, so a few passes suffice for a
// starting value. A pass that would leave the domain keeps the previous value.
double upperTailFixedPoint(double a, double y, double x, int passes)
{
    for (int k = 0; k < passes; ++k) {
        const double lk = lnTailRatio(a, x);
        const double next = y + (a - 1.0) * std::log(x) - lk;
        // A NaN from lnTailRatio makes next NaN too, and the negated comparison then leaves the
        // loop with the last usable x.
        if (!(next > 0.0) || !std::isfinite(next)) break;
        x = next;
    }
    return x;
}

// Starting value for P(a, x) = p, Q(a, x) = q (0 < p, q < 1, a != 1), after the regimes of
// DiDonato and Morris (1986). Returns 0 when the answer lies below the double range.
double gammaQuantileStart(double a, double p, double q)
{
    // ln p without losing q when p is close to 1
    const double lnp = (p <= 0.5) ? std::log(p) : StatClass::alnrel(-q);
    if (a < 1.0) {
        // B = q Gamma(a) decides between the lower-tail series (x small) and the upper-tail
        // asymptotic forms (x large); ln B keeps tiny shapes, where Gamma(a) ~ 1/a, finite.
        const double lnB = std::log(q) + StatClass::gamln(a);
        if (lnB > std::log(0.6) || (lnB >= std::log(0.45) && a >= 0.3)) {
            // P(a, x) = x^a/Gamma(a + 1) (1 - a x/(a + 1) + ...), so with u = (p Gamma(a + 1))^(1/a)
            // the root is u/(1 - u/(a + 1)) to second order.
            const double u = std::exp((lnp + StatClass::gamln1(a)) / a);
            // The correction is applied while u is below half of a + 1, which keeps the
            // denominator above 0.5; past that u itself is the better start.
            return (u < 0.5 * (a + 1.0)) ? u / (1.0 - u / (a + 1.0)) : u;
        }
        const double y = -lnB;
        if (y >= 64.47) {
            // B <= 1e-28: inverse of the asymptotic series of Gamma(a, x), in powers of 1/y with
            // coefficients polynomial in c1 = (a - 1) ln y
            const double c1 = (a - 1.0) * std::log(y);
            const double c12 = c1 * c1, c13 = c12 * c1, c14 = c13 * c1;
            const double a2 = a * a, a3 = a2 * a;
            const double c2 = (a - 1.0) * (1.0 + c1);
            const double c3 = (a - 1.0) * (-0.5 * c12 + (a - 2.0) * c1 + (3.0 * a - 5.0) / 2.0);
            const double c4 = (a - 1.0) * (c13 / 3.0 - (3.0 * a - 5.0) * c12 / 2.0 + (a2 - 6.0 * a + 7.0) * c1
                                           + (11.0 * a2 - 46.0 * a + 47.0) / 6.0);
            const double c5 = (a - 1.0)
                              * (-c14 / 4.0 + (11.0 * a - 17.0) * c13 / 6.0 + (-3.0 * a2 + 13.0 * a - 13.0) * c12
                                 + (2.0 * a3 - 25.0 * a2 + 72.0 * a - 61.0) * c1 / 2.0
                                 + (25.0 * a3 - 195.0 * a2 + 477.0 * a - 379.0) / 12.0);
            const double iy = 1.0 / y;
            return y + c1 + iy * (c2 + iy * (c3 + iy * (c4 + iy * c5)));
        }
        if (lnB <= std::log(0.15)) {
            // 1e-28 < B <= 0.15: the logarithmic form, refined through the continued fraction
            return upperTailFixedPoint(a, y, y - (1.0 - a) * std::log(y), 2);
        }
        // 0.15 < B <= 0.6: x is near 1, where only the first correction of the asymptotic form holds
        const double x = y - (1.0 - a) * std::log(y) - std::log(1.0 + (1.0 - a) / (1.0 + y));
        // The logarithmic form can drop to zero or below, and half of y is a positive substitute
        // that the iterations can work from.
        return (x > 0.0) ? x : 0.5 * y;
    }
    // a > 1: the normal deviate, mapped by the Cornish-Fisher expansion of the gamma quantile for a
    // large shape and by Wilson and Hilferty's cube-root form otherwise
    const double s = StatClass::dinvnr(p, q);
    const double ra = std::sqrt(a);
    double w;
    if (a >= 500.0) {
        const double s2 = s * s;
        w = a + s * ra + (s2 - 1.0) / 3.0 + (s2 * s - 7.0 * s) / (36.0 * ra)
            - (3.0 * s2 * s2 + 7.0 * s2 - 16.0) / (810.0 * a)
            + (9.0 * s2 * s2 * s + 256.0 * s2 * s - 433.0 * s) / (38880.0 * a * ra);
    } else {
        const double c = 1.0 - 1.0 / (9.0 * a) + s / (3.0 * ra);
        // A negative c would give a negative cube. The 0 used for it sends a small p into the
        // lower-tail series below, since 0 is under the series limit.
        w = (c > 0.0) ? a * c * c * c : 0.0;
    }
    if (p <= 0.5 && w <= kSeriesShare * (a + 1.0)) {
        // Far lower tail: ln x = (ln(p Gamma(a + 1)) + x - ln S(x))/a with
        // S(x) = 1 + x/(a + 1) + x^2/((a + 1)(a + 2)) + ... (all terms positive, ratio below
        // x/(a + 1)), solved by fixed-point passes from the leading term; a pass contracts the
        // error in ln x by about x/(a + 1). Cube-root forms lose accuracy this deep in the tail.
        const double u = lnp + StatClass::gamln(a + 1.0);
        double x = std::exp(u / a);
        for (int k = 0; k < 8 && x > 0.0; ++k) {
            double term = 1.0, sum = 1.0;
            for (int n = 1; n <= 200 && term > 1e-12 * sum; ++n) {
                term *= x / (a + n);
                sum += term;
            }
            x = std::exp((u + x - std::log(sum)) / a);
        }
        return x;
    }
    if (p > 0.5 && w >= 3.0 * a) {
        // Far upper tail: the asymptotic form of Q through the continued fraction
        const double y = -(std::log(q) + StatClass::gamln(a));
        return upperTailFixedPoint(a, y, w, 4);
    }
    return w;
}

} // namespace

// p and q are both taken because the smaller one carries the accuracy. On return ierr is -2 for a
// bad shape, -4 for bad probabilities, -3 when no positive start exists, -6 when 20 steps were not
// enough, -7 when a step could not be computed, and -8 for a result that may have lost digits. x
// holds the last iterate for -6, -7 and -8, and 0 for -2, -3 and -4.
void StatClass::gaminv(double a, double& x, double x0, double p, double q, int32_t& ierr)
{
    // Third-order iterations on the smaller tail (P when p <= 0.5, else Q) from the starting values
    // of DiDonato and Morris (1986). ierr >= 0 is the number of iterations.
    x = 0.0;
    ierr = 0;
    // The checks are written as negations so that NaN arguments fail them as well.
    if (!(a > 0.0)) { ierr = -2; return; }
    if (!(p >= 0.0 && p <= 1.0) || !(q >= 0.0 && q <= 1.0)) { ierr = -4; return; }
    // The two must add up to 1 within a few rounding units, about 6.7e-16; rounded decimal values
    // for both tails will usually not do.
    if (std::fabs((p + q) - 1.0) > 3.0 * kEps) { ierr = -4; return; }
    if (p == 0.0) return;
    // The true quantile is infinite, and DBL_MAX stands in for it with ierr still 0.
    if (q == 0.0) { x = DBL_MAX; return; }
    if (a == 1.0) {
        // Shape 1 is the exponential distribution, solved exactly by x = -ln q. For q near 1 the
        // logarithm is taken through p, which still has the digits that q has rounded away.
        x = (q >= 0.9) ? -alnrel(-p) : -std::log(q);
        return;
    }
    // A positive x0 is the caller's own start; zero or less asks for one to be computed.
    double xn = (x0 > 0.0) ? x0 : gammaQuantileStart(a, p, q);
    if (!(xn > 0.0) || !std::isfinite(xn)) {
        // The answer underflows (or no start could be formed): there is nothing to refine.
        ierr = -3;
        return;
    }
    if (xn < DBL_MIN && !(x0 > 0.0)) {
        // Only the lower-tail series reaches the subnormal range, and there its neglected terms are
        // of relative order x. Iterating cannot sharpen a number with fewer than 53 bits, so the
        // start is the answer, flagged as possibly inaccurate.
        x = xn;
        ierr = -8;
        return;
    }

    const bool lower = p <= 0.5;
    const double target = lower ? p : q;
    // The root lies in (lo, hi); a step that leaves this interval is replaced (see below).
    double lo = 0.0, hi = HUGE_VAL;
    for (int it = 1; it <= 20; ++it) {
        double pn = 0.0, qn = 0.0;
        gratio(a, xn, pn, qn, 0);
        if (pn == 2.0) { x = xn; ierr = -7; return; }
        const double r = rcomp(a, xn); // x times the density
        if (!(r > 0.0) || !std::isfinite(r)) { x = xn; ierr = -7; return; }
        const double tail = lower ? pn : qn;
        // diff > 0: xn lies above the root
        const double diff = lower ? pn - p : q - qn;
        // The bracket is tightened before the step is taken, so the test on xnew below already
        // uses the sign found at xn.
        if (diff > 0.0) hi = xn;
        else if (diff < 0.0) lo = xn;
        const double t = diff / r; // Newton's relative correction, h/x
        // With g = P - p: g''/g' = (a - 1 - x)/x, so with w = (a - 1 - x)/2 Schröder's series
        // step is x (1 - t - w t^2) and Halley's x (1 - t/(1 - w t)); the same holds for Q - q.
        // w t <= 0: the tangent overshoots the root and Halley's form shortens the step however
        // large w t is. w t > 0: the tangent falls short; Schröder's form lengthens the step while
        // w t is small, and beyond 0.5 (far from the root) Newton's own step is kept, because it
        // cannot overshoot from that side.
        const double w = 0.5 * (a - 1.0 - xn);
        const double wt = w * t;
        double d;
        // With t = 0.2, w = -1 gives d = 0.2 / 1.2, about 0.167; w = 1 gives 0.2 * 1.2 = 0.24; and
        // w = 4 makes wt 0.8, so d stays at 0.2.
        if (wt <= 0.0) d = t / (1.0 - wt);
        else if (wt <= 0.5) d = t * (1.0 + wt);
        else d = t;
        double xnew = xn * (1.0 - d);
        // Below DBL_MIN the spacing of doubles, not the step, limits what can be resolved.
        bool converged = std::fabs(d) <= 1e-10 || std::fabs(xnew - xn) <= 4.0 * DBL_TRUE_MIN;
        if (!converged && !(xnew > lo && xnew < hi)) {
            // Left the bracket (a poor caller's start): a Newton step on ln(tail) against ln x,
            // exact where the tail is a power of x, else the bracket's geometric midpoint.
            xnew = (tail > 0.0) ? xn * std::exp((lower ? -1.0 : 1.0) * std::log(tail / target) * tail / r)
                                : HUGE_VAL;
            if (!(xnew > lo && xnew < hi)) {
                // The geometric midpoint suits a root that may lie many powers of ten away, and
                // two separate roots keep the product from overflowing or underflowing. With one
                // side still open the known end is doubled or halved.
                xnew = (lo > 0.0 && hi < HUGE_VAL) ? std::sqrt(lo) * std::sqrt(hi)
                       : (lo > 0.0)                ? 2.0 * lo
                                                   : 0.5 * hi;
            }
            // Once the bracket itself is this narrow, any point in it is the answer.
            if (hi < HUGE_VAL && hi - lo <= 1e-10 * hi) converged = true;
        }
        // Keeps the last good iterate if the step has become zero, negative or infinite.
        if (!(xnew > 0.0) || !std::isfinite(xnew)) { x = xn; ierr = -7; return; }
        xn = xnew;
        if (converged) {
            // Third order: after a relative step of 1e-10 the remaining error is far below rounding.
            x = xn;
            // A subnormal result has fewer digits and is flagged, otherwise the number of steps
            // taken is reported.
            ierr = (x < DBL_MIN) ? -8 : it;
            return;
        }
    }
    x = xn;
    ierr = -6;
}
