#!/usr/bin/python3
# Writes data/vector_golden.txt: reference results for the float vector
# operations and the quadratic solver, computed with numpy and scipy from
# float32 inputs. Run from any folder: /usr/bin/python3 gen_vector_golden.py
#
# Each line is a tag followed by numbers (inputs first, then the expected
# result). Matrices are row-major. Vectors are rows: v' = v @ M.
import os
import numpy as np
from scipy.spatial.transform import Rotation

rng = np.random.default_rng(20261213)
lines = []


def f32(shape, lo=-10.0, hi=10.0):
    return rng.uniform(lo, hi, shape).astype(np.float32)


def fmt(values):
    return " ".join("%.17g" % float(v) for v in np.ravel(values))


def emit(tag, *parts):
    lines.append(tag + " " + " ".join(fmt(p) for p in parts))


for _ in range(40):
    a, b = f32(3), f32(3)
    ad, bd = a.astype(np.float64), b.astype(np.float64)
    emit("cross", a, b, np.cross(ad, bd).astype(np.float32))
    emit("dot", a, b, [np.dot(ad, bd)])
    proj = bd * (np.dot(ad, bd) / np.dot(bd, bd))
    emit("project", a, b, proj.astype(np.float32))

for _ in range(40):
    v = f32(3)
    m3 = f32((3, 3), -2.0, 2.0)
    m4 = f32((4, 4), -2.0, 2.0)
    vd = v.astype(np.float64)
    m3d, m4d = m3.astype(np.float64), m4.astype(np.float64)
    emit("row3", v, m3, (vd @ m3d).astype(np.float32))
    emit("col3", v, m3, (m3d @ vd).astype(np.float32))
    emit("point4", v, m4, (np.append(vd, 1.0) @ m4d)[:3].astype(np.float32))
    emit("dir4", v, m4, (vd @ m4d[:3, :3]).astype(np.float32))
    emit("col4", v, m4, (m4d[:3, :] @ np.append(vd, 1.0)).astype(np.float32))
    v4 = f32(4)
    v4d = v4.astype(np.float64)
    emit("row4v4", v4, m4, (v4d @ m4d).astype(np.float32))
    emit("col4v4", v4, m4, (m4d @ v4d).astype(np.float32))

# Lines: the signed distance between two lines and the nearest point of
# line 1 to line 2, by least squares on p1 + t d1 - (p2 + s d2).
for _ in range(30):
    p1, d1, p2, d2 = f32(3), f32(3), f32(3), f32(3)
    P1, D1, P2, D2 = (x.astype(np.float64) for x in (p1, d1, p2, d2))
    c = np.cross(D1, D2)
    emit("linedist", p1, d1, p2, d2, [np.dot(P1 - P2, c) / np.linalg.norm(c)])
    A = np.stack([D1, -D2], axis=1)
    (t, s), *_ = np.linalg.lstsq(A, P2 - P1, rcond=None)
    emit("lineisect", p1, d1, p2, d2, (P1 + t * D1).astype(np.float32),
         [0 if s >= 0 else -2])

# Roots of a x^2 + b x + c, sorted ascending; "quadnone" when complex.
for _ in range(60):
    a, b, c = f32(3, -5.0, 5.0)
    if abs(c) < 1e-3 or abs(a) < 1e-2:
        continue
    roots = np.roots([float(a), float(b), float(c)])
    if np.all(np.abs(roots.imag) < 1e-12):
        emit("quad", [a, b, c], np.sort(roots.real))
    else:
        emit("quadnone", [a, b, c])

# Cubics c0 + c1 x + c2 x^2 + c3 x^3 with three well separated real
# roots; each line brackets one root (found by numpy.roots) between the
# midpoints to its neighbours: "cubic c0 c1 c2 c3 x1 x2 root".
for _ in range(20):
    while True:
        r = np.sort(rng.uniform(-5.0, 5.0, 3))
        if np.min(np.diff(r)) > 0.5:
            break
    lead = float(rng.choice([-1.0, 1.0]) * rng.uniform(0.5, 3.0))
    coeffs = (lead * np.poly(r)).astype(np.float32)
    found = np.sort(np.roots(coeffs.astype(np.float64)).real)
    edges = [found[0] - 1.0, 0.5 * (found[0] + found[1]),
             0.5 * (found[1] + found[2]), found[2] + 1.0]
    for k in range(3):
        emit("cubic", coeffs[::-1], [edges[k], edges[k + 1], found[k]])

# Euler triples: the rotation (as a row-vector matrix) of the angles
# (rx, ry, rz) applied in the order given by its code, the first letter
# applied first.
orders = ["xyz", "xzy", "yxz", "yzx", "zxy", "zyx"]
for code, seq in enumerate(orders):
    for _ in range(8):
        ang = f32(3, -7.0, 7.0)
        ref = f32(3, -7.0, 7.0)
        byaxis = {"x": ang[0], "y": ang[1], "z": ang[2]}
        r = Rotation.from_euler(seq, [float(byaxis[ch]) for ch in seq])
        emit("euler", [code], ang, ref, r.as_matrix().T)

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data",
                   "vector_golden.txt")
with open(out, "w") as fp:
    fp.write("\n".join(lines) + "\n")
