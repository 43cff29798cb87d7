#!/usr/bin/python3
# What a click box meets on a triangle mesh seen from +z under a 2-D camera
# whose units are pixels: the mesh's edges (rows, columns and each cell's
# diagonal from (r, c) to (r + 1, c + 1)) and whether its lines or its
# filled triangles reach the box, decided with shapely.
# Input: "rows cols", "x0 y0 x1 y1" (the box), then rows * cols points
# "x y" row by row. Prints "edge i j" (grid point indexes, i < j) for
# every edge meeting the box, then "lines 0|1" and "fill 0|1".
import sys

from shapely.geometry import LineString, Polygon, box

with open(sys.argv[1]) as f:
    rows, cols = (int(v) for v in f.readline().split())
    area = box(*(float(v) for v in f.readline().split()))
    pts = [tuple(float(v) for v in line.split()) for line in f if line.strip()]

idx = lambda r, c: r * cols + c
edges = []
for r in range(rows):
    for c in range(cols):
        if c + 1 < cols:
            edges.append((idx(r, c), idx(r, c + 1)))
        if r + 1 < rows:
            edges.append((idx(r, c), idx(r + 1, c)))
        if r + 1 < rows and c + 1 < cols:
            edges.append((idx(r, c), idx(r + 1, c + 1)))
met = sorted({tuple(sorted(e)) for e in edges if LineString([pts[e[0]], pts[e[1]]]).intersects(area)})
for a, b in met:
    print("edge", a, b)
print("lines", int(bool(met)))
fill = any(
    Polygon([pts[idx(r, c)], pts[idx(r, c + 1)], pts[idx(r + 1, c + 1)], pts[idx(r + 1, c)]]).intersects(area)
    for r in range(rows - 1) for c in range(cols - 1))
print("fill", int(fill))
