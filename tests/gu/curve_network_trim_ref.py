#!/usr/bin/python3
"""Areas a circle trim keeps of the unit square, with shapely.

Input: "circle cx cy r n" (a regular n-gon through the circle, the same
samples the test writes). Output: "inside A" and "outside A", the kept
fractions of the unit square when the n-gon keeps its inside or cuts a
hole.
"""
import math
import sys

from shapely.geometry import Polygon, box

for line in open(sys.argv[1]):
    w = line.split()
    if not w or w[0] != "circle":
        continue
    cx, cy, r = map(float, w[1:4])
    n = int(w[4])
    ring = Polygon([(cx + r * math.cos(2 * math.pi * i / n),
                     cy + r * math.sin(2 * math.pi * i / n)) for i in range(n)])
    square = box(0, 0, 1, 1)
    print("inside %.9f" % (square.intersection(ring).area / square.area))
    print("outside %.9f" % (square.difference(ring).area / square.area))
