#!/usr/bin/python3
"""Reference distances for the project and profile operators' tests.

Input (file named by argv[1]), one record per line:
  outline x0 y0 x1 y1 ...            the closed outline of the projected
                                     face, seen along z
  plane ox oy oz ux uy uz vx vy vz u0 u1 v0 v1
                                     an affine surface P(u, v) = O +
                                     (u - u0) / (u1 - u0) U + (v - v0) /
                                     (v1 - v0) V
  pt ID x y z                        a point of an extracted face
  uv ID u v                          a profile point

Output, one line per point:
  pt ID dxy dplane                   the point's x, y distance to the
                                     outline (shapely) and its distance to
                                     the plane
  uv ID dxy                          the same x, y distance of P(u, v)
"""
import sys

import numpy as np
from shapely.geometry import LinearRing, Point


def main():
    ring = None
    plane = None
    out = []
    with open(sys.argv[1]) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "outline":
                xy = np.array([float(x) for x in w[1:]]).reshape(-1, 2)
                ring = LinearRing(xy)
            elif w[0] == "plane":
                v = [float(x) for x in w[1:]]
                plane = (np.array(v[0:3]), np.array(v[3:6]), np.array(v[6:9]), v[9:13])
            elif w[0] == "pt":
                p = np.array([float(x) for x in w[2:5]])
                o, u, vv, _ = plane
                n = np.cross(u, vv)
                n /= np.linalg.norm(n)
                out.append("pt %s %.9g %.9g" % (w[1], ring.distance(Point(p[0], p[1])),
                                                abs((p - o) @ n)))
            elif w[0] == "uv":
                o, u, vv, (u0, u1, v0, v1) = plane
                a, b = float(w[2]), float(w[3])
                p = o + (a - u0) / (u1 - u0) * u + (b - v0) / (v1 - v0) * vv
                out.append("uv %s %.9g" % (w[1], ring.distance(Point(p[0], p[1]))))
    print("\n".join(out))


if __name__ == "__main__":
    main()
