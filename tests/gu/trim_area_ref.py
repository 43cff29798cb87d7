#!/usr/bin/python3
# Sums the areas of the triangles in a file (u0 v0 u1 v1 u2 v2 per line).
import sys

import numpy as np

t = np.loadtxt(sys.argv[1], ndmin=2)
a = 0.5 * np.abs((t[:, 2] - t[:, 0]) * (t[:, 5] - t[:, 1]) -
                 (t[:, 4] - t[:, 0]) * (t[:, 3] - t[:, 1]))
print("%.9f" % a.sum())
