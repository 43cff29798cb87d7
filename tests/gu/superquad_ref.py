#!/usr/bin/python3
"""Reference for the super-quadric generator's mesh positions.

argv[1]: one case a line: "id rows cols expxy expz sx sy sz tx ty tz"
(the transform is a scale by (sx, sy, sz) followed by a move by (tx, ty, tz)).
Output: "id row col x y z" for every vertex of the rows x cols mesh.
"""
import math
import sys

import numpy as np


def spow(x, e):
    # sign(x) |x|^e, 0 counting as positive
    return -((-x) ** e) if x < 0 else x ** e


def main():
    out = []
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        rid = w[0]
        rows, cols = max(int(w[1]), 2), max(int(w[2]), 2)
        exy, ez = float(w[3]), float(w[4])
        scale = np.array(list(map(float, w[5:8])))
        move = np.array(list(map(float, w[8:11])))
        for i in range(rows):
            phi = math.pi / 2 - i * math.pi / (rows - 1)
            cz = 0.0 if i in (0, rows - 1) else spow(math.cos(phi), ez)
            z = spow(math.sin(phi), ez)
            for j in range(cols):
                theta = -math.pi + j * 2 * math.pi / cols
                p = np.array([cz * spow(math.cos(theta), exy),
                              cz * spow(math.sin(theta), exy), z])
                p = p * scale + move
                out.append("%s %d %d %.9g %.9g %.9g" % (rid, i, j, p[0], p[1], p[2]))
    print("\n".join(out))


main()
