"""Reference for the loft tests: the triangles lofting makes between two
rows of points, transcribed from the lofting rules (row building, closing,
matching, stitching, degenerate triangles). Reads cases from stdin, one per
line: "name close match mode na nb" followed by the na + nb points (x y z)
of rows a and b, point numbers 0.. in that order. Prints, per case, the
name and the triangles as point numbers in vertex order."""
import sys

import numpy as np

F = np.float32
FLT_MAX = float(np.finfo(np.float32).max)


def dist(P, p, q):
    d = [F(P[p][c]) - F(P[q][c]) for c in range(3)]
    return F(np.sqrt(F(F(d[0] * d[0] + d[1] * d[1]) + d[2] * d[2])))


def same(P, p, q):
    return p == q or all(P[p][c] == P[q][c] for c in range(3))


def closed(P, r):
    return len(r) == 1 or (len(r) > 1 and same(P, r[0], r[-1]))


def rotated(r, k):
    n = len(r) - 1
    out = [r[(i + k) % n] for i in range(n)]
    return out + [out[0]]


def seam(P, c, o):
    def ratio(k):
        d1, d2 = dist(P, c[k], o[0]), dist(P, c[k], o[-1])
        lo, hi = min(d1, d2), max(d1, d2)
        if lo == 0:
            return 0.0 if hi == 0 else FLT_MAX
        return hi / lo
    best, br = 0, ratio(0)
    for k in range(1, len(c) - 1):
        r = ratio(k)
        if r < br:
            best, br = k, r
    return best


def normal(P, r):
    n = [0.0, 0.0, 0.0]
    for i in range(len(r)):
        p, q = P[r[i]], P[r[(i + 1) % len(r)]]
        n[0] += (p[1] - q[1]) * (p[2] + q[2])
        n[1] += (p[2] - q[2]) * (p[0] + q[0])
        n[2] += (p[0] - q[0]) * (p[1] + q[1])
    ln = sum(c * c for c in n) ** 0.5
    return [-c / ln if ln > 0 else 0.0 for c in n]


def match(P, a, b):
    ca, cb = closed(P, a), closed(P, b)
    if ca and not cb:
        k = seam(P, a, b)
        return (rotated(a, k) if k > 0 else a), b
    if cb and not ca:
        k = seam(P, b, a)
        return a, (rotated(b, k) if k > 0 else b)
    if ca and cb:
        na, nb = normal(P, a), normal(P, b)
        if sum(x * y for x, y in zip(na, nb)) < 0:
            b = b[::-1]
        best, bi, bj = None, 0, 0
        for i in range(len(a) - 1):
            for j in range(len(b) - 1):
                d = dist(P, a[i], b[j])
                if best is None or d < best:
                    best, bi, bj = d, i, j
        return (rotated(a, bi) if bi > 0 else a), (rotated(b, bj) if bj > 0 else b)
    if dist(P, b[0], a[0]) > dist(P, b[-1], a[0]):
        b = b[::-1]
    return a, b


def tri(P, out, p0, p1, p2):
    u = [F(P[p2][c]) - F(P[p1][c]) for c in range(3)]
    v = [F(P[p1][c]) - F(P[p0][c]) for c in range(3)]
    x = F(u[1] * v[2] - u[2] * v[1])
    y = F(u[2] * v[0] - u[0] * v[2])
    z = F(u[0] * v[1] - u[1] * v[0])
    if F(F(x * x + y * y) + z * z) <= F(1e-5):
        return
    out.append((p2, p1, p0))


def stitch(P, a, b, mode, out):
    na, nb = len(a), len(b)
    i = j = 0
    s = None
    while True:
        if not same(P, a[i], b[j]):
            if s is not None:
                tri(P, out, s, a[i], b[j])
                s = None
            if i == na - 1:
                for k in range(j + 1, nb):
                    tri(P, out, a[i], b[k], b[k - 1])
                return
            if j == nb - 1:
                for k in range(i + 1, na):
                    tri(P, out, b[j], a[k - 1], a[k])
                return
            d1, d2 = dist(P, a[i], b[j + 1]), dist(P, b[j], a[i + 1])
            c1, c2 = d1, d2
            if mode == 1:
                c1 = F(d1 + dist(P, b[j], b[j + 1]))
                c2 = F(d2 + dist(P, a[i], a[i + 1]))
            if c2 <= c1:
                if d2 != 0:
                    tri(P, out, b[j], a[i], a[i + 1])
                i += 1
            else:
                if d1 != 0:
                    tri(P, out, a[i], b[j + 1], b[j])
                j += 1
        else:
            s = a[i]
            if i == na - 1:
                for k in range(j + 2, nb):
                    tri(P, out, s, b[k], b[k - 1])
                return
            if j == nb - 1:
                for k in range(i + 2, na):
                    tri(P, out, s, a[k - 1], a[k])
                return
            i += 1
            j += 1


def loft(P, na, nb, close, match_, mode):
    def build(idx):
        r = []
        for p in idx:
            if not r or not same(P, r[-1], p):
                r.append(p)
        return r
    a, b = build(range(na)), build(range(na, na + nb))
    if close == 1:
        if not same(P, a[0], a[-1]):
            a.append(a[0])
        if not (a is None) and not (b[0] == b[-1] or all(P[b[0]][c] == P[b[-1]][c] for c in range(4))):
            b.append(b[0])
    out = []
    if len(a) == 1 and len(b) == 1:
        return [(a[0], b[0])]
    if match_:
        a, b = match(P, a, b)
    stitch(P, a, b, mode, out)
    return out


def main():
    for line in sys.stdin:
        f = line.split()
        if not f:
            continue
        name = f[0]
        close, match_, mode, na, nb = (int(x) for x in f[1:6])
        v = [float(x) for x in f[6:]]
        P = [(F(v[3 * k]), F(v[3 * k + 1]), F(v[3 * k + 2]), F(1)) for k in range(na + nb)]
        tris = loft(P, na, nb, close, match_, mode)
        print(name + "".join(" " + ",".join(str(p) for p in t) for t in tris))


if __name__ == "__main__":
    main()
