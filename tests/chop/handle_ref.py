#!/usr/bin/python3
"""One pass of the Handle operator's skeleton solver, written from its
description with numpy and scipy, independent of the C++ code.

Input (stdin), one item per line:
  J name parent tx ty tz rx ry rz       a joint (parent '-' for the root)
  H joint hx hy hz gx gy gz weight falloff twistonly
                                        a handle of the joint at (hx, hy, hz)
                                        in its frame, target at (gx, gy, gz)
  L joint axis lo hi                    a limit of the joint's angle about
                                        axis 0 (X), 1 (Y) or 2 (Z), degrees
  P passes delta                        one frame: passes over the skeleton,
                                        then the fixed joints are corrected;
                                        several P lines are frames in turn
  F joint rx ry rz                      a joint of the Fixed pattern and its
                                        Rest Angles: after the passes every
                                        fixed joint is its rest arrangement
                                        turned by the mean of how far the
                                        passes turned the fixed joints
Output: "name rx ry rz" per joint, in input order.

Vectors are rows; a row-vector matrix is the transpose of the usual one.
"""
import math
import sys

import numpy as np
from scipy.spatial.transform import Rotation

D2R = np.pi / 180.0


def rot_row(rx, ry, rz):
    # Z first, then Y, then X, for row vectors.
    return Rotation.from_euler("zyx", [rz, ry, rx], degrees=True).as_matrix().T


def axis_row(axis, deg):
    n = np.linalg.norm(axis)
    if n == 0:
        return np.eye(3)
    return Rotation.from_rotvec(axis / n * deg * D2R).as_matrix().T


def angles_of(n):
    z, y, x = Rotation.from_matrix(n.T).as_euler("zyx", degrees=True)
    return [x, y, z]


def local(j):
    m = np.eye(4)
    m[:3, :3] = rot_row(*j["r"])
    m[3, :3] = j["t"]
    return m


def local_inv(j):
    return np.linalg.inv(local(j))


def point(p, m):
    return (np.append(p, 1.0) @ m)[:3]


def norm_small(v):
    l2 = float(v @ v)
    if l2 > 1.17549435e-38 and l2 != 1.0:
        return v / np.sqrt(l2)
    return v


def quat(deg, axis):
    deg = deg % 360.0
    axis = norm_small(axis)
    h = deg * D2R / 2
    return np.array([axis[0] * np.sin(h), axis[1] * np.sin(h), axis[2] * np.sin(h), np.cos(h)])


def quat_matrix_row(q):
    if abs(float(q @ q)) <= 1e-5:
        return np.eye(3)
    return Rotation.from_quat(q).as_matrix().T


def apply_pull(j, w, q, l, delta):
    if abs(w) > 0.00001:
        q = q / w
        r = np.eye(4)
        r[:3, :3] = quat_matrix_row(q)
        l = l @ r
    n = l[:3, :3].copy()
    u0 = np.array([0, 0, -1.0]) @ rot_row(*j["r"])
    u1 = np.array([0, 0, -1.0]) @ n
    s = np.degrees(np.arccos(np.clip(u0 @ u1, -1, 1)))
    if s > delta:
        n = n @ axis_row(np.cross(u0, u1), delta - s)
    lim = j["limits"]
    if 0 in lim:
        # X: the bone's axis turning in the YZ plane, 0 at rest.
        v = np.array([0, 0, -1.0]) @ n
        a = math.atan2(v[2], v[1]) + np.pi / 2
        if a > np.pi:
            a -= 2 * np.pi
        a = wrap(np.degrees(a))
        c = min(max(a, lim[0][0]), lim[0][1])
        n = n @ axis_row(np.array([1.0, 0, 0]), c - a)
    if 1 in lim:
        # Y: the bone's axis turning in the XZ plane, 0 at rest.
        v = np.array([0, 0, -1.0]) @ n
        a = math.atan2(v[0], v[2]) + np.pi
        if a > np.pi:
            a -= 2 * np.pi
        a = wrap(np.degrees(a))
        c = min(max(a, lim[1][0]), lim[1][1])
        n = n @ axis_row(np.array([0, 1.0, 0]), c - a)
    r = angles_of(n)
    if 2 in lim:
        r[2] = min(max(wrap(r[2]), lim[2][0]), lim[2][1])
    j["r"] = r


def wrap(a):
    a = math.fmod(a, 360.0)
    return a - 360.0 if a >= 180.0 else a


def gather(j, acc, p, a, first, depth, pivot, delta):
    l = local(j)
    m = l @ a
    q = np.zeros(4)
    w = 0.0
    any_ = False
    for h in j["handles"]:
        f = h["falloff"] ** depth
        va = point(h["goal"], p) - pivot
        vb = point(h["pos"], m) - pivot
        if h["twist"]:
            z = point(np.array([0, 0, -1.0]), m)
            va = va - z * (va @ z) / (z @ z)
            vb = vb - z * (vb @ z) / (z @ z)
        va = norm_small(va)
        vb = norm_small(vb)
        axis = norm_small(np.cross(va, vb))
        ang = np.degrees(np.arccos(np.clip(va @ vb, -1, 1))) * f
        qh = quat(-ang, axis) * h["weight"]
        w += h["weight"]
        q = qh if not any_ else q + qh
        any_ = True
    acc["W"] += w
    if any_:
        if first[0]:
            acc["Q"] = q.copy()
            first[0] = 0
        else:
            acc["Q"] = acc["Q"] + q
    kept = list(j["r"])
    apply_pull(j, acc["W"], q.copy(), l, delta)
    a2 = local(j) @ a
    for c in j["children"]:
        gather(c, acc, p, a2, first, depth + 1, pivot, delta)
    j["r"] = kept


def solve(j, p, delta):
    l = local(j)
    pivot = point(np.zeros(3), l)
    acc = {"Q": np.zeros(4), "W": 0.0}
    gather(j, acc, p, np.eye(4), [1], 1, pivot, delta)
    apply_pull(j, acc["W"], acc["Q"], l, delta)
    p2 = p @ local_inv(j)
    for c in j["children"]:
        solve(c, p2, delta)


def quat_of_row_matrix(m):
    # The quaternion (x, y, z, w) of a row-vector rotation matrix, by the
    # trace branch or, below a trace of -1e-5, the largest-diagonal branch;
    # its sign is whatever the branch gives.
    tr = m[0, 0] + m[1, 1] + m[2, 2]
    q = np.zeros(4)
    if tr >= -1e-5:
        s = math.sqrt(tr + 1)
        q[3] = s / 2
        s = 0.5 / s
        q[0] = (m[1, 2] - m[2, 1]) * s
        q[1] = (m[2, 0] - m[0, 2]) * s
        q[2] = (m[0, 1] - m[1, 0]) * s
        return q
    i = 0 if m[0, 0] >= m[1, 1] else 1
    if m[i, i] < m[2, 2]:
        i = 2
    j, k = (i + 1) % 3, (i + 2) % 3
    s = math.sqrt(m[i, i] - (m[j, j] + m[k, k]) + 1)
    q[i] = s / 2
    s = 0.5 / s
    q[3] = (m[j, k] - m[k, j]) * s
    q[j] = (m[i, j] + m[j, i]) * s
    q[k] = (m[i, k] + m[k, i]) * s
    return q


def correct_fixed(fixed):
    # For each fixed joint the rotation C that carries its rest frame (the
    # X and Y axes of B) onto its solved one (those of A): B C = A. The mean
    # of their quaternions turns every rest frame. A matrix's quaternion has
    # either sign (turns past 120 degrees take the second branch), and q and
    # -q summed would cancel to a remainder pointing anywhere: each is
    # brought to the sign of the first before the mean.
    if not fixed:
        return
    s = np.zeros(4)
    first = None
    for j, rest in fixed:
        a = rot_row(*j["r"])
        b = rot_row(*rest)
        c = b.T @ a
        q = quat_of_row_matrix(c)
        if first is None:
            first = q
        elif float(q @ first) < 0:
            q = -q
        s = s + q
    s = s / len(fixed)
    m = quat_matrix_row(s)
    for j, rest in fixed:
        j["r"] = angles_of(rot_row(*rest) @ m)


def main():
    joints, order, frames = {}, [], []
    fixed = []
    for line in sys.stdin:
        w = line.split()
        if not w:
            continue
        if w[0] == "J":
            j = {"name": w[1], "parent": w[2], "t": np.array([float(x) for x in w[3:6]]),
                 "r": [float(x) for x in w[6:9]], "children": [], "handles": [],
                 "limits": {}}
            joints[w[1]] = j
            order.append(j)
            if w[2] != "-":
                joints[w[2]]["children"].append(j)
        elif w[0] == "H":
            v = [float(x) for x in w[2:]]
            joints[w[1]]["handles"].append({"pos": np.array(v[0:3]), "goal": np.array(v[3:6]),
                                            "weight": v[6], "falloff": v[7],
                                            "twist": int(v[8])})
        elif w[0] == "L":
            lo, hi = float(w[3]), float(w[4])
            joints[w[1]]["limits"][int(w[2])] = (min(lo, hi), max(lo, hi))
        elif w[0] == "P":
            frames.append((int(w[1]), float(w[2])))
        elif w[0] == "F":
            fixed.append((joints[w[1]], [float(x) for x in w[2:5]]))
    roots = [j for j in order if j["parent"] == "-"]
    for passes, delta in frames:
        for _ in range(passes):
            for r in roots:
                solve(r, np.eye(4), delta)
        correct_fixed(fixed)
    for j in order:
        print(j["name"], " ".join("%.9g" % a for a in j["r"]))


if __name__ == "__main__":
    main()
