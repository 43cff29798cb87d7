#!/usr/bin/python3
"""Boolean reference on convex polyhedra: pairs of random convex hulls whose
union, intersection and differences have volumes known exactly.

Usage: boolean_ref.py <cases> <seed>
For each case, A is the hull of 40 random points in a unit ball and B the
hull of 30 points in a ball of radius 0.8 about a random centre at distance
0.3 to 1.2 (so most pairs overlap); coordinates are rounded to float32
before the hulls are taken. Output per case:
  A <point count> <triangle count>
  <x y z> per point
  <i j k> per triangle, counter-clockwise seen from outside
  B ... (the same)
  volumes <volume A> <volume B> <volume of the intersection>
The intersection volume comes from scipy's half-space intersection of the
two hulls' facet planes (0 when they do not overlap).
"""
import sys

import numpy as np
from scipy.optimize import linprog
from scipy.spatial import ConvexHull, HalfspaceIntersection


def ball_points(rng, n, radius, centre):
    v = rng.normal(size=(n, 3))
    v /= np.linalg.norm(v, axis=1)[:, None]
    r = radius * rng.uniform(0.6, 1.0, size=n) ** (1 / 3)
    return (centre + v * r[:, None]).astype(np.float32).astype(np.float64)


def emit(tag, hull):
    pts = hull.points[hull.vertices]
    index = {int(v): k for k, v in enumerate(hull.vertices)}
    tris = []
    for simplex, eq in zip(hull.simplices, hull.equations):
        a, b, c = (hull.points[i] for i in simplex)
        if np.cross(b - a, c - a) @ eq[:3] < 0:
            simplex = simplex[[0, 2, 1]]
        tris.append([index[int(i)] for i in simplex])
    print(tag, len(pts), len(tris))
    for p in pts:
        print("%.9g %.9g %.9g" % tuple(p))
    for t in tris:
        print("%d %d %d" % tuple(t))


def intersection_volume(ha, hb):
    eqs = np.vstack([ha.equations, hb.equations])
    # The deepest point of the intersection (Chebyshev centre).
    norms = np.linalg.norm(eqs[:, :3], axis=1)
    res = linprog(np.array([0, 0, 0, -1.0]), A_ub=np.hstack([eqs[:, :3], norms[:, None]]),
                  b_ub=-eqs[:, 3], bounds=[(None, None)] * 3 + [(0, None)])
    if not res.success or res.x[3] < 1e-6:
        return 0.0
    hs = HalfspaceIntersection(eqs, res.x[:3])
    return ConvexHull(hs.intersections).volume


def main():
    cases, seed = int(sys.argv[1]), int(sys.argv[2])
    rng = np.random.default_rng(seed)
    for _ in range(cases):
        a = ConvexHull(ball_points(rng, 40, 1.0, np.zeros(3)))
        direction = rng.normal(size=3)
        direction /= np.linalg.norm(direction)
        centre = direction * rng.uniform(0.3, 1.2)
        b = ConvexHull(ball_points(rng, 30, 0.8, centre))
        emit("A", a)
        emit("B", b)
        print("volumes %.12g %.12g %.12g" % (a.volume, b.volume, intersection_volume(a, b)))


if __name__ == "__main__":
    main()
