#!/usr/bin/python3
"""Reference values for GU_BezierHullTest: a rational cubic span and the
bicubic graph patch, evaluated from their Bernstein forms with numpy; the
rates of change are the exact derivatives of the rational quotient
(numpy polynomial algebra). Prints the rows pasted into the test."""
import numpy as np
from numpy.polynomial import polynomial as P
from math import comb


def bernstein_poly(n, i):
    # C(n, i) t^i (1 - t)^(n - i) as power-basis coefficients.
    return comb(n, i) * P.polymul(P.polypow([0, 1], i), P.polypow([1, -1], n - i))


def rational_curve(pts):
    n = len(pts) - 1
    num = [np.zeros(1) for _ in range(3)]
    den = np.zeros(1)
    for i, (x, y, z, w) in enumerate(pts):
        b = bernstein_poly(n, i)
        for a, v in enumerate((x, y, z)):
            num[a] = P.polyadd(num[a], v * b)
        den = P.polyadd(den, w * b)
    return num, den


def eval_rational(num, den, t):
    w, w1, w2 = P.polyval(t, den), P.polyval(t, P.polyder(den)), P.polyval(t, P.polyder(den, 2))
    out = []
    for a in range(3):
        f, f1, f2 = (P.polyval(t, num[a]), P.polyval(t, P.polyder(num[a])),
                     P.polyval(t, P.polyder(num[a], 2)))
        p = f / w
        d1 = (f1 - w1 * p) / w
        d2 = (f2 - 2 * w1 * d1 - w2 * p) / w
        out.append((p, d1, d2))
    return out


rat = [(0, 0, 0, 1), (2, 4, 0, 2), (1.5, -0.5, 0.5, 0.5), (4, 1, 0, 1)]
num, den = rational_curve(rat)
for t in (0.2, 0.5, 0.9):
    v = eval_rational(num, den, t)
    print("curve %.1f  P (%.7f, %.7f, %.7f)  D1 (%.6f, %.6f, %.6f)  D2 (%.5f, %.5f, %.5f)" % (
        t, v[0][0], v[1][0], v[2][0], v[0][1], v[1][1], v[2][1], v[0][2], v[1][2], v[2][2]))

H = np.array([[0.0, 0.3, -0.2, 0.1], [0.2, 0.8, 0.5, -0.1], [-0.1, 0.6, 0.9, 0.3],
              [0.0, -0.2, 0.4, 0.2]])
for s, t in ((0.1, 0.3), (0.5, 0.7), (0.8, 0.0)):
    bs = np.array([comb(3, c) * s**c * (1 - s)**(3 - c) for c in range(4)])
    bt = np.array([comb(3, r) * t**r * (1 - t)**(3 - r) for r in range(4)])
    print("patch %.1f %.1f  z %.7f" % (s, t, bt @ H @ bs))
