#!/usr/bin/python3
"""The leaf solve between two Bezier spans, for GU_BezierHullTest.

Usage: curve_pair_ref.py
Output, one case a line:
  NAME SELF OTHER USTART ULENGTH OSTART OLENGTH TAU  HITS T U D2
with SELF and OTHER as "n x y z w x y z w .." (homogeneous control points,
rational when any weight differs from 1).

Written from the rules of the solve, in double precision:
- the chord of a span runs from its first control point to its last (each
  divided by its weight); with A0, dA the other span's chord and B0, dB this
  span's and c = dA x dB: parallel chords start at (0.5, 0.5); otherwise
  x1 = ((B0 - A0) x dB) . c / c.c and x2 = ((B0 - A0) x dA) . c / c.c;
  when a span has more than two points and both |x1| and |x2| exceed 5 the
  start is (0.5, 0.5), else both are clamped into [0, 1];
- two straight spans take the start as the answer; otherwise Newton's
  method on F1 = C1' . d, F2 = C2' . d (d = C1 - C2, C1 the other span at x1,
  C2 this span at x2) with the Jacobian [[C1'' . d + C1' . C1', -C1' . C2'],
  [C1' . C2', C2'' . d - C2' . C2']], each step cut at the bounds [0, 1],
  stopping when the summed |F| is at most 3.5e-8 or the summed |step| at
  most 0.001, at most 200 evaluations; a singular Jacobian gives no hit;
- a hit needs |P - Q|^2 <= tau^2 and is reported at t = uStart + x2 uLength
  (this span) and u = oStart + x1 oLength (the other).
"""
import numpy as np

CASES = [
    # name, self points, other points, (uStart, uLength), (oStart, oLength), tau
    ("two arches, chords meeting far off: from the middles",
     [(0, 0, 0, 1), (1, 2, 0, 1), (2, 0, 0, 1)],
     [(-0.2, 0.3, 0, 1), (1, 0.6, 0, 1), (2.2, 0.35, 0, 1)],
     (0, 1), (0, 1), 0.01),
    ("two arches, chords meeting near: from the clamped chord point",
     [(0, 0, 0, 1), (1, 2, 0, 1), (2, 0, 0, 1)],
     [(-0.2, 0.3, 0, 1), (1, 0.6, 0, 1), (2.2, 0.9, 0, 1)],
     (0, 1), (0, 1), 0.01),
    ("a cubic over a line, once",
     [(0, -1, 0, 1), (0.5, 0.5, 0, 1), (1.5, -0.5, 0, 1), (2, 1, 0, 1)],
     [(0, 0.1, 0, 1), (2, 0.1, 0, 1)],
     (3, 2), (10, 4), 0.01),
    ("a quarter circle, rational, over a diagonal",
     [(1, 0, 0, 1), (0.70710678, 0.70710678, 0, 0.70710678), (0, 1, 0, 1)],
     [(0, 0, 0, 1), (1, 1, 0, 1)],
     (0, 1), (0, 1), 0.001),
    ("skew arches a little apart in z",
     [(0, 0, 0, 1), (1, 2, 0, 1), (2, 0, 0, 1)],
     [(1, -1, 0.004, 1), (1.3, 1, 0.004, 1), (0.9, 2, 0.004, 1)],
     (0, 1), (0, 1), 0.01),
]


def bezier(P, t):
    """Position and the first two rates of change of homogeneous points."""
    P = np.array(P, dtype=float)
    n = len(P) - 1

    def bern(pts, t):
        pts = pts.copy()
        for r in range(1, len(pts)):
            pts[:len(pts) - r] = (1 - t) * pts[:len(pts) - r] + t * pts[1:len(pts) - r + 1]
        return pts[0]

    A = bern(P, t)
    A1 = n * bern(P[1:] - P[:-1], t) if n >= 1 else np.zeros(4)
    A2 = n * (n - 1) * bern(P[2:] - 2 * P[1:-1] + P[:-2], t) if n >= 2 else np.zeros(4)
    rational = bool(np.any(P[:, 3] != 1))
    if not rational:
        return A[:3], A1[:3], A2[:3]
    w, w1, w2 = A[3], A1[3], A2[3]
    C = A[:3] / w
    C1 = (A1[:3] - w1 * C) / w
    C2 = (A2[:3] - 2 * w1 * C1 - w2 * C) / w
    return C, C1, C2


def dehom(p):
    p = np.array(p, dtype=float)
    return p[:3] / p[3] if p[3] != 1 else p[:3]


def solve(selfp, other, tau, us, ul, os_, ol):
    A0, A1 = dehom(other[0]), dehom(other[-1])
    B0, B1 = dehom(selfp[0]), dehom(selfp[-1])
    dA, dB = A1 - A0, B1 - B0
    c = np.cross(dA, dB)
    cc = c @ c
    if cc == 0:
        x1 = x2 = 0.5
    else:
        w = B0 - A0
        x1 = np.cross(w, dB) @ c / cc
        x2 = np.cross(w, dA) @ c / cc
        if (len(selfp) > 2 or len(other) > 2) and abs(x1) > 5 and abs(x2) > 5:
            x1 = x2 = 0.5
        else:
            x1, x2 = min(max(x1, 0.0), 1.0), min(max(x2, 0.0), 1.0)
    if len(selfp) > 2 or len(other) > 2:
        x = np.array([x1, x2])
        for _ in range(200):
            C1, C1d, C1dd = bezier(other, x[0])
            C2, C2d, C2dd = bezier(selfp, x[1])
            d = C1 - C2
            F = np.array([C1d @ d, C2d @ d])
            if np.abs(F).sum() <= 3.5e-8:
                break
            J = np.array([[C1dd @ d + C1d @ C1d, -(C1d @ C2d)],
                          [C1d @ C2d, C2dd @ d - C2d @ C2d]])
            if abs(np.linalg.det(J)) < 1e-20:
                return None
            step = np.linalg.solve(J, -F)
            nx = np.clip(x + step, 0, 1)
            moved = np.abs(nx - x).sum()
            x = nx
            if moved <= 0.001:
                break
        x1, x2 = x
    P = bezier(other, x1)[0]
    Q = bezier(selfp, x2)[0]
    d2 = float((P - Q) @ (P - Q))
    if d2 > tau * tau:
        return (0, 0.0, 0.0, d2)
    return (1, us + x2 * ul, os_ + x1 * ol, d2)


def pts(P):
    return "%d %s" % (len(P), " ".join("%.9g" % v for p in P for v in p))


def main():
    for name, s, o, (us, ul), (os_, ol), tau in CASES:
        r = solve(s, o, tau, us, ul, os_, ol)
        if r is None:
            r = (0, 0.0, 0.0, 0.0)
        print("%s|%s|%s|%.9g %.9g %.9g %.9g %.9g|%d %.9g %.9g %.9g" % (
            name, pts(s), pts(o), us, ul, os_, ol, tau, r[0], r[1], r[2], r[3]))


if __name__ == "__main__":
    main()
