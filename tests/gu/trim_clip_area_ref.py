#!/usr/bin/python3
"""Trimmed-domain area reference: the area of a surface domain that its trim
loops keep, by plain polygon geometry, for the tessellator tests. Each loop
is clipped to the domain rectangle (Sutherland-Hodgman, one side after the
other) and measured by the shoelace formula; a hole's area is taken from the
loop it lies in. Holes lie inside their loop and loops do not overlap.

Input records, one a line:
  domain NAME u0 u1 v0 v1
  loop NAME PARENT x y x y ...
      a closed polygon; PARENT -1 for a loop that bounds kept area, else the
      index (within the case, from 0) of the loop it cuts a hole in.
Output, per case:
  area NAME value   the area of the domain rectangle inside the kept region
"""
import sys



def clip(pts, inside, cross):
    out = []
    for i, p in enumerate(pts):
        q = pts[(i + 1) % len(pts)]
        if inside(p):
            out.append(p)
            if not inside(q):
                out.append(cross(p, q))
        elif inside(q):
            out.append(cross(p, q))
    return out


def clipped_area(pts, u0, u1, v0, v1):
    def at_u(u):
        return lambda p, q: (u, p[1] + (q[1] - p[1]) * (u - p[0]) / (q[0] - p[0]))

    def at_v(v):
        return lambda p, q: (p[0] + (q[0] - p[0]) * (v - p[1]) / (q[1] - p[1]), v)

    pts = clip(pts, lambda p: p[0] >= u0, at_u(u0))
    pts = clip(pts, lambda p: p[1] >= v0, at_v(v0)) if pts else pts
    pts = clip(pts, lambda p: p[0] <= u1, at_u(u1)) if pts else pts
    pts = clip(pts, lambda p: p[1] <= v1, at_v(v1)) if pts else pts
    a = 0.0
    for i, p in enumerate(pts):
        q = pts[(i + 1) % len(pts)]
        a += p[0] * q[1] - q[0] * p[1]
    return abs(a) / 2


def main():
    domains = {}
    loops = {}
    order = []
    with open(sys.argv[1]) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == 'domain':
                domains[w[1]] = [float(x) for x in w[2:6]]
                loops[w[1]] = []
                order.append(w[1])
            elif w[0] == 'loop':
                xy = [float(x) for x in w[3:]]
                pts = list(zip(xy[0::2], xy[1::2]))
                loops[w[1]].append((int(w[2]), pts))
    for name in order:
        u0, u1, v0, v1 = domains[name]
        area = 0.0
        for parent, pts in loops[name]:
            a = clipped_area(pts, u0, u1, v0, v1)
            area += a if parent < 0 else -a
        print('area %s %.9g' % (name, area))


main()
