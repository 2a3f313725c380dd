// StatClass cumulative routines: both tails of each distribution, normal and t starting values, helpers.
#include "stats/StatClass.h"

#include <cfloat>
#include <cmath>

namespace {
// Computes lower tails cum and upper tails ccum in one call, so that a small tail is formed
// directly and not as 1 minus a number near 1. The binomial forms reduce to cumbet, the Poisson
// and chi-square forms to cumgam; these two settle the ends of the range and leave the rest to
// bratio and gratio. The noncentral forms add up Poisson-weighted central tails outward from the
// heaviest weights. dinvnr runs Newton steps on cumnor from the value stvaln gives, and dt1
// stretches that normal quantile into a t quantile. Results travel through the arguments, not
// through state in the object.
constexpr double kEps = 2.220446049250313e-16; // 2^-52
} // namespace

void StatClass::cumbet(double x, double y, double a, double b, double& cum, double& ccum)
{
    // x and y are complements handed over separately, so that whichever is small keeps the digits
    // that 1 - x would lose.
    if (x <= 0.0) {
        cum = 0.0;
        ccum = 1.0;
        return;
    }
    if (y <= 0.0) {
        cum = 1.0;
        ccum = 0.0;
        return;
    }
    int32_t ierr = 0;
    bratio(a, b, x, y, cum, ccum, ierr);
}

void StatClass::cumbin(double s, double xn, double pr, double ompr, double& cum, double& ccum)
{
    if (s < xn) {
        // I_pr(s + 1, xn - s) is the chance of more than s successes, the upper tail, so ccum and
        // cum are passed in swapped places. With s = 0, xn = 1, pr = 0.3 it is 0.3, which lands in
        // ccum. For s >= xn the second shape would not be positive, hence the test above.
        cumbet(pr, ompr, s + 1.0, xn - s, ccum, cum);
        return;
    }
    cum = 1.0;
    ccum = 0.0;
}

void StatClass::cumchi(double x, double df, double& cum, double& ccum)
{
    // A chi-square variable is twice a gamma variable of shape df / 2. For x = 2 and df = 2 cumgam
    // gets shape 1 at 1, so ccum is exp(-1), about 0.368.
    cumgam(x * 0.5, df * 0.5, cum, ccum);
}

void StatClass::cumgam(double x, double a, double& cum, double& ccum)
{
    if (x <= 0.0) {
        cum = 0.0;
        ccum = 1.0;
        return;
    }
    gratio(a, x, cum, ccum, 0);
}

void StatClass::cumnbn(double s, double xn, double pr, double ompr, double& cum, double& ccum)
{
    // The chance of at most s failures before the success numbered xn. With s = 0, xn = 2, pr =
    // 0.5 it is I_0.5(2, 1) = 0.25, two successes in a row.
    cumbet(pr, ompr, xn, s + 1.0, cum, ccum);
}

void StatClass::cumpoi(double s, double xlam, double& cum, double& ccum)
{
    // The chance of at most s events equals the upper chi-square tail, so the outputs are swapped.
    // With s = 0 and xlam = 1 the upper tail at 2 with 2 degrees, exp(-1), goes to cum.
    cumchi(2.0 * xlam, 2.0 * (s + 1.0), ccum, cum);
}

void StatClass::cumf(double f, double dfn, double dfd, double& cum, double& ccum)
{
    if (f <= 0.0) {
        cum = 0.0;
        ccum = 1.0;
        return;
    }
    const double prod = dfn * f;
    const double dsum = dfd + prod;
    double xx = dfd / dsum;
    double yy;
    // Whichever of xx and yy is small is formed directly, the other as its complement.
    if (xx > 0.5) {
        yy = prod / dsum;
        xx = 1.0 - yy;
    } else {
        yy = 1.0 - xx;
    }
    int32_t ierr = 0;
    // xx belongs to dfd, so bratio's first result is the upper tail and goes to ccum. With dfn =
    // dfd = 2 and f = 3, prod is 6, dsum 8, xx 0.25, and ccum = I_0.25(1, 1) = 0.25.
    bratio(dfd * 0.5, dfn * 0.5, xx, yy, ccum, cum, ierr);
}

void StatClass::cumt(double t, double df, double& cum, double& ccum)
{
    if (std::fabs(t) > 1e150) {
        // t^2 overflows and df / t^2 underflows: the tail is x^a / (a Beta(a, 1/2)) / 2 with
        // x = df / t^2 and a = df / 2, exact to rounding since x < 1e-290, formed in logarithms
        const double a = 0.5 * df;
        const double lnx = std::log(df) - 2.0 * std::log(std::fabs(t));
        const double tail = 0.5 * std::exp(a * lnx - std::log(a) - betaln(a, 0.5));
        if (t < 0.0) {
            cum = tail;
            ccum = 0.5 + (0.5 - tail);
        } else {
            ccum = tail;
            cum = 0.5 + (0.5 - tail);
        }
        return;
    }
    const double tt = t * t;
    const double dfptt = df + tt;
    const double xx = df / dfptt;
    const double yy = tt / dfptt;
    double a = 0.0, oma = 0.0;
    cumbet(xx, yy, 0.5 * df, 0.5, a, oma);
    // Here a is the two-sided chance of exceeding |t| and oma its complement. Half of a is the
    // tail on t's own side; the other result adds the middle mass to the opposite tail. With a =
    // 0.1 and t > 0, ccum is 0.05 and cum is 0.9 + 0.05 = 0.95.
    if (t <= 0.0) {
        cum = 0.5 * a;
        ccum = oma + cum;
    } else {
        ccum = 0.5 * a;
        cum = oma + ccum;
    }
}

// Picks one of three rational approximations by |x|. The central one yields cum - 0.5; the outer
// two yield the tail beyond |x|, without its exponential factor until the end, and the sign of x
// then decides which output receives it.
void StatClass::cumnor(double x, double& cum, double& ccum)
{
    static constexpr double a[5] = {2.2352520354606839287e00, 1.6102823106855587881e02, 1.0676894854603709582e03,
                                    1.8154981253343561249e04, 6.5682337918207449113e-2};
    static constexpr double b[4] = {4.7202581904688241870e01, 9.7609855173777669322e02, 1.0260932208618978205e04,
                                    4.5507789335026729956e04};
    static constexpr double c[9] = {3.9894151208813466764e-1, 8.8831497943883759412e00, 9.3506656132177855979e01,
                                    5.9727027639480026226e02, 2.4945375852903726711e03, 6.8481904505362823326e03,
                                    1.1602651437647350124e04, 9.8427148383839780218e03, 1.0765576773720192317e-8};
    static constexpr double d[8] = {2.2266688044328115691e01, 2.3538790178262499861e02, 1.5193775994075548050e03,
                                    6.4855582982667607550e03, 1.8615571640885098091e04, 3.4900952721145977266e04,
                                    3.8912003286093271411e04, 1.9685429676859990727e04};
    static constexpr double p[6] = {2.1589853405795699e-1, 1.274011611602473639e-1, 2.2235277870649807e-2,
                                    1.421619193227893466e-3, 2.9112874951168792e-5, 2.307344176494017303e-2};
    static constexpr double q[5] = {1.28426009614491121e00, 4.68238212480865118e-1, 6.59881378689285515e-2,
                                    3.78239633202758244e-3, 7.29751555083966205e-5};
    static constexpr double half = 0.5, one = 1.0, sixten = 1.60e0, sqrpi = 3.9894228040143267794e-1,
                            thrsh = 0.66291e0, root32 = 5.656854248e0, zero = 0.0;
    const double eps = kEps * 0.5;
    const double tiny = 4.9406564584124654e-324; // 2^-1074
    const double y = std::fabs(x);
    double result, xsq, xnum, xden;
    if (y <= thrsh) {
        xsq = zero;
        // For |x| below eps the square cannot change the result; with xsq at 0 the quotient is x *
        // a[3] / b[3], about 0.39894 x, the density at 0 times x.
        if (y > eps) xsq = x * x;
        xnum = a[4] * xsq;
        xden = xsq;
        for (int i = 0; i < 3; ++i) {
            xnum = (xnum + a[i]) * xsq;
            xden = (xden + b[i]) * xsq;
        }
        result = x * (xnum + a[3]) / (xden + b[3]);
        const double temp = result;
        cum = half + temp;
        ccum = half - temp;
    } else {
        if (y <= root32) {
            xnum = c[8] * y;
            xden = y;
            for (int i = 0; i < 7; ++i) {
                xnum = (xnum + c[i]) * y;
                xden = (xden + d[i]) * y;
            }
            result = (xnum + c[7]) / (xden + d[7]);
        } else {
            xsq = one / (x * x);
            xnum = p[5] * xsq;
            xden = xsq;
            for (int i = 0; i < 4; ++i) {
                xnum = (xnum + p[i]) * xsq;
                xden = (xden + q[i]) * xsq;
            }
            result = xsq * (xnum + p[4]) / (xden + q[4]);
            result = (sqrpi - result) / y;
        }
        // exp(-y^2/2) split so that the large part is exact and the tail keeps its digits
        xsq = std::trunc(y * sixten) / sixten;
        // The remainder y^2 - xsq^2 is taken as a product, which avoids subtracting two close
        // squares. For y = 2, xsq is 1.875 and del is 0.125 * 3.875 = 0.484375, and 1.875^2 + del
        // gives 4 again.
        const double del = (y - xsq) * (y + xsq);
        result = std::exp(-xsq * xsq * half) * std::exp(-del * half) * result;
        const double other = one - result;
        if (x > zero) {
            cum = other;
            ccum = result;
        } else {
            cum = result;
            ccum = other;
        }
    }
    if (cum < tiny) cum = 0.0;
    if (ccum < tiny) ccum = 0.0;
}

double StatClass::dinvnr(double p, double q)
{
    static constexpr double r2pi = 0.3989422804014326e0;
    static constexpr double nhalf = -0.5;
    static constexpr int maxit = 100;
    static constexpr double eps = 1.0e-13;
    const bool qporq = p <= q;
    const double pp = qporq ? p : q;
    const double strtx = stvaln(pp);
    double xcur = strtx;
    bool converged = false;
    for (int i = 0; i < maxit; ++i) {
        double cum = 0.0, ccum = 0.0;
        cumnor(xcur, cum, ccum);
        const double dx = (cum - pp) / (r2pi * std::exp(nhalf * xcur * xcur));
        xcur -= dx;
        // multiplicative form: a quantile of exactly 0 converges instead of dividing by zero
        if (std::fabs(dx) < eps * std::fabs(xcur) || dx == 0.0) {
            converged = true;
            break;
        }
    }
    const double result = converged ? xcur : strtx;
    return qporq ? result : -result;
}

// Expands the t quantile in powers of 1 / df around the normal quantile x. Row i of coef is a
// polynomial in x^2 with ideg[i] used entries. For p = 0.975 and df = 10 the first correction is
// 1.96 * (1 + 3.8416) / 40 = 0.237 and the second 0.028, giving 2.225 so far. The work is done on
// |x| and the sign restored from p.
double StatClass::dt1(double p, double q, double df)
{
    static constexpr double coef[4][5] = {{1.0, 1.0, 0.0, 0.0, 0.0},
                                          {3.0, 16.0, 5.0, 0.0, 0.0},
                                          {-15.0, 17.0, 19.0, 3.0, 0.0},
                                          {-945.0, -1920.0, 1482.0, 776.0, 79.0}};
    static constexpr double denom[4] = {4.0, 96.0, 384.0, 92160.0};
    static constexpr int32_t ideg[4] = {2, 3, 4, 5};
    const double x = std::fabs(dinvnr(p, q));
    const double xx = x * x;
    double sum = x;
    double denpow = 1.0;
    for (int i = 0; i < 4; ++i) {
        const double term = devlpl(coef[i], ideg[i], xx) * x;
        denpow *= df;
        sum += term / (denpow * denom[i]);
    }
    return (p >= 0.5) ? sum : -sum;
}

double StatClass::dstrem(double z)
{
    static constexpr double hln2pi = 0.91893853320467274178e0;
    static constexpr double coef[10] = {0.0,
                                        0.0833333333333333333333333333333,
                                        -0.00277777777777777777777777777778,
                                        0.000793650793650793650793650793651,
                                        -0.000595238095238095238095238095238,
                                        0.000841750841750841750841750841751,
                                        -0.00191752691752691752691752691753,
                                        0.00641025641025641025641025641026,
                                        -0.0295506535947712418300653594771,
                                        0.179644372368830573164938490016};
    // The result is ln Gamma(z) minus Stirling's approximation. Beyond 6 the series is used, since
    // the subtraction would cancel nearly all digits; the zero in coef[0] and the final factor z
    // make the leading term 1 / (12 z).
    if (z <= 6.0) return gamln(z) - ((z - 0.5) * std::log(z) - z + hln2pi);
    const double sterm = 1.0 / (z * z);
    return devlpl(coef, 10, sterm) * z;
}

double StatClass::dbetrm(double a, double b)
{
    // ln Beta(a, b) minus its Stirling approximation; summed from small to large to keep digits.
    double result = -dstrem(a + b);
    result += dstrem(fifdmax1(a, b));
    result += dstrem(fifdmin1(a, b));
    return result;
}

// exp(x) - 1 with the same formula and coefficients as rexp, so a change to one has to be made in
// the other to keep them equal. Near 0 the rational form avoids subtracting 1 from a number close
// to 1.
double StatClass::dexpm1(double x)
{
    static constexpr double p1 = .914041914819518e-09, p2 = .238082361044469e-01, q1 = -.499999999085958e+00,
                            q2 = .107141568980644e+00, q3 = -.119041179760821e-01, q4 = .595130811860248e-03;
    if (std::fabs(x) <= 0.15) {
        return x * (((p2 * x + p1) * x + 1.0) / ((((q4 * x + q3) * x + q2) * x + q1) * x + 1.0));
    }
    const double w = std::exp(x);
    if (x > 0.0) return w * (0.5 + (0.5 - 1.0 / w));
    return (w - 0.5) - 0.5;
}

// Logarithm of the upper normal tail at |x|: the log of density / |x| plus a correction. The
// series is asymptotic, so it needs a large |x|; at 10 correc is -0.01 + 0.0003 - ..., about
// -0.0097.
double StatClass::dlanor(double x)
{
    static constexpr double dlsqpi = 0.91893853320467274177e0;
    static constexpr double coef[12] = {-1.0e0,          3.0e0,           -15.0e0,         105.0e0,
                                        -945.0e0,        10395.0e0,       -135135.0e0,     2027025.0e0,
                                        -34459425.0e0,   654729075.0e0,   -13749310575.e0, 316234143225.0e0};
    const double xx = std::fabs(x);
    const double xx2 = xx * xx;
    const double xx2inv = 1.0 / xx2;
    const double approx = -dlsqpi - 0.5 * xx2 - std::log(xx);
    const double correc = devlpl(coef, 12, xx2inv) * xx2inv;
    return approx + alnrel(correc);
}

void StatClass::cumchn(double x, double df, double pnonc, double& cum, double& ccum)
{
    // Poisson mixture of central chi-square tails. Both tails are summed as mixtures of positive
    // terms, so a small upper tail keeps its relative accuracy instead of being 1 - cum.
    static constexpr double eps = 1e-16;
    static constexpr int32_t ntired = 1000;
    if (x <= 0.0) {
        cum = 0.0;
        ccum = 1.0;
        return;
    }
    if (pnonc <= 1e-10) {
        cumchi(x, df, cum, ccum);
        return;
    }
    const double xnonc = pnonc / 2.0;
    // Summation starts near the mean of the Poisson weights, where they peak, so few terms are
    // needed either way. For pnonc = 5, xnonc is 2.5 and icent 2.
    int32_t icent = static_cast<int32_t>(xnonc);
    if (icent == 0) icent = 1;
    const double chid2 = x / 2.0;

    // Poisson weight at icent: exp(-xnonc) xnonc^icent / icent!
    const double centwt = rcomp(icent + 1.0, xnonc) / xnonc;
    double pcent = 0.0, qcent = 0.0;
    cumchi(x, df + 2.0 * icent, pcent, qcent);
    // adj(k) = chid2^k exp(-chid2) / Gamma(k + 1): the step between neighbouring central tails
    const double dfd2c = (df + 2.0 * icent) / 2.0;
    const double centaj = rcomp(dfd2c, chid2) / dfd2c;

    double sumL = centwt * pcent;
    double sumU = centwt * qcent;

    // Backward from icent
    double wt = centwt, adj = centaj, sumadj = 0.0;
    int32_t i = icent;
    // Going down, adj is first rescaled from the step at i to the step at i - 1, then added to the
    // lower tail and taken from the upper one. Rounding may push the difference below zero, hence
    // the clamp. At i = 0 the last weight, exp(-xnonc), has been used.
    for (int32_t iter = 0; iter < ntired && i > 0; ++iter) {
        const double dfd2 = (df + 2.0 * i) / 2.0;
        adj = adj * dfd2 / chid2;
        sumadj += adj;
        wt *= i / xnonc;
        const double pterm = wt * (pcent + sumadj);
        double qv = qcent - sumadj;
        if (qv < 0.0) qv = 0.0;
        const double qterm = wt * qv;
        sumL += pterm;
        sumU += qterm;
        --i;
        if ((pterm <= eps * sumL || sumL < 1e-300) && (qterm <= eps * sumU || sumU < 1e-300)) break;
    }

    // Forward from icent
    wt = centwt;
    adj = centaj;
    // Going up, the first neighbour already differs by centaj, so sumadj starts there and adj is
    // rescaled after use, the reverse of the backward loop.
    sumadj = centaj;
    i = icent;
    for (int32_t iter = 0; iter < ntired; ++iter) {
        wt *= xnonc / (i + 1.0);
        double pv = pcent - sumadj;
        if (pv < 0.0) pv = 0.0;
        const double pterm = wt * pv;
        const double qterm = wt * (qcent + sumadj);
        sumL += pterm;
        sumU += qterm;
        ++i;
        const double dfd2 = (df + 2.0 * i) / 2.0;
        adj = adj * chid2 / dfd2;
        sumadj += adj;
        if ((pterm <= eps * sumL || sumL < 1e-300) && (qterm <= eps * sumU || sumU < 1e-300)) break;
    }
    cum = sumL;
    ccum = sumU;
    // the two mixtures are each accurate; keep them consistent where one of them is not small
    if (cum > 0.5) cum = 0.5 + (0.5 - ccum);
    else if (ccum > 0.5) ccum = 0.5 + (0.5 - cum);
}

void StatClass::cumfnc(double f, double dfn, double dfd, double pnonc, double& cum, double& ccum)
{
    // Poisson mixture of incomplete beta ratios, both tails summed as mixtures of positive terms.
    static constexpr double eps = 1e-16;
    static constexpr int32_t ntired = 100000;
    if (f <= 0.0) {
        cum = 0.0;
        ccum = 1.0;
        return;
    }
    if (pnonc < 1e-10) {
        cumf(f, dfn, dfd, cum, ccum);
        return;
    }
    const double xnonc = pnonc / 2.0;
    int32_t icent = static_cast<int32_t>(xnonc);
    if (icent == 0) icent = 1;
    const double centwt = rcomp(icent + 1.0, xnonc) / xnonc;

    const double prod = dfn * f;
    const double dsum = dfd + prod;
    double yy = dfd / dsum;
    double xx;
    if (yy > 0.5) {
        xx = prod / dsum;
        yy = 1.0 - xx;
    } else {
        xx = 1.0 - yy;
    }
    const double b = dfd * 0.5;
    // The Poisson index raises only the first shape; b stays fixed. With dfn = 4 and pnonc = 6,
    // icent is 3 and acent is 2 + 3 = 5.
    const double acent = dfn * 0.5 + icent;
    double betc = 0.0, cbetc = 0.0;
    int32_t ierr = 0;
    bratio(acent, b, xx, yy, betc, cbetc, ierr);
    // T(a) = x^a y^b / (a Beta(a, b)) = I_x(a, b) - I_x(a + 1, b)
    const double tcent = brcomp(acent, b, xx, yy) / acent;

    double sumL = centwt * betc;
    double sumU = centwt * cbetc;

    // Backward
    double wt = centwt, adn = acent, dnterm = tcent, betdn = betc, cbetdn = cbetc;
    int32_t i = icent;
    for (int32_t iter = 0; iter < ntired && i > 0; ++iter) {
        wt *= i / xnonc;
        --i;
        adn -= 1.0;
        // T(a - 1) = T(a) * a / ((a - 1 + b) x). adn has just been lowered, so a appears as adn +
        // 1.
        dnterm = (adn + 1.0) / ((adn + b) * xx) * dnterm;
        betdn += dnterm;
        cbetdn -= dnterm;
        if (cbetdn < 0.0) cbetdn = 0.0;
        const double pterm = wt * betdn;
        const double qterm = wt * cbetdn;
        sumL += pterm;
        sumU += qterm;
        if ((pterm <= eps * sumL || sumL < 1e-300) && (qterm <= eps * sumU || sumU < 1e-300)) break;
    }
    // Forward
    wt = centwt;
    double aup = acent, upterm = tcent, betup = betc, cbetup = cbetc;
    i = icent;
    for (int32_t iter = 0; iter < ntired; ++iter) {
        ++i;
        wt *= xnonc / i;
        betup -= upterm;
        if (betup < 0.0) betup = 0.0;
        cbetup += upterm;
        aup += 1.0;
        // T(a + 1) = T(a) * (a + b) x / (a + 1), with aup already raised. betup and cbetup must
        // take the old upterm before this line replaces it.
        upterm = upterm * (aup - 1.0 + b) * xx / aup;
        const double pterm = wt * betup;
        const double qterm = wt * cbetup;
        sumL += pterm;
        sumU += qterm;
        if ((pterm <= eps * sumL || sumL < 1e-300) && (qterm <= eps * sumU || sumU < 1e-300)) break;
    }
    cum = sumL;
    ccum = sumU;
    if (cum > 0.5) cum = 0.5 + (0.5 - ccum);
    else if (ccum > 0.5) ccum = 0.5 + (0.5 - cum);
}
