#!/usr/bin/python3
# Reference points of the patch and spline operators, read and written as
# plain text lines. Usage: patch_ref.py IN OUT. Records:
#
#   patch ID BASIS ROWS COLS WRAPU WRAPV CLAMPU CLAMPV DU DV   then
#         ROWS*COLS lines "x y z w" (row-major control net). BASIS 0 is
#         Catmull-Rom (Cardinal), 1 the uniform cubic B-spline; CLAMP
#         doubles both end rows/columns of an open direction. Output:
#         "ID r c x y z" for every point of the sampled mesh.
#   spline ID BASIS S K N [CLOSED]   then N lines "x y z": a polygon with
#         each end counted once (a closed one only with cardinal). BASIS: bezier, bspline, cardinal, linear,
#         degree2, specialbezier, smoothbezier; K the reciprocal tension. Output "ID i x y z" for every
#         point of the sampled polygon.
#   even ID STEP COUNT N   then N lines "x y": COUNT points STEP apart
#         along the open line (shapely interpolate). Output "ID i x y".
import sys

import numpy as np
from shapely.geometry import LineString

CATMULL = 0.5 * np.array([[-1, 3, -3, 1], [2, -5, 4, -1], [-1, 0, 1, 0], [0, 2, 0, 0]], float)
BSPLINE = np.array([[-1, 3, -3, 1], [3, -6, 3, 0], [-3, 0, 3, 0], [1, 4, 1, 0]], float) / 6.0


def extended(n, wrap, clamp):
    if wrap:
        return [(i - 1) % n for i in range(n + 3)]
    idx = list(range(n))
    if clamp:
        idx = [0] + idx + [n - 1]
    return idx


def patch(rid, basis, rows, cols, wrapu, wrapv, clampu, clampv, du, dv, net, out):
    P = np.array(net, float).reshape(rows, cols, 4)
    M = BSPLINE if basis == 1 else CATMULL
    ri = extended(rows, wrapv, clampv)
    ci = extended(cols, wrapu, clampu)
    nr = (len(ri) - 3) * dv + (0 if wrapv else 1)
    nc = (len(ci) - 3) * du + (0 if wrapu else 1)
    for r in range(nr):
        cell_r = min(r // dv, len(ri) - 4)
        v = (r - cell_r * dv) / dv
        for c in range(nc):
            cell_c = min(c // du, len(ci) - 4)
            u = (c - cell_c * du) / du
            wu = np.array([u ** 3, u ** 2, u, 1.0]) @ M
            wv = np.array([v ** 3, v ** 2, v, 1.0]) @ M
            G = P[np.ix_(ri[cell_r:cell_r + 4], ci[cell_c:cell_c + 4])]
            p = np.einsum("b,a,bak->k", wv, wu, G)
            out.append("%s %d %d %.9g %.9g %.9g" % (rid, r, c, p[0], p[1], p[2]))


def spline(rid, basis, S, k, pts, out, closed=False):
    P = np.array(pts, float)
    n = len(P)
    res = []
    T = np.linspace(0.0, 1.0, S + 1)
    if closed and basis == "cardinal":
        # Catmull-Rom around the loop: S samples per edge, from vertex 1 on.
        for j in range(n):
            G = P[[(j + q) % n for q in range(4)]]
            for t in T[:-1]:
                res.append(hermite(G[1], G[2], 0.5 * k * (G[2] - G[0]), 0.5 * k * (G[3] - G[1]), t))
    elif basis == "bezier":
        for i in range(0, n - 3, 3):
            a, b, c, d = P[i], P[i + 1], P[i + 2], P[i + 3]
            # Hermite with tangents 3k times the end legs.
            t0, t1 = 3 * k * (b - a), 3 * k * (d - c)
            seg = [hermite(a, d, t0, t1, t) for t in T]
            res = res[:-1] + seg if res else seg
    elif basis in ("bspline", "cardinal"):
        # The ends count once: the spans run over every window of four.
        for i in range(0, n - 3):
            G = P[i:i + 4]
            if basis == "bspline":
                M = BSPLINE
                seg = [np.array([t ** 3, t ** 2, t, 1.0]) @ M @ G for t in T]
                if k != 1.0:
                    p0 = (G[0] + 4 * G[1] + G[2]) / 6
                    p1 = (G[1] + 4 * G[2] + G[3]) / 6
                    seg = [hermite(p0, p1, 0.5 * k * (G[2] - G[0]), 0.5 * k * (G[3] - G[1]), t)
                           for t in T]
            else:
                seg = [hermite(G[1], G[2], 0.5 * k * (G[2] - G[0]), 0.5 * k * (G[3] - G[1]), t)
                       for t in T]
            res = res[:-1] + seg if res else seg
    elif basis == "specialbezier":
        # Spans of four every three; after the first, the start tangent
        # keeps the direction of the previous end tangent and takes the
        # length of the span's own first leg.
        prev = None
        for i in range(0, n - 3, 3):
            a, b, c, d = P[i], P[i + 1], P[i + 2], P[i + 3]
            t0, t1 = 3 * k * (b - a), 3 * k * (d - c)
            if prev is not None:
                u = prev / np.linalg.norm(prev) if prev @ prev > 1.1754944e-38 else prev
                t0 = 3 * k * u * np.linalg.norm(b - a)
            prev = t1
            seg = [hermite(a, d, t0, t1, t) for t in T]
            res = res[:-1] + seg if res else seg
    elif basis == "smoothbezier":
        # Spans of four every two, from p0 to p2; the walk stops at the
        # span whose fourth point would be the first vertex again.
        for i in range(0, n - 3, 2):
            a, b, c, d = P[i], P[i + 1], P[i + 2], P[i + 3]
            seg = [hermite(a, c, 3 * k * (b - a), 3 * k * (d - c), t) for t in T]
            res = res[:-1] + seg if res else seg
    elif basis == "degree2":
        for i in range(0, n - 2, 2):
            a, b, c = P[i], P[i + 1], P[i + 2]
            seg = [(1 - t) ** 2 * a + 2 * t * (1 - t) * b + t * t * c for t in T]
            res = res[:-1] + seg if res else seg
    elif basis == "linear":
        for i in range(n - 1):
            seg = [(1 - t) * P[i] + t * P[i + 1] for t in T]
            res = res[:-1] + seg if res else seg
    for i, p in enumerate(res):
        out.append("%s %d %.9g %.9g %.9g" % (rid, i, p[0], p[1], p[2]))


def hermite(p0, p1, t0, t1, t):
    H = np.array([[2, -2, 1, 1], [-3, 3, -2, -1], [0, 0, 1, 0], [1, 0, 0, 0]], float)
    return np.array([t ** 3, t ** 2, t, 1.0]) @ H @ np.array([p0, p1, t0, t1])


def even(rid, step, count, pts, out):
    line = LineString(pts)
    for i in range(count):
        p = line.interpolate(i * step)
        out.append("%s %d %.9g %.9g" % (rid, i, p.x, p.y))


def main():
    lines = open(sys.argv[1]).read().split("\n")
    out = []
    i = 0
    while i < len(lines):
        w = lines[i].split()
        i += 1
        if not w:
            continue
        if w[0] == "patch":
            rid = w[1]
            basis, rows, cols, wu, wv, cu, cv, du, dv = map(int, w[2:11])
            net = [list(map(float, lines[i + j].split())) for j in range(rows * cols)]
            i += rows * cols
            patch(rid, basis, rows, cols, wu, wv, cu, cv, du, dv, net, out)
        elif w[0] == "spline":
            rid, basis, S, k, n = w[1], w[2], int(w[3]), float(w[4]), int(w[5])
            closed = len(w) > 6 and w[6] == "1"
            pts = [list(map(float, lines[i + j].split())) for j in range(n)]
            i += n
            spline(rid, basis, S, k, pts, out, closed)
        elif w[0] == "even":
            rid, step, count, n = w[1], float(w[2]), int(w[3]), int(w[4])
            pts = [list(map(float, lines[i + j].split())) for j in range(n)]
            i += n
            even(rid, step, count, pts, out)
    open(sys.argv[2], "w").write("\n".join(out) + "\n")


main()
