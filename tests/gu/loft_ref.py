"""Reference for the loft tests: the triangles read from a file (one per
line, nine numbers, z ignored) must tile the annulus between two squares.
Prints the sum of the triangle areas, the area of their union and the
annulus area from shapely, then exits 1 when any of them differ by more
than 1e-6."""
import sys

from shapely.geometry import Polygon
from shapely.ops import unary_union


def main():
    tris = []
    with open(sys.argv[1]) as f:
        for line in f:
            v = [float(x) for x in line.split()]
            if len(v) == 9:
                tris.append(Polygon([(v[0], v[1]), (v[3], v[4]), (v[6], v[7])]))
    outer, inner = float(sys.argv[2]), float(sys.argv[3])
    square = lambda s: [(-s, -s), (s, -s), (s, s), (-s, s)]
    annulus = Polygon(square(outer), [square(inner)]).area
    total = sum(t.area for t in tris)
    union = unary_union(tris).area
    print(f"{total:.9f} {union:.9f} {annulus:.9f}")
    ok = abs(total - annulus) < 1e-6 and abs(union - annulus) < 1e-6
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
