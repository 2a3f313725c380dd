#!/usr/bin/env python3
# Independent lag-one autocorrelation of the errors of an unweighted straight
# line (no bendmark) fitted to group A of two_groups.csv; output in phi_expected.txt.
rows = [l.strip().split(",") for l in open("two_groups.csv").readlines()[1:]]
xs = [float(r[1]) for r in rows if r[0] == "A"]
ys = [float(r[2]) for r in rows if r[0] == "A"]
n = len(xs)
mx, my = sum(xs) / n, sum(ys) / n
b = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)
a = my - b * mx
e = [y - (a + b * x) for x, y in zip(xs, ys)]
phi = sum(e[i] * e[i + 1] for i in range(n - 1)) / sum(e[i] ** 2 for i in range(n - 1))
print("%.17g" % phi)
