#!/usr/bin/python3
"""Writes tests/math/data/dmatrix_golden.txt: random double matrices with
their products, inverses and solutions computed by numpy, and rotations and
node transforms composed from scipy's Rotation (transposed, because the
matrix classes multiply row vectors from the left: v' = v·M).

Doubles are printed with 17 significant digits, so the C++ side reads back
exactly the numbers numpy used. Angles are float32 values, so that a sine
taken of the angle rounded to single precision sees the same angle.

Record lines (whitespace separated, one record per line):
  D3 A(9) B(9) A@B(9) inv(A)(9) b(3) x(3)           with A·x = b (column)
  D4 A(16) B(16) A@B(16) inv(A)(16)
  AXIS axis(3) angle R(9)                           rotation about axis
  EULER rotorder rx ry rz R(9)                      rotations in rotorder
  XFORM trsorder rotorder t(3) r(3, degrees) s(3) p(3) M(16) inv(M)(16)
TRS order codes: 0 trs, 1 tsr, 2 rts, 3 rst, 4 str, 5 srt; rotation order
codes: 0 xyz, 1 xzy, 2 yxz, 3 yzx, 4 zxy, 5 zyx; the first letter applies
first.
"""
import os
import numpy as np
from scipy.spatial.transform import Rotation

rng = np.random.default_rng(20261213)
TRS = ["trs", "tsr", "rts", "rst", "str", "srt"]
ROT = ["xyz", "xzy", "yxz", "yzx", "zxy", "zyx"]


def fmt(values):
    flat = np.concatenate([np.ravel(np.asarray(v, dtype=np.float64))
                           for v in values])
    return " ".join("%.17g" % float(v) for v in flat)


def f32(x):
    return np.float32(x).astype(np.float64)


def well_conditioned(n):
    while True:
        a = rng.uniform(-3.0, 3.0, (n, n))
        if np.linalg.cond(a) < 100.0:
            return a


def row_rotation(axis_letter, radians):
    # scipy's matrices act on column vectors; ours on row vectors.
    return Rotation.from_euler(axis_letter, radians).as_matrix().T


def embed(r3):
    m = np.eye(4)
    m[:3, :3] = r3
    return m


def translation(t):
    m = np.eye(4)
    m[3, :3] = t
    return m


lines = []
for _ in range(20):
    a, b = well_conditioned(3), rng.uniform(-3.0, 3.0, (3, 3))
    rhs = rng.uniform(-5.0, 5.0, 3)
    lines.append("D3 " + fmt([a, b, a @ b, np.linalg.inv(a), rhs,
                              np.linalg.solve(a, rhs)]))
for _ in range(20):
    a, b = well_conditioned(4), rng.uniform(-3.0, 3.0, (4, 4))
    lines.append("D4 " + fmt([a, b, a @ b, np.linalg.inv(a)]))

for _ in range(20):
    axis = rng.normal(size=3)
    axis64 = (axis / np.linalg.norm(axis)).astype(np.float32).astype(
        np.float64)
    angle = f32(rng.uniform(-4.0, 4.0))
    r = Rotation.from_rotvec(axis64 / np.linalg.norm(axis64) * angle)
    lines.append("AXIS " + fmt([axis64, angle, r.as_matrix().T]))

for order in range(6):
    for _ in range(6):
        ang = [f32(a) for a in rng.uniform(-np.pi, np.pi, 3)]
        m = np.eye(3)
        for letter in ROT[order]:
            m = m @ row_rotation(letter, ang["xyz".index(letter)])
        lines.append("EULER %d " % order + fmt([ang, m]))

for trs in range(6):
    for rot in range(6):
        t = np.round(rng.uniform(-10.0, 10.0, 3), 3)
        r = np.round(rng.uniform(-180.0, 180.0, 3), 2)
        s = np.round(rng.uniform(0.2, 3.0, 3), 3)
        p = np.round(rng.uniform(-2.0, 2.0, 3), 2) if (trs + rot) % 2 else \
            np.zeros(3)
        parts = {"t": translation(t), "s": embed(np.diag(s))}
        rm = np.eye(4)
        for letter in ROT[rot]:
            rm = rm @ embed(row_rotation(letter,
                                         np.radians(r["xyz".index(letter)])))
        parts["r"] = rm
        m = translation(-p)
        for letter in TRS[trs]:
            m = m @ parts[letter]
        m = m @ translation(p)
        lines.append("XFORM %d %d " % (trs, rot) +
                     fmt([t, r, s, p, m, np.linalg.inv(m)]))

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data",
                   "dmatrix_golden.txt")
with open(out, "w") as f:
    f.write("\n".join(lines) + "\n")
