#!/usr/bin/env python3
"""Reference answers for tests/gu/GU_RBDGeometryTest.cpp, from numpy.

Usage: rbd_ref.py IN OUT. Each line of IN is a case; OUT gets one line per
case with the answer:

  axes x0 y0 z0 x1 ...       corners of triangles (nine numbers each)
    -> axes  e0 (3) e1 (3) e2 (3)  h0 h1 h2
       the eigenvectors of the corners' covariance (numpy.linalg.eigh) and
       the half-extents of the corners' box along each of them
  axes32 x0 y0 z0 x1 ...     the same corners, their mean and covariance
    -> axes32  e0 (3) e1 (3) e2 (3)
       summed corner by corner in single precision, as the box fitting
       does (mean = sum times 1 / (3n), then the products about it), and
       the eigenvectors of that covariance (numpy.linalg.eigh)
  cross a0 a1 a2 b0 b1 b2    two triangles whose planes cross (18 numbers)
    -> cross  p (3) n (3)  q (3) m (3)
       where each triangle's cut by the other's plane overlaps the other
       cut: p, the end of A's cut lying inside B's cut, with B's normal n;
       q, the end of B's cut inside A's cut, with A's normal m
  star a0 a1 a2 b0 b1 b2     two triangles in one plane z = c
    -> star k  p (3) ...       the k points where an edge of A crosses an
       edge of B, in the order A's edges (a0a1, a1a2, a2a0) then B's

A triangle's normal is (p2 - p0) x (p1 - p0), made unit length.
"""
import sys

import numpy as np


def normal(t):
    n = np.cross(t[2] - t[0], t[1] - t[0])
    return n / np.linalg.norm(n)


def axes(v):
    c = np.array(v, dtype=np.float64).reshape(-1, 3)
    cov = np.cov(c.T, bias=True)
    w, e = np.linalg.eigh(cov)
    proj = c @ e
    half = (proj.max(axis=0) - proj.min(axis=0)) / 2
    return list(e.T.reshape(-1)) + list(half)


def axes32(v):
    c = np.array(v, dtype=np.float32).reshape(-1, 3)
    f = np.float32(1.0) / (np.float32(3.0) * np.float32(len(c) // 3))
    s = np.zeros(3, dtype=np.float32)
    for p in c:
        s = (s + p).astype(np.float32)
    m = (s * f).astype(np.float32)
    cov = np.zeros((3, 3), dtype=np.float32)
    for p in c:
        d = (p - m).astype(np.float32)
        cov = (cov + np.outer(d, d).astype(np.float32)).astype(np.float32)
    cov = (cov * f).astype(np.float32)
    w, e = np.linalg.eigh(cov.astype(np.float64))
    return list(e.T.reshape(-1))


def cut(t, n, d):
    """The segment where triangle t meets the plane n.x + d = 0."""
    s = t @ n + d
    pts = []
    for i in range(3):
        j = (i + 1) % 3
        if s[i] == 0:
            pts.append(t[i])
        if s[i] * s[j] < 0:
            pts.append(t[i] + (t[j] - t[i]) * (s[i] / (s[i] - s[j])))
    assert len(pts) == 2, pts
    return pts


def cross(v):
    a = np.array(v[:9], dtype=np.float64).reshape(3, 3)
    b = np.array(v[9:], dtype=np.float64).reshape(3, 3)
    na, nb = normal(a), normal(b)
    ca = cut(a, nb, -nb @ b[0])
    cb = cut(b, na, -na @ a[0])
    d = np.cross(na, nb)
    d /= np.linalg.norm(d)
    o = ca[0]
    sa = sorted(((p - o) @ d, tuple(p)) for p in ca)
    sb = sorted(((p - o) @ d, tuple(p)) for p in cb)
    # The end of each cut that lies within the other cut.
    pa = [p for s, p in sa if sb[0][0] <= s <= sb[1][0]]
    pb = [p for s, p in sb if sa[0][0] <= s <= sa[1][0]]
    assert len(pa) == 1 and len(pb) == 1, (sa, sb)
    return list(pa[0]) + list(nb) + list(pb[0]) + list(na)


def star(v):
    a = np.array(v[:9], dtype=np.float64).reshape(3, 3)
    b = np.array(v[9:], dtype=np.float64).reshape(3, 3)
    out = []
    for i in range(3):
        p, q = a[i][:2], a[(i + 1) % 3][:2]
        for j in range(3):
            r, s = b[j][:2], b[(j + 1) % 3][:2]
            m = np.array([q - p, r - s]).T
            if abs(np.linalg.det(m)) < 1e-12:
                continue
            u, w = np.linalg.solve(m, r - p)
            if 0 <= u <= 1 and 0 <= w <= 1:
                out.append(list(p + u * (q - p)) + [a[0][2]])
    return [len(out)] + [x for pt in out for x in pt]


def main():
    with open(sys.argv[1]) as f, open(sys.argv[2], "w") as out:
        for line in f:
            words = line.split()
            if not words:
                continue
            v = [float(x) for x in words[1:]]
            r = {"axes": axes, "axes32": axes32, "cross": cross, "star": star}[words[0]](v)
            out.write(words[0] + " " + " ".join("%.9g" % x for x in r) + "\n")


if __name__ == "__main__":
    main()
