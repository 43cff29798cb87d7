#!/usr/bin/python3
"""Reference answers for the NURB curve fitting tests, from scipy.

Each request starts with a header line; its numbers follow on the next
lines, one list per line:

  spline K            -> control points of the interpolating B-spline
    params (m)          of degree K - 1 through the values at the params
    knots (m + K)       with the given knots (make_interp_spline);
    values (m rows of 3, flattened)
                        answer: m rows "x y z"
  natural             -> the natural cubic spline through the values at
    params (m)          the params (CubicSpline, bc_type natural),
    values (m * 3)      evaluated at the sample parameters;
    samples (s)         answer: s rows "x y z"
  lsq K [S]           -> least-squares control points of the B-spline of
    params (m)          degree K - 1 with the given knots through the
    knots (c + K)       values (BSpline.design_matrix and lsqr), with
    values (m * 3)      rows S (x_j - x_j+1) = 0 appended when S is given;
                        answer: c rows "x y z"
  leastnorm R M       -> the least-norm x with A x = d for the R x M matrix
    A (R * M)           A and the R x 3 right-hand sides d (numpy lstsq);
    d (R * 3)           answer: M rows "x y z"
"""
import sys
import numpy as np
from scipy.interpolate import make_interp_spline, CubicSpline, BSpline
from scipy.sparse.linalg import lsqr
import scipy.sparse as sp


def floats(line):
    return np.array([float(x) for x in line.split()], dtype=float)


def main():
    lines = [ln for ln in open(sys.argv[1]).read().splitlines() if ln.strip()]
    out = []
    i = 0
    while i < len(lines):
        head = lines[i].split()
        kind = head[0]
        if kind == "spline":
            k = int(head[1])
            t, knots, vals = floats(lines[i + 1]), floats(lines[i + 2]), floats(lines[i + 3])
            i += 4
            s = make_interp_spline(t, vals.reshape(-1, 3), k=k - 1, t=knots)
            ctrl = s.c
        elif kind == "natural":
            t, vals, u = floats(lines[i + 1]), floats(lines[i + 2]), floats(lines[i + 3])
            i += 4
            ctrl = CubicSpline(t, vals.reshape(-1, 3), bc_type="natural")(u)
        elif kind == "lsq":
            k = int(head[1])
            t, knots, vals = floats(lines[i + 1]), floats(lines[i + 2]), floats(lines[i + 3])
            i += 4
            A = BSpline.design_matrix(t, knots, k - 1)
            y = vals.reshape(-1, 3)
            if len(head) > 2:
                sm = float(head[2])
                c = A.shape[1]
                S = sp.diags([sm * np.ones(c - 1), -sm * np.ones(c - 1)], [0, 1],
                             shape=(c - 1, c))
                A = sp.vstack([A, S]).tocsr()
                y = np.vstack([y, np.zeros((c - 1, 3))])
            ctrl = np.column_stack([lsqr(A, y[:, c], atol=1e-12, btol=1e-12)[0]
                                    for c in range(3)])
        elif kind == "leastnorm":
            r, m = int(head[1]), int(head[2])
            A, d = floats(lines[i + 1]).reshape(r, m), floats(lines[i + 2]).reshape(r, 3)
            i += 3
            ctrl = np.linalg.lstsq(A, d, rcond=None)[0]
        else:
            sys.exit("unknown request " + kind)
        for row in np.atleast_2d(ctrl):
            out.append(" ".join("%.9g" % v for v in row))
    sys.stdout.write("\n".join(out) + "\n")


main()
