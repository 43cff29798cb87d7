#!/usr/bin/python3
"""Seed fills of random grids by scikit-image's flood fill (4-connected).

Input lines: "grid W H SEEDROW SEEDCOL VALUE" then H lines of W cell
values. Output: per grid one line of the filled cells, row by row."""
import sys

import numpy as np
from skimage.segmentation import flood_fill

lines = open(sys.argv[1]).read().split("\n")
i = 0
out = []
while i < len(lines):
    w = lines[i].split()
    i += 1
    if not w or w[0] != "grid":
        continue
    width, height, r, c, value = map(int, w[1:])
    g = np.array([[int(v) for v in lines[i + k].split()] for k in range(height)],
                 dtype=np.int32)
    i += height
    if value != 0 and 0 <= r < height and 0 <= c < width and g[r, c] == 0:
        g = flood_fill(g, (r, c), value, connectivity=1)
    out.append(" ".join(str(v) for v in g.ravel()))
print("\n".join(out))
