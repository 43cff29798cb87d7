#!/usr/bin/python3
"""Independent evaluation of the gradient and value noise generators.

Usage: noise_ref.py SEED TYPE POINTS_FILE
TYPE is 0 (gradient noise) or 2 (value noise). POINTS_FILE holds one point
"x y z" per line. For every point one line "sx vx vy vz" is printed: the
scalar noise and the three components of the vector noise, as float32 bit
patterns in hexadecimal, so the caller can compare them exactly.

Every operation is done in float32, in the order the generators are
defined: tables drawn from the seed, lattice split on c + 1, corner values,
blending along x, then y, then z, times 1.5. Two points of the gradient
draw are not float32 steps:
- a drawn vector is divided by its length, so each component is x / |v|
  rounded once to float32 (the length is not itself rounded first);
- a drawn vector of length 0 (all three draws exactly 0.5) is drawn again
  like one outside the unit ball, because it has no direction to keep and
  dividing it by its length would put NaN into the table.
"""
import math
import sys

import numpy as np

f32 = np.float32


def next_state(s):
    return (s * 1664525 + 1013904223) & 0xFFFFFFFF


class Rng:
    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def draw(self):
        self.state = next_state(self.state)
        return f32(self.state & 0x7FFFFF) * f32(1.0 / 8388608.0)


def draw_gradient(rng):
    while True:
        x = f32(2.0) * (f32(0.5) - rng.draw())
        y = f32(2.0) * (f32(0.5) - rng.draw())
        z = f32(2.0) * (f32(0.5) - rng.draw())
        len2 = float(x) * float(x) + float(y) * float(y) + float(z) * float(z)
        if len2 > 1.0 or len2 == 0.0:
            continue
        ln = math.sqrt(len2)
        return (f32(float(x) / ln), f32(float(y) / ln), f32(float(z) / ln))


def build_tables(seed):
    rng = Rng(seed)
    ga, gb, gc, perm = [], [], [], []
    for i in range(256):
        ga.append(draw_gradient(rng))
        gb.append(draw_gradient(rng))
        gc.append(draw_gradient(rng))
        perm.append(i)
    for k in range(255, 0, -1):
        j = int(rng.draw() * f32(256.0))
        perm[k], perm[j] = perm[j], perm[k]
    for k in range(258):
        ga.append(ga[k])
        gb.append(gb[k])
        gc.append(gc[k])
        perm.append(perm[k])
    return ga, gb, gc, perm


def split(c):
    # Floor and fraction computed on c + 1, as the library's split does.
    y = f32(c) + f32(1.0)
    fl = f32(math.floor(float(y)))
    t = y - fl
    i = int(fl) - 1
    b0 = i & 255
    b1 = (i + 1) & 255
    s = t * t * (f32(3.0) - f32(2.0) * t)
    return b0, b1, t, t - f32(1.0), s


def lerp(w, a, b):
    return a + w * (b - a)


def noise(g, perm, p, value):
    bx0, bx1, rx0, rx1, sx = split(p[0])
    by0, by1, ry0, ry1, sy = split(p[1])
    bz0, bz1, rz0, rz1, sz = split(p[2])
    i0 = perm[bx0]
    j0 = perm[bx1]
    b00 = perm[i0 + by0]
    b10 = perm[j0 + by0]
    b01 = perm[i0 + by1]
    b11 = perm[j0 + by1]

    def corner(idx, rx, ry, rz):
        q = g[idx]
        if value:
            return (q[0] + q[1] + q[2]) * f32(0.33333334)
        return q[0] * rx + q[1] * ry + q[2] * rz

    a0 = lerp(sx, corner(b00 + bz0, rx0, ry0, rz0), corner(b10 + bz0, rx1, ry0, rz0))
    b0 = lerp(sx, corner(b01 + bz0, rx0, ry1, rz0), corner(b11 + bz0, rx1, ry1, rz0))
    c0 = lerp(sy, a0, b0)
    a1 = lerp(sx, corner(b00 + bz1, rx0, ry0, rz1), corner(b10 + bz1, rx1, ry0, rz1))
    b1 = lerp(sx, corner(b01 + bz1, rx0, ry1, rz1), corner(b11 + bz1, rx1, ry1, rz1))
    c1 = lerp(sy, a1, b1)
    return lerp(sz, c0, c1) * f32(1.5)


def hexf(v):
    return "%08x" % int(np.array([v], dtype=np.float32).view(np.uint32)[0])


def main():
    seed = int(sys.argv[1])
    value = int(sys.argv[2]) == 2
    ga, gb, gc, perm = build_tables(seed)
    with open(sys.argv[3]) as fh:
        for line in fh:
            parts = line.split()
            if len(parts) != 3:
                continue
            p = [f32(float(v)) for v in parts]
            out = [noise(ga, perm, p, value), noise(ga, perm, p, value),
                   noise(gb, perm, p, value), noise(gc, perm, p, value)]
            print(" ".join(hexf(v) for v in out))


if __name__ == "__main__":
    np.seterr(all="ignore")
    main()
