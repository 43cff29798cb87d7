#!/usr/bin/python3
"""Areas of the font operator's polygons with shapely.

Input lines: "<case> x y x y ..." one polygon each. Output: "<case> area"
with the summed areas of the case's polygons, each polygon's ring taken as
it stands (a bridged polygon is one ring running round its outline and,
through the bridge, round its hole) and made valid by shapely's buffer(0)
so that a bridge of zero width adds nothing.
"""
import sys

from shapely.geometry import Polygon


def main(inp, out):
    areas = {}
    with open(inp) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            xy = list(map(float, w[1:]))
            ring = list(zip(xy[0::2], xy[1::2]))
            a = Polygon(ring).buffer(0).area if len(ring) >= 3 else 0.0
            areas[w[0]] = areas.get(w[0], 0.0) + a
    with open(out, 'w') as f:
        for k, v in areas.items():
            f.write('%s %.9g\n' % (k, v))


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
