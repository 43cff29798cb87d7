#!/usr/bin/python3
"""Visible rectangle, visible grid lines and pick answers of an orthographic
grid plane, written from the plane's description alone.

Input, one record per line:
  view NAME TYPE PW PH ORTHOWIDTH WINSIZE SX SY INV00 .. INV33
    TYPE 1 top, 4 right, anything else front; INV the camera's inverse view
    matrix (row-vector form, translation in the last row), row by row.

Output:
  vis NAME cu cv W H colFirst colLast rowFirst rowLast   (none: first 1, last 0)
  line NAME.Q i j n ax ay az bx by bz    pickedLine (i, j): its answer, ends
  point NAME.Q i j n px py pz            pickedPoint (i, j): its answer, point
The questions are chosen here: the first and last line of each family and
one past the last, and grid points at and just beyond the rectangle's edges.
"""
import math
import sys

import numpy as np

AXES = {
    1: ((1, 0, 0), (0, 0, -1), (0, 1, 0)),
    4: ((0, 0, -1), (0, 1, 0), (1, 0, 0)),
}
FRONT = ((1, 0, 0), (0, 1, 0), (0, 0, 1))


def lines(lo, hi, s, n):
    """The visible lines of one family, computed in single precision as the
    grid's values are stored."""
    lo, hi, s = np.float32(lo), np.float32(hi), np.float32(s)
    if s == 0:
        return 1, 0
    if lo > hi:
        lo, hi = hi, lo
    first = math.trunc(float(np.float32(lo / s)))
    last = math.trunc(float(np.float32(hi / s)))
    if first >= last:
        return 1, 0
    if n / (last - first) < 2.0:
        return 1, 0
    if lo > 0:
        first += 1
    if hi < 0:
        last -= 1
    return first, last


def main():
    views = {}
    out = []
    with open(sys.argv[1]) as f:
        for rec in f:
            w = rec.split()
            if not w:
                continue
            if w[0] == "view":
                name = w[1]
                typ, pw, ph = int(w[2]), int(w[3]), int(w[4])
                ow, ws, sx, sy = (float(x) for x in w[5:9])
                inv = np.array([float(x) for x in w[9:25]]).reshape(4, 4)
                x, y, nrm = (np.array(a, float) for a in AXES.get(typ, FRONT))
                # Camera space origin to world, then world to plane
                # coordinates through the inverse of the plane's
                # local-to-world matrix (origin 0, rows x, y, normal).
                cam = np.array([0.0, 0.0, 0.0, 1.0]) @ inv
                frame = np.identity(4)
                frame[0, :3], frame[1, :3], frame[2, :3] = x, y, nrm
                local = cam @ np.linalg.inv(frame)
                cu, cv = local[0], local[1]
                W = ow * ws
                H = W * ph / pw
                cf, cl = lines(cu - W / 2, cu + W / 2, sx, pw)
                rf, rl = lines(cv - H / 2, cv + H / 2, sy, ph)
                views[name] = (x, y, cu, cv, W, H, sx, sy, cf, cl, rf, rl)
                out.append("vis %s %.9g %.9g %.9g %.9g %d %d %d %d"
                           % (name, cu, cv, W, H, cf, cl, rf, rl))
                # Questions at the ends of each family and one past them,
                # and at points inside and just outside the rectangle.
                ncol = cl - cf + 1 if cf <= cl else 0
                nrow = rl - rf + 1 if rf <= rl else 0
                qs = [(k, -1) for k in sorted({0, max(ncol - 1, 0), ncol})]
                qs += [(-1, k) for k in sorted({0, max(nrow - 1, 0), nrow})]
                qs.append((-1, -1))
                world = lambda u, v: u * x + v * y
                for q, (i, j) in enumerate(qs):
                    a = b = None
                    if i >= 0:
                        if cf <= cl and cf + i <= cl:
                            u = np.float32((cf + i) * np.float32(sx))
                            a, b = world(u, cv + H / 2), world(u, cv - H / 2)
                    elif j >= 0:
                        if rf <= rl and rf + j <= rl:
                            v = np.float32((rf + j) * np.float32(sy))
                            a, b = world(cu - W / 2, v), world(cu + W / 2, v)
                    n = 0 if a is None else 2
                    a = a if a is not None else np.zeros(3)
                    b = b if b is not None else np.zeros(3)
                    out.append("line %s.%d %d %d %d %.9g %.9g %.9g %.9g %.9g %.9g"
                               % ((name, q, i, j, n) + tuple(a) + tuple(b)))
                pts = [(cf, rf), (cl, rl), ((cf + cl) // 2, (rf + rl) // 2),
                       (cl + 1, rf), (cf, rf - 1), (cf - 1, rl), (cl, rl + 1)]
                for q, (i, j) in enumerate(pts):
                    if cf <= cl and rf <= rl and cf <= i <= cl and rf <= j <= rl:
                        pt = world(i * sx, j * sy)
                        out.append("point %s.%d %d %d 1 %.9g %.9g %.9g"
                                   % ((name, q, i, j) + tuple(pt)))
                    else:
                        out.append("point %s.%d %d %d 0 0 0 0" % (name, q, i, j))
    print("\n".join(out))


main()
