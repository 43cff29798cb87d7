#!/usr/bin/python3
"""Prints the rows of the explode angle-triple table
(UT_Matrix4ExplodeTest.WhichAngleTripleComesBack), in degrees.

The Euler angle steps are written out here by hand: the axes permuted for
the rotation order, the middle angle B from the arcsine of P[2][0] (π minus
it when P[2][2] is not positive), A and C from the normalised second and
third elements with the same arcsine and π-minus rule, and the signs mapped
back per order. The rotation builders are the library's: the float one
takes cos and sin of the float angle (degrees times the float 0.017453292),
the double one the cosine of the double angle and the sine of the angle
rounded to float.

Run: /usr/bin/python3 tests/math/explode_triples_ref.py  (no arguments)
"""
import math
import struct

def f(x):
    return struct.unpack('f', struct.pack('f', x))[0]

FPI = f(math.pi)          # 3.1415927 for the float routine
DPI = math.pi             # the double routine
FLT_EPSILON = 1.1920929e-7

def matmul(A, B, rnd):
    return [[rnd(sum(A[i][k] * B[k][j] for k in range(3))) for j in range(3)] for i in range(3)]

def ident():
    return [[1.0 if i == j else 0.0 for j in range(3)] for i in range(3)]

def rot_float(code, angle):
    # float builder: c = cos(angle), s = sin(angle), angle a float
    angle = f(angle)
    c, s = f(math.cos(angle)), f(math.sin(angle))
    return rot_rows(code, c, s)

def rot_double(code, angle):
    # double builder: sine of the angle rounded to float, cosine of the double
    c, s = math.cos(angle), math.sin(f(angle))
    return rot_rows(code, c, s)

def rot_rows(code, c, s):
    if code == 1:
        return [[1, 0, 0], [0, c, s], [0, -s, c]]
    if code == 2:
        return [[c, 0, -s], [0, 1, 0], [s, 0, c]]
    return [[c, s, 0], [-s, c, 0], [0, 0, 1]]

ROTSEQ = {0: 'xyz', 1: 'xzy', 2: 'yxz', 3: 'yzx', 4: 'zxy', 5: 'zyx'}
CODE = {'x': 1, 'y': 2, 'z': 4}

def build(deg, ro, prec):
    # xform on the identity with only rotations: each nonzero degree value
    # post-multiplies its coded rotation in the rotation sequence.
    M = ident()
    for ax in ROTSEQ[ro]:
        d = deg['xyz'.index(ax)]
        if d == 0:
            continue
        if prec == 'f':
            a = f(f(d) * f(0.017453292))
            R = rot_float(CODE[ax], a)
            M = matmul(M, R, f)
        else:
            a = d * 0.017453292519943295
            R = rot_double(CODE[ax], a)
            M = matmul(M, R, lambda x: x)
    return M

PERM = {0: (2, 1, 0), 1: (2, 0, 1), 2: (1, 2, 0), 3: (0, 2, 1), 4: (1, 0, 2), 5: (0, 1, 2)}

def permute(M, p):
    N = [[0.0] * 3 for _ in range(3)]
    for r in range(3):
        for c in range(3):
            N[p[r]][p[c]] = M[r][c]
    return N

def clamp(x):
    return 1.0 if x >= 1 else (-1.0 if x <= -1 else x)

def extract(M, ro, PI):
    P = permute(M, PERM[ro])
    a = P[2][2]; b = P[2][1]; c = math.sqrt(a * a + b * b)
    s = clamp(P[2][0])
    cp = c if a > 0 else -c
    B = math.asin(s)
    if cp < 0:
        B = PI - B
    if c >= FLT_EPSILON:
        u = b / c; v = a / c
        if cp >= 0:
            u = -u
        else:
            v = -v
        A = math.asin(clamp(u))
        if v < 0:
            A = PI - A
        fv = P[1][2] * v - P[1][1] * u
        if abs(P[1][0] * s + fv * cp) > 0.01:
            return 3, None
        C = math.asin(clamp(-(P[1][0] * cp - fv * s)))
        if P[1][1] * v + P[1][2] * u < 0:
            C = PI - C
    else:
        if abs(P[1][0]) > 0.01:
            return 3, None
        A = math.asin(clamp(P[1][2]))
        if P[1][1] < 0:
            A = PI - A
        C = 0.0
    out = {0: (-C, -B, -A), 1: (C, A, B), 2: (B, C, A), 3: (-A, -C, -B),
           4: (-B, -A, -C), 5: (A, B, C)}[ro]
    return 0, tuple(f(x) for x in out)

def deg(t):
    return tuple(round(math.degrees(x), 4) + 0.0 for x in t)

def fmt(x):
    return '%g' % x


def row(kind, r, triples):
    outs = ['{%s}' % ', '.join(fmt(v) for v in deg(t)) for t in triples]
    print('        {%s, {%s},\n         {%s}},' % (
        kind, ', '.join(fmt(v) for v in r),
        ',\n          '.join([', '.join(outs[:3]), ', '.join(outs[3:])])))


def triples(M, pi):
    out = []
    for ro in range(6):
        st, ang = extract(M, ro, pi)
        assert st == 0
        out.append(ang)
    return out


FLOAT_CASES = [(90, 0, 0), (0, 90, 0), (0, 0, 90), (0, 0, -90), (0, 0, 0),
               (180, 0, 0), (0, 180, 0), (0, 0, 180), (10, 20, 30),
               (-40, 60, 120), (100, -30, 45)]
DOUBLE_CASES = [(90, 0, 0), (0, 90, 0), (0, 0, 90), (0, 0, 180), (-40, 60, 120)]


def main():
    # A pure rotation builds the same matrix in every rotation order; the
    # general ones are built in the order they are taken apart in.
    for r in FLOAT_CASES:
        row('Built::Float', r, [extract(build(r, ro, 'f'), ro, FPI)[1] for ro in range(6)])
    for r in DOUBLE_CASES:
        row('Built::Double', r, [extract(build(r, ro, 'd'), ro, DPI)[1] for ro in range(6)])
    # Quarter turns written with exact rows.
    for code, r in [(4, (0, 0, 90)), (1, (90, 0, 0))]:
        M = [[float(v) for v in rw] for rw in rot_rows(code, 0.0, 1.0)]
        row('Built::Exact', r, triples(M, FPI))


if __name__ == '__main__':
    main()
