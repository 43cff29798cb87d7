#!/usr/bin/python3
"""Independent checks of extruded geometry, read from the file named first.

Records:
  mesh ID / p X Y Z ... / f I J K ... / end
      -> "ID volume V closed C oriented O": the enclosed volume by the
         divergence theorem (numpy), whether every edge (by position) is in
         exactly two faces, and whether every directed edge is used once.
  region ID X Y X Y ... [hole X Y X Y ...]
      -> "ID area A": shapely's area of the outline with its holes.
  ring ID X Y X Y ...
      -> "ID ring A valid V": the ring's shoelace area (numpy) and shapely's
         is_valid of it as a polygon.
"""
import sys
from collections import Counter

import numpy as np
from shapely.geometry import Polygon


def mesh_report(ident, pts, faces):
    pts = np.asarray(pts, dtype=float)
    vol = 0.0
    undirected = Counter()
    directed = Counter()
    for f in faces:
        for k in range(1, len(f) - 1):
            a, b, c = pts[f[0]], pts[f[k]], pts[f[k + 1]]
            vol += np.dot(a, np.cross(b, c)) / 6.0
        # Edges are keyed by position: caps may sit on points of their own.
        keys = [tuple(np.round(pts[v], 5) + 0.0) for v in f]
        for k in range(len(f)):
            i, j = keys[k], keys[(k + 1) % len(f)]
            undirected[(min(i, j), max(i, j))] += 1
            directed[(i, j)] += 1
    closed = int(all(v == 2 for v in undirected.values()))
    oriented = int(all(v == 1 for v in directed.values()))
    return "%s volume %.9g closed %d oriented %d" % (ident, vol, closed, oriented)


def pairs(vals):
    return [(vals[i], vals[i + 1]) for i in range(0, len(vals) - 1, 2)]


def main():
    out = []
    lines = open(sys.argv[1]).read().split("\n")
    i = 0
    while i < len(lines):
        w = lines[i].split()
        i += 1
        if not w:
            continue
        if w[0] == "mesh":
            pts, faces = [], []
            while i < len(lines) and lines[i].split()[:1] != ["end"]:
                r = lines[i].split()
                i += 1
                if r[0] == "p":
                    pts.append([float(v) for v in r[1:4]])
                elif r[0] == "f":
                    faces.append([int(v) for v in r[1:]])
            i += 1
            out.append(mesh_report(w[1], pts, faces))
        elif w[0] == "region":
            rest = w[2:]
            holes = []
            if "hole" in rest:
                k = rest.index("hole")
                outer = pairs([float(v) for v in rest[:k]])
                holes.append(pairs([float(v) for v in rest[k + 1:]]))
            else:
                outer = pairs([float(v) for v in rest])
            out.append("%s area %.9g" % (w[1], Polygon(outer, holes).area))
        elif w[0] == "ring":
            xy = np.array(pairs([float(v) for v in w[2:]]))
            x, y = xy[:, 0], xy[:, 1]
            a = 0.5 * abs(np.dot(x, np.roll(y, -1)) - np.dot(y, np.roll(x, -1)))
            out.append("%s ring %.9g valid %d" % (w[1], a, int(Polygon(xy).is_valid)))
    print("\n".join(out))


if __name__ == "__main__":
    main()
