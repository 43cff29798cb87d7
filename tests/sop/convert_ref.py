#!/usr/bin/env python3
"""Geometric checks of converted primitives, with numpy and shapely.

Reads the file named first: lines "poly NAME x y z x y z ..." (the vertices
of one polygon) and "center NAME cx cy cz". Writes to the file named second
one line per NAME: "NAME polygons P minradius R0 maxradius R1 area A",
where the radii are the distances of every vertex from the NAME's centre
(numpy) and A sums the polygons' areas, each measured by shapely in the
plane that drops the axis along which the polygon spreads least.
"""
import sys
from collections import defaultdict

import numpy as np
from shapely.geometry import Polygon


def planar_area(v):
    spread = v.max(axis=0) - v.min(axis=0)
    keep = [k for k in range(3) if k != int(np.argmin(spread))]
    if len(v) < 3:
        return 0.0
    return Polygon(v[:, keep]).area


def main():
    polys = defaultdict(list)
    centers = {}
    with open(sys.argv[1]) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == 'poly':
                polys[w[1]].append(np.array(w[2:], dtype=float).reshape(-1, 3))
            elif w[0] == 'center':
                centers[w[1]] = np.array(w[2:5], dtype=float)
    out = []
    for name, ps in polys.items():
        c = centers.get(name, np.zeros(3))
        radii = np.concatenate([np.linalg.norm(p - c, axis=1) for p in ps])
        area = sum(planar_area(p) for p in ps)
        out.append('%s polygons %d minradius %.9g maxradius %.9g area %.9g' %
                   (name, len(ps), radii.min(), radii.max(), area))
    with open(sys.argv[2], 'w') as f:
        f.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
