#!/usr/bin/python3
"""The joint between two circles, written from the description with numpy:
both circles read from their frames (radii, unit x axes, normals as the
local -z direction transformed as a normal, the major-axes swap), the
tangent lengths and their orientation flips, then either the straight
slide (centres and 3x3 frames lerped, the second frame mirrored when the
normals oppose) or the cubic Bezier path leaving and arriving along the
normals, with the cross-section x axis carried along the path, the twist
that ends it on the second circle's x axis, radii eased over (r0, r0, r1,
r1) and the twist eased over (0, 0, a, a) or spread linearly.

Input lines: "c0 x y z w", "c1 x y z w" (centres and their w), "m0 9
numbers", "m1 9 numbers" (3x3 frames, rows x axis, y axis, third row),
"divs n", "scale s0 s1", "offset o0 o1", "flags orient smoothPath
smoothTwist majorAxes minTwist keepFirst keepLast". Output, one line per
circle made in order: "circle cx cy cz w x0 x1 x2 y0 y1 y2".
"""
import math
import sys
import numpy as np

FLT_MIN = 1.1754944e-38


def normalise(v):
    s = float(v @ v)
    if s <= FLT_MIN or s == 1.0:
        return v
    return v / math.sqrt(s)


def bez(c, t):
    s = 1 - t
    return s**3 * c[0] + 3 * s * s * t * c[1] + 3 * s * t * t * c[2] + t**3 * c[3]


def bez_rate(c, t):
    s = 1 - t
    return s * (s * (c[1] - c[0]) + 2 * t * (c[2] - c[1])) + t * t * (c[3] - c[2])


def rotate(v, axis, a):
    # Right-handed turn of v by a radians about the unit axis.
    return (v * math.cos(a) + np.cross(axis, v) * math.sin(a)
            + axis * (axis @ v) * (1 - math.cos(a)))


def main():
    v = {}
    for line in open(sys.argv[1]):
        w = line.split()
        if w:
            v[w[0]] = np.array([float(x) for x in w[1:]])
    c0, w0 = v["c0"][:3], v["c0"][3]
    c1, w1 = v["c1"][:3], v["c1"][3]
    M0 = v["m0"].reshape(3, 3).copy()
    M1 = v["m1"].reshape(3, 3).copy()
    orient, smooth, smooth_twist, major, min_twist, keep_first, keep_last = (
        int(x) for x in v["flags"])
    divs = int(v["divs"][0])
    scale, offset = v["scale"], v["offset"]

    # Step 1.
    X0 = M0[0].copy()
    rx0 = np.linalg.norm(X0)
    X0 = normalise(X0)
    ry0 = np.linalg.norm(M0[1])
    X1 = M1[0].copy()
    rx1, ry1 = np.linalg.norm(M1[0]), np.linalg.norm(M1[1])
    X1 = normalise(X1)
    if major and (rx0 <= ry0) != (rx1 <= ry1):
        X1 = normalise(M1[1].copy())
        rx1, ry1 = ry1, rx1

    def normal(M):
        # Row vectors: a normal transforms by the inverse transpose.
        return normalise(np.array([0.0, 0.0, -1.0]) @ np.linalg.inv(M).T)

    N0, N1 = normal(M0), normal(M1)
    # Step 2.
    D = c1 - c0
    k = np.linalg.norm(D) / 3
    m0, m1 = k * scale[0], k * scale[1]
    # Step 3.
    if orient:
        if smooth:
            if D @ N0 < 0 and m0 > 0:
                m0 = -m0
            if D @ N1 < 0 and m1 > 0:
                m1 = -m1
        elif N0 @ N1 < 0:
            M1[0] = -M1[0]

    made = []
    # Step 4.
    if keep_first:
        made.append((c0, w0, M0[0], M0[1]))
    # Step 5.
    if smooth:
        ctrl = [c0, c0 + N0 * (m0 + offset[0]), c1 - N1 * (m1 + offset[1]), c1]
        rx = [rx0, rx0, rx1, rx1]
        ry = [ry0, ry0, ry1, ry1]
        x = X0.copy()
        xs, tans = [], []
        for i in range(divs + 1):
            t = (i + 1) / (divs + 1)
            T = normalise(np.array([bez_rate([c[j] for c in ctrl], t) for j in range(3)]))
            x = normalise(x - (x @ T) * T)
            if i < divs:
                xs.append(x)
                tans.append(T)
        a = math.acos(min(max(float(x @ X1), -1.0), 1.0))
        cr = normalise(np.cross(x, X1))
        angle = a if np.all(np.abs(cr - T) <= 1e-5) else 2 * math.pi - a
        if angle > math.pi:
            angle -= 2 * math.pi
        if min_twist:
            if angle < -math.pi / 2:
                angle += math.pi
            if angle > math.pi / 2:
                angle -= math.pi
        twist_curve = [0, 0, angle, angle]
    # Step 6.
    for i in range(1, divs + 1):
        t = i / (divs + 1)
        w = (1 - t) * w0 + t * w1
        if smooth:
            sx, sy = bez(rx, t), bez(ry, t)
            tw = bez(twist_curve, t) if smooth_twist else t * angle
            x, T = xs[i - 1], tans[i - 1]
            y = np.cross(x, T)
            x, y = rotate(x, T, tw), rotate(y, T, tw)
            made.append((bez(ctrl, t), w, sx * normalise(x), sy * normalise(y)))
        else:
            F = (1 - t) * M0 + t * M1
            made.append(((1 - t) * c0 + t * c1, w, F[0], F[1]))
    # Step 7.
    if keep_last:
        made.append((c1, w1, M1[0], M1[1]))

    out = open(sys.argv[2], "w")
    for c, w, xa, ya in made:
        out.write("circle" + "".join(" %.9g" % q for q in (*c, w, *xa, *ya)) + "\n")


if __name__ == "__main__":
    main()
