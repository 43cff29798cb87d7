"""Cross-section outlines of metaballs, traced independently.

Usage: meta_contours_ref.py IN OUT. IN holds cases; each starts with
"case AXIS SLICES DEPTH", then "ball X Y Z R W" lines (wyvill kernel balls
of radius R and weight W), then the polygons the player made as
"poly CLOSED N x y z ...", and ends with "end". Every case is traced here:
planes spaced by the field box's extent over SLICES + 1 from half a spacing
above its minimum; in each plane a quadtree from the root cell (2, 2) down
to cells whose coordinate reaches 2^DEPTH, marching squares on the finest
cells with crossings shared through per-side lists of edge keys, the ends
left on the root's sides moved into the open list (those with a next point
at the front, the rest at the back), and polygons followed along the next
links from the open list's head. Every cell is visited (no pruning): a cell
the player skips cannot hold a crossing, so the outlines are the same.
Writes "ok" or the first difference to OUT; exits 1 on a difference.
"""
import sys

import numpy as np

F = np.float32
ISO = 1.0

# (first edge, second edge) per corner case.
SEGMENTS = {
    1: [(2, 0)], 2: [(1, 2)], 3: [(1, 0)], 4: [(0, 3)], 5: [(2, 3)],
    6: [(0, 2), (1, 3)], 7: [(1, 3)], 8: [(3, 1)], 9: [(3, 0), (2, 1)],
    10: [(3, 2)], 11: [(3, 0)], 12: [(0, 1)], 13: [(2, 1)], 14: [(0, 2)],
}
EDGE_CORNERS = {0: (0, 2), 1: (1, 3), 2: (0, 1), 3: (2, 3)}


def wyvill(s):
    return ((17.0 / 9 - 4.0 / 9 * s) * s - 22.0 / 9) * s + 1 if s <= 1 else 0.0


class Point:
    def __init__(self, key, pos):
        self.key, self.pos, self.next = key, pos, None


def trace(balls, axis, slices, depth):
    def density(p):
        total = 0.0
        for x, y, z, r, w in balls:
            d = (p[0] - x) ** 2 + (p[1] - y) ** 2 + (p[2] - z) ** 2
            total += w * wyvill(d / (r * r))
        return total

    lo = [F(min(b[k] - b[3] for b in balls)) for k in range(3)]
    hi = [F(max(b[k] + b[3] for b in balls)) for k in range(3)]
    a_axis, b_axis = {0: (1, 2), 1: (0, 2), 2: (0, 1)}[axis]
    limit = 1 << depth
    polys = []
    step = F((hi[axis] - lo[axis]) / F(slices + 1))
    position = F(lo[axis] + step / F(2))
    for _ in range(slices):
        opened = []

        def corner(a, b):
            p = [0.0, 0.0, 0.0]
            p[axis], p[a_axis], p[b_axis] = position, a, b
            return p

        def key(e, x, y):
            return [x | (y << 16), (x + 1) | (y << 16), (y << 16) | x,
                    ((y + 1) << 16) | x][e]

        def subdivide(a0, a1, b0, b1, x, y, sides):
            if x < limit and y < limit:
                ma, mb = F((a0 + a1) * F(0.5)), F((b0 + b1) * F(0.5))
                a_low, a_high, b_low, b_high = [], [], [], []
                quarters = [
                    (a0, ma, b0, mb, 2 * x, 2 * y, [sides[0], a_low, sides[2], b_low]),
                    (ma, a1, b0, mb, 2 * x + 1, 2 * y, [a_low, sides[1], sides[2], b_high]),
                    (a0, ma, mb, b1, 2 * x, 2 * y + 1, [sides[0], a_high, b_low, sides[3]]),
                    (ma, a1, mb, b1, 2 * x + 1, 2 * y + 1, [a_high, sides[1], b_high, sides[3]]),
                ]
                for q in quarters:
                    subdivide(*q)
                return
            c = [corner(a0, b0), corner(a1, b0), corner(a0, b1), corner(a1, b1)]
            f = [F(density(p)) for p in c]
            case = sum(1 << k for k in range(4) if f[k] > ISO)
            for first, second in SEGMENTS.get(case, []):
                ends = []
                for e in (first, second):
                    k = key(e, x, y)
                    found = [p for p in sides[e] if p.key == k]
                    if found:
                        sides[e].remove(found[0])
                        opened.append(found[0])
                        ends.append(found[0])
                        continue
                    ca, cb = EDGE_CORNERS[e]
                    t = F((F(1.0) - f[ca]) / (f[cb] - f[ca]))
                    pos = [F(c[ca][i]) + (F(c[cb][i]) - F(c[ca][i])) * t for i in range(3)]
                    p = Point(k, pos)
                    sides[e].append(p)
                    ends.append(p)
                ends[1].next = ends[0]

        sides = [[], [], [], []]
        subdivide(lo[a_axis], hi[a_axis], lo[b_axis], hi[b_axis], 2, 2, sides)
        for side in sides:
            for p in side:
                if p.next is not None:
                    opened.insert(0, p)
                else:
                    opened.append(p)
        while opened:
            start = p = opened[0]
            verts, closed = [], True
            while True:
                if p in opened:
                    opened.remove(p)
                verts.append(p.pos)
                if p.next is None:
                    closed = False
                    break
                if p.next is start:
                    break
                p = p.next
            polys.append((closed, verts))
        position = F(position + step)
    return polys


def compare(want, got):
    if len(want) != len(got):
        return "%d polygons, want %d" % (len(got), len(want))
    for i, ((wc, wv), (gc, gv)) in enumerate(zip(want, got)):
        if wc != gc or len(wv) != len(gv):
            return "polygon %d: closed %d with %d vertices, want closed %d with %d" % (
                i, gc, len(gv), wc, len(wv))
        for k, (a, b) in enumerate(zip(wv, gv)):
            if max(abs(float(a[j]) - b[j]) for j in range(3)) > 1e-4:
                return "polygon %d vertex %d: %s, want %s" % (i, k, b, [float(v) for v in a])
    return None


def main(src, dst):
    report, failed = [], 0
    words = open(src).read().split("\n")
    i = 0
    while i < len(words):
        line = words[i].split()
        i += 1
        if not line or line[0] != "case":
            continue
        axis, slices, depth = int(line[1]), int(line[2]), int(line[3])
        balls, got = [], []
        while words[i].split()[0] != "end":
            w = words[i].split()
            i += 1
            if w[0] == "ball":
                balls.append(tuple(float(v) for v in w[1:6]))
            else:
                n = int(w[2])
                vals = [float(v) for v in w[3:]]
                got.append((int(w[1]), [vals[3 * k:3 * k + 3] for k in range(n)]))
        diff = compare(trace(balls, axis, slices, depth), got)
        if diff:
            failed = 1
            report.append("case %s: %s" % (" ".join(line[1:]), diff))
    open(dst, "w").write("\n".join(report) if report else "ok")
    return failed


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
