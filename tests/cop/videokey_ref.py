#!/usr/bin/python3
# Reference of the video key operator, written from its description: reads
# {"w", "h", "deep", "parms": [bminusy, rminusy, fggain, fgclip, bggain,
# bgclip, bgtrim, blend], "pixels": [[r, g, b, a], ...]} (rows from the
# bottom) on standard input and prints the keyed pixels, four integers a
# line. With "mode": "uniform", prints the 3 x 3 mean of "alphas" (scipy).
import json
import sys

import numpy as np


def clamp(v, lo, hi):
    v = np.float32(v)
    if not (v >= lo):
        return np.float32(lo)
    return np.float32(hi) if v > hi else v


def tdiv(a, b):
    # integer division rounding towards zero
    q = abs(a) // b
    return q if a >= 0 else -q


def gain(n, g, lo, hi):
    v = np.float32(n) * np.float32(g)
    return int(min(max(int(v) if abs(v) < 1e12 else (lo if v < 0 else hi), lo), hi))


def key(data):
    w, h, deep = data["w"], data["h"], data["deep"]
    bmy, rmy, fgg, fgc, bgg, bgc, bgt, bl = data["parms"]
    bmy, rmy = clamp(bmy, -0.5, 0.5), clamp(rmy, -0.5, 0.5)
    fgg, fgc = clamp(fgg, 0, 1), clamp(fgc, 0, 1)
    bgg, bgc, bgt = clamp(bgg, 0, 1), clamp(bgc, 0, 2), clamp(bgt, -0.5, 0.5)
    bl = clamp(bl, 0, 1)
    full = 65535 if deep else 255
    clipScale = 2097152 if deep else 8192
    B0 = int(np.trunc(float(bmy) * full + 0.5))
    R0 = int(np.trunc(float(rmy) * full + 0.5))
    Cm = int(float(fgc) * clipScale + 0.5)
    Cs = int(float(bgc) * clipScale + 0.5)
    T = int(np.trunc(float(bgt) * full + 0.5))
    px = [list(p) for p in data["pixels"]]
    for p in px:
        r, g, b = p[0], p[1], p[2]
        y = (613 * r + 1202 * g + 233 * b) >> 11
        grey = max(y + T, 0)
        u = tdiv(1008 * (b - y), 2048) - B0
        v = tdiv(1796 * (r - y), 2048) - R0
        if deep:
            u >>= 1
            v >>= 1
            d = (u * u + v * v) >> 6
            alpha = gain(d - Cm, fgg, 0, 65535)
            k = gain(d - Cs, bgg, 0, 65536) >> 1
            mix = lambda c: min(c * k + (32768 - k) * grey, 2**31 - 1) >> 15
        else:
            d = u * u + v * v
            alpha = gain(d - Cm, fgg, 0, 255)
            keep = gain(d - Cs, bgg, 0, 256)
            mix = lambda c: min(c * keep + (256 - keep) * grey, 65535) >> 8
        p[0], p[1], p[2], p[3] = mix(r), mix(g), mix(b), alpha
    W = int(np.float32(bl) * np.float32(257) + np.float32(0.5))
    if W > 0 and w > 0 and h > 0:
        N = int(np.float32(4095) / (bl * np.float32(8) + np.float32(1)) + np.float32(0.5))
        A = np.array([p[3] for p in px], dtype=np.int64).reshape(h, w)
        P = np.pad(A, 1, mode="edge")
        S = sum(P[1 + dy:1 + dy + h, 1 + dx:1 + dx + w]
                for dy in (-1, 0, 1) for dx in (-1, 0, 1)) - A
        if deep:
            out = (((S >> 8) * W + A) * N + 2048) >> 12
            out = np.minimum(out, 65535)
        else:
            out = ((S * W + ((A << 8) | A)) * N + 0x80000) >> 20
            out = np.minimum(out, 255)
        for i, a in enumerate(out.reshape(-1)):
            px[i][3] = int(a)
    for p in px:
        a = p[3]
        if a == 0:
            p[0] = p[1] = p[2] = 0
        elif a != full:
            m = a * 257 if not deep else a
            for c in range(3):
                p[c] = (p[c] * m + 65535) >> 16
    return px


def uniform(data):
    # The 3 x 3 mean of an alpha plane, edges repeated, rounded.
    from scipy.ndimage import uniform_filter
    a = np.array(data["alphas"], dtype=np.float64).reshape(data["h"], data["w"])
    m = uniform_filter(a, size=3, mode="nearest")
    return [[int(np.floor(v + 0.5))] for v in m.reshape(-1)]


def main():
    data = json.load(sys.stdin)
    if data.get("mode") == "uniform":
        for v in uniform(data):
            print(*v)
        return
    for p in key(data):
        print(*p)


if __name__ == "__main__":
    main()
