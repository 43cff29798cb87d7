"""Expected values of the geometry expression functions.

Reads the test's geometry (points with their float and integer attribute,
polygons of the first operator by point numbers, polygons of the second by
positions, the point count of a large cloud) and prints "key value" lines:
interpolated and averaged attributes and bounds with numpy, distances in the
plane with shapely, and the member list of the large cloud by the list's
rule (" %d" appended while the text is below 8160 characters, leading blank
dropped).
"""
import sys

import numpy as np
from shapely.geometry import Point, Polygon

pts, w1, ids, polys_a, polys_b, big = [], [], [], [], [], 0
for line in open(sys.argv[1]):
    f = line.split()
    if not f:
        continue
    if f[0] == "pa":
        pts.append([float(v) for v in f[1:4]])
        w1.append(float(f[4]))
        ids.append(int(f[5]))
    elif f[0] == "polya":
        polys_a.append([int(v) for v in f[1:]])
    elif f[0] == "polyb":
        v = [float(x) for x in f[1:]]
        polys_b.append([(v[i], v[i + 1]) for i in range(0, len(v), 3)])
    elif f[0] == "big":
        big = int(f[1])

P = np.array(pts, dtype=np.float64)
out = {}
out["point_2_5_x"] = 0.5 * P[2, 0] + 0.5 * P[3, 0]
out["point_w1_2_5"] = 0.5 * w1[2] + 0.5 * w1[3]
out["point_last_y"] = P[-1, 1]
out["point_neg_x"] = P[0, 0]
out["pointavg_x"] = P[:, 0].mean()
out["pointavg_id"] = float(np.mean(ids))
# Every point is used by a polygon: the primitives' box is the points' box.
lo, hi = P.min(axis=0), P.max(axis=0)
out["bbox_xmin"], out["bbox_xmax"], out["bbox_zmax"] = lo[0], hi[0], hi[2]
out["centroid_x"] = 0.5 * (lo[0] + hi[0])
out["mean_x"] = P[:, 0].mean()
out["prim1_bary_x"] = P[polys_a[1], 0].mean()
out["vertex1_0_x"] = P[polys_a[1][0], 0]

query = Point(P[4, 0], P[4, 1])
shapes_b = [Polygon(p) for p in polys_b]
out["mindist_all"] = min(s.distance(query) for s in shapes_b)
out["mindist_prim0"] = shapes_b[0].distance(query)
out["mindist_point0"] = min(s.distance(Point(P[0, 0], P[0, 1])) for s in shapes_b)
out["primdist_0_1"] = Polygon(P[polys_a[0], :2]).distance(shapes_b[1])
# A closed polygon of n vertices is parametrised by vertex index: u = 1
# is its first vertex again, u = 0.5 its vertex n / 2.
quad = P[polys_a[0]]
out["uvdist_half"] = float(np.linalg.norm(quad[len(quad) // 2] - quad[0]))

text = ""
for i in range(big):
    if len(text) >= 8160:
        break
    text += " %d" % i
text = text[1:]
out["pointlist_big_len"] = len(text)
out["pointlist_big_last"] = int(text.split()[-1])

for k, v in out.items():
    print(k, repr(float(v)))
