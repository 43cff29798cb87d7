#!/usr/bin/python3
"""Independent parent transforms of the blend object, written with numpy and
SciPy's Rotation from the definitions (row vectors: a point is v times M).

A parent is given by its parameters "tx ty tz rx ry rz sx sy sz" (degrees);
its world transform is S @ Rx @ Ry @ Rz @ T.

Input lines:
  blend NOFFSET ORIENT N  then N times: tx ty tz rx ry rz sx sy sz W MASK
  seq S N  then N times: tx ty tz rx ry rz sx sy sz
  step ATRESET K  then 4 times: tx ty tz rx ry rz sx sy sz  (one constrain
       step; a run starts with ATRESET 1)
Output: one line of 16 numbers (row-major) per input line.
"""
import math
import sys

import numpy as np
from scipy.spatial.transform import Rotation


def rotation(deg):
    # x applied first, then y, then z about the fixed axes; transposed for
    # row vectors.
    m = np.eye(4)
    m[:3, :3] = Rotation.from_euler("xyz", deg, degrees=True).as_matrix().T
    return m


def world(p):
    s = np.diag([p[6], p[7], p[8], 1.0])
    t = np.eye(4)
    t[3, :3] = p[0:3]
    return s @ rotation(p[3:6]) @ t


def average(values, weights, angle):
    total = sum(weights)
    if -1e-5 <= total <= 1e-5:
        total += 1
    if len(values) == 1:
        return values[0]
    out = 0.0
    for v, w in zip(values, weights):
        if angle:
            if v < -180:
                v += 360
            elif v > 180:
                v -= 360
        out += w / total * v
    return out


def normalize(v):
    l2 = float(v @ v)
    return v / math.sqrt(l2) if l2 > 1.1754944e-38 and l2 != 1.0 else v


def blend(noffset, orient, parents):
    chans = [([], []) for _ in range(9)]
    pos = []
    for p in parents:
        w, mask = p[9], int(p[10])
        for c in range(9):
            if mask & (1 << c):
                chans[c][0].append(p[c])
                chans[c][1].append(w)
        pos.append(world(p)[3, :3])
    if len(parents) == 1 and int(parents[0][10]) == 511:
        return world(parents[0])
    orient = orient and len(parents) == 3
    vals = []
    for c in range(9):
        v, w = chans[c]
        default = 1.0 if c >= 6 else 0.0
        if not v or (orient and 3 <= c < 6):
            vals.append(default)
        else:
            vals.append(average(v, w, 3 <= c < 6))
    out = world(vals)
    if len(parents) == 3:
        n = normalize(np.cross(pos[1] - pos[0], pos[2] - pos[0]))
        if orient and not np.all(np.abs(n) <= 1e-5):
            x = normalize(pos[1] - pos[0])
            y = normalize(np.cross(n, pos[1] - pos[0]))
            r = np.eye(4)
            r[0, :3], r[1, :3], r[2, :3] = x, y, n
            o = out[3, :3].copy()
            a, b = np.eye(4), np.eye(4)
            a[3, :3], b[3, :3] = -o, o
            out = out @ a @ r @ b
        if abs(noffset) > 1e-5:
            t = np.eye(4)
            t[3, :3] = noffset * n
            out = out @ t
    return out


def sequence(s, parents):
    s = max(s, 0.0)
    s = min(s, len(parents) - 1)
    i = int(s)
    f = s - i
    if abs(f) <= 1e-5:
        return world(parents[i])
    a, b = parents[i], parents[i + 1]
    t = [(1 - f) * a[c] + f * b[c] for c in range(3)]
    sc = [(1 - f) * a[c] + f * b[c] for c in range(6, 9)]
    qa = Rotation.from_euler("xyz", a[3:6], degrees=True).as_quat()
    qb = Rotation.from_euler("xyz", b[3:6], degrees=True).as_quat()
    # Sign aligned on purpose, unlike a plain sum: q and -q are one
    # rotation, and opposite signs would cancel (see the sequence test).
    if qa @ qb < 0:
        qb = -qb
    q = (1 - f) * qa + f * qb
    m = np.eye(4)
    m[:3, :3] = Rotation.from_quat(q).as_matrix().T
    s_ = np.diag(sc + [1.0])
    tr = np.eye(4)
    tr[3, :3] = t
    return s_ @ m @ tr


class Constrain:
    def __init__(self):
        self.cur = [np.eye(4)] * 4
        self.prev = [np.eye(4)] * 4
        self.a = np.eye(4)
        self.b = np.eye(4)
        self.last = -2

    def step(self, at_reset, k, parents):
        active = k if 0 <= k < 4 else -1
        out = np.eye(4)
        for i in range(4):
            if not at_reset:
                self.prev[i] = self.cur[i]
            self.cur[i] = world(parents[i])
            if at_reset:
                self.prev[i] = self.cur[i]
            if i == active:
                out = self.cur[i]
        if at_reset:
            self.a = np.eye(4)
            self.b = out
            self.last = active
        if active != self.last:
            a = self.b
            if active != -1:
                a = a @ np.linalg.inv(self.prev[active]) @ self.cur[active]
            self.a = a @ np.linalg.inv(out)
            self.last = active
        out = self.a @ out
        self.b = out
        return out


def main():
    lines = open(sys.argv[1]).read().split("\n")
    results = []
    con = Constrain()
    for line in lines:
        w = line.split()
        if not w:
            continue
        if w[0] == "blend":
            n = int(w[3])
            v = [float(x) for x in w[4:]]
            parents = [v[i * 11:(i + 1) * 11] for i in range(n)]
            results.append(blend(float(w[1]), int(w[2]), parents))
        elif w[0] == "seq":
            n = int(w[2])
            v = [float(x) for x in w[3:]]
            parents = [v[i * 9:(i + 1) * 9] for i in range(n)]
            results.append(sequence(float(w[1]), parents))
        elif w[0] == "step":
            if int(w[1]):
                con = Constrain()
            v = [float(x) for x in w[3:]]
            parents = [v[i * 9:(i + 1) * 9] for i in range(4)]
            results.append(con.step(int(w[1]), int(w[2]), parents))
    with open(sys.argv[2], "w") as f:
        for m in results:
            f.write(" ".join("%.12g" % x for x in m.flatten()) + "\n")


main()
