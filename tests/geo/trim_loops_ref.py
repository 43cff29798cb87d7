#!/usr/bin/python3
"""Reference for trim loop trees, from shapely: reads closed loops sampled
densely ("loop x0 y0 x1 y1 ...") and query points ("point x y"). The
loops are applied in file order: a counter-clockwise loop adds its inside
to the kept area, a clockwise loop cuts its inside away (so an island
listed after the hole it sits in is kept). Prints the kept area and, per
point, whether it is kept and whether it lies more than 1e-3 from every
loop."""
import sys

from shapely.geometry import LinearRing, Point, Polygon


def main(path):
    ops, rings, points = [], [], []
    for line in open(path):
        w = line.split()
        if not w:
            continue
        if w[0] == "loop":
            v = [float(x) for x in w[1:]]
            pts = list(zip(v[0::2], v[1::2]))
            ring = LinearRing(pts)
            rings.append(ring)
            poly = Polygon(pts).buffer(0)
            ops.append((ring.is_ccw, poly))
        elif w[0] == "point":
            points.append((float(w[1]), float(w[2])))
    kept = Polygon()
    for add, poly in ops:
        kept = kept.union(poly) if add else kept.difference(poly)
    print("area %.9f" % kept.area)
    for x, y in points:
        p = Point(x, y)
        far = all(r.distance(p) > 1e-3 for r in rings)
        print("in %d %d" % (1 if kept.contains(p) else 0, 1 if far else 0))


if __name__ == "__main__":
    main(sys.argv[1])
