#!/usr/bin/python3
"""Reference for order raising and knot insertion of spline curves and
hulls with extra values carried at their control points.

Each control point is a row of numbers (position, then the point colour,
then the vertex uv); a raise or an insertion keeps the spline the same, so
its new control rows are those of the same spline in the new basis. They
are found by interpolation at the new basis's Greville abscissae with
scipy's BSpline, an exact solve for a spline of that space.

Input (argv[1]), per case:
  case NAME KIND(curve|mesh) BASIS(nurb|bezier) OP(raise|insert) PARAM ALONGU
  order KU KV
  uknots ...      (NURB: the whole knot vector; Bezier: the breakpoints)
  vknots ...      (meshes)
  size ROWS COLS
  cv v0 v1 ...    (ROWS x COLS rows, row by row)
Output (argv[2]): per case "case NAME ROWS COLS", then its "cv" rows.
"""
import sys

import numpy as np
from scipy.interpolate import BSpline


def full_knots(basis, knots, order):
    if basis == "nurb":
        return list(knots)
    d = order - 1
    out = [knots[0]] * (d + 1)
    for b in knots[1:-1]:
        out += [b] * d
    return out + [knots[-1]] * (d + 1)


def runs(knots):
    vals, mult = [], []
    for k in knots:
        if vals and abs(k - vals[-1]) <= 1e-5:
            mult[-1] += 1
        else:
            vals.append(k)
            mult.append(1)
    return vals, mult


def new_basis(basis, op, param, knots, order):
    """The full knot vector and order after the operation."""
    t = full_knots(basis, knots, order)
    if op == "insert":
        if basis == "bezier":
            return full_knots(basis, sorted(list(knots) + [param]), order), order
        return sorted(t + [param]), order
    K = int(param)
    vals, mult = runs(t)
    out = []
    for v, m in zip(vals, mult):
        out += [v] * (m + K - order)
    return out, K


def refit(t, k, C, t2, k2):
    """Control rows of the spline (t, C, degree k) in the basis (t2, k2)."""
    spl = BSpline(np.array(t, float), C, k)
    n2 = len(t2) - k2 - 1
    T2 = np.array(t2, float)
    x = np.array([T2[i + 1:i + k2 + 1].mean() for i in range(n2)])
    A = BSpline.design_matrix(x, T2, k2).toarray()
    return np.linalg.solve(A, spl(x))


def main():
    lines = [l.split() for l in open(sys.argv[1]) if l.strip()]
    out = []
    i = 0
    while i < len(lines):
        head = lines[i]
        assert head[0] == "case"
        name, kind, basis, op = head[1], head[2], head[3], head[4]
        param, alongU = float(head[5]), int(head[6])
        ku, kv = int(lines[i + 1][1]), int(lines[i + 1][2])
        uk = [float(v) for v in lines[i + 2][1:]]
        j = i + 3
        vk = []
        if kind == "mesh":
            vk = [float(v) for v in lines[j][1:]]
            j += 1
        rows, cols = int(lines[j][1]), int(lines[j][2])
        j += 1
        grid = np.array([[float(v) for v in l[1:]] for l in lines[j:j + rows * cols]])
        i = j + rows * cols
        grid = grid.reshape(rows, cols, -1)
        if not alongU:
            grid = grid.transpose(1, 0, 2)
        order, knots = (ku, uk) if alongU else (kv, vk)
        t = full_knots(basis, knots, order)
        t2, k2 = new_basis(basis, op, param, knots, order)
        made = np.array([refit(t, order - 1, line, t2, k2 - 1) for line in grid])
        if not alongU:
            made = made.transpose(1, 0, 2)
        out.append("case %s %d %d" % (name, made.shape[0], made.shape[1]))
        for row in made:
            for cv in row:
                out.append("cv " + " ".join("%.7g" % v for v in cv))
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
