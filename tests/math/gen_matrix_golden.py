#!/usr/bin/python3
"""Writes tests/math/data/matrix_golden.txt: random float matrices with
their products, determinants, inverses and solutions computed by numpy in
double precision, and rotation matrices from scipy (transposed, because the
matrix classes multiply row vectors from the left).

Every input is a float32 value printed with 9 significant digits, so the
C++ side reads back exactly the numbers numpy used.

Record lines (whitespace separated, one record per line):
  M3 A(9) B(9) A@B(9) det(A) inv(A)(9) b(3) x(3)     with A·x = b (column)
  M4 A(16) B(16) A@B(16) det(A) inv(A)(16)
  ROT axis(3) angle R(9)                            v' = v·R
"""
import os
import numpy as np
from scipy.spatial.transform import Rotation

rng = np.random.default_rng(20261213)


def f32(a):
    return np.asarray(a, dtype=np.float32)


def fmt(values):
    return " ".join("%.9g" % float(v) for v in np.ravel(values))


def well_conditioned(n):
    while True:
        a = f32(rng.uniform(-2.0, 2.0, (n, n)))
        if np.linalg.cond(a.astype(np.float64)) < 200.0:
            return a


lines = []
for _ in range(25):
    a = well_conditioned(3)
    b = f32(rng.uniform(-2.0, 2.0, (3, 3)))
    ad, bd = a.astype(np.float64), b.astype(np.float64)
    rhs = f32(rng.uniform(-3.0, 3.0, 3))
    x = np.linalg.solve(ad, rhs.astype(np.float64))
    lines.append("M3 " + " ".join([fmt(a), fmt(b), fmt(ad @ bd),
                                   fmt([np.linalg.det(ad)]),
                                   fmt(np.linalg.inv(ad)), fmt(rhs), fmt(x)]))
for _ in range(25):
    a = well_conditioned(4)
    b = f32(rng.uniform(-2.0, 2.0, (4, 4)))
    ad, bd = a.astype(np.float64), b.astype(np.float64)
    lines.append("M4 " + " ".join([fmt(a), fmt(b), fmt(ad @ bd),
                                   fmt([np.linalg.det(ad)]),
                                   fmt(np.linalg.inv(ad))]))
for _ in range(25):
    axis = rng.normal(size=3)
    axis /= np.linalg.norm(axis)
    axis = f32(axis)
    angle = f32(rng.uniform(-7.0, 7.0))
    unit = axis.astype(np.float64) / np.linalg.norm(axis.astype(np.float64))
    r = Rotation.from_rotvec(unit * float(angle)).as_matrix().T
    lines.append("ROT " + " ".join([fmt(axis), fmt([angle]), fmt(r)]))

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data",
                   "matrix_golden.txt")
with open(out, "w") as f:
    f.write("\n".join(lines) + "\n")
