// StatClass: cumulative distribution functions, their inverses and the special functions beneath them.
#pragma once

#include <cstdint>

// Every routine reports through status values and error results and never throws. Everything a
// search keeps between its steps lives in the object, so each thread computes on an object of its
// own; one object serves one computation at a time.
class StatClass {
public:
    // Saved variables of the zero finder between its steps.
    struct ZeroState {
        double a = 0, abstol = 0, b = 0, c = 0, d = 0, fa = 0, fb = 0, fc = 0, fd = 0, fda = 0, fdb = 0;
        double m = 0, mb = 0, p = 0, q = 0, reltol = 0, curtol = 0, w = 0, xxhi = 0, xxlo = 0;
        int32_t ext = 0;
        int32_t resume = 0;
        int32_t first = 0;
        int32_t qrzero = 0;
    };

    // Saved variables of the bracketing search between its steps.
    struct SearchState {
        double absstp = 0, abstol = 0, big = 0, fbig = 0, fsmall = 0, relstp = 0, reltol = 0, small = 0;
        double step = 0, stpmul = 0, xhi = 0, xlb = 0, xlo = 0, xsave = 0, xub = 0, yy = 0;
        int32_t resume = 0;
        int32_t qbdd = 0, qcond = 0, qdum1 = 0, qdum2 = 0, qincr = 0, qlim = 0, qok = 0, qup = 0;
    };

    StatClass();
    virtual ~StatClass() = default;
    StatClass(const StatClass&) = default;
    StatClass& operator=(const StatClass&) = default;

    // ---- entry points: which selects the unknown; status and bound report the outcome ----
    // p = P[X <= x] and q = 1 - p; mode 1 writes both, the other modes read both and match the
    // smaller. status 0: computed; -1: which out of range (bound 1 or the number of modes); -k: the
    // k-th argument, counting which as the first, out of range (bound: the violated limit); 1 / 2:
    // the answer lies below / above the search interval (bound: its end); 3: p and q inconsistent;
    // 4: x + y or pr + ompr inconsistent; 10: the incomplete gamma ratio or its inverse failed.
    // Searched unknowns are good to a relative 1e-8 (or 1e-50 absolute).
    //   cdff   which 1: p, q from f, dfn, dfd (q is the upper tail of an F test); 2: f; 3: dfn; 4: dfd
    //   cdft   which 1: p, q from t, df; 2: t; 3: df
    //   cdfchi which 1: p, q from x, df; 2: x; 3: df
    //   cdfnor which 1: p, q from x, mean, sd; 2: x; 3: mean; 4: sd (closed forms, no object needed)
    //   cdfbet which 1: p, q from x, y = 1 - x, a, b; 2: x and y; 3: a; 4: b
    //   cdfbin which 1: P[at most s successes in xn trials]; 2: s; 3: xn; 4: pr and ompr = 1 - pr
    //   cdfchn noncentral chi-square, pnonc = sum of squared means; which 1..4: p and q, x, df, pnonc
    //   cdffnc noncentral F; which 1..5: p and q, f, dfn, dfd, phonc
    //   cdfgam which 1: p, q from x, shape, scale, where scale is a rate (x * scale is the standard
    //          gamma variate); 2: x; 3: shape; 4: scale
    //   cdfnbn P[at most s failures before the xn-th success]; which 1..4: p and q, s, xn, pr and ompr
    //   cdfpoi which 1: P[at most s events] for mean xlam; 2: s; 3: xlam
    void cdff(int32_t& which, double& p, double& q, double& f, double& dfn, double& dfd, int32_t& status,
              double& bound);
    void cdft(int32_t& which, double& p, double& q, double& t, double& df, int32_t& status, double& bound);
    void cdfchi(int32_t& which, double& p, double& q, double& x, double& df, int32_t& status, double& bound);
    static void cdfnor(int32_t& which, double& p, double& q, double& x, double& mean, double& sd,
                       int32_t& status, double& bound);
    void cdfbet(int32_t& which, double& p, double& q, double& x, double& y, double& a, double& b,
                int32_t& status, double& bound);
    void cdfbin(int32_t& which, double& p, double& q, double& s, double& xn, double& pr, double& ompr,
                int32_t& status, double& bound);
    void cdfchn(int32_t& which, double& p, double& q, double& x, double& df, double& pnonc, int32_t& status,
                double& bound);
    void cdffnc(int32_t& which, double& p, double& q, double& f, double& dfn, double& dfd, double& phonc,
                int32_t& status, double& bound);
    void cdfgam(int32_t& which, double& p, double& q, double& x, double& shape, double& scale,
                int32_t& status, double& bound);
    void cdfnbn(int32_t& which, double& p, double& q, double& s, double& xn, double& pr, double& ompr,
                int32_t& status, double& bound);
    void cdfpoi(int32_t& which, double& p, double& q, double& s, double& xlam, int32_t& status,
                double& bound);

    // ---- cumulative routines: both tails (cum = P[X <= x], ccum = 1 - cum), each to its own
    // relative accuracy; inputs are taken by value so that callers may pass expressions ----
    static void cumbet(double x, double y, double a, double b, double& cum, double& ccum);
    static void cumbin(double s, double xn, double pr, double ompr, double& cum, double& ccum);
    static void cumchi(double x, double df, double& cum, double& ccum);
    static void cumchn(double x, double df, double pnonc, double& cum, double& ccum);
    static void cumf(double f, double dfn, double dfd, double& cum, double& ccum);
    static void cumfnc(double f, double dfn, double dfd, double pnonc, double& cum, double& ccum);
    static void cumgam(double x, double a, double& cum, double& ccum);
    static void cumnbn(double s, double xn, double pr, double ompr, double& cum, double& ccum);
    static void cumnor(double x, double& cum, double& ccum);
    static void cumpoi(double s, double xlam, double& cum, double& ccum);
    static void cumt(double t, double df, double& cum, double& ccum);
    static double dinvnr(double p, double q);
    static double dt1(double p, double q, double df);
    static double dbetrm(double a, double b);
    static double dstrem(double z);
    static double dexpm1(double x);
    static double dlanor(double x);
    static void noncentralChiSquareReferenceValues(int32_t& n, double& x, double& lambda, int32_t& df,
                                                   double& value);

    // ---- root-finder wrappers (reverse communication, state in the object) ----
    void dinvr(int32_t& status, double& x, double& fx, int32_t& qleft, int32_t& qhi);
    void dstinv(double small, double big, double absstp, double relstp, double stpmul, double abstol,
                double reltol);
    void dzror(int32_t& status, double& x, double& fx, double& xlo, double& xhi, int32_t& qleft,
               int32_t& qhi);
    void dstzr(double xlo, double xhi, double abstol, double reltol);

    // Bracketing search: entry 0 performs one step, entry 1 stores the search parameters.
    virtual void E0000(int32_t entry, int32_t& status, double& x, double& fx, int32_t& qleft, int32_t& qhi,
                       double& absstp, double& abstol, double& big, double& relstp, double& reltol,
                       double& small, double& stpmul);
    // Zero finder on a bracketing interval: entry 0 one step, entry 1 stores interval and tolerances.
    virtual void E0001(int32_t entry, int32_t& status, double& x, double& fx, double& xlo, double& xhi,
                       int32_t& qleft, int32_t& qhi, double& abstol, double& reltol, double& xhiBound,
                       double& xloBound);

    // ---- incomplete beta ratio and its companions ----
    static void bratio(double a, double b, double x, double y, double& w, double& w1, int32_t& ierr);
    static double bpser(double a, double b, double x, double eps);
    static double bup(double a, double b, double x, double y, int32_t n, double eps);
    static double bfrac(double a, double b, double x, double y, double lambda, double eps);
    static void bgrat(double a, double b, double x, double y, double& w, double eps, int32_t& ierr);
    static double basym(double a, double b, double lambda, double eps);
    static double apser(double a, double b, double x, double eps);
    static double fpser(double a, double b, double x, double eps);
    static double brcomp(double a, double b, double x, double y);
    static double brcmp1(int32_t mu, double a, double b, double x, double y);
    static double betaln(double a0, double b0);
    static double algdiv(double a, double b);
    static double bcorr(double a0, double b0);
    static double alnrel(double a);
    static double beta(double a, double b);
    static double fifdmin1(double a, double b);
    static double fifdmax1(double a, double b);
    static void betaRatioReferenceValues(int32_t& n, double& a, double& b, double& x, double& value);

    // ---- special functions (pure; alngam(x) = ln Gamma(x) for x > 0, psi = digamma) ----
    static double erf1(double x);
    static double erfc1(int32_t ind, double x);
    static double esum(int32_t mu, double x);
    static double devlpl(const double a[], int32_t n, double x);
    static double exparg(int32_t l);
    static double fifdsign(double mag, double sign);
    static int32_t fifidint(double a);
    static double gam1(double a);
    static void gratio(double a, double x, double& ans, double& qans, int32_t ind);
    static void gaminv(double a, double& x, double x0, double p, double q, int32_t& ierr);
    static double gamln1(double a);
    static double gamln(double a);
    static void grat1(double a, double x, double r, double& p, double& q, double eps);
    static double Xgamm(double a);
    static double alngam(double x);
    static double gsumln(double a, double b);
    static double psi(double x);
    static double rcomp(double a, double x);
    static double rexp(double x);
    static double rlog(double x);
    static double rlog1(double x);
    static double stvaln(double p);
    static void errorFunctionReferenceValues(int32_t& n, double& x, double& fx);
    static void incompleteGammaReferenceValues(int32_t& n, double& a, double& x, double& fx);
    static void gammaReferenceValues(int32_t& n, double& x, double& fx);
    static int32_t doubleOf(int32_t a, int32_t b);

    // Read access for callers and tests; the search state is private to the searches.
    const SearchState& GetSearchState() const { return searchState; }
    const ZeroState& GetZeroState() const { return zeroState; }

private:
    // Runs the bracketing search on [small, big] from the start value in x; fn(x, fx) evaluates the
    // function to drive to zero and returns false to abandon the search (status 10 follows).
    template <class Fn>
    int32_t runSearch(double& x, double small, double big, int32_t& qleft, int32_t& qhi, Fn fn);
    // Runs the zero finder on [0, 1] from nothing but the interval.
    template <class Fn>
    int32_t runZero(double& x, int32_t& qleft, int32_t& qhi, Fn fn);

    ZeroState zeroState;
    SearchState searchState;
    double tol;
    double atol;
    double zero;
    double inf;
    double one;
    double tent4;
};
