#!/usr/bin/python3
"""Independent evaluation of faces and hulls for the primitive warp tests.

Reads primitives written by tests/gu/GU_WarpTest.cpp and prints, for each,
the position at the requested unit parameter (u, v): polygons and meshes
interpolate their vertices linearly, NURB curves and surfaces are evaluated
with the Cox-de Boor recursion, Bezier ones with Bernstein polynomials over
their breakpoint spans; rational forms divide the weighted sum by the sum of
weights (control points are stored with x, y, z unweighted and w the
weight).

Input, one block per primitive:
  prim KIND WRAPU WRAPV ORDERU ORDERV ROWS COLS
  knotsu N k0 k1 ...        (spline kinds)
  knotsv N k0 k1 ...        (surfaces)
  cv x y z w                (ROWS * COLS lines, row by row)
  eval u v
KIND: poly mesh nurbcurve bezcurve nurbsurf bezsurf. Curves and polygons
have one row. Output: one line "x y z" per block.
"""
import math
import sys

import numpy as np


def linear_real(u, count, wrapped):
    return min(max(u, 0.0), 1.0) * (count - 1 + wrapped)


def linear_weights(r, count, wrapped):
    """Weights of the vertices for a real parameter of a polygon or mesh."""
    w = np.zeros(count)
    i = int(np.floor(r))
    last = count - 1 + wrapped
    if i >= last:
        i = last - 1 if last > 0 else 0
    t = r - i
    w[i % count] += 1 - t
    if count > 1:
        w[(i + 1) % count] += t
    return w


def nurb_basis(knots, order, x, count):
    """Weights of the count control points at x: the len(knots) - order
    B-spline functions (Cox-de Boor), function i weighting control point
    i modulo count (a wrapped basis repeats the first ones), the right end
    of the valid range belonging to the last span."""
    knots = np.asarray(knots, dtype=float)
    n = len(knots) - order
    lo, hi = knots[order - 1], knots[n]
    x = min(max(x, lo), hi)
    # Degree 0: the span holding x (the last non-empty one at the end).
    span = None
    for i in range(order - 1, n):
        if knots[i] <= x < knots[i + 1]:
            span = i
    if span is None:
        for i in range(n - 1, order - 2, -1):
            if knots[i] < knots[i + 1]:
                span = i
                break
    N = np.zeros(len(knots) - 1)
    N[span] = 1.0
    for k in range(2, order + 1):
        M = np.zeros(len(knots) - k)
        for i in range(len(knots) - k):
            a = 0.0
            d = knots[i + k - 1] - knots[i]
            if d > 0:
                a += (x - knots[i]) / d * N[i]
            d = knots[i + k] - knots[i + 1]
            if d > 0:
                a += (knots[i + k] - x) / d * N[i + 1]
            M[i] = a
        N = M
    w = np.zeros(count)
    for i in range(n):
        w[i % count] += N[i]
    return w


def nurb_real(u, knots, order):
    n = len(knots) - order
    lo, hi = knots[order - 1], knots[n]
    return lo + min(max(u, 0.0), 1.0) * (hi - lo)


def bezier_weights(u, breaks, order, count, wrapped):
    """Weights of the count control points at the unit parameter u."""
    b = np.asarray(breaks, dtype=float)
    r = b[0] + min(max(u, 0.0), 1.0) * (b[-1] - b[0])
    j = int(np.searchsorted(b, r, side="right")) - 1
    j = min(max(j, 0), len(b) - 2)
    t = (r - b[j]) / (b[j + 1] - b[j])
    d = order - 1
    w = np.zeros(count)
    for m in range(order):
        c = math.comb(d, m)
        w[(j * d + m) % count] += c * t ** m * (1 - t) ** (d - m)
    return w


def direction_weights(kind, u, knots, order, count, wrapped):
    if kind in ("poly", "mesh"):
        return linear_weights(linear_real(u, count, wrapped), count, wrapped)
    if kind in ("nurbcurve", "nurbsurf"):
        return nurb_basis(knots, order, nurb_real(u, knots, order), count)
    return bezier_weights(u, knots, order, count, wrapped)


def evaluate(block):
    kind, wu, wv, ku, kv, rows, cols = block["prim"]
    cv = np.asarray(block["cv"], dtype=float).reshape(rows, cols, 4)
    u, v = block["eval"]
    wU = direction_weights(kind, u, block.get("knotsu"), ku, cols, wu)
    if kind in ("mesh", "nurbsurf", "bezsurf"):
        wV = direction_weights(kind, v, block.get("knotsv"), kv, rows, wv)
    else:
        wV = np.ones(1)
    # Rational: weight each control point by w; polygons and meshes
    # interpolate positions as they are.
    if kind in ("poly", "mesh"):
        W = np.outer(wV, wU)
        return np.einsum("rc,rcx->x", W, cv[:, :, :3])
    W = np.outer(wV, wU) * cv[:, :, 3]
    return np.einsum("rc,rcx->x", W, cv[:, :, :3]) / W.sum()


def main():
    blocks = []
    cur = None
    with open(sys.argv[1]) as f:
        for line in f:
            tok = line.split()
            if not tok:
                continue
            if tok[0] == "prim":
                cur = {"prim": [tok[1]] + [int(x) for x in tok[2:8]], "cv": []}
                blocks.append(cur)
            elif tok[0] in ("knotsu", "knotsv"):
                cur[tok[0]] = [float(x) for x in tok[2:]]
            elif tok[0] == "cv":
                cur["cv"].append([float(x) for x in tok[1:5]])
            elif tok[0] == "eval":
                cur["eval"] = (float(tok[1]), float(tok[2]))
    for b in blocks:
        p = evaluate(b)
        print("%.9g %.9g %.9g" % tuple(p))


if __name__ == "__main__":
    main()
