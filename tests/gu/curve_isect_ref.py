#!/usr/bin/env python3
"""Reference parameters for the curve query tests (GU_CurveIntersectTest).

Each curve is evaluated as a scipy BSpline in homogeneous coordinates, built
from its definition alone: the knot vector, the control points (x, y, z, w)
and whether it is closed.  A closed periodic curve repeats its first
order - 1 control points after the last, a closed end-interpolated one
repeats its first point once; a Bezier curve with breakpoints b0 .. bn is a
B-spline with every breakpoint repeated order - 1 times (ends order times).

Requests, one per line, answered one line each (parameters in the curve's
own domain, sorted, after their count; a definition answers nothing):
  nurb ORDER CLOSED INTERP NK k... NP x y z w ...   define the curve
  bez ORDER CLOSED NB b... NP x y z w ...
  cross C        the parameters where the curve crosses the line y = C
  near X Y Z     the parameter of the point nearest (X, Y, Z)
  far X Y Z      the parameter of the point farthest along the direction (X, Y, Z)
"""
import sys

import numpy as np
from scipy.interpolate import BSpline
from scipy.optimize import brentq, minimize_scalar


class Curve:
    def __init__(self, knots, coeffs, order, lo, hi):
        self.spline = BSpline(np.asarray(knots, float), np.asarray(coeffs, float), order - 1)
        self.lo, self.hi = lo, hi

    def at(self, u):
        # The range's end is evaluated just inside it: on a knot repeated at
        # the end the spline would otherwise take the empty span past it.
        u = np.minimum(u, np.nextafter(self.hi, self.lo))
        h = self.spline(u)
        return h[..., :3] / h[..., 3:4]


def nurb(order, closed, interp, knots, pts):
    pts = [list(p[:3] * p[3]) + [p[3]] for p in pts]
    if closed:
        pts = pts + (pts[:1] if interp else pts[:order - 1])
    assert len(knots) == len(pts) + order, "knots and points disagree"
    return Curve(knots, pts, order, knots[order - 1], knots[len(knots) - order])


def bezier(order, closed, breaks, pts):
    pts = [list(p[:3] * p[3]) + [p[3]] for p in pts]
    if closed:
        pts = pts + pts[:1]
    knots = [breaks[0]] * order
    for b in breaks[1:-1]:
        knots += [b] * (order - 1)
    knots += [breaks[-1]] * order
    assert len(knots) == len(pts) + order, "breakpoints and points disagree"
    return Curve(knots, pts, order, breaks[0], breaks[-1])


def crossings(c, y):
    us = np.linspace(c.lo, c.hi, 4001)
    f = c.at(us)[:, 1] - y
    out = []
    for i in range(len(us) - 1):
        if f[i] == 0:
            out.append(us[i])
        elif f[i] * f[i + 1] < 0:
            out.append(brentq(lambda u: c.at(u)[1] - y, us[i], us[i + 1], xtol=1e-12))
    # A crossing at the end of a closed range is the one at its start.
    return out


def nearest(c, p):
    us = np.linspace(c.lo, c.hi, 4001)
    d = np.sum((c.at(us) - p) ** 2, axis=1)
    i = int(np.argmin(d))
    a, b = us[max(i - 1, 0)], us[min(i + 1, len(us) - 1)]
    r = minimize_scalar(lambda u: np.sum((c.at(u) - p) ** 2), bounds=(a, b),
                        method="bounded", options={"xatol": 1e-12})
    return [r.x]


def answer(us):
    print(" ".join(["%d" % len(us)] + ["%.9g" % u for u in us]))


def farthest(c, d):
    us = np.linspace(c.lo, c.hi, 4001)
    f = c.at(us) @ d
    i = int(np.argmax(f))
    a, b = us[max(i - 1, 0)], us[min(i + 1, len(us) - 1)]
    r = minimize_scalar(lambda u: -(c.at(u) @ d), bounds=(a, b), method="bounded",
                        options={"xatol": 1e-12})
    return [r.x]


def main(path):
    curve = None
    for line in open(path):
        w = line.split()
        if not w:
            continue
        if w[0] in ("nurb", "bez"):
            order, closed = int(w[1]), int(w[2])
            at = 3
            interp = 0
            if w[0] == "nurb":
                interp = int(w[3])
                at = 4
            nk = int(w[at])
            knots = [float(x) for x in w[at + 1:at + 1 + nk]]
            at += 1 + nk
            npts = int(w[at])
            vals = np.array([float(x) for x in w[at + 1:at + 1 + 4 * npts]]).reshape(npts, 4)
            if w[0] == "nurb":
                curve = nurb(order, closed, interp, knots, vals)
            else:
                curve = bezier(order, closed, knots, vals)
        elif w[0] == "cross":
            answer(crossings(curve, float(w[1])))
        elif w[0] == "near":
            p = np.array([float(x) for x in w[1:4]])
            answer(nearest(curve, p))
        elif w[0] == "far":
            answer(farthest(curve, np.array([float(x) for x in w[1:4]])))


if __name__ == "__main__":
    main(sys.argv[1])
