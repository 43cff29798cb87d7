#!/usr/bin/python3
"""References for the point and primitive operators.
Usage: point_ref.py IN OUT. Each line of IN is a record "kind id values...";
each answer line of OUT is "id values...". Kinds, computed independently:
  xform  - xord rord t(3) r(3) s(3) p(3) x y z: the point (x, y, z) moved by
           the transform of the two order menus (menu index i of the
           transform order is the order 5 - i: "trs", "tsr", "rts", "rst",
           "str", "srt"; rotation orders "xyz" .. "zyx"), built as numpy
           row-vector matrices T(-p) C0 .. C4 T(p) with the rotations from
           scipy's Rotation (extrinsic axes, transposed for row vectors)
           and scales of magnitude at most 1e-5 raised to 1e-5;
  edge   - closed n x0 y0 z0 ...: the edge direction of each point of a
           face (unit vector to the next point; an open face's last point
           repeats the edge before it);
  life   - age span: LIFE and AGE of a point;
  normal - n x0 y0 z0 ...: a polygon's unit normal by Newell's sum;
  lookat - pivot(3) target(3) up(3) x y z: the point turned about the
           pivot by the rotation whose rows are (y x z, y, z), z the unit
           vector from the target toward the pivot and y the up vector made
           perpendicular to it (row vectors).
"""
import sys

import numpy as np
from scipy.spatial.transform import Rotation

TRS = ["trs", "tsr", "rts", "rst", "str", "srt"]
ROT = ["xyz", "xzy", "yxz", "yzx", "zxy", "zyx"]


def translate(v):
    m = np.eye(4)
    m[3, :3] = v
    return m


def xform(xord, rord, t, r, s, p, pt):
    trs = TRS[5 - xord]
    axes = ROT[rord]
    s = [1e-5 if abs(f) <= 1e-5 else f for f in s]
    angle = dict(zip("xyz", r))
    rot = np.eye(4)
    # Extrinsic rotations about the fixed axes, first letter first; scipy
    # gives the column-vector matrix, its transpose acts on row vectors.
    rot[:3, :3] = Rotation.from_euler(axes, [angle[a] for a in axes],
                                      degrees=True).as_matrix().T
    parts = {"t": translate(t), "s": np.diag([s[0], s[1], s[2], 1.0]), "r": rot}
    m = translate(-np.asarray(p))
    for letter in trs:
        m = m @ parts[letter]
    m = m @ translate(p)
    return (np.append(pt, 1.0) @ m)[:3]


def unit(v):
    n2 = float(np.dot(v, v))
    if n2 < np.finfo(np.float32).tiny or n2 == 1.0:
        return v
    return v / np.sqrt(n2)


def edges(closed, pts):
    n = len(pts)
    out = np.zeros((n, 3))
    for i in range(1, n):
        out[i - 1] = unit(pts[i] - pts[i - 1])
    out[n - 1] = unit(pts[0] - pts[n - 1]) if closed else out[n - 2]
    return out


def main():
    out = []
    for line in open(sys.argv[1]):
        w = line.split()
        if len(w) < 2:
            continue
        kind, ident, v = w[0], w[1], [float(x) for x in w[2:]]
        if kind == "xform":
            res = xform(int(v[0]), int(v[1]), v[2:5], v[5:8], v[8:11], v[11:14],
                        np.asarray(v[14:17]))
        elif kind == "edge":
            n = int(v[1])
            pts = np.asarray(v[2:2 + 3 * n]).reshape(n, 3)
            res = edges(int(v[0]), pts).ravel()
        elif kind == "life":
            age, span = np.float32(v[0]), np.float32(v[1])
            life = 0.0 if -1e-5 <= span <= 1e-5 else min(age / span, 1.0)
            res = [life, age]
        elif kind == "normal":
            n = int(v[0])
            pts = np.asarray(v[1:1 + 3 * n]).reshape(n, 3)
            nrm = np.zeros(3)
            for i in range(n):
                a, b = pts[i], pts[(i + 1) % n]
                nrm += np.cross(a, b)
            res = nrm / np.linalg.norm(nrm)
        elif kind == "lookat":
            p, target, up = np.asarray(v[0:3]), np.asarray(v[3:6]), np.asarray(v[6:9])
            z = p - target
            z = z / np.linalg.norm(z)
            y = up - np.dot(up, z) * z
            y = y / np.linalg.norm(y)
            rows = np.array([np.cross(y, z), y, z])
            res = (np.asarray(v[9:12]) - p) @ rows + p
        else:
            continue
        out.append(ident + " " + " ".join("%.17g" % x for x in res))
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(out) + "\n")


main()
