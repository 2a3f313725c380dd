#!/usr/bin/env python3
# Independent computation of the APC table and the six trailing AAPC rows of a
# hand-made model (one bendmark), for the harness tests. Run it to regenerate
# trailing_expected.txt; the t quantile comes from numerical integration of the
# t density, the normal quantile from the standard library.
import math
from statistics import NormalDist


def t_cdf(x, df):
    # Simpson's rule on the density from 0 to |x|.
    c = math.gamma((df + 1) / 2) / (math.sqrt(df * math.pi) * math.gamma(df / 2))
    f = lambda u: c * (1 + u * u / df) ** (-(df + 1) / 2)
    n = 20000
    h = abs(x) / n
    s = f(0) + f(abs(x)) + sum((4 if i % 2 else 2) * f(i * h) for i in range(1, n))
    area = s * h / 3
    return 0.5 + area if x >= 0 else 0.5 - area


def t_quantile(p, df):
    lo, hi = 0.0, 50.0
    for _ in range(200):
        mid = (lo + hi) / 2
        if t_cdf(mid, df) < p:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


def pc(x):
    return 100 * (math.exp(x) - 1)


def tables(xs, taus, slopes, ses, df, apc_level, aapc_level):
    n = len(xs)
    b = [xs[0]] + taus + [xs[-1]]
    t = t_quantile(1 - apc_level / 2, df)
    rows = []
    for i in range(len(slopes)):
        lo, up = pc(slopes[i] - t * ses[i]), pc(slopes[i] + t * ses[i])
        rows.append(("APC", b[i], b[i + 1], slopes[i], ses[i], pc(slopes[i]), lo, up, int(lo > 0 or up < 0)))
    L = [n * r / 6 for r in range(1, 7)]
    if n > 5:
        L[0] = 5
    if n > 10:
        L[1] = 10
    z = NormalDist().inv_cdf(1 - aapc_level / 2)
    tt = t_quantile(1 - aapc_level / 2, df)
    for r in range(6):
        a, e = xs[n - math.floor(L[r])], xs[-1]
        w = [max(0.0, min(b[i + 1], e) - max(b[i], a)) for i in range(len(slopes))]
        W = sum(w)
        w = [wi / W for wi in w]
        T = sum(wi * s for wi, s in zip(w, slopes))
        SE = math.sqrt(sum((wi * s) ** 2 for wi, s in zip(w, ses)))
        inside = any(b[i] <= a and e <= b[i + 1] for i in range(len(slopes)))
        c = tt if inside else z
        lo, up = pc(T - c * SE), pc(T + c * SE)
        rows.append(("AAPC", a, e, T, SE, pc(T), lo, up, int(lo > 0 or up < 0)))
    return rows


for name, xs in (("n12", list(range(2001, 2013))), ("n8", list(range(2001, 2009)))):
    for row in tables(xs, [2005.5], [0.1, -0.05], [0.01, 0.02], 8.0, 0.05, 0.05):
        print(name, row[0], " ".join("%.17g" % v for v in row[1:]))
