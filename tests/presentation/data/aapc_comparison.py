# Expected cells of the AAPC comparison of the Parallel fixture (Male slopes 0.01, 0.02; Female
# 0.02, 0.04; slope standard errors 0.002; one bendmark at 2004.5; years 2000..2009), from the
# definition: segment weights are the overlap of the range with each segment, S the weighted
# slope, SE the weighted standard errors combined as independent, AAPC = 100 (exp(S) - 1), the
# difference's standard error by the delta method, normal limits at alpha 0.05.
import math
from statistics import NormalDist

def aapc(slopes, a, b):
    bounds = [2000.0, 2004.5, 2009.0]
    w = [max(0.0, min(bounds[i + 1], b) - max(bounds[i], a)) for i in range(2)]
    W = sum(w)
    S = sum(w[i] / W * slopes[i] for i in range(2))
    V = sum((w[i] / W * 0.002) ** 2 for i in range(2))
    return S, math.sqrt(V)

z = NormalDist().inv_cdf(0.975)
for a, b in [(2000, 2009), (2005, 2009), (2000, 2005)]:
    S1, E1 = aapc([0.01, 0.02], a, b)
    S2, E2 = aapc([0.02, 0.04], a, b)
    d = 100 * (math.exp(S1) - 1) - 100 * (math.exp(S2) - 1)
    se = 100 * math.sqrt(math.exp(2 * S1) * E1 ** 2 + math.exp(2 * S2) * E2 ** 2)
    t = d / se
    p = 2 * (1 - NormalDist().cdf(abs(t)))
    print(f"{a}-{b}: d {d:.1f} lower {d - z * se:.1f} upper {d + z * se:.1f} z {t:.1f} p {p:.3f}")
