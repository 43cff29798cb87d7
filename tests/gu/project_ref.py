#!/usr/bin/python3
# Faces cast along a vector onto the parallelogram S(u, v) = O + u A + v B.
# Input lines:
#   plane ox oy oz ax ay az bx by bz     the patch (starts a case)
#   dir dx dy dz                          the projection direction
#   at x y z                              a point of the face
#   circle cx cy cz r                     the face is that circle in its z plane
#   near u v                              a (u, v) point to measure
# Output, in input order:
#   "u v" for every "at": the hit of the line through the point along dir,
#     found by solving O + u A + v B = P + t d for (u, v, t);
#   "dist" for every "near": its distance in (u, v) to the image of the
#     last circle (the same solve on 20,000 points of the circle).
import sys

import numpy as np

O = A = B = d = None
circle_uv = None


def solve(points):
    m = np.column_stack([A, B, -d])
    sol = np.linalg.solve(m, (np.asarray(points) - O).T)
    return sol[:2].T


for line in open(sys.argv[1]):
    f = line.split()
    if not f:
        continue
    v = [float(x) for x in f[1:]]
    if f[0] == "plane":
        O, A, B = np.array(v[0:3]), np.array(v[3:6]), np.array(v[6:9])
        circle_uv = None
    elif f[0] == "dir":
        d = np.array(v)
    elif f[0] == "at":
        uv = solve([v])[0]
        print("%.9g %.9g" % (uv[0], uv[1]))
    elif f[0] == "circle":
        th = np.linspace(0, 2 * np.pi, 20000, endpoint=False)
        pts = np.column_stack([v[0] + v[3] * np.cos(th), v[1] + v[3] * np.sin(th),
                               np.full_like(th, v[2])])
        circle_uv = solve(pts)
    elif f[0] == "near":
        print("%.9g" % np.min(np.hypot(circle_uv[:, 0] - v[0], circle_uv[:, 1] - v[1])))
