#!/usr/bin/python3
"""The segment a Bezier curve's evenly spaced walk uses last, for
GEO_PrimBezierCurveTest.

Usage: bezier_uniform_walk_ref.py "b0 b1 .." U0 U1 COUNT..
Output: one line "COUNT SEGMENT" per count.

The walk, in single precision: u0 is raised to the first breakpoint and
step = (u1 - u0) / (count - 1) (1.0 when u1 equals u0). From u = u0 and
i = 0, while i < count: s = the span search for u (the largest breakpoint
index i with b_i - 1e-5 <= u; the breakpoint count when u lies more than
1e-5 past the last); e = b_s+1 when s is below the last index, else u1,
lowered to u1; q = (e - u) / step truncated. With q < 1 one sample is taken
at u (i + 1, u + step). Otherwise v = u + q step; when v < e, q + 1, else
v - step; q samples are taken (i + q) and u = v + step. The last sample,
at u1, is then taken on the last segment used: the one printed.
"""
import sys

import numpy as np

f = np.float32
TOL = f(1e-5)


def search(bk, u):
    if u < bk[0] - TOL:
        return -1
    if u > bk[-1] + TOL:
        return len(bk)
    s = -1
    for i, b in enumerate(bk):
        if b - TOL <= u:
            s = i
    return s


def last_segment(bk, u0, u1, count):
    bk = [f(x) for x in bk]
    u0, u1 = f(u0), f(u1)
    if u0 < bk[0]:
        u0 = bk[0]
    step = f(1.0) if u1 - u0 == 0 else f((u1 - u0) / f(count - 1))
    u, i, s = u0, 0, -1
    while i < count:
        s = search(bk, u)
        e = bk[s + 1] if s < len(bk) - 1 else u1
        if e > u1:
            e = u1
        q = int(f((e - u) / step))
        if q < 1:
            i += 1
            u = f(u + step)
            continue
        v = f(u + f(q) * step)
        if v < e:
            q += 1
        else:
            v = f(v - step)
        i += q
        u = f(v + step)
    return s


def main():
    bk = [float(x) for x in sys.argv[1].split()]
    u0, u1 = float(sys.argv[2]), float(sys.argv[3])
    for c in sys.argv[4:]:
        print(c, last_segment(bk, u0, u1, int(c)))


if __name__ == "__main__":
    main()
