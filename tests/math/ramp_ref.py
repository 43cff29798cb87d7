#!/usr/bin/python3
"""Colour ramp raster fills written from the ramp's description alone:
wrapping, linear and nearest lookups, premultiplying and quantising, and
the horizontal, vertical, circular and radial fills over a band of rows.

Input, one case a line:
  KEYS | TYPE INTERP CX CY PHASE REPEAT WIDTH HEIGHT BEFORE AFTER DEPTH | GOT
where KEYS are groups of "pos r g b a", DEPTH is 8 or 16 and GOT the
filled raster's channel values, row by row. Each value must be within 1 of
the one computed here; the first mismatch is printed and the exit status
is 1.
"""
import math
import sys

import numpy as np

f32 = np.float32


def wrap(p):
    p = f32(p)
    return f32(p - f32(math.floor(float(f32(p * f32(0.9999))))))


def pixel_wrap(p):
    p = f32(p)
    if p >= 1:
        return f32(p - f32(math.trunc(float(p))))
    if p < 0:
        return f32(p - f32(math.trunc(float(f32(p - 1)))))
    return p


def lookup(keys, position, interpolate):
    if not keys:
        return [0.0, 0.0, 0.0, 1.0]
    f = wrap(position)
    n = len(keys)
    if not interpolate:
        if n == 1:
            return list(keys[0][1])
        i = next((j for j in range(1, n) if keys[j][0] >= f), n - 1)
        if f - keys[i - 1][0] < keys[i][0] - f:
            return list(keys[i - 1][1])
        return list(keys[i][1])
    k = next((j for j in range(n) if keys[j][0] >= f), n)
    if k < n:
        lower, upper = max(k - 1, 0), k
        p0, p1 = keys[lower][0], keys[k][0]
    else:
        lower, upper = n - 1, 0
        p0, p1 = keys[n - 1][0], f32(1.0)
    if upper != lower and p0 != p1:
        t = (f - p0) / (p1 - p0)
        return [(1 - t) * a + t * b for a, b in zip(keys[lower][1], keys[upper][1])]
    return list(keys[lower][1])


def quantise(c, depth):
    r, g, b, a = c
    if a == 0:
        r = g = b = 0.0
    elif 0 < a < 1:
        r, g, b = r * a, g * a, b * a
    top = 255 if depth == 8 else 65535
    return [int(x * top + 0.5) for x in (r, g, b, a)]


def table_entry(keys, n, i, interp, depth):
    return quantise(lookup(keys, i / (n - 1) if n > 1 else 0.0, interp), depth)


def fill(keys, kind, interp, cx, cy, phase, repeat, w, h, before, after, depth):
    full = h + before + after
    out = []
    if kind == 0:
        row = [table_entry(keys, w, x, interp, depth) for x in range(w)]
        return [v for _ in range(h) for px in row for v in px]
    if kind == 1:
        for y in range(h):
            px = table_entry(keys, full, y + before, interp, depth)
            out += px * w
        return out
    ccx = (cx + 0.5) * w
    ccy = (cy + 0.5) * full
    if kind == 2:
        if phase < 0:
            phase = phase + math.ceil(-phase)
        elif phase > 1:
            phase = phase - math.floor(phase)
    if kind == 3:
        scale = abs(max(full, w) * repeat * 0.5)
        if scale == 0:
            return quantise(lookup(keys, 1.0, interp), depth) * (w * h)
    for y in range(h):
        for x in range(w):
            dx, dy = x - ccx + 0.5, (y + before) - ccy + 0.5
            if kind == 2:
                ang = math.atan2(dy, dx)
                if ang < 0:
                    ang += 2 * math.pi
                pos = ang / (2 * math.pi) * repeat - phase
            else:
                pos = math.hypot(dx, dy) / scale - phase
            out += quantise(lookup(keys, pixel_wrap(pos), interp), depth)
    return out


def main():
    bad = 0
    for number, line in enumerate(open(sys.argv[1]), 1):
        keys_text, fill_text, got_text = line.split("|")
        k = [float(v) for v in keys_text.split()]
        keys = [(f32(k[i]), [f32(c) for c in k[i + 1:i + 5]]) for i in range(0, len(k), 5)]
        a = fill_text.split()
        kind, interp = int(a[0]), int(a[1])
        cx, cy, phase, repeat = (float(v) for v in a[2:6])
        w, h, before, after, depth = (int(v) for v in a[6:11])
        want = fill(keys, kind, interp, cx, cy, phase, repeat, w, h, before, after, depth)
        got = [int(v) for v in got_text.split()]
        if len(got) != len(want):
            print(f"case {number}: {len(got)} values, want {len(want)}")
            bad = 1
            continue
        for i, (g, e) in enumerate(zip(got, want)):
            if abs(g - e) > 1:
                print(f"case {number}: value {i} (pixel {i // 4}) is {g}, want {e}")
                bad = 1
                break
    sys.exit(bad)


main()
