#!/usr/bin/python3
"""Reference point normals and polygon areas for the facet and divide tests.

Reads "point x y z" lines and "poly i j k ..." lines (point indices). Prints
one "normal i nx ny nz" line per point: the sum of the unit normals of the
polygons using the point, made unit length, where a polygon's normal is the
negated Newell normal (the system's winding: the triangle (0,0,0), (1,0,0),
(0,1,0) faces -z); and one "area k a convex" line per polygon, with the area
from shapely for polygons in a plane z = const (numpy's Newell area
otherwise) and convex 1 when the polygon equals its convex hull (in its
plane, through shapely). Ends with "total A".
"""
import sys

import numpy as np
from shapely.geometry import Polygon


def newell(P):
    n = np.zeros(3)
    for i in range(len(P)):
        a, b = P[i], P[(i + 1) % len(P)]
        n += np.array([(a[1] - b[1]) * (a[2] + b[2]),
                       (a[2] - b[2]) * (a[0] + b[0]),
                       (a[0] - b[0]) * (a[1] + b[1])])
    return n


def planar_coords(P):
    n = newell(P)
    if np.linalg.norm(n) == 0:
        return P[:, :2]
    n = n / np.linalg.norm(n)
    u = np.cross(n, [1.0, 0, 0] if abs(n[0]) < 0.9 else [0, 1.0, 0])
    u /= np.linalg.norm(u)
    v = np.cross(n, u)
    return np.stack([P @ u, P @ v], axis=1)


def main():
    pts, polys = [], []
    with open(sys.argv[1]) as f:
        for line in f:
            w = line.split()
            if w and w[0] == "point":
                pts.append([float(v) for v in w[1:4]])
            elif w and w[0] == "poly":
                polys.append([int(v) for v in w[1:]])
    P = np.array(pts).reshape(-1, 3)
    acc = np.zeros_like(P)
    total = 0.0
    for k, idx in enumerate(polys):
        Q = P[idx]
        n = -newell(Q)
        if np.linalg.norm(n) > 0:
            acc[idx] += n / np.linalg.norm(n)
        flat = np.allclose(Q[:, 2], Q[0, 2])
        shape = Polygon(Q[:, :2] if flat else planar_coords(Q))
        area = shape.area if flat else np.linalg.norm(newell(Q)) / 2
        convex = abs(shape.convex_hull.area - shape.area) < 1e-9 * max(1.0, shape.area)
        total += area
        print("area", k, repr(float(area)), int(convex))
    for i, a in enumerate(acc):
        ln = np.linalg.norm(a)
        a = a / ln if ln > 0 else a
        print("normal", i, *(repr(float(v)) for v in a))
    print("total", repr(total))


if __name__ == "__main__":
    main()
