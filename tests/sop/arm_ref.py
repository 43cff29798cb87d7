#!/usr/bin/python3
"""Reference for the jointed arm: a numpy transcription of the arm's solve
and posing in double precision, and independent geometric checks (the
elbow by the law of cosines from the shoulder-target distance, the wrist
at the target or pulled in along its line).

Input: one case a line,
  name flags twist bonerad clav hum ulna hand sh el wr tx ty tz rx ry rz
  then 45 slot values (shoulder 1..5, elbow 1..5, wrist 1..5; x, z, scale)
Output lines:
  name result v0 .. v12          the thirteen solved values
  name sec i x y z m00 .. m22     centre and 3x3 frame of section i
  name law elbow                  elbow angle by the law of cosines
  name wrist x y z                the wrist by the target's line
"""
import sys

import numpy as np

PI = np.pi
DEG = PI / 180.0

# t, kind, a, b, slot of the 36 sections.
SECTIONS = [(-1.0, 1, 0, 0, 0)]
SECTIONS += [(t, 5, a, 0, k) for k, (t, a) in
             enumerate(zip([-0.5, -0.25, 0, 0.25, 0.5], [0, 0.25, 0.5, 0.75, 1.0]))]
SECTIONS += [(0.1 * (k + 1), 2, 1.0, 0.11 * (k + 1), 0) for k in range(9)]
SECTIONS += [(t, 6, a, 1.0, k) for k, (t, a) in
             enumerate(zip([0, 0.25, 0.5, 0.75, 1.0], [0.166, 0.333, 0.5, -0.333, -0.166]))]
SECTIONS += [(0.1 * (k + 1), 3, 1.0, 0.11 * (k + 1), 0) for k in range(9)]
SECTIONS += [(t, 7, a, 1.0, k) for k, (t, a) in
             enumerate(zip([0, 0.25, 0.5, 0.75, 1.0], [0.166, 0.333, 0.5, -0.333, -0.166]))]
SECTIONS += [(0.05, 4, 1.0, 1.0, 0), (1.0, 4, 1.0, 1.0, 0)]
assert len(SECTIONS) == 36
FACTOR = {1: 1.2, 2: 1.0, 3: 1.0, 4: 2.0, 5: 1.1, 6: 0.9, 7: 0.9}


# Row-vector matrices: a point p maps to p @ M; "A then B" is A @ B.
def rx(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[1, 0, 0, 0], [0, c, s, 0], [0, -s, c, 0], [0, 0, 0, 1.0]])


def ry(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[c, 0, -s, 0], [0, 1, 0, 0], [s, 0, c, 0], [0, 0, 0, 1.0]])


def rz(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[c, s, 0, 0], [-s, c, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1.0]])


def tr(x, y, z):
    m = np.eye(4)
    m[3, :3] = (x, y, z)
    return m


def sc(x, y, z):
    return np.diag([x, y, z, 1.0])


def chain(*ms):
    out = np.eye(4)
    for m in ms:
        out = out @ m
    return out


def sin_cos_angle(s, c):
    """The angle of sine s and cosine c in [-pi/2, 3pi/2]."""
    if not c < 0:
        return np.arctan2(s, c if abs(c) > 0 else 0.0)
    if s == 0:
        return PI
    x = np.arctan2(s, c)
    return x + 2 * PI if x < 0 else x


def xyz_angles(m3):
    """Angles (a, b, c) with m3 = Rx(a) Ry(b) Rz(c), the solution the
    library's Euler extraction picks for rotation order XYZ (it works on the
    axes reversed and negates the angles)."""
    P = m3[::-1, ::-1]
    clamp1 = lambda x: min(1.0, max(-1.0, x))
    a, b = P[2, 2], P[2, 1]
    c = np.hypot(a, b)
    s = clamp1(P[2, 0])
    cp = c if a > 0 else -c
    B = sin_cos_angle(s, cp)
    if c >= np.finfo(np.float32).eps:
        u, v = b / c, a / c
        if cp >= 0:
            u = -u
        else:
            v = -v
        A = sin_cos_angle(clamp1(u), v)
        f = P[1, 2] * v - P[1, 1] * u
        C = sin_cos_angle(clamp1(-(P[1, 0] * cp - f * s)), P[1, 1] * v + P[1, 2] * u)
    else:
        A, C = sin_cos_angle(clamp1(P[1, 2]), P[1, 1]), 0.0
    return np.array([-C, -B, -A])


def snap(c):
    """A cosine beyond 0.99999 either way is taken as exactly 1 or -1, so
    that a nearly straight or nearly folded arm is posed straight or folded."""
    return 1.0 if c > 0.99999 else -1.0 if c < -0.99999 else c


def arm(case):
    flags = int(case['flags'])
    sign = 1.0 if flags & 1 else -1.0
    clav = 0.01 if case['clav'] < 0.001 else case['clav']
    hum = 0.01 if case['hum'] < 0.01 else case['hum']
    uln = 0.01 if case['ulna'] < 0.01 else case['ulna']
    hand = 0.01 if case['hand'] < 0.0001 else case['hand']
    shj, elj, wrj = (0.001 if v < 0.001 else v
                     for v in (case['sh'], case['el'], case['wr']))
    sh2 = shj / 2
    if sh2 > 0.95 * clav:
        sh2 = 0.95 * clav
        shj = 2 * sh2
    el2 = elj / 2
    if sh2 + el2 > 0.9 * hum:
        f = 0.9 * hum / (sh2 + el2)
        shj, sh2, elj, el2 = shj * f, sh2 * f, elj * f, el2 * f
    wr2 = wrj / 2
    if wr2 > 0.95 * hand:
        wr2 = 0.95 * hand
        wrj = 2 * wr2
    if wr2 + el2 > 0.9 * uln:
        f = 0.9 * uln / (wr2 + el2)
        elj, el2, wrj, wr2 = elj * f, el2 * f, wrj * f, wr2 * f
    humb, ulnb, handb = hum - (el2 + sh2), uln - (wr2 + el2), hand - wr2
    reach = hum + uln

    t, r = case['t'], case['r']
    M = chain(rx(r[0] * DEG), ry(r[1] * DEG), rz(r[2] * DEG), tr(*t))
    if all(abs(v) <= 0.001 for v in M[3, :3]):
        M[3, 0] = 0.01 * sign
    target = M[3, :3].copy()

    thx = np.arctan2(M[3, 1], M[3, 2])
    A = M @ rx(thx)
    thy = -np.arctan2(A[3, 2], A[3, 0]) if sign > 0 else np.arctan2(A[3, 2], -A[3, 0])
    A = A @ ry(-thy)
    d = abs(A[3, 0])
    offset = elbow = 0.0
    if d > reach:
        M[3, :3] *= reach / d
    elif abs(hum - uln) > d:
        elbow = PI
        offset = -PI if uln > hum else 0.0
    else:
        c1 = snap((hum ** 2 + d ** 2 - uln ** 2) / (2 * hum * d))
        c2 = snap((uln ** 2 + hum ** 2 - d ** 2) / (2 * uln * hum))
        offset = np.arccos(c1)
        flip = bool(flags & 4) if sign > 0 else not (flags & 4)
        if flip:
            offset, elbow = -offset, PI - np.arccos(c2)
        else:
            elbow = np.arccos(c2) - PI

    UA = ry(offset) @ rx(case['twist'] * DEG)
    if flags & 2:
        s = -thy * 2 / PI * sign
        wY = 1 - abs(1 - s)
        q = 1 - abs(thx) * 2 / PI
        g = 1 - abs(q) if thx > 0 else abs(q) - 1
        t1 = -(PI / 2) * g * wY if g * wY > 0 else 0.0
        UA = UA @ rx(t1 - (1 - wY + q * wY) * PI / 2)
    UA = chain(UA, rx(thx), ry(thy), rx(-thx))

    B = tr(sign, 0, 0) @ UA
    pitch = -np.arctan2(B[3, 1], B[3, 2])
    B = B @ rx(-pitch)
    yaw = -np.arctan2(B[3, 2], B[3, 0]) if sign > 0 else np.arctan2(B[3, 2], -B[3, 0])
    C = chain(tr(0, 0, 1), UA, rx(-pitch), ry(-yaw))
    rho = -np.arctan2(C[3, 1], C[3, 2]) + pitch
    if rho <= -PI:
        rho += 2 * PI
    if rho >= PI:
        rho -= 2 * PI

    e = sign * hum
    FA = chain(tr(-e, 0, 0), ry(elbow), tr(e, 0, 0), UA)
    if flags & 8:
        h = xyz_angles(M[:3, :3] @ np.linalg.inv(FA[:3, :3]))
    else:
        h = np.array(r, dtype=float) * DEG
    # Folded by pi, not 2 pi.
    if h[0] > PI:
        h[0] -= PI
    elif h[0] < -PI:
        h[0] += PI
    w = sign * reach
    HR = chain(rx(h[0]), ry(h[1]), rz(h[2]))
    if not flags & 8:
        M = chain(HR, tr(w, 0, 0), FA)
    world = xyz_angles(M[:3, :3])
    Hm = chain(tr(-w, 0, 0), HR, tr(w, 0, 0), FA)
    elbowW = abs(elbow) / PI
    wristW = abs(h[2]) / PI
    shoulderW = 1 - abs(1 - (-yaw * 2 / PI * sign))
    result = list(h) + list(world) + list(M[3, :3]) + [pitch, yaw, rho - pitch, elbow]

    def position(t, kind):
        return sign * {1: t * clav, 5: t * shj, 2: t * humb + sh2, 6: sh2 + humb + t * elj,
                       3: t * ulnb + el2 + hum, 7: el2 + ulnb + hum + t * wrj,
                       4: wr2 + uln + hum + t * handb}[kind]

    rad = max(case['bonerad'], 1e-5)
    xs = [position(s[0], s[1]) for s in SECTIONS]
    rs = [FACTOR[s[1]] * rad for s in SECTIONS]
    slots = case['slots']
    sections = []
    for i, (t_, kind, a, b, k) in enumerate(SECTIONS):
        if flags & 16:
            r_ = rs[i + 1] if i < 35 else rs[35]
            frame = rz(-PI / 2) @ np.diag([0.0001, r_, r_, 1.0])
        else:
            frame = ry(PI / 2) @ np.diag([1.0, rs[i], rs[i], 1.0])
        p = xs[i]
        steps = []
        if kind == 5:
            sx, sz, ss = slots[0][k]
            steps = [chain(rx(-pitch), tr(shoulderW * sx, 0, shoulderW * sz),
                           sc(1, 1, 1 + (ss - 1) * shoulderW), ry(a * yaw), rx(pitch))]
        elif kind == 2:
            steps = [chain(rx(b * rho), rx(-pitch), ry(yaw), rx(pitch))]
        elif kind == 6:
            sx, sz, ss = slots[1][k]
            steps = [chain(tr(-p, 0, 0), tr(elbowW * sx, 0, elbowW * sz),
                           sc(1, 1, 1 + (ss - 1) * elbowW), ry(a * elbow), tr(p, 0, 0)),
                     UA if a > 0 else FA]
        elif kind == 3:
            steps = [rx(b * h[0]), FA]
        elif kind == 7:
            sx, sz, ss = slots[2][k]
            if a > 0:
                R = chain(rx(h[0]), ry(a * h[1]), rz(a * h[2]))
            else:
                R = chain(rx(h[0]), rz(a * h[2]), ry(a * h[1]), rx(-h[0]))
            steps = [chain(tr(-p, 0, 0), tr(wristW * sx, 0, wristW * sz),
                           sc(1, 1 + (ss - 1) * wristW, 1), R, tr(p, 0, 0)),
                     FA if a > 0 else Hm]
        elif kind == 4:
            steps = [Hm]
        centre = np.array([p, 0, 0, 1.0])
        for m in steps:
            frame = frame @ m
            centre = centre @ m
        sections.append((centre, frame[:3, :3]))

    # Independent geometry: the distance decides the elbow and the wrist.
    dist = np.linalg.norm(target)
    if dist > reach:
        law, wrist = 0.0, target * reach / dist
    elif abs(hum - uln) > dist:
        law, wrist = PI, None
    else:
        cos_inner = (hum ** 2 + uln ** 2 - dist ** 2) / (2 * hum * uln)
        inner = np.arccos(snap(cos_inner))
        flip = bool(flags & 4) if sign > 0 else not (flags & 4)
        # A snapped arm is posed straight or folded, so its wrist misses the
        # target by the little the snap took away.
        law = (PI - inner) if flip else (inner - PI)
        wrist = target if snap(cos_inner) == cos_inner else None
    return result, sections, law, wrist


def main():
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        v = [float(x) for x in w[1:]]
        case = dict(zip(['flags', 'twist', 'bonerad', 'clav', 'hum', 'ulna', 'hand',
                         'sh', 'el', 'wr'], v[:10]))
        case['t'], case['r'] = v[10:13], v[13:16]
        s = v[16:61]
        case['slots'] = [[s[15 * j + 3 * k:15 * j + 3 * k + 3] for k in range(5)]
                         for j in range(3)]
        result, sections, law, wrist = arm(case)
        name = w[0]
        print(name, 'result', ' '.join('%.9g' % x for x in result))
        for i, (c, f) in enumerate(sections):
            print(name, 'sec', i, ' '.join('%.9g' % x for x in list(c[:3]) + list(f.ravel())))
        print(name, 'law', '%.9g' % law)
        if wrist is not None:
            print(name, 'wrist', ' '.join('%.9g' % x for x in wrist))


if __name__ == '__main__':
    main()
