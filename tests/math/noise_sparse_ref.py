#!/usr/bin/python3
"""Independent evaluation of the sparse-convolution, alligator and
radial-kernel noise generators, written from their description in float32
arithmetic, compared with a dump of the C++ values.

Usage: noise_sparse_ref.py DUMP
DUMP lines: "code seed x y z scalar vx vy vz" with code 1 (sparse),
3 (radial kernel) or 4 (alligator); floats written with %.9g.
Prints "OK <count>" and exits 0 when every value agrees within 2e-6.
"""
import math
import sys

import numpy as np

F = np.float32
MASK = 0xFFFFFFFF


class Draws:
    def __init__(self, seed):
        self.state = seed & MASK

    def draw(self):
        self.state = (self.state * 1664525 + 1013904223) & MASK
        return F(self.state & 0x7FFFFF) * F(1.0 / 8388608.0)


def radial_samples():
    step = F(1.0) / F(512)
    out = []
    for i in range(513):
        x = F(i) * step
        out.append(F((math.cos(math.sqrt(float(x)) * math.pi) + 1.0) * 0.5))
    return out


SAMPLES = radial_samples()


def weight(d2):
    t = d2 * F(512)
    i = int(t)
    f = t - F(i)
    return (F(1) - f) * SAMPLES[i] + f * SAMPLES[i + 1]


def floor_frac(c):
    # Split computed on c + 1, as the float floor helpers do.
    y = F(c) + F(1)
    fl = F(math.floor(float(y)))
    return int(fl) - 1, y - fl


def wrap(v):
    return v & MASK


def sparse_tables(seed):
    d = Draws(seed)
    imp, sx, sy, sz = [], [], [], []
    for _ in range(512):
        imp.append((d.draw(), d.draw(), d.draw()))
        sx.append(F(2) * d.draw() - F(1))
        sy.append(F(2) * d.draw() - F(1))
        sz.append(F(2) * d.draw() - F(1))
    return imp, (sx, sy, sz)


def kernel_tables(seed):
    d = Draws(seed)
    vals = []
    for _ in range(512):
        while True:
            x = F(2) * d.draw() - F(1)
            y = F(2) * d.draw() - F(1)
            z = F(2) * d.draw() - F(1)
            if not (x * x + y * y + z * z < F(1)):
                break
        vals.append((x, y, z))
    return vals


def impulses_near(imp, p):
    (X, fx), (Y, fy), (Z, fz) = (floor_frac(c) for c in p)
    for a in (-1, 0, 1):
        for b in (-1, 0, 1):
            for c in (-1, 0, 1):
                h = (wrap(-5 * (X + a)) ^ wrap(-17 * (Y + b)) ^
                     wrap(-65 * (Z + c))) & 511
                q = imp[h]
                dx = (fx - F(a)) - q[0]
                d2 = dx * dx
                if not d2 < F(1):
                    continue
                dy = (fy - F(b)) - q[1]
                d2 = d2 + dy * dy
                if not d2 < F(1):
                    continue
                dz = (fz - F(c)) - q[2]
                d2 = d2 + dz * dz
                if not d2 < F(1):
                    continue
                yield weight(d2), h


def sparse(tables, p):
    imp, st = tables
    sums = [F(0)] * 3
    for w, h in impulses_near(imp, p):
        for n in range(3):
            sums[n] = sums[n] + w * st[n][h]
    return sums


def alligator(tables, p):
    imp, st = tables
    out = []
    for n in range(3):
        m1 = m2 = F(0)
        for w, h in impulses_near(imp, p):
            v = w * st[n][h]
            if v > m1:
                m2, m1 = m1, v
            elif v > m2:
                m2 = v
        out.append(m1 - m2)
    return out


def kernel(vals, p):
    (X, fx), (Y, fy), (Z, fz) = (floor_frac(c) for c in p)
    sums = [F(0)] * 3
    for i in (0, 1):
        dx = F(i) - fx
        dx2 = dx * dx
        if not dx2 < F(1):
            continue
        for j in (0, 1):
            dy = F(j) - fy
            dxy2 = dx2 + dy * dy
            if not dxy2 < F(1):
                continue
            for k in (0, 1):
                dz = F(k) - fz
                d2 = dxy2 + dz * dz
                if not d2 < F(1):
                    continue
                g = (wrap(Z - 1 + k) ^ wrap(-65)) * (wrap(Y - 1 + j) ^ wrap(-17))
                g = wrap(g) * (wrap(X - 1 + i) ^ wrap(-5))
                v = vals[wrap(g) & 511]
                w = weight(d2)
                for n in range(3):
                    sums[n] = sums[n] + w * v[n]
    return sums


def main():
    tables = {}
    bad = 0
    count = 0
    with open(sys.argv[1]) as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            code, seed = int(parts[0]), int(parts[1])
            p = [F(float(v)) for v in parts[2:5]]
            got = [float(v) for v in parts[5:9]]
            key = (code, seed)
            if key not in tables:
                tables[key] = (kernel_tables(seed) if code == 3
                               else sparse_tables(seed))
            if code == 1:
                vec = sparse(tables[key], p)
            elif code == 4:
                vec = alligator(tables[key], p)
            else:
                vec = kernel(tables[key], p)
            want = [float(vec[0])] + [float(v) for v in vec]
            count += 1
            if any(abs(g - w) > 2e-6 for g, w in zip(got, want)):
                bad += 1
                if bad <= 10:
                    print("MISMATCH", line.strip(), "want", want)
    if bad:
        print("FAILED %d of %d" % (bad, count))
        return 1
    print("OK %d" % count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
