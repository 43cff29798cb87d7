#!/usr/bin/python3
"""Fixed-point references for the atop, under, over, inside, outside,
multiply, destination-in and destination-out (rounded and truncating)
composites at every depth pair, the monochrome filter and the RGBA level
scaling, written with numpy integer arrays from the library's arithmetic.

Usage: fixed_point_ref.py IN OUT. IN is a JSON list of cases:
  {"kind": "atop" | "under" | "over" | "in" | "out" | "multiply" |
           "dest_in" | "dest_out" | "dest_out_trunc",
   "dd": 8|16, "sd": 8|16,
   "d": [[r, g, b, a], ...], "s": [[r, g, b, a], ...]}
  {"kind": "mono", "depth": 8|16, "amount": f, "px": [[r, g, b, a], ...]}
  {"kind": "scale", "depth": 8|16, "lo": [4 floats], "hi": [4 floats],
   "px": [[r, g, b, a], ...]}
OUT receives a JSON list with the expected pixels of each case, in order.

Two places differ from the literal forms, where those change what must
stay unchanged: the level scaling of 16-bit channels rounds with half a
unit of its 14-bit fraction (8192), as a whole unit would turn the levels
0 and 1 into c + 1; and under at a 16-bit destination leaves the pixel
alone for a transparent black source (as over does), as the destination's
unit up would otherwise lift every channel of it by one.
"""
import json
import math
import sys

import numpy as np


def composite88(kind, d, s):
    """An 8-bit source on an 8-bit destination: every channel, alpha
    included, by the same rule; divisions truncate, results clamp at 255."""
    ad = d[:, 3:4]
    as_ = s[:, 3:4]
    if kind == "over":
        clear = (as_ == 0) & (s[:, 0:3].sum(axis=1, keepdims=True) == 0)
        k = 65535 - as_ * 257
        v = np.minimum((d * k + (s << 16) + 32768) >> 16, 255)
        return np.where(as_ == 255, s, np.where(clear, d, v))
    if kind == "under":
        k = 65535 - ad * 257
        v = np.minimum((s * k + (d << 16) + 32768) >> 16, 255)
        return np.where(ad == 255, d, v)
    if kind == "atop":
        def scaled(p, a):
            return np.where(a == 0, 0, np.where(a >= 255, p * 257, (p * a * 257 + 32768) >> 8))
        return np.minimum(65535, scaled(s, ad) + scaled(d, 255 - as_)) >> 8
    if kind == "in":
        v = (s * ad * 257 + 32768) >> 16
        return np.where(ad == 255, s, np.where(ad == 0, 0, v))
    if kind == "out":
        v = (s * (65535 - ad * 257) + 32768) >> 16
        return np.where(ad == 0, s, np.where(ad == 255, 0, v))
    if kind == "multiply":
        return (d * s + 128) // 255
    if kind == "dest_in":
        v = (d * as_ + 255) >> 8
        return np.where(as_ == 255, d, np.where(as_ == 0, 0, v))
    if kind == "dest_out":
        v = (d * (65535 - as_ * 257) + 32768) >> 16
        return np.where(as_ == 0, d, np.where(as_ == 255, 0, v))
    # dest_out_trunc
    v = (d * (255 - as_)) >> 8
    return np.where(as_ == 0, d, np.where(as_ == 255, 0, v))


def composite(kind, dd, sd, d, s):
    """Every channel, alpha included, by the same rule; the alphas read
    before the pixel changes."""
    d = d.astype(np.int64)
    s = s.astype(np.int64)
    if (dd, sd) == (8, 8):
        return composite88(kind, d, s)
    ad = d[:, 3:4]
    as_ = s[:, 3:4]
    dmax = 255 if dd == 8 else 65535
    smax = 255 if sd == 8 else 65535
    abits = 8 if sd == 8 else 16
    if kind == "dest_in":
        # The source alpha at its own depth: its max is opaque, and the
        # product shifts down by its bits with its max added.
        v = (d * as_ + smax) >> abits
        return np.where(as_ == smax, d, np.where(as_ == 0, 0, v))
    if kind in ("dest_out", "dest_out_trunc"):
        half = 0 if kind == "dest_out_trunc" else (smax + 1) // 2
        v = (d * (smax - as_) + half) >> abits
        return np.where(as_ == 0, d, np.where(as_ == smax, 0, v))
    # A source channel at the destination's depth: high byte, or x 257.
    if dd == sd:
        conv = s
    elif dd == 8:
        conv = s >> 8
    else:
        conv = s * 257
    if kind == "over":
        clear = (as_ == 0) & (s[:, 0:3].sum(axis=1, keepdims=True) == 0)
        if (dd, sd) == (16, 8):
            opaque = as_ == 255
            t = d * (255 - as_) + (s << 16) + 256
            v = np.where(t > 0xFFFFFF, 65535, t >> 8)
        elif (dd, sd) == (8, 16):
            opaque = as_ >= 65407
            v = np.minimum((d * (65535 - as_) + ((s + 1) << 8)) >> 16, 255)
        else:
            opaque = as_ >= 65407
            t = ((d * (65535 - as_)) >> 2) + ((s + 1) << 14)
            v = np.where(t > 0x3FFFFFFF, 65535, t >> 14)
        return np.where(opaque, conv, np.where(clear, d, v))
    if kind in ("in", "out"):
        # The alpha tests at the destination alpha's own max; the product
        # of both values at their own depths shifted to the destination's.
        f = ad if kind == "in" else dmax - ad
        full = ad == (dmax if kind == "in" else 0)
        none = ad == (0 if kind == "in" else dmax)
        if sd == 16:
            v = (s * f + 32768) >> 16
        else:
            v = (s * f + 128) >> 8
        return np.where(full, conv, np.where(none, 0, v))
    if kind == "multiply":
        return (d * s + (smax + 1) // 2) // smax
    if kind == "under":
        keep = ad >= (255 if dd == 8 else 65535)
        if dd == 16:
            keep = keep | (s.sum(axis=1, keepdims=True) == 0)
        if (dd, sd) == (8, 16):
            k = 255 - ad
            v = np.minimum((s * k + (d << 16) + 32768) >> 16, 255)
            return np.where(keep, d, v)
        if (dd, sd) == (16, 16):
            k = 65535 - ad
            t = (s >> 1) * (k >> 1) + ((d + 1) << 14)
            v = np.where(t > 0x3FFFFFFF, 65535, t >> 14)
            return np.where(keep, d, v)
        # 16-bit destination, 8-bit source
        t = s * (65535 - ad) + ((d + 1) << 8)
        v = np.where(t > 0xFFFFFF, 65535, t >> 8)
        return np.where(keep, d, v)
    if (dd, sd) == (8, 16):
        S = np.where(ad == 0, 0, np.where(ad >= 255, s, (s * ad + 32768) >> 8))
        k = 65535 - as_
        D = np.where(k == 0, 0, np.where(k >= 65535, d * 257, (d * k + 32768) >> 8))
        return np.minimum(65535, S + D) >> 8
    if (dd, sd) == (16, 16):
        def scaled(p, f):
            return np.where(f == 0, 0,
                            np.where(f >= 65535, (p << 14) | (p >> 2), (p * f + 32768) >> 2))
        v = scaled(s, ad) + scaled(d, 65535 - as_)
        return np.minimum(0x3FFFFFFF, v) >> 14
    # 16-bit destination, 8-bit source
    S = np.where(ad == 0, 0, np.where(ad >= 65535, s * 257, (s * ad + 128) >> 8))
    k = 255 - as_
    D = np.where(k == 0, 0, np.where(k >= 255, d, (d * k + 128) >> 8))
    return np.minimum(65535, S + D)


def mono(depth, amount, px):
    px = px.astype(np.int64)
    amount = min(max(amount, 0.0), 1.0)
    out = px.copy()
    r, g, b = px[:, 0:1], px[:, 1:2], px[:, 2:3]
    if depth == 8:
        lum = (76 * r + 151 * g + 29 * b) >> 8
        v = math.floor(amount * 255 + 0.5)
        if v == 255:
            out[:, 0:3] = lum
        else:
            k = v * 65793
            out[:, 0:3] = (px[:, 0:3] * (16777215 - k) + k * lum + 8388608) >> 24
        return out
    lum = (76 * r + 151 * g + 29 * b + 128) >> 8
    v = math.floor(amount * 65535 + 0.5)
    if v == 65535:
        out[:, 0:3] = lum
    else:
        out[:, 0:3] = (px[:, 0:3] * (65535 - v) + v * lum + 32768) >> 16
    return out


def scale(depth, lo, hi, px):
    px = px.astype(np.int64)
    out = px.copy()
    wide = any(not (-1.0 <= b <= 1.0) for b in list(lo) + list(hi))
    for c in range(4):
        l, h = float(np.float32(lo[c])), float(np.float32(hi[c]))
        x = px[:, c]
        if depth == 8:
            slope = math.trunc((h - l) * 256)
            offset = math.trunc(l * 65535)
            out[:, c] = np.clip(x * slope + offset + 128, 0, 65535) >> 8
            continue
        slope = math.trunc((h - l) * 16384)
        offset = math.trunc(l * 1073741824)
        v = np.clip(x * slope + offset + 8192, 0, 0x3FFFFFFF) >> 14
        if wide and abs(h - l) >= 0.00001:
            e0 = -math.ceil(l * 65535 / (h - l))
            e1 = math.floor((1 - l) * 65535 / (h - l))
            e0, e1 = min(e0, e1), max(e0, e1)
            rising = h > l
            v = np.where(x < e0, 0 if rising else 65535, v)
            v = np.where(x > e1, 65535 if rising else 0, v)
        out[:, c] = v
    return out


def main():
    cases = json.load(open(sys.argv[1]))
    results = []
    for c in cases:
        if c["kind"] in ("atop", "under", "over", "in", "out", "multiply",
                         "dest_in", "dest_out", "dest_out_trunc"):
            r = composite(c["kind"], c["dd"], c["sd"], np.array(c["d"]), np.array(c["s"]))
        elif c["kind"] == "mono":
            r = mono(c["depth"], c["amount"], np.array(c["px"]))
        else:
            r = scale(c["depth"], c["lo"], c["hi"], np.array(c["px"]))
        results.append(r.astype(int).tolist())
    json.dump(results, open(sys.argv[2], "w"))


if __name__ == "__main__":
    main()
