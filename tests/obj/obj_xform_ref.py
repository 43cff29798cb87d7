#!/usr/bin/python3
"""Independent object transforms for the object tests, written with numpy
from the definitions (row vectors: a point is v times M, A then B is A @ B).

Input lines:
  local XORD RORD tx ty tz rx ry rz sx sy sz px py pz scale
  look MODE vx vy vz upx upy upz roll
  path pos roll pathorient upx upy upz bank w00 .. w33 N x y z .. x y z
       (the object's own transform is the identity; the path object's world
       transform row by row; one open polygon of N points per primitive,
       "|" between primitives)
Output: one line of 16 numbers (row-major) per input line.
"""
import math
import sys

import numpy as np

XORD = ["srt", "str", "rst", "rts", "tsr", "trs"]
RORD = ["xyz", "xzy", "yxz", "yzx", "zxy", "zyx"]


def translate(t):
    m = np.eye(4)
    m[3, :3] = t
    return m


def scale(s):
    m = np.eye(4)
    for i in range(3):
        m[i, i] = s[i]
    return m


def rot(axis, radians):
    c, s = math.cos(radians), math.sin(radians)
    m = np.eye(4)
    if axis == "x":
        m[1, 1], m[1, 2], m[2, 1], m[2, 2] = c, s, -s, c
    elif axis == "y":
        m[0, 0], m[0, 2], m[2, 0], m[2, 2] = c, -s, s, c
    else:
        m[0, 0], m[0, 1], m[1, 0], m[1, 1] = c, s, -s, c
    return m


def local(xord, rord, t, r, s, p, uniform):
    s = [v * uniform for v in s]
    s = [1e-5 if -1e-5 <= v <= 1e-5 else v for v in s]
    m = translate([-v for v in p])
    for step in XORD[xord]:
        if step == "t":
            m = m @ translate(t)
        elif step == "s":
            m = m @ scale(s)
        else:
            for axis in RORD[rord]:
                m = m @ rot(axis, math.radians(r["xyz".index(axis)]))
    return m @ translate(p)


def look(mode, v, up, roll):
    v = np.array(v, dtype=float)
    up = np.array(up, dtype=float)
    m = np.eye(4)
    if mode == "on":
        if np.dot(v, v) == 0:
            return m
        z = -v / np.linalg.norm(v)
        y = up - z * np.dot(z, up)
        if np.dot(y, y) < 1e-24:
            return m
        y /= np.linalg.norm(y)
        x = np.cross(y, z)
        m[:3, :3] = np.array([x, y, z])
        return m
    if mode == "quat":
        a = np.array([0.0, 0.0, -1.0])
        b = v / np.linalg.norm(v)
        axis = np.cross(a, b)
        s = np.linalg.norm(axis)
        c = np.dot(a, b)
        if s < 1e-12:
            return m
        k = axis / s
        kx = np.array([[0, -k[2], k[1]], [k[2], 0, -k[0]], [-k[1], k[0], 0]])
        # Column-vector rotation taking a to b; rows act on row vectors.
        rc = np.eye(3) + s * kx + (1 - c) * (kx @ kx)
        m[:3, :3] = rc.T
        return m
    # Roll, then pitch, then yaw.
    m = rot("z", math.radians(roll)) if roll else np.eye(4)
    q = np.dot(v, v)
    if q <= 0:
        return m
    pitch = math.asin(max(-1.0, min(1.0, v[1] / math.sqrt(q))))
    if pitch:
        m = m @ rot("x", pitch)
    h = v[0] * v[0] + v[2] * v[2]
    if h <= 0:
        return m
    yaw = math.asin(max(-1.0, min(1.0, -v[0] / math.sqrt(h))))
    if v[2] > 0:
        yaw = -math.pi - yaw if yaw <= 0 else math.pi - yaw
    if yaw:
        m = m @ rot("y", yaw)
    return m


def normalize(v):
    l2 = float(np.dot(v, v))
    if l2 > 1.17549e-38 and l2 != 1.0:
        return v / math.sqrt(l2)
    return v


def eval_open_poly(pts, u):
    # An open polygon of n points: unit parameter u runs uniformly over its
    # n - 1 edges.
    u = min(max(u, 0.0), 1.0)
    x = u * (len(pts) - 1)
    j = min(int(math.floor(x)), len(pts) - 2)
    t = x - j
    return (1 - t) * pts[j] + t * pts[j + 1]


def path(pos, roll, pathorient, up, bank, pw, prims):
    local = np.eye(4)
    # The path object's world transform: rotation and translation, and the
    # row lengths of its upper block (Gram-Schmidt on the rows).
    rows = [pw[i, :3].copy() for i in range(3)]
    k = [0.0, 0.0, 0.0]
    k[0] = np.linalg.norm(rows[0])
    rows[0] = rows[0] / k[0]
    rows[1] = rows[1] - rows[0] * np.dot(rows[1], rows[0])
    k[1] = np.linalg.norm(rows[1])
    rows[1] = rows[1] / k[1]
    rows[2] = rows[2] - rows[0] * np.dot(rows[2], rows[0])
    rows[2] = rows[2] - rows[1] * np.dot(rows[2], rows[1])
    k[2] = np.linalg.norm(rows[2])
    rows[2] = rows[2] / k[2]
    r = np.array(rows)
    if np.linalg.det(r) < 0:
        r = -r
        k = [-v for v in k]
    path_rt = np.eye(4)
    path_rt[:3, :3] = r
    path_rt[3, :3] = pw[3, :3]

    i = math.floor(pos)
    f = pos - math.floor(pos)
    i = int(min(max(i, 0), len(prims) - 1))

    def g(u):
        return (u + 0.01 + 1) - math.floor(u + 0.01 + 1)

    u1 = g(f)
    u2 = g(u1)
    if not (-1e-5 <= roll <= 1e-5):
        local = local @ rot("z", math.radians(roll))
    pts = prims[i]
    p0 = eval_open_poly(pts, f)
    if pathorient:
        p1 = eval_open_poly(pts, u1)
        d = normalize(p1 - p0)
        up = normalize(np.array(up, dtype=float))
        if not (-1e-5 <= bank <= 1e-5):
            p2 = eval_open_poly(pts, u2)
            a = normalize(d - up * np.dot(d, up))
            step = p2 - p1
            e = normalize(step - up * np.dot(step, up))
            c = min(max(float(np.dot(e, a)), -1.0), 1.0)
            angle = math.acos(c)
            n = normalize(np.cross(e, a))
            if np.dot(n, up) < 0:
                angle = -angle
            local = local @ rot("z", angle * bank)
        frame = np.eye(4)
        du = float(np.dot(d, up))
        # The frame builder gives no turn for nearly parallel vectors and
        # for a direction or up vector of no length (its identity fallback).
        if abs(du) <= 0.9999 and np.dot(d, d) > 0 and np.dot(up, up) > 0:
            upp = up if du == 0 else normalize(up - d * du)
            frame[:3, :3] = np.array([np.cross(upp, d), upp, d])
        local = local @ frame
    local = local @ translate([k[0] * p0[0], k[1] * p0[1], k[2] * p0[2]])
    return local @ path_rt


def main():
    src, dst = sys.argv[1], sys.argv[2]
    out = []
    with open(src) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "local":
                n = [float(x) for x in w[3:]]
                m = local(int(w[1]), int(w[2]), n[0:3], n[3:6], n[6:9],
                          n[9:12], n[12])
            elif w[0] == "path":
                n = [float(x) for x in w[1:24]]
                pw = np.array(n[7:23]).reshape(4, 4)
                prims = []
                for chunk in " ".join(w[24:]).split("|"):
                    c = [float(x) for x in chunk.split()]
                    cnt = int(c[0])
                    prims.append([np.array(c[1 + 3 * j:4 + 3 * j])
                                  for j in range(cnt)])
                m = path(n[0], n[1], int(n[2]), n[3:6], n[6], pw, prims)
            else:
                n = [float(x) for x in w[2:]]
                m = look(w[1], n[0:3], n[3:6], n[6])
            out.append(" ".join("%.17g" % x for x in m.flatten()))
    with open(dst, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
