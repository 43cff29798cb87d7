#!/usr/bin/python3
"""Reference positions of the copy operator's copies, written from its
description with numpy and scipy (row vectors: a point is transformed as
p @ M).

Input records (one per line):
  case <id> <ncy> <cum> <xord> <rord> tx ty tz rx ry rz sx sy sz px py pz u
  src x y z          the source points, in order
  tpl x y z          the template points, in order (none: plain copies)
  look x y z ux uy uz the look-at object's origin and the up vector
Output: "<id> x y z" for every point of the output, in output order.

The transform of copy c at a template point is the running transform
(translate and rotate summed, scale multiplied, c steps when cumulative,
one step otherwise) composed by the menus' orders about the pivot, then
the translation to the template point.
"""
import sys

import numpy as np
from scipy.spatial.transform import Rotation

XORDS = ["srt", "str", "rst", "rts", "tsr", "trs"]
RORDS = ["xyz", "xzy", "yxz", "yzx", "zxy", "zyx"]


def translate(v):
    m = np.eye(4)
    m[3, :3] = v
    return m


def rotate(axis, degrees):
    m = np.eye(4)
    # scipy's matrices act on column vectors; rows transpose them.
    m[:3, :3] = Rotation.from_euler(axis, degrees, degrees=True).as_matrix().T
    return m


def scale(v):
    return np.diag([v[0], v[1], v[2], 1.0])


def compose(xord, rord, t, r, s, p):
    m = translate(-np.asarray(p))
    for part in XORDS[xord]:
        if part == "s":
            m = m @ scale(s)
        elif part == "t":
            m = m @ translate(t)
        else:
            for axis in RORDS[rord]:
                m = m @ rotate(axis, r["xyz".index(axis)])
    return m @ translate(p)


def look_at(m, target_world, up):
    up = np.asarray(up, dtype=float)
    n2 = up @ up
    if n2 > 1.1754944e-38 and n2 != 1.0:
        up = up / np.sqrt(n2)
    inv = np.linalg.inv(m)
    target = (np.append(target_world, 1.0) @ inv)[:3]
    # The copy's +Z points away from the object, so that -Z faces it.
    z = -target
    if np.linalg.norm(z) == 0 or np.linalg.norm(up) == 0:
        return m
    z = z / np.linalg.norm(z)
    y = up - (up @ z) * z
    if np.linalg.norm(y) == 0:
        return m
    y = y / np.linalg.norm(y)
    x = np.cross(y, z)
    r = np.eye(4)
    r[0, :3], r[1, :3], r[2, :3] = x, y, z
    return r @ m


def run(case, out):
    cid, ncy, cum, xord, rord = case["head"][:5]
    ncy, cum, xord, rord = int(ncy), int(cum), int(xord), int(rord)
    vals = [float(v) for v in case["head"][5:]]
    t, r, s, p, u = vals[0:3], vals[3:6], vals[6:9], vals[9:12], vals[12]
    src = np.array(case["src"], dtype=float).reshape(-1, 3)
    tpl = case["tpl"] or [None]
    for point in tpl:
        acc_t, acc_r, acc_s = np.zeros(3), np.zeros(3), np.ones(3)
        for c in range(ncy):
            steps = c if cum else 1
            acc_t, acc_r, acc_s = np.zeros(3), np.zeros(3), np.ones(3)
            for _ in range(steps):
                acc_t = acc_t + t
                acc_r = acc_r + r
                acc_s = np.array(s) * u * acc_s
                acc_s[np.abs(acc_s) <= 1e-5] = 1e-5
            m = compose(xord, rord, acc_t, acc_r, acc_s, p)
            if point is not None:
                m = m @ translate(point)
            if case["look"]:
                m = look_at(m, case["look"][:3], case["look"][3:])
            h = np.hstack([src, np.ones((len(src), 1))]) @ m
            for q in h:
                out.write("%s %.9g %.9g %.9g\n" % (cid, q[0], q[1], q[2]))


def main():
    cases = []
    with open(sys.argv[1]) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "case":
                cases.append({"head": w[1:], "src": [], "tpl": [], "look": None})
            elif w[0] == "src":
                cases[-1]["src"].append([float(v) for v in w[1:4]])
            elif w[0] == "tpl":
                cases[-1]["tpl"].append([float(v) for v in w[1:4]])
            elif w[0] == "look":
                cases[-1]["look"] = [float(v) for v in w[1:7]]
    with open(sys.argv[2], "w") as out:
        for case in cases:
            run(case, out)


if __name__ == "__main__":
    main()
