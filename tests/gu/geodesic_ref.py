#!/usr/bin/python3
"""The geodesic polygon sphere of the sphere builder, built from its rules.

Usage: geodesic_ref.py FREQUENCY BUILT [TOL]

Builds the unfused sphere on the icosahedron: each of the 20 faces (A, B, C)
gets its own (n+1)(n+2)/2 points, made for i = n down to 0 and, for each i,
k = n - i down to 0 with c = n - i - k, each normalise(A w(i) + B w(k) +
C w(c)) where w(t) = (tan((2t/n - 1) a) / tan(a) + 1) / 2, a = 0.5535661;
then the face's triangles, first (T(m+1)+j+1, T(m+1)+j, T(m)+j) for rows
m = 0..n-1, j = 0..m, then (T(m)+j+1, T(m+1)+j+1, T(m)+j) for m = 1..n-1,
j = 0..m-1, with T(m) = m(m+1)/2, indices inside the face.

BUILT holds the builder's output: "points P", P lines "x y z", "triangles
N", N lines "a b c" (point numbers). Exits 0 when the two agree (points
within TOL, default 1e-6; triangles exactly), else prints the first
difference and exits 1.
"""
import math
import sys

ICOSAHEDRON = [
    (0, 0.951057, 0), (0, 0.425325, 0.850651), (0.809017, 0.425325, 0.262866),
    (0.5, 0.425325, -0.688191), (-0.5, 0.425325, -0.688191),
    (-0.809017, 0.425325, 0.262866), (-0.5, -0.425325, 0.688191),
    (0.5, -0.425325, 0.688191), (0.809017, -0.425325, -0.262866),
    (0, -0.425325, -0.850651), (-0.809017, -0.425325, -0.262866),
    (0, -0.951057, 0)]
FACES = [(0, 1, 2), (0, 2, 3), (0, 3, 4), (0, 4, 5), (0, 5, 1), (1, 5, 6),
         (5, 4, 10), (4, 3, 9), (3, 2, 8), (2, 1, 7), (1, 6, 7), (5, 10, 6),
         (4, 9, 10), (3, 8, 9), (2, 7, 8), (11, 7, 6), (11, 8, 7), (11, 9, 8),
         (11, 10, 9), (11, 6, 10)]
ALPHA = 0.5535661


def sphere(freq):
    n = max(1, min(freq, 20))
    w = lambda t: (math.tan((2.0 * t / n - 1.0) * ALPHA) / math.tan(ALPHA) + 1) / 2
    T = lambda m: m * (m + 1) // 2
    per_face = (n + 1) * (n + 2) // 2
    points, tris = [], []
    for f, (a, b, c) in enumerate(FACES):
        A, B, C = ICOSAHEDRON[a], ICOSAHEDRON[b], ICOSAHEDRON[c]
        for i in range(n, -1, -1):
            for k in range(n - i, -1, -1):
                cc = n - i - k
                p = [A[x] * w(i) + B[x] * w(k) + C[x] * w(cc) for x in range(3)]
                l = math.sqrt(sum(v * v for v in p))
                points.append([v / l for v in p])
        base = f * per_face
        for m in range(0, n):
            for j in range(0, m + 1):
                tris.append((base + T(m + 1) + j + 1, base + T(m + 1) + j, base + T(m) + j))
        for m in range(1, n):
            for j in range(0, m):
                tris.append((base + T(m) + j + 1, base + T(m + 1) + j + 1, base + T(m) + j))
    return points, tris


def main():
    freq, built = int(sys.argv[1]), sys.argv[2]
    tol = float(sys.argv[3]) if len(sys.argv) > 3 else 1e-6
    points, tris = sphere(freq)
    with open(built) as f:
        words = f.read().split()
    pos = 0
    assert words[pos] == "points"
    count = int(words[pos + 1])
    pos += 2
    got_points = []
    for _ in range(count):
        got_points.append([float(v) for v in words[pos:pos + 3]])
        pos += 3
    assert words[pos] == "triangles"
    ntri = int(words[pos + 1])
    pos += 2
    got_tris = []
    for _ in range(ntri):
        got_tris.append(tuple(int(v) for v in words[pos:pos + 3]))
        pos += 3
    if len(got_points) != len(points):
        print("points: %d, expected %d" % (len(got_points), len(points)))
        return 1
    for i, (g, e) in enumerate(zip(got_points, points)):
        if max(abs(x - y) for x, y in zip(g, e)) > tol:
            print("point %d: %s, expected %s" % (i, g, e))
            return 1
    if len(got_tris) != len(tris):
        print("triangles: %d, expected %d" % (len(got_tris), len(tris)))
        return 1
    for i, (g, e) in enumerate(zip(got_tris, tris)):
        if g != e:
            print("triangle %d: %s, expected %s" % (i, g, e))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
