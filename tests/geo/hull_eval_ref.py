#!/usr/bin/python3
"""Bilinear evaluation of a hull's grid, transcribed from the hull's rules:
the splitting of a parameter, the position, the unit tangents with their
searches past coincident columns (rows), the whole-hull normal and the
normal built from the unit cell normals when the points have none.

One departure from the tangent's first step is kept, as the product does:
only the index of the differentiated direction is moved off a grid line.
Moving the other direction's lower index as well would, on a grid line
(fraction 0), blend the line before it with weight 1 and answer that line's
direction (the test TangentOnAGridLineKeepsItsOwnLine shows the case).

Reads grids from the file named on the command line, one a line:
    rows cols wrapU wrapV x y z w ... (row by row) nq u v ... (nq pairs)
and prints one line per grid:
    normal nx ny nz then for every query: pos x y z w tu x y z tv x y z
    n x y z
where pos is the position at (u, v), tu and tv the unit tangents there and
n the normal at the unit parameters (u / Lu, v / Lv) without point normals.
"""
import math
import sys

import numpy as np

TOL = 0.00001
FLT_MIN = 1.1754944e-38


def f32(x):
    return float(np.float32(x))


def split(x, lo, hi, wrapped):
    i0 = math.floor(x)
    f = f32(x - math.floor(x))
    n = hi - lo + 1
    if i0 > hi:
        if wrapped:
            i0 = lo + (i0 - lo) % n
        else:
            i0, f = hi, 0.0
    elif i0 < lo:
        if wrapped:
            i0 = lo + (i0 - lo) % n
        else:
            i0, f = lo, 0.0
    i1 = i0 + 1
    if i1 > hi:
        i1 = lo if wrapped else hi
    return i0, i1, f


class Grid:
    def __init__(self, rows, cols, wu, wv, pts):
        self.rows, self.cols, self.wu, self.wv = rows, cols, wu, wv
        self.P = np.array(pts, dtype=np.float64).reshape(rows, cols, 4)

    def position(self, u, v):
        c0, c1, fu = split(u, 0, self.cols - 1, self.wu)
        r0, r1, fv = split(v, 0, self.rows - 1, self.wv)
        P = self.P
        return (1 - fu) * ((1 - fv) * P[r0, c0] + fv * P[r1, c0]) + \
            fu * ((1 - fv) * P[r0, c1] + fv * P[r1, c1])

    def tangent(self, u, v, along_u):
        c0, c1, fu = split(u, 0, self.cols - 1, self.wu)
        r0, r1, fv = split(v, 0, self.rows - 1, self.wv)
        if along_u:
            n, wrapped, i0, i1, l0, l1, fi, fl = self.cols, self.wu, c0, c1, r0, r1, fu, fv

            def at(line, i):
                return self.P[line, i, :3]
        else:
            n, wrapped, i0, i1, l0, l1, fi, fl = self.rows, self.wv, r0, r1, c0, c1, fv, fu

            def at(line, i):
                return self.P[i, line, :3]
        if abs(fi) < TOL:
            if i0 > 0:
                i0 -= 1
            elif wrapped:
                i0 = n - 1
        elif abs(fi - 1) < TOL:
            if i0 < n - 1:
                i0 += 1
            elif wrapped:
                i0 = 0

        def diff(a, b):
            d = ((1 - fl) * at(l0, b) + fl * at(l1, b)) - ((1 - fl) * at(l0, a) + fl * at(l1, a))
            return d, not all(-TOL < x < TOL for x in d)

        d, ok = diff(i0, i1)
        first1 = i1
        tries = 0
        while not ok and tries < n:
            tries += 1
            if i1 + 1 < n:
                i1 += 1
            elif wrapped:
                i1 = 0
            else:
                break
            d, ok = diff(i0, i1)
        if not ok:
            i1 = first1
            tries = 0
            while not ok and tries < n:
                tries += 1
                if i0 > 0:
                    i0 -= 1
                elif wrapped:
                    i0 = n - 1
                else:
                    break
                d, ok = diff(i0, i1)
        l2 = float(np.dot(d, d))
        if l2 > FLT_MIN:
            d = d / math.sqrt(l2)
        return d

    def cells(self):
        lu, lv = self.cols - 1 + self.wu, self.rows - 1 + self.wv
        for r in range(lv):
            for c in range(lu):
                yield [(r, c), (r, (c + 1) % self.cols), ((r + 1) % self.rows, (c + 1) % self.cols),
                       ((r + 1) % self.rows, c)]

    def loop(self, corners):
        n = np.zeros(3)
        for k in range(4):
            p = self.P[corners[k]]
            q = self.P[corners[(k + 1) % 4]]
            n[0] += (q[1] - p[1]) * (q[2] + p[2])
            n[1] += (q[0] + p[0]) * (q[2] - p[2])
            n[2] += (q[0] - p[0]) * (p[1] + q[1])
        return n

    def whole_normal(self):
        n = np.zeros(3)
        for corners in self.cells():
            n += self.loop(corners)
        length = math.sqrt(float(np.dot(n, n)))
        return n / length if length > 0 else n

    def cell_normal(self, uu, vv):
        # Every vertex refers to its own point here.
        if self.rows < 2 or self.cols < 2:
            return np.zeros(3)
        N = np.zeros((self.rows, self.cols, 3))
        for corners in self.cells():
            cn = self.loop(corners)
            l2 = float(np.dot(cn, cn))
            if l2 > FLT_MIN and l2 != 1:
                cn = cn / math.sqrt(l2)
            for rc in corners:
                N[rc] += cn
        lu, lv = self.cols - 1 + self.wu, self.rows - 1 + self.wv
        u = f32(min(max(uu, 0.0), 1.0) * lu)
        v = f32(min(max(vv, 0.0), 1.0) * lv)
        c0, c1, fu = split(u, 0, self.cols - 1, self.wu)
        r0, r1, fv = split(v, 0, self.rows - 1, self.wv)
        return (1 - fu) * ((1 - fv) * N[r0, c0] + fv * N[r1, c0]) + \
            fu * ((1 - fv) * N[r0, c1] + fv * N[r1, c1])


def main():
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        rows, cols, wu, wv = (int(x) for x in w[:4])
        k = 4 + 4 * rows * cols
        g = Grid(rows, cols, wu, wv, [float(x) for x in w[4:k]])
        nq = int(w[k])
        out = ["normal"] + list(g.whole_normal())
        lu, lv = cols - 1 + wu, rows - 1 + wv
        for i in range(nq):
            u, v = float(w[k + 1 + 2 * i]), float(w[k + 2 + 2 * i])
            out += ["pos"] + list(g.position(u, v))
            out += ["tu"] + list(g.tangent(u, v, True))
            out += ["tv"] + list(g.tangent(u, v, False))
            out += ["n"] + list(g.cell_normal(f32(u / lu), f32(v / lv)))
        print(" ".join(x if isinstance(x, str) else repr(float(x)) for x in out))


if __name__ == "__main__":
    main()
