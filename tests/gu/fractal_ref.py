#!/usr/bin/python3
"""Midpoint-displacement fractal, transcribed from its description, on the C
library's drand48 (through ctypes) so that the random sequence is glibc's.

Input (argv[1]) lines:
  parms seed smooth scale divisions fixed dx dy dz
  pt x y z            points, numbered in order
  tri a b c           closed triangles, in primitive order
  open a b c ...      open polylines (their passes run before the triangles)
Output (stdout): "pt x y z" for every point after the run, then
"tri a b c" for the triangles made, in record order, then
"open i j k ..." for the open polylines.
"""
import ctypes
import sys

import numpy as np

f32 = np.float32
libc = ctypes.CDLL("libc.so.6")
libc.drand48.restype = ctypes.c_double
libc.srand48.argtypes = [ctypes.c_long]


def main():
    pts, tris, opens = [], [], []
    parms = None
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        if w[0] == "parms":
            parms = w[1:]
        elif w[0] == "pt":
            pts.append([f32(w[1]), f32(w[2]), f32(w[3]), f32(1)])
        elif w[0] == "tri":
            tris.append([int(w[1]), int(w[2]), int(w[3])])
        elif w[0] == "open":
            opens.append([int(v) for v in w[1:]])
    seed, smooth, scale, divs, fixed = (int(parms[0]), f32(parms[1]), f32(parms[2]),
                                        max(1, int(parms[3])), int(parms[4]))
    d = [f32(parms[5]), f32(parms[6]), f32(parms[7]), f32(0)]
    # Divided by its four-component length (exactly, then rounded to float)
    # when the square of that length exceeds the smallest normal float.
    l2 = sum(float(c) * float(c) for c in d)
    if l2 > 1.1754944e-38:
        ln = np.sqrt(l2)
        d = [f32(float(c) / ln) for c in d]
    libc.srand48(seed)

    def midpoint(a, b, s, existing=None):
        r = libc.drand48()
        amount = f32(2.0 * r - 1.0) * f32(s)
        pa, pb = pts[a], pts[b]
        p = [f32((pa[k] + pb[k]) * f32(0.5) + d[k] * amount) for k in range(4)]
        if existing is None:
            pts.append(p)
            return len(pts) - 1
        pts[existing] = p
        return existing

    ratio = f32(f32(0.5) ** smooth)
    s = f32(scale)
    for _ in range(divs):
        s = f32(s * ratio)
        table = {}
        for poly in opens:
            n = len(poly)
            i = 0
            while i < 2 * n - 2:
                m = midpoint(poly[i], poly[i + 1], s)
                poly.insert(i + 1, m)
                i += 2

        # An entry whose two point numbers are both 0 counts as empty, so
        # the edge from point 0 to itself is never found in the table.
        def edge(a, b):
            key = (min(a, b), max(a, b))
            if key not in table or key == (0, 0):
                table[key] = midpoint(a, b, 0 if fixed else s)
                return table[key]
            if fixed:
                return midpoint(a, b, s, table[key])
            return table[key]

        count = len(tris)
        for k in range(count):
            a, b, c = tris[k]
            ab = edge(a, b)
            bc = edge(b, c)
            ca = edge(c, a)
            tris[k] = [a, ab, ca]
            tris.append([ab, b, bc])
            tris.append([ca, bc, c])
            tris.append([ab, bc, ca])
    out = []
    for p in pts:
        out.append("pt %.9g %.9g %.9g %.9g" % (p[0], p[1], p[2], p[3]))
    for t in tris:
        out.append("tri %d %d %d" % tuple(t))
    for o in opens:
        out.append("open " + " ".join(str(v) for v in o))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
