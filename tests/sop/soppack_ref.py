#!/usr/bin/python3
# Reference values of the player's pack, subdivide and boolean tests, read
# and written as plain text lines. Usage: soppack_ref.py IN OUT. Records:
#
#   persp ID FOVY_DEG NEAR FAR X Y Z   a camera-space point projected by
#          the matrix of GLU's gluPerspective (aspect 1) as Mesa builds it,
#          then mapped from clip space to 0..1. Output: "ID u v".
#   cc ID NP NF   then NP lines "x y z" and NF lines "n i0 i1 ...": one
#          Catmull-Clark level of a closed polygon mesh (face points,
#          edge points from both ends and both faces, vertex points by
#          (Q + 2R + (n - 3)S) / n). Output: "ID x y z" per new point
#          (sorted) and a last line "ID faces F".
#   boxunion ID  then two lines "xmin ymin zmin xmax ymax zmax": the volume
#          of the union of two axis-aligned boxes. Output: "ID volume".
#   polyareas ID  then two lines "x0 y0 x1 y1 ...": two polygons of the
#          plane. Output: "ID area_a area_b area_common" (shapely).
import math
import sys

import numpy as np


def glu_perspective(fovy, aspect, znear, zfar):
    # Mesa's project.c: column-major m[i][j] is column i, row j.
    radians = fovy / 2 * math.pi / 180
    delta_z = zfar - znear
    sine = math.sin(radians)
    cotangent = math.cos(radians) / sine
    m = np.identity(4)
    m[0][0] = cotangent / aspect
    m[1][1] = cotangent
    m[2][2] = -(zfar + znear) / delta_z
    m[2][3] = -1
    m[3][2] = -2 * znear * zfar / delta_z
    m[3][3] = 0
    return m


def persp(rid, fovy, znear, zfar, p, out):
    m = glu_perspective(fovy, 1.0, znear, zfar)
    v = np.array([p[0], p[1], p[2], 1.0])
    # Column-major storage applied to a column vector: clip = M^T-layout.
    clip = np.array([sum(m[c][r] * v[c] for c in range(4)) for r in range(4)])
    u = (clip[0] / clip[3] + 1) / 2
    w = (clip[1] / clip[3] + 1) / 2
    out.write("%s %.9g %.9g\n" % (rid, u, w))


def catmull_clark(rid, pts, faces, out):
    pts = np.array(pts, dtype=float)
    face_pts = [pts[f].mean(axis=0) for f in faces]
    edges = {}
    for fi, f in enumerate(faces):
        for k in range(len(f)):
            a, b = f[k], f[(k + 1) % len(f)]
            edges.setdefault(tuple(sorted((a, b))), []).append(fi)
    edge_pts = {}
    for (a, b), fs in edges.items():
        assert len(fs) == 2
        edge_pts[(a, b)] = (pts[a] + pts[b] + face_pts[fs[0]] + face_pts[fs[1]]) / 4
    new_verts = []
    for v in range(len(pts)):
        fs = [fi for fi, f in enumerate(faces) if v in f]
        es = [e for e in edges if v in e]
        n = len(fs)
        q = np.mean([face_pts[fi] for fi in fs], axis=0)
        r = np.mean([(pts[a] + pts[b]) / 2 for a, b in es], axis=0)
        new_verts.append((q + 2 * r + (n - 3) * pts[v]) / n)
    allp = list(face_pts) + list(edge_pts.values()) + new_verts
    for p in sorted(tuple(round(c, 7) for c in p) for p in allp):
        out.write("%s %.9g %.9g %.9g\n" % (rid, p[0], p[1], p[2]))
    out.write("%s faces %d\n" % (rid, sum(len(f) for f in faces)))


def box_union(rid, a, b, out):
    def vol(x):
        return max(0.0, x[3] - x[0]) * max(0.0, x[4] - x[1]) * max(0.0, x[5] - x[2])
    inter = [max(a[0], b[0]), max(a[1], b[1]), max(a[2], b[2]),
             min(a[3], b[3]), min(a[4], b[4]), min(a[5], b[5])]
    out.write("%s %.9g\n" % (rid, vol(a) + vol(b) - vol(inter)))


def poly_areas(rid, a, b, out):
    from shapely.geometry import Polygon
    pa = Polygon(list(zip(a[0::2], a[1::2])))
    pb = Polygon(list(zip(b[0::2], b[1::2])))
    out.write("%s %.9g %.9g %.9g\n" % (rid, pa.area, pb.area, pa.intersection(pb).area))


def main():
    lines = open(sys.argv[1]).read().split("\n")
    out = open(sys.argv[2], "w")
    i = 0
    while i < len(lines):
        w = lines[i].split()
        i += 1
        if not w:
            continue
        if w[0] == "persp":
            persp(w[1], float(w[2]), float(w[3]), float(w[4]),
                  [float(x) for x in w[5:8]], out)
        elif w[0] == "cc":
            npts, nf = int(w[2]), int(w[3])
            pts = [[float(x) for x in lines[i + k].split()] for k in range(npts)]
            i += npts
            faces = [[int(x) for x in lines[i + k].split()[1:]] for k in range(nf)]
            i += nf
            catmull_clark(w[1], pts, faces, out)
        elif w[0] == "boxunion":
            a = [float(x) for x in lines[i].split()]
            b = [float(x) for x in lines[i + 1].split()]
            i += 2
            box_union(w[1], a, b, out)
        elif w[0] == "polyareas":
            a = [float(x) for x in lines[i].split()]
            b = [float(x) for x in lines[i + 1].split()]
            i += 2
            poly_areas(w[1], a, b, out)


if __name__ == "__main__":
    main()
