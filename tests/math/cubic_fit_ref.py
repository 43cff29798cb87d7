#!/usr/bin/python3
"""Reference chains for the cubic curve fitter, transcribed from its rules
(corner split, straight segments, least-squares cubics with Newton
reparameterisation, the tangent heuristic and vertical error of function
mode), in double precision.

Reads cases, one per line: "mode functionMode closed tolerance n x0 y0 ...".
Prints per case "count fitted", then one line per segment:
"kind p0x p0y p1x p1y p2x p2y".
"""
import math
import sys

MIN_NORMAL = 1.1754944e-38
CORNER = 1.6


def norm(v):
    l2 = v[0] * v[0] + v[1] * v[1]
    if l2 > MIN_NORMAL and l2 != 1.0:
        l = math.sqrt(l2)
        return (v[0] / l, v[1] / l)
    return v


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1])


def add(a, b):
    return (a[0] + b[0], a[1] + b[1])


def mul(a, s):
    return (a[0] * s, a[1] * s)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1]


def dist(a, b):
    return math.sqrt(dot(sub(a, b), sub(a, b)))


def lerp(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)


def bezier(b, t):
    w = list(b)
    for level in range(len(w) - 1, 0, -1):
        for i in range(level):
            w[i] = lerp(w[i], w[i + 1], t)
    return w[0]


def bounded_split(first, last, split):
    """An inner split; a span of more than 64 steps keeps an eighth of
    them on either side."""
    if split <= first or split >= last:
        return first + (last - first) // 2
    m = last - first
    if m <= 64:
        return split
    return min(max(split, first + m // 8), last - m // 8)


class Fitter:
    def __init__(self, mode, function_mode):
        self.mode = mode
        self.fm = function_mode
        self.fitted = 0

    def tangent(self, i):
        n = self.n
        if self.closed:
            prev = n - 1 if i == 0 else i - 1
            nxt = 0 if i == n - 1 else i + 1
        else:
            prev = 0 if i == 0 else i - 1
            nxt = n - 1 if i == n - 1 else i + 1
        return norm(sub(self.p[prev], self.p[nxt]))

    def chord(self, first, last):
        u = [0.0]
        for k in range(1, last - first + 1):
            u.append(u[-1] + dist(self.p[first + k], self.p[first + k - 1]))
        total = u[-1]
        return [u[0]] + [x / total for x in u[1:]]

    @staticmethod
    def corner(f, b):
        d = max(-1.0, min(1.0, dot(norm(f), norm(b))))
        return math.acos(d) < CORNER

    def line(self, first, last, recurse):
        p = self.p
        d = sub(p[last], p[first])
        seg = (p[first], add(p[first], mul(d, 1 / 3)), sub(p[last], mul(d, 1 / 3)), 1)
        if last - first + 1 < 3:
            return [seg]
        u = self.chord(first, last)
        err, split = 0.0, first
        for i in range(first + 1, last):
            q = sub(p[i], lerp(p[first], p[last], u[i - first]))
            if dot(q, q) >= err:
                err, split = dot(q, q), i
        if err < self.tol:
            return [seg]
        if not recurse:
            return None
        split = bounded_split(first, last, split)
        return self.line(first, split, 1) + self.line(split, last, 1)

    def heuristic(self, first, last, t0, t1):
        p = self.p
        a = dist(p[first], p[last]) / 3
        return [p[first], add(p[first], mul(t0, a)), add(p[last], mul(t1, a)), p[last]]

    def generate(self, first, last, t0, t1, u):
        p = self.p
        c11 = c12 = c22 = x1 = x2 = 0.0
        for k in range(last - first + 1):
            t = u[k]
            a1 = mul(t0, 3 * t * (1 - t) ** 2)
            a2 = mul(t1, 3 * t * t * (1 - t))
            r = sub(p[first + k],
                    add(mul(p[first], (1 - t) ** 3 + 3 * t * (1 - t) ** 2),
                        mul(p[last], 3 * t * t * (1 - t) + t ** 3)))
            c11 += dot(a1, a1)
            c12 += dot(a1, a2)
            c22 += dot(a2, a2)
            x1 += dot(a1, r)
            x2 += dot(a2, r)
        det = c11 * c22 - c12 * c12
        al = ar = 0.0
        if abs(det) > 1e-5:
            al = (x1 * c22 - c12 * x2) / det
            ar = (c11 * x2 - c12 * x1) / det
        if al >= 0 and ar >= 0:
            return [p[first], add(p[first], mul(t0, al)), add(p[last], mul(t1, ar)), p[last]]
        return self.heuristic(first, last, t0, t1)

    def error(self, first, last, b, u):
        split, err = int((first + last) * 0.5), 0.0
        for i in range(first + 1, last):
            q = sub(bezier(b, u[i - first]), self.p[i])
            if dot(q, q) >= err:
                err, split = dot(q, q), i
        return err, split

    def function_error(self, first, last, b):
        split, err = int((first + last) * 0.5), 0.0
        dx = b[3][0] - b[0][0]
        delta = b[3][1] - b[0][1]
        m0 = (b[1][1] - b[0][1]) / (b[1][0] - b[0][0]) * dx
        m1 = (b[3][1] - b[2][1]) / (b[3][0] - b[2][0]) * dx
        for i in range(first + 1, last):
            t = (self.p[i][0] - b[0][0]) / dx
            h = (b[0][1] + m0 * t + (3 * delta - 2 * m0 - m1) * t * t
                 + (m0 + m1 - 2 * delta) * t ** 3)
            d = (h - self.p[i][1]) ** 2
            if d >= err:
                err, split = d, i
        return err, split

    @staticmethod
    def newton(b, pt, u):
        q = bezier(b, u)
        h1 = [mul(sub(b[i + 1], b[i]), 3) for i in range(3)]
        h2 = [mul(sub(h1[i + 1], h1[i]), 2) for i in range(2)]
        q1, q2 = bezier(h1, u), bezier(h2, u)
        num = dot(sub(q, pt), q1)
        den = dot(q1, q1) + dot(sub(q, pt), q2)
        if -1e-5 <= den <= 1e-5:
            return u
        return u - num / den

    def cubic(self, first, last, t0, t1):
        p = self.p
        m = last - first + 1
        if m <= 2:
            d = dist(p[first], p[last]) / 3
            return [(p[first], add(p[first], mul(t0, d)), add(p[last], mul(t1, d)), 1)]
        if self.fm:
            b = self.heuristic(first, last, t0, t1)
            err, split = self.function_error(first, last, b)
        else:
            u = self.chord(first, last)
            b = self.generate(first, last, t0, t1, u)
            err, split = self.error(first, last, b, u)
        if err < self.tol:
            self.fitted = 1
            return [(b[0], b[1], b[2], 0)]
        if not self.fm and err < self.tol * self.tol:
            for _ in range(4):
                u2 = [self.newton(b, p[first + k], u[k]) for k in range(m)]
                b = self.generate(first, last, t0, t1, u2)
                err, split = self.error(first, last, b, u2)
                if err < self.tol:
                    self.fitted = 1
                    return [(b[0], b[1], b[2], 0)]
                u = u2
        split = bounded_split(first, last, split)
        tc = self.tangent(split)
        return self.cubic(first, split, t0, tc) + self.cubic(split, last, mul(tc, -1), t1)

    def fit(self, xy, closed, tol):
        self.p = [(xy[2 * i], xy[2 * i + 1]) for i in range(len(xy) // 2)]
        n = self.n = len(self.p)
        self.closed, self.tol, self.fitted = closed, tol, 0
        chain, start = [], 0
        while True:
            end = n - 1
            if self.mode in (1, 2):
                i = start + 2
                while i < n - 3:
                    if self.corner(sub(self.p[i + 2], self.p[i]), sub(self.p[i - 2], self.p[i])):
                        end = i
                        break
                    i += 1
            piece = None
            if self.mode == 1:
                piece = self.line(start, end, 1)
            elif self.mode == 2:
                piece = self.line(start, end, 0)
            if piece is None and self.mode in (0, 2):
                t0 = mul(self.tangent(start), -1)
                t1 = self.tangent(end)
                if closed and end == n - 1:
                    corner = n - 1 < 2 or self.corner(sub(self.p[2], self.p[0]),
                                                      sub(self.p[n - 2], self.p[0]))
                    if not corner:
                        t1 = norm(sub(t1, t0))
                        t0 = mul(t1, -1)
                piece = self.cubic(start, end, t0, t1)
            chain += piece
            start = end
            if not start < n - 1:
                break
        return chain


def main(path):
    for line in open(path):
        w = line.split()
        if not w:
            continue
        mode, fm, closed, tol, n = int(w[0]), int(w[1]), int(w[2]), float(w[3]), int(w[4])
        xy = [float(v) for v in w[5:5 + 2 * n]]
        f = Fitter(mode, fm)
        chain = f.fit(xy, closed, tol)
        print(len(chain), f.fitted)
        for p0, p1, p2, kind in chain:
            print(kind, "%.9g %.9g %.9g %.9g %.9g %.9g" % (p0[0], p0[1], p1[0], p1[1], p2[0], p2[1]))


if __name__ == "__main__":
    main(sys.argv[1])
