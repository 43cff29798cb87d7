#!/usr/bin/python3
"""Reference positions for the twist operator's six deformations, written
from their descriptions with numpy (row vectors, float64).

Input lines: "case NAME OP PAXIS SAXIS PX PY PZ STRENGTH ROLLOFF" then
"pt X Y Z" for every source point of that case (the whole source: bend and
linear taper read its box). Output: "NAME INDEX X Y Z" per point, or
"NAME error" when the axes must differ and do not.
"""
import math
import sys

import numpy as np

DEG = 0.0055555557 * math.pi  # the deformers' degrees-to-radians factor
AXES = np.eye(3)


def rotation(axis, angle):
    """Row-vector rotation by angle about the unit axis (right-handed)."""
    x, y, z = axis / np.linalg.norm(axis)
    c, s = math.cos(angle), math.sin(angle)
    t = 1 - c
    # Column-vector form, transposed for row vectors.
    m = np.array([[t * x * x + c, t * x * y - s * z, t * x * z + s * y],
                  [t * x * y + s * z, t * y * y + c, t * y * z - s * x],
                  [t * x * z - s * y, t * y * z + s * x, t * z * z + c]])
    return m.T


def spow(x, e):
    return -(abs(x) ** e) if x < 0 else abs(x) ** e


def deform(op, a, b, pivot, strength, roll, pts):
    if op in (1, 2, 3, 4) and a == b:
        return None
    pts = np.asarray(pts, dtype=np.float64)
    out = []
    smin, smax = pts[:, b].min(), pts[:, b].max()
    for q in pts:
        p = q - pivot
        if op == 0:  # twist
            c = p[a]
            amount = strength * DEG * abs(c) ** roll
            ang = -amount if c >= 0 else amount
            r = p @ rotation(AXES[a], ang) + pivot
        elif op == 1:  # bend
            t = roll if smin == smax else (roll - 0.5) + (q[b] - smin) / (smax - smin)
            r = p @ rotation(np.cross(AXES[a], AXES[b]), t * strength * DEG) + pivot
        elif op == 2:  # shear
            p = p.copy()
            p[b] += spow(p[a], roll) * strength
            r = p + pivot
        elif op == 3:  # taper
            s, sign = strength, 1.0
            if -0.00001 <= s <= 0.00001:
                s = 0.00001
            elif s < 0:
                sign, s = -1.0, -s
            d = p[b]
            m = abs(d) ** roll
            e = -sign * m if d >= 0 else sign * m
            p = p.copy()
            p[a] *= s ** e
            r = p + pivot
        elif op == 4:  # linear taper: the coordinate along b relative to the pivot, against the source box
            s = -1.0 / strength if strength < 0 else strength
            if -0.00001 <= s <= 0.00001:
                s = 0.00001
            f = (s + 1 / s) / 2 if smin == smax else s + (1 / s - s) * (p[b] - smin) / (smax - smin)
            p = p.copy()
            p[a] *= f
            r = p + pivot
        else:  # squash and stretch
            if strength >= 0:
                prim, other = 1 + strength, (1 / (1 + strength)) ** roll
            else:
                other, prim = 1 - strength, (1 / (1 - strength)) ** roll
            scale = np.full(3, other)
            scale[a] = prim
            r = p * scale + pivot
        out.append(r)
    return out


def main():
    cases = []
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        if w[0] == "case":
            cases.append([w[1], int(w[2]), int(w[3]), int(w[4]),
                          np.array([float(v) for v in w[5:8]]), float(w[8]),
                          float(w[9]), []])
        elif w[0] == "pt":
            cases[-1][7].append([float(v) for v in w[1:4]])
    with (open(sys.argv[2], "w") if len(sys.argv) > 2 else sys.stdout) as f:
        for name, op, a, b, pivot, strength, roll, pts in cases:
            res = deform(op, a, b, pivot, strength, roll, pts)
            if res is None:
                f.write("%s error\n" % name)
                continue
            for i, r in enumerate(res):
                f.write("%s %d %.9g %.9g %.9g\n" % (name, i, r[0], r[1], r[2]))


main()
