#!/usr/bin/python3
"""Positions and texture coordinates of the box and grid generators,
computed with numpy in single precision from the generator formulas.

argv[1]: one case per line:
  "grid rows cols xsize ysize xc yc zc orient"
  "lattice xmin xmax ymin ymax zmin zmax xdivs ydivs zdivs"
  "boxuv"
argv[2]: for each case, in order, its records:
  grid:    "g case r c x y z"      (row-major)
  lattice: "l case n x y z"        (point number n from the first point)
  boxuv:   "b case face vertex u v"
"""
import sys

import numpy as np

f32 = np.float32


def grid(case, a, out):
    rows, cols = int(a[0]), int(a[1])
    xs, ys, xc, yc, zc = (f32(float(v)) for v in a[2:7])
    orient = int(a[7])
    if cols == 1:
        dx, x0 = f32(0), xc
    else:
        dx, x0 = f32(xs / f32(cols - 1)), f32(xc - f32(xs * f32(0.5)))
    if rows == 1:
        dy, y0 = f32(0), yc
    else:
        dy, y0 = f32(ys / f32(rows - 1)), f32(yc - f32(ys * f32(0.5)))
    for r in range(rows):
        y = f32(f32(f32(r) * dy) + y0)
        for c in range(cols):
            x = f32(f32(f32(c) * dx) + x0)
            if orient == 0:
                p = (x, y, zc)
            elif orient == 1:
                p = (xc, y, f32(f32(x - xc) + zc))
            else:
                p = (x, yc, f32(f32(y - yc) + zc))
            out.append("g %d %d %d %.9g %.9g %.9g" % (case, r, c, p[0], p[1], p[2]))


def lattice(case, a, out):
    lo = [f32(float(a[0])), f32(float(a[2])), f32(float(a[4]))]
    hi = [f32(float(a[1])), f32(float(a[3])), f32(float(a[5]))]
    divs = [int(a[6]), int(a[7]), int(a[8])]
    d = [f32(f32(hi[i] - lo[i]) / f32(divs[i])) for i in range(3)]
    n = 0
    for i in range(divs[0] + 1):
        for j in range(divs[1] + 1):
            for k in range(divs[2] + 1):
                p = [f32(f32(f32(idx) * d[ax]) + lo[ax]) for ax, idx in enumerate((i, j, k))]
                out.append("l %d %d %.9g %.9g %.9g" % (case, n, p[0], p[1], p[2]))
                n += 1


def boxuv(case, out):
    third = f32(1.0) / f32(3.0)  # 0.33333334
    two = f32(2.0) / f32(3.0)    # 0.6666667
    half = f32(0.5)
    cells = [(f32(0), f32(0), 0), (third, f32(0), 0), (two, f32(0), 0),
             (f32(0), half, 0), (third, half, 1), (two, half, 1)]
    for face, (cu, cv, flip) in enumerate(cells):
        u1, v1 = f32(cu + third), f32(cv + half)
        if flip:
            uv = [(u1, v1), (u1, cv), (cu, cv), (cu, v1)]
        else:
            uv = [(cu, cv), (cu, v1), (u1, v1), (u1, cv)]
        for v, (u, w) in enumerate(uv):
            out.append("b %d %d %d %.9g %.9g" % (case, face, v, u, w))


def main():
    out = []
    for case, line in enumerate(l for l in open(sys.argv[1]).read().split("\n") if l.strip()):
        words = line.split()
        if words[0] == "grid":
            grid(case, words[1:], out)
        elif words[0] == "lattice":
            lattice(case, words[1:], out)
        elif words[0] == "boxuv":
            boxuv(case, out)
    open(sys.argv[2], "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
