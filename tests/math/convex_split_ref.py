#!/usr/bin/python3
"""The convex split of a polygon, transcribed step by step from its
description: the point array used from position 1 (x, y, link, index), the
range stack of last positions, the leftmost anchor, the chain grown next
side first, the inside-point search by ray crossings, the bridge test and
the rewrite of a range in place (piece a..b first, then first..a, b..last).
Where the description leaves a case open, the choice is the splitter's: a
chain never grows onto its own other end (a next-side step onto P, or a
prev-side step onto N, fails). An exact repeat of a point in a row makes no
turn of its own: the turn at a point, in the concave test and in each test
of the chain's growth, is taken between its nearest neighbours (along the
range, within the chain) that differ from it, so that a reflex corner whose
point is doubled is still seen.

Input lines: "poly ID MAXSIDES x y x y ..." (the points as floats).
Output: "pieces ID COUNT" and then, per piece, its vertex count, its isLast
flag and its source point numbers, all on the one line.
"""
import math
import sys


def sign(v):
    return 1 if v > 0 else (-1 if v < 0 else 0)


class Split:
    def __init__(self, pts, max_sides):
        self.n = len(pts)
        self.max_sides = max(max_sides, 3)
        # Records from position 1: [x, y, link, index].
        self.p = [None] + [[x, y, 0, i + 1] for i, (x, y) in enumerate(pts)]
        self.stack = []
        self.out = []

    def cross(self, a, b, c):
        p = self.p
        ux, uy = p[b][0] - p[a][0], p[b][1] - p[a][1]
        vx, vy = p[c][0] - p[b][0], p[c][1] - p[b][1]
        return ux * vy - uy * vx

    def orientation(self, a, b, c):
        return sign(self.cross(a, b, c))

    # Cyclic positions of the range first..last.
    def succ(self, i):
        return self.first if i == self.last else i + 1

    def pred(self, i):
        return self.last if i == self.first else i - 1

    def anchor_of(self):
        p = self.p
        a = self.first
        for i in range(self.first + 1, self.last + 1):
            if p[i][0] < p[a][0] or (p[i][0] == p[a][0] and p[i][1] > p[a][1]):
                a = i
        return a

    def concave(self, first, last):
        # Both ways: the turns at the points, each between its nearest
        # neighbours that differ from it (exact repeats skipped).
        self.first, self.last = first, last
        p = self.p
        same = lambda i, j: p[i][0] == p[j][0] and p[i][1] == p[j][1]
        seen = set()
        for cur in range(first, last + 1):
            a = self.pred(cur)
            k = 0
            while same(a, cur) and k <= last - first:
                a = self.pred(a)
                k += 1
            c = self.succ(cur)
            k = 0
            while same(c, cur) and k <= last - first:
                c = self.succ(c)
                k += 1
            t = sign(self.cross(a, cur, c))
            if t:
                seen.add(t)
        return 1 if len(seen) == 2 else 0

    def link_coincident(self):
        p = self.p
        for i in range(1, self.n + 1):
            if p[i][2]:
                continue
            for j in range(i + 1, self.n + 1):
                if abs(p[j][0] - p[i][0]) < 1e-8 and abs(p[j][1] - p[i][1]) < 1e-8:
                    p[j][2] = p[i][3]
                    p[i][2] = p[j][3]
                    break

    def inside_wedge(self, p_, q, c):
        p = self.p
        cx, cy = p[c][0], p[c][1]
        # The previous side: backwards from q, the first vertex off the line.
        v, steps = q, 0
        while p[v][1] == cy:
            if v == p_ or steps >= 1000:
                return False
            v = self.pred(v)
            steps += 1
        prev_side = 1 if p[v][1] > cy else -1
        crossings = 0
        v = p_
        while True:
            w = p_ if v == q else self.succ(v)
            dv, dw = p[v][1] - cy, p[w][1] - cy
            xv, xw = p[v][0], p[w][0]
            if dv == 0:
                if xv == cx:
                    return False
                if dw == 0:
                    if (xv < cx < xw) or (xw < cx < xv):
                        return True
                elif (1 if dw > 0 else -1) != prev_side and xv < cx:
                    crossings += 1
            else:
                prev_side = 1 if dv > 0 else -1
                if (dv > 0) != (dw > 0) and dw != 0:
                    if xv > cx and xw > cx:
                        pass
                    elif xv < cx and xw < cx:
                        crossings += 1
                    elif xv - (xw - xv) * dv / (dw - dv) < cx:
                        crossings += 1
            if v == q:
                break
            v = self.succ(v)
        return crossings % 2 == 1

    def bridge_accepts(self, c, anchor):
        p = self.p
        copy = 0
        for i in range(self.first, self.last + 1):
            if p[i][3] == p[c][2]:
                copy = i
                break
        if not copy:
            return True
        after, before = self.succ(c), self.pred(c)
        after_copy, before_copy = self.succ(copy), self.pred(copy)
        if p[after][2] == p[before_copy][3]:
            e1, e2, e3 = after, before, after_copy
        elif p[before][2] == p[after_copy][3]:
            e1, e2, e3 = before, after, before_copy
        else:
            return True
        ax, ay = p[anchor][0] - p[c][0], p[anchor][1] - p[c][1]
        v = [(p[e1][0] - p[c][0], p[e1][1] - p[c][1]),
             (p[e2][0] - p[c][0], p[e2][1] - p[c][1]),
             (p[e3][0] - p[copy][0], p[e3][1] - p[copy][1])]
        if ax == 0 and ay == 0:
            return True
        if any(x == 0 and y == 0 for x, y in v):
            return True
        base = math.atan2(ay, ax)
        ang = []
        for x, y in v:
            a = math.atan2(y, x) - base
            if a < 0:
                a += 2 * math.pi
            elif a > 2 * math.pi:
                a -= 2 * math.pi
            ang.append(a)
        lo, hi = min(ang[0], ang[1]), max(ang[0], ang[1])
        return lo < ang[2] < hi

    def find_inside(self, p_, q, anchor):
        """0 when no point of the range lies inside the region p..q."""
        p = self.p
        xs, ys = [], []
        v = p_
        while True:
            xs.append(p[v][0])
            ys.append(p[v][1])
            if v == q:
                break
            v = self.succ(v)
        x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
        if y0 == y1:
            return 0
        found = 0
        c = self.succ(q)
        while c != p_:
            x, y = p[c][0], p[c][1]
            if not (x < x0 or x > x1 or y < y0 or y > y1):
                if self.inside_wedge(p_, q, c) and \
                        (not p[c][2] or self.bridge_accepts(c, anchor)):
                    found = c
                    x1 = x
            c = self.succ(c)
        return found

    def emit(self, first, last, top):
        self.stack.pop()
        top -= 1
        if self.max_sides == 3 and last - first == 2 and \
                self.cross(first, first + 1, first + 2) == 0:
            return
        piece = [last - first + 1, 1 if top == 0 else 0]
        piece += [self.p[i][3] - 1 for i in range(first, last + 1)]
        self.out.append(piece)

    def same(self, i, j):
        return self.p[i][0] == self.p[j][0] and self.p[i][1] == self.p[j][1]

    # The nearest point before b (after b) that differs from it, walking no
    # further than stop: a repeat of a point in a row makes no turn of its own.
    def before(self, b, stop):
        a = self.pred(b)
        while self.same(a, b) and a != stop:
            a = self.pred(a)
        return a

    def after(self, b, stop):
        c = self.succ(b)
        while self.same(c, b) and c != stop:
            c = self.succ(c)
        return c

    def choose(self, len_):
        p = self.p
        anchor = self.anchor_of()
        P, N = self.pred(anchor), self.succ(anchor)
        orient = sign(self.cross(P, anchor, N))
        if not orient:
            del p[anchor]
            p.append(None)
            self.stack[-1] -= 1
            return None
        limit = min(len_ + 1, self.max_sides)
        chain, side, last_step, undo, inside, search = 3, 'next', None, 0, 0, True
        while True:
            if search:
                c = self.find_inside(P, N, anchor)
                if c:
                    if last_step is None:
                        inside = c
                        break
                    if last_step == 'prev':
                        P = undo
                        chain -= 1
                        break
                    N = undo
                    chain -= 1
                    last_step = None
                    side = 'prev'
            search = True
            if chain >= limit:
                break
            if side == 'next':
                nn = self.succ(N)
                a = N
                while self.same(a, nn) and a != P:
                    a = self.pred(a)
                b = self.after(P, nn)
                ok = (nn != P and
                      sign(self.cross(self.before(N, P), N, nn)) * orient >= 0 and
                      self.orientation(a, nn, P) * orient >= 0 and
                      self.orientation(nn, P, b) * orient >= 0 and
                      self.orientation(P, b, self.after(b, nn)) * orient >= 0 and
                      (p[N][1] - p[P][1]) * (p[nn][1] - p[P][1]) >= 0)
                if not ok:
                    side = 'prev'
                    if limit > len_ - 1:
                        limit -= 1
                    search = False
                    continue
                undo, N, last_step = N, nn, 'next'
            else:
                np_ = self.pred(P)
                b = self.before(N, np_)
                c = P
                while self.same(c, np_) and c != N:
                    c = self.succ(c)
                ok = (np_ != N and
                      sign(self.cross(self.before(b, np_), b, N)) * orient >= 0 and
                      sign(self.cross(b, N, np_)) * orient >= 0 and
                      self.orientation(N, np_, c) * orient >= 0 and
                      self.orientation(np_, P, self.after(P, N)) * orient >= 0 and
                      (p[P][1] - p[N][1]) * (p[np_][1] - p[N][1]) >= 0)
                if not ok:
                    break
                undo, P, last_step = P, np_, 'prev'
            chain += 1
        if not inside:
            a, b = P, N
        else:
            best, nearest = -1, anchor
            v = self.succ(P)
            while v != N:
                dx, dy = p[v][0] - p[inside][0], p[v][1] - p[inside][1]
                d2 = dx * dx + dy * dy
                if best < 0 or d2 < best:
                    best, nearest = d2, v
                v = self.succ(v)
            a, b = inside, nearest
        return (a, b) if a < b else (b, a)

    def run(self):
        n = self.n
        if n < 4:
            return
        if n < self.max_sides and not self.concave(1, n):
            return
        self.link_coincident()
        self.p += [None] * (2 * n + 10)
        self.stack = [0, n]
        while len(self.stack) > 1 and len(self.stack) - 1 < n:
            top = len(self.stack) - 1
            first, last = self.stack[top - 1] + 1, self.stack[top]
            len_ = last - first
            if len_ < 2:
                self.stack.pop()
                continue
            if len_ == 2 or (len_ < self.max_sides and not self.concave(first, last)):
                self.emit(first, last, top)
                continue
            self.first, self.last = first, last
            d = self.choose(len_)
            if d is None:
                continue
            a, b = d
            p = self.p
            rng = [p[i] for i in range(a, b + 1)] + \
                [p[i] for i in range(first, a + 1)] + [p[i] for i in range(b, last + 1)]
            for k, rec in enumerate(rng):
                p[first + k] = list(rec)
            self.stack[top] = first + (b - a)
            self.stack.append(last + 2)


def main():
    for line in open(sys.argv[1]):
        w = line.split()
        if not w or w[0] != "poly":
            continue
        ident, max_sides = w[1], int(w[2])
        v = [float(x) for x in w[3:]]
        s = Split(list(zip(v[0::2], v[1::2])), max_sides)
        s.run()
        flat = [len(s.out)]
        for piece in s.out:
            flat += piece
        print("pieces %s %s" % (ident, " ".join(str(x) for x in flat)))


if __name__ == "__main__":
    main()
