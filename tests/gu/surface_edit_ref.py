#!/usr/bin/env python3
"""Reference answers for the refinement, cutting and resampling tests.

Each request line of the input file gets one answer line:

  curve ORDER NK k... NCP x y z ... NP t...
      the clamped NURB curve (scipy BSpline) at the parameters: 3 * NP values.
  arc CLOSED LEN LIMIT KEEPLAST N x y z ...
      even-length resampling along the polyline measured along it
      (shapely LineString.interpolate): the new points' x y z.
  chord LEN LIMIT N x y z ...
      resampling of an open polyline by straight-line distance from the
      previous new point (a numpy transcription of the sphere-segment
      crossing): the new points' x y z.
"""
import sys

import numpy as np
from scipy.interpolate import BSpline
from shapely.geometry import LineString

TOL = 1e-5


def curve(tok):
    order = int(tok[0]); i = 1
    nk = int(tok[i]); i += 1
    knots = np.array([float(x) for x in tok[i:i + nk]]); i += nk
    ncp = int(tok[i]); i += 1
    cps = np.array([float(x) for x in tok[i:i + 3 * ncp]]).reshape(ncp, 3); i += 3 * ncp
    npar = int(tok[i]); i += 1
    ts = np.array([float(x) for x in tok[i:i + npar]])
    spl = BSpline(knots, cps, order - 1, extrapolate=False)
    out = spl(ts)
    return " ".join("%.9g" % v for v in out.reshape(-1))


def arc(tok):
    closed = int(tok[0]); length = float(tok[1]); limit = int(tok[2]); keep = int(tok[3])
    n = int(tok[4])
    pts = [tuple(float(x) for x in tok[5 + 3 * k:8 + 3 * k]) for k in range(n)]
    if closed:
        pts = pts + [pts[0]]
        limit -= 1
    line = LineString(pts)
    total = line.length
    out = [line.interpolate(0.0)]
    k = 1
    while (limit < 0 or k - 1 < limit) and k * length <= total + TOL:
        out.append(line.interpolate(min(k * length, total)))
        k += 1
    if keep and not closed:
        last = np.array(pts[-1])
        if np.sum((np.array(out[-1].coords[0]) - last) ** 2) > TOL:
            out.append(line.interpolate(total))
    return " ".join("%.9g %.9g %.9g" % tuple(list(p.coords[0]) + [0.0] * (3 - len(p.coords[0])))
                    for p in out)


def chord(tok):
    length = float(tok[0]); limit = int(tok[1]); n = int(tok[2])
    pts = np.array([float(x) for x in tok[3:3 + 3 * n]]).reshape(n, 3)
    cur = pts[0].copy()
    out = [cur.copy()]
    seg = 0
    start = pts[0].copy()
    while limit < 0 or len(out) - 1 < limit:
        found = None
        while seg < n - 1:
            a, b = start, pts[seg + 1]
            d = b - a
            dl = np.linalg.norm(d)
            if dl > TOL:
                # |a + s d - cur| = length, solved for s.
                c = cur - a
                t = np.dot(c, d) / (dl * dl)
                h2 = np.sum((c - t * d) ** 2)
                disc = length * length - h2
                if disc >= 0:
                    w = np.sqrt(disc) / dl
                    s0, s1 = t - w, t + w
                    on = lambda s: -TOL <= s <= 1 + TOL
                    if on(s0) and s0 < s1 - TOL:
                        found = a + s0 * d
                    elif on(s1) and s0 < -TOL:
                        found = a + s1 * d
            if found is not None:
                break
            seg += 1
            start = pts[seg].copy()
        if found is None:
            break
        out.append(found)
        cur = found.copy()
        start = found.copy()
    return " ".join("%.9g %.9g %.9g" % tuple(p) for p in out)


def main():
    with open(sys.argv[1]) as f:
        for line in f:
            tok = line.split()
            if not tok:
                continue
            kind, rest = tok[0], tok[1:]
            print({"curve": curve, "arc": arc, "chord": chord}[kind](rest))


if __name__ == "__main__":
    main()
