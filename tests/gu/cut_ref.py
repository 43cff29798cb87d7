#!/usr/bin/python3
"""Plane-cut reference: each planar polygon (an outline and its holes) is
split by the plane n . p + d = 0 with shapely, in the polygon's own plane.

Input file, one or more cases:
  plane nx ny nz d  (starts a case)
  poly k            (k loops follow: the outline first, then holes)
  loop m x y z ...  (m points)
Output, one line per piece:
  piece <case index> <side> <area> <point count> x y z ...
side is 1 when the sum of n . p + d over the piece's points is positive,
-1 otherwise; area is the piece's area in 3D (holes taken out); the points
are the distinct corners of the outline and the holes.
"""
import sys

import numpy as np
from shapely.geometry import Polygon
from shapely.geometry.polygon import orient


def pieces_of(geom):
    if geom.is_empty:
        return []
    if geom.geom_type == "Polygon":
        return [geom]
    if hasattr(geom, "geoms"):
        out = []
        for g in geom.geoms:
            out += pieces_of(g)
        return out
    return []


def main(path):
    cases = []
    with open(path) as f:
        words = f.read().split()
    i = 0
    while i < len(words):
        w = words[i]
        if w == "plane":
            cases.append(([float(x) for x in words[i + 1:i + 5]], []))
            i += 5
        elif w == "poly":
            cases[-1][1].append([])
            i += 2
        elif w == "loop":
            m = int(words[i + 1])
            pts = np.array([float(x) for x in words[i + 2:i + 2 + 3 * m]]).reshape(m, 3)
            cases[-1][1][-1].append(pts)
            i += 2 + 3 * m
        else:
            raise SystemExit("bad word " + w)
    for index, (plane, polys) in enumerate(cases):
        for loops in polys:
            cut(index, np.array(plane[:3]), plane[3], loops)


def cut(index, n, d, loops):
    shell = loops[0]
    # The polygon's normal by Newell's sums, and the axis it drops.
    nf = np.zeros(3)
    for k in range(len(shell)):
        a, b = shell[k], shell[(k + 1) % len(shell)]
        nf += np.cross(a, b)
    nf /= np.linalg.norm(nf)
    drop = int(np.argmax(np.abs(nf)))
    axes = [a for a in range(3) if a != drop]
    c = nf @ shell[0]

    def lift(u, v):
        p = np.zeros(3)
        p[axes[0]], p[axes[1]] = u, v
        p[drop] = (c - nf[axes[0]] * u - nf[axes[1]] * v) / nf[drop]
        return p

    # The plane's value is affine in (u, v): s = A u + B v + C.
    s0 = n @ lift(0, 0) + d
    A = n @ lift(1, 0) + d - s0
    B = n @ lift(0, 1) + d - s0
    poly = Polygon([(p[axes[0]], p[axes[1]]) for p in shell],
                   [[(p[axes[0]], p[axes[1]]) for p in h] for h in loops[1:]])
    if A * A + B * B < 1e-18:
        halves = [poly]
    else:
        m = np.array([A, B]) / np.hypot(A, B)
        t = np.array([-m[1], m[0]])
        p0 = -s0 * np.array([A, B]) / (A * A + B * B)
        R = 1e4
        up = Polygon([p0 + R * t, p0 + R * t + R * m, p0 - R * t + R * m, p0 - R * t])
        down = Polygon([p0 + R * t, p0 - R * t, p0 - R * t - R * m, p0 + R * t - R * m])
        halves = pieces_of(poly.intersection(up)) + pieces_of(poly.intersection(down))
    scale = abs(nf[drop])
    for pc in halves:
        pc = orient(pc)
        rings = [list(pc.exterior.coords)[:-1]] + [list(r.coords)[:-1] for r in pc.interiors]
        pts = []
        for ring in rings:
            for (u, v) in ring:
                q = lift(u, v)
                if not any(np.linalg.norm(q - r) < 1e-7 for r in pts):
                    pts.append(q)
        ssum = sum(n @ q + d for q in pts)
        side = 1 if ssum > 1e-5 else -1
        words = ["piece", str(index), str(side), "%.9g" % (pc.area / scale), str(len(pts))]
        for q in pts:
            words += ["%.9g" % x for x in q]
        print(" ".join(words))


if __name__ == "__main__":
    main(sys.argv[1])
