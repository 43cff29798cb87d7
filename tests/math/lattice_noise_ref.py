#!/usr/bin/python3
"""Independent evaluation of the lattice gradient noise, written from its
description: builds the three tables from the 32-bit linear congruential
sequence, then evaluates scalar and vector noise (1D to 4D, plain and
periodic) at a fixed set of points in double precision.

Output lines (floats in hex, exact):
  T index a b c                              table entries
  N dim periodic x0 x1 x2 x3 p0 p1 p2 p3 a b c  noise at a point
"""
import random
import numpy as np

f32 = np.float32
MASK = 0xFFFFFFFF
SIZE = 8200


def build_tables():
    a = [0.0] * SIZE
    b = [0.0] * SIZE
    c = [0.0] * SIZE
    state = 62768
    scale = f32(1.1)

    def draw():
        nonlocal state
        state = (state * 1664525 + 1013904223) & MASK
        return f32((state & 0x7FFFFF) / 8388608.0)

    for k in range(SIZE - 1, -1, -1):
        b[k] = float((draw() - f32(0.5)) * scale)
        c[k] = float((draw() - f32(0.5)) * scale)
        a[k] = float((draw() - f32(0.5)) * scale)
    return a, b, c


def floor_frac(x):
    # The cell and fraction are taken from x + 1 rounded to float.
    y = f32(x) + f32(1.0)
    if abs(float(y)) >= 2.0 ** 23:
        return int(np.floor(y)) - 1, 0.0
    fl = np.floor(y)
    return int(fl) - 1, float(y - fl)


MULS = {2: [541, -4017], 3: [541, -4017, -4065], 4: [541, -3249, -4065, 369]}


def lattice_hash(coords):
    if len(coords) == 1:
        return (1549 * coords[0] - 3233) & MASK
    h = 0
    for m, c in zip(MULS[len(coords)], coords):
        h ^= (m * c) & MASK
    return h


def noise(tables, p, periods):
    dim = len(p)
    cells = []
    for i, x in enumerate(p):
        c, f = floor_frac(x)
        per = periods[i]
        if per > 0:
            lo = c % per  # Python's % is already non-negative for per > 0
            hi = (lo + 1) % per
        else:
            lo, hi = c, c + 1
        s = (3.0 - 2.0 * f) * f * f
        cells.append((lo, hi, f, s))
    out = []
    for t in tables:
        total = 0.0
        for corner in range(1 << dim):
            coords = []
            weight = 1.0
            offs = []
            for a in range(dim):
                lo, hi, f, s = cells[a]
                if (corner >> a) & 1:
                    coords.append(hi)
                    weight *= s
                    offs.append(f - 1.0)
                else:
                    coords.append(lo)
                    weight *= 1.0 - s
                    offs.append(f)
            k = lattice_hash(coords) & 8191
            dot = sum(t[k + a] * offs[a] for a in range(dim))
            total += dot * weight
        out.append(total + 0.5)
    return out


def main():
    tables = build_tables()
    for idx in (0, 1, 2, 4095, 8191, 8192, 8199):
        print("T %d %s %s %s" % (idx, tables[0][idx].hex(),
                                 tables[1][idx].hex(), tables[2][idx].hex()))
    rng = random.Random(20261213)
    choices = [0, 0, 1, 3, 8, 5]
    for dim in (1, 2, 3, 4):
        for n in range(60):
            scale = (1.0, 10.0, 300.0)[n % 3]
            p = [float(f32(rng.uniform(-scale, scale))) for _ in range(dim)]
            if n % 7 == 0:
                p[0] = float(f32(round(p[0])))
            periodic = n % 2
            per = [rng.choice(choices) if periodic else 0 for _ in range(dim)]
            vals = noise(tables, p, per)
            pp = p + [0.0] * (4 - dim)
            qq = per + [0] * (4 - dim)
            print("N %d %d %s %s %s %s %d %d %d %d %r %r %r" % (
                (dim, periodic) + tuple(x.hex() for x in pp) + tuple(qq) +
                tuple(vals)))


if __name__ == "__main__":
    main()
