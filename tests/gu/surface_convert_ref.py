#!/usr/bin/python3
# References for the spline surface conversions, written from their
# definitions.
#
#   counts: reads "spansU spansV lodU lodV divisions wrapV" lines and prints
#           "columns rows": samples per span are 1 + trunc(12 f lod) with
#           f = 1 up to 49 knot-grid nodes and 49 / nodes above, or
#           divisions + 1; an open direction adds its last sample.
#   area:   reads polygons ("n x0 y0 ... " per line) and prints the area of
#           their union and the sum of their areas (shapely), so that
#           overlaps show as a difference.
import sys


def counts(lines):
    for line in lines:
        f = line.split()
        if not f:
            continue
        su, sv, lu, lv, div, wrapv = int(f[0]), int(f[1]), float(f[2]), float(f[3]), int(f[4]), int(f[5])
        nodes = (su + 1) * (sv + 1)
        fac = 1.0 if nodes <= 49 else 49.0 / nodes
        if div:
            pu, pv = int(lu) + 1, int(lv) + 1
        else:
            pu, pv = 1 + int(12 * fac * lu), 1 + int(12 * fac * lv)
        print(su * pu + 1, sv * pv + (0 if wrapv else 1))


def area(lines):
    from shapely.geometry import Polygon
    from shapely.ops import unary_union
    polys = []
    for line in lines:
        f = [float(x) for x in line.split()]
        if not f:
            continue
        n = int(f[0])
        pts = [(f[1 + 2 * i], f[2 + 2 * i]) for i in range(n)]
        if n >= 3:
            polys.append(Polygon(pts).buffer(0))
    total = sum(p.area for p in polys)
    print("%.9f %.9f" % (unary_union(polys).area, total))


if __name__ == "__main__":
    lines = open(sys.argv[2]).read().splitlines()
    {"counts": counts, "area": area}[sys.argv[1]](lines)
