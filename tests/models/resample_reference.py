#!/usr/bin/env python3
"""Independent reference values for the resampled confidence limits of APCs, AAPCs and bendmarks.

Written from the mathematics alone, with nothing taken from the C++ code:
  * MT19937 with the 1998 seeding routine (multiplier 69069), outputs times 2^-32;
  * the one-bendmark fit by exhaustive search over the candidate grid (two
    observations from each end, X moved so that its smallest value is 0),
    each placement solved by its normal equations, the first smallest SSE wins;
  * the simulation of a data set from the fitted curve plus errors drawn from
    the extended sample of the sorted residuals (two draws per observation:
    the interval, then the position inside it);
  * the type-7 quantile, the sample standard deviation, the normal quantile
    and the Student t quantile (regularized incomplete beta by its continued
    fraction, inverted by bisection).

The fixture: 20 annual points 2000..2019, one bendmark, 200 resamples (the fit
and 199 simulated data sets), seed 10000, all levels 0.05, 16 degrees of
freedom for the t quantile. Run it and compare with data/resample_reference.txt:

    python3 resample_reference.py > data/resample_reference.txt
"""
import math
from statistics import NormalDist

SEED = 10000
B = 200
ALPHA = 0.05
DF = 16.0


class Twister:
    N, M = 624, 397

    def __init__(self, seed):
        state = []
        s = seed % 2 ** 32
        for _ in range(self.N):
            hi = s & 0xFFFF0000
            s = (69069 * s + 1) % 2 ** 32
            state.append(hi | (s >> 16))
            s = (69069 * s + 1) % 2 ** 32
        self.state = state
        self.pos = self.N

    def _twist(self):
        st = self.state
        for i in range(self.N):
            y = (st[i] & 0x80000000) | (st[(i + 1) % self.N] & 0x7FFFFFFF)
            v = st[(i + self.M) % self.N] ^ (y >> 1)
            if y % 2:
                v ^= 0x9908B0DF
            st[i] = v
        self.pos = 0

    def uniform(self):
        if self.pos >= self.N:
            self._twist()
        y = self.state[self.pos]
        self.pos += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        return (y % 2 ** 32) / 4294967296.0


YEARS = [2000 + i for i in range(20)]
OBS = [1.0 + 0.03 * i - 0.06 * max(0, i - 10) + 0.02 * math.sin(1.7 * i) for i in range(20)]


def solve(a, b):
    """Gaussian elimination with partial pivoting on a small dense system."""
    n = len(b)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(m[r][c]))
        m[c], m[p] = m[p], m[c]
        for r in range(c + 1, n):
            f = m[r][c] / m[c][c]
            for j in range(c, n + 1):
                m[r][j] -= f * m[c][j]
    x = [0.0] * n
    for r in range(n - 1, -1, -1):
        x[r] = (m[r][n] - sum(m[r][j] * x[j] for j in range(r + 1, n))) / m[r][r]
    return x


def candidates(xs):
    u = sorted(set(xs))
    # two observations from each end: U(3) .. U(m - 2)
    return u[2:len(u) - 2]


def fit_one_bendmark(xs, ys):
    """Best single bendmark; returns (tau, [b0, b1, delta], sse) on the scale of xs."""
    x0 = min(xs)
    z = [x - x0 for x in xs]
    best = None
    for t in candidates(z):
        rows = [[1.0, zi, max(0.0, zi - t)] for zi in z]
        xtx = [[sum(r[i] * r[j] for r in rows) for j in range(3)] for i in range(3)]
        xty = [sum(r[i] * y for r, y in zip(rows, ys)) for i in range(3)]
        beta = solve(xtx, xty)
        sse = sum((y - sum(c * v for c, v in zip(beta, r))) ** 2 for r, y in zip(rows, ys))
        if best is None or sse < best[2]:
            best = (t, beta, sse)
    t, beta, sse = best
    # back to the caller's scale: the intercept moves, slopes do not
    return t + x0, [beta[0] - beta[1] * x0, beta[1], beta[2]], sse


def line(tau, beta, x):
    v = beta[0] + beta[1] * x
    if x > tau:
        v += beta[2] * (x - tau)
    return v


def quantile7(values, p):
    v = sorted(values)
    n = len(v)
    h = (n - 1) * p + 1
    j = int(math.floor(h))
    f = h - j
    lo = v[min(max(j, 1), n) - 1]
    hi = v[min(max(j + 1, 1), n) - 1]
    return (1 - f) * lo + f * hi


def median(values):
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else 0.5 * (v[n // 2 - 1] + v[n // 2])


def sample_sd(values):
    n = len(values)
    mu = sum(values) / n
    return math.sqrt(sum((x - mu) ** 2 for x in values) / (n - 1))


def betacf(a, b, x):
    tiny = 1e-300
    c, d = 1.0, 1.0 - (a + b) * x / (a + 1.0)
    d = 1.0 / (d if abs(d) > tiny else tiny)
    h = d
    for m in range(1, 500):
        m2 = 2 * m
        num = m * (b - m) * x / ((a + m2 - 1) * (a + m2))
        d = 1.0 + num * d
        d = 1.0 / (d if abs(d) > tiny else tiny)
        c = 1.0 + num / c
        c = c if abs(c) > tiny else tiny
        h *= d * c
        num = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1))
        d = 1.0 + num * d
        d = 1.0 / (d if abs(d) > tiny else tiny)
        c = 1.0 + num / c
        c = c if abs(c) > tiny else tiny
        delta = d * c
        h *= delta
        if abs(delta - 1.0) < 1e-16:
            break
    return h


def reg_inc_beta(a, b, x):
    if x <= 0:
        return 0.0
    if x >= 1:
        return 1.0
    lead = math.exp(math.lgamma(a + b) - math.lgamma(a) - math.lgamma(b) + a * math.log(x) + b * math.log1p(-x))
    if x < (a + 1) / (a + b + 2):
        return lead * betacf(a, b, x) / a
    return 1.0 - lead * betacf(b, a, 1 - x) / b


def t_cdf(t, df):
    x = df / (df + t * t)
    tail = 0.5 * reg_inc_beta(df / 2, 0.5, x)
    return 1 - tail if t >= 0 else tail


def t_quantile(p, df):
    lo, hi = 0.0, 50.0
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if t_cdf(mid, df) < p:
            lo = mid
        else:
            hi = mid
    return 0.5 * (lo + hi)


def pct(x):
    return (math.exp(x) - 1.0) * 100.0


def extended_sample(r):
    m = len(r)
    q1, q3 = quantile7(r, 0.25), quantile7(r, 0.75)
    med = median(r)
    tail = 5.189 * median([abs(v - med) for v in r])
    step = 2.0 / m * (q3 - q1)
    low = med - tail if med - tail < r[0] else r[0] - step
    high = med + tail if r[-1] < med + tail else r[-1] + step
    return [low] + r + [high]


def weighted_slope(lo, hi, tau, slopes, a, b):
    bounds = [min(lo, a), tau, max(hi, b)]
    lengths = [max(0.0, min(bounds[i + 1], b) - max(bounds[i], a)) for i in range(2)]
    total = sum(lengths)
    return sum(s * l / total for s, l in zip(slopes, lengths))


def main():
    tau, beta, sse = fit_one_bendmark(YEARS, OBS)
    fitted = [line(tau, beta, x) for x in YEARS]
    resid = sorted(y - f for y, f in zip(OBS, fitted))
    q = extended_sample(resid)
    m = len(resid)

    gen = Twister(SEED)
    taus, seg1, seg2 = [tau], [beta[1]], [beta[1] + beta[2]]
    first_set = None
    for _ in range(B - 1):
        ys = []
        for x in YEARS:
            v = gen.uniform()
            l = int(math.floor((m + 1) * v)) + 1
            w = gen.uniform()
            u = q[l - 1] + w * (q[l] - q[l - 1])
            ys.append(line(tau, beta, x) + u)
        if first_set is None:
            first_set = ys
        t, bb, _ = fit_one_bendmark(YEARS, ys)
        taus.append(t)
        seg1.append(bb[1])
        seg2.append(bb[1] + bb[2])

    a, b = YEARS[0], YEARS[-1]
    aapc = [weighted_slope(a, b, t, (s1, s2), a, b) for t, s1, s2 in zip(taus, seg1, seg2)]
    z = NormalDist().inv_cdf(1 - ALPHA / 2)
    tq = t_quantile(1 - ALPHA / 2, DF)

    def emit(name, values):
        print(name + ": " + " ".join(repr(float(v)) for v in values))

    print("# resample_reference.py: 20 points, one bendmark, B = %d, seed %d, levels %.2f, df %.0f" % (B, SEED, ALPHA, DF))
    emit("fit_tau", [tau])
    emit("fit_beta", beta)
    emit("fit_sse", [sse])
    emit("first_set", first_set)
    emit("resampled_tau_2_to_6", taus[1:6])
    for name, sample in (("aapc", aapc), ("apc1", seg1), ("apc2", seg2)):
        s0 = sample[0]
        d = sample_sd(sample[1:])
        emit(name + "_slope_se", [s0, d])
        emit(name + "_quantile_limits", [pct(quantile7(sample, ALPHA / 2)), pct(quantile7(sample, 1 - ALPHA / 2))])
        emit(name + "_t_limits", [pct(s0 - tq * d), pct(s0 + tq * d)])
        emit(name + "_z_limits", [pct(s0 - z * d), pct(s0 + z * d)])
    dtau = sample_sd(taus[1:])
    emit("tau_quantile_limits", [quantile7(taus, ALPHA / 2), quantile7(taus, 1 - ALPHA / 2)])
    emit("tau_normal_limits", [tau, dtau, tau - z * dtau, tau + z * dtau])


if __name__ == "__main__":
    main()
