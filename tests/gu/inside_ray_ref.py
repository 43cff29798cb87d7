#!/usr/bin/python3
"""Directions of the inside tests' rays, from the rules alone: the 48-bit
generator (state = seed << 16 | 0x330E, x = (0x5DEECE66D x + 0xB) mod 2^48,
a draw is x / 2^48), three draws a, b, c per ray, dir = (b - 0.5, a - 0.5,
c - 0.5) rounded to float, normalised in double (each component times
1 / sqrt(x^2 + y^2 + z^2) when that sum is above FLT_MIN and not 1, rounded
to float), drawn again while shorter than 0.0001."""
import math
import struct


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def draws(seed):
    x = ((seed & 0xFFFFFFFF) << 16) | 0x330E
    while True:
        x = (0x5DEECE66D * x + 0xB) % (1 << 48)
        yield x / float(1 << 48)


def directions(seed, count):
    g = draws(seed)
    out = []
    while len(out) < count:
        a, b, c = next(g), next(g), next(g)
        v = [f32(b - 0.5), f32(a - 0.5), f32(c - 0.5)]
        s = v[0] * v[0] + v[1] * v[1] + v[2] * v[2]
        if s > 1.1754944e-38 and s != 1.0:
            k = 1.0 / math.sqrt(s)
            v = [f32(t * k) for t in v]
        if v[0] * v[0] + v[1] * v[1] + v[2] * v[2] >= 1e-8:
            out.append(v)
    return out


if __name__ == "__main__":
    for seed, n in ((1, 4), (77, 3), (-5, 2)):
        for i, v in enumerate(directions(seed, n)):
            print("{%d, %d, {%.9gf, %.9gf, %.9gf}}," % (seed, i, v[0], v[1], v[2]))
