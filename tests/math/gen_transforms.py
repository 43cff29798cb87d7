#!/usr/bin/python3
"""Writes the reference tables of the transform and quaternion tests.

The references come from numpy and scipy's Rotation, which use column
vectors: every rotation matrix is transposed here into the row-vector form
(v' = v·M) that the library uses. Inputs are rounded to float32 before the
references are computed, so the C++ side starts from the same values.

Run: /usr/bin/python3 tests/math/gen_transforms.py  (from the source root)
"""
import os
import warnings

import numpy as np
from scipy.spatial.transform import Rotation, Slerp

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
TRS = ["trs", "tsr", "rts", "rst", "str", "srt"]
ROT = ["xyz", "xzy", "yxz", "yzx", "zxy", "zyx"]
rng = np.random.default_rng(20261213)


def f32(a):
    return np.asarray(a, dtype=np.float32).astype(np.float64)


def fmt(vals):
    return " ".join("%.9g" % v for v in vals)


def rot_rows(rot, angles):
    """Row-vector rotation block for rotation order rot, angles (rx, ry, rz)
    in radians, the first letter applied first."""
    idx = {"x": 0, "y": 1, "z": 2}
    ordered = [angles[idx[c]] for c in rot]
    return Rotation.from_euler(rot, ordered).as_matrix().T


def translate(t):
    m = np.eye(4)
    m[3, :3] = t
    return m


def scale(s):
    return np.diag([s[0], s[1], s[2], 1.0])


def rot4(r3):
    m = np.eye(4)
    m[:3, :3] = r3
    return m


def build(trs, rot, t, r_deg, s, p):
    r = np.radians(r_deg)
    comps = {"t": translate(t), "s": scale(s), "r": rot4(rot_rows(rot, r))}
    m = translate(-np.asarray(p))
    for c in trs:
        m = m @ comps[c]
    return m @ translate(p)


def transform_table():
    lines = ["# trs rot inverse  t(3) r_deg(3) s(3) p(3)  matrix(16, row-major)"]
    for ti, trs in enumerate(TRS):
        for ri, rot in enumerate(ROT):
            for k in range(4):
                t = f32(rng.uniform(-5, 5, 3))
                r = f32(rng.uniform(-180, 180, 3))
                s = f32(rng.uniform(0.3, 3, 3) * rng.choice([-1, 1], 3))
                p = f32(rng.uniform(-2, 2, 3)) if k >= 2 else np.zeros(3)
                fwd = build(trs, rot, t, r, s, p)
                for inv in (0, 1):
                    m = np.linalg.inv(fwd) if inv else fwd
                    lines.append("%d %d %d  %s  %s" % (
                        ti, ri, inv, fmt(np.concatenate([t, r, s, p])),
                        fmt(m.reshape(-1))))
    with open(os.path.join(DATA, "transform_orders.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def euler_table():
    lines = ["# rot  angles(3, radians)  matrix(9, row-major)  scipy angles(3)"]
    for ri, rot in enumerate(ROT):
        cases = [f32(rng.uniform(-np.pi, np.pi, 3)) for _ in range(12)]
        # Gimbal lock: the middle rotation of the order at ±90 degrees.
        idx = {"x": 0, "y": 1, "z": 2}
        for sign in (1, -1):
            a = f32(rng.uniform(-np.pi, np.pi, 3))
            a[idx[rot[1]]] = np.float32(sign * np.pi / 2)
            cases.append(f32(a))
        for a in cases:
            m = rot_rows(rot, a)
            e = Rotation.from_matrix(m.T).as_euler(rot)
            back = np.zeros(3)
            for c, v in zip(rot, e):
                back[idx[c]] = v
            lines.append("%d  %s  %s  %s" % (ri, fmt(a), fmt(m.reshape(-1)),
                                             fmt(back)))
    with open(os.path.join(DATA, "euler_angles.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def unit_quat():
    q = rng.normal(size=4)
    return f32(q / np.linalg.norm(q))


def quaternion_table():
    lines = ["# q1(4) q2(4) t  product q1*q2 (4)  matrix of q1 (9, row-major)"
             "  slerp(q1, q2, t) (4)"]
    for _ in range(40):
        q1 = unit_quat()
        q2 = unit_quat()
        if np.dot(q1, q2) < 0:
            q2 = -q2
        t = float(np.float32(rng.uniform(0, 1)))
        r1 = Rotation.from_quat(q1)
        r2 = Rotation.from_quat(q2)
        prod = (r1 * r2).as_quat()
        m = r1.as_matrix().T
        sl = Slerp([0, 1], Rotation.from_quat([q1, q2]))([t]).as_quat()[0]
        if np.dot(sl, q1) < 0:
            sl = -sl
        lines.append("%s  %s  %.9g  %s  %s  %s" % (
            fmt(q1), fmt(q2), t, fmt(prod), fmt(m.reshape(-1)), fmt(sl)))
    with open(os.path.join(DATA, "quaternions.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    # The gimbal-lock rows are meant; scipy warns about each of them.
    warnings.simplefilter("ignore", UserWarning)
    os.makedirs(DATA, exist_ok=True)
    transform_table()
    euler_table()
    quaternion_table()
