#!/usr/bin/python3
"""Reference for the cutting of an intersection region into strips, written
from its description: which cut lines are searched for crossings, in which
order, and which traces and straight pieces the strips ask for.

The stand-in patch pair: A's local parameters equal B's, and the
intersection curves are the lines t = a + b s of B's domain. A trace always
fails (it adds no curve), so only the decomposition shows.

Input (argv[1]): one case a line,
  name sMin sMax tMin tMax tol eps direction nLines (a b)... nPoints (s t)...
Output: "log name events..." with the events in the order they happen:
  1 axis cut lo hi         crossings searched on a cut line (axis 1: t = cut,
                           running in s over [lo, hi]; axis 0: s = cut)
  2 r0 r1 r2 r3 s t ts tt regionTol branch direction
                           a trace from (s, t) toward (ts, tt) (-1 -1: none)
and "segs name s0 t0 s1 t1 ..." the straight pieces, in order.
"""
import sys

import numpy as np

f32 = np.float32
SAME = f32(1e-5)


def crossings_v(lines, t, lo, hi):
    out = []
    for a, b in lines:
        if b == 0:
            continue
        s = f32((t - a) / b)
        if lo <= s <= hi:
            out.append((s, t, s, t))
    return out


def crossings_u(lines, s, lo, hi):
    out = []
    for a, b in lines:
        t = f32(a + f32(b * s))
        if lo <= t <= hi:
            out.append((s, t, s, t))
    return out


def trace_region(lines, region, points, tol, eps, direction, log, segs):
    if not points:
        return 0
    s_min, s_max, t_min, t_max = region

    def on_boundary(p):
        return (abs(f32(p[2] - s_min)) < tol or abs(f32(p[2] - s_max)) < tol or
                abs(f32(p[3] - t_min)) < tol or abs(f32(p[3] - t_max)) < tol)

    none = (-1.0, -1.0)
    if len(points) == 1 and on_boundary(points[0]):
        p = points[0]
        for d in (1, -1):
            log += [2, *region, p[2], p[3], *none, 0, 0, d]
        return 0
    if len(points) == 2 and on_boundary(points[0]) and on_boundary(points[1]):
        for a, b in ((0, 1), (1, 0)):
            for d in (1, -1):
                p, q = points[a], points[b]
                log += [2, *region, p[2], p[3], q[2], q[3], eps, 1, d]
        return 0
    s_ext, t_ext = f32(s_max - s_min), f32(t_max - t_min)
    if s_ext < eps and t_ext < eps:
        for p in points[1:]:
            segs += [points[0][2], points[0][3], p[2], p[3]]
        return 0
    if direction == 1:
        in_t = not (t_ext < eps)
    else:
        in_t = s_ext < eps
    k, along = (3, 2) if in_t else (2, 3)
    lo, hi = (t_min, t_max) if in_t else (s_min, s_max)
    extent = f32(hi - lo)
    points.sort(key=lambda p: p[k])

    cur = lo
    strip = []
    i = 0
    result = 0
    while True:
        after_last = i >= len(points)
        if not after_last and abs(f32(points[i][k] - cur)) <= SAME:
            strip.append(points[i])
            i += 1
            continue
        # After a cut on the high bound no strip remains: one of no width
        # would only hand the crossings of that line on twice, and the
        # marcher would join each to its own copy.
        if after_last and f32(hi - cur) <= SAME:
            return result
        cut = hi if after_last else points[i][k]
        remembered = []
        halved = False
        if f32(cut - cur) <= f32(f32(0.8) * extent):
            while i < len(points) and abs(f32(points[i][k] - cut)) <= SAME:
                remembered.append([points[i], False])
                i += 1
        else:
            cut = f32(f32(0.5) * f32(cut + cur))
            halved = True
        if in_t:
            log += [1, 1, cut, s_min, s_max]
            hits = crossings_v(lines, cut, s_min, s_max)
        else:
            log += [1, 0, cut, t_min, t_max]
            hits = crossings_u(lines, cut, t_min, t_max)
        found = []
        # A remembered point replaces one crossing only: the same record
        # taken by two crossings would reach the strips twice.
        for h in hits:
            p = (h[2], h[3], h[0], h[1])
            for m in remembered:
                if not m[1] and abs(f32(m[0][along] - p[along])) <= eps:
                    p = m[0]
                    m[1] = True
                    break
            found.append(p)
        found += [m[0] for m in remembered if not m[1]]
        strip += found
        sub = [s_min, s_max, t_min, t_max]
        sub[2 if in_t else 0] = cur
        sub[3 if in_t else 1] = cut
        result = trace_region(lines, sub, strip, tol, eps, 0 if in_t else 1, log, segs)
        if result < 0:
            return result
        strip = list(found)
        cur = cut
        if after_last and not halved:
            return result


def main():
    with open(sys.argv[1]) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            name = w[0]
            v = [f32(x) for x in w[1:]]
            region = v[0:4]
            tol, eps, direction = v[4], v[5], int(v[6])
            n = int(v[7])
            lines = [(v[8 + 2 * j], v[9 + 2 * j]) for j in range(n)]
            at = 8 + 2 * n
            m = int(v[at])
            points = []
            for j in range(m):
                s, t = v[at + 1 + 2 * j], v[at + 2 + 2 * j]
                points.append((s, t, s, t))
            log, segs = [], []
            trace_region(lines, region, points, tol, eps, direction, log, segs)
            print("log", name, " ".join(repr(float(x)) for x in log))
            print("segs", name, " ".join(repr(float(x)) for x in segs))


main()
