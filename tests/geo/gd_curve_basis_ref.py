#!/usr/bin/python3
"""Basis values of trim curves at a parameter, written from their
definitions: the B-spline basis functions of a knot vector (scipy's
BSpline basis elements) and their rates of change per unit of the knot
parameter, and the Bernstein polynomials of a Bezier segment at its local
parameter, with rates of change per unit of that local parameter.

Input lines (argv[1]):
    nurb <order> <knot count> <knots...> <u> <deriv>
    bezier <order> <breakpoint count> <breakpoints...> <u> <deriv>
Output lines (argv[2]): <first vertex> <order values...>, or "outside".
"""
import sys
from math import comb

import numpy as np
from scipy.interpolate import BSpline

TOL = 1e-5


def nurb(order, t, u, d):
    n = len(t)
    lo, hi = order - 1, n - order
    if u < t[lo] - TOL or u > t[hi] + TOL:
        return None
    # The last span of non-zero length whose start is at or before u.
    span = lo
    for i in range(lo, hi):
        if t[i] <= u + TOL and t[i + 1] > t[i]:
            span = i
    first = span - order + 1
    vals = []
    for j in range(first, first + order):
        # The spline of the whole knot vector with coefficient 1 on basis
        # function j alone, evaluated on the span that holds u.
        c = np.zeros(n - order)
        c[j] = 1.0
        f = BSpline(t, c, order - 1, extrapolate=True)
        f = f.derivative(d) if d else f
        x = min(max(u, t[span]), t[span + 1])
        vals.append(float(f(x)))
    return first, vals


def bezier(order, b, u, d):
    if u < b[0] - TOL or u > b[-1] + TOL:
        return None
    s = 0
    for i in range(len(b) - 1):
        if b[i] <= u + TOL:
            s = i
    s = min(s, len(b) - 2)
    t = (u - b[s]) / (b[s + 1] - b[s])
    n = order - 1
    vals = []
    for j in range(order):
        # B_{j,n}(t) = C(n, j) t^j (1 - t)^(n - j) as a polynomial in t.
        p = np.polynomial.Polynomial([comb(n, j)])
        p = p * np.polynomial.Polynomial([0, 1]) ** j * np.polynomial.Polynomial([1, -1]) ** (n - j)
        vals.append(float(p.deriv(d)(t)) if d else float(p(t)))
    return n * s, vals


def main():
    out = []
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        kind, order, count = w[0], int(w[1]), int(w[2])
        knots = [float(x) for x in w[3:3 + count]]
        u, d = float(w[3 + count]), int(w[4 + count])
        r = (nurb if kind == "nurb" else bezier)(order, np.array(knots), u, d)
        out.append("outside" if r is None else
                   " ".join([str(r[0])] + ["%.9g" % v for v in r[1]]))
    open(sys.argv[2], "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
