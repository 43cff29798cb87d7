#!/usr/bin/python3
"""Expands triangle strips back into oriented triangles and compares them
with the input's polygons, fanned into triangles.

Input (argv[1]) lines:
  in g a b c ...      an input closed polygon with its group tag g
  strip g a b c ...   an output strip with its group tag g
A strip's triangle at vertex k runs (v[k], v[k+2], v[k+1]) for even k and
(v[k], v[k+1], v[k+2]) for odd k; triangles on fewer than three distinct
points are skipped. Every triangle is brought to its smallest rotation.
Prints "ok" when the two multisets of (group, triangle) agree, else the
differences.
"""
import sys
from collections import Counter


def canon(t):
    k = t.index(min(t))
    return tuple(t[k:] + t[:k])


def main():
    want, got = Counter(), Counter()
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        g, v = w[1], [int(x) for x in w[2:]]
        if w[0] == "in":
            # Fans of a convex polygon: the strips split it the same way
            # only up to the choice of diagonal, so polygons here are
            # triangles.
            assert len(v) == 3, "inputs are triangles"
            want[(g, canon(v))] += 1
        else:
            for k in range(len(v) - 2):
                a, b, c = v[k], v[k + 1], v[k + 2]
                t = [a, c, b] if k % 2 == 0 else [a, b, c]
                if len(set(t)) < 3:
                    continue
                got[(g, canon(t))] += 1
    if want == got:
        print("ok")
    else:
        print("missing", sorted((want - got).items())[:10])
        print("extra", sorted((got - want).items())[:10])


if __name__ == "__main__":
    main()
