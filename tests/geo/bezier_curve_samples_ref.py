#!/usr/bin/python3
"""Reference samples of piecewise Bezier curves, for GEO_PrimBezierCurveTest.

Input (argv[1]), one request per line:
  uniform NAME ORDER CLOSED NB b0 .. NV x y z w a (per vertex) U0 U1 COUNT
  spans   NAME ORDER CLOSED NB b0 .. NV x y z w a (per vertex) START END DIVS
Output (argv[2]): per request "samples NAME N", then N lines "x y z w a".

The curve: segment s (s = 0 .. NB - 2) uses control vertices d s .. d s + d
(d = ORDER - 1, indices modulo NV on a closed curve) and runs from
breakpoint s to s + 1; inside it the curve is the Bernstein sum at the
local parameter t = (u - b_s) / (b_s+1 - b_s). A rational curve (weights
that differ) is the sum of B_j w_j P_j over the sum of B_j w_j; the sample's
w is that weight sum, its attribute a is carried like x.

Uniform samples: u0 raised to the first breakpoint, count samples
u0 + i (u1 - u0) / (count - 1), the last exactly u1. Per-span samples:
divisions + 1 samples per segment from breakpoint START to END, at
b_s + j (b_s+1 - b_s) / (divisions + 1), and the point at END unless the
curve is closed and END is the last breakpoint.

"walk" lines in the output give, for uniform requests, the parameters at
which the forward-difference walk with a step of 1/q in the segment's own
parameter (q samples to the segment's end) would put the samples:
"walk NAME beyond" when one of them lies past u1 or past the curve.
"""
import sys

import numpy as np
from math import comb


def bernstein(d, t):
    return np.array([comb(d, i) * t ** i * (1 - t) ** (d - i) for i in range(d + 1)])


class Curve:
    def __init__(self, order, closed, bps, verts):
        self.k = order
        self.d = order - 1
        self.closed = closed
        self.b = np.array(bps, dtype=float)
        self.v = np.array(verts, dtype=float)  # rows x y z w a
        w = self.v[:, 3]
        self.rational = bool(np.any(np.abs(w - w[0]) > 1.1920929e-06))

    def segment(self, u):
        b = self.b
        s = 0
        while s + 1 < len(b) and b[s + 1] <= u + 1e-5:
            s += 1
        return min(s, len(b) - 2)

    def at(self, u):
        s = self.segment(u)
        t = (u - self.b[s]) / (self.b[s + 1] - self.b[s])
        n = len(self.v)
        idx = [(self.d * s + j) % n if self.closed else self.d * s + j for j in range(self.k)]
        B = bernstein(self.d, t)
        P = self.v[idx]
        w = P[:, 3] if self.rational else np.ones(self.k)
        W = float(np.dot(B, w))
        xyz = (B * w) @ P[:, 0:3] / W
        a = float(np.dot(B * w, P[:, 4]) / W)
        wout = W if self.rational else float(np.dot(B, P[:, 3]))
        return [*xyz, wout, a]


def walk_goes_beyond(c, u0, u1, count):
    """The walk whose forward-difference step is 1/q of the segment."""
    u0 = max(u0, c.b[0])
    step = (u1 - u0) / (count - 1)
    i, u = 0, u0
    while i < count:
        s = c.segment(u)
        e = c.b[s + 1] if s < len(c.b) - 1 else u1
        e = min(e, u1)
        q = int((e - u) / step)
        if q < 1:
            i, u = i + 1, u + step
            continue
        v = u + q * step
        if v < e:
            q += 1
        else:
            v -= step
        q = min(q, count - i)
        t0 = (u - c.b[s]) / (c.b[s + 1] - c.b[s])
        last = c.b[s] + (t0 + (q - 1) / q) * (c.b[s + 1] - c.b[s])
        if last > u1 + 1e-6 or last > c.b[-1] + 1e-6:
            return True
        i, u = i + q, v + step
    return False


def main():
    out = []
    for line in open(sys.argv[1]):
        f = line.split()
        if not f:
            continue
        kind, name = f[0], f[1]
        order, closed, nb = int(f[2]), int(f[3]), int(f[4])
        p = 5
        bps = [float(x) for x in f[p:p + nb]]
        p += nb
        nv = int(f[p])
        p += 1
        verts = [[float(x) for x in f[p + 5 * i:p + 5 * i + 5]] for i in range(nv)]
        p += 5 * nv
        c = Curve(order, closed, bps, verts)
        samples = []
        if kind == "uniform":
            u0, u1, count = float(f[p]), float(f[p + 1]), int(f[p + 2])
            a = max(u0, bps[0])
            for i in range(count):
                u = u1 if i == count - 1 else a + i * (u1 - a) / (count - 1)
                samples.append(c.at(u))
            if walk_goes_beyond(c, u0, u1, count):
                out.append("walk %s beyond" % name)
        else:
            s0, s1, divs = int(f[p]), int(f[p + 1]), int(f[p + 2])
            for s in range(s0, s1):
                for j in range(divs + 1):
                    samples.append(c.at(bps[s] + j * (bps[s + 1] - bps[s]) / (divs + 1)))
            if not (closed and s1 >= nb - 1):
                samples.append(c.at(bps[s1]))
        out.append("samples %s %d" % (name, len(samples)))
        for smp in samples:
            out.append(" ".join("%.9g" % x for x in smp))
    with open(sys.argv[2], "w") as fh:
        fh.write("\n".join(out) + "\n")


main()
