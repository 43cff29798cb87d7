#!/usr/bin/python3
# Reference shapes of the geometry generators, read and written as plain
# text lines. Usage: generator_ref.py IN OUT. Each input record is one line:
#
#   spline ID ROWS COLS ORDERU ORDERV WRAPV NU NV   then ROWS*COLS lines
#          "x y z w" (row-major, positions already divided by w): the net
#          of an exact rational surface whose U direction is wrapped with
#          quarter spans (breakpoints 0 .. 1 by 1/4) and whose V direction
#          is wrapped the same way (WRAPV 1) or open with half spans.
#          Output: "ID u v x y z" for NU x NV parameters of the unit square,
#          evaluated with scipy's B-splines on homogeneous coordinates.
#   squad ID ROWS COLS EXPXY EXPZ   the super-quadric's vertices before
#          its transform. Output: "ID r c x y z" per vertex.
#   torus ID ROWS COLS R r ORIENT UBEGIN UEND VBEGIN VEND CLOSEU CLOSEV
#          the sampled torus mesh. Output: "ID r c x y z" per vertex.
import sys

import numpy as np
from scipy.interpolate import BSpline


def clamped_knots(order, spans):
    inner = []
    for s in range(1, spans):
        inner += [s / spans] * (order - 1)
    return np.array([0.0] * order + inner + [1.0] * order)


def spline(rid, rows, cols, ou, ov, wrapv, nu, nv, net, out):
    P = np.array(net, dtype=float).reshape(rows, cols, 4)
    # Homogeneous control points; a wrapped direction repeats its first
    # row or column at the end, the clamped closed form of the same curve.
    H = np.concatenate([P[:, :, :3] * P[:, :, 3:4], P[:, :, 3:4]], axis=2)
    H = np.concatenate([H, H[:, :1, :]], axis=1)
    if wrapv:
        H = np.concatenate([H, H[:1, :, :]], axis=0)
    ku = clamped_knots(ou, 4)
    kv = clamped_knots(ov, 4 if wrapv else 2)
    us = np.linspace(0.0, 1.0, nu)
    vs = np.linspace(0.0, 1.0, nv)
    # Along u for every control row, then along v.
    alongU = BSpline(ku, np.transpose(H, (1, 0, 2)), ou - 1)(us)  # (nu, rows, 4)
    S = BSpline(kv, np.transpose(alongU, (1, 0, 2)), ov - 1)(vs)   # (nv, nu, 4)
    for j, v in enumerate(vs):
        for i, u in enumerate(us):
            h = S[j, i]
            out.append("%s %.9g %.9g %.9g %.9g %.9g" % (rid, u, v, h[0] / h[3], h[1] / h[3],
                                                        h[2] / h[3]))


def spow(x, e):
    return np.where(x < 0, -1.0, 1.0) * np.abs(x) ** e


def squad(rid, rows, cols, exy, ez, out):
    for r in range(rows):
        phi = np.pi / 2 - r * np.pi / (rows - 1)
        cz = 0.0 if r in (0, rows - 1) else spow(np.cos(phi), ez)
        z = spow(np.sin(phi), ez)
        for c in range(cols):
            th = -np.pi + c * 2 * np.pi / cols
            out.append("%s %d %d %.9g %.9g %.9g" % (rid, r, c, cz * spow(np.cos(th), exy),
                                                    cz * spow(np.sin(th), exy), z))


def torus_range(wrapped, begin, end):
    full = np.float32(6.2831855)
    if wrapped:
        return 0.0, float(full)
    start = min(begin, end)
    span = abs(end - begin)
    if abs(span - full) < 1e-4:
        span = float(full)
    return start, span


def torus(rid, rows, cols, R, r, orient, ub, ue, vb, ve, cu, cv, out):
    us, uspan = torus_range(cu, ub, ue)
    vs, vspan = torus_range(cv, vb, ve)
    du, dv = uspan / cols, vspan / rows
    nrows = rows + (0 if cv else 1)
    ncols = cols + (0 if cu else 1)
    for row in range(nrows):
        v = -vs - np.pi - row * dv
        for c in range(ncols):
            # The last column sits at -start (one step further round when
            # wrapped); earlier columns one step less each.
            u = -us - (cols - c) * du
            t = R - np.cos(v) * r
            a, b, h = t * np.cos(u), t * np.sin(u), np.sin(v) * r
            p = {0: (-h, a, b), 1: (a, -h, -b), 2: (-a, b, h)}[orient]
            out.append("%s %d %d %.9g %.9g %.9g" % (rid, row, c, p[0], p[1], p[2]))


def main():
    lines = open(sys.argv[1]).read().split("\n")
    out = []
    i = 0
    while i < len(lines):
        w = lines[i].split()
        i += 1
        if not w:
            continue
        if w[0] == "spline":
            rid = w[1]
            rows, cols, ou, ov, wrapv, nu, nv = map(int, w[2:9])
            net = [list(map(float, lines[i + k].split())) for k in range(rows * cols)]
            i += rows * cols
            spline(rid, rows, cols, ou, ov, wrapv, nu, nv, net, out)
        elif w[0] == "squad":
            squad(w[1], int(w[2]), int(w[3]), float(w[4]), float(w[5]), out)
        elif w[0] == "torus":
            vals = list(map(float, w[2:]))
            torus(w[1], int(vals[0]), int(vals[1]), vals[2], vals[3], int(vals[4]), vals[5],
                  vals[6], vals[7], vals[8], int(vals[9]), int(vals[10]), out)
    open(sys.argv[2], "w").write("\n".join(out) + "\n")


main()
