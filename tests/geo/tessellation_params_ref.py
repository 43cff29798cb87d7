#!/usr/bin/python3
"""Parameter lists for tessellating a parameter rectangle of a spline
surface, transcribed from their description (single precision through
rounding every result to a 32-bit float).

Input: one case per line, "NAME STEP A0 A1 B0 B1 ..." (the rectangle's two
ends in one direction, then the direction's distinct breakpoints).
Output per case: "case NAME", "params X ...", "breaks X ...".
"""
import math
import struct
import sys


def f32(x):
    return struct.unpack("f", struct.pack("f", float(x)))[0]


def direction(b, a0, a1, step):
    n = len(b)
    tol = f32(step * f32(0.5))
    i0 = next(i for i in range(1, n) if b[i] > a0)
    i1 = next(i for i in range(n - 1, -1, -1) if b[i] < a1)
    params, breaks = [], []
    if not (abs(a0 - b[i0]) <= tol or abs(a0 - b[i0 - 1]) <= tol):
        params.append(a0)
    breaks.append(b[i0 - 1])

    def divide(lo, hi):
        d = f32(hi - lo)
        m = int(math.floor(f32(d / step)) + 1)
        for j in range(1, m):
            params.append(f32(lo + f32(f32(j) * d) / f32(m)))

    prev = a0
    for i in range(i0, i1 + 1):
        breaks.append(b[i])
        divide(prev, b[i])
        prev = b[i]
    divide(prev, a1)
    breaks.append(b[i1 + 1])
    if not (abs(a1 - b[i1]) <= tol or abs(a1 - b[i1 + 1]) <= tol):
        params.append(a1)
    first, last = b[0], b[n - 1]
    if abs(first) >= f32(1e-5) or abs(last - f32(1)) >= f32(1e-5):
        params = [f32((x - first) / (last - first)) for x in params]
        breaks = [f32((x - first) / (last - first)) for x in breaks]
    return params, breaks


def main():
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        name, step, a0, a1 = w[0], f32(w[1]), f32(w[2]), f32(w[3])
        b = [f32(x) for x in w[4:]]
        params, breaks = direction(b, a0, a1, step)
        print("case " + name)
        print("params " + " ".join(repr(float(x)) for x in params))
        print("breaks " + " ".join(repr(float(x)) for x in breaks))


main()
