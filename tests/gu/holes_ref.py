#!/usr/bin/python3
"""Areas of outlines with holes by shapely.

Input (argv[1]) lines: "case NAME", then "outer x y x y ..." and any number
of "hole x y x y ..." rings (x, y pairs). Prints "NAME area" for every case,
the area of shapely's Polygon(outer, holes).
"""
import sys

from shapely.geometry import Polygon


def ring(words):
    v = [float(w) for w in words]
    return list(zip(v[0::2], v[1::2]))


def main():
    cases = []
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        if w[0] == "case":
            cases.append([w[1], None, []])
        elif w[0] == "outer":
            cases[-1][1] = ring(w[1:])
        elif w[0] == "hole":
            cases[-1][2].append(ring(w[1:]))
    for name, outer, holes in cases:
        print("%s %.12g" % (name, Polygon(outer, holes).area))


if __name__ == "__main__":
    main()
