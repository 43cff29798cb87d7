#!/usr/bin/python3
"""Compares drawn triangles with the kept part of a trimmed unit domain.

Input lines: "loop u v u v ..." (a closed counter-clockwise trim loop, the
kept region), then "tri u0 v0 u1 v1 u2 v2" per drawn triangle. Output:
"kept AREA" (the loop's polygon clipped to the unit square), "drawn AREA"
(the union of the triangles), "sum AREA" (their summed areas: equal to the
union when none overlap) and "outside AREA" (the symmetric difference of
the union and the kept region).
"""
import sys

from shapely.geometry import Polygon, box
from shapely.ops import unary_union


def main():
    loop, tris = None, []
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        v = [float(x) for x in w[1:]]
        pts = list(zip(v[0::2], v[1::2]))
        if w[0] == "loop":
            loop = Polygon(pts)
        elif w[0] == "tri":
            tris.append(Polygon(pts))
    kept = loop.intersection(box(0, 0, 1, 1))
    drawn = unary_union([t for t in tris if t.area > 0])
    print("kept %.9g" % kept.area)
    print("drawn %.9g" % drawn.area)
    print("sum %.9g" % sum(t.area for t in tris))
    print("outside %.9g" % drawn.symmetric_difference(kept).area)


if __name__ == "__main__":
    main()
