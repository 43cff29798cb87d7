#!/usr/bin/python3
"""The smooth joint between two circles facing along their axes, written
from the description with numpy: the cubic Bezier path between the centres
leaving and arriving along the normals, the radii eased over (r0, r0, r1,
r1), the twist eased over (0, 0, a, a) and the carried x axis.

Input lines: "c0 x y z", "c1 x y z", "n0 x y z", "n1 x y z" (unit normals),
"x0 x y z", "x1 x y z" (unit x axes), "r0 rx ry", "r1 rx ry", "divs n",
"scale s0 s1". Output per in-between circle: "circle i cx cy cz sx sy".
"""
import sys
import numpy as np


def bez(c, t):
    s = 1 - t
    return s**3 * c[0] + 3 * s * s * t * c[1] + 3 * s * t * t * c[2] + t**3 * c[3]


def main():
    v = {}
    for line in open(sys.argv[1]):
        w = line.split()
        if w:
            v[w[0]] = np.array([float(x) for x in w[1:]])
    c0, c1, n0, n1 = v["c0"], v["c1"], v["n0"], v["n1"]
    d = c1 - c0
    k = np.linalg.norm(d) / 3
    m0, m1 = k * v["scale"][0], k * v["scale"][1]
    if d @ n0 < 0 and m0 > 0:
        m0 = -m0
    if d @ n1 < 0 and m1 > 0:
        m1 = -m1
    ctrl = [c0, c0 + n0 * m0, c1 - n1 * m1, c1]
    divs = int(v["divs"][0])
    rx = [v["r0"][0], v["r0"][0], v["r1"][0], v["r1"][0]]
    ry = [v["r0"][1], v["r0"][1], v["r1"][1], v["r1"][1]]
    out = open(sys.argv[2], "w")
    for i in range(1, divs + 1):
        t = i / (divs + 1)
        p = bez(ctrl, t)
        out.write("circle %d %.9g %.9g %.9g %.9g %.9g\n"
                  % (i, p[0], p[1], p[2], bez(rx, t), bez(ry, t)))


if __name__ == "__main__":
    main()
