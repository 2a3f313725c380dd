// Inverse of the incomplete gamma ratio: error codes, every starting-value regime, the reference rows.
#include "stats/StatClass.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kEps = DBL_EPSILON;

std::string show(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

double matchedTail(double a, double x, bool upper)
{
    double p = 0.0, q = 0.0;
    StatClass::gratio(a, x, p, q, 0);
    return upper ? q : p;
}

// x is a root of P(a, x) = p (or Q(a, x) = q) to within 8 ulps of x, as far as the incomplete gamma
// ratio can tell: the target lies between the tails at x(1 -+ 8 eps), each widened by the ratio's
// own accuracy. That is a few units in 1e-15, plus the rounding of the exponent a ln x - x of a
// deep tail (about eps |ln tail|). Where the tail barely moves with x (a tiny shape) this allows the
// larger error in x that the problem's own conditioning implies.
void expectRoot(double a, double x, double target, bool upper)
{
    ASSERT_TRUE(x > 0.0 && std::isfinite(x)) << show(x);
    double below = matchedTail(a, x * (1.0 - 8.0 * kEps), upper);
    double above = matchedTail(a, x * (1.0 + 8.0 * kEps), upper);
    if (upper) std::swap(below, above); // Q falls as x grows
    const double allowance = 2e-14 + 4.0 * kEps * std::fabs(std::log(target));
    EXPECT_LE(below * (1.0 - allowance), target) << "x " << show(x) << " tail " << show(below);
    EXPECT_GE(above * (1.0 + allowance), target) << "x " << show(x) << " tail " << show(above);
}

// ---------------------------------------------------------------- error codes and edges

TEST(StatClassGammaInverse, ErrorCodesAndEdges)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double a, p, q, x0;
        int32_t ierr; // exact code expected; 0 also for the closed forms without iterations
        double x;     // expected answer; NaN: not checked
    };
    const Case cases[] = {
        {"shape 0", 0.0, 0.5, 0.5, -1, -2, nan},
        {"negative shape", -1.0, 0.5, 0.5, -1, -2, nan},
        {"shape NaN", nan, 0.5, 0.5, -1, -2, nan},
        {"p + q = 0.9", 2.0, 0.3, 0.6, -1, -4, nan},
        {"p + q = 1 + 1e-15", 2.0, 0.5, 0.5 + 1e-15, -1, -4, nan},
        {"p below 0", 2.0, -0.1, 1.1, -1, -4, nan},
        {"p above 1", 2.0, 1.5, -0.5, -1, -4, nan},
        {"p = q = 0", 2.0, 0.0, 0.0, -1, -4, nan},
        {"p NaN", 2.0, nan, 0.5, -1, -4, nan},
        {"p = 0", 2.0, 0.0, 1.0, -1, 0, 0.0},
        {"p = 0, shape below 1", 0.3, 0.0, 1.0, -1, 0, 0.0},
        {"q = 0", 2.0, 1.0, 0.0, -1, 0, DBL_MAX},
        {"q = 0, shape below 1", 0.3, 1.0, 0.0, -1, 0, DBL_MAX},
        // exponential: x = -ln q, and -ln(1 - p) through ln(1 + x) where q is close to 1
        {"shape 1", 1.0, 0.5, 0.5, -1, 0, 0.69314718055994529},
        {"shape 1, p tiny", 1.0, 1e-20, 1.0, -1, 0, 1e-20},
        // (p Gamma(1 + a))^(1/a) = 0.2^1000 underflows: there is no double to refine
        {"answer below the double range, shape 0.001", 0.001, 0.2, 0.8, -1, -3, 0.0},
        {"answer below the double range, shape 0.5", 0.5, 1e-200, 1.0, -1, -3, 0.0},
        // Halley's step from x = 600 with a = 2 moves by about x/(x - 1) per iteration
        {"poor start, 20 iterations", 2.0, 0.5, 0.5, 600.0, -6, nan},
        {"shape beyond the incomplete gamma ratio", 1e30, 0.5, 0.5, -1, -7, nan},
        {"start where the density underflows", 2.0, 0.5, 0.5, 1e300, -7, nan},
        {"start where the density underflows, below", 2.0, 0.5, 0.5, 1e-300, -7, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double x = -1.0;
        int32_t ierr = 99;
        StatClass::gaminv(c.a, x, c.x0, c.p, c.q, ierr);
        EXPECT_EQ(ierr, c.ierr);
        if (!std::isnan(c.x)) {
            EXPECT_EQ(x, c.x) << show(x);
        }
    }

    // p + q within the rounding allowance is accepted
    double x = 0.0;
    int32_t ierr = 99;
    StatClass::gaminv(2.0, x, -1.0, 0.5, std::nextafter(0.5, 1.0), ierr);
    EXPECT_GE(ierr, 0);

    // 20 iterations used up: the value reached is still on the way from the start to the root
    StatClass::gaminv(2.0, x, 600.0, 0.5, 0.5, ierr);
    EXPECT_EQ(ierr, -6);
    EXPECT_GT(x, 1.6783469900166608); // the median of the gamma(2) law
    EXPECT_LT(x, 600.0);

    // A caller's start that is poor but usable still converges
    StatClass::gaminv(0.5, x, 1e-300, 0.5, 0.5, ierr);
    EXPECT_GE(ierr, 1);
    EXPECT_LE(ierr, 20);
    expectRoot(0.5, x, 0.5, false);
}

TEST(StatClassGammaInverse, SubnormalAnswerIsFlagged)
{
    // a = 0.001, p = 0.485: x = (p Gamma(1 + a))^(1/a) (1 + O(x)) is about 3.1e-315, a subnormal
    // with about 30 significant bits. The value is returned with ierr -8.
    const double a = 0.001;
    const double ps[] = {0.485, 0.49, 0.4918};
    for (double p : ps) {
        SCOPED_TRACE(show(p));
        double x = 0.0;
        int32_t ierr = 99;
        StatClass::gaminv(a, x, -1.0, p, 1.0 - p, ierr);
        EXPECT_EQ(ierr, -8);
        const double lead = std::exp((std::log(p) + std::lgamma(1.0 + a)) / a);
        EXPECT_LT(x, DBL_MIN);
        EXPECT_NEAR(x, lead, 1e-6 * lead) << show(x) << " " << show(lead);
    }
}

// ---------------------------------------------------------------- starting-value regimes

// Tails in closed form, independent of the incomplete gamma ratio.
double erfcTail(double x) { return std::erfc(std::sqrt(x)); }                       // Q(1/2, x)
double erfTail(double x) { return std::erf(std::sqrt(x)); }                         // P(1/2, x)
double q15(double x) { return std::erfc(std::sqrt(x)) + 2.0 * std::sqrt(x / M_PI) * std::exp(-x); }
double q2(double x) { return std::exp(-x) * (1.0 + x); }                            // Q(2, x)
double q3(double x) { return std::exp(-x) * (1.0 + x + 0.5 * x * x); }              // Q(3, x)

TEST(StatClassGammaInverse, EveryStartingValueRegime)
{
    struct Case {
        const char* name;
        double a;
        double tail;  // p when lower, else q
        bool upper;
        double (*closedForm)(double); // tail in closed form, or null
        double closedTol;             // relative tolerance of the closed-form tail
        int32_t maxIterations = 5;    // 1 where the start alone is within 1e-10 of the root
    };
    const Case cases[] = {
        // a < 1, q Gamma(a) > 0.6 (or >= 0.45 with a >= 0.3): P ~ x^a/Gamma(a + 1), small x
        {"a < 1 small x: 1/2, p 0.05", 0.5, 0.05, false, erfTail, 1e-14},
        {"a < 1 small x: 1/2, p 1e-40", 0.5, 1e-40, false, erfTail, 1e-14, 1},
        {"a < 1 small x: 0.1, p 1e-12", 0.1, 1e-12, false, nullptr, 0, 1},
        {"a < 1 small x: 0.001, q 0.2", 0.001, 0.2, true, nullptr, 0},
        {"a < 1 small x: 0.999, p 0.3", 0.999, 0.3, false, nullptr, 0},
        {"a < 1 small x: 0.999, p 1e-12", 0.999, 1e-12, false, nullptr, 0},
        // a < 1, 0.15 < q Gamma(a) <= 0.6: x near 1
        {"a < 1 middle: 1/2, q 0.2", 0.5, 0.2, true, erfcTail, 1e-14},
        {"a < 1 middle: 0.1, q 0.05", 0.1, 0.05, true, nullptr, 0},
        {"a < 1 middle: 0.999, q 0.4", 0.999, 0.4, true, nullptr, 0},
        // a < 1, 1e-28 < q Gamma(a) <= 0.15: logarithmic form through the continued fraction
        {"a < 1 large x: 1/2, q 0.05", 0.5, 0.05, true, erfcTail, 1e-14},
        {"a < 1 large x: 1/2, q 1e-27", 0.5, 1e-27, true, erfcTail, 1e-13},
        {"a < 1 large x: 0.3, q 1e-10", 0.3, 1e-10, true, nullptr, 0},
        {"a < 1 large x: 0.999, q 0.01", 0.999, 0.01, true, nullptr, 0},
        // a < 1, q Gamma(a) <= 1e-28: the inverted asymptotic series in 1/y
        {"a < 1 asymptotic: 1/2, q 1e-40", 0.5, 1e-40, true, erfcTail, 1e-13, 1},
        {"a < 1 asymptotic: 0.999, q 1e-100", 0.999, 1e-100, true, nullptr, 0, 1},
        {"a < 1 asymptotic: 0.01, q 1e-200", 0.01, 1e-200, true, nullptr, 0, 1},
        // a > 1, far lower tail: the series of P solved for x
        {"a > 1 lower series: 1.001, p 1e-30", 1.001, 1e-30, false, nullptr, 0},
        {"a > 1 lower series: 2.5, p 1e-12", 2.5, 1e-12, false, nullptr, 0},
        {"a > 1 lower series: 10, p 1e-12", 10.0, 1e-12, false, nullptr, 0},
        {"a > 1 lower series: 499, p 1e-200", 499.0, 1e-200, false, nullptr, 0},
        // a > 1, far upper tail: asymptotic form of Q through the continued fraction
        {"a > 1 upper asymptotic: 1.001, q 1e-30", 1.001, 1e-30, true, nullptr, 0},
        {"a > 1 upper asymptotic: 1.5, q 1e-100", 1.5, 1e-100, true, q15, 1e-12},
        {"a > 1 upper asymptotic: 2, q 1e-300", 2.0, 1e-300, true, q2, 1e-12},
        {"a > 1 upper asymptotic: 10, q 1e-8", 10.0, 1e-8, true, nullptr, 0},
        // a > 1 otherwise: Wilson and Hilferty's cube-root normal form
        {"a > 1 cube root: 1.001, p 0.5", 1.001, 0.5, false, nullptr, 0},
        {"a > 1 cube root: 1.001, q 0.3", 1.001, 0.3, true, nullptr, 0},
        {"a > 1 cube root: 3, q 0.1", 3.0, 0.1, true, q3, 1e-14},
        {"a > 1 cube root: 10, p 0.05", 10.0, 0.05, false, nullptr, 0},
        {"a > 1 cube root: 100, q 1e-30", 100.0, 1e-30, true, nullptr, 0},
        // a >= 500: the Cornish-Fisher expansion
        {"large shape: 1000, p 1e-12", 1000.0, 1e-12, false, nullptr, 0},
        {"large shape: 1e6, q 1e-8", 1e6, 1e-8, true, nullptr, 0, 1},
        {"large shape: 1e12, p 0.3", 1e12, 0.3, false, nullptr, 0, 1},
        {"large shape: 1e12, q 1e-100", 1e12, 1e-100, true, nullptr, 0},
        {"large shape: 6e28, p 0.5", 6e28, 0.5, false, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double p = c.upper ? 1.0 - c.tail : c.tail;
        const double q = c.upper ? c.tail : 1.0 - c.tail;
        double x = -1.0;
        int32_t ierr = 99;
        StatClass::gaminv(c.a, x, -1.0, p, q, ierr);
        // The starting values are close enough that a few third-order steps reach the root.
        EXPECT_GE(ierr, 1);
        EXPECT_LE(ierr, c.maxIterations);
        expectRoot(c.a, x, c.tail, c.upper);
        if (c.closedForm) {
            const double got = c.closedForm(x);
            EXPECT_LE(std::fabs(got - c.tail), c.closedTol * c.tail)
                << "x " << show(x) << " closed-form tail " << show(got);
        }
    }
}

TEST(StatClassGammaInverse, SweepsAcrossTheRegimeBoundaries)
{
    // Probabilities from 1e-300 to 1/2 in both tails, for shapes on either side of 1 and of 500:
    // each answer is a root and the quantiles increase with p across every switch of formula.
    const double shapes[] = {0.05, 0.3, 0.5, 0.999, 1.001, 3.0, 50.0, 499.0, 500.0, 2000.0};
    struct Point {
        double tail;
        bool upper;
    };
    std::vector<double> tails;
    for (int k = 300; k > 20; k -= 20) tails.push_back(std::pow(10.0, -k));
    for (int k = 20; k >= 1; --k) tails.push_back(std::pow(10.0, -k));
    for (double t : {0.15, 0.2, 0.3, 0.4, 0.45}) tails.push_back(t);
    std::vector<Point> points; // in increasing p
    for (double t : tails) points.push_back({t, false});
    points.push_back({0.5, false});
    for (auto it = tails.rbegin(); it != tails.rend(); ++it) points.push_back({*it, true});
    for (double a : shapes) {
        double previous = 0.0;
        for (const Point& pt : points) {
            const bool upper = pt.upper;
            const double tail = pt.tail;
            const double p = upper ? 1.0 - tail : tail;
            const double q = upper ? tail : 1.0 - tail;
            SCOPED_TRACE("a " + show(a) + (upper ? " q " : " p ") + show(tail));
            double x = 0.0;
            int32_t ierr = 99;
            StatClass::gaminv(a, x, -1.0, p, q, ierr);
            if (ierr == -3) {
                // only where (p Gamma(1 + a))^(1/a) is below the smallest double
                EXPECT_LT((std::log(p) + std::lgamma(1.0 + a)) / a, -744.0);
                continue;
            }
            if (ierr == -8) {
                EXPECT_LT(x, DBL_MIN);
                continue;
            }
            EXPECT_GE(ierr, 1);
            EXPECT_LE(ierr, 8);
            expectRoot(a, x, tail, upper);
            EXPECT_GT(x, previous);
            previous = x;
        }
    }
}

TEST(StatClassGammaInverse, StepsAreThirdOrder)
{
    // From 1e-4 off the root one step of a third-order method leaves an error near 1e-12, so the
    // second step is below 1e-10 and ends the iteration: ierr 2. A first-order-corrected (Newton)
    // step would leave about 1e-8 and need a third. Roots from the reference table; the four
    // starts take Schröder's and Halley's forms on both sides of the mode.
    struct Case {
        const char* name;
        double a, p, root;
    };
    const Case cases[] = {
        {"a 10, p 0.05", 10.0, 0.05, 5.4254056970912918},
        {"a 2.5, p 1e-4", 2.5, 0.0001, 0.041088687914207715},
        {"a 10, p 0.95", 10.0, 0.95, 15.705216422115461},
    };
    for (const Case& c : cases) {
        for (double off : {1e-4, -1e-4}) {
            SCOPED_TRACE(std::string(c.name) + " start off by " + show(off));
            double x = 0.0;
            int32_t ierr = 99;
            StatClass::gaminv(c.a, x, c.root * (1.0 + off), c.p, 1.0 - c.p, ierr);
            EXPECT_EQ(ierr, 2);
            EXPECT_LE(std::fabs(x - c.root), 1e-14 * c.root) << show(x);
        }
    }
}

// ---------------------------------------------------------------- reference rows

TEST(StatClassGammaInverse, ReferenceQuantiles)
{
    // qgamma rows of the independent table (p, shape, scale); quantiles within 1e-8 relative as the
    // table's notes ask.
    std::ifstream in(std::string(BM_TEST_DATA_DIR) + "/distributions.tsv");
    ASSERT_TRUE(in.good());
    std::string line;
    int rows = 0;
    double worst = 0.0;
    while (std::getline(in, line)) {
        if (line.rfind("qgamma\t", 0) != 0) continue;
        std::istringstream ls(line);
        std::string fn, args, value;
        std::getline(ls, fn, '\t');
        std::getline(ls, args, '\t');
        std::getline(ls, value, '\t');
        std::vector<double> a;
        std::istringstream as(args);
        std::string item;
        while (std::getline(as, item, ',')) a.push_back(std::strtod(item.c_str(), nullptr));
        ASSERT_EQ(a.size(), 3u) << line;
        const double expected = std::strtod(value.c_str(), nullptr);
        SCOPED_TRACE(line);
        ++rows;
        double x = 0.0;
        int32_t ierr = 99;
        StatClass::gaminv(a[1], x, -1.0, a[0], 1.0 - a[0], ierr);
        EXPECT_GE(ierr, 0);
        const double got = x * a[2];
        const double rel = std::fabs(got - expected) / expected;
        worst = std::fmax(worst, rel);
        EXPECT_LE(rel, 1e-8) << "expected " << show(expected) << " got " << show(got);
    }
    EXPECT_EQ(rows, 39);
    RecordProperty("worst_relative_error", show(worst));
}

} // namespace
