#!/usr/bin/python3
"""Reference for ray hits on spline surfaces: the point and the unit normal
of a (rational) tensor-product B-spline surface, by scipy.

Input file: a line "ku kv rows cols", a line of the u knots (cols + ku
values), a line of the v knots (rows + kv values), rows * cols lines
"x y z w" (row by row; w the weight, x y z not multiplied by it), a line
with the number of parameters, then one line "u v" per parameter. Output:
one line "x y z nx ny nz" per parameter, the normal being dS/du x dS/dv
made unit.
"""
import sys

import numpy as np
from scipy.interpolate import BSpline


def basis(knots, k, n, x):
    """Values and first derivatives of the n basis functions of order k."""
    spl = BSpline(np.array(knots), np.eye(n), k - 1, extrapolate=False)
    return np.nan_to_num(spl(x)), np.nan_to_num(spl.derivative()(x))


def main(path):
    with open(path) as f:
        ku, kv, rows, cols = (int(v) for v in f.readline().split())
        tu = [float(v) for v in f.readline().split()]
        tv = [float(v) for v in f.readline().split()]
        cv = np.array([[float(v) for v in f.readline().split()]
                       for _ in range(rows * cols)]).reshape(rows, cols, 4)
        n = int(f.readline())
        params = [[float(v) for v in f.readline().split()] for _ in range(n)]
    # Homogeneous control points (x w, y w, z w, w).
    hw = cv.copy()
    hw[:, :, :3] *= cv[:, :, 3:4]
    for u, v in params:
        nu, du = basis(tu, ku, cols, u)
        nv, dv = basis(tv, kv, rows, v)
        a = np.einsum('i,j,ijk->k', nv, nu, hw)
        au = np.einsum('i,j,ijk->k', nv, du, hw)
        av = np.einsum('i,j,ijk->k', dv, nu, hw)
        s = a[:3] / a[3]
        su = (au[:3] - s * au[3]) / a[3]
        sv = (av[:3] - s * av[3]) / a[3]
        nml = np.cross(su, sv)
        nml /= np.linalg.norm(nml)
        print("%.9g %.9g %.9g %.9g %.9g %.9g" % (tuple(s) + tuple(nml)))


if __name__ == "__main__":
    main(sys.argv[1])
