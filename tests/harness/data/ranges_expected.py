#!/usr/bin/env python3
# Independent computation of the fixed-range AAPC methods of the two-group
# series (parallel lines, two bendmarks), for the harness tests. Reads the data
# (two_groups.csv) and what the harness took from refits (ranges_inputs.txt:
# the fitted locations, the fit's SSE and degrees of freedom, the resampled AAPC
# slopes, the observation derivatives and the refits' locations), refits the lines at those locations
# by weighted least squares itself (and the separate segment lines behind the
# parameter results' covariance) and writes ranges_expected.txt: per method
# and range "special <method>_<range> Trend SE Lower Upper". Plain Python; the t
# quantile comes from numerical integration of the t density, the normal one
# from the standard library.
#   python3 ranges_expected.py > ranges_expected.txt
import math
import os
from statistics import NormalDist

HERE = os.path.dirname(os.path.abspath(__file__))


def t_cdf(x, df):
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


# ---- small dense linear algebra ----
def transpose(A):
    return [list(r) for r in zip(*A)]


def matmul(A, B):
    Bt = transpose(B)
    return [[sum(a * b for a, b in zip(row, col)) for col in Bt] for row in A]


def inverse(A):
    n = len(A)
    M = [list(map(float, A[i])) + [1.0 if i == j else 0.0 for j in range(n)] for i in range(n)]
    for c in range(n):
        piv = max(range(c, n), key=lambda r: abs(M[r][c]))
        M[c], M[piv] = M[piv], M[c]
        d = M[c][c]
        M[c] = [v / d for v in M[c]]
        for r in range(n):
            if r != c and M[r][c] != 0.0:
                f = M[r][c]
                M[r] = [a - f * b for a, b in zip(M[r], M[c])]
    return [row[n:] for row in M]


def quad(w, C):
    return sum(w[i] * C[i][j] * w[j] for i in range(len(w)) for j in range(len(w)))


def sd(v):
    m = sum(v) / len(v)
    return math.sqrt(sum((x - m) ** 2 for x in v) / (len(v) - 1))


def quantile7(v, p):
    s = sorted(v)
    h = (len(s) - 1) * p
    lo = math.floor(h)
    hi = min(lo + 1, len(s) - 1)
    return s[lo] + (h - lo) * (s[hi] - s[lo])


# ---- inputs ----
groups = {}
order = []
with open(os.path.join(HERE, "two_groups.csv")) as f:
    next(f)
    for line in f:
        g, x, y, se = [t.strip() for t in line.split(",")]
        if g not in groups:
            groups[g] = []
            order.append(g)
        groups[g].append((float(x), float(y), float(se) ** 2))
obs = [(gi, x, y, v) for gi, g in enumerate(order) for (x, y, v) in groups[g]]
N = len(obs)
G = len(order)

trace = {}
with open(os.path.join(HERE, "ranges_inputs.txt")) as f:
    for line in f:
        parts = line.split()
        if len(parts) < 2:
            continue
        trace[(parts[0], int(parts[1]))] = [float(t) for t in parts[2:]]
k, lmbeta, sse_fit, dof, param_df, alpha = trace[("scalars", 0)]
k, lmbeta = int(k), int(lmbeta)
tau = trace[("tau", 0)]
harness_slopes = trace[("slopes", 0)]
p = lmbeta - 1
xs0 = [x for (x, _, _) in groups[order[0]]]
xmin = min(x for (_, x, _, _) in obs)
xmax = max(x for (_, x, _, _) in obs)

# ---- weighted least squares at the fitted locations: fixed columns, x, hinges ----
P = lmbeta + k
X = []
for gi, x, y, v in obs:
    row = [0.0] * P
    row[0 if p == 1 else gi] = 1.0
    row[lmbeta - 1] = x - xmin
    for j in range(k):
        row[lmbeta + j] = max(0.0, x - tau[j])
    X.append(row)
wts = [1.0 / v for (_, _, _, v) in obs]
ys = [y for (_, _, y, _) in obs]
A = [[sum(X[r][a] * wts[r] * X[r][b] for r in range(N)) for b in range(P)] for a in range(P)]
Ainv = inverse(A)
xwy = [sum(X[r][a] * wts[r] * ys[r] for r in range(N)) for a in range(P)]
beta = [sum(Ainv[a][b] * xwy[b] for b in range(P)) for a in range(P)]
e = [ys[r] - sum(X[r][a] * beta[a] for a in range(P)) for r in range(N)]
sse = sum(wts[r] * e[r] ** 2 for r in range(N))
delta = beta[lmbeta:]
slopes = [beta[lmbeta - 1] + sum(delta[:i]) for i in range(k + 1)]
# Slope i = b + d_1 + ... + d_(i-1).
L = [[(1.0 if (c == lmbeta - 1 or (lmbeta <= c < lmbeta + i)) else 0.0) for c in range(P)] for i in range(k + 1)]
Lt = transpose(L)


def slope_cov(M):
    return matmul(matmul(L, M), Lt)


C_known = slope_cov(Ainv)
C_selected = [[c * sse_fit / param_df for c in row] for row in C_known]
meat = [[sum(X[r][a] * wts[r] * e[r] ** 2 * wts[r] * X[r][b] for r in range(N)) for b in range(P)] for a in range(P)]
C_hc0 = slope_cov(matmul(matmul(Ainv, meat), Ainv))
hc1 = N / (N - P)

# Joint covariance of slopes and locations of the linearised curve.
J = []
for r, (gi, x, y, v) in enumerate(obs):
    J.append(X[r] + [(-delta[j] if x - tau[j] > 0.0 else 0.0) for j in range(k)])
JWJ = [[sum(J[r][a] * wts[r] * J[r][b] for r in range(N)) for b in range(P + k)] for a in range(P + k)]
JWJinv = inverse(JWJ)
T = [L[i] + [0.0] * k for i in range(k + 1)] + [[0.0] * P + [1.0 if j == i else 0.0 for j in range(k)] for i in range(k)]
s2 = sse_fit / dof
V_joint = [[c * s2 for c in row] for row in matmul(matmul(T, JWJinv), transpose(T))]


# The covariance of the parameter results: separate lines per segment (an
# intercept and a slope each, x on its own scale) plus the indicator of every
# group after the first, weighted by w_r^2 / v_r, w_r = |x - tau| / h below 1
# near a bendmark (h = 0.0585 N (ln ln N)^0.6 / sqrt N, the last bendmark
# closer than h deciding), its degrees of freedom sum(w) less the rank, s^2
# the weighted residual sum of squares over them. Exact rational arithmetic
# keeps the inverse of the badly scaled cross products exact.
from fractions import Fraction


def exact_inverse(A):
    n = len(A)
    M = [[Fraction(A[i][j]) for j in range(n)] + [Fraction(int(i == j)) for j in range(n)] for i in range(n)]
    for c in range(n):
        piv = next(r for r in range(c, n) if M[r][c] != 0)
        M[c], M[piv] = M[piv], M[c]
        d = M[c][c]
        M[c] = [v / d for v in M[c]]
        for r in range(n):
            if r != c and M[r][c] != 0:
                f = M[r][c]
                M[r] = [x - f * y for x, y in zip(M[r], M[c])]
    return [row[n:] for row in M]


h = 0.5 * 0.117 * N * math.log(math.log(N)) ** 0.6 / math.sqrt(N)
Xs, ws = [], []
for gi, x, y, v in obs:
    row = [1.0 if gi == gg else 0.0 for gg in range(1, p)]
    wr = 1.0
    for s in range(k + 1):
        inside = (s == 0 or x > tau[s - 1]) and (s == k or x <= tau[s])
        row += [1.0 if inside else 0.0, x if inside else 0.0]
    for s in range(k):
        u = min(1.0, abs(x - tau[s]) / h)
        if u < 1.0:
            wr = u
    Xs.append(row)
    ws.append(wr)
Q = len(Xs[0])
Wt = [Fraction(ws[r]) ** 2 / Fraction(obs[r][3]) for r in range(N)]
B = [[sum(Fraction(Xs[r][a]) * Wt[r] * Fraction(Xs[r][b]) for r in range(N)) for b in range(Q)] for a in range(Q)]
Binv = exact_inverse(B)
cvec = [sum(Fraction(Xs[r][a]) * Wt[r] * Fraction(obs[r][2]) for r in range(N)) for a in range(Q)]
bs = [sum(Binv[a][b] * cvec[b] for b in range(Q)) for a in range(Q)]
es = [Fraction(obs[r][2]) - sum(Fraction(Xs[r][a]) * bs[a] for a in range(Q)) for r in range(N)]
df_sep = sum(ws) - Q
s2_sep = sum(Wt[r] * es[r] ** 2 for r in range(N)) / Fraction(df_sep)
slope_at = [p - 1 + 2 * i + 1 for i in range(k + 1)]  # 0-based columns of the segment slopes
C_param = [[float(s2_sep * Binv[a][b]) for b in slope_at] for a in slope_at]


def weights(bounds, a, b):
    C = list(bounds)
    C[0] = min(min(bounds), a, b)
    C[-1] = max(max(bounds), a, b)
    over = [max(0.0, min(C[j + 1], b) - max(C[j], a)) for j in range(len(C) - 1)]
    tot = sum(over)
    return [o / tot for o in over]


def weighted_slope(a, b, taus, s):
    return sum(wi * si for wi, si in zip(weights([min(xs0)] + list(taus) + [max(xs0)], a, b), s))


def neighbour_derivatives(a, b, s):
    # Central differences to the neighbouring X values (the value itself when none).
    s0 = weighted_slope(a, b, tau, s)
    out = []
    for i in range(k):
        above = [x for x in xs0 if x > tau[i]]
        below = [x for x in xs0 if x < tau[i]]
        up, hu = (min(above), min(above) - tau[i]) if above else (tau[i], 1.0)
        dn, hd = (max(below), tau[i] - max(below)) if below else (tau[i], 1.0)
        tu = list(tau)
        tu[i] = up
        td = list(tau)
        td[i] = dn
        out.append(0.5 * ((s0 - weighted_slope(a, b, td, s)) / hd + (weighted_slope(a, b, tu, s) - s0) / hu))
    return out


z = NormalDist().inv_cdf(1 - alpha / 2)
tq = t_quantile(1 - alpha / 2, param_df)


def limits(trend, se, q):
    return pc(trend - q * se), pc(trend + q * se)


print("# trend SE lower upper; own fit against the harness: SSE %.17g (harness %.17g), largest slope difference %.3g"
      % (sse, sse_fit, max(abs(a - b) for a, b in zip(slopes, harness_slopes))))
rows = {}
for r in range(1, 13):
    if ("range", r) not in trace:
        continue
    a, b = trace[("range", r)]
    if not a < b:
        continue
    w = weights([xmin] + tau + [xmax], a, b)
    trend = sum(wi * si for wi, si in zip(w, slopes))
    trend_h = sum(wi * si for wi, si in zip(w, harness_slopes))
    # Segment-weight summaries (t limits) and the interval method (normal limits).
    v_sel = quad(w, C_selected)
    forms = [v_sel, sum(w[i] ** 2 * C_selected[i][i] for i in range(k + 1)), quad(w, C_known), quad(w, C_hc0),
             hc1 * quad(w, C_hc0)]
    for m, v in zip(range(23, 28), forms):
        rows[(m, r)] = (trend, math.sqrt(v)) + limits(trend, math.sqrt(v), tq)
    rows[(13, r)] = (trend, math.sqrt(v_sel)) + limits(trend, math.sqrt(v_sel), z)
    # The parameter results' slope covariance: uncorrelated (1), correlated with t (4) and z (7).
    inside = any(bb[i] <= a and b <= bb[i + 1] for bb in [[min(xs0)] + tau + [max(xs0)]] for i in range(k + 1))
    v1 = sum(w[i] ** 2 * C_param[i][i] for i in range(k + 1))
    rows[(1, r)] = (trend, math.sqrt(v1)) + limits(trend, math.sqrt(v1), tq if inside else z)
    v4 = quad(w, C_param)
    rows[(4, r)] = (trend, math.sqrt(v4)) + limits(trend, math.sqrt(v4), tq)
    rows[(7, r)] = (trend, math.sqrt(v4)) + limits(trend, math.sqrt(v4), z)
    rows[(14, r)] = (2 / 3 * trend, 2 / 3 * math.sqrt(v4)) + limits(2 / 3 * trend, 2 / 3 * math.sqrt(v4), z)
    rows[(15, r)] = rows[(7, r)]
    # The line through the fitted values of the first group at a and b (8: t, 12: z).
    grad = [0.0] * P
    grad[lmbeta - 1] = b - a
    for j in range(k):
        grad[lmbeta + j] = max(0.0, b - tau[j]) - max(0.0, a - tau[j])
    rise = sum(gc * bc for gc, bc in zip(grad, beta))
    v8 = sum(grad[i] * Ainv[i][j] * grad[j] for i in range(P) for j in range(P)) * sse_fit / param_df
    t8, se8 = rise / (b - a), math.sqrt(v8) / (b - a)
    rows[(8, r)] = (t8, se8) + limits(t8, se8, tq)
    rows[(12, r)] = (t8, se8) + limits(t8, se8, z)
    # Modes 3 (and 9, its twin) and 2.
    g = w + neighbour_derivatives(a, b, slopes)
    v3 = quad(g, V_joint)
    rows[(3, r)] = (trend, math.sqrt(v3)) + limits(trend, math.sqrt(v3), tq)
    rows[(9, r)] = rows[(3, r)]
    d = trace[("observationDerivatives", r)]
    v2 = sum(d[i] ** 2 * obs[i][3] for i in range(N))
    rows[(2, r)] = (trend, math.sqrt(v2)) + limits(trend, math.sqrt(v2), tq)
    # Resampled fits: the harness's slopes.
    res = trace[("resampled", r)]
    s_d = sd(res)
    q1, q2 = quantile7(res, alpha / 2), quantile7(res, 1 - alpha / 2)
    mean = sum(res) / len(res)
    rows[(5, r)] = (trend_h, s_d) + limits(trend_h, s_d, z)
    rows[(6, r)] = rows[(5, r)]
    whole = [trend_h] + res
    rows[(10, r)] = (trend_h, s_d, pc(quantile7(whole, alpha / 2)), pc(quantile7(whole, 1 - alpha / 2)))
    for half, slots in ((0.0, (11, 16, 17, 18)), (0.5 * s_d * s_d, (19, 20, 21, 22))):
        t = trend_h + half
        rows[(slots[0], r)] = (t, s_d) + limits(t, s_d, z)
        rows[(slots[1], r)] = (t, s_d, pc(q1 + half), pc(q2 + half))
        rows[(slots[2], r)] = (t, s_d, pc(2 * trend_h - q2 + half), pc(2 * trend_h - q1 + half))
        rows[(slots[3], r)] = (t, s_d, pc(q1 + trend_h - mean + half), pc(q2 + trend_h - mean + half))
    rw = trace[("resampledWeighted", r)]
    rows[(28, r)] = (trend_h, sd(rw), pc(quantile7(rw, alpha / 2)), pc(quantile7(rw, 1 - alpha / 2)))

# The observation derivatives of mode 2 against the refits' finite
# differences: where both refits of observation r land on the same locations
# tau_f, Trend is linear in the data there and d_r = w(tau_f)' L A_f^-1 x_r / v_r
# exactly, A_f = X_f'WX_f the cross products at tau_f.
def design_at(taus):
    out = []
    for gi, x, y, v in obs:
        row = [0.0] * P
        row[0 if p == 1 else gi] = 1.0
        row[lmbeta - 1] = x - xmin
        for j in range(k):
            row[lmbeta + j] = max(0.0, x - taus[j])
        out.append(row)
    return out


derivatives = {}
for i in range(1, N + 1):
    both = trace[("refitLocations", i)]
    up, down = both[:k], both[k:]
    if up != down:
        continue
    Xf = design_at(up)
    Af = inverse([[sum(Xf[q][a] * wts[q] * Xf[q][b] for q in range(N)) for b in range(P)] for a in range(P)])
    dbeta = [sum(Af[a][b] * Xf[i - 1][b] for b in range(P)) * wts[i - 1] for a in range(P)]
    dslope = [sum(L[s][a] * dbeta[a] for a in range(P)) for s in range(k + 1)]
    for r in range(1, 13):
        if ("range", r) not in trace:
            continue
        a, b = trace[("range", r)]
        if not a < b:
            continue
        wf = weights([min(xs0)] + up + [max(xs0)], a, b)
        derivatives[(r, i)] = sum(wv * dv for wv, dv in zip(wf, dslope))

for (r, i) in sorted(derivatives):
    print("observationDerivative %d_%d %.17g" % (r, i, derivatives[(r, i)]))
for (m, r) in sorted(rows):
    print("special %d_%d %s" % (m, r, " ".join("%.17g" % v for v in rows[(m, r)])))
