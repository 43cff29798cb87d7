#!/usr/bin/python3
"""Reference for the constrained collocation solve of a NURB curve.

Input: blocks of five lines:
  solve N K C
  the basis's knots
  the N parameters
  the N rate orders
  the N x C values, row by row
For each block N lines, line i the C components of control point i, or one
line "-1" when the system is singular (condition number above 1e6). Row i of the system holds the rate-th rates of change of
every basis function at parameter i; function j lands in column j mod N (a
closed basis wraps onto the first control points). The basis functions and
their rates come from scipy's BSpline with unit coefficients; the system is
solved by numpy in double precision.
"""
import sys

import numpy as np
from scipy.interpolate import BSpline


def rates(knots, k, u, r):
    count = len(knots) - k
    out = np.zeros(count)
    for j in range(count):
        c = np.zeros(count)
        c[j] = 1.0
        b = BSpline(knots, c, k - 1, extrapolate=False)
        if r > 0:
            b = b.derivative(r) if r < k else None
        v = b(u) if b is not None else 0.0
        out[j] = 0.0 if np.isnan(v) else v
    return out


def main():
    lines = [l.split() for l in open(sys.argv[1]) if l.strip()]
    i = 0
    while i < len(lines):
        _, n, k, c = lines[i]
        n, k, c = int(n), int(k), int(c)
        knots = np.array([float(x) for x in lines[i + 1]])
        params = [float(x) for x in lines[i + 2]]
        orders = [int(x) for x in lines[i + 3]]
        vals = np.array([float(x) for x in lines[i + 4]]).reshape(n, c)
        i += 5
        a = np.zeros((n, n))
        for row in range(n):
            for j, v in enumerate(rates(knots, k, params[row], orders[row])):
                a[row, j % n] += v
        if np.linalg.cond(a) > 1e6:
            print("-1")
            continue
        x = np.linalg.solve(a, vals)
        for row in x:
            print(" ".join("%.9g" % v for v in row))


main()
