#!/usr/bin/python3
"""References of the hole, triangle strip and wireframe operator tests.

Input (argv[1]): cases, each "case NAME KIND" followed by its lines.
  holes:  "outer x y ...", "hole x y ..."      -> NAME area (shapely)
  strips: "center x y z", "strip x y z ...", "face x y z ..."
                                               -> NAME area inward faces
          (the strips' triangles, the one at vertex k turned for even k,
          degenerate ones skipped; inward counts those whose normal points
          towards the centre; faces is the area of the input's convex
          faces)
  edges:  "poly i j k ..." closed polygons       -> NAME edges points
          (distinct undirected edges and distinct points, numpy)
"""
import sys

import numpy as np
from shapely.geometry import Polygon


def floats(words):
    return [float(w) for w in words]


def main():
    cases = []
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        if w[0] == "case":
            cases.append((w[1], w[2], []))
        else:
            cases[-1][2].append(w)
    for name, kind, lines in cases:
        if kind == "holes":
            outer, holes = None, []
            for w in lines:
                v = floats(w[1:])
                ring = list(zip(v[0::2], v[1::2]))
                if w[0] == "outer":
                    outer = ring
                else:
                    holes.append(ring)
            print(name, "%.12g" % Polygon(outer, holes).area)
        elif kind == "strips":
            centre = None
            area, inward, faces = 0.0, 0, 0.0
            for w in lines:
                v = np.array(floats(w[1:]))
                if w[0] == "center":
                    centre = v
                    continue
                if w[0] == "face":
                    f = v.reshape(-1, 3)
                    for k in range(1, len(f) - 1):
                        faces += 0.5 * np.linalg.norm(np.cross(f[k] - f[0], f[k + 1] - f[0]))
                    continue
                pts = v.reshape(-1, 3)
                for k in range(len(pts) - 2):
                    a, b, c = pts[k], pts[k + 1], pts[k + 2]
                    if k % 2 == 0:
                        b, c = c, b
                    n = np.cross(b - a, c - a)
                    if np.linalg.norm(n) < 1e-12:
                        continue
                    area += 0.5 * np.linalg.norm(n)
                    # Face normals: (0,0,0), (1,0,0), (0,1,0) faces -z.
                    n = -n
                    if np.dot(n, (a + b + c) / 3 - centre) < 0:
                        inward += 1
            print(name, "%.9g" % area, inward, "%.9g" % faces)
        elif kind == "edges":
            edges, points = set(), set()
            for w in lines:
                idx = np.array([int(x) for x in w[1:]])
                nxt = np.roll(idx, -1)
                for a, b in zip(idx, nxt):
                    edges.add((min(a, b), max(a, b)))
                points.update(idx.tolist())
            print(name, len(edges), len(points))


if __name__ == "__main__":
    main()
