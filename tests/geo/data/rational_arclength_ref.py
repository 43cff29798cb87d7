# Arc length along a straight parameter line, transcribed from its
# description, on the rational biquadratic patch of rational_rates_ref.py:
# one span each way, divisions 3, so m = (1 + 1) * 3 + 1 samples.
import numpy as np
from math import comb
W = [[1, 2, 0.5], [1.5, 1, 3], [0.7, 1.2, 2]]
def P(r, c):
    return np.array([c + r / 10, r + c * c / 5, 3 * r * c / 10])
def b(i, t):
    return comb(2, i) * t**i * (1 - t)**(2 - i)
def S(u, v):
    num = np.zeros(3); den = 0.0
    for r in range(3):
        for c in range(3):
            n = b(r, v) * b(c, u) * W[r][c]
            num += n * P(r, c); den += n
    return num / den
f = np.float32
u0, v0, u1, v1, div = f(0.1), f(0.2), f(0.9), f(0.7), 3
m = (1 + 1) * div + 1
hu, hv = f((u1 - u0) / f(m - 1)), f((v1 - v0) / f(m - 1))
u, v = u0, v0
prev = S(float(u), float(v)); length = 0.0
for i in range(1, m):
    u = f(u + hu); v = f(v + hv)
    cur = S(float(u), float(v))
    length += np.linalg.norm(cur - prev); prev = cur
print("%.7g" % length)
