#!/usr/bin/python3
# Clips the samples of a closed trim polygon to the domain rectangle. The
# samples are d + 1 even steps along every edge (the closing edge too), in
# order; the open polyline through them is clipped to the box. Input line
# 1: "d umin umax vmin vmax"; then one "u v" corner a line. Prints each
# clipped piece as one line of "u v" pairs.
import sys

import numpy as np
from shapely.geometry import LineString, box

with open(sys.argv[1]) as f:
    d, u0, u1, v0, v1 = f.readline().split()
    d = int(d)
    corners = np.loadtxt(f, ndmin=2)

n = len(corners)
samples = []
for i in range(n):
    a, b = corners[i], corners[(i + 1) % n]
    for j in range(d + 1):
        samples.append(a + (b - a) * j / (d + 1))
clipped = LineString(samples).intersection(box(float(u0), float(v0), float(u1), float(v1)))
pieces = getattr(clipped, "geoms", [clipped])
for piece in pieces:
    print(" ".join("%.9g %.9g" % (x, y) for x, y in piece.coords))
