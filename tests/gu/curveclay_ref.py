#!/usr/bin/python3
"""Curve clay written from the description of the operation (radius, node
chains, segments, the best segment per control vertex and the falloff),
with numpy and scipy: profiles pushed along one direction, profiles moved
to deform faces of as many vertices, and 3D rest faces projected straight
down and moved to deform faces of as many vertices.

Input file, one item a line:
  knots k0 k1 ...          (the same clamped knots in U and V)
  order k
  size n                   (n x n control vertices, CV (r, c) at (c, r, 0))
  profile u0 v0 u1 v1 ...  (an open polygon profile in the real domain)
  rest x0 y0 z0 x1 ...     (or: an open 3D polygon rest face, projected)
  divs d
  sharp s
  push dx dy dz len        (the profile pushed), or
  deform x0 y0 z0 x1 ...   (the CVs of an open, end-interpolating deform
                            curve of order 2, as many as the profile's or
                            the rest face's vertices)
Output: "radius r" and one line "cv row col x y z" per control vertex.

Pairing a face with a deform face of as many vertices goes span by span:
a profile sampled per span (divs // vertices divisions a span: a trim
polygon counts a span for each of its vertices) gives the deform
face k = floor(samples / vertices - 0.5) divisions a span; a projected rest
face and its deform face both take divs // vertices. A span of a curve of
order 2 is the straight piece between two CVs, its divisions equal steps
along it.
"""
import sys
import numpy as np
from scipy.interpolate import BSpline
from scipy.optimize import brentq


def read(path):
    vals = {}
    for line in open(path):
        w = line.split()
        if w:
            vals[w[0]] = [float(x) for x in w[1:]]
    return vals


def grevilles(knots, order, n):
    return np.array([np.mean(knots[i + 1:i + order]) for i in range(n)])


def samples(profile, divs):
    # Per span: a trim polygon counts a span for each of its vertices, so
    # divisions = divs // vertices; each edge in divisions + 1 steps, the end
    # point after the last edge (open polygon).
    pts = np.array(profile).reshape(-1, 2)
    return per_span(pts, divs // len(pts))


def per_span(points, m):
    """Points of an open polyline, every piece in m + 1 equal steps, the
    last point after the last piece."""
    pts = np.array(points, dtype=np.float64)
    out = []
    for s in range(len(pts) - 1):
        for j in range(m + 1):
            t = j / (m + 1)
            out.append(pts[s] * (1 - t) + pts[s + 1] * t)
    out.append(pts[-1])
    return np.array(out)


def surface_axis(knots, order, n):
    """The flat surface's x(u) (and y(v)): CV column c lies at x = c."""
    return BSpline(knots, np.arange(n, dtype=np.float64), order - 1)


def segment(a, b):
    # (type, a, b, normal, length); a, b are node indices' (uv, disp).
    if a is b:
        return (3, a, b, np.zeros(2), 0.0)
    du, dv = abs(a[0][0] - b[0][0]), abs(a[0][1] - b[0][1])
    if du <= dv:
        typ = 1 if dv >= 1e-4 else 2
        if b[0][1] < a[0][1]:
            a, b = b, a
        length = dv
    else:
        typ = 0 if du >= 1e-4 else 2
        if b[0][0] < a[0][0]:
            a, b = b, a
        length = du
    n = np.array([-(b[0][1] - a[0][1]), b[0][0] - a[0][0]], dtype=np.float64)
    l2 = n @ n
    if l2 > 1.1754944e-38 and l2 != 1.0:
        n = n / np.sqrt(l2)
    return (typ, a, b, n, length)


def evaluate(seg, p):
    typ, a, b, n, length = seg
    if typ in (2, 3):
        d = p - a[0]
        return a[1], d @ d
    k = 0 if typ == 0 else 1
    s = n @ (p - a[0])
    f = p - s * n
    if f[k] <= a[0][k]:
        d = p - a[0]
        return a[1], d @ d
    if f[k] >= b[0][k]:
        d = p - b[0]
        return b[1], d @ d
    t = (f[k] - a[0][k]) / length
    return (1 - t) * a[1] + t * b[1], s * s


def main():
    v = read(sys.argv[1])
    knots = np.array(v["knots"])
    order = int(v["order"][0])
    n = int(v["size"][0])
    lo, hi = knots[order - 1], knots[-order]
    m = max(hi - lo, 0.0)
    if m <= 0.005:
        m = 0.005
    r = (0.25 - 0.24 * np.sqrt(v["sharp"][0])) * m
    r2 = r * r
    divs = int(v["divs"][0])
    axis = surface_axis(knots, order, n)
    if "push" in v:
        push = np.array(v["push"][:3]) * v["push"][3]
        disp = np.array([push[0], push[1], push[2], 0.0])
        nodes = [(uv, disp) for uv in samples(v["profile"], divs)]
    elif "profile" in v:
        uv = samples(v["profile"], divs)
        cvs = np.array(v["deform"]).reshape(-1, 3)
        k = int(np.floor(len(uv) / len(cvs) - 0.5))
        pts = per_span(cvs, k)
        assert len(pts) == len(uv)
        nodes = []
        for q, p in zip(uv, pts):
            d = p - np.array([axis(q[0]), axis(q[1]), 0.0])
            nodes.append((q, np.array([d[0], d[1], d[2], 0.0])))
    else:
        rest = np.array(v["rest"]).reshape(-1, 3)
        cvs = np.array(v["deform"]).reshape(-1, 3)
        k = divs // len(rest)
        rp, dp = per_span(rest, k), per_span(cvs, k)
        # Straight down onto the flat surface: the (u, v) where it lies
        # under the rest point.
        lo, hi = knots[order - 1], knots[-order]
        inv = lambda x: brentq(lambda u: axis(u) - x, lo, hi, xtol=1e-12)
        nodes = []
        for p, q in zip(rp, dp):
            d = q - p
            nodes.append((np.array([inv(p[0]), inv(p[1])]), np.array([d[0], d[1], d[2], 0.0])))
    segs = [segment(nodes[i], nodes[i + 1]) for i in range(len(nodes) - 1)]
    g = grevilles(knots, order, n)
    out = open(sys.argv[2], "w")
    out.write("radius %.9g\n" % r)
    for row in range(n):
        for col in range(n):
            p = np.array([g[col], g[row]])
            best = None
            for seg in segs:
                ua = [seg[1][0][0], seg[2][0][0]]
                va = [seg[1][0][1], seg[2][0][1]]
                if not (p[0] + r > min(ua) and p[0] - r < max(ua)):
                    continue
                if not (p[1] + r > min(va) and p[1] - r < max(va)):
                    continue
                d, d2 = evaluate(seg, p)
                if not d2 < r2:
                    continue
                w = (1 - d2 / r2) ** 2 * np.sqrt(d @ d)
                if best is None or w > best[2]:
                    best = (d2, d, w)
            pos = np.array([col, row, 0.0])
            if best is not None:
                f = (1 - best[0] / r2) ** 2
                pos = pos + f * best[1][:3]
            out.write("cv %d %d %.9g %.9g %.9g\n" % (row, col, pos[0], pos[1], pos[2]))


if __name__ == "__main__":
    main()
