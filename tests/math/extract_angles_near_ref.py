#!/usr/bin/python3
"""The angles near a reference (UT_Matrix3::extractAnglesNear) written out
step by step from the rules for the two Euler solutions, their moves by whole
turns toward the reference and the pick of the nearer one; rotation matrices
from scipy (transposed into row vectors), and quarter turns of the middle
axis for the gimbal branch. Prints the table of
tests/math/UT_TransformDecomposeTest.cpp (rotation order, matrix rows,
reference, expected angles)."""
import math, sys
import numpy as np
from scipy.spatial.transform import Rotation as R

F2PI = float(np.float32(6.2831855))
PI = math.pi

def clamp9(x):
    if x >= 0.99999: return 1.0
    if x < -0.99999: return -1.0
    return x

def sign(x): return 1 if x > 0 else (-1 if x < 0 else 0)

def wrap(x):
    f = math.fmod(x, F2PI)
    # moved into [-pi, pi)
    if f >= math.pi: f -= F2PI
    elif f < -math.pi: f += F2PI
    return f

def angle_from_sin_cos(s, c):
    a = math.asin(clamp9(s)); b = math.acos(clamp9(c))
    if abs(wrap(a - b)) <= 1e-5: return a
    e = wrap(a - (F2PI - b))
    if e < -1e-5: return PI - a
    if abs(e) <= 1e-5: return a
    return PI - a

AXES = [(0,1,2),(0,2,1),(1,0,2),(1,2,0),(2,0,1),(2,1,0)]

def solution(M, i, j, k, n, ref):
    sig = -1.0 if (i + 2) % 3 == k else 1.0
    second = math.asin(clamp9(sig * M[i][k]))
    if n == 1: second = PI - second
    c2 = float(np.float32(math.cos(second)))
    if -1e-5 <= c2 <= 1e-5:
        second = sig * PI / 2 if M[i][k] > 0 else -sig * PI / 2
        first = ref[i]
        if M[i][k] > 0:
            third = angle_from_sin_cos(sig * M[k][j], M[j][j]) - first
        else:
            third = angle_from_sin_cos(-sig * M[k][j], M[j][j]) + first
        if n == 1: third -= PI
    else:
        tau = 1.0 if (j + 1) % 3 == k else -1.0
        first = math.asin(clamp9(tau * M[j][k] / c2))
        a = sign(c2) * sign(M[k][k]); b = sign(math.cos(first))
        if a != 0 and b != 0 and a != b: first = PI - first
        rho = 1.0 if (i + 1) % 3 == j else -1.0
        third = math.asin(clamp9(rho * M[i][j] / c2))
        a = sign(c2) * sign(M[i][i]); b = sign(math.cos(third))
        if a != 0 and b != 0 and a != b: third = PI - third
    out = [0.0] * 3
    out[i], out[j], out[k] = first, second, third
    return out

def move_near(ang, ref):
    d2 = 0
    out = []
    for a, r in zip(ang, ref):
        f = math.fmod(a, F2PI); g = math.fmod(r, F2PI)
        if f - g > math.pi: f -= F2PI
        if f - g < -math.pi: f += F2PI
        d = f - g
        out.append(r + d); d2 += d * d
    return out, d2

def near(M, rot, ref):
    i, j, k = AXES[rot]
    s0, d0 = move_near(solution(M, i, j, k, 0, ref), ref)
    s1, d1 = move_near(solution(M, i, j, k, 1, ref), ref)
    return s1 if d1 < d0 else s0

rng = np.random.default_rng(7)
cases = []
for rot in range(6):
    for q in range(3):
        m = R.random(random_state=int(rng.integers(1 << 30))).as_matrix().T.astype(np.float32).astype(float)
        ref = [float(np.float32(x)) for x in rng.uniform(-7, 7, 3)]
        cases.append((rot, m, ref))
# gimbal: a quarter turn about the middle axis composed with others
for rot in range(6):
    i, j, k = AXES[rot]
    ax = "xyz"
    e = [0.0, 0.0, 0.0]; e[j] = 90
    seq = ax[i] + ax[j] + ax[k]
    m = R.from_euler(seq, [0.4, 90, -0.7], degrees=True).as_matrix().T.astype(np.float32).astype(float)
    ref = [0.25, -1.0, 2.0]
    cases.append((rot, m, ref))
def lit(v, digits):
    t = "%.*g" % (digits, v)
    if "." not in t and "e" not in t:
        t += ".0"
    return t + "f"


for rot, m, ref in cases:
    out = near(m, rot, ref)
    print("{%d, {%s}, {%s}, {%s}}," % (rot, ", ".join(lit(v, 9) for v in m.flatten()),
          ", ".join(lit(v, 9) for v in ref), ", ".join(lit(v, 7) for v in out)))
