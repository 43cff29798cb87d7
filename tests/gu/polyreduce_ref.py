#!/usr/bin/python3
"""Reference for the polygon reduction, written from its description alone.

Quadric edge collapse over the closed triangles of a mesh: float quadrics of
ten coefficients, the optimal point from a float Gauss-Jordan inversion with
full pivoting at tolerance 1e-4, a random tie-break factor from the 48-bit
generator seeded with 1, a 1-based binary min-heap with the stated tie
rules, and the optional inversion test. No attributes and no final swap
pass.

Input (argv[1]), whitespace separated:
    P n      then n lines x y z
    T m      then m lines a b c (point numbers of closed triangles)
    R target lengthWeight borderWeight useOriginalPoints [preventInversion]
Output (standard output): one line per collapse i:
    collapse i idA idB idNew removed x y z
then "refused count n", the collapses the inversion test turned down, and
"polls count n", the interrupt polls of the main loop.
"""
import sys

import numpy as np

f32 = np.float32


class Rand48:
    def __init__(self, seed):
        self.x = (int(seed) << 16) | 0x330E

    def next(self):
        self.x = (0x5DEECE66D * self.x + 0xB) & ((1 << 48) - 1)
        return self.x / float(1 << 48)


def sub(a, b):
    return [f32(a[i] - b[i]) for i in range(3)]


def dot(a, b):
    return f32(f32(f32(a[0] * b[0]) + f32(a[1] * b[1])) + f32(a[2] * b[2]))


def cross(a, b):
    return [f32(f32(a[1] * b[2]) - f32(a[2] * b[1])),
            f32(f32(a[2] * b[0]) - f32(a[0] * b[2])),
            f32(f32(a[0] * b[1]) - f32(a[1] * b[0]))]


class Quadric:
    # Upper triangle row by row: q00 q01 q02 q03 q11 q12 q13 q22 q23 q33.
    def __init__(self):
        self.q = [f32(0)] * 10

    def add_plane(self, a, b, c, d):
        p = [float(a), float(b), float(c), float(d)]
        k = 0
        for i in range(4):
            for j in range(i, 4):
                self.q[k] = f32(float(self.q[k]) + p[i] * p[j])
                k += 1

    def plus(self, o):
        r = Quadric()
        r.q = [f32(self.q[k] + o.q[k]) for k in range(10)]
        return r

    def scaled(self, w):
        r = Quadric()
        r.q = [f32(self.q[k] * f32(w)) for k in range(10)]
        return r

    def full(self):
        q = self.q
        idx = [[0, 1, 2, 3], [1, 4, 5, 6], [2, 5, 7, 8], [3, 6, 8, 9]]
        return [[q[idx[i][j]] for j in range(4)] for i in range(4)]

    def eval(self, p):
        v = [float(p[0]), float(p[1]), float(p[2]), 1.0]
        m = self.full()
        return sum(float(m[i][j]) * v[i] * v[j] for i in range(4) for j in range(4))


def invert(a, tol):
    """Gauss-Jordan with full pivoting in float; None when singular."""
    a = [[f32(x) for x in row] for row in a]
    ipiv = [0] * 4
    passes = []
    for _ in range(4):
        big = -1.0
        irow = icol = -1
        for j in range(4):
            if ipiv[j] == 1:
                continue
            for k in range(4):
                if ipiv[k] == 0:
                    if abs(float(a[j][k])) > big:
                        big = abs(float(a[j][k]))
                        irow, icol = j, k
                elif ipiv[k] > 1:
                    return None
        if big < 0 or abs(float(a[irow][icol])) <= tol:
            return None
        ipiv[icol] += 1
        passes.append((irow, icol))
        if irow != icol:
            a[irow], a[icol] = a[icol], a[irow]
        p = f32(f32(1) / a[icol][icol])
        a[icol][icol] = f32(1)
        a[icol] = [f32(x * p) for x in a[icol]]
        for l in range(4):
            if l == icol:
                continue
            d = a[l][icol]
            a[l][icol] = f32(0)
            a[l] = [f32(a[l][k] - f32(d * a[icol][k])) for k in range(4)]
    for irow, icol in reversed(passes):
        if irow != icol:
            for row in a:
                row[irow], row[icol] = row[icol], row[irow]
    return a


class Edge:
    def __init__(self, a, b):
        self.a, self.b = a, b
        self.target = [f32(0)] * 3
        self.heap = 0
        self.count = 1
        self.cost = f32(0)


class Heap:
    def __init__(self):
        self.h = [None]

    def count(self):
        return len(self.h) - 1

    def put(self, i, e):
        self.h[i] = e
        e.heap = i

    def push(self, e):
        self.h.append(e)
        e.heap = len(self.h) - 1

    def sift_up(self, i):
        e = self.h[i]
        while i > 1 and not (self.h[i // 2].cost <= e.cost):
            self.put(i, self.h[i // 2])
            i //= 2
        self.put(i, e)

    def sift_down(self, i):
        n = self.count()
        e = self.h[i]
        while 2 * i <= n:
            c = 2 * i
            if c + 1 <= n and not (self.h[c].cost < self.h[c + 1].cost):
                c += 1
            if e.cost <= self.h[c].cost:
                break
            self.put(i, self.h[c])
            i = c
        self.put(i, e)

    def heapify(self):
        for i in range(self.count() // 2, 0, -1):
            self.sift_down(i)

    def pop(self):
        n = self.count()
        top = self.h[1]
        top.heap = 0
        i = 1
        while 2 * i <= n:
            c = 2 * i
            if c + 1 <= n and not (self.h[c].cost < self.h[c + 1].cost):
                c += 1
            self.put(i, self.h[c])
            i = c
        last = self.h[n]
        self.h.pop()
        if i != n:
            self.put(i, last)
            self.sift_up(i)
        return top

    def update(self, e):
        if e.heap == 0 or e.a == e.b:
            return
        i = e.heap
        if i > 1 and self.h[i // 2].cost > e.cost:
            self.sift_up(i)
        if i <= self.count():
            self.sift_down(i)


def tri_normal(pos, t):
    p0, p1, p2 = (pos[i] for i in t)
    nrm = cross(sub(p2, p0), sub(p1, p0))
    ln = f32(np.sqrt(dot(nrm, nrm)))
    if ln > 0:
        nrm = [f32(c / ln) for c in nrm]
    return nrm


def reduce(points, tris_in, target, length_w, border_w, use_orig, invert_test=0,
           keep_edges=0, feature_polys=(), feature_w=0):
    rnd = Rand48(1)
    n = len(tris_in)
    if n <= target:
        return []
    pos = [[f32(c) for c in p] for p in points]
    vtris = [[] for _ in points]
    vedges = [[] for _ in points]
    free = [1] * len(points)
    ids = list(range(len(points)))
    pool = []
    tris = []
    for t in tris_in:
        nrm = tri_normal(pos, t)
        d = f32(-dot(nrm, pos[t[0]]))
        ti = len(tris)
        tris.append({'p': list(t), 'n': nrm, 'd': d, 'dead': False})
        for k in range(3):
            vtris[t[k]].append(ti)
        for k in range(3):
            a, b = t[k], t[(k + 1) % 3]
            if a == b:
                continue
            a, b = min(a, b), max(a, b)
            for e in vedges[a]:
                if e.a == a and e.b == b or e.a == b and e.b == a:
                    e.count += 1
                    break
            else:
                e = Edge(a, b)
                pool.append(e)
                vedges[a].append(e)
                vedges[b].append(e)
    quad = [Quadric() for _ in points]
    for t in tris:
        for k in range(3):
            quad[t['p'][k]].add_plane(*t['n'], t['d'])
    def constrain(e, weight):
        dirv = sub(pos[e.a], pos[e.b])
        l2 = dot(dirv, dirv)
        if l2 > f32(1.1754944e-38) and l2 != 1:
            ln = f32(np.sqrt(l2))
            dirv = [f32(c / ln) for c in dirv]
        q = Quadric()
        for ti in vtris[e.a]:
            nn = cross(tris[ti]['n'], dirv)
            q.add_plane(*nn, -dot(nn, pos[e.b]))
        q = q.scaled(weight)
        quad[e.a] = quad[e.a].plus(q)
        quad[e.b] = quad[e.b].plus(q)

    # Border edges (one triangle) in the order they were made: locked
    # points with Prevent Cracking, constraint planes with a border weight.
    if border_w != 0 or keep_edges:
        for e in pool:
            if e.count != 1:
                continue
            if keep_edges:
                free[e.a] = free[e.b] = 0
            if border_w != 0:
                constrain(e, border_w)
    # Feature polygons: every pair of consecutive corners (last to first
    # when closed) whose point numbers name an edge of the mesh.
    if feature_w != 0:
        for closed, corners in feature_polys:
            nv = len(corners)
            for k in range(nv if closed else nv - 1):
                p, q = corners[k], corners[(k + 1) % nv]
                lo, hi = min(p, q), max(p, q)
                if lo < hi < len(points):
                    for e in vedges[lo]:
                        if e.a == lo and e.b == hi:
                            constrain(e, feature_w)
                            break

    def cost(e):
        j = f32(1.0 + 0.001 * rnd.next())
        if e.a == e.b:
            return
        pa, pb = pos[e.a], pos[e.b]
        c = 0.0
        if length_w != 0:
            dv = sub(pa, pb)
            L = dot(dv, dv)
            if L < f32(1e-8):
                e.target = list(pb)
                e.cost = f32(-j)
                return
            c = float(L) * float(f32(length_w))
        q = quad[e.a].plus(quad[e.b])

        def take(p, err):
            e.target = list(p)
            e.cost = f32((err + c) * float(j))
        if not free[e.a] and not free[e.b]:
            e.cost = f32(1e21)
            return
        if not free[e.b]:
            return take(pb, q.eval(pb))
        if not free[e.a]:
            return take(pa, q.eval(pa))
        ea, eb = q.eval(pa), q.eval(pb)
        if use_orig:
            return take(pa, ea) if ea < eb else take(pb, eb)
        m = q.full()
        m[3] = [f32(0), f32(0), f32(0), f32(1)]
        inv = invert(m, 1e-4)
        if inv is not None:
            t = [inv[i][3] for i in range(3)]
            return take(t, q.eval(t))
        mid = [f32(f32(pa[i] + pb[i]) * f32(0.5)) for i in range(3)]
        em = q.eval(mid)
        if ea + eb + em < 1e-4:
            return take(mid, em)
        if ea < em and ea < eb:
            return take(pa, ea)
        if em < eb:
            return take(mid, em)
        return take(pb, eb)

    def inversion_fails(e):
        # Both ends on the target: a live triangle of a without b fails at a
        # cosine of 0.5 or less, one of b without a at -0.5 or less; a
        # passing triangle keeps its new normal.
        a, b = e.a, e.b
        saved = (pos[a], pos[b])
        pos[a] = pos[b] = list(e.target)
        failed = False
        for v, other, limit in ((a, b, f32(0.5)), (b, a, f32(-0.5))):
            for ti in vtris[v]:
                t = tris[ti]
                if t['dead'] or other in t['p']:
                    continue
                nn = tri_normal(pos, t['p'])
                if dot(nn, t['n']) <= limit:
                    failed = True
                    break
                t['n'] = nn
            if failed:
                break
        pos[a], pos[b] = saved
        if failed:
            for v in (a, b):
                for ti in vtris[v]:
                    if not tris[ti]['dead']:
                        tris[ti]['n'] = tri_normal(pos, tris[ti]['p'])
        return failed

    heap = Heap()
    for e in pool:
        cost(e)
        heap.push(e)
    heap.heapify()
    next_id = len(points)
    in_group = set()
    history = []
    refused = [0]
    polls = [0]
    live = n
    while live > target and heap.count() > 0:
        e = heap.pop()
        if e.cost > f32(1e20):
            break
        a, b = e.a, e.b
        if a == b:
            # A degenerate edge collapses to nothing; the poll below the
            # collapse still comes.
            if live % 256 in (0, 1):
                polls[0] += 1
            continue
        if invert_test and inversion_fails(e):
            refused[0] += 1
            e.cost = f32(1e21)
            heap.push(e)
            continue
        vedges[a] = [x for x in vedges[a] if not (x.b == b or x.a == x.b)]
        for x in vedges[b]:
            if x is e:
                continue
            if x.a == b:
                x.a = a
            if x.b == b:
                x.b = a
            if x.a == x.b:
                continue
            if x.a > x.b:
                x.a, x.b = x.b, x.a
            if any(y.a == x.a and y.b == x.b for y in vedges[a]):
                x.a = x.b
            else:
                vedges[a].append(x)
        vedges[b] = []
        keep = []
        for ti in vtris[a]:
            t = tris[ti]
            if t['dead']:
                continue
            if b in t['p']:
                t['dead'] = True
                continue
            keep.append(ti)
        vtris[a] = keep
        removed = 0
        for ti in vtris[b]:
            t = tris[ti]
            if t['dead']:
                if ti not in in_group:
                    in_group.add(ti)
                    removed += 1
            else:
                vtris[a].append(ti)
                t['p'] = [a if p == b else p for p in t['p']]
        vtris[b] = []
        history.append((ids[a], ids[b], next_id, removed, e.target))
        pos[a] = list(e.target)
        ids[a] = next_id
        next_id += 1
        quad[a] = quad[a].plus(quad[b])
        free[a] = free[a] and free[b]
        for x in vedges[a]:
            cost(x)
            heap.update(x)
        live -= removed
        if live % 256 in (0, 1):
            polls[0] += 1
    return history, refused[0], polls[0]


def main():
    words = open(sys.argv[1]).read().split()
    it = iter(words)
    assert next(it) == 'P'
    points = [[float(next(it)) for _ in range(3)] for _ in range(int(next(it)))]
    assert next(it) == 'T'
    tris = [[int(next(it)) for _ in range(3)] for _ in range(int(next(it)))]
    assert next(it) == 'R'
    target = int(next(it))
    length_w, border_w = float(next(it)), float(next(it))
    use_orig = int(next(it))
    invert_test = int(next(it, 0))
    keep_edges = int(next(it, 0))
    feature_w, feature_polys = 0, []
    if next(it, None) == 'F':
        feature_w = float(next(it))
        for _ in range(int(next(it))):
            nv, closed = int(next(it)), int(next(it))
            feature_polys.append((closed, [int(next(it)) for _ in range(nv)]))
    history, refused, polls = reduce(points, tris, target, length_w, border_w, use_orig,
                                     invert_test, keep_edges, feature_polys, feature_w)
    for i, (ida, idb, idn, removed, t) in enumerate(history):
        print('collapse %d %d %d %d %d %.9g %.9g %.9g' % (i, ida, idb, idn, removed, t[0], t[1],
                                                         t[2]))
    print('refused count %d' % refused)
    print('polls count %d' % polls)

if __name__ == '__main__':
    main()
