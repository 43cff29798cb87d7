#!/usr/bin/python3
"""Reference for the rails: a cross-section polygon placed between two rails.

Input file: cases, each a line
    "nA nB nX v1 v2 scale roll stretch usedir dx dy dz fix [closed]"
(closed: both rails are closed polygons, 0 when left out) then nA lines "x y z" (rail A), nB lines (rail B) and nX lines (the one
cross-section polygon). Output: per case and per rail point i (over the
shorter rail) one line with the nX placed points, x y z each.

The placement, written out with numpy from the description of the rails:
section frame from the connection vertices (or (1,0,0) and (-1,0,0)),
rail normals from the ruled quads (a_j, a_j+1, b_j+1, b_j) averaged
between neighbours (closed rails also give the quad from the last points
back to the first, and the first normal is averaged with that last quad's),
then per point: translate by -centre, roll about the
section axis, scale along the section up, scale (or stretch along the
axis) by h / half span, turn (axis, up) onto (X, Y), move to the middle.
Points are row vectors, each step applied after the previous one.
"""
import sys

import numpy as np


def unit(v):
    n = np.linalg.norm(v)
    return v / n if n > 0 else v


def newell(poly):
    n = np.zeros(3)
    for k in range(len(poly)):
        a, b = poly[k], poly[(k + 1) % len(poly)]
        n += [(a[2] + b[2]) * (b[1] - a[1]),
              (a[0] + b[0]) * (b[2] - a[2]),
              (a[1] + b[1]) * (b[0] - a[0])]
    return unit(n)


def rotation(axis, angle):
    # Row-vector rotation matrix: p @ R turns p by angle about axis.
    x, y, z = unit(axis)
    c, s = np.cos(angle), np.sin(angle)
    k = np.array([[0, -z, y], [z, 0, -x], [-y, x, 0]])
    col = np.eye(3) * c + s * k + (1 - c) * np.outer([x, y, z], [x, y, z])
    return col.T


def along(axis, factor):
    n = unit(axis)
    return np.eye(3) + (factor - 1) * np.outer(n, n)


def place(a, b, xs, v1, v2, scale, roll, stretch, usedir, d, fix, closed=0):
    p1 = xs[v1] if v1 >= 0 else np.array([1.0, 0, 0])
    p2 = xs[v2] if v2 >= 0 else np.array([-1.0, 0, 0])
    centre = (p1 + p2) / 2
    dd = p1 - centre
    if np.linalg.norm(dd) <= 1e-5:
        axis, half = np.array([1.0, 0, 0]), 1.0
    else:
        axis, half = unit(dd), np.linalg.norm(dd)
    up = np.cross([0, 0, 1.0], axis)
    up = np.array([0, 1.0, 0]) if np.linalg.norm(up) < 1e-5 else unit(up)
    n = min(len(a), len(b))
    if not usedir:
        quads = n if closed else n - 1
        v = [newell([a[j], a[(j + 1) % n], b[(j + 1) % n], b[j]]) for j in range(quads)]
        normals = [v[0]]
        for j in range(1, quads):
            m = (v[j] + v[j - 1]) / 2
            if fix and np.dot(m, normals[-1]) < 0:
                m = -m
            normals.append(m)
        if closed:
            normals[0] = (normals[0] + v[-1]) / 2
        else:
            normals.append(v[-1])
    rows = []
    for i in range(n):
        mid = (a[i] + b[i]) / 2
        h = np.linalg.norm(a[i] - mid)
        x = np.array([1.0, 0, 0]) if h <= 1e-5 else (a[i] - mid) / h
        u = np.array(d) if usedir else normals[i]
        y = u - x * np.dot(u, x)
        y = np.array([0, 1.0, 0]) if np.dot(y, y) <= 1e-5 else unit(y)
        s = h / half
        m = rotation(axis, np.radians(roll)) @ along(up, scale)
        m = m @ (along(axis, s) if stretch else np.eye(3) * s)
        f1 = np.column_stack([axis, up, unit(np.cross(axis, up))])
        f2 = np.vstack([x, y, unit(np.cross(x, y))])
        m = m @ f1 @ f2
        rows.append(((xs - centre) @ m + mid).ravel())
    return rows


def main(path):
    with open(path) as f:
        lines = [l.split() for l in f if l.strip()]
    i = 0
    while i < len(lines):
        h = lines[i]
        na, nb, nx, v1, v2 = (int(t) for t in h[:5])
        scale, roll = float(h[5]), float(h[6])
        stretch, usedir = int(h[7]), int(h[8])
        d = [float(t) for t in h[9:12]]
        fix = int(h[12])
        closed = int(h[13]) if len(h) > 13 else 0
        i += 1
        pts = np.array([[float(t) for t in l] for l in lines[i:i + na + nb + nx]])
        i += na + nb + nx
        a, b, xs = pts[:na], pts[na:na + nb], pts[na + nb:]
        for row in place(a, b, xs, v1, v2, scale, roll, stretch, usedir, d, fix, closed):
            print(" ".join("%.9g" % v for v in row))


if __name__ == "__main__":
    main(sys.argv[1])
