#!/usr/bin/python3
"""Writes tests/math/data/dense_solve_golden.txt: random well-conditioned
float systems with numpy's solutions and inverses, and random matrix
triples with det(A) and the slopes at 0 of det(A + t·B) and det(A + t·C).

Every input is a float32 value printed with 9 significant digits, so the
C++ side reads back exactly the numbers numpy used.

Record lines (whitespace separated, one record per line):
  LU n A(n*n) b(n) x(n) inv(A)(n*n)        with A·x = b, A row-major
  PERT n A(n*n) B(n*n) C(n*n) det dB dC
"""
import os
import numpy as np

rng = np.random.default_rng(1124)


def f32(a):
    return np.asarray(a, dtype=np.float32)


def fmt(values):
    return " ".join("%.9g" % float(v) for v in np.ravel(values))


def slope(a, b):
    # d/dt det(A + tB) at 0 = tr(adj(A)·B) = det(A)·tr(A^-1·B).
    return np.linalg.det(a) * np.trace(np.linalg.solve(a, b))


lines = []
for n in (1, 2, 3, 4, 6, 10, 20):
    for _ in range(3):
        a = f32(rng.uniform(-1, 1, (n, n)) + np.eye(n) * n * 0.5)
        # Row permutations make the pivoting do real work.
        a = f32(a[rng.permutation(n)])
        b = f32(rng.uniform(-5, 5, n))
        ad = a.astype(np.float64)
        x = np.linalg.solve(ad, b.astype(np.float64))
        inv = np.linalg.inv(ad)
        lines.append("LU %d %s %s %s %s" % (n, fmt(a), fmt(b), fmt(x),
                                            fmt(inv)))
for n in (2, 3, 4, 5):
    for _ in range(3):
        a = f32(rng.uniform(-2, 2, (n, n)))
        while abs(np.linalg.det(a.astype(np.float64))) < 0.3:
            a = f32(rng.uniform(-2, 2, (n, n)))
        b = f32(rng.uniform(-1, 1, (n, n)))
        c = f32(rng.uniform(-1, 1, (n, n)))
        ad, bd, cd = (m.astype(np.float64) for m in (a, b, c))
        lines.append("PERT %d %s %s %s %s" % (
            n, fmt(a), fmt(b), fmt(c),
            fmt([np.linalg.det(ad), slope(ad, bd), slope(ad, cd)])))

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data",
                   "dense_solve_golden.txt")
with open(out, "w") as f:
    f.write("\n".join(lines) + "\n")
