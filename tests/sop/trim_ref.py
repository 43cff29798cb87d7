#!/usr/bin/python3
"""Kept areas of a trimmed plane, with shapely.

Input lines: "plane xmin ymin xmax ymax" (the untrimmed rectangle) and
"profile x y x y ..." (a closed outline lying on it). Output: "keepout A"
(the rectangle less the outline) and "keepin A" (the outline's inside),
each as a fraction of the rectangle's area.
"""
import sys

from shapely.geometry import Polygon, box

plane = None
outline = None
for line in open(sys.argv[1]):
    w = line.split()
    if not w:
        continue
    if w[0] == "plane":
        plane = box(*map(float, w[1:5]))
    elif w[0] == "profile":
        v = list(map(float, w[1:]))
        outline = Polygon(list(zip(v[0::2], v[1::2])))
whole = plane.area
print("keepout %.9f" % (plane.difference(outline).area / whole))
print("keepin %.9f" % (plane.intersection(outline).area / whole))
