#!/usr/bin/python3
"""Reference for the rows of the sparse interpolation system of a NURB curve.

Input: blocks of three lines:
  rows N K CLOSED
  the basis's knots
  the N parameters
For each block N lines, line r the N coefficients of
matrix row r. From the text of the rotation rule alone: the K non-zero basis
values at params[1] are visited from the last to the first, the first of
largest magnitude (a later one must be strictly larger) lies in column col
(its function index taken modulo N); shift = 1 - col, plus N when negative;
row r holds the basis values at the parameter of point (r + shift) mod N,
function j in column j mod N (a closed basis wraps). The basis functions
come from scipy's BSpline with unit coefficients.
"""
import sys

import numpy as np
from scipy.interpolate import BSpline


def values(knots, k, u):
    count = len(knots) - k
    out = np.zeros(count)
    for j in range(count):
        c = np.zeros(count)
        c[j] = 1.0
        v = BSpline(knots, c, k - 1, extrapolate=False)(u)
        out[j] = 0.0 if np.isnan(v) else v
    return out


def main(path):
    lines = [l.split() for l in open(path) if l.strip()]
    i = 0
    while i < len(lines):
        _, n, k, closed = lines[i]
        n, k = int(n), int(k)
        knots = np.array([float(x) for x in lines[i + 1]])
        params = [float(x) for x in lines[i + 2]]
        i += 3
        v = values(knots, k, params[1])
        nz = [j for j in range(len(v)) if v[j] != 0.0]
        # The k values of the span: the non-zero ones and, for a value
        # on a knot, the zero ones beside them; the last k functions that
        # reach u are the span's.
        last = max(nz)
        span = list(range(last - k + 1, last + 1))
        best = span[-1]
        for j in reversed(span[:-1]):
            if abs(v[j]) > abs(v[best]):
                best = j
        shift = 1 - (best % n)
        if shift < 0:
            shift += n
        for r in range(n):
            p = (r + shift) % n
            row = np.zeros(n)
            vals = values(knots, k, params[p])
            for j, x in enumerate(vals):
                row[j % n] += x
            print(" ".join("%.9g" % x for x in row))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
