#!/usr/bin/python3
"""Reference geometry of the box operator, written from its description
(single-precision arithmetic through numpy float32).

Input: one case per line,
  "case NAME SX SY SZ CX CY CZ DODIVS DX DY DZ REBAR CONSOLIDATE TEXTURE".
Output per case: "case NAME", then "pt X Y Z W" per point in point order,
"prim CLOSED P0 P1 ..." per primitive (the point numbers of its vertices),
"uv U V W" per vertex of every primitive in order when the vertex "uv"
attribute exists, then "end".
"""
import sys

import numpy as np

f32 = np.float32


def box(s, c, dodivs, divs, rebar, consolidate, texture):
    lo = [f32(c[i]) - f32(s[i]) * f32(0.5) for i in range(3)]
    hi = [f32(c[i]) + f32(s[i]) * f32(0.5) for i in range(3)]
    dx, dy, dz = divs if dodivs else (0, 0, 0)
    bars = rebar if dodivs else 0
    pts, prims, uvs = [], [], None
    if dx > 0 and dy > 0 and dz > 0:
        nx, ny, nz = dx + 1, dy + 1, dz + 1
        st = [(hi[0] - lo[0]) / f32(dx), (hi[1] - lo[1]) / f32(dy), (hi[2] - lo[2]) / f32(dz)]
        for i in range(nx):
            for j in range(ny):
                for k in range(nz):
                    pts.append((lo[0] + f32(i) * st[0], lo[1] + f32(j) * st[1],
                                lo[2] + f32(k) * st[2], f32(1)))

        def P(i, j, k):
            return (i * ny + j) * nz + k

        for j in range(ny):
            for k in range(nz):
                prims.append((0, [P(i, j, k) for i in range(nx)]))
        for i in range(nx):
            for k in range(nz):
                prims.append((0, [P(i, j, k) for j in range(ny)]))
        for i in range(nx):
            for j in range(ny):
                prims.append((0, [P(i, j, k) for k in range(nz)]))
        if bars:
            for i in range(dx):
                for j in range(dy):
                    for k in range(dz):
                        prims.append((0, [P(i, j, k), P(i + 1, j + 1, k + 1)]))
                        prims.append((0, [P(i, j, k + 1), P(i + 1, j + 1, k)]))
                        prims.append((0, [P(i + 1, j, k + 1), P(i, j + 1, k)]))
                        prims.append((0, [P(i + 1, j, k), P(i, j + 1, k + 1)]))
        return pts, prims, uvs
    x0, x1, y0, y1, z0, z1 = lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]
    C = [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1),
         (x0, y1, z0), (x1, y1, z0), (x1, y1, z1), (x0, y1, z1)]
    faces = [(1, 5, 4, 0), (2, 6, 5, 1), (3, 7, 6, 2), (0, 4, 7, 3), (2, 1, 0, 3), (5, 6, 7, 4)]
    if consolidate:
        pts = [c + (f32(1),) for c in C]
        prims = [(1, list(f)) for f in faces]
    else:
        for f in faces:
            base = len(pts)
            pts += [C[v] + (f32(1),) for v in f]
            prims.append((1, [base + v for v in range(4)]))
    # The coordinates live on the face vertices: shared corners take them too.
    if texture in (1, 2):
        uvs = []
        third = f32(0.33333334)
        cells = [(0, 0), (third, 0), (f32(0.6666667), 0), (0, 0.5), (third, 0.5), (f32(0.6666667), 0.5)]
        for f in range(6):
            if texture == 2:
                uvs += [(0, 0, 0), (0, 1, 0), (1, 1, 0), (1, 0, 0)]
                continue
            cu, cv = f32(cells[f][0]), f32(cells[f][1])
            u1, v1 = cu + third, cv + f32(0.5)
            if f < 4:
                uvs += [(cu, cv, 0), (cu, v1, 0), (u1, v1, 0), (u1, cv, 0)]
            else:
                uvs += [(u1, v1, 0), (u1, cv, 0), (cu, cv, 0), (cu, v1, 0)]
    return pts, prims, uvs


def main():
    out = []
    for line in open(sys.argv[1]):
        w = line.split()
        if not w or w[0] != "case":
            continue
        name = w[1]
        v = [float(x) for x in w[2:8]]
        i = [int(x) for x in w[8:]]
        pts, prims, uvs = box(v[0:3], v[3:6], i[0], i[1:4], i[4], i[5], i[6])
        out.append("case " + name)
        for p in pts:
            out.append("pt " + " ".join("%.9g" % float(x) for x in p))
        for closed, vs in prims:
            out.append("prim %d %s" % (closed, " ".join(str(x) for x in vs)))
        for uv in uvs or []:
            out.append("uv " + " ".join("%.9g" % float(x) for x in uv))
        out.append("end")
    print("\n".join(out))


main()
