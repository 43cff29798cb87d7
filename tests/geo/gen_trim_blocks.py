#!/usr/bin/python3
"""Writes one trim-domain block in the text and in the binary form:
tests/geo/data/trim_circle.gdt and trim_circle.gdb, and the fuzz seeds
fuzz/corpus/gd_load/{text,binary} (a leading byte 0 or 1 picks the form).

The block: the unit square as a closed polygon (region 0), a nine-point
rational quadratic circle of radius 0.25 about (0.5, 0.5) named backwards
(region 1, a hole), and an open cubic Bezier curve without a region.
Written independently of the reader, from the stored form alone."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

s = math.sqrt(0.5)
square = [(0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]
unit = [(1, 0, 1), (1, 1, s), (0, 1, 1), (-1, 1, s), (-1, 0, 1),
        (-1, -1, s), (0, -1, 1), (1, -1, s), (1, 0, 1)]
circle = [(0.5 + 0.25 * x, 0.5 + 0.25 * y, w) for x, y, w in unit]
bezier = [(0.1, 0.9, 1), (0.3, 0.95, 1), (0.6, 0.85, 1), (0.9, 0.9, 1)]
points = square + circle + bezier
knots = [0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1]  # the stored range


def text():
    out = ["NPoints %d NPrims 3 NLoops 2" % len(points),
           "NPointGroups 0 NPrimGroups 0",
           "TrimLevel 0"]
    out += ["%r %r %r" % p for p in points]
    out.append("Poly 4 < 0 1 2 3")
    out.append("NURBCurve 9 : NURB 3 end " + " ".join(repr(k) for k in knots) +
               " " + " ".join(str(4 + i) for i in range(9)))
    out.append("BezierCurve 4 : Bezier 4 13 14 15 16")
    out.append("TrimRegion 1 0 0 4")
    out.append("TrimRegion 1 1 1 0")
    return ("\n".join(out) + "\n").encode()


def binary():
    b = struct.pack(">6i", len(points), 3, 2, 0, 0, 0)
    for p in points:
        b += struct.pack(">3f", *p)
    b += struct.pack(">IiB", 1, 4, ord("<")) + struct.pack(">4H", 0, 1, 2, 3)
    b += struct.pack(">IiB", 2, 9, ord(":")) + struct.pack(">IHH", 3, 1, 0)
    b += struct.pack(">8f", *knots) + struct.pack(">9H", *range(4, 13))
    b += struct.pack(">IiB", 4, 4, ord(":")) + struct.pack(">IB", 4, 0)
    b += struct.pack(">4H", 13, 14, 15, 16)
    b += struct.pack(">ii", 0, 1) + struct.pack(">iff", 0, 0, 4)
    b += struct.pack(">ii", 0, 1) + struct.pack(">iff", 1, 1, 0)
    return b


def main():
    data = os.path.join(HERE, "data")
    corpus = os.path.join(ROOT, "fuzz", "corpus", "gd_load")
    os.makedirs(corpus, exist_ok=True)
    t, b = text(), binary()
    with open(os.path.join(data, "trim_circle.gdt"), "wb") as f:
        f.write(t)
    with open(os.path.join(data, "trim_circle.gdb"), "wb") as f:
        f.write(b)
    with open(os.path.join(corpus, "text"), "wb") as f:
        f.write(b"\0" + t)
    with open(os.path.join(corpus, "binary"), "wb") as f:
        f.write(b"\1" + b)


if __name__ == "__main__":
    main()
