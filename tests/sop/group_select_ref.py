#!/usr/bin/env python3
"""Reference selections of the group and delete operators, written from the
rules of their selection tests and computed with numpy and scipy.

Input (one record a line):
  pt X Y Z                    a point (numbered in order)
  poly I J K ...              a polygon over point numbers (numbered in order)
  case NAME points|prims TEST ARGS...
    box CX CY CZ HX HY HZ     inside the box centre +- half size, bounds in
    sphere CX CY CZ RX RY RZ  inside the ellipsoid (a primitive: all its points)
    facing DX DY DZ ANGLE     normal . unit(d) >= cos(angle degrees); the
                              normal of a face is minus Newell's
    backface GTX GTY GTZ GRX GRY GRZ CTX CTY CTZ
                              faces away from a camera at world CT, seen from
                              an object moved by GT and turned by GR (degrees,
                              x then y then z): normal . (camera - first
                              vertex) <= 0 in the object's space
Output: NAME followed by the selected numbers, ascending.
"""
import sys

import numpy as np
from scipy.spatial.transform import Rotation


def normal(pts):
    """The face normal of the detail's convention: minus Newell's normal
    (faces wound clockwise face the viewer)."""
    n = np.zeros(3)
    m = len(pts)
    for i in range(m):
        a, b = pts[i], pts[(i + 1) % m]
        n[0] += (a[1] - b[1]) * (a[2] + b[2])
        n[1] += (a[2] - b[2]) * (a[0] + b[0])
        n[2] += (a[0] - b[0]) * (a[1] + b[1])
    length = np.linalg.norm(n)
    return -n / length if length > 0 else n


def main():
    points, polys, cases = [], [], []
    with open(sys.argv[1]) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == 'pt':
                points.append([float(v) for v in w[1:4]])
            elif w[0] == 'poly':
                polys.append([int(v) for v in w[1:]])
            elif w[0] == 'case':
                cases.append((w[1], w[2], w[3], [float(v) for v in w[4:]]))
    P = np.array(points, dtype=np.float64)
    out = []
    for name, kind, test, a in cases:
        chosen = []
        if test == 'box':
            c, h = np.array(a[0:3]), np.array(a[3:6])
            lo, hi = c - h, c + h
            if kind == 'points':
                inside = np.all((P >= lo) & (P <= hi), axis=1)
                chosen = list(np.nonzero(inside)[0])
            else:
                for i, poly in enumerate(polys):
                    q = P[poly]
                    if np.all(q.min(axis=0) >= lo) and np.all(q.max(axis=0) <= hi):
                        chosen.append(i)
        elif test == 'sphere':
            c, r = np.array(a[0:3]), np.array(a[3:6])
            inside = np.sum((P - c) ** 2 / r ** 2, axis=1) <= 1.0
            if kind == 'points':
                chosen = list(np.nonzero(inside)[0])
            else:
                chosen = [i for i, poly in enumerate(polys) if np.all(inside[poly])]
        elif test == 'facing':
            d = np.array(a[0:3])
            d = d / np.linalg.norm(d)
            limit = np.cos(np.radians(a[3]))
            chosen = [i for i, poly in enumerate(polys) if normal(P[poly]) @ d >= limit]
        elif test == 'backface':
            gt, gr, ct = np.array(a[0:3]), a[3:6], np.array(a[6:9])
            turn = Rotation.from_euler('xyz', gr, degrees=True)
            camera = turn.inv().apply(ct - gt)
            chosen = [i for i, poly in enumerate(polys)
                      if normal(P[poly]) @ (camera - P[poly[0]]) <= 0.0]
        out.append(name + ''.join(' %d' % i for i in sorted(chosen)))
    print('\n'.join(out))


if __name__ == '__main__':
    main()
