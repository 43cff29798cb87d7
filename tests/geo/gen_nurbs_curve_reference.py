#!/usr/bin/python3
"""Reference values for NURB curves, written from the textbook formulas
independently of the C++ code, in double precision.

Positions and rates of change come from scipy BSpline on homogeneous
coordinates (x w, y w, z w, w), the rational rates by the quotient rule;
knot insertion from scipy.interpolate.insert on the homogeneous points.
A closed periodic curve is evaluated as the open curve whose control
points repeat the first order - 1 ones.

Writes tests/geo/data/nurbs_curve_reference.txt, numeric tagged records:

    curve ID order count closed endInterpolated
    knots ID k0 k1 ...             (the whole knot vector)
    pts ID x y z w ...             (control points in order)
    eval ID u du x y z             (Cartesian point or rate of change)
    divs ID k x y z ...            (the domain's points, every span cut
                                    into k + 1 equal steps, its end left
                                    out on a closed curve)
    ins ID u times                 followed by
    insknots ID k0 ...             (the knot vector after insertion)
    inspts ID x y z w ...          (the control points after insertion)
"""
import sys
from math import comb

import numpy as np
from scipy.interpolate import BSpline, insert


def curves():
    rng = np.random.RandomState(5)
    out = []
    out.append(dict(id=1, order=4, closed=0, end=1,
                    knots=[0, 0, 0, 0, 0.5, 1.7, 2, 3.1, 3.1, 3.1, 3.1],
                    P=[(c, np.sin(c), rng.rand(), 1.0) for c in range(7)]))
    # The exact rational unit circle: 9 points, quadratic.
    h = np.sqrt(0.5)
    ring = [(1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1), (1, -1), (1, 0)]
    out.append(dict(id=2, order=3, closed=0, end=1,
                    knots=[0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4],
                    P=[(x, y, 0.0, 1.0 if i % 2 == 0 else h) for i, (x, y) in enumerate(ring)]))
    # Closed periodic cubic on 6 points, uniform knots.
    out.append(dict(id=3, order=4, closed=1, end=0, knots=[float(i) for i in range(6 + 2 * 4 - 1)],
                    P=[(np.cos(i), np.sin(i), 0.1 * i, 1.0) for i in range(6)]))
    # Rational quartic, open and clamped, uneven knots.
    out.append(dict(id=4, order=5, closed=0, end=1,
                    knots=[0, 0, 0, 0, 0, 0.3, 0.9, 2, 2, 2, 2, 2],
                    P=[(i, rng.rand() * 2 - 1, rng.rand(), 0.5 + rng.rand() * 1.5)
                       for i in range(7)]))
    return out


def homogeneous(c):
    P = np.array(c["P"], float)
    H = np.column_stack([P[:, :3] * P[:, 3:4], P[:, 3]])
    if c["closed"]:
        H = np.vstack([H, H[: c["order"] - 1]])
    return H


def rates(c, u, top):
    """Cartesian rates of change 0 .. top at u by the quotient rule."""
    k = c["order"] - 1
    spl = BSpline(np.array(c["knots"], float), homogeneous(c), k)
    A = [spl(u, nu=d) if d <= k else np.zeros(4) for d in range(top + 1)]
    C = []
    for d in range(top + 1):
        v = A[d][:3].copy()
        for i in range(1, d + 1):
            v -= comb(d, i) * A[i][3] * C[d - i]
        C.append(v / A[0][3])
    return C


def fmt(x):
    return repr(float(x))


def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else "tests/geo/data/nurbs_curve_reference.txt"
    rng = np.random.RandomState(9)
    lines = []
    for c in curves():
        i, k = c["id"], c["order"]
        n = len(c["P"])
        lines.append("curve %d %d %d %d %d" % (i, k, n, c["closed"], c["end"]))
        lines.append("knots %d %s" % (i, " ".join(fmt(x) for x in c["knots"])))
        lines.append("pts %d %s" % (i, " ".join(fmt(x) for p in c["P"] for x in p)))
        K = c["knots"]
        a, b = K[k - 1], K[len(K) - k]
        us = [a, b - 1e-4] + [round(a + (b - a) * rng.rand(), 4) for _ in range(6)]
        for u in us:
            C = rates(c, u, 2)
            for d in range(3):
                lines.append("eval %d %s %d %s" % (i, fmt(u), d, " ".join(fmt(x) for x in C[d])))
        breaks = sorted(set(x for x in K if a <= x <= b))
        for divs in (0, 2):
            us = [t0 + (t1 - t0) * j / (divs + 1)
                  for t0, t1 in zip(breaks, breaks[1:]) for j in range(divs + 1)]
            if not c["closed"]:
                us.append(b)
            lines.append("divs %d %d %s" % (i, divs, " ".join(
                fmt(x) for u in us for x in rates(c, u, 0)[0])))
        if c["closed"]:
            continue
        for u, times in ((round(a + (b - a) * 0.37, 4), 1), (K[k], 2), (round(a + (b - a) * 0.81, 4), 5)):
            H = homogeneous(c)
            t, cc, deg = np.array(K, float), H, k - 1
            # Up to degree - multiplicity copies, as the curve limits them.
            mult = sum(1 for x in K if abs(x - u) <= 1e-5)
            m = min(times, deg - mult)
            if m > 0:
                t, cc, deg = insert(u, (t, cc.T, deg), m)
                cc = np.array(cc).T[: len(t) - k]
            P = np.column_stack([cc[:, :3] / cc[:, 3:4], cc[:, 3]])
            lines.append("ins %d %s %d" % (i, fmt(u), times))
            lines.append("insknots %d %s" % (i, " ".join(fmt(x) for x in t)))
            lines.append("inspts %d %s" % (i, " ".join(fmt(x) for x in P.reshape(-1))))
    with open(out_path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
