#!/usr/bin/python3
"""Reference frames of sweeps, written from the description of the frame
computation with numpy (rotations by Rodrigues' formula, row vectors: a
point p is placed at p @ M).

Prints, per case: "case NAME n", then "base" (9 numbers), "last" (3), then
per vertex "v keep frame(9) corner(9) angle placed(3 x 4 square corners)".
Then the double-reflection reference vectors of a 100-point helix:
"helix n" and n lines "r x y z" (rotation-minimising frames by Wang et
al.'s double reflection, started from the same first reference vector).
"""
import math
import numpy as np

ZERO = 1e-7


def is_zero(v):
    return float(np.dot(v, v)) < ZERO


def normalized(v):
    l2 = float(np.dot(v, v))
    if l2 < 1.1754943508222875e-38 or l2 == 1.0:
        return v
    return v / math.sqrt(l2)


def rotation_between(a, b):
    """Row-vector matrix turning a onto b about a x b, or None."""
    a = normalized(a)
    b = normalized(b)
    if is_zero(a) or is_zero(b) or np.linalg.norm(a + b) < 1e-5:
        return None
    k = np.cross(a, b)
    s = np.linalg.norm(k)
    c = float(np.dot(a, b))
    if s < 1e-12:
        return np.eye(3)
    k = k / s
    K = np.array([[0, -k[2], k[1]], [k[2], 0, -k[0]], [-k[1], k[0], 0]])
    R = np.eye(3) + K * s + K @ K * (1 - c)
    return R.T


HALF = np.diag([-1.0, 1.0, -1.0])


def corner_scale(a, b):
    if is_zero(a) or is_zero(b):
        return np.eye(3)
    a = normalized(a)
    b = normalized(b)
    h = a + b
    m = a - b
    if is_zero(h) or is_zero(m):
        return np.eye(3)
    u = m / np.linalg.norm(m)
    return np.eye(3) + (2.0 / np.linalg.norm(h) - 1.0) * np.outer(u, u)


def frames(p, closed, ref=None, angle_fix=False):
    n = len(p)
    d0 = np.zeros(3)
    if closed:
        d0 = normalized(p[0] - p[n - 1])
    keep = [0] * n
    F = [np.eye(3) for _ in range(n)]
    C = [np.eye(3) for _ in range(n)]
    A = [0.0] * n
    base = np.eye(3)
    prev_dir = d0
    prev_b = np.zeros(3)
    restart = False
    for i in range(n):
        if i < n - 1:
            d = p[i + 1] - p[i]
            if is_zero(d):
                if i >= 1:
                    F[i] = F[i - 1]
                else:
                    F[0] = np.eye(3)
                    restart = True
                continue
            c = normalized(d)
        else:
            c = d0
        keep[i] = 1
        b = normalized(c + prev_dir)
        if not restart and i > 0:
            r = rotation_between(prev_b, b)
            F[i] = F[i - 1] @ (HALF if r is None else r)
        else:
            F[i] = np.eye(3)
            restart = False
            if not is_zero(b) and b[2] >= -0.99:
                r = rotation_between(np.array([0.0, 0.0, 1.0]), b)
                base = HALF if r is None else r
            else:
                base = HALF
        if ref is not None:
            v = ref[i] - p[i]
            M = base @ F[i]
            loc = v @ np.linalg.inv(M)
            loc[2] = 0
            loc = normalized(loc)
            a = math.degrees(math.acos(max(-1.0, min(1.0, loc[1]))))
            if loc[0] > 0:
                a = 360 - a
            A[i] = a
        if angle_fix:
            C[i] = corner_scale(prev_dir, c)
        prev_b = b
        prev_dir = c
    return base, prev_b, keep, F, C, A


def rot_z(deg):
    t = math.radians(deg)
    c, s = math.cos(t), math.sin(t)
    return np.array([[c, s, 0], [-s, c, 0], [0, 0, 1]])


SQUARE = np.array([[1, 0, 0], [0, 1, 0], [-1, 0, 0], [0, -1, 0]], float)


def emit(name, p, closed=False, ref=None, angle_fix=False, scale=1.0, twist=0.0, roll=0.0):
    p = np.array(p, float)
    refa = None if ref is None else np.array(ref, float)
    base, last, keep, F, C, A = frames(p, closed, refa, angle_fix)
    n = len(p)
    print("case", name, n)
    print("base", " ".join("%.9g" % x for x in base.flatten()))
    print("last", " ".join("%.9g" % x for x in last))
    for i in range(n):
        angle = i * twist + roll + (A[i] if ref is not None else 0.0)
        S = scale * rot_z(angle) @ base @ F[i] @ C[i]
        placed = SQUARE @ S + p[i]
        print("v", keep[i], " ".join("%.9g" % x for x in F[i].flatten()),
              " ".join("%.9g" % x for x in C[i].flatten()), "%.9g" % A[i],
              " ".join("%.9g" % x for x in placed.flatten()))


def main():
    emit("straight", [[0, 0, 0], [1, 0, 0], [2, 0, 0]])
    emit("minusz", [[0, 0, 0], [0, 0, -1], [0, 0, -2]])
    emit("repeat", [[0, 0, 0], [0, 0, 0], [1, 0, 0], [2, 1, 0]])
    emit("right", [[0, 0, 0], [1, 0, 0], [1, 1, 0]], angle_fix=True)
    emit("square", [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]], closed=True, angle_fix=True)
    rng = np.random.default_rng(20261216)
    p = np.cumsum(rng.uniform(-1, 1, (7, 3)) + [0, 0, 0.8], axis=0)
    ref = p + rng.uniform(-2, 2, (7, 3))
    emit("random", p.tolist(), ref=ref.tolist(), angle_fix=True, scale=0.5, twist=10, roll=20)
    q = np.cumsum(rng.uniform(-1, 1, (6, 3)), axis=0)
    emit("closedrandom", q.tolist(), closed=True, angle_fix=True, twist=5)

    # A helix of 100 points: the sweep's tangents are its bisectors; the
    # reference vectors follow by double reflection from the first frame's
    # x axis.
    n = 100
    t = np.linspace(0, 4 * math.pi, n)
    h = np.stack([np.cos(t), np.sin(t), 0.3 * t], axis=1)
    base, last, keep, F, C, A = frames(h, False)
    tang = []
    for i in range(n):
        if i == 0:
            d = h[1] - h[0]
        elif i == n - 1:
            d = h[n - 1] - h[n - 2]
        else:
            d = normalized(h[i + 1] - h[i]) + normalized(h[i] - h[i - 1])
        tang.append(d / np.linalg.norm(d))
    r = [(base @ F[0])[0]]
    for i in range(n - 1):
        v1 = h[i + 1] - h[i]
        c1 = v1 @ v1
        rl = r[i] - (2 / c1) * (v1 @ r[i]) * v1
        tl = tang[i] - (2 / c1) * (v1 @ tang[i]) * v1
        v2 = tang[i + 1] - tl
        c2 = v2 @ v2
        r.append(rl - (2 / c2) * (v2 @ rl) * v2 if c2 > 1e-20 else rl)
    print("helix", n)
    for i in range(n):
        print("r", " ".join("%.9g" % x for x in r[i]))


if __name__ == "__main__":
    main()
