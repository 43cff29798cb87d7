#!/usr/bin/python3
# Scanline translation reference, written from the rules of the channel
# mapping, the element conversion and the luminance weights alone.
# Input lines: "id fromType fromModel toType toModel v..." (the source
# pixel's channel values; floats as decimal text of single-precision values).
# Output lines: "px id d..." (the destination pixel's channel values).
import math
import sys

import numpy as np

f32 = np.float32
ORDER = {0: "rgb", 1: "rgba", 2: "bgr", 3: "abgr", 4: "s"}
FULL = {1: 255, 2: 65535, 4: 4294967295, 8: f32(1.0)}


def from_float(v, d):
    v = f32(v)
    if d == 8:
        return v
    if math.isnan(v) or v <= 0:
        return 0
    if d == 1:
        return 255 if v >= 1 else math.trunc(float(f32(v * f32(255))))
    if d == 2:
        return 65535 if v >= 1 else math.trunc(float(f32(v * f32(65535))))
    return 4294967295 if v >= 1 else math.trunc(float(v) * 4294967296.0)


def conv(v, s, d):
    if s == d:
        return v
    if s == 8:
        return from_float(v, d)
    if s == 1:
        return {2: v * 257, 4: v * 0x01010101, 8: f32(f32(v) * f32(0.003921569))}[d]
    if s == 2:
        return {1: v >> 8, 4: v | (v << 16), 8: f32(f32(v) * f32(1.5259022e-5))}[d]
    return {1: v >> 24, 2: v >> 16, 8: f32(f32(v) * f32(2.3283064e-10))}[d]


def luminance(r, g, b, s, d):
    if s == 1:
        t = 76 * r + 150 * g + 29 * b
        return {1: t >> 8, 2: t, 4: t | (t << 16), 8: f32(f32(t) * f32(1.5259022e-5))}[d]
    if s == 2:
        if d == 1:
            return (30 * r + 58 * g + 12 * b) // 25600
        t = (19595 * r + 38469 * g + 7471 * b) // 65535
        return {2: t, 4: t | (t << 16), 8: f32(f32(t) * f32(1.5259022e-5))}[d]
    if s == 4:
        u = ((r // 100) * 30 + (g // 100) * 58 + (b // 100) * 12) & 0xFFFFFFFF
        return {1: u >> 24, 2: u >> 16, 4: u, 8: f32(f32(u) * f32(2.3283064e-10))}[d]
    lum = f32(float(f32(0.3)) * float(r) + float(f32(0.58)) * float(g) +
              float(f32(0.12)) * float(b))
    return from_float(lum, d)


def translate(px, s, sm, d, dm):
    if dm == 4:
        if sm == 4:
            return [conv(px[0], s, d)]
        c = dict(zip(ORDER[sm], px))
        return [luminance(c["r"], c["g"], c["b"], s, d)]
    if sm == 4:
        v = conv(px[0], s, d)
        c = {"r": v, "g": v, "b": v, "a": FULL[d]}
    else:
        src = dict(zip(ORDER[sm], px))
        c = {k: conv(src[k], s, d) for k in "rgb"}
        c["a"] = conv(src["a"], s, d) if "a" in src else FULL[d]
    return [c[ch] for ch in ORDER[dm]]


def main():
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        ident = w[0]
        s, sm, d, dm = (int(x) for x in w[1:5])
        px = [f32(float(x)) if s == 8 else int(x) for x in w[5:]]
        out = translate(px, s, sm, d, dm)
        print("px", ident, " ".join(repr(float(v)) if d == 8 else str(int(v)) for v in out))


main()
