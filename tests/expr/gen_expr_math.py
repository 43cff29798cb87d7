#!/usr/bin/python3
"""Writes tests/expr/data/expr_math.txt, the golden table of the numeric
expression functions, from Python's math and colorsys modules and numpy.

Run with /usr/bin/python3 (it needs numpy). Inputs are fixed; every input is
first rounded to float32 because expression cells hold floats. Where a
function computes in float, the same float32 operations are done here.

Line format (whitespace separated):
    name arg ... = expected tolerance
An argument or expected value is a number, "s:text" (a string), "v:a,b,c"
(a vector) or "m:rows:cols:a,b,..." (a matrix, row-major). The name "op*"
is the matrix product operator. The tolerance is absolute for values up to
1 and relative above:
    1e-6  float functions whose only rounding is the final narrowing to float
          (or a few float operations): a few float ulps.
    2e-5  colour conversions (the colour library works in float throughout).
    1e-4  matrix inversion and determinants (float elimination against
          numpy's double LAPACK; the inputs are well conditioned).
"""
import colorsys
import math
import os

import numpy as np

f32 = np.float32


def fmt(x):
    return repr(float(f32(x)))


def vec(values):
    return "v:" + ",".join(fmt(v) for v in values)


def mat(m):
    m = np.asarray(m, dtype=np.float32)
    return "m:%d:%d:" % m.shape + ",".join(fmt(v) for v in m.flatten())


lines = []


def add(name, args, expected, tol):
    toks = [name]
    for a in args:
        toks.append(a if isinstance(a, str) else fmt(a))
    toks.append("=")
    toks.append(expected if isinstance(expected, str) else fmt(expected))
    toks.append(repr(tol))
    lines.append(" ".join(toks))


DEG = 57.29577951308232
RAD = 0.017453292519943295
T = 1e-6

angles = [f32(a) for a in (-400.0, -90.0, -30.0, 0.0, 12.5, 30.0, 45.0, 89.0, 135.0, 271.3, 720.25)]
for a in angles:
    add("deg", [a], float(a) * DEG, T)
    add("rad", [a], float(a) * RAD, T)
    add("sin", [a], math.sin(float(a) * RAD), T)
    add("cos", [a], math.cos(float(a) * RAD), T)
    if abs(math.cos(float(a) * RAD)) > 1e-3:
        add("tan", [a], math.tan(float(a) * RAD), T)

units = [f32(x) for x in (-2.0, -1.0, -0.75, -0.2, 0.0, 0.33, 0.5, 0.999, 1.0, 1.5)]
for x in units:
    c = min(1.0, max(-1.0, float(x)))
    add("asin", [x], math.asin(c) * DEG, T)
    add("acos", [x], math.acos(c) * DEG, T)
    add("atan", [x], math.atan(float(x)) * DEG, T)
    add("sinh", [x], math.sinh(float(x)), T)
    add("cosh", [x], math.cosh(float(x)), T)
    add("tanh", [x], math.tanh(float(x)), T)
    add("exp", [x], math.exp(float(x)), T)

for y, x in ((1, 1), (1, -1), (-1, -1), (-1, 1), (0, -1), (3, 0), (0.5, 2.25)):
    add("atan2", [f32(y), f32(x)], math.atan2(float(f32(y)), float(f32(x))) * DEG, T)

for x in [f32(v) for v in (-4.0, 0.0, 1e-6, 0.25, 2.0, 10.0, 12345.678)]:
    xf = float(x)
    add("sqrt", [x], math.sqrt(xf) if xf > 0 else 0.0, T)
    add("log", [x], math.log(xf) if xf > 0 else 0.0, T)
    add("log10", [x], math.log10(xf) if xf > 0 else 0.0, T)

for b, e in ((2, 10), (2.5, 0.5), (10, -2), (0.5, 3.3)):
    add("pow", [f32(b), f32(e)], math.pow(float(f32(b)), float(f32(e))), T)

for x in [f32(v) for v in (-2.5, -1.5, -1.0, -0.5, -0.49999997, 0.0, 0.49999997, 0.5, 1.5, 2.5, 7.9)]:
    xf = float(x)
    add("abs", [x], abs(xf), T)
    add("int", [x], math.trunc(xf), T)
    add("round", [x], math.floor(xf + 0.5), T)
    add("rint", [x], math.floor(xf + 0.5), T)
    add("trunc", [x], math.floor(xf), T)
    add("floor", [x], math.floor(xf), T)
    add("ceil", [x], math.ceil(xf), T)
    add("sign", [x], (xf > 0) - (xf < 0), T)

for a, b in ((1, 2), (2, 1), (-3, -3), (0.5, -0.5)):
    add("min", [f32(a), f32(b)], min(f32(a), f32(b)), T)
    add("max", [f32(a), f32(b)], max(f32(a), f32(b)), T)


def fit(v, omin, omax, nmin, nmax):
    v, omin, omax, nmin, nmax = map(f32, (v, omin, omax, nmin, nmax))
    if omin == omax:
        return nmin
    lo_in, hi_in = (omin, omax) if omin < omax else (omax, omin)
    if v <= lo_in:
        return nmin if omin < omax else nmax
    if v >= hi_in:
        return nmax if omin < omax else nmin
    return f32(nmin + f32(f32(v - omin) / f32(omax - omin)) * f32(nmax - nmin))


for args in ((0.5, 0, 1, 0, 10), (-1, 0, 1, 0, 10), (2, 0, 1, 0, 10),
             (0.25, 1, 0, 0, 10), (2, 1, 0, 0, 10), (-1, 1, 0, 0, 10),
             (3, 2, 2, 5, 6), (0.3, 0, 1, 10, -10), (7.5, 5, 10, 100, 200)):
    add("fit", [f32(a) for a in args], fit(*args), T)


def length3(x, y, z):
    x, y, z = f32(x), f32(y), f32(z)
    return f32(math.sqrt(float(f32(f32(x * x + y * y) + z * z))))


for p in ((3, 4, 0), (1, 2, 2), (-1.5, 0.25, 7), (0, 0, 0)):
    add("length", [f32(c) for c in p], length3(*p), T)
for p, q in (((0, 0, 0), (1, 2, 2)), ((1, 1, 1), (-2, 5, 1)), ((0.5, -0.5, 3), (0.5, -0.5, 3))):
    add("distance", [f32(c) for c in p + q],
        length3(f32(q[0]) - f32(p[0]), f32(q[1]) - f32(p[1]), f32(q[2]) - f32(p[2])), T)

for v, a, b in ((5, 0, 10), (-1, 0, 10), (11, 0, 10), (11, 10, 0), (3, 4, 4)):
    lo, hi = min(a, b), max(a, b)
    add("clamp", [f32(v), f32(a), f32(b)], min(max(v, lo), hi), T)
    add("pulse", [f32(v), f32(a), f32(b)], 1.0 if lo <= v <= hi else 0.0, T)


def smooth(v, a, b):
    v, a, b = f32(v), f32(a), f32(b)
    if a == b:
        return 0.0
    t = f32(f32(v - a) / f32(b - a))
    if t >= 1:
        return 1.0
    if t > 0:
        return 0.5 - 0.5 * math.cos(math.pi * float(t))
    return 0.0


for args in ((0.5, 0, 1), (0.25, 0, 1), (2, 0, 1), (-1, 0, 1), (0.75, 1, 0), (1, 1, 1), (3, 2, 6)):
    add("smooth", [f32(a) for a in args], smooth(*args), T)


def wrap(v, a, b):
    v, a, b = f32(v), f32(a), f32(b)
    lo, hi = min(a, b), max(a, b)
    if lo == hi:
        return lo
    w = f32(hi - lo)
    d = f32(v - lo)
    r = f32(math.fmod(float(d), float(w)))
    if d >= 0:
        return f32(r + lo)
    return f32(f32(r + w) + lo)


for args in ((5.5, 0, 2), (-0.5, 0, 2), (370, 0, 360), (-10, 360, 0), (3, 1, 1), (7, 2, 5)):
    add("wrap", [f32(a) for a in args], wrap(*args), T)

for c, a, b in ((1, 2, 3), (0, 2, 3), (-1, 2, 3), (0.1, 2, 3)):
    add("if", [f32(c), f32(a), f32(b)], a if c > 0 else b, T)


def clamp_to_sphere(x, y, z, rmin, rmax, axis):
    x, y, z, rmin, rmax = map(f32, (x, y, z, rmin, rmax))
    idx = {"x": 0, "y": 1, "z": 2}.get(axis[:1].lower(), -1)
    if idx < 0:
        return 0.0
    p = (x, y, z)
    d = length3(x, y, z)
    if d > 0:
        if d < rmin:
            return f32(p[idx] * f32(rmin / d))
        if d > rmax:
            return f32(p[idx] * f32(rmax / d))
    return p[idx]


for args in ((3, 4, 0, 1, 2, "x"), (3, 4, 0, 1, 2, "Y"), (0.3, 0.4, 0, 1, 2, "y"),
             (1, 1, 1, 0, 5, "z"), (0, 0, 0, 1, 2, "x"), (1, 2, 3, 0, 1, "w")):
    add("clamptosphere", [f32(a) for a in args[:5]] + ["s:" + args[5]], clamp_to_sphere(*args), T)


def drand48_once(seed):
    state = ((seed & 0xFFFFFFFF) << 16) | 0x330E
    state = (0x5DEECE66D * state + 0xB) % (1 << 48)
    return state / float(1 << 48)


for x in (0.0, 1.0, 2.5, -3.0, 100.0, 12345.0):
    xx = f32(f32(x) * f32(x))
    s = f32(math.sin(float(xx)))
    bits = int(np.array([s], dtype=np.float32).view(np.uint32)[0])
    add("rand", [f32(x)], drand48_once(bits ^ 0x6955C5A6), T)

# Colours: hue in degrees 0..360, saturation and value 0..1. Greys are left
# out (their hue is the colour library's remembered hue, not 0).
TC = 2e-5
for r, g, b in ((1, 0, 0), (0.2, 0.4, 0.6), (0.9, 0.1, 0.5), (0.3, 0.8, 0.1), (0.5, 0.25, 0.75)):
    h, s, v = colorsys.rgb_to_hsv(float(f32(r)), float(f32(g)), float(f32(b)))
    for comp, val in (("h", h * 360.0), ("s", s), ("v", v)):
        add("hsv", [f32(r), f32(g), f32(b), "s:" + comp], val, TC)
    add("hsv", [f32(r), f32(g), f32(b), "s:q"], 0.0, TC)
for h, s, v in ((0, 1, 1), (210, 0.5, 0.6), (330, 0.8, 0.9), (45, 0.3, 0.4), (359, 1, 0.5)):
    rr, gg, bb = colorsys.hsv_to_rgb(float(f32(h)) / 360.0, float(f32(s)), float(f32(v)))
    for comp, val in (("r", rr), ("g", gg), ("b", bb)):
        add("rgb", [f32(h), f32(s), f32(v), "s:" + comp], val, TC)

# Vectors.
for a, b in (((1, 2, 3), (4, 5, 6)), ((1, 0, 0), (0, 1, 0)), ((1, 2), (3, 4, 5, 6)), ((2, 0, 0), (-3, 0, 0))):
    fa = np.array(a, dtype=np.float32)
    fb = np.array(b, dtype=np.float32)
    n = min(len(a), len(b))
    add("dot", [vec(a), vec(b)], float(np.dot(fa[:n].astype(np.float64), fb[:n].astype(np.float64))), T)
    a3 = np.zeros(3); a3[:min(3, len(a))] = fa[:3]
    b3 = np.zeros(3); b3[:min(3, len(b))] = fb[:3]
    cosang = np.dot(a3, b3) / (np.linalg.norm(a3) * np.linalg.norm(b3))
    add("vangle", [vec(a), vec(b)], math.degrees(math.acos(max(-1.0, min(1.0, cosang)))), 2e-5)
    add("vlength", [vec(a)], float(np.linalg.norm(fa.astype(np.float64))), T)
    add("vlength2", [vec(b)], float(np.dot(fb.astype(np.float64), fb.astype(np.float64))), T)

# Matrices.
TM = 1e-4
m3 = [[2, 1, 0], [1, 3, 1], [0, 1, 4]]
m4 = [[4, 1, 0, 0], [1, 5, 2, 0], [0, 2, 6, 1], [1, 2, 3, 1]]
m2 = [[3, 1], [2, 4]]
m5 = [[5, 1, 0, 0, 9], [1, 4, 1, 0, 9], [0, 1, 3, 1, 9], [2, 0, 1, 2, 9], [9, 9, 9, 9, 9]]


def ext3(m):
    # The 3x3 part read with clamped indices.
    m = np.asarray(m, dtype=np.float64)
    r, c = m.shape
    return np.array([[m[min(i, r - 1)][min(j, c - 1)] for j in range(3)] for i in range(3)])


def embed(m, n):
    out = np.eye(n)
    m = np.asarray(m, dtype=np.float64)
    r, c = min(m.shape[0], n), min(m.shape[1], n)
    out[:r, :c] = m[:r, :c]
    return out


m35 = [[2, 1, 0, 8, 8], [1, 3, 1, 8, 8], [1, 1, 4, 8, 8]]
m43 = [[3, 0, 1], [1, 2, 0], [0, 1, 5], [9, 9, 9]]
# A 1- or 2-row matrix extends to a singular 3x3 (its last row repeats), so
# only determinants are compared for those.
for m in (m3, m35, m43):
    add("invert", [mat(m)], mat(np.linalg.inv(ext3(m))), TM)
for m in (m3, m35, m43, m2, [[7]]):
    add("determinant", [mat(m)], float(np.linalg.det(ext3(m))), TM)
for m in (m4, m5):
    p = np.asarray(m, dtype=np.float64)[:4, :4]
    add("invert", [mat(m)], mat(np.linalg.inv(p)), TM)
    add("determinant", [mat(m)], float(np.linalg.det(p)), TM)

for a, b in ((m3, m2), (m2, m3), (m4, m3), (m3, m4), (m5, m4), ([[1, 2, 3, 4]], m4)):
    big = (np.asarray(a).shape[0] >= 4 and np.asarray(a).shape[1] >= 4) or \
          (np.asarray(b).shape[0] >= 4 and np.asarray(b).shape[1] >= 4)
    n = 4 if big else 3
    add("op*", [mat(a), mat(b)], mat(embed(a, n) @ embed(b, n)), TM)

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "data", "expr_math.txt")
with open(out, "w") as f:
    f.write("# Written by gen_expr_math.py; do not edit.\n")
    for line in lines:
        f.write(line + "\n")
print("wrote %d cases to %s" % (len(lines), out))
