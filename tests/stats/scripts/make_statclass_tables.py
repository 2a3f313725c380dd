#!/usr/bin/env python3
"""Writes stats/StatClass_reference.cpp: the built-in reference tables of the distribution object,
computed at 40 digits with mpmath from the definitions (independent of the C++ code)."""
import mpmath as mp
import sys

mp.mp.dps = 40


def g(v):
    return "%.17g" % float(v)


erf_rows = [(k / 10, mp.erf(mp.mpf(k) / 10)) for k in range(21)]
gamma_x = [0.1, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 4.5, 5.0, 7.25, 10.0, 15.5, 20.0, 33.3, 50.0, 100.0, 150.0, 170.5]
gamma_rows = [(x, mp.gamma(mp.mpf(x))) for x in gamma_x]
ig_pts = [(0.1, 0.01), (0.1, 1.0), (0.5, 0.5), (0.5, 4.0), (1.0, 0.1), (1.0, 3.0), (2.5, 1.0), (2.5, 6.0),
          (5.0, 2.0), (5.0, 9.0), (10.0, 5.0), (10.0, 15.0), (20.0, 15.0), (20.0, 25.0), (50.0, 40.0),
          (50.0, 60.0), (100.0, 90.0), (100.0, 110.0), (500.0, 480.0), (1000.0, 1050.0)]
ig_rows = [(a, x, mp.gammainc(mp.mpf(a), 0, mp.mpf(x), regularized=True)) for a, x in ig_pts]
beta_pts = [(0.5, 0.5, 0.1), (0.5, 0.5, 0.9), (1.0, 1.0, 0.3), (1.0, 3.0, 0.2), (2.0, 3.0, 0.4), (2.0, 3.0, 0.9),
            (0.1, 10.0, 0.01), (10.0, 0.1, 0.99), (5.0, 5.0, 0.5), (5.0, 5.0, 0.2), (3.5, 7.5, 0.3),
            (10.0, 20.0, 0.25), (10.0, 20.0, 0.5), (20.0, 10.0, 0.5), (25.0, 25.0, 0.4), (50.0, 40.0, 0.55),
            (0.01, 0.01, 0.5), (0.001, 2.0, 0.5), (2.0, 0.001, 0.5), (100.0, 100.0, 0.45),
            (200.0, 150.0, 0.6), (1.5, 200.0, 0.01), (200.0, 1.5, 0.99), (12.5, 0.5, 0.95),
            (0.5, 12.5, 0.05), (30.0, 2.0, 0.9), (2.0, 30.0, 0.1), (7.0, 13.0, 0.35), (60.0, 60.0, 0.5),
            (400.0, 300.0, 0.57)]
beta_rows = [(a, b, x, mp.betainc(mp.mpf(a), mp.mpf(b), 0, mp.mpf(x), regularized=True)) for a, b, x in beta_pts]


def chn(x, lam, df):
    x, lam = mp.mpf(x), mp.mpf(lam)
    return mp.nsum(lambda j: mp.e ** (-lam / 2) * (lam / 2) ** j / mp.factorial(j)
                   * mp.gammainc(mp.mpf(df) / 2 + j, 0, x / 2, regularized=True), [0, mp.inf])


chn_pts = [(0.5, 0.5, 1), (1.0, 1.0, 1), (3.0, 1.0, 1), (1.0, 2.0, 2), (5.0, 2.0, 2), (2.0, 0.5, 3),
           (8.0, 3.0, 3), (4.0, 4.0, 4), (10.0, 4.0, 4), (5.0, 1.0, 5), (12.0, 5.0, 5), (6.0, 6.0, 6),
           (15.0, 6.0, 6), (8.0, 2.0, 8), (20.0, 8.0, 8), (10.0, 10.0, 10), (30.0, 10.0, 10),
           (15.0, 20.0, 12), (40.0, 20.0, 12), (20.0, 1.0, 15), (25.0, 5.0, 20), (50.0, 30.0, 20),
           (40.0, 50.0, 25), (90.0, 50.0, 25), (60.0, 10.0, 50), (100.0, 40.0, 60), (150.0, 100.0, 50)]
chn_rows = [(x, lam, df, chn(x, lam, df)) for x, lam, df in chn_pts]

out = []
out.append("// StatClass built-in reference tables; written by tests/stats/scripts/make_statclass_tables.py.")
out.append('#include "stats/StatClass.h"')
out.append("")
out.append("namespace {")
out.append("struct Pair { double x, fx; };")
out.append("struct Triple { double a, x, fx; };")
out.append("struct BetaRow { double a, b, x, value; };")
out.append("struct ChnRow { double x, lambda; int32_t df; double value; };")
out.append("")
out.append("constexpr Pair kErf[%d] = {" % len(erf_rows))
out += ["    {%s, %s}," % (g(x), g(v)) for x, v in erf_rows]
out.append("};")
out.append("constexpr Pair kGamma[%d] = {" % len(gamma_rows))
out += ["    {%s, %s}," % (g(x), g(v)) for x, v in gamma_rows]
out.append("};")
out.append("constexpr Triple kIncGamma[%d] = {" % len(ig_rows))
out += ["    {%s, %s, %s}," % (g(a), g(x), g(v)) for a, x, v in ig_rows]
out.append("};")
out.append("constexpr BetaRow kBeta[%d] = {" % len(beta_rows))
out += ["    {%s, %s, %s, %s}," % (g(a), g(b), g(x), g(v)) for a, b, x, v in beta_rows]
out.append("};")
out.append("constexpr ChnRow kChn[%d] = {" % len(chn_rows))
out += ["    {%s, %s, %d, %s}," % (g(x), g(l), d, g(v)) for x, l, d, v in chn_rows]
out.append("};")
out.append("""
// n advances before it is read: below 0 it becomes 1, otherwise n + 1; past the last row it is 0.
bool advance(int32_t& n, int32_t rows)
{
    n = (n < 0) ? 1 : n + 1;
    if (n > rows) {
        n = 0;
        return false;
    }
    return true;
}
} // namespace

void StatClass::errorFunctionReferenceValues(int32_t& n, double& x, double& fx)
{
    if (!advance(n, 21)) { x = 0.0; fx = 0.0; return; }
    x = kErf[n - 1].x;
    fx = kErf[n - 1].fx;
}

void StatClass::gammaReferenceValues(int32_t& n, double& x, double& fx)
{
    if (!advance(n, 18)) { x = 0.0; fx = 0.0; return; }
    x = kGamma[n - 1].x;
    fx = kGamma[n - 1].fx;
}

void StatClass::incompleteGammaReferenceValues(int32_t& n, double& a, double& x, double& fx)
{
    if (!advance(n, 20)) { a = 0.0; x = 0.0; fx = 0.0; return; }
    a = kIncGamma[n - 1].a;
    x = kIncGamma[n - 1].x;
    fx = kIncGamma[n - 1].fx;
}

void StatClass::betaRatioReferenceValues(int32_t& n, double& a, double& b, double& x, double& value)
{
    if (!advance(n, 30)) { a = 0.0; b = 0.0; x = 0.0; value = 0.0; return; }
    a = kBeta[n - 1].a;
    b = kBeta[n - 1].b;
    x = kBeta[n - 1].x;
    value = kBeta[n - 1].value;
}

void StatClass::noncentralChiSquareReferenceValues(int32_t& n, double& x, double& lambda, int32_t& df, double& value)
{
    if (!advance(n, 27)) { x = 0.0; lambda = 0.0; df = 0; value = 0.0; return; }
    x = kChn[n - 1].x;
    lambda = kChn[n - 1].lambda;
    df = kChn[n - 1].df;
    value = kChn[n - 1].value;
}""")
open(sys.argv[1], "w").write("\n".join(out) + "\n")
