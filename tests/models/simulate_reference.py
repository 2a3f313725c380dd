#!/usr/bin/env python3
"""Independent reference values for the simulated data sets of the resampling pass.

Written from the mathematics alone: MT19937 with the 1998 seeding routine, the
segmented line, the type-7 empirical quantile, the extended sample of the
empirical methods and the back-transformation e = B u (sigma B u for normal
errors). Run it and compare with simulate_reference.txt:

    python3 simulate_reference.py > data/simulate_reference.txt
"""
import math
from statistics import NormalDist


class MT19937:
    def __init__(self, seed):
        self.mt = [0] * 624
        s = seed & 0xFFFFFFFF
        for i in range(624):
            self.mt[i] = s & 0xFFFF0000
            s = (69069 * s + 1) & 0xFFFFFFFF
            self.mt[i] |= s >> 16
            s = (69069 * s + 1) & 0xFFFFFFFF
        self.index = 624

    def _regenerate(self):
        mt = self.mt
        def mag(y):
            return 0x9908B0DF if y & 1 else 0
        for k in range(227):
            y = (mt[k] & 0x80000000) | (mt[k + 1] & 0x7FFFFFFF)
            mt[k] = mt[k + 397] ^ (y >> 1) ^ mag(y)
        for k in range(227, 623):
            y = (mt[k] & 0x80000000) | (mt[k + 1] & 0x7FFFFFFF)
            mt[k] = mt[k - 227] ^ (y >> 1) ^ mag(y)
        y = (mt[623] & 0x80000000) | (mt[0] & 0x7FFFFFFF)
        mt[623] = mt[396] ^ (y >> 1) ^ mag(y)
        self.index = 0

    def generate(self):
        if self.index >= 624:
            self._regenerate()
        y = self.mt[self.index]
        self.index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        y &= 0xFFFFFFFF
        return y * 2.0 ** -32


def line(tau, delta, b0, b1, x):
    v = b0 + b1 * x
    for t, d in zip(tau, delta):
        if x > t:
            v += d * (x - t)
    return v


def quantile7(sorted_values, p):
    n = len(sorted_values)
    h = n * p + (1 - p)
    lo = math.floor(h)
    gamma = h - lo
    i0 = min(max(lo - 1, 0), n - 1)
    i1 = min(max(lo, 0), n - 1)
    return (1 - gamma) * sorted_values[i0] + gamma * sorted_values[i1]


def median(values):
    v = sorted(values)
    n = len(v)
    return v[(n + 1) // 2 - 1] if n % 2 else (v[n // 2 - 1] + v[n // 2]) * 0.5


def extended(errors, upper, lower):
    m = len(errors)
    r = upper - lower
    med = median(errors)
    t = 5.189 * median([abs(e - med) for e in errors])
    step = (2.0 / m) * r
    low = med - t if med - t < errors[0] else errors[0] - step
    high = med + t if errors[-1] < med + t else errors[-1] + step
    return [low] + list(errors) + [high]


def simulate(gen, tau, delta, b0, b1, sigma, B, xs, errors, upper, lower, eq_method, method):
    n = len(xs)
    pred, u = [], []
    q = extended(errors, upper, lower) if method.startswith("SimulatingEmpiricalCDF") else None
    m = len(errors)
    for x in xs:
        pred.append(line(tau, delta, b0, b1, x))
        draw = gen.generate()
        if method == "Simulating":
            u.append(NormalDist().inv_cdf(draw))
        elif method == "SimulatingQuantile":
            u.append(quantile7(errors, draw))
        else:
            scaled = (m + 1) * draw
            f = math.floor(scaled)
            j = f + 1  # 1-based
            width = q[j] - q[j - 1]
            if method == "SimulatingEmpiricalCDF" and eq_method == 1:
                frac = gen.generate()
            else:
                frac = scaled - f
            u.append(q[j - 1] + frac * width)
    result = []
    for r in range(n):
        s = 0.0
        for c in range(n):
            w = sigma * B[r][c] if method == "Simulating" else B[r][c]
            s += w * u[c]
        result.append(pred[r] + s)
    return result, gen.generate()


TAU = [2.5]
DELTA = [-0.5]
B0, B1, SIGMA = 1.0, 0.3, 0.7
B = [[1.0, 0.0, 0.0, 0.0], [0.5, 1.0, 0.0, 0.0], [0.0, 0.5, 1.0, 0.0], [0.0, 0.0, 0.5, 1.0]]
XS = [1.0, 2.0, 3.0, 4.0]
ERRORS = [-0.8, -0.3, 0.1, 0.2, 0.9]
LOWER, UPPER = quantile7(ERRORS, 0.25), quantile7(ERRORS, 0.75)
SEED = 7160

print("# seed %d; tau %r delta %r b0 %r b1 %r sigma %r" % (SEED, TAU, DELTA, B0, B1, SIGMA))
print("# lower quartile %r upper quartile %r" % (LOWER, UPPER))
print("# extended sample " + " ".join(repr(v) for v in extended(ERRORS, UPPER, LOWER)))
for method, eq in [("Simulating", 0), ("SimulatingQuantile", 0), ("SimulatingEmpiricalCDF", 0),
                   ("SimulatingEmpiricalCDF", 1), ("SimulatingEmpiricalCDFConnectedLines", 0)]:
    y, nxt = simulate(MT19937(SEED), TAU, DELTA, B0, B1, SIGMA, B, XS, ERRORS, UPPER, LOWER, eq, method)
    print("%s %d: %s ; next draw %r" % (method, eq, ", ".join("%.17g" % v for v in y), nxt))
