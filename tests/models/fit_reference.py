#!/usr/bin/env python3
"""Independent reference numbers for the segmented-regression fit tests.

Written from the mathematics of the model, with the standard library only:
the location search refits every admissible placement in exact rational
arithmetic (so the best placement and its error sum are exact), the
down-weighted refit for the standard errors and the distribution functions
are computed in floating point (incomplete beta by its continued fraction,
quantiles by bisection).

Run:  python3 tests/models/fit_reference.py > tests/models/data/fit_reference.txt
Each output line is "<fixture>.<name>" followed by its values.
"""
from fractions import Fraction as Fr
import math
from statistics import NormalDist

# ---------------------------------------------------------------- fixtures
# Each group: list of (x, y, sd). Weights are 1/sd^2, square-root weights 1/sd.
FIXTURES = {
    "F1": dict(
        model_type=1, k=2, alpha=0.05,
        groups=[[(2000 + i, y, "1") for i, y in enumerate(
            ["2.10", "2.18", "2.31", "2.37", "2.52", "2.49", "2.41", "2.30",
             "2.26", "2.14", "2.18", "2.33", "2.45", "2.60"])]],
    ),
    "F2": dict(
        model_type=2, k=1, alpha=0.05,
        groups=[
            [(1990 + i, y, sd) for i, (y, sd) in enumerate(zip(
                ["1.00", "1.22", "1.37", "1.61", "1.80", "2.02", "1.95", "1.80", "1.71", "1.60", "1.43", "1.35"],
                ["1", "0.5", "1", "2", "1", "0.5", "1", "1", "2", "0.5", "1", "1"]))],
            [(1990 + i, y, sd) for i, (y, sd) in enumerate(zip(
                ["3.05", "3.20", "3.44", "3.61", "3.77", "3.98", "3.99", "3.80", "3.66", "3.62", "3.41", "3.30"],
                ["0.5", "1", "1", "1", "2", "1", "1", "0.5", "1", "1", "2", "1"]))],
        ],
    ),
}
N_END, N_BETWN = 2, 2


# ------------------------------------------------------- exact linear algebra
def solve_exact(A, b):
    """Gauss-Jordan elimination in rationals; A must be non-singular."""
    n = len(A)
    M = [row[:] + [b[i]] for i, row in enumerate(A)]
    for c in range(n):
        p = next(r for r in range(c, n) if M[r][c] != 0)
        M[c], M[p] = M[p], M[c]
        piv = M[c][c]
        M[c] = [v / piv for v in M[c]]
        for r in range(n):
            if r != c and M[r][c] != 0:
                f = M[r][c]
                M[r] = [a - f * bb for a, bb in zip(M[r], M[c])]
    return [M[i][n] for i in range(n)]


def inverse_float(A):
    n = len(A)
    M = [list(map(float, row)) + [1.0 if i == j else 0.0 for j in range(n)] for i, row in enumerate(A)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(M[r][c]))
        M[c], M[p] = M[p], M[c]
        piv = M[c][c]
        M[c] = [v / piv for v in M[c]]
        for r in range(n):
            if r != c and M[r][c] != 0:
                f = M[r][c]
                M[r] = [a - f * bb for a, bb in zip(M[r], M[c])]
    return [row[n:] for row in M]


# ------------------------------------------------------ distribution functions
def betacf(a, b, x):
    tiny = 1e-300
    qab, qap, qam = a + b, a + 1.0, a - 1.0
    c, d = 1.0, 1.0 - qab * x / qap
    d = 1.0 / (d if abs(d) > tiny else tiny)
    h = d
    for m in range(1, 10000):
        m2 = 2 * m
        aa = m * (b - m) * x / ((qam + m2) * (a + m2))
        d = 1.0 + aa * d
        d = 1.0 / (d if abs(d) > tiny else tiny)
        c = 1.0 + aa / c
        c = c if abs(c) > tiny else tiny
        h *= d * c
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2))
        d = 1.0 + aa * d
        d = 1.0 / (d if abs(d) > tiny else tiny)
        c = 1.0 + aa / c
        c = c if abs(c) > tiny else tiny
        de = d * c
        h *= de
        if abs(de - 1.0) < 1e-16:
            break
    return h


def betai(a, b, x):
    """Regularised incomplete beta I_x(a, b)."""
    if x <= 0.0:
        return 0.0
    if x >= 1.0:
        return 1.0
    lbt = math.lgamma(a + b) - math.lgamma(a) - math.lgamma(b) + a * math.log(x) + b * math.log1p(-x)
    if x < (a + 1.0) / (a + b + 2.0):
        return math.exp(lbt) * betacf(a, b, x) / a
    return 1.0 - math.exp(lbt) * betacf(b, a, 1.0 - x) / b


def t_two_sided_p(t, df):
    """P(|T| > |t|) = I_{df/(df+t^2)}(df/2, 1/2)."""
    if math.isinf(t):
        return 0.0
    return betai(df / 2.0, 0.5, df / (df + t * t))


def t_quantile(p, df):
    """Upper quantile by bisection on the two-sided tail: P(T <= q) = p, p > 0.5."""
    target = 2.0 * (1.0 - p)
    lo, hi = 0.0, 1000.0
    for _ in range(300):
        mid = 0.5 * (lo + hi)
        if t_two_sided_p(mid, df) > target:
            lo = mid
        else:
            hi = mid
    return 0.5 * (lo + hi)


def f_quantile(p, d1, d2):
    """F quantile: P(F <= f) = I_{d1 f / (d1 f + d2)}(d1/2, d2/2)."""
    lo, hi = 0.0, 1e6
    for _ in range(400):
        mid = 0.5 * (lo + hi)
        cdf = betai(d1 / 2.0, d2 / 2.0, d1 * mid / (d1 * mid + d2))
        if cdf < p:
            lo = mid
        else:
            hi = mid
    return 0.5 * (lo + hi)


Z = NormalDist()


# --------------------------------------------------------------- the fit
def fit(name, fx):
    groups = fx["groups"]
    k = fx["k"]
    alpha = fx["alpha"]
    G = len(groups)
    model_type = fx["model_type"]
    m = 1 if model_type == 1 else G            # intercept columns
    obs = []                                   # (group, x, y, w, sqrtw)
    for g, grp in enumerate(groups):
        for x, y, sd in grp:
            s = Fr(sd)
            obs.append((g, Fr(x), Fr(y), 1 / (s * s), 1 / s))
    N = len(obs)
    xmin = min(o[1] for o in obs)
    # The search works on x - xmin: rational, so exact; results moved back.
    distinct = sorted({o[1] for o in obs})
    mdist = len(distinct)
    grid = distinct[N_END:mdist - N_END]       # U(lNEnd+1) .. U(m-lNEnd)
    L = len(grid)
    nxt = [i + N_BETWN + 1 for i in range(1, L + 1)]   # next allowed, 1-based

    def placements():
        def rec(prefix):
            if len(prefix) == k:
                yield list(prefix)
                return
            start = 1 if not prefix else max(nxt[prefix[-1] - 1], prefix[-1] + 1)
            for p in range(start, L + 1):
                yield from rec(prefix + [p])
        yield from rec([])

    def design_row(o, taus):
        g, x = o[0], o[1]
        row = [Fr(1)] if m == 1 else [Fr(1) if g == j else Fr(0) for j in range(m)]
        row.append(x)
        row += [x - t if x > t else Fr(0) for t in taus]
        return row

    def refit(taus):
        X = [design_row(o, taus) for o in obs]
        p = len(X[0])
        A = [[sum(X[r][a] * obs[r][3] * X[r][b] for r in range(N)) for b in range(p)] for a in range(p)]
        c = [sum(X[r][a] * obs[r][3] * obs[r][2] for r in range(N)) for a in range(p)]
        beta = solve_exact(A, c)
        res = [obs[r][2] - sum(X[r][a] * beta[a] for a in range(p)) for r in range(N)]
        sse = sum(obs[r][3] * res[r] * res[r] for r in range(N))
        return beta, sse, A

    best = None
    profile = [[None] * k for _ in range(L)]
    for pos in placements():
        taus = [grid[p - 1] for p in pos]
        beta, sse, A = refit(taus)
        if best is None or sse < best[1]:
            best = (pos, sse, beta, A, taus)
        for j, p in enumerate(pos):
            if profile[p - 1][j] is None or sse < profile[p - 1][j]:
                profile[p - 1][j] = sse
    pos, sse, beta, A, taus = best
    out = {}
    out["tau"] = [float(t) for t in taus]
    out["rss"] = [float(sse)]
    out["beta"] = [float(b) for b in beta]
    out["profile"] = [float(v) if v is not None else 1e50 for row in profile for v in row]

    # Bendmark limits: threshold SSEmin + k s^2 F(1 - alpha; k, df).
    df_ci = N - (m + 1 + 2 * k)
    s2 = float(sse) / df_ci if df_ci >= 1 else 0.0
    q = f_quantile(1.0 - alpha, k, df_ci) if k > 0 else 0.0
    thr = float(sse) + k * s2 * q
    lim = []
    for j in range(k):
        col = [float(profile[i][j]) if profile[i][j] is not None else 1e50 for i in range(L)]
        ok = [i for i in range(L) if col[i] <= thr]
        lo = ok[0] if ok else 0
        hi = ok[-1] if ok else L - 1
        if lo >= 1 and col[lo - 1] != 1e50:
            lo -= 1
        if hi < L - 1 and col[hi + 1] != 1e50:
            hi += 1
        lim += [float(grid[lo]), float(grid[hi])]
    out["tauci"] = lim

    # General parameters: intercept differences, then intercept and slope per segment.
    B = beta
    gen = [B[g] - B[0] for g in range(1, m)]
    ints = [B[0]]
    slopes = [B[m]]
    for s in range(1, k + 1):
        ints.append(ints[-1] - taus[s - 1] * B[m + s])
        slopes.append(slopes[-1] + B[m + s])
    for s in range(k + 1):
        gen += [ints[s], slopes[s]]
    out["chpt"] = [float(v) for v in gen]

    # Down-weighted refit without continuity: window half-width h(N).
    h = 0.5 * 0.117 * N * math.log(math.log(N)) ** 0.6 / math.sqrt(N)
    out["halfwidth"] = [h]
    rows, wts, ys = [], [], []
    tf = [float(t) for t in taus]
    for o in obs:
        g, x = o[0], float(o[1])
        d = [1.0 if (g == j + 1) else 0.0 for j in range(m - 1)]
        seg = []
        w = 1.0
        for s in range(k + 1):
            lo_ok = s == 0 or x > tf[s - 1]
            hi_ok = s == k or x <= tf[s]
            ind = 1.0 if lo_ok and hi_ok else 0.0
            seg += [ind, ind * x]
            if s < k:
                v = min(abs(x - tf[s]) / h, 1.0)
                if v < 1.0:
                    w = v
        rows.append(d + seg)
        wts.append(w * float(o[4]))      # Dw times the square-root weight
        ys.append(float(o[2]))
    P = len(rows[0])
    Bm = [[sum(rows[r][a] * wts[r] ** 2 * rows[r][b] for r in range(N)) for b in range(P)] for a in range(P)]
    Cv = [sum(rows[r][a] * wts[r] ** 2 * ys[r] for r in range(N)) for a in range(P)]
    Binv = inverse_float(Bm)
    rank = P
    wsum = 0.0
    for o in obs:
        x = float(o[1])
        w = 1.0
        for s in range(k):
            v = min(abs(x - tf[s]) / h, 1.0)
            if v < 1.0:
                w = v
        wsum += w
    dDF = wsum - rank
    bh = [sum(Binv[a][b] * Cv[b] for b in range(P)) for a in range(P)]
    e = [ys[r] - sum(rows[r][a] * bh[a] for a in range(P)) for r in range(N)]
    s2w = sum(wts[r] ** 2 * e[r] ** 2 for r in range(N)) / dDF
    Cov = [[s2w * Binv[a][b] for b in range(P)] for a in range(P)]
    out["df"] = [dDF]

    A_ = [float(v) for v in gen]

    def test(est, var):
        se = math.sqrt(abs(var))
        t = est / se
        return [est, se, t, t_two_sided_p(t, dDF)]

    # Tables per intercept column (1-based positions as in the parameter vector).
    for g in range(1, m + 1):
        tab = []
        for s in range(1, k + 2):
            a, b = m + 2 * s - 2, m + 2 * s - 1
            if g == 1:
                est, var = A_[a - 1], Cov[a - 1][a - 1]
            else:
                est = A_[g - 2] + A_[a - 1]
                var = Cov[g - 2][g - 2] + Cov[g - 2][a - 1] + Cov[a - 1][g - 2] + Cov[a - 1][a - 1]
            tab += test(est, var)
            tab += test(A_[b - 1], Cov[b - 1][b - 1])
        out["general%d" % g] = tab
        std = tab[0:8]
        for j in range(1, k + 1):
            b2, b1 = m + 1 + 2 * j, m - 1 + 2 * j
            var = Cov[b2 - 1][b2 - 1] - Cov[b2 - 1][b1 - 1] - Cov[b1 - 1][b2 - 1] + Cov[b1 - 1][b1 - 1]
            std += test(A_[b2 - 1] - A_[b1 - 1], var)
        out["standard%d" % g] = std

    # APC table: slopes of the segments with their t intervals.
    sl = [A_[m + 2 * s - 2] for s in range(1, k + 2)]
    se = [math.sqrt(abs(Cov[m + 2 * s - 2][m + 2 * s - 2])) for s in range(1, k + 2)]
    xs = [float(o[1]) for o in obs]
    bounds = [min(xs)] + tf + [max(xs)]
    tq = t_quantile(1.0 - alpha / 2.0, dDF)
    apc = []
    for i in range(k + 1):
        lo = 100.0 * (math.exp(sl[i] - tq * se[i]) - 1.0)
        hi = 100.0 * (math.exp(sl[i] + tq * se[i]) - 1.0)
        t = sl[i] / se[i]
        apc += [bounds[i], bounds[i + 1], sl[i], se[i], 100.0 * (math.exp(sl[i]) - 1.0), lo, hi,
                1.0 if (lo > 0 or hi < 0) else 0.0, t, t_two_sided_p(t, dDF)]
    out["apc"] = apc

    # AAPC of the full range [first x, largest x], slopes taken as independent.
    a, b = min(xs[0], max(xs)), max(xs[0], max(xs))
    lens = [max(0.0, min(bounds[i + 1], b) - max(bounds[i], a)) for i in range(k + 1)]
    tot = sum(lens)
    w = [l / tot for l in lens]
    s = sum(w[i] * sl[i] for i in range(k + 1))
    sd = math.sqrt(sum((w[i] * se[i]) ** 2 for i in range(k + 1)))
    one = any(bounds[i] <= a and b <= bounds[i + 1] for i in range(k + 1))
    q = tq if one else Z.inv_cdf(1.0 - alpha / 2.0)
    lo = 100.0 * (math.exp(s - q * sd) - 1.0)
    hi = 100.0 * (math.exp(s + q * sd) - 1.0)
    zst = s / sd
    out["aapc"] = [a, b, s, sd, 100.0 * (math.exp(s) - 1.0), lo, hi, 1.0 if (lo > 0 or hi < 0) else 0.0,
                   zst, 2.0 * (1.0 - Z.cdf(abs(zst)))]
    for key, vals in out.items():
        print("%s.%s\t%s" % (name, key, "\t".join(repr(float(v)) for v in vals)))


def main():
    for n in (10, 30, 100):
        print("bandwidth.%d\t%r" % (n, 0.5 * 0.117 * n * math.log(math.log(n)) ** 0.6 / math.sqrt(n)))
    for name, fx in FIXTURES.items():
        fit(name, fx)
    # Quantiles and two-sided p-values for the t-or-z choice: slope 0.02,
    # standard error 0.01, 10 degrees of freedom, level 0.05.
    print("tz.t_quantile_10\t%r" % t_quantile(0.975, 10.0))
    print("tz.z_quantile\t%r" % Z.inv_cdf(0.975))
    print("tz.t_p_stat2_10\t%r" % t_two_sided_p(2.0, 10.0))
    print("tz.z_p_stat2\t%r" % (2.0 * (1.0 - Z.cdf(2.0))))
    # Table rows: t = 5 and t = 2 / 0.3 with 10 degrees of freedom.
    print("tables.t_p_5_10\t%r" % t_two_sided_p(5.0, 10.0))
    print("tables.t_p_6.67_10\t%r" % t_two_sided_p(2.0 / 0.3, 10.0))
    # Comparability ratio of a jump 0.2 with SE 0.1: exp(0.2), its SE by the
    # delta method, the z test against 1 and the normal limits at 0.05.
    r = math.exp(0.2)
    rs = r * 0.1
    zr = (r - 1.0) / rs
    print("ratio.values\t%r\t%r\t%r\t%r\t%r\t%r" % (r, rs, zr, 2.0 * (1.0 - Z.cdf(abs(zr))),
                                                  r - Z.inv_cdf(0.975) * rs, r + Z.inv_cdf(0.975) * rs))


if __name__ == "__main__":
    main()
