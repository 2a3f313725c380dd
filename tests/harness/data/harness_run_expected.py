#!/usr/bin/env python3
# Named values that harness_run must print for the two-group series, computed
# here without the program: weighted least-squares fits of the parallel lines
# (k = 0, and k = 2 by trying every pair of bendmarks at the X values with two
# observations at each end and two between), the summaries of the "vectors"
# routine and the F statistic of separate lines against parallel ones. With 3
# permutations no permutation p-value can fall below 1/3, so every sequential
# test keeps its null number and 0 bendmarks are selected. The rows of the
# special AAPC table come from ranges_expected.txt. Writes one line per check,
# "routine|text", "\n" standing for a line end:
#   python3 harness_run_expected.py > harness_run_expected.txt
import math
import os
import statistics

HERE = os.path.dirname(os.path.abspath(__file__))

obs = []
groups = []
with open(os.path.join(HERE, "two_groups.csv")) as f:
    next(f)
    for line in f:
        g, x, y, se = [t.strip() for t in line.split(",")]
        if g not in groups:
            groups.append(g)
        obs.append((groups.index(g), float(x), float(y), float(se) ** 2))
G = len(groups)
xs = sorted({x for (_, x, _, _) in obs})


def solve(A, b):
    n = len(A)
    M = [list(A[i]) + [b[i]] for i in range(n)]
    for c in range(n):
        piv = max(range(c, n), key=lambda r: abs(M[r][c]))
        M[c], M[piv] = M[piv], M[c]
        for r in range(n):
            if r != c:
                f = M[r][c] / M[c][c]
                M[r] = [a - f * p for a, p in zip(M[r], M[c])]
    return [M[i][n] / M[i][i] for i in range(n)]


def wls_sse(rows, ys, vs):
    P = len(rows[0])
    A = [[sum(r[a] * r[b] / v for r, v in zip(rows, vs)) for b in range(P)] for a in range(P)]
    c = [sum(r[a] * y / v for r, y, v in zip(rows, ys, vs)) for a in range(P)]
    beta = solve(A, c)
    return sum((y - sum(r[a] * beta[a] for a in range(P))) ** 2 / v for r, y, v in zip(rows, ys, vs)), beta


def parallel_rows(data, taus):
    x0 = min(x for (_, x, _, _) in data)
    out = []
    for g, x, _, _ in data:
        out.append([1.0 if g == h else 0.0 for h in range(G)] + [x - x0] + [max(0.0, x - t) for t in taus])
    return out


def parallel_sse(data, taus):
    return wls_sse(parallel_rows(data, taus), [y for (_, _, y, _) in data], [v for (_, _, _, v) in data])


def value_line(label, text):
    # A value line of the model text: the label padded to 55 characters.
    return "%-55s   :   %s\n" % (label, text)


checks = []
sse0, _ = parallel_sse(obs, [])
for routine in ("overk", "overk-base", "best"):
    checks.append((routine, "Selected number of bendmarks: 0\n"))
    if routine != "best":
        checks.append((routine, value_line("   -----The least square error", "%f" % sse0)))

# Two bendmarks: every admissible pair of X values.
best = None
for i in range(2, len(xs) - 2):
    for j in range(i + 2, len(xs) - 2):
        s, beta = parallel_sse(obs, [xs[i], xs[j]])
        if best is None or s < best[0]:
            best = (s, xs[i], xs[j], beta)
sse2, t1, t2, beta2 = best
for routine in ("trailing", "ranges"):
    checks.append((routine, value_line("   -----The number of BendMarks", "2")))
    checks.append((routine, value_line("   -----The least square error", "%f" % sse2)))
    checks.append((routine, "   -----BendMarks of the Model --- \n   -------- : %f, %f\n" % (t1, t2)))
slopes = [beta2[G], beta2[G] + beta2[G + 1], beta2[G] + beta2[G + 1] + beta2[G + 2]]
checks.append(("trailing", "   -------- : %-14.14s,%-14.14s,%-14.14s," % ("%f" % xs[0], "%f" % t1, "%f" % slopes[0])))

# The mirror image in time of each data group's responses is individual group 2.
mirrored = []
for g in range(G):
    rows = [o for o in obs if o[0] == g]
    ys = [y for (_, _, y, _) in rows][::-1]
    mirrored += [(g, x, y, v) for (g, x, _, v), y in zip(rows, ys)]
checks.append(("eachgroup", "Individual group 1: selected 0\n  k = 0, SSE = %.6g\n" % sse0))
checks.append(("eachgroup", "Individual group 2: selected 0\n  k = 0, SSE = %.6g\n" % parallel_sse(mirrored, [])[0]))

ys = [y for (_, _, y, _) in obs]
x_all = [x for (_, x, _, _) in obs]
checks.append(("vectors", "Observations: %d\n" % len(obs)))
checks.append(("vectors", "Standard deviation of Y: %.6g\n" % statistics.stdev(ys)))
sxy = sum(x * y for x, y in zip(x_all, ys))
sxx = sum(x * x for x in x_all)
checks.append(("vectors", "SSE of Y on X through the origin: %.6g\n" % (sum(y * y for y in ys) - sxy * sxy / sxx)))

# Separate lines against parallel ones, k = 0: F = ((S_c - S_s) / 1) / (S_s / (N - 4)).
sep = 0.0
for g in range(G):
    rows = [o for o in obs if o[0] == g]
    sep += wls_sse([[1.0, x] for (_, x, _, _) in rows], [y for (_, _, y, _) in rows], [v for (_, _, _, v) in rows])[0]
F = (sse0 - sep) / 1 / (sep / (len(obs) - 4))
checks.append(("groups", "lK = 0, lNumeratorDF =1, lDenominatorDF =20, lNumAllPerm =3, dPValue =1.000000, "
               "dAlpha =0.050000, dF =%f," % F))

# The special AAPC table of the "ranges" routine (11 resampled data sets from seed 7).
special = {}
with open(os.path.join(HERE, "ranges_expected.txt")) as f:
    for line in f:
        p = line.split()
        if p and p[0] == "special":
            special[p[1]] = [float(v) for v in p[2:]]


def cell(v):
    return ("%f," % v + " " * 21)[:20]


for m in (2, 3, 23, 28):
    trend, se = special["%d_1" % m][:2]
    checks.append(("ranges", " --- AAPC Method=%d --- \n%s%s%s%s" % (m, cell(xs[0]), cell(xs[-1]), cell(trend), cell(se))))

# The first row of two difference blocks: Trend, SE, lower and upper limit of one method less another's.
def diff_cell(v):
    return ("%e," % v + " " * 42)[:20]


for a, b in ((2, 9), (5, 10)):
    ra, rb = special["%d_1" % a], special["%d_1" % b]
    d = [x - y for x, y in zip(ra, rb)]
    checks.append(("ranges", "Difference between Method %d and Method %d\n" % (a, b)))
    checks.append(("ranges", "%s%s%s%s%s%s%s%s" % (diff_cell(0.0), diff_cell(0.0), diff_cell(d[0]), diff_cell(d[1]),
                                                   diff_cell(0.0), diff_cell(100 * (math.exp(ra[0]) - math.exp(rb[0]))),
                                                   diff_cell(d[2]), diff_cell(d[3]))))

for routine, text in checks:
    print("%s|%s" % (routine, text.replace("\n", "\\n")))
