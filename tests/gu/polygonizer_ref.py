#!/usr/bin/python3
"""The implicit-surface sweep written out step by step in single precision:
the grid built by repeated addition, layers evaluated from the last sample
back, crossings by false position, the six faces of each cell cut into
segments by their corner codes (the two ambiguous codes settled at the face
centre) and chained into closed polygons.

Argument: the case name. Output: "P x y z" per point in the order made, then
"F i j k ..." per polygon (point indices) in the order made."""
import sys

import numpy as np

f32 = np.float32

# Faces of a cell: corners counter-clockwise seen from outside, then the
# edge from corner k to corner k + 1 as (owning corner, axis).
FACES = [((0, 2, 6, 4), ((0, 1), (2, 0), (4, 1), (0, 0))),
         ((4, 6, 7, 5), ((4, 1), (6, 2), (5, 1), (4, 2))),
         ((5, 7, 3, 1), ((5, 1), (3, 0), (1, 1), (1, 0))),
         ((1, 3, 2, 0), ((1, 1), (2, 2), (0, 1), (0, 2))),
         ((0, 4, 5, 1), ((0, 0), (4, 2), (1, 0), (0, 2))),
         ((2, 3, 7, 6), ((2, 2), (3, 0), (6, 2), (2, 0)))]
SEGMENTS = {1: [(3, 0)], 2: [(0, 1)], 3: [(3, 1)], 4: [(1, 2)], 6: [(0, 2)],
            7: [(3, 2)], 8: [(2, 3)], 9: [(2, 0)], 11: [(2, 1)], 12: [(1, 3)],
            13: [(1, 0)], 14: [(0, 3)]}


def sweep(field, box, nx, ny, nz):
    xmin, xmax, ymin, ymax, zmin, zmax = [f32(v) for v in box]
    nx, ny, nz = max(nx, 3), max(ny, 3), max(nz, 3)
    dx = f32((xmax - xmin) / f32(nx))
    dy = f32((ymax - ymin) / f32(ny))
    dz = f32((zmax - zmin) / f32(nz))
    row = nx + 1
    points, polys = [], []

    def layer():
        samples = []
        y = ymin
        for j in range(ny + 1):
            x = xmin
            for i in range(nx + 1):
                samples.append({"pos": [x, y, f32(0)], "value": f32(0), "pt": [None] * 3})
                x = f32(x + dx)
            y = f32(y + dy)
        return samples

    def evaluate(samples, z):
        for s in samples:
            s["pos"][2] = z
            s["pt"] = [None] * 3
        for s in reversed(samples):
            s["value"] = f32(field(*s["pos"]))

    def inside(s):
        return s["value"] > 0

    def cross(s0, s1, a):
        index = len(points)
        points.append(None)
        s0["pt"][a] = index
        u0, u1 = s0["pos"][a], s1["pos"][a]
        f0, f1 = s0["value"], s1["value"]
        p = list(s0["pos"])
        evals = 0
        while True:
            u = f32(f32(f32(f1 * u0) - f32(f0 * u1)) / f32(f1 - f0))
            p[a] = u
            f = f32(field(*p))
            evals += 1
            if -f32(0.00001) <= f <= f32(0.00001):
                break
            if (f > 0) == inside(s0):
                u0, f0 = u, f
            else:
                u1, f1 = u, f
            if u1 - u0 < f32(0.0001) or evals >= 101:
                break
        q = list(s0["pos"])
        q[a] = u
        points[index] = [float(v) for v in q]

    def in_layer(s):
        def edge(k, other, a):
            if inside(s[k]) != inside(s[other]):
                cross(s[k], s[other], a)
        for j in range(ny):
            for i in range(nx):
                k = j * row + i
                edge(k, k + 1, 0)
                edge(k, k + row, 1)
            k = j * row + nx
            edge(k, k + row, 1)
        for i in range(nx):
            k = ny * row + i
            edge(k, k + 1, 0)

    def cells(A, B):
        for j in range(ny):
            for i in range(nx):
                a = j * row + i
                c = [A[a], B[a], A[a + row], B[a + row],
                     A[a + 1], B[a + 1], A[a + row + 1], B[a + row + 1]]
                count = sum(1 for s in c if inside(s))
                if count in (0, 8):
                    continue
                segs = []
                for q, e in FACES:
                    code = sum(1 << k for k in range(4) if inside(c[q[k]]))
                    if code in (0, 15):
                        continue
                    if code in (5, 10):
                        centre = []
                        for d in range(3):
                            total = f32(0)
                            for k in range(4):
                                total = f32(total + c[q[k]]["pos"][d])
                            centre.append(f32(total * f32(0.25)))
                        centre_in = field(*centre) > 0
                        if code == 5:
                            pairs = [(1, 0), (3, 2)] if centre_in else [(1, 2), (3, 0)]
                        else:
                            pairs = [(2, 1), (0, 3)] if centre_in else [(0, 1), (2, 3)]
                    else:
                        pairs = SEGMENTS[code]
                    for fr, to in pairs:
                        segs.append([c[e[fr][0]]["pt"][e[fr][1]], c[e[to][0]]["pt"][e[to][1]]])
                while True:
                    cur = next((s for s in segs if s[0] is not None), None)
                    if cur is None:
                        break
                    poly = [cur[0]]
                    end = cur[1]
                    cur[0] = None
                    while True:
                        nxt = next((s for s in segs if s[0] is not None and s[0] == end), None)
                        if nxt is None:
                            break
                        poly.append(nxt[0])
                        end = nxt[1]
                        nxt[0] = None
                    polys.append(poly)

    A, B = layer(), layer()
    evaluate(A, zmin)
    in_layer(A)
    z = zmin
    for k in range(1, nz + 1):
        z = f32(z + dz)
        evaluate(B, z)
        in_layer(B)
        for i in range(len(A)):
            if inside(A[i]) != inside(B[i]):
                cross(A[i], B[i], 2)
        cells(A, B)
        A, B = B, A
    return points, polys


def sphere(x, y, z):
    return f32(f32(f32(f32(x * x) + f32(y * y)) + f32(z * z)) - f32(1))


# Faces with their inside corners on a diagonal, some with the centre in
# and some out.
def saddle(x, y, z):
    x, y, z = f32(x), f32(y), f32(z)
    return f32(f32(f32(f32(f32(4) * f32(x * y)) + f32(f32(0.5) * f32(z * z))) +
                   f32(f32(0.15) * z)) - f32(0.02))


# Box as (xmin, xmax, ymin, ymax, zmin, zmax), then the divisions.
CASES = {
    "sphere": (sphere, (-1.3, 1.1, -1.2, 1.25, -1.15, 1.3), (5, 6, 7)),
    "saddle": (saddle, (-1.0, 1.0, -1.0, 1.0, -1.0, 1.0), (7, 5, 2)),
}

if __name__ == "__main__":
    field, box, n = CASES[sys.argv[1]]
    points, polys = sweep(field, box, *n)
    out = ["P %.9g %.9g %.9g" % tuple(p) for p in points]
    out += ["F " + " ".join(str(i) for i in poly) for poly in polys]
    print("\n".join(out))
