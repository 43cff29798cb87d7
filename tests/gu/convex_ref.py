#!/usr/bin/python3
"""Checks a convex split with shapely.

Input lines: "poly u v u v ..." (the outline in its projection plane), then
"piece u v u v ..." per piece. Output: "polygon AREA", one line
"piece AREA CONVEX" per piece (CONVEX 1 when the piece equals its convex
hull within 1e-6 of its area), and "union AREA" of the pieces.
"""
import sys

from shapely.geometry import Polygon
from shapely.ops import unary_union


def ring(words):
    v = [float(w) for w in words]
    return list(zip(v[0::2], v[1::2]))


def main():
    outline, pieces = None, []
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        if w[0] == "poly":
            outline = Polygon(ring(w[1:]))
        elif w[0] == "piece":
            pieces.append(Polygon(ring(w[1:])))
    print("polygon %.9g" % outline.area)
    for p in pieces:
        convex = abs(p.convex_hull.area - p.area) <= 1e-6 * max(1.0, p.area)
        print("piece %.9g %d" % (p.area, 1 if convex and p.is_valid else 0))
    print("union %.9g" % unary_union(pieces).area)


if __name__ == "__main__":
    main()
