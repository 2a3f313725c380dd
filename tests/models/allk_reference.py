#!/usr/bin/env python3
"""Independent reference numbers for the parameter results of a fitted model.

Written from the mathematics with the standard library only: the general
change-point parameters from the continuous coefficients, the unconstrained
segment-wise refit with observations near a bendmark down-weighted, its
covariance s^2 (Z'WZ)^-1 with W = Dw V^-1 Dw (V the independent or AR(1) error
covariance, inverted by Gauss-Jordan elimination), t tests by the regularized
incomplete beta function, and the jump and comparability-ratio tests.

Run:  python3 tests/models/allk_reference.py > tests/models/data/allk_reference.txt
Each output line is "<fixture>.<name>" followed by its values.
"""
import math

# ------------------------------------------------------------ fixtures
FIXTURES = {
    # one group, two bendmarks on observations, independent errors, no jump
    "P1": dict(
        groups=[[(float(x), y) for x, y in zip(range(1, 13),
                 [1.21, 1.38, 1.66, 1.79, 1.52, 1.40, 1.19, 0.98, 1.33, 1.62, 1.95, 2.21])]],
        var=[1.0, 0.5, 2.0, 1.0, 1.5, 1.0, 0.8, 1.2, 1.0, 0.6, 1.0, 2.5],
        tau=[4.0, 8.0], beta=[1.0, 0.2, -0.35, 0.3], phi=0.0, ar=0,
        jump=None),
    # two parallel groups, AR(1) errors, a jump inside segment 2 (its column is refitted)
    "P2": dict(
        groups=[[(float(x), y) for x, y in zip(range(1, 11),
                 [2.0, 2.3, 2.5, 2.9, 3.1, 2.9, 2.8, 3.9, 3.7, 3.6])],
                [(float(x), y) for x, y in zip(range(1, 11),
                 [3.1, 3.2, 3.6, 3.8, 4.2, 4.0, 3.7, 4.9, 4.6, 4.4])]],
        var=[1.0, 2.0, 1.0, 1.0, 0.5, 1.0, 1.0, 1.5, 1.0, 1.0] * 2,
        tau=[5.1], beta=[2.0, 3.0, 0.25, -0.4, 1.1], phi=0.4, ar=1,
        jump=dict(point=7.5, alpha=0.05, log=1, sse=None, dof=None, xwx=None)),
    # one group, jump at the start of segment 2: the jump column repeats that
    # segment's intercept, so the jump's SE comes from the fit's covariance
    "P3": dict(
        groups=[[(float(x), y) for x, y in zip(range(1, 11),
                 [1.0, 1.2, 1.5, 1.6, 1.9, 3.0, 2.8, 2.7, 2.5, 2.2])]],
        var=[1.0] * 10,
        tau=[5.0], beta=[0.7, 0.25, -0.45, 1.2], phi=0.0, ar=0,
        jump=dict(point=5.5, alpha=0.10, log=1, sse=0.31, dof=6.0,
                  xwx=[[10, 55, 15, 5], [55, 385, 130, 40], [15, 130, 55, 15], [5, 40, 15, 5.5]])),
}

# ------------------------------------------------------------ linear algebra
def inverse(A):
    n = len(A)
    M = [list(map(float, row)) + [1.0 if i == j else 0.0 for j in range(n)] for i, row in enumerate(A)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(M[r][c]))
        M[c], M[p] = M[p], M[c]
        piv = M[c][c]
        M[c] = [v / piv for v in M[c]]
        for r in range(n):
            if r != c and M[r][c] != 0.0:
                f = M[r][c]
                M[r] = [a - f * b for a, b in zip(M[r], M[c])]
    return [row[n:] for row in M]

def matmul(A, B):
    return [[sum(A[i][k] * B[k][j] for k in range(len(B))) for j in range(len(B[0]))] for i in range(len(A))]

def transpose(A):
    return [list(r) for r in zip(*A)]

# ------------------------------------------------------------ t distribution
def betacf(a, b, x):
    tiny = 1e-300
    qab, qap, qam = a + b, a + 1.0, a - 1.0
    c, d = 1.0, 1.0 - qab * x / qap
    d = 1.0 / (d if abs(d) > tiny else tiny)
    h = d
    for m in range(1, 10000):
        m2 = 2 * m
        aa = m * (b - m) * x / ((qam + m2) * (a + m2))
        d = 1.0 + aa * d; d = 1.0 / (d if abs(d) > tiny else tiny)
        c = 1.0 + aa / c; c = c if abs(c) > tiny else tiny
        h *= d * c
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2))
        d = 1.0 + aa * d; d = 1.0 / (d if abs(d) > tiny else tiny)
        c = 1.0 + aa / c; c = c if abs(c) > tiny else tiny
        de = d * c
        h *= de
        if abs(de - 1.0) < 1e-16:
            break
    return h

def betainc(a, b, x):
    if x <= 0.0:
        return 0.0
    if x >= 1.0:
        return 1.0
    lbt = math.lgamma(a + b) - math.lgamma(a) - math.lgamma(b) + a * math.log(x) + b * math.log(1.0 - x)
    if x < (a + 1.0) / (a + b + 2.0):
        return math.exp(lbt) * betacf(a, b, x) / a
    return 1.0 - math.exp(lbt) * betacf(b, a, 1.0 - x) / b

def t_upper2(t, df):
    """P(|T| > |t|)."""
    return betainc(df / 2.0, 0.5, df / (df + t * t))

def t_quantile(p, df):
    lo, hi = 0.0, 1e3
    for _ in range(300):
        mid = 0.5 * (lo + hi)
        if 1.0 - 0.5 * t_upper2(mid, df) < p:
            lo = mid
        else:
            hi = mid
    return 0.5 * (lo + hi)

def test_row(est, var, df):
    se = math.sqrt(abs(var))
    t = est / se
    return [est, se, t, t_upper2(t, df)]

def nine(est, se, df, alpha, null):
    q = t_quantile(1.0 - alpha / 2.0, df)
    t = (est - null) / se
    lo, up = est - q * se, est + q * se
    flag = 1.0 if (lo > null or up < null) else 0.0
    return [est, se, t, t_upper2(t, df), lo, up, flag, df, alpha]

# ------------------------------------------------------------ the computation
def compute(name, f):
    groups, tau, beta = f["groups"], f["tau"], f["beta"]
    G, k = len(groups), len(tau)
    m = G + 1
    jump = f["jump"]
    L = jump["point"] if jump else -1.0
    # general change-point parameters: intercept differences, then (a_s, b_s)
    theta = [beta[g] - beta[0] for g in range(1, G)]
    a, b = [beta[0]], [beta[m - 1]]
    for s in range(1, k + 1):
        a.append(a[-1] - tau[s - 1] * beta[m - 1 + s])
        b.append(b[-1] + beta[m - 1 + s])
    if jump:
        for s in range(1, k + 1):
            if tau[s - 1] >= L:
                a[s] += beta[m + k]
    for s in range(k + 1):
        theta += [a[s], b[s]]
    # the refit: group indicators of groups 2..G, then per segment indicator and x
    rows, ys, xs = [], [], []
    for g, grp in enumerate(groups):
        for x, y in grp:
            xs.append(x); ys.append(y)
            rows.append([1.0 if g == h else 0.0 for h in range(1, G)])
    N = len(xs)

    def segment(x):
        for s in range(k):
            if x <= tau[s]:
                return s
        return k
    jseg = segment(L) if k > 0 else 0
    for r, x in enumerate(xs):
        s = segment(x)
        for t in range(k + 1):
            rows[r] += [1.0 if t == s else 0.0, x if t == s else 0.0]
    h = 0.5 * 0.117 * N * math.log(math.log(N)) ** 0.6 / math.sqrt(N)
    w = []
    for x in xs:
        wr = 1.0
        for t in tau:
            z = abs(x - t) / h
            if z < 1.0:
                wr = z
        w.append(wr)
    J = [1.0 if (jump and segment(x) == jseg and x >= L) else 0.0 for x in xs]
    with_j = any(J) and any(w[r] != 0.0 and J[r] != (1.0 if segment(xs[r]) == jseg else 0.0) for r in range(N))
    if with_j:
        for r in range(N):
            rows[r].append(J[r])
    # error covariance and weights
    sd = [math.sqrt(v) for v in f["var"]]
    phi = f["phi"]
    V = [[(phi ** abs(i - j) if f["ar"] else (1.0 if i == j else 0.0)) * sd[i] * sd[j] for j in range(N)]
         for i in range(N)]
    Vi = inverse(V)
    W = [[w[i] * Vi[i][j] * w[j] for j in range(N)] for i in range(N)]
    Z = rows
    ZtW = matmul(transpose(Z), W)
    M = matmul(ZtW, Z)
    c = matmul(ZtW, [[y] for y in ys])
    Mi = inverse(M)
    rank = len(M)
    dof = sum(w) - rank
    bh = matmul(Mi, c)
    e = [ys[r] - sum(Z[r][j] * bh[j][0] for j in range(len(bh))) for r in range(N)]
    s2 = sum(e[i] * W[i][j] * e[j] for i in range(N) for j in range(N)) / dof
    S = [[v * s2 for v in row] for row in Mi]
    out = [("theta", theta), ("dDF", [dof])]
    for g in range(G):
        table = []
        for s in range(k + 1):
            ia, ib = m - 3 + 2 * (s + 1) - 1, m - 2 + 2 * (s + 1) - 1
            if g == 0:
                table += test_row(theta[ia], S[ia][ia], dof)
            else:
                d = g - 1
                table += test_row(theta[d] + theta[ia], S[d][d] + S[d][ia] + S[ia][d] + S[ia][ia], dof)
            table += test_row(theta[ib], S[ib][ib], dof)
        out.append(("general%d" % (g + 1), table))
        std = table[0:8]
        for j in range(1, k + 1):
            b2, b1 = m + 2 * j - 1, m - 2 + 2 * j - 1
            std += test_row(theta[b2] - theta[b1], S[b2][b2] - S[b2][b1] - S[b1][b2] + S[b1][b1], dof)
        out.append(("standard%d" % (g + 1), std))
    if jump:
        gamma = beta[m + k]
        i = m - 3 + 2 * (jseg + 1) - 1
        if with_j:
            q = len(S) - 1
            se_g = math.sqrt(S[q][q])
            se_i = math.sqrt(S[i][i] + S[i][q] + S[q][i] + S[q][q])
        else:
            C = inverse(jump["xwx"])
            cq = C[m + k][m + k] * jump["sse"] / jump["dof"]
            se_g = math.sqrt(cq)
            se_i = math.sqrt(S[i][i] + cq)
        al = jump["alpha"]
        out.append(("jumpRefit", [1.0 if with_j else 0.0]))
        out.append(("gamma", nine(gamma, se_g, dof, al, 0.0)))
        out.append(("intercept", nine(gamma + theta[i], se_i, dof, al, 0.0)))
        r = math.exp(gamma)
        out.append(("ratio", nine(r, r * se_g, dof, al, 1.0)))
    for key, values in out:
        print("%s.%s %s" % (name, key, " ".join("%.17g" % v for v in values)))

for name, fixture in FIXTURES.items():
    compute(name, fixture)
