#!/usr/bin/python3
"""Crossings of polylines with a cutter polyline, by shapely.

Reads cases from stdin, one per line:
    name | x y z, x y z, ... [closed] | x y z, x y z, ...
(the face, then the cutter; z is ignored, the test geometry lies in z = 0)
and prints, per case, "name count x y x y ..." with the crossing points
sorted along the face.
"""
import sys

from shapely.geometry import LineString, LinearRing


def parse(points):
    closed = points.strip().endswith("closed")
    if closed:
        points = points.strip()[: -len("closed")]
    pts = [tuple(float(v) for v in p.split()[:2]) for p in points.split(",") if p.strip()]
    return pts, closed


for line in sys.stdin:
    if not line.strip():
        continue
    name, face, cutter = (s.strip() for s in line.split("|"))
    fpts, fclosed = parse(face)
    cpts, _ = parse(cutter)
    f = LinearRing(fpts) if fclosed else LineString(fpts)
    c = LineString(cpts)
    hit = f.intersection(c)
    pts = []
    if hit.is_empty:
        pass
    elif hit.geom_type == "Point":
        pts = [hit]
    else:
        pts = [g for g in hit.geoms if g.geom_type == "Point"]
    pts.sort(key=lambda p: f.project(p))
    print(name, len(pts), " ".join("%.9g %.9g" % (p.x, p.y) for p in pts))
