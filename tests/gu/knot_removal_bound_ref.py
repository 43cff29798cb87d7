#!/usr/bin/python3
"""Whether the one-function charge of a single knot removal bounds how far a
curve moves, checked with scipy's B-splines.

The knot u_r (multiplicity s) of a clamped curve of order k is removed once
by the usual two-sided solve: control points are solved from the left and
from the right up to where they meet; the removal bound Br is the distance
between the two solutions where they meet (k + s - 1 odd) or between the
original point and the blend of its two neighbours (k + s - 1 even). The
charge to a data parameter u is N_i(u) * a * Br with
  k + s - 1 odd:  i = r - (k + s)/2 + 1, a = 1 - (u_r - u_i)/(u_{i+k} - u_i)
  k + s - 1 even: i = r - (k + s - 1)/2, a = 1.
The script prints, per order, the largest amount by which the measured move
exceeds that charge over random curves. Orders 2 and 4 (k + s - 1 even
for s = 1) give rounding only; order 3 gives moves far beyond the charge,
which is why the reduction charges each data point the measured move of
every control line instead. The last line gives the same figure for the
charge at i - 1 with a = (u_r - u_{i-1})/(u_{i-1+k} - u_{i-1}), which does
bound the odd case.

Usage: knot_removal_bound_ref.py [seed]
"""
import os
import sys
import numpy as np
from scipy.interpolate import BSpline

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "geo"))
from gen_nurbs_surface_reference import remove_once  # noqa: E402


def excess(U, P, p, r, s, U2, Q, br, i, a, uu):
    moved = np.linalg.norm(BSpline(U, P, p)(uu) - BSpline(U2, Q, p)(uu), axis=1)
    c = np.zeros(len(P))
    c[i] = 1
    return float(np.max(moved - BSpline(U, c, p)(uu) * a * br))


def main():
    rng = np.random.default_rng(int(sys.argv[1]) if len(sys.argv) > 1 else 1)
    uu = np.linspace(0, 1, 400, endpoint=False)
    worst, fixed = {}, -1.0
    for k in (2, 3, 4):
        p, s = k - 1, 1
        for _ in range(200):
            inner = np.sort(rng.uniform(0.05, 0.95, 4))
            U = np.concatenate([[0] * k, inner, [1] * k])
            P = rng.uniform(-1, 1, (len(U) - k, 3))
            r = k + int(rng.integers(0, 4))
            U2, Q, br = remove_once(list(U), k, P, r, s, with_bound=True)
            U = np.array(U)
            if (k + s - 1) % 2:
                i = r - (k + s) // 2 + 1
                a = 1 - (U[r] - U[i]) / (U[i + k] - U[i])
                j = i - 1
                fixed = max(fixed, excess(U, P, p, r, s, U2, Q, br, j,
                                          (U[r] - U[j]) / (U[j + k] - U[j]), uu))
            else:
                i, a = r - (k + s - 1) // 2, 1.0
            worst[k] = max(worst.get(k, -1.0), excess(U, P, p, r, s, U2, Q, br, i, a, uu))
    for k in sorted(worst):
        print("order %d excess %.6g" % (k, worst[k]))
    print("odd at i-1 excess %.6g" % fixed)


if __name__ == "__main__":
    main()
