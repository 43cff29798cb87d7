#!/usr/bin/python3
"""Reference control points for moving the breakpoints of an even-order
NURB curve (order 4 or more), written from the rule of the refit alone,
with scipy's B-splines for the basis.

The curve keeps its knots and order; its control points are solved from
one row per control point:
  - a position row at every breakpoint (the last one of a closed curve is
    the wrap of the first and gets none), holding the moved position;
  - s = (k - 4) / 2 + 1 start rows (rates s .. 1 at the first breakpoint)
    and e = k - s - 2 end rows (rates 1 .. e at the last one), for an open
    curve or a closed end-interpolated one, holding the current curve's
    rates there;
  - a joint row for every further copy of a knot inside the valid
    interval: the walk over knot index t (from k - 1), breakpoint index i
    (from 0) and repeat counter c (from 1); the rate (c + 1) / 2 (plus s
    for repeats of breakpoint 0); the parameter just before the joint
    (knot - 2e-5) for odd c, the knot for even c, with the closed-curve and
    first-breakpoint exceptions; the value the current curve's rate there.
A rational curve is solved in homogeneous form: every control point's
x, y, z times its weight, the position rows times the weight function at
their parameter, the answer divided by the point's weight again.

Each request is five lines:
  K V CLOSED ENDINTERP RATIONAL MODE      (MODE: "move" or "xform")
  knots
  control points (V rows of x y z w, flattened)
  selected breakpoint indices
  MODE move: dx dy dz;  MODE xform: the 16 entries of the row-major 4x4
  matrix (row vectors: p' = p M, translation in the last row)
Answer: V rows "x y z", the new control points.
"""
import sys

import numpy as np
from scipy.interpolate import BSpline

SAME = 1e-5
STEP = np.float32(2e-5)


def floats(line):
    return np.array([float(x) for x in line.split()], dtype=float)


class Curve:
    def __init__(self, k, V, knots, cvs, rational):
        self.k, self.V, self.knots = k, V, knots
        self.cvs = cvs.reshape(V, 4)
        self.rational = rational
        n = len(knots) - k  # basis functions, folded onto V vertices
        self.n = n
        self.funcs = BSpline(knots, np.eye(n), k - 1, extrapolate=True)
        lo, hi = knots[k - 1], knots[len(knots) - k]
        self.domain = (lo, hi)

    def basis(self, u, rate):
        """The rate-th rates of the basis at u, folded onto the vertices."""
        # Inside the domain scipy takes the span starting at a knot (the
        # rate after a joint); the domain's end belongs to the last span.
        u = min(max(u, self.domain[0]), self.domain[1])
        vals = self.funcs(u, nu=rate)
        out = np.zeros(self.V)
        for j in range(self.n):
            out[j % self.V] += vals[j]
        return out

    def homogeneous(self):
        h = self.cvs.copy()
        if self.rational:
            h[:, :3] *= h[:, 3:4]
        return h

    def rate(self, u, r):
        """The rate-th rate of the homogeneous curve (x, y, z, w)."""
        return self.basis(u, r) @ self.homogeneous()

    def point(self, u):
        h = self.rate(u, 0)
        if self.rational:
            return h[:3] / h[3]
        return h[:3]

    def weight(self, u):
        return self.basis(u, 0) @ self.cvs[:, 3]


def breakpoints(knots, k):
    lo, hi = k - 1, len(knots) - k
    bp = []
    for t in range(lo, hi + 1):
        if not bp or abs(knots[t] - bp[-1]) > SAME:
            bp.append(knots[t])
    return bp


def refit(curve, closed, endinterp, positions):
    k, V, U = curve.k, curve.V, curve.knots
    bp = breakpoints(U, k)
    b = len(bp) - 1
    n = b - 1 if closed else b
    ends = (not closed) or endinterp
    s = (k - 4) // 2 + 1 if ends else 0
    e = k - s - 2 if ends else 0
    rows = []  # (parameter, rate, value xyz)
    for i in range(s, 0, -1):
        rows.append((bp[0], i, curve.rate(bp[0], i)[:3]))
    for i in range(n + 1):
        p = np.array(positions[i], dtype=float)
        if curve.rational:
            p = p * curve.weight(bp[i])
        rows.append((bp[i], 0, p))
    for i in range(1, e + 1):
        rows.append((bp[b], i, curve.rate(bp[b], i)[:3]))
    first, last = k - 1, len(U) - k
    t, i, c = first, 0, 1
    while i <= b:
        knot = U[t]
        if abs(knot - bp[i]) <= SAME and (i < b or t >= last):
            t, i, c = t + 1, i + 1, 1
            continue
        rate = (c + 1) // 2 + (s if i == 1 else 0)
        if c % 2:
            u = float(np.float32(knot) - STEP)
            if i == 1:
                u = bp[b] if closed else knot
        else:
            u = knot
            if closed and abs(knot - bp[i]) <= SAME:
                u = bp[0]
        rows.append((u, rate, curve.rate(u, rate)[:3]))
        t, c = t + 1, c + 1
    assert len(rows) == V, (len(rows), V)
    A = np.array([curve.basis(u, r) for (u, r, _) in rows])
    rhs = np.array([v for (_, _, v) in rows])
    ctrl = np.linalg.solve(A, rhs)
    if curve.rational:
        ctrl = ctrl / curve.cvs[:, 3:4]
    return ctrl


def main():
    lines = [ln for ln in open(sys.argv[1]).read().splitlines() if ln.strip()]
    out = []
    for q in range(0, len(lines), 5):
        head = lines[q].split()
        k, V, closed, endinterp, rational = (int(x) for x in head[:5])
        mode = head[5]
        knots = floats(lines[q + 1])
        cvs = floats(lines[q + 2])
        selected = [int(x) for x in lines[q + 3].split()]
        arg = floats(lines[q + 4])
        curve = Curve(k, V, knots, cvs, rational)
        bp = breakpoints(knots, k)
        count = len(bp)
        positions = [curve.point(u) for u in bp]
        chosen = set(selected)
        if closed and 0 in chosen:
            chosen.add(count - 1)
        for i in sorted(chosen):
            if mode == "move":
                positions[i] = positions[i] + arg
            else:
                M = arg.reshape(4, 4)
                positions[i] = (np.append(positions[i], 1.0) @ M)[:3]
        ctrl = refit(curve, closed, endinterp, positions)
        for row in ctrl:
            out.append("%.9g %.9g %.9g" % tuple(row))
    print("\n".join(out))


if __name__ == "__main__":
    main()
