#!/usr/bin/python3
# Reference of the treatment operator, written from its description. Reads
# {"a": {"w", "h", "pixels"}, "b": {...}, "A": steps, "B": steps,
#  "chan": [r, g, b, a]} on standard input, steps being {"invert",
# "edge", "edgevalue", "transform", "scale", "offset", "saturation",
# "hueshift"}; pixels are [r, g, b, a] rows from the bottom (8-bit). Prints
# the output pixels (B's buffer), four integers a line.
import json
import math
import sys

import numpy as np

LUM = (0.3086, 0.6094, 0.0820)


def invert(px):
    for p in px:
        for c in range(3):
            p[c] = 255 - p[c]


def edge(px, w, h, e):
    if w < 2 or h < 2:
        return
    f = np.float32
    limit = f(e) * f(e) * f(65535)
    lum = [[f(0.6) * f(px[y * w + x][0]) + f(0.3) * f(px[y * w + x][1])
            + f(0.1) * f(px[y * w + x][2]) for x in range(w)] for y in range(h)]
    clear = []
    for y in range(h - 2, -1, -1):
        for x in range(w - 1):
            dx = lum[y][x] - (lum[y][x - 1] if x > 0 else f(0))
            dy = lum[y][x] - (lum[y + 1][x] if y < h - 2 else f(0))
            if dx * dx + dy * dy < limit:
                clear.append(y * w + x)
    for i in clear:
        px[i][:] = [0, 0, 0, 0]


def rot(axis, s, c):
    m = np.identity(4)
    i, j = {"x": (1, 2), "y": (2, 0), "z": (0, 1)}[axis]
    # row-vector convention: v' = v M
    m[i][i] = c
    m[j][j] = c
    m[i][j] = s
    m[j][i] = -s
    return m


def shear(dx, dy):
    m = np.identity(4)
    m[0][2] = dx
    m[1][2] = dy
    return m


def matrix(st):
    sr, sg, sb = st["scale"]
    orr, og, ob = st["offset"]
    s = st["saturation"]
    h = st["hueshift"]
    S = np.diag([sr, sg, sb, 1.0])
    O = np.identity(4)
    O[3][:3] = [orr * 255, og * 255, ob * 255]
    Sat = np.identity(4)
    for i in range(3):
        for j in range(3):
            Sat[i][j] = (1 - s) * LUM[i] + (s if i == j else 0)
    r2, r3 = math.sqrt(2), math.sqrt(3)
    H = rot("x", 1 / r2, 1 / r2) @ rot("y", -1 / r3, r2 / r3)
    l = np.array([LUM[0], LUM[1], LUM[2], 1.0]) @ H
    zx, zy = l[0] / l[2], l[1] / l[2]
    a = math.radians(h)
    H = H @ shear(zx, zy) @ rot("z", math.sin(a), math.cos(a)) @ shear(-zx, -zy)
    H = H @ rot("y", 1 / r3, r2 / r3) @ rot("x", -1 / r2, 1 / r2)
    return S @ O @ Sat @ H


def transform(px, st):
    M = matrix(st)
    for p in px:
        v = np.array([p[0], p[1], p[2], 1.0]) @ M
        for c in range(3):
            p[c] = int(min(max(math.trunc(v[c]), 0), 255))


def treat(img, st):
    px = img["pixels"]
    if st.get("invert"):
        invert(px)
    if st.get("edge"):
        edge(px, img["w"], img["h"], st.get("edgevalue", 0))
    if st.get("transform"):
        transform(px, st)


def main():
    d = json.load(sys.stdin)
    a, b = d["a"], d["b"]
    treat(a, d["A"])
    treat(b, d["B"])
    out = [list(p) for p in b["pixels"]]
    for i in range(min(len(a["pixels"]), len(out))):
        table = a["pixels"][i] + b["pixels"][i] + [0, 255]
        out[i] = [table[c] for c in d["chan"]]
    for p in out:
        print(*p)


if __name__ == "__main__":
    main()
