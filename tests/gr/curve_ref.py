#!/usr/bin/python3
# Samples a non-rational B-spline curve the way the viewport draws it:
# L + 1 evenly spaced parameters in every distinct knot interval of the
# valid range, then the range's end. Input lines: "order L", the knots,
# then one "x y z" control point a line. Prints one "x y z" a sample.
import sys

import numpy as np
from scipy.interpolate import BSpline

with open(sys.argv[1]) as f:
    order, L = (int(v) for v in f.readline().split())
    knots = np.array([float(v) for v in f.readline().split()])
    cvs = np.loadtxt(f, ndmin=2)

k = order - 1
curve = BSpline(knots, cvs, k)
lo, hi = k, len(knots) - order
params = []
for i in range(lo, hi):
    a, b = knots[i], knots[i + 1]
    if b > a:
        params.extend(a + (b - a) * j / (L + 1) for j in range(L + 1))
params.append(knots[hi])
for p in curve(np.array(params)):
    print("%.9g %.9g %.9g" % tuple(p))
