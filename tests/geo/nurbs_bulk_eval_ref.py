#!/usr/bin/python3
"""Bulk evaluation of NURB curves, for GEO_PrimNURBCurveTest.

Usage: nurbs_bulk_eval_ref.py
Output, one record a line:
  curve ID ORDER CLOSED END NKNOTS knots.. NPTS x y z w ..
  uniform ID U0 U1 COUNT DU  then COUNT positions x y z w
  spans ID K0 K1 PERSPAN DU N  then N positions x y z w
  newton ID U PX PY PZ EPS1 EPS2 ITERATIONS RESULT
  attr ID N a..                      one float attribute per control point
  uniformattr ID U0 U1 COUNT  then COUNT attribute values
  spansattr ID K0 K1 PERSPAN N  then N attribute values

The sample parameters follow the rules of the curve's bulk evaluation, the
positions come from scipy's B-spline evaluation (never from the player):

- evenly spaced samples from u0 to u1: u0 is raised to knot(order - 1)
  when it lies below it, sample i is at u0 + i (u1 - u0) / (count - 1) and
  the last one at u1 itself;
- samples per knot span from knot index k0 to k1: every knot span of
  non-zero length gives perSpan + 1 samples at a + j (b - a) / (perSpan + 1),
  then one sample at the last knot unless the curve is closed and k1 reaches
  the end of the valid range (knot count - order);
- a rational curve's samples are the homogeneous sums (x w, y w, z w, w)
  with x, y and z divided by w, and w left as the weight sum;
- the parameter search is Newton's step on the squared distance,
  u' = u - (C' . D) / (C'' . D + |C'|^2) with D = C - point, stopping when
  |D| < eps1, when |C' . D| / (|C'| |D|) < eps2, or when the step times |C'|
  is below eps1; a step out of [knot(order - 1), knot(count - order)] comes
  round by the length of the range on a closed curve and stops at the end
  on an open one.
- a float attribute is interpolated with the same weights as the
  position: the sum of N_i w_i a_i divided by the sum of N_i w_i.
A closed curve's control points repeat modulo the vertex count.
"""
import numpy as np
from scipy.interpolate import BSpline

CURVES = {
    # Open, end-interpolated cubic with a double knot at 2.
    1: dict(order=4, closed=0, end=1,
            knots=[0, 0, 0, 0, 1, 2, 2, 3, 4, 4, 4, 4],
            pts=[(0, 0, 0, 1), (1, 2, 0, 1), (2, -1, 1, 1), (3, 3, 0, 1),
                 (4, 0, -1, 1), (5, 2, 2, 1), (6, -2, 0, 1), (7, 1, 1, 1)]),
    # The same with weights.
    2: dict(order=4, closed=0, end=1,
            knots=[0, 0, 0, 0, 1, 2, 2, 3, 4, 4, 4, 4],
            pts=[(0, 0, 0, 1), (1, 2, 0, 2), (2, -1, 1, 0.5), (3, 3, 0, 1.5),
                 (4, 0, -1, 1), (5, 2, 2, 3), (6, -2, 0, 0.75), (7, 1, 1, 1)]),
    # Open, unclamped quadratic: valid range [2, 6].
    3: dict(order=3, closed=0, end=0,
            knots=[0, 1, 2, 3, 4, 5, 6, 7, 8],
            pts=[(0, 0, 0, 1), (1, 1, 0, 1), (2, 0, 1, 1), (3, 2, 0, 1),
                 (4, 1, 1, 1), (5, 0, 0, 1)]),
    # Closed periodic quadratic on five points: valid range [2, 7].
    4: dict(order=3, closed=1, end=0,
            knots=[0, 1, 2, 3, 4, 5, 6, 7, 8, 9],
            pts=[(1, 0, 0, 1), (0.3, 1, 0, 1), (-0.8, 0.6, 0, 1),
                 (-0.8, -0.6, 0, 1), (0.3, -1, 0, 1)]),
}

UNIFORM = [
    # id, u0, u1, count, du
    (3, 0.5, 5.5, 31, 0),   # u0 below the range: starts at knot(2) = 2
    (3, 0.5, 5.5, 31, 1),
    (1, 0.0, 4.0, 41, 0),
    (1, 0.0, 4.0, 41, 1),
    (1, 0.0, 4.0, 41, 2),
    (1, 0.3, 3.7, 57, 0),
    (2, 0.0, 4.0, 41, 0),   # rational: w is the weight sum
    (2, 0.5, 3.5, 33, 0),
    (4, 2.0, 7.0, 60, 0),
    (4, 2.0, 7.0, 60, 1),
    (1, 1.5, 1.5, 30, 0),   # an empty range: every sample at u0
    (1, 3.5, 0.5, 30, 0),   # reversed: stepping down across the spans
    (1, 3.5, 0.5, 30, 1),
]

SPANS = [
    # id, k0, k1, perSpan, du
    (1, 0, 8, 5, 0),   # from the clamped start; the double knot adds nothing
    (1, 0, 8, 5, 1),
    (1, 3, 8, 2, 0),   # few samples a span: one by one
    (1, 4, 6, 5, 0),   # over 1 .. 2 .. 2: the empty span gives nothing
    (2, 3, 8, 6, 0),
    (4, 2, 7, 5, 0),   # closed, to the end: no closing sample
    (4, 2, 7, 2, 0),
    (4, 3, 5, 5, 0),   # closed, short of the end: the closing sample
    (3, 2, 6, 4, 1),
]

# One float attribute per control point, for the curves sampled with
# attributes (position samples only).
ATTRS = {
    1: [0.5, -1.0, 2.0, 0.25, 3.0, -2.0, 1.5, 0.75],
    2: [0.5, -1.0, 2.0, 0.25, 3.0, -2.0, 1.5, 0.75],
    4: [1.0, -0.5, 2.5, 0.0, -1.5],
}

UNIFORM_ATTR = [
    # id, u0, u1, count
    (1, 0.0, 4.0, 41),
    (2, 0.0, 4.0, 41),   # rational: weighted by w, divided by the weight sum
    (2, 0.3, 3.7, 57),
    (4, 2.0, 7.0, 60),
]

SPANS_ATTR = [
    # id, k0, k1, perSpan
    (2, 3, 8, 6),
    (2, 3, 8, 2),        # few samples a span: one by one
    (4, 2, 7, 5),
]

NEWTON = [
    # id, u, point (a parameter to take the point from, an offset), eps1,
    # eps2, iterations
    (1, 1.0, (1.234, (0.0, 0.0, 0.0)), 1e-6, 1e-6, 1),
    (1, 1.0, (1.234, (0.0, 0.0, 0.0)), 1e-6, 1e-6, 2),
    (1, 1.0, (1.234, (0.0, 0.0, 0.0)), 1e-6, 1e-6, 50),
    (1, 2.5, (2.9, (0.05, -0.02, 0.01)), 1e-6, 1e-6, 1),
    (1, 2.5, (2.9, (0.05, -0.02, 0.01)), 1e-6, 1e-6, 3),
    (3, 5.5, (3.1, (0.0, 0.0, 0.0)), 1e-6, 1e-6, 1),
    (1, 3.9, (0.2, (0.0, 0.0, 0.0)), 1e-6, 1e-6, 1),
    (3, 2.3, (5.9, (0.0, 0.0, 0.0)), 1e-6, 1e-6, 1),  # open, steps past 6: stops at 6
    (3, 5.7, (2.05, (0.0, 0.0, 0.0)), 1e-6, 1e-6, 1),  # and below 2: stops at 2
    (4, 6.8, (2.3, (0.0, 0.0, 0.0)), 1e-6, 1e-6, 1),  # closed: comes round
    (4, 6.8, (2.3, (0.0, 0.0, 0.0)), 1e-6, 1e-6, 40),
    (1, 1.7, (1.7, (0.0, 0.0, 0.0)), 1e-4, 1e-6, 5),  # on the curve: unchanged
]


def spline(c):
    k = c["order"]
    t = np.array(c["knots"], dtype=float)
    ncoef = len(t) - k
    pts = np.array(c["pts"], dtype=float)
    n = len(pts)
    idx = [i % n for i in range(ncoef)]
    P = pts[idx]
    H = np.column_stack([P[:, 0] * P[:, 3], P[:, 1] * P[:, 3], P[:, 2] * P[:, 3], P[:, 3]])
    return BSpline(t, H, k - 1, extrapolate=False), bool(np.any(pts[:, 3] != 1))


def position(c, u, du):
    s, rational = spline(c)
    v = (s.derivative(du) if du else s)(u)
    if du == 0 and rational:
        return [v[0] / v[3], v[1] / v[3], v[2] / v[3], v[3]]
    return list(v)


def attribute(c, a, u):
    k = c["order"]
    t = np.array(c["knots"], dtype=float)
    ncoef = len(t) - k
    pts = np.array(c["pts"], dtype=float)
    n = len(pts)
    idx = [i % n for i in range(ncoef)]
    w = pts[idx, 3]
    A = np.array(a, dtype=float)[idx]
    s = BSpline(t, np.column_stack([A * w, w]), k - 1, extrapolate=False)(u)
    return s[0] / s[1]


def fmt(vals):
    return " ".join("%.9g" % v for v in vals)


def uniform_params(c, u0, u1, count):
    k = c["order"]
    lo = c["knots"][k - 1]
    if u0 < lo and u1 > lo:
        u0 = lo
    step = (u1 - u0) / (count - 1)
    return [u0 + i * step for i in range(count - 1)] + [u1]


def span_params(c, k0, k1, per):
    K = c["knots"]
    out = []
    a, e, i = K[k0], K[k1], k0
    while a < e:
        while K[i] == a:
            i += 1
        step = (K[i] - a) / (per + 1)
        out += [a + j * step for j in range(per + 1)]
        a = K[i]
    if not (c["closed"] and k1 >= len(K) - c["order"]):
        out.append(K[i])
    return out


def newton(c, u, point, eps1, eps2, iterations):
    k = c["order"]
    lo, hi = c["knots"][k - 1], c["knots"][len(c["knots"]) - k]
    p = np.array(point)
    for _ in range(iterations):
        C = np.array(position(c, u, 0)[:3])
        C1 = np.array(position(c, u, 1)[:3])
        C2 = np.array(position(c, u, 2)[:3])
        D = C - p
        dl, cl = np.linalg.norm(D), np.linalg.norm(C1)
        if dl < eps1 or abs(C1 @ D) / (cl * dl) < eps2:
            break
        nu = u - (C1 @ D) / (C2 @ D + cl * cl)
        moved = abs(u - nu) * cl
        if nu < lo:
            nu = hi - (lo - nu) if c["closed"] else lo
        elif nu > hi:
            nu = lo + (nu - hi) if c["closed"] else hi
        u = nu
        if moved < eps1:
            break
    return u


def main():
    for cid, c in CURVES.items():
        print("curve %d %d %d %d %d %s %d %s" % (
            cid, c["order"], c["closed"], c["end"], len(c["knots"]), fmt(c["knots"]),
            len(c["pts"]), fmt([x for p in c["pts"] for x in p])))
    for cid, u0, u1, count, du in UNIFORM:
        c = CURVES[cid]
        vals = [x for u in uniform_params(c, u0, u1, count) for x in position(c, u, du)]
        print("uniform %d %.9g %.9g %d %d %s" % (cid, u0, u1, count, du, fmt(vals)))
    for cid, k0, k1, per, du in SPANS:
        c = CURVES[cid]
        params = span_params(c, k0, k1, per)
        vals = [x for u in params for x in position(c, u, du)]
        print("spans %d %d %d %d %d %d %s" % (cid, k0, k1, per, du, len(params), fmt(vals)))
    for cid, a in ATTRS.items():
        print("attr %d %d %s" % (cid, len(a), fmt(a)))
    for cid, u0, u1, count in UNIFORM_ATTR:
        c = CURVES[cid]
        vals = [attribute(c, ATTRS[cid], u) for u in uniform_params(c, u0, u1, count)]
        print("uniformattr %d %.9g %.9g %d %s" % (cid, u0, u1, count, fmt(vals)))
    for cid, k0, k1, per in SPANS_ATTR:
        c = CURVES[cid]
        params = span_params(c, k0, k1, per)
        vals = [attribute(c, ATTRS[cid], u) for u in params]
        print("spansattr %d %d %d %d %d %s" % (cid, k0, k1, per, len(params), fmt(vals)))
    for cid, u, (at, off), eps1, eps2, its in NEWTON:
        c = CURVES[cid]
        p = np.array(position(c, at, 0)[:3]) + np.array(off)
        r = newton(c, u, p, eps1, eps2, its)
        print("newton %d %.9g %s %.9g %.9g %d %.9g" % (cid, u, fmt(p), eps1, eps2, its, r))


if __name__ == "__main__":
    main()
