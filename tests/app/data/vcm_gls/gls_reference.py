#!/usr/bin/python3
# The variance-covariance error model's fixture and its reference fit, independent of the
# program: writes the one-cohort data file (vcm_gls.txt), its variance-covariance matrix
# (vcm_gls_matrix.txt) and, by generalized least squares in plain Python, the fits with no
# and with one bendmark (gls_expected.txt). The one-bendmark fit tries every observed year
# from the third to the third-from-last as the bendmark and keeps the smallest generalized
# error sum (r' V^-1 r); its coefficients are b = (X' V^-1 X)^-1 X' V^-1 y.
# Run: /usr/bin/python3 gls_reference.py  (only when the fixture must change).
import math

years = list(range(2000, 2016))
n = len(years)
# A rise of 0.8 a year to 2007, then a fall of 0.5 a year, with a fixed wobble.
y = []
for i, t in enumerate(years):
    level = 10.0 + 0.8 * min(t - 2000, 7) - 0.5 * max(t - 2007, 0)
    y.append(round(level + 0.3 * math.sin(1.7 * i), 6))
# Correlated errors: 0.25 * 0.6^|i-j| plus 0.05 on the diagonal.
V = [[round(0.25 * 0.6 ** abs(i - j) + (0.05 if i == j else 0.0), 9) for j in range(n)] for i in range(n)]


def inverse(m):
    k = len(m)
    a = [row[:] + [1.0 if i == j else 0.0 for j in range(k)] for i, row in enumerate(m)]
    for c in range(k):
        p = max(range(c, k), key=lambda r: abs(a[r][c]))
        a[c], a[p] = a[p], a[c]
        d = a[c][c]
        a[c] = [v / d for v in a[c]]
        for r in range(k):
            if r != c:
                f = a[r][c]
                a[r] = [vr - f * vc for vr, vc in zip(a[r], a[c])]
    return [row[k:] for row in a]


W = inverse(V)


def gls(X):
    p = len(X[0])
    XtW = [[sum(X[a][i] * W[a][b] for a in range(n)) for b in range(n)] for i in range(p)]
    XtWX = [[sum(XtW[i][b] * X[b][j] for b in range(n)) for j in range(p)] for i in range(p)]
    XtWy = [sum(XtW[i][b] * y[b] for b in range(n)) for i in range(p)]
    inv = inverse(XtWX)
    beta = [sum(inv[i][j] * XtWy[j] for j in range(p)) for i in range(p)]
    r = [y[a] - sum(X[a][j] * beta[j] for j in range(p)) for a in range(n)]
    sse = sum(r[a] * W[a][b] * r[b] for a in range(n) for b in range(n))
    return beta, sse


with open("vcm_gls.txt", "w") as f:
    f.write("Year\tValue\n")
    for t, v in zip(years, y):
        f.write("%d\t%.6f\n" % (t, v))
with open("vcm_gls_matrix.txt", "w") as f:
    for row in V:
        f.write("\t".join("%.9f" % v for v in row) + "\n")

line, sse0 = gls([[1.0, float(t)] for t in years])
best = None
for tau in years[2:-2]:
    beta, sse = gls([[1.0, float(t), max(t - tau, 0.0)] for t in years])
    if best is None or sse < best[2]:
        best = (tau, beta, sse)
tau, beta, sse1 = best
with open("gls_expected.txt", "w") as f:
    # Per model: intercept and slope of each segment on the year axis, the bendmark, the error sum.
    f.write("0 bendmarks: intercept %.9f slope %.9f sse %.9f\n" % (line[0], line[1], sse0))
    f.write("1 bendmark at %d: intercept1 %.9f slope1 %.9f intercept2 %.9f slope2 %.9f sse %.9f\n"
            % (tau, beta[0], beta[1], beta[0] - beta[2] * tau, beta[1] + beta[2], sse1))
