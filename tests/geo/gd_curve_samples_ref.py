#!/usr/bin/python3
"""Reference samples per knot interval of trim-domain curves, for GD_CurveTest.

Input (argv[1]), one request per line:
  KIND NAME ORDER CLOSED NK k0 .. NV x y w (per vertex) START END DIVS DERIV
KIND is "nurb" (knots) or "bezier" (breakpoints). Output (argv[2]): per
request "samples NAME N", then N lines "x y third".

Samples: for every knot interval [k_i, k_i+1] from START to END of nonzero
length (repeated knots are skipped, short intervals are not), DIVS + 1 samples at k_i + j (k_i+1 - k_i) / (DIVS + 1); then the point
at knot END unless the curve is closed and END ends the valid range
(knot count - order for a NURB basis, the last breakpoint for a Bezier one).

NURB curves are scipy B-splines over the knots, control point j being vertex
j mod NV. Bezier curves are Bernstein sums per span, their rates of change
taken per unit of the span's own parameter. A non-rational sample is the
spline of (x, y, w) itself. A rational curve (weights that differ) weighs
each control point (x, y, w) by its w: with A_r the r-th rate of change of
the spline of w (x, y, w) = (x w, y w, w w) and W_r that of the spline of w,
its position is A_0 / W_0 (A_0 itself where W_0 is 0), so the third value is
the spline of w w over that of w. Its r-th rate of change takes x and y from
C_r = (A_r - sum_i binom(r, i) W_i C_(r-i)) / W_0, and as third value W_r,
the third coordinate of the homogeneous curve's rate of change. (Dividing
the homogeneous rates A_r by W_r instead, as a sampling of the homogenised
polynomial form would, gives no rate of change of the curve and no number
at all where W_r is 0; the quotient rule is the curve's own rate.)
"""
import sys
from math import comb

import numpy as np
from scipy.interpolate import BSpline


def bernstein(d, t, r):
    """The r-th rates of change of the degree d Bernstein values at t."""
    P = np.polynomial.Polynomial
    values = []
    for i in range(d + 1):
        b = comb(d, i) * P([0, 1]) ** i * P([1, -1]) ** (d - i)
        values.append(b.deriv(r)(t) if r else b(t))
    return np.array(values)


def main():
    out = []
    for line in open(sys.argv[1]):
        f = line.split()
        if not f:
            continue
        kind, name = f[0], f[1]
        k, closed, nk = int(f[2]), int(f[3]), int(f[4])
        p = 5
        knots = np.array([float(x) for x in f[p:p + nk]])
        p += nk
        nv = int(f[p])
        p += 1
        V = np.array([[float(x) for x in f[p + 3 * i:p + 3 * i + 3]] for i in range(nv)])
        p += 3 * nv
        s0, s1, divs, deriv = (int(x) for x in f[p:p + 4])
        w = V[:, 2]
        rational = bool(np.any(np.abs(w - w[0]) > 1.1920929e-06))
        if rational:
            H = np.column_stack([V[:, 0] * w, V[:, 1] * w, w * w, w])
        else:
            H = V.copy()

        if kind == "nurb":
            ncoef = nk - k
            C = np.array([H[j % nv] for j in range(ncoef)])
            spl = BSpline(knots, C, k - 1)
            end_valid = nk - k

            def rates(u, r, spl=spl):
                return spl.derivative(r)(u) if r else spl(u)
        else:
            d = k - 1
            end_valid = nk - 1

            def rates(u, r, H=H, d=d, knots=knots):
                s = 0
                while s + 1 < len(knots) and knots[s + 1] <= u + 1e-5:
                    s += 1
                s = min(s, len(knots) - 2)
                t = (u - knots[s]) / (knots[s + 1] - knots[s])
                idx = [(d * s + j) % nv for j in range(d + 1)]
                return bernstein(d, t, r) @ H[idx]

        def sample(u):
            if not rational:
                return rates(u, deriv)
            # Columns 0..2: A_r = rates of w (x, y, w); column 3: W_r.
            R = [rates(u, r) for r in range(deriv + 1)]
            A = [r[0:3] for r in R]
            W = [r[3] for r in R]
            if deriv == 0:
                return list(A[0] / W[0]) if W[0] != 0 else list(A[0])
            # C_r = (A_r - sum_i binom(r, i) W_i C_(r-i)) / W_0
            Cs = []
            for r in range(deriv + 1):
                c = A[r].copy()
                for i in range(1, r + 1):
                    c -= comb(r, i) * W[i] * Cs[r - i]
                Cs.append(c / W[0])
            return [Cs[deriv][0], Cs[deriv][1], W[deriv]]

        samples = []
        for i in range(s0, s1):
            a, b = knots[i], knots[i + 1]
            if not (b > a):
                continue
            for j in range(divs + 1):
                samples.append(sample(a + j * (b - a) / (divs + 1)))
        if not (closed and s1 >= end_valid):
            samples.append(sample(knots[s1]))
        out.append("samples %s %d" % (name, len(samples)))
        for smp in samples:
            out.append(" ".join("%.9g" % x for x in smp))
    with open(sys.argv[2], "w") as fh:
        fh.write("\n".join(out) + "\n")


main()
