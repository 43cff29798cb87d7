#!/usr/bin/python3
"""Reference answers for the NURB surface fitting tests, from scipy.

A surface is a tensor product: the references solve every data column
along V and then every row of those solutions along U, each line with
scipy, from the same parameters and knots the tested code used.

Each request starts with a header line; its numbers follow on the next
lines, one list per line:

  interp KU KV E      -> control grid of the interpolating surface of
    uparams (nu)        orders KU, KV (degrees KU - 1, KV - 1) through the
    uknots              values (nv rows of nu points of 3), make_interp_spline
    vparams (nv)        per column then per row with the given knots; E = 1
    vknots              asks for vanishing second rates at both ends of each
    values (nv*nu*3)    line (two more control points per line);
                        answer: one row "x y z" per control point, rows of
                        the grid in V order, U fastest
  lsq KU KV S         -> least-squares control grid: the design matrices
    uparams (nu)        BSpline.design_matrix(params, knots, degree) of
    uknots              each direction (with rows S (c_j - c_j+1) = 0
    vparams (nv)        appended when S is not 0) solved by
    vknots              scipy.sparse.linalg.lsqr, every data row along U
    values (nv*nu*3)    first, then every column of those along V;
                        answer as for interp
"""
import sys
import numpy as np
from scipy.interpolate import make_interp_spline, BSpline
from scipy.sparse.linalg import lsqr
import scipy.sparse as sp


def floats(line):
    return np.array(line.split(), dtype=float)


def interp_line(t, knots, k, vals, ends):
    if ends:
        s = make_interp_spline(t, vals, k=k - 1, t=knots,
                               bc_type=([(2, np.zeros(vals.shape[1]))],
                                        [(2, np.zeros(vals.shape[1]))]))
    else:
        s = make_interp_spline(t, vals, k=k - 1, t=knots)
    return s.c


def design(t, knots, k, smooth):
    A = BSpline.design_matrix(t, knots, k - 1).tocsr()
    ncols = A.shape[1]
    if smooth != 0:
        D = sp.lil_matrix((ncols - 1, ncols))
        for j in range(ncols - 1):
            D[j, j] = smooth
            D[j, j + 1] = -smooth
        A = sp.vstack([A, D.tocsr()]).tocsr()
    return A


def lsq_line(A, vals, nrows):
    out = []
    for c in range(vals.shape[1]):
        b = np.zeros(A.shape[0])
        b[:nrows] = vals[:, c]
        out.append(lsqr(A, b, atol=1e-14, btol=1e-14, iter_lim=100000)[0])
    return np.array(out).T


def main():
    lines = [ln for ln in open(sys.argv[1]).read().splitlines() if ln.strip()]
    out, i = [], 0
    while i < len(lines):
        head = lines[i].split()
        kind, ku, kv = head[0], int(head[1]), int(head[2])
        tu, knu, tv, knv, vals = (floats(lines[i + q]) for q in range(1, 6))
        i += 6
        nu, nv = len(tu), len(tv)
        grid = vals.reshape(nv, nu, 3)
        if kind == "interp":
            ends = int(head[3])
            cols = [interp_line(tv, knv, kv, grid[:, j, :], ends) for j in range(nu)]
            mid = np.stack(cols, axis=1)            # (Nv, nu, 3)
            rows = [interp_line(tu, knu, ku, mid[r], ends) for r in range(mid.shape[0])]
            ctrl = np.stack(rows, axis=0)           # (Nv, Nu, 3)
        elif kind == "lsq":
            smooth = float(head[3])
            Au = design(tu, knu, ku, smooth)
            Av = design(tv, knv, kv, smooth)
            rows = [lsq_line(Au, grid[r], nu) for r in range(nv)]
            mid = np.stack(rows, axis=0)            # (nv, Nu, 3)
            cols = [lsq_line(Av, mid[:, c, :], nv) for c in range(mid.shape[1])]
            ctrl = np.stack(cols, axis=1)           # (Nv, Nu, 3)
        else:
            raise SystemExit("unknown request " + kind)
        for row in ctrl.reshape(-1, 3):
            out.append(" ".join("%.9g" % x for x in row))
    print("\n".join(out))


if __name__ == "__main__":
    main()
