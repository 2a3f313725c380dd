// Distribution-function object: status and bound codes, edge cases of the routines, root finders, threads.
#include "stats/StatClass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Seventeen significant digits identify a double uniquely, so two values that differ also print
// differently.
std::string show(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// The allowance scales with the expected value, so an expected 0 or a rel of 0 demands equality. A
// result that is not a number fails, since its comparison is false.
void expectRel(double expected, double got, double rel)
{
    EXPECT_LE(std::fabs(got - expected), rel * std::fabs(expected))
        << "expected " << show(expected) << " got " << show(got);
}

// The two outputs the status tests compare; the computed values themselves are dropped.
struct Outcome {
    int32_t status;
    double bound;
};

// ---------------------------------------------------------------- status and bound codes

struct StatusCase {
    const char* name;
    // A std::function because each row holds a lambda of its own type. The object is passed in, so
    // one StatClass can serve the whole table.
    std::function<Outcome(StatClass&)> call;
    int32_t status;
    double bound;
};

// The arguments are taken by value, so whatever the entry point writes to them ends in these
// copies. The braces zero the outcome first, so a bound that is not written reads as 0.
Outcome callF(StatClass& sc, int32_t which, double p, double q, double f, double dfn, double dfd)
{
    Outcome o{};
    sc.cdff(which, p, q, f, dfn, dfd, o.status, o.bound);
    return o;
}
Outcome callT(StatClass& sc, int32_t which, double p, double q, double t, double df)
{
    Outcome o{};
    sc.cdft(which, p, q, t, df, o.status, o.bound);
    return o;
}
Outcome callChi(StatClass& sc, int32_t which, double p, double q, double x, double df)
{
    Outcome o{};
    sc.cdfchi(which, p, q, x, df, o.status, o.bound);
    return o;
}
// Takes no object because cdfnor is static; the rows that use it leave their StatClass parameter
// unnamed.
Outcome callNor(int32_t which, double p, double q, double x, double mean, double sd)
{
    Outcome o{};
    StatClass::cdfnor(which, p, q, x, mean, sd, o.status, o.bound);
    return o;
}

// A negative status gives the position of the rejected argument, counting which as 1, and bound
// gives the limit it broke. For cdff, p is -2, q is -3, f is -4, dfn is -5 and dfd is -6. Status 1
// or 2 means the answer lies below or above the searched range, with bound as that end. Status 3
// means p and q do not add up to 1.
TEST(StatClass, StatusAndBoundCodes)
{
    // The entry points do not share one rule for p and q. A sum of 1.2 is refused by cdft, cdfchi
    // and cdfnor alike, but a sum of 0.8 is refused by cdfchi and accepted by cdft and cdfnor.
    // Likewise p = 0 is accepted by cdff in mode 2 but refused by cdft and cdfnor.
    const StatusCase cases[] = {
        {"cdff which 0", [](StatClass& s) { return callF(s, 0, 0.5, 0.5, 1, 1, 1); }, -1, 1},
        {"cdff which 5", [](StatClass& s) { return callF(s, 5, 0.5, 0.5, 1, 1, 1); }, -1, 4},
        {"cdft which 0", [](StatClass& s) { return callT(s, 0, 0.5, 0.5, 1, 1); }, -1, 1},
        {"cdft which 4", [](StatClass& s) { return callT(s, 4, 0.5, 0.5, 1, 1); }, -1, 3},
        {"cdfchi which 4", [](StatClass& s) { return callChi(s, 4, 0.5, 0.5, 1, 1); }, -1, 3},
        {"cdfnor which 5", [](StatClass&) { return callNor(5, 0.5, 0.5, 0, 0, 1); }, -1, 4},
        {"cdff p below 0", [](StatClass& s) { return callF(s, 2, -0.1, 0.5, 0, 1, 1); }, -2, 0},
        {"cdff p above 1", [](StatClass& s) { return callF(s, 2, 1.1, 0.5, 0, 1, 1); }, -2, 1},
        {"cdff mode 2 q = 0", [](StatClass& s) { return callF(s, 2, 1.0, 0.0, 0, 1, 1); }, -3, 0},
        {"cdff mode 2 q above 1", [](StatClass& s) { return callF(s, 2, 0.5, 1.5, 0, 1, 1); }, -3, 1},
        {"cdff mode 1 f < 0", [](StatClass& s) { return callF(s, 1, 0, 0, -1, 1, 1); }, -4, 0},
        {"cdff mode 1 dfn 0", [](StatClass& s) { return callF(s, 1, 0, 0, 1, 0, 1); }, -5, 0},
        {"cdff mode 1 dfd 0", [](StatClass& s) { return callF(s, 1, 0, 0, 1, 1, 0); }, -6, 0},
        {"cdff mode 2 p = 0 accepted", [](StatClass& s) { return callF(s, 2, 0.0, 1.0, 0, 3, 7); }, 0, 0},
        {"cdff mode 3 needs dfn below 1", [](StatClass& s) { return callF(s, 3, 0.8, 0.2, 1, 0, 10); }, 1, 1},
        {"cdff mode 4 needs dfd below 1",
         [](StatClass& s) { return callF(s, 4, 0.01, 0.99, 1, 10, 0); }, 1, 1},
        {"cdft p = 0", [](StatClass& s) { return callT(s, 2, 0.0, 1.0, 0, 5); }, -2, 0},
        {"cdft q = 0", [](StatClass& s) { return callT(s, 2, 1.0, 0.0, 0, 5); }, -3, 0},
        {"cdft p 0.6 q 0.6", [](StatClass& s) { return callT(s, 2, 0.6, 0.6, 0, 5); }, 3, 1},
        {"cdft p 0.3 q 0.5 passes", [](StatClass& s) { return callT(s, 2, 0.3, 0.5, 0, 5); }, 0, 0},
        {"cdft df 0", [](StatClass& s) { return callT(s, 1, 0, 0, 1, 0); }, -5, 0},
        {"cdft mode 3 beyond 1e10 df",
         [](StatClass& s) { return callT(s, 3, 0.975003, 0.024997, 1.96, 0); }, 2, 1e10},
        {"cdfchi p 0.6 q 0.6", [](StatClass& s) { return callChi(s, 2, 0.6, 0.6, 0, 5); }, 3, 1},
        {"cdfchi p 0.3 q 0.5", [](StatClass& s) { return callChi(s, 2, 0.3, 0.5, 0, 5); }, 3, 1},
        {"cdfchi x < 0", [](StatClass& s) { return callChi(s, 1, 0, 0, -1, 5); }, -4, 0},
        {"cdfchi df 0", [](StatClass& s) { return callChi(s, 1, 0, 0, 1, 0); }, -5, 0},
        {"cdfchi failed gamma ratio", [](StatClass& s) { return callChi(s, 1, 0, 0, 1e30, 1e30); }, 10, 0},
        {"cdfnor p 0.6 q 0.6", [](StatClass&) { return callNor(2, 0.6, 0.6, 0, 0, 1); }, 3, 1},
        {"cdfnor p 0.3 q 0.5 passes", [](StatClass&) { return callNor(2, 0.3, 0.5, 0, 0, 1); }, 0, 0},
        {"cdfnor mode 1 sd 0", [](StatClass&) { return callNor(1, 0, 0, 1, 0, 0); }, -6, 0},
        {"cdfnor p = 0", [](StatClass&) { return callNor(2, 0.0, 1.0, 0, 0, 1); }, -2, 0},
    };
    // One object serves all the rows, so a call that fails must not disturb the row after it.
    StatClass sc;
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = c.call(sc);
        EXPECT_EQ(o.status, c.status);
        // Compared exactly, because bounds are fixed limits such as 0, 1 or 1e10 and not computed
        // results.
        EXPECT_EQ(o.bound, c.bound);
    }
}

TEST(StatClass, StatusCodesOfTheOtherEntryPoints)
{
    StatClass sc;
    // The lambdas take no argument because they capture sc by reference, so the table must not
    // outlive that object.
    struct Case {
        const char* name;
        std::function<Outcome()> call;
        int32_t status;
        double bound;
    };
    const Case cases[] = {
        {"cdfbet x + y off",
         [&] { Outcome o{}; int32_t w = 1; double p = 0, q = 0, x = 0.3, y = 0.6, a = 2, b = 3;
               // Status 4 is to x and y what 3 is to p and q: here the pair adds up to 0.9.
               sc.cdfbet(w, p, q, x, y, a, b, o.status, o.bound); return o; }, 4, 0.0 + 1.0},
        {"cdfbet b 0",
         [&] { Outcome o{}; int32_t w = 1; double p = 0, q = 0, x = 0.3, y = 0.7, a = 2, b = 0;
               // b is the seventh argument: which, p, q, x, y, a, b.
               sc.cdfbet(w, p, q, x, y, a, b, o.status, o.bound); return o; }, -7, 0},
        {"cdfbet which 5",
         [&] { Outcome o{}; int32_t w = 5; double p = 0, q = 0, x = 0.3, y = 0.7, a = 2, b = 1;
               sc.cdfbet(w, p, q, x, y, a, b, o.status, o.bound); return o; }, -1, 4},
        {"cdfbin s above xn",
         [&] { Outcome o{}; int32_t w = 1; double p = 0, q = 0, s = 11, xn = 10, pr = 0.3, om = 0.7;
               // The upper limit for s is not a constant but the xn of the same call, so the bound
               // reported is 10.
               sc.cdfbin(w, p, q, s, xn, pr, om, o.status, o.bound); return o; }, -4, 10},
        {"cdfbin pr + ompr off",
         [&] { Outcome o{}; int32_t w = 1; double p = 0, q = 0, s = 3, xn = 10, pr = 0.3, om = 0.6;
               sc.cdfbin(w, p, q, s, xn, pr, om, o.status, o.bound); return o; }, 4, 1},
        {"cdfpoi xlam < 0",
         [&] { Outcome o{}; int32_t w = 1; double p = 0, q = 0, s = 3, lam = -1;
               sc.cdfpoi(w, p, q, s, lam, o.status, o.bound); return o; }, -5, 0},
        {"cdfnbn pr + ompr above 1",
         [&] { Outcome o{}; int32_t w = 1; double p = 0, q = 0, s = 3, xn = 2, pr = 0.5, om = 0.6;
               // The pair adds up to 1.1 here, while the cdfbin row above has 0.9; both expect
               // status 4 with bound 1.
               sc.cdfnbn(w, p, q, s, xn, pr, om, o.status, o.bound); return o; }, 4, 1},
        {"cdfgam scale 0",
         [&] { Outcome o{}; int32_t w = 1; double p = 0, q = 0, x = 1, sh = 2, sc2 = 0;
               sc.cdfgam(w, p, q, x, sh, sc2, o.status, o.bound); return o; }, -6, 0},
        {"cdfchn p above one",
         [&] { Outcome o{}; int32_t w = 2; double p = 1.5, q = 0, x = 0, df = 2, nc = 1;
               sc.cdfchn(w, p, q, x, df, nc, o.status, o.bound); return o; }, -2, 1},
        {"cdffnc which 6",
         [&] { Outcome o{}; int32_t w = 6; double p = 0, q = 0, f = 1, n = 2, d = 3, nc = 1;
               // The bound for a bad which is the highest mode. It is 5 here, against 4 for
               // cdfbet, because this call has one more parameter to solve for.
               sc.cdffnc(w, p, q, f, n, d, nc, o.status, o.bound); return o; }, -1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = c.call();
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.bound, c.bound);
    }
}

// Each comparison with a NaN is false, so a check written as "reject when below 0" would let it
// through. The expected answer is the one for breaking the lower limit, which is why each bound is
// 0.
TEST(StatClass, ValuesThatAreNotNumbersFailTheirChecks)
{
    const double nan = std::nan("");
    StatClass sc;
    const StatusCase cases[] = {
        {"cdff p", [&](StatClass& s) { return callF(s, 2, nan, 0.5, 0, 1, 1); }, -2, 0},
        {"cdff f", [&](StatClass& s) { return callF(s, 1, 0, 0, nan, 1, 1); }, -4, 0},
        {"cdff dfd", [&](StatClass& s) { return callF(s, 1, 0, 0, 1, 1, nan); }, -6, 0},
        {"cdft df", [&](StatClass& s) { return callT(s, 1, 0, 0, 1, nan); }, -5, 0},
        {"cdfchi q", [&](StatClass& s) { return callChi(s, 2, 0.5, nan, 0, 3); }, -3, 0},
        {"cdfnor sd", [&](StatClass&) { return callNor(1, 0, 0, 1, 0, nan); }, -6, 0},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = c.call(sc);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.bound, c.bound);
    }
    double w = -1, w1 = -1;
    int32_t ierr = 0;
    // The NaN is x, and code 3 is the one an x outside 0 to 1 gets in the edge-case table further
    // down.
    StatClass::bratio(2.0, 3.0, nan, 0.5, w, w1, ierr);
    EXPECT_EQ(ierr, 3);
    // A shape that is not a number gets the code of a negative shape.
    StatClass::bratio(nan, 3.0, 0.5, 0.5, w, w1, ierr);
    EXPECT_EQ(ierr, 1);
    double ans = 0, qans = 0;
    StatClass::gratio(nan, 1.0, ans, qans, 0);
    // A probability cannot be 2, so this value marks a failed call; gratio has no error argument
    // to report it through.
    EXPECT_EQ(ans, 2.0);
    // log-gamma has no value at or below 0; it answers instead of looping
    EXPECT_TRUE(std::isnan(StatClass::alngam(-1e300)));
    EXPECT_TRUE(std::isnan(StatClass::alngam(0.0)));
}

// ---------------------------------------------------------------- values of the entry points

TEST(StatClass, EntryPointValues)
{
    StatClass sc;
    int32_t which, status;
    double bound;
    {
        which = 2;
        double p = 0.975, q = 0.025, t = 0, df = 10;
        sc.cdft(which, p, q, t, df, status, bound);
        EXPECT_EQ(status, 0);
        expectRel(2.2281388519862747, t, 1e-8);
    }
    {
        which = 1;
        // Neither value is a probability, which shows that mode 1 does not check p and q but
        // overwrites them. At t = 0 symmetry makes both tails exactly one half, whatever the
        // degrees of freedom.
        double p = -7, q = 42, t = 0, df = 3.5;
        sc.cdft(which, p, q, t, df, status, bound);
        EXPECT_EQ(p, 0.5);
        EXPECT_EQ(q, 0.5);
    }
    {
        // p + q below 1: the smaller, p, is matched
        which = 2;
        // If q were matched instead, the answer would be 0, the point with half the distribution
        // above it.
        double p = 0.3, q = 0.5, t = 0, df = 5;
        sc.cdft(which, p, q, t, df, status, bound);
        which = 2;
        // The same p with its true complement must give the same t.
        double p2 = 0.3, q2 = 0.7, t2 = 0, df2 = 5;
        sc.cdft(which, p2, q2, t2, df2, status, bound);
        expectRel(t2, t, 1e-12);
    }
    {
        which = 2;
        // With one degree of freedom the variate is a squared normal, so the expected value is the
        // square of 1.95996, the normal quantile at 0.975.
        double p = 0.95, q = 0.05, x = 0, df = 1;
        sc.cdfchi(which, p, q, x, df, status, bound);
        EXPECT_EQ(status, 0);
        expectRel(3.8414588206941236, x, 1e-8);
    }
    {
        which = 2;
        double p = 0.975, q = 0.025, x = 0, mean = 0, sd = 1;
        StatClass::cdfnor(which, p, q, x, mean, sd, status, bound);
        EXPECT_EQ(status, 0);
        expectRel(1.9599639845400542, x, 1e-13);
        // Mode 3 solves for the mean: x - z * sd = 5 - 2 * 1.96, about 1.08.
        which = 3;
        double x3 = 5.0, m3 = 0, sd3 = 2;
        StatClass::cdfnor(which, p, q, x3, m3, sd3, status, bound);
        expectRel(5.0 - 2.0 * 1.9599639845400542, m3, 1e-13);
        // Mode 4 solves for the standard deviation: (x - mean) / z = 4 / 1.96, about 2.04.
        which = 4;
        double x4 = 5.0, m4 = 1.0, sd4 = 0;
        StatClass::cdfnor(which, p, q, x4, m4, sd4, status, bound);
        expectRel(4.0 / 1.9599639845400542, sd4, 1e-13);
    }
    {
        // f = 0 gives (0, 1) whatever p and q held
        which = 1;
        double p = 123, q = -5, f = 0, dfn = 3, dfd = 4;
        sc.cdff(which, p, q, f, dfn, dfd, status, bound);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(p, 0.0);
        EXPECT_EQ(q, 1.0);
    }
    {
        // F(1, n) is t^2: the F quantile at 0.95 is the square of the t quantile at 0.975
        which = 2;
        double p = 0.95, q = 0.05, f = 0, dfn = 1, dfd = 10;
        sc.cdff(which, p, q, f, dfn, dfd, status, bound);
        EXPECT_EQ(status, 0);
        expectRel(2.2281388519862747 * 2.2281388519862747, f, 1e-8);
        // and back: mode 1 returns the upper tail 0.05
        which = 1;
        // f is carried over from the search above and is itself checked just to 1e-8, so the tail
        // is compared a little more loosely.
        double p1 = 0, q1 = 0;
        sc.cdff(which, p1, q1, f, dfn, dfd, status, bound);
        expectRel(0.05, q1, 1e-7);
    }
    {
        // searched parameters: round trips through mode 1
        which = 1;
        double p = 0, q = 0, f = 2.5, dfn = 4, dfd = 12;
        sc.cdff(which, p, q, f, dfn, dfd, status, bound);
        which = 4;
        // Mode 4 has to recover the 12 that produced p and q; the 0 stored here is just a place
        // for the answer.
        double dfd4 = 0;
        sc.cdff(which, p, q, f, dfn, dfd4, status, bound);
        EXPECT_EQ(status, 0);
        expectRel(12.0, dfd4, 1e-7);
        which = 3;
        double t = 1.7, pt = 0, qt = 0, df = 7;
        // A separate mode variable, so that which keeps the 3 set above for the search that
        // follows.
        int32_t w1 = 1;
        sc.cdft(w1, pt, qt, t, df, status, bound);
        double df3 = 0;
        sc.cdft(which, pt, qt, t, df3, status, bound);
        EXPECT_EQ(status, 0);
        expectRel(7.0, df3, 1e-6);
    }
    {
        // the beta, binomial and negative binomial zero-finder modes
        which = 2;
        // Mode 2 fills in both x and y. Feeding them to cumbet tests the answer through the
        // forward routine, so no tabulated quantile is needed.
        double p = 0.3, q = 0.7, x = 0, y = 0, a = 2, b = 3;
        sc.cdfbet(which, p, q, x, y, a, b, status, bound);
        EXPECT_EQ(status, 0);
        double cum, ccum;
        StatClass::cumbet(x, y, a, b, cum, ccum);
        expectRel(0.3, cum, 1e-7);
        // The complement must be exact, not merely close.
        EXPECT_EQ(x + y, 1.0);
        which = 4;
        // Mode 4 searches for the probability and returns it with its complement, and cumbin then
        // needs both.
        double pb = 0.25, qb = 0.75, s = 3, xn = 10, pr = 0, om = 0;
        sc.cdfbin(which, pb, qb, s, xn, pr, om, status, bound);
        EXPECT_EQ(status, 0);
        StatClass::cumbin(s, xn, pr, om, cum, ccum);
        expectRel(0.25, cum, 1e-7);
        which = 4;
        double pn = 0.6, qn = 0.4, sn = 4, xnn = 3, prn = 0, omn = 0;
        sc.cdfnbn(which, pn, qn, sn, xnn, prn, omn, status, bound);
        EXPECT_EQ(status, 0);
        StatClass::cumnbn(sn, xnn, prn, omn, cum, ccum);
        // Here q is the smaller tail, so the upper one is compared; the two cases above have the
        // smaller tail below.
        expectRel(0.4, ccum, 1e-7);
    }
    {
        // gamma: mode 2 from the inverse, mode 4 the scale (a rate: x * scale is the standard variate)
        which = 2;
        // The standard variate for shape 3 at 0.9 is about 5.3223, and dividing it by the rate 2
        // gives the expected 2.6612.
        double p = 0.9, q = 0.1, x = 0, shape = 3, scale = 2;
        sc.cdfgam(which, p, q, x, shape, scale, status, bound);
        EXPECT_EQ(status, 0);
        expectRel(2.6611601689171054, x, 1e-10);
        which = 4;
        // The x found above is used again, so modes 4 and 3 have to return the scale 2 and the
        // shape 3 it was made from.
        double scale4 = 0;
        sc.cdfgam(which, p, q, x, shape, scale4, status, bound);
        expectRel(2.0, scale4, 1e-10);
        which = 3;
        double shape3 = 0;
        sc.cdfgam(which, p, q, x, shape3, scale, status, bound);
        EXPECT_EQ(status, 0);
        expectRel(3.0, shape3, 1e-7);
    }
    {
        which = 3;
        // The probability of at most 2 events at mean 1 is exp(-1) * (1 + 1 + 0.5), about 0.9197,
        // so the mean to be found is 1.
        double p = 0.91969860292860584, q = 1 - p, s = 2, lam = 0;
        sc.cdfpoi(which, p, q, s, lam, status, bound);
        EXPECT_EQ(status, 0);
        expectRel(1.0, lam, 1e-7);
    }
    {
        which = 4;
        // x is given to just six digits, which limits how closely the noncentrality of 5 can be
        // recovered; hence the tolerance of 1e-4.
        double p = 0.5, q = 0.5, x = 14.1659, df = 10, nc = 0;
        sc.cdfchn(which, p, q, x, df, nc, status, bound);
        EXPECT_EQ(status, 0);
        expectRel(5.0, nc, 1e-4);
    }
}

TEST(StatClass, FarTailsOfTheT)
{
    // beyond |t| = 1e150 the tail is formed in logarithms (values from a 30-digit evaluation)
    double cum, ccum;
    // With 0.05 degrees of freedom the tail falls off as |t| to the power -0.05, so even at 1e160
    // it is near 1e-8. With 10 degrees of freedom it would already have underflowed to 0. The next
    // two points lie just inside and just outside the switch at 1e150.
    StatClass::cumt(-1e160, 0.05, cum, ccum);
    expectRel(4.4856310480634880e-09, cum, 1e-13);
    StatClass::cumt(-9.9e149, 0.05, cum, ccum);
    expectRel(1.4191940752000859e-08, cum, 1e-13);
    StatClass::cumt(1.01e150, 0.05, cum, ccum);
    expectRel(1.4177755432234289e-08, ccum, 1e-13);

    // a target of 1e-200 is found as accurately as one of 0.3: the quantile is 2.5645...e20 for 10 df
    StatClass sc;
    int32_t which = 2, status = 0;
    // The subtraction rounds q to exactly 1, so the target is carried by p alone.
    double p = 1e-200, q = 1.0 - p, t = 0, df = 10, bound = 0;
    sc.cdft(which, p, q, t, df, status, bound);
    EXPECT_EQ(status, 0);
    // Checked by going back through the tail. For 10 degrees of freedom the tail varies as t to
    // the power -10, so a relative error in t grows about tenfold here, and the tolerance leaves
    // room for that.
    StatClass::cumt(t, df, cum, ccum);
    expectRel(1e-200, cum, 1e-6);

    // an answer beyond -1e300 is reported below the interval, not as a quantile
    which = 2;
    // At 1e160 the tail was 4.5e-9. Bringing it down to 1e-20 takes nearly 12 more decades, each
    // needing 20 decades of t, so the answer would be near -1e393, beyond what a double can hold.
    double p2 = 1e-20, q2 = 1.0 - p2, t2 = 0, df2 = 0.05;
    sc.cdft(which, p2, q2, t2, df2, status, bound);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(bound, -1e300);
}

// ---------------------------------------------------------------- cumulative routines

TEST(StatClass, CumulativeEdgeCases)
{
    double cum, ccum;
    StatClass::cumnor(0.0, cum, ccum);
    EXPECT_EQ(cum, 0.5);
    EXPECT_EQ(ccum, 0.5);
    StatClass::cumnor(-1.96, cum, ccum);
    expectRel(0.024997895148220436, cum, 1e-15);
    // The upper tail at 40 is near 1e-350, below the smallest subnormal double, so it has to be 0.
    StatClass::cumnor(40.0, cum, ccum);
    EXPECT_EQ(cum, 1.0);
    EXPECT_EQ(ccum, 0.0);
    StatClass::cumnor(38.0, cum, ccum);
    EXPECT_EQ(cum, 1.0);
    EXPECT_GT(ccum, 0.0); // a subnormal, not flushed
    // An absolute tolerance, because a subnormal number has lost part of its digits and could not
    // meet the relative tolerances used elsewhere.
    EXPECT_NEAR(ccum, 2.8854283600687843e-316, 1e-319);

    expectRel(1.9599639845400542, StatClass::dinvnr(0.975, 0.025), 1e-13);
    // The expected value is 0, where expectRel would allow no error at all.
    EXPECT_LE(std::fabs(StatClass::dinvnr(0.5, 0.5)), 1e-15);
    EXPECT_LE(std::fabs(StatClass::dt1(0.5, 0.5, 7.0)), 1e-15);

    for (double df : {0.5, 1.0, 10.0, 1e6}) {
        SCOPED_TRACE(show(df));
        StatClass::cumt(0.0, df, cum, ccum);
        EXPECT_EQ(cum, 0.5);
        EXPECT_EQ(ccum, 0.5);
        double c2, cc2;
        StatClass::cumt(-2.3, df, cum, ccum);
        StatClass::cumt(2.3, df, c2, cc2);
        // Exact equality: the lower tail at -2.3 and the upper tail at 2.3 have to be the same
        // double, not just close.
        EXPECT_EQ(cum, cc2);
    }
    StatClass::cumf(0.0, 3, 4, cum, ccum);
    EXPECT_EQ(cum, 0.0);
    EXPECT_EQ(ccum, 1.0);
    StatClass::cumchi(0.0, 3, cum, ccum);
    EXPECT_EQ(cum, 0.0);
    EXPECT_EQ(ccum, 1.0);
    for (double lam : {0.001, 1.0, 30.0}) {
        // With a count of 0 the Poisson sum has a single term, exp(-lam), which gives an
        // independent expected value.
        StatClass::cumpoi(0.0, lam, cum, ccum);
        expectRel(std::exp(-lam), cum, 1e-14);
    }
    double c0, cc0;
    // With noncentrality 0 the noncentral routine must return exactly what the central one does,
    // so the two pairs are compared without a tolerance. The F pair below follows the same rule.
    StatClass::cumchn(7.5, 4.0, 0.0, cum, ccum);
    StatClass::cumchi(7.5, 4.0, c0, cc0);
    EXPECT_EQ(cum, c0);
    EXPECT_EQ(ccum, cc0);
    StatClass::cumfnc(2.0, 3.0, 9.0, 0.0, cum, ccum);
    StatClass::cumf(2.0, 3.0, 9.0, c0, cc0);
    EXPECT_EQ(cum, c0);
    EXPECT_EQ(ccum, cc0);
}

TEST(StatClass, IncompleteBetaRatioEdgeCases)
{
    struct Case {
        double a, b, x, y;
        double w, w1;
        int32_t ierr;
    };
    // The nonzero codes in these rows: 1 for a negative shape, 2 for both shapes 0, 3 for x
    // outside 0 to 1, 5 for x + y away from 1, 6 for x and a both 0, and 7 for y and b both 0. A
    // refused call sets both results to 0. In the last row the shapes are tiny but equal, so the
    // weight splits evenly between the two ends.
    const Case cases[] = {
        {1, 1, 0.5, 0.5, 0.5, 0.5, 0},
        {2, 3, 0.0, 1.0, 0.0, 1.0, 0},
        {0, 3, 0.0, 1.0, 0.0, 0.0, 6},
        {2, 0, 1.0, 0.0, 0.0, 0.0, 7},
        {2, 3, 0.3, 0.6, 0.0, 0.0, 5},
        {-1, 3, 0.3, 0.7, 0.0, 0.0, 1},
        {0, 0, 0.3, 0.7, 0.0, 0.0, 2},
        {2, 3, 1.5, -0.5, 0.0, 0.0, 3},
        {1e-20, 1e-20, 0.3, 0.7, 0.5, 0.5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.a) + " " + show(c.b) + " " + show(c.x));
        // No ratio or error code can be -1, so an output left unwritten would show up.
        double w = -1, w1 = -1;
        int32_t ierr = -1;
        StatClass::bratio(c.a, c.b, c.x, c.y, w, w1, ierr);
        EXPECT_EQ(ierr, c.ierr);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(w1, c.w1);
    }
    for (double x : {0.01, 0.2, 0.5, 0.77, 0.999}) {
        double w, w1;
        int32_t ierr;
        // With both shapes 1 the distribution is uniform, so the ratio is x itself.
        StatClass::bratio(1, 1, x, 1 - x, w, w1, ierr);
        expectRel(x, w, 1e-15);
    }
    // symmetry I_x(a, b) = 1 - I_y(b, a) across the methods' switch points
    const double shapes[][3] = {{0.5, 0.5, 0.2}, {2.5, 0.5, 0.8}, {50, 60, 0.45}, {0.3, 30, 0.05},
                                {200, 300, 0.41}, {12, 35, 0.3}, {1e3, 1e3, 0.52}};
    for (const auto& s : shapes) {
        double w, w1, v, v1;
        int32_t ierr;
        StatClass::bratio(s[0], s[1], s[2], 1 - s[2], w, w1, ierr);
        // Shapes and arguments are swapped together, so the lower tail of one call is the upper
        // tail of the other. Both pairs are compared because an error in the smaller tail would
        // vanish in the rounding of the larger.
        StatClass::bratio(s[1], s[0], 1 - s[2], s[2], v, v1, ierr);
        expectRel(w, v1, 1e-14);
        expectRel(w1, v, 1e-14);
    }
}

// ---------------------------------------------------------------- special functions

TEST(StatClass, SpecialFunctionValues)
{
    // got is computed while the table is being built, before the loop runs, so the name is what
    // ties a failure to its call.
    struct Case {
        const char* name;
        double got, expected, tol;
    };
    double ans = 0, qans = 0;
    // The esum rows need the exponents added before the exponential is taken: exp(750) overflows
    // and exp(-750) underflows, while the combined exp(50) and exp(-50) are ordinary numbers. The
    // two alngam rows around 6 share one expected value, so a jump between the two sides would
    // fail. A tol of 0 demands the exact result.
    const Case cases[] = {
        {"alngam(0.5)", StatClass::alngam(0.5), 0.57236494292470009, 1e-14},
        {"alngam(6.5)", StatClass::alngam(6.5), 5.6625620598571415, 1e-14},
        {"alngam(12.5)", StatClass::alngam(12.5), 18.734347511936446, 1e-14},
        {"alngam just below 6", StatClass::alngam(6.0 - 1e-13), 4.787491742782046, 1e-13},
        {"alngam just above 6", StatClass::alngam(6.0 + 1e-13), 4.787491742782046, 1e-13},
        {"esum(700, -750)", StatClass::esum(700, -750.0), 1.9287498479639178e-22, 1e-14},
        {"esum(-700, 750)", StatClass::esum(-700, 750.0), 5.184705528587072e21, 1e-14},
        {"psi(1)", StatClass::psi(1.0), -0.57721566490153286, 1e-15},
        {"Xgamm(5)", StatClass::Xgamm(5.0), 24.0, 1e-14},
        {"erfc1(0, -6)", StatClass::erfc1(0, -6.0), 2.0, 0},
        {"gamln(30)", StatClass::gamln(30.0), 71.257038967168009, 1e-14},
        {"betaln(3, 5)", StatClass::betaln(3.0, 5.0), std::log(1.0 / 105.0), 1e-14},
        {"dlanor(10)", StatClass::dlanor(10.0), -53.231285150512471, 1e-14},
        {"dbetrm(10, 20)", StatClass::dbetrm(10.0, 20.0), 0.0097192081956071001, 1e-12},
        {"dstrem(3.5)", StatClass::dstrem(3.5), 0.023746163656297496, 1e-13},
        {"dexpm1(-0.1)", StatClass::dexpm1(-0.1), -0.095162581964040432, 1e-15},
        {"dexpm1(0.7)", StatClass::dexpm1(0.7), 1.0137527074704764, 1e-15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRel(c.expected, c.got, c.tol);
    }
    // Log-gamma is zero at 1 and at 2, so just an absolute tolerance makes sense there.
    EXPECT_NEAR(StatClass::alngam(1.0), 0.0, 1e-14);
    EXPECT_NEAR(StatClass::alngam(2.0), 0.0, 1e-14);
    EXPECT_EQ(StatClass::erfc1(0, 30.0), 0.0);
    // psi has a pole at 0, and the routine answers 0 there. Xgamm below does the same at 0 and -1,
    // and also at 1000, where the true value exceeds the double range.
    EXPECT_EQ(StatClass::psi(0.0), 0.0);
    EXPECT_EQ(StatClass::Xgamm(0.0), 0.0);
    EXPECT_EQ(StatClass::Xgamm(-1.0), 0.0);
    EXPECT_EQ(StatClass::Xgamm(1000.0), 0.0);
    // A sign argument of 0 gives 0, unlike std::copysign, which would return 3.
    EXPECT_EQ(StatClass::fifdsign(3.0, 0.0), 0.0);
    EXPECT_EQ(StatClass::fifdsign(3.0, -2.0), -3.0);
    // The conversion drops the fraction and does not round: 0.7 becomes 0 and 7.9 becomes 7.
    EXPECT_EQ(StatClass::fifidint(0.7), 0);
    EXPECT_EQ(StatClass::fifidint(7.9), 7);
    // Exact equality holds just because the expected value uses the same steps; subtracting 1 in
    // one go could round differently.
    EXPECT_EQ(StatClass::rlog(0.61), ((0.61 - 0.5) - 0.5) - std::log(0.61));
    EXPECT_EQ(StatClass::rlog(1.57), ((1.57 - 0.5) - 0.5) - std::log(1.57));

    StatClass::gratio(2.5, 0.0, ans, qans, 0);
    EXPECT_EQ(ans, 0.0);
    EXPECT_EQ(qans, 1.0);
    // A recognisable value, to show that a refused call sets ans to the failure mark 2 and leaves
    // qans as it was.
    qans = 0.125;
    StatClass::gratio(-1.0, 1.0, ans, qans, 0);
    EXPECT_EQ(ans, 2.0);
    EXPECT_EQ(qans, 0.125);
    // For shape one half the ratio is the error function of the square root of x, here
    // erf(0.8367), about 0.7633. Both tails are checked, each to its own relative accuracy.
    StatClass::gratio(0.5, 0.7, ans, qans, 0);
    expectRel(0.76327642936214262, ans, 1e-14);
    expectRel(0.23672357063785738, qans, 1e-14);
}

TEST(StatClass, GammaInverse)
{
    struct Case {
        const char* name;
        double a, p, q;
        int32_t ierrSign; // -k exact error code, 1 success
        double x;
    };
    // For a tiny shape a the ratio is close to x to the power a, so x is roughly p to the power
    // 1/a. With a = 0.001, p = 0.2 would need about 1e-699, which no double can hold, while p =
    // 0.8 gives about 1e-97 and is found. The exponential row expects ln 2, and for shape 1e6 the
    // median lies about one third below the shape.
    const Case cases[] = {
        {"shape 0", 0.0, 0.5, 0.5, -2, 0},
        {"p + q off", 2.0, 0.3, 0.6, -4, 0},
        {"answer below the double range", 0.001, 0.2, 0.8, -3, 0},
        {"p = 0", 2.0, 0.0, 1.0, 1, 0.0},
        {"exponential", 1.0, 0.5, 0.5, 1, 0.69314718055994529},
        {"small shape, upper tail matched", 0.001, 0.8, 0.2, 1, 6.9129343541886191e-98},
        {"shape 1e6", 1e6, 0.5, 0.5, 1, 999999.66666668642},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double x = -1;
        // Neither start value can pass for a result: 99 matches none of the expected error codes,
        // and x is not negative in any row.
        int32_t ierr = 99;
        StatClass::gaminv(c.a, x, -1.0, c.p, c.q, ierr);
        // A failure has to give its exact code, and x is then not looked at. On success any code
        // from 0 up is accepted.
        if (c.ierrSign < 0) {
            EXPECT_EQ(ierr, c.ierrSign);
        } else {
            EXPECT_GE(ierr, 0);
            if (c.x == 0.0) EXPECT_EQ(x, 0.0);
            else expectRel(c.x, x, 1e-12);
        }
    }
}

TEST(StatClass, BuiltInReferenceTablesAgreeWithTheRoutines)
{
    // n is the cursor of the table functions. A negative value starts from the first row, whether
    // -5 as here or -1 as below, each call delivers one row, and n comes back as 0 when the rows
    // have run out.
    int32_t n = -5;
    double x, fx, a, b, v, cum, ccum;
    int rows = 0;
    for (StatClass::errorFunctionReferenceValues(n, x, fx); n != 0; StatClass::errorFunctionReferenceValues(n, x, fx)) {
        ++rows;
        // The floor of 1e-300 stops the allowance from becoming exactly 0 in a row whose value is
        // 0.
        EXPECT_NEAR(StatClass::erf1(x), fx, 1e-15 * std::fmax(fx, 1e-300)) << x;
    }
    // The exact count catches a table that ends early, which the loop alone would accept.
    EXPECT_EQ(rows, 21);
    // The call that finds no more rows also sets x to 0.
    EXPECT_EQ(x, 0.0);
    rows = 0;
    n = -1;
    for (StatClass::gammaReferenceValues(n, x, fx); n != 0; StatClass::gammaReferenceValues(n, x, fx)) {
        ++rows;
        expectRel(fx, StatClass::Xgamm(x), 1e-13);
    }
    EXPECT_EQ(rows, 18);
    rows = 0;
    n = -1;
    for (StatClass::incompleteGammaReferenceValues(n, a, x, fx); n != 0;
         StatClass::incompleteGammaReferenceValues(n, a, x, fx)) {
        ++rows;
        // The argument orders agree here, but not in the noncentral table below.
        StatClass::gratio(a, x, cum, ccum, 0);
        expectRel(fx, cum, 1e-13);
    }
    EXPECT_EQ(rows, 20);
    rows = 0;
    n = -1;
    for (StatClass::betaRatioReferenceValues(n, a, b, x, v); n != 0; StatClass::betaRatioReferenceValues(n, a, b, x, v)) {
        ++rows;
        int32_t ierr;
        StatClass::bratio(a, b, x, 1.0 - x, cum, ccum, ierr);
        expectRel(v, cum, 1e-13);
    }
    EXPECT_EQ(rows, 30);
    rows = 0;
    n = -1;
    int32_t df = 0;
    for (StatClass::noncentralChiSquareReferenceValues(n, x, a, df, v); n != 0;
         StatClass::noncentralChiSquareReferenceValues(n, x, a, df, v)) {
        ++rows;
        // The table function gives the noncentrality before the degrees of freedom, while cumchn
        // takes them the other way round. Swapping them would compile, because the integer df
        // converts to double.
        StatClass::cumchn(x, df, a, cum, ccum);
        expectRel(v, cum, 1e-13);
    }
    EXPECT_EQ(rows, 27);
}

// ---------------------------------------------------------------- root finders

// Drives the bracketing search over f and counts the evaluations.
struct SearchRun {
    // The flags start at -1 so that a value of 0 or 1 is known to come from the search.
    int32_t status = 0, qleft = -1, qhi = -1;
    double x = 0;
    int evaluations = 0;
};

// dinvr does not call f itself. It returns status 1 with a point in x, and expects the function
// value in fx on the next call. Any other status ends the search: 0 for a zero found, -1 for none.
// Progress between calls is held in sc, so a second search on the same object must not start
// before this one ends.
SearchRun runBracket(StatClass& sc, double small, double big, double start, const std::function<double(double)>& f)
{
    SearchRun r;
    // Has to come before the first dinvr call, because it sets the interval and tolerances of the
    // search.
    sc.dstinv(small, big, 0.5, 0.5, 5.0, 1e-50, 1e-8);
    r.x = start;
    double fx = 0;
    // Status 0 marks a new search; the loop then passes back the 1 it was given.
    r.status = 0;
    sc.dinvr(r.status, r.x, fx, r.qleft, r.qhi);
    while (r.status == 1) {
        fx = f(r.x);
        ++r.evaluations;
        sc.dinvr(r.status, r.x, fx, r.qleft, r.qhi);
    }
    return r;
}

TEST(StatClass, BracketingSearch)
{
    StatClass sc;
    SearchRun r = runBracket(sc, 0, 100, 3.0, [](double x) { return x - 3.0; });
    EXPECT_EQ(r.status, 0);
    // One evaluation at each end of the interval and one at the start, where the function is
    // already 0.
    EXPECT_EQ(r.evaluations, 3);
    EXPECT_EQ(r.x, 3.0);
    EXPECT_TRUE(sc.GetSearchState().qok);

    // Positive at both ends and rising, so the zero at -1 lies to the left. The search gives up
    // after the two ends, with qleft 1 for that side and qhi 1 for the positive sign.
    r = runBracket(sc, 0, 100, 5.0, [](double x) { return x + 1.0; });
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.qleft, 1);
    EXPECT_EQ(r.qhi, 1);
    EXPECT_EQ(r.evaluations, 2);

    // The mirror case: the zero at 200 lies to the right and the function is negative throughout,
    // so both flags are 0.
    r = runBracket(sc, 0, 100, 5.0, [](double x) { return x - 200.0; });
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.qleft, 0);
    EXPECT_EQ(r.qhi, 0);

    // a start value outside the interval is not rejected
    r = runBracket(sc, 0, 100, 250.0, [](double x) { return std::exp(0.01 * x) - 2.0; });
    EXPECT_EQ(r.status, 0);
    expectRel(100.0 * std::log(2.0), r.x, 1e-8);

    // upward steps whose last one lands on big, where the sign has changed, still bracket the zero
    r = runBracket(sc, 0, 10, 1.0, [](double x) { return x - 9.99; });
    EXPECT_EQ(r.status, 0);
    expectRel(9.99, r.x, 1e-8);

    int calls = 0;
    // upward steps that reach big without a change of sign: the answer is above the interval
    r = runBracket(sc, 0, 10, 1.0, [&](double x) {
        ++calls;
        // The second evaluation is the one at big, so the false 1.0 lets the check of the two ends
        // pass. After that x - 20 is negative everywhere up to 10, and the steps upward find no
        // change of sign.
        return calls == 2 ? 1.0 : x - 20.0; // f(big) looked positive only on its first evaluation
    });
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.qleft, 0);
    // The search stops at the end it ran into, so x is the upper limit.
    EXPECT_EQ(r.x, 10.0);
}

TEST(StatClass, AContinuationCallWithoutAStartIsTakenAsAStart)
{
    StatClass sc;
    sc.dstinv(2.0, 8.0, 0.5, 0.5, 5.0, 1e-50, 1e-8);
    // Status 1 normally means that a function value is being returned, but on this object no
    // search has begun.
    int32_t status = 1, qleft = 0, qhi = 0;
    double x = 4.0, fx = 0.0;
    sc.dinvr(status, x, fx, qleft, qhi);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(x, 2.0); // the first point of a fresh search is the interval's low end
}

TEST(StatClass, ZeroFinder)
{
    StatClass sc;
    // Drives dzror the same way runBracket drives dinvr, but returns the bracket ends xlo and xhi
    // as well. No starting point is passed, since the search works inward from the two ends.
    auto run = [&](double lo, double hi, const std::function<double(double)>& f, int& evals, double& xlo,
                   double& xhi, int32_t& qleft, int32_t& qhi) {
        sc.dstzr(lo, hi, 1e-50, 1e-8);
        int32_t st = 0;
        double x = 0, fx = 0;
        evals = 0;
        sc.dzror(st, x, fx, xlo, xhi, qleft, qhi);
        while (st == 1) {
            fx = f(x);
            ++evals;
            sc.dzror(st, x, fx, xlo, xhi, qleft, qhi);
        }
        return st;
    };
    int evals;
    double xlo, xhi;
    int32_t qleft = -1, qhi = -1;
    // The function is 1 and 2 at the ends, so there is no change of sign, and the search fails
    // once both have been evaluated.
    int32_t st = run(0, 1, [](double x) { return x + 1.0; }, evals, xlo, xhi, qleft, qhi);
    EXPECT_EQ(st, -1);
    EXPECT_EQ(evals, 2);
    EXPECT_EQ(qhi, 1);
    EXPECT_EQ(qleft, 1); // f(upper end) > f(lower end)

    st = run(0, 1, [](double x) { return x * x * x - 0.2; }, evals, xlo, xhi, qleft, qhi);
    EXPECT_EQ(st, 0);
    const double root = std::cbrt(0.2);
    // The end of the bracket is tested, not the last x, since xlo and xhi are what the finder
    // promises to keep around the zero.
    EXPECT_LE(std::fabs(xlo - root), 1e-8 * root);
    EXPECT_LE(std::fabs(xhi - xlo), 1e-8 * std::fabs(xlo) + 1e-300);
}

// ---------------------------------------------------------------- threads

std::vector<double> computeGrid(StatClass& sc)
{
    // Four values for each of the 7 * 6 pairs, 168 in all, in a fixed order so that two grids can
    // be compared index by index.
    std::vector<double> out;
    int32_t which, status;
    double bound;
    for (double p : {1e-10, 0.01, 0.05, 0.5, 0.9, 0.975, 0.999999}) {
        for (double df : {0.5, 1.0, 3.0, 10.0, 57.0, 1e3}) {
            // Fresh copies for each pair, because the entry points can write to their arguments.
            double pp = p, qq = 1 - p, t = 0, d = df;
            which = 2;
            sc.cdft(which, pp, qq, t, d, status, bound);
            out.push_back(t);
            // Ties the second parameter to the first, so df = 3 gives an F distribution with 3 and
            // 7.
            double f = 0, dfn = df, dfd = 2 * df + 1;
            which = 2;
            sc.cdff(which, pp, qq, f, dfn, dfd, status, bound);
            out.push_back(f);
            double x = 0, dc = df;
            which = 2;
            sc.cdfchi(which, pp, qq, x, dc, status, bound);
            out.push_back(x);
            // Feeds the f just found back through mode 1, so the grid covers the direct
            // calculation as well as the searches.
            double p1 = 0, q1 = 0;
            which = 1;
            sc.cdff(which, p1, q1, f, dfn, dfd, status, bound);
            out.push_back(q1);
        }
    }
    return out;
}

TEST(StatClass, EightThreadsWithTheirOwnObjectsAgreeWithOne)
{
    StatClass single;
    const std::vector<double> expected = computeGrid(single);
    // Sized before any thread starts, so the vector never reallocates and each thread writes just
    // its own element. That is why no lock is needed.
    std::vector<std::vector<double>> results(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // i is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&results, i] {
            StatClass own;
            // The repeats use the same object and the last one is kept, so state left over from an
            // earlier pass would show as a difference.
            for (int rep = 0; rep < 3; ++rep) results[i] = computeGrid(own);
        });
    }
    // The results may be read only after each thread has finished.
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // Fatal, because the loop below indexes both vectors by the expected size.
        ASSERT_EQ(results[i].size(), expected.size());
        // Exact equality: the same inputs through the same code must give the same doubles, so any
        // difference points to state shared between objects.
        for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(results[i][k], expected[k]) << k;
    }
}

} // namespace
