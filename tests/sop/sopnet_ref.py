#!/usr/bin/python3
# Reference values of the transform, vertex and object merge operators,
# read and written as plain text lines. Usage: sopnet_ref.py IN OUT. Each
# input record is one line, followed by its points:
#
#   xform ID XORD RORD tx ty tz rx ry rz sx sy sz px py pz N
#          then N lines "x y z". Output: "ID x y z" per point, moved by the
#          transform built from the menus' orders (row vectors: a point is
#          p·M); rotations by scipy's Rotation.
#   lookat ID XORD RORD (twelve values as above) gx gy gz ux uy uz N
#          the same transform turned first toward the object at (gx, gy,
#          gz) (relative to the geometry's object) with the up vector
#          (ux, uy, uz) as the operator reads it: each component rounded
#          to the nearest integer, then made of unit length.
#   objmerge ID st sx sy sz (source object translate and rotate, six
#          values) xt (transform object translate, three values) N
#          then N lines "x y z". Output: "ID x y z": p·W·V⁻¹, W the source
#          object's world transform (rotation then translation) and V the
#          transform object's.
#   vertex ID NPRIM then per primitive a line "n" followed by n lines
#          "pt x y z". Output per vertex "ID pr vtx nvtx bbx bby bbz pt npt":
#          the vertex operator's variables computed with numpy.
import math
import sys

import numpy as np
from scipy.spatial.transform import Rotation

XORDS = ["srt", "str", "rst", "rts", "tsr", "trs"]
RORDS = ["xyz", "xzy", "yxz", "yzx", "zxy", "zyx"]


def translate(t):
    m = np.eye(4)
    m[3, :3] = t
    return m


def rotation(order, r):
    # Extrinsic rotations about the named axes in turn; the column-vector
    # matrix transposed for row vectors.
    angles = [r["xyz".index(a)] for a in order]
    m = np.eye(4)
    m[:3, :3] = Rotation.from_euler(order, angles, degrees=True).as_matrix().T
    return m


def scale(s):
    return np.diag([s[0], s[1], s[2], 1.0])


def build(xord, rord, t, r, s, p):
    parts = {"s": scale(s), "r": rotation(RORDS[rord], r), "t": translate(t)}
    m = translate(-np.asarray(p))
    for c in XORDS[xord]:
        m = m @ parts[c]
    return m @ translate(p)


def apply(m, pts):
    h = np.hstack([pts, np.ones((len(pts), 1))]) @ m
    return h[:, :3] / h[:, 3:4]


def look_at(target, up):
    # Rows (y × z, y, z): z from the target toward the origin, y the up
    # vector made perpendicular to z.
    z = -np.asarray(target, dtype=float)
    z /= np.linalg.norm(z)
    y = np.asarray(up, dtype=float)
    y = y - np.dot(y, z) * z
    y /= np.linalg.norm(y)
    x = np.cross(y, z)
    m = np.eye(4)
    m[0, :3], m[1, :3], m[2, :3] = x, y, z
    return m


def read_points(lines, n):
    return np.array([[float(v) for v in next(lines).split()] for _ in range(n)])


def main():
    lines = iter(open(sys.argv[1]).read().splitlines())
    out = []
    for line in lines:
        w = line.split()
        if not w:
            continue
        kind, rid = w[0], w[1]
        if kind in ("xform", "lookat"):
            xord, rord = int(w[2]), int(w[3])
            v = [float(x) for x in w[4:16]]
            m = build(xord, rord, v[0:3], v[3:6], v[6:9], v[9:12])
            rest = w[16:]
            if kind == "lookat":
                g = np.array([float(x) for x in rest[0:3]] + [1.0])
                up = np.array([math.floor(float(x) + 0.5) for x in rest[3:6]])
                if 0 < np.dot(up, up) != 1:
                    up = up / math.sqrt(np.dot(up, up))
                target = (g @ np.linalg.inv(m))[:3]
                m = look_at(target, up) @ m
                rest = rest[6:]
            pts = read_points(lines, int(rest[0]))
            for q in apply(m, pts):
                out.append("%s %.9g %.9g %.9g" % (rid, q[0], q[1], q[2]))
        elif kind == "objmerge":
            v = [float(x) for x in w[2:11]]
            world = rotation("xyz", v[3:6]) @ translate(v[0:3])
            view = translate(v[6:9])
            pts = read_points(lines, int(w[11]))
            for q in apply(world @ np.linalg.inv(view), pts):
                out.append("%s %.9g %.9g %.9g" % (rid, q[0], q[1], q[2]))
        elif kind == "vertex":
            prims = []
            for _ in range(int(w[2])):
                n = int(next(lines))
                prims.append([[float(x) for x in next(lines).split()] for _ in range(n)])
            allpts = {}
            for prim in prims:
                for v in prim:
                    allpts[int(v[0])] = v[1:]
            P = np.array([allpts[k] for k in sorted(allpts)])
            lo, hi = P.min(axis=0), P.max(axis=0)
            for pr, prim in enumerate(prims):
                for vtx, v in enumerate(prim):
                    pos = np.asarray(v[1:])
                    bb = np.where(hi > lo, (pos - lo) / np.where(hi > lo, hi - lo, 1), 0.0)
                    out.append("%s %d %d %d %.9g %.9g %.9g %d %d" % (
                        rid, pr, vtx, len(prim), bb[0], bb[1], bb[2], int(v[0]), len(P)))
    open(sys.argv[2], "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
