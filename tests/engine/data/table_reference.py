#!/usr/bin/env python3
# Independent computation of the output tables of one fit (one bendmark, log-linear,
# weighted), from the mathematics only: every placement refitted, the bendmark's
# F-region interval, the down-weighted refit of the segments for their covariance,
# t tests and APCs. Writes table_reference.txt (name value, 17 digits).
import math

x = [float(i) for i in range(12)]
y = [2.0, 2.1, 2.25, 2.3, 2.42, 2.5, 2.47, 2.44, 2.38, 2.35, 2.30, 2.28]
w = [1.0, 2.0, 1.5, 1.0, 0.5, 1.0, 2.0, 1.0, 1.5, 1.0, 0.8, 1.2]
n = len(x)
shift = 1990.0
alpha_bm = 0.05
alpha_apc = 0.05


def solve(A, b):
    m = len(A)
    M = [row[:] + [bb] for row, bb in zip(A, b)]
    for c in range(m):
        p = max(range(c, m), key=lambda r: abs(M[r][c]))
        M[c], M[p] = M[p], M[c]
        for r in range(m):
            if r != c:
                f = M[r][c] / M[c][c]
                for j in range(c, m + 1):
                    M[r][j] -= f * M[c][j]
    return [M[i][m] / M[i][i] for i in range(m)]


def inverse(A):
    m = len(A)
    cols = [solve(A, [1.0 if i == j else 0.0 for i in range(m)]) for j in range(m)]
    return [[cols[j][i] for j in range(m)] for i in range(m)]


def wls(X, y, wt):
    q = len(X[0])
    XtWX = [[sum(X[i][a] * wt[i] * X[i][b] for i in range(len(y))) for b in range(q)] for a in range(q)]
    XtWy = [sum(X[i][a] * wt[i] * y[i] for i in range(len(y))) for a in range(q)]
    beta = solve(XtWX, XtWy)
    r = [y[i] - sum(X[i][a] * beta[a] for a in range(q)) for i in range(len(y))]
    return beta, sum(wt[i] * r[i] * r[i] for i in range(len(y))), XtWX


def betacf(a, b, xx):
    tiny = 1e-300
    c, d = 1.0, 1.0 - (a + b) * xx / (a + 1.0)
    d = 1.0 / (d if abs(d) > tiny else tiny)
    h = d
    for m in range(1, 10000):
        m2 = 2 * m
        aa = m * (b - m) * xx / ((a + m2 - 1.0) * (a + m2))
        d = 1.0 + aa * d
        d = 1.0 / (d if abs(d) > tiny else tiny)
        c = 1.0 + aa / c
        c = c if abs(c) > tiny else tiny
        h *= d * c
        aa = -(a + m) * (a + b + m) * xx / ((a + m2) * (a + m2 + 1.0))
        d = 1.0 + aa * d
        d = 1.0 / (d if abs(d) > tiny else tiny)
        c = 1.0 + aa / c
        c = c if abs(c) > tiny else tiny
        delta = d * c
        h *= delta
        if abs(delta - 1.0) < 1e-16:
            break
    return h


def ibeta(a, b, xx):
    if xx <= 0.0:
        return 0.0
    if xx >= 1.0:
        return 1.0
    lbt = math.lgamma(a + b) - math.lgamma(a) - math.lgamma(b) + a * math.log(xx) + b * math.log(1.0 - xx)
    if xx < (a + 1.0) / (a + b + 2.0):
        return math.exp(lbt) * betacf(a, b, xx) / a
    return 1.0 - math.exp(lbt) * betacf(b, a, 1.0 - xx) / b


def tcdf(t, df):
    tail = 0.5 * ibeta(df / 2.0, 0.5, df / (df + t * t))
    return 1.0 - tail if t > 0 else tail


def tquantile(p, df):
    lo, hi = 0.0, 1000.0
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if tcdf(mid, df) < p:
            lo = mid
        else:
            hi = mid
    return 0.5 * (lo + hi)


out = []


def put(name, value):
    out.append("%s %.17g" % (name, value))


# Candidates x(3)..x(n-2) (s = 2, no midpoints); every single-bendmark placement.
grid = x[2:n - 2]
profile = []
for tau in grid:
    X = [[1.0, xi, max(xi - tau, 0.0)] for xi in x]
    beta, sse, _ = wls(X, y, w)
    profile.append(sse)
g_best = min(range(len(grid)), key=lambda g: profile[g])
tau = grid[g_best]
sse = profile[g_best]
X = [[1.0, xi, max(xi - tau, 0.0)] for xi in x]
beta, _, _ = wls(X, y, w)
k = 1
p = 2 + 2 * k
df = n - p
mse = sse / df
put("tau", tau)
put("sse", sse)
put("mse", mse)
put("bic", math.log(sse / n) + p * math.log(n) / n)
put("bic3", math.log(sse / n) + (p + k) * math.log(n) / n)

# Bendmark interval: candidates whose profile is within SSE + k MSE F(1 - alpha; k, df).
F = tquantile(1.0 - alpha_bm / 2.0, df) ** 2
T = sse + k * mse * F
inside = [g for g in range(len(grid)) if profile[g] <= T]
lo, hi = min(inside), max(inside)
if lo > 0:
    lo -= 1
if hi < len(grid) - 1:
    hi += 1
put("bm_lower", shift + grid[lo])
put("bm_upper", shift + grid[hi])

# Covariance: separate lines per segment with observations near the bendmark down-weighted.
h = 0.117 * 0.5 * n * math.log(math.log(n)) ** 0.6 / math.sqrt(n)
d = []
for xi in x:
    u = abs(xi - tau) / h
    d.append(u if u < 1.0 else 1.0)
Z = [[1.0 if xi <= tau else 0.0, 0.0 if xi <= tau else 1.0, xi if xi <= tau else 0.0, 0.0 if xi <= tau else xi] for xi in x]
wd = [d[i] * w[i] * d[i] for i in range(n)]
gam, sse_z, ZWZ = wls(Z, y, wd)
rank = 4
nu = sum(d) - rank
sigma2 = sse_z / nu
V = [[sigma2 * v for v in row] for row in inverse(ZWZ)]
# Coefficients (a1, a2, b1, b2, b2 - b1) and their covariance T V T'.
Tm = [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1], [0, 0, -1, 1]]
C = [[sum(Tm[r][a] * V[a][b] * Tm[c][b] for a in range(4) for b in range(4)) for c in range(5)] for r in range(5)]
put("udf", nu)

a1 = beta[0]
b1 = beta[1]
delta = beta[2]
a2 = a1 - delta * tau
b2 = b1 + delta
segs = [(a1, b1, 0, 2), (a2, b2, 1, 3)]
tq = tquantile(1.0 - alpha_apc / 2.0, nu)
for i, (a, b, ia, ib) in enumerate(segs, start=1):
    vb = C[ib][ib]
    se_b = math.sqrt(vb)
    put("slope%d" % i, b)
    put("slope%d_se" % i, se_b)
    put("slope%d_t" % i, b / se_b)
    put("slope%d_p" % i, 2.0 * (1.0 - tcdf(abs(b / se_b), nu)))
    ai = a - b * shift
    va = shift * shift * vb + C[ia][ia] - 2.0 * shift * C[ia][ib]
    put("intercept%d" % i, ai)
    put("intercept%d_se" % i, math.sqrt(va))
    put("apc%d" % i, 100.0 * (math.exp(b) - 1.0))
    put("apc%d_lower" % i, 100.0 * (math.exp(b - tq * se_b) - 1.0))
    put("apc%d_upper" % i, 100.0 * (math.exp(b + tq * se_b) - 1.0))
vd = C[4][4]
put("slopediff", delta)
put("slopediff_se", math.sqrt(vd))
put("slopediff_p", 2.0 * (1.0 - tcdf(abs(delta / math.sqrt(vd)), nu)))
# Covariance of (a1, b1) on the unshifted axis: a - shift b.
put("cov_a1a1", C[0][0] - 2.0 * shift * C[0][2] + shift * shift * C[2][2])
put("cov_a1b1", C[0][2] - shift * C[2][2])
put("cov_b1b2", C[2][3])
put("cov_a2b2", C[1][3] - shift * C[3][3])

with open(__file__.replace("table_reference.py", "table_reference.txt"), "w") as f:
    f.write("\n".join(out) + "\n")
