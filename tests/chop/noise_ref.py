#!/usr/bin/python3
"""Independent reference for the white-noise kinds of the Noise operator.

Each input line: kind seed numint normalize amp channel n v0 .. v(n-1),
where kind is "random", "brownian", "sliced" (Random, time-sliced, one
sample per slice from the integer seed's state) or "slicedbrownian" (the
same for Brownian, its integrations running on across slices). Written from the operator's
description: the 32-bit linear congruential generator, values 2m - 3 with m
the float of exponent 0 and the generator's low 23 bits as mantissa, filled
from the last sample to the first; Brownian integrates from the end after
removing the mean and is normalised to [-1, 1].

The kind "brownian64" checks long normalised Brownian tracks another way:
integrated in double precision and rescaled after every integration (the
mean removed before each one makes the scale irrelevant); the result is
compared within 1e-4.
"""
import math
import struct
import sys

import numpy as np

f32 = np.float32


def seed_hash(seed, phase):
    a = f32(f32(seed) * f32(seed)) + f32(phase)
    s = f32(math.sin(float(a)))
    return struct.unpack('<I', struct.pack('<f', s))[0] ^ 0x6955C5A6


def white(g):
    g = (g * 1664525 + 1013904223) & 0xFFFFFFFF
    m = struct.unpack('<f', struct.pack('<I', 0x3F800000 | (g & 0x7FFFFF)))[0]
    return g, f32(2 * m - 3)


def normalise(x):
    lo, hi = x.min(), x.max()
    mid = f32((hi + lo) * f32(0.5))
    half = f32((hi - lo) * f32(0.5))
    if -1e-5 <= half <= 1e-5:
        return (x - mid).astype(f32)
    return ((x - mid) / half).astype(f32)


def brownian64(seed, numint, channel, n):
    g = seed_hash(seed, f32(channel * math.pi))
    x = np.zeros(n, dtype=np.float64)
    for i in range(n - 1, -1, -1):
        g, x[i] = white(g)
    for _ in range(numint):
        x = x - x.mean()
        x = np.cumsum(x[::-1])[::-1]
        x = x / np.abs(x).max()
    lo, hi = x.min(), x.max()
    return (x - (hi + lo) / 2) / ((hi - lo) / 2)


def reference(kind, seed, numint, normalize, amp, channel, n):
    if kind == 'brownian64':
        return brownian64(seed, numint, channel, n) * amp
    if kind in ('sliced', 'slicedbrownian'):
        w = int(seed)
        g = struct.unpack('<I', struct.pack('<f', f32(math.sin(float(w * w)))))[0]
        g ^= 0x6955C5A6
        # One sample per slice; a Brownian channel keeps one running sum per
        # integration from slice to slice and is never normalised.
        acc = [f32(0)] * (numint if kind == 'slicedbrownian' else 0)
        out = []
        for _ in range(n):
            g, v = white(g)
            for k in range(len(acc)):
                acc[k] = f32(acc[k] + v)
                v = acc[k]
            out.append(v)
        return np.array(out, dtype=f32) * f32(amp)
    g = seed_hash(seed, f32(channel * math.pi))
    x = np.zeros(n, dtype=f32)
    for i in range(n - 1, -1, -1):
        g, x[i] = white(g)
    if kind == 'brownian':
        count = 0
        for _ in range(numint):
            if normalize and n:
                mean = f32(sum(float(v) for v in x) / n)
                if abs(mean) > 1e-5:
                    x = (x - mean).astype(f32)
            acc = f32(0)
            for i in range(n - 1, -1, -1):
                acc = f32(acc + x[i])
                x[i] = acc
            count += 1
            if normalize and count % 10 == 0:
                x = normalise(x)
        if normalize:
            x = normalise(x)
    if abs(amp - 1) >= 1e-5:
        x = (x * f32(amp)).astype(f32)
    return x


def main():
    bad = 0
    lines = 0
    for line in open(sys.argv[1]):
        w = line.split()
        kind, seed, numint, normalize, amp, channel, n = (
            w[0], float(w[1]), int(w[2]), int(w[3]), float(w[4]), int(w[5]), int(w[6]))
        got = np.array([float(v) for v in w[7:]], dtype=np.float64)
        want = reference(kind, seed, numint, normalize, amp, channel, n).astype(np.float64)
        lines += 1
        if got.shape != want.shape:
            print('length', line[:60], got.shape, want.shape)
            bad += 1
            continue
        scale = max(1.0, float(np.abs(want).max()) if n else 1.0)
        err = np.abs(got - want).max() if n else 0.0
        if err > (1e-4 if kind == 'brownian64' else 2e-5) * scale:
            print('mismatch', w[:7], 'max error', err)
            bad += 1
    if lines == 0:
        print('no cases')
        return 1
    return 1 if bad else 0


sys.exit(main())
