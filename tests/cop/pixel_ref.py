#!/usr/bin/python3
"""References of the per-pixel operators, from numpy and colorsys.

Usage: pixel_ref.py DIR
DIR/cases.txt holds one case a line: "op W H depth p1 p2 ... ; v0 v1 ..."
with the image's channel values (RGBA, row 0 the bottom row). DIR/out.txt
gets one line of channel values (or slopes for bump) a case.

  gamma g mask          v -> trunc((v / full) ** (1 / g) * full + 0.5)
  contrast r0 r1 g0 g1 b0 b1 a0 a1   linear levels, component 0 the output
                        of a full input, component 1 of a zero input
  mono s                8-bit mix toward (76 R + 151 G + 29 B) >> 8; 16-bit
                        toward that sum plus 128, >> 8, in 16-bit fixed point
  posterize n mask      quantisation to n levels (at most 256 or 65536)
  swap r g b a          sources 0..3 channels, 4 zero, 5 full, 6 luminance
  bright k mask         v * k rounded, clamped (16 bits beyond 0..1: by the
                        8-bit amount, (v * V + 128) / 255)
  hsv h                 hue rotation by h degrees with colorsys (8-bit)
  hsvfix h sH sL vH vL  the operator's fixed-point correction: hue step of
                        h degrees, saturation and value gains, on the
                        16-bit HSV form with the premultiplied switch off
  noise a flags seed    grain of 4.3BSD random(3) with a 32-byte state; flag
                        2 adds it to the 16-bit HSV value (premultiplied)
                        seeded with seed; flags 4 value relative, 8 alpha
  bump s channel [smooth]  slopes of a channel (0..3, 6 the largest colour
                        channel, 7 luminance): central differences on an
                        edge-padded image, each half truncated toward zero
                        and then scaled; smooth weighs each neighbour 1, 2, 1
                        across the other direction first
"""
import colorsys
import sys

import numpy as np


def masked(img, mask, new):
    out = img.copy()
    for c in range(4):
        if mask & (1 << c):
            out[..., c] = new[..., c]
    return out


class BsdRandom:
    """4.3BSD random(3) with a 32-byte state: degree 7, separation 3."""

    def __init__(self, seed):
        self.r = [seed & 0xFFFFFFFF]
        for i in range(1, 7):
            self.r.append((1103515245 * self.r[i - 1] + 12345) & 0xFFFFFFFF)
        self.front, self.rear = 3, 0
        for _ in range(70):
            self.next()

    def next(self):
        r = self.r
        r[self.front] = (r[self.front] + r[self.rear]) & 0xFFFFFFFF
        out = (r[self.front] >> 1) & 0x7FFFFFFF
        self.front = (self.front + 1) % 7
        self.rear = (self.rear + 1) % 7
        return out


LAST_HUE = [0]


def to_hsv16(r, g, b, a, premult=True):
    """16-bit HSV of a 16-bit pixel; premult: the premultiplied switch."""
    if premult and 1 <= a <= 65534 and r <= a and g <= a and b <= a:
        r, g, b = r * 65535 // a, g * 65535 // a, b * 65535 // a
    mx, mn = max(r, g, b), min(r, g, b)
    d = mx - mn
    sat = d * 32767 // mx if mx else 0
    if d == 0:
        return LAST_HUE[0], sat, mx, a
    rc, gc, bc = ((mx - c) * 32767 // d for c in (r, g, b))
    if r == mx:
        h6 = 5 * 32767 + bc if g == mn else 32767 - gc
    elif g == mx:
        h6 = 32767 + rc if b == mn else 3 * 32767 - bc
    else:
        h6 = 3 * 32767 + gc if r == mn else 5 * 32767 - rc
    LAST_HUE[0] = h6 // 6
    return h6 // 6, sat, mx, a


def from_hsv16(h, s, v, a, premult=True):
    if s == 0:
        r = g = b = v
    else:
        h6 = 0 if h == 32767 else h * 6
        f, sector = h6 % 32767, h6 // 32767
        p = ((32767 - s) * v + 16384) >> 15
        q = ((32767 - ((f * s + 16384) >> 15)) * v + 16384) >> 15
        t = ((32767 - (((32767 - f) * s + 16384) >> 15)) * v + 16384) >> 15
        r, g, b = [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v),
                   (v, p, q)][sector]
    if premult and 0 < a < 65535:
        r, g, b = ((c * a + 65535) >> 16 for c in (r, g, b))
    return r, g, b, a


def hsv_noise(p, step, alpha, full):
    """Adds step to the HSV value (and alpha) of pixel p in place."""
    wide = [int(c) * 257 if full == 255 else int(c) for c in p]
    h, s, v, a = to_hsv16(*wide)
    v = min(max(v + step, 0), 65535)
    if alpha:
        a = min(max(a + step, 0), 65535)
    out = from_hsv16(h, s, v, a)
    for c in range(4):
        p[c] = out[c] >> 8 if full == 255 else out[c]


def cdiv(a, b):
    """C's integer division, truncating toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def run(op, w, h, depth, params, v):
    full = 65535 if depth else 255
    img = np.array(v, dtype=np.int64).reshape(h, w, 4)
    if op == "gamma":
        g, mask = params[0], int(params[1])
        f = np.trunc((img / full) ** (1.0 / g) * full + 0.5)
        return masked(img, mask, np.minimum(f, full).astype(np.int64))
    if op == "contrast":
        out = img.copy()
        for c in range(4):
            high, low = params[2 * c], params[2 * c + 1]
            k = int(np.trunc((high - low) * 256))
            o = int(np.trunc(low * 65535))
            out[..., c] = np.clip(img[..., c] * k + o + 128, 0, 65535) >> 8
        return out
    if op == "mono":
        out = img.copy()
        if depth:
            # 16 bits: S = nearest(s x 65535), the luminance rounded, the mix
            # in 16-bit fixed point.
            s = int(np.floor(min(max(params[0], 0), 1) * 65535 + 0.5))
            lum = (76 * img[..., 0] + 151 * img[..., 1] + 29 * img[..., 2]
                   + 128) >> 8
            for c in range(3):
                mix = (img[..., c] * (65535 - s) + s * lum + 32768) >> 16
                out[..., c] = lum if s == 65535 else mix
            return out
        s = int(np.floor(min(max(params[0], 0), 1) * 255 + 0.5))
        lum = (76 * img[..., 0] + 151 * img[..., 1] + 29 * img[..., 2]) >> 8
        F = s * 65793
        for c in range(3):
            mix = (img[..., c] * (16777215 - F) + lum * F + 8388608) >> 24
            out[..., c] = lum if s == 255 else mix
        return out
    if op == "posterize":
        levels = full + 1
        # At most as many levels as the depth has values.
        n, mask = min(int(params[0]), levels), int(params[1])
        q = (n * img) // levels
        new = (q * (levels - 1)) // n + (levels // n) // 2
        return masked(img, mask, new)
    if op == "swap":
        lum = (76 * img[..., 0] + 151 * img[..., 1] + 29 * img[..., 2]) >> 8
        src = [img[..., 0], img[..., 1], img[..., 2], img[..., 3],
               np.zeros_like(lum), np.full_like(lum, full), lum]
        return np.stack([src[int(p)] for p in params], axis=-1)
    if op == "bright":
        k, mask = params[0], int(params[1])
        new = np.minimum(np.floor(img * k + 0.5), full).astype(np.int64)
        if full == 65535 and not 0 <= np.floor(k * 65535 + 0.5) <= 65535:
            # 16 bits beyond 0..1: the 8-bit amount V = nearest(k x 255),
            # (v x V + 128) / 255 truncated, limited to 0..full scale.
            V = int(np.floor(k * 255 + 0.5))
            t = img.astype(np.int64) * V + 128
            q = np.where(t >= 0, t // 255, -((-t) // 255))
            new = np.clip(q, 0, full)
        return masked(img, mask, new)
    if op == "hsv":
        out = img.copy()
        for y in range(h):
            for x in range(w):
                r, g, b = (img[y, x, :3] / full).tolist()
                hh, ss, vv = colorsys.rgb_to_hsv(r, g, b)
                r, g, b = colorsys.hsv_to_rgb((hh + params[0] / 360.0) % 1.0,
                                              ss, vv)
                out[y, x, :3] = [round(c * full) for c in (r, g, b)]
        return out
    if op == "hsvfix":
        f = params[0] / 360.0
        if f < 0:
            f += np.ceil(-f)
        if f >= 1:
            f -= np.floor(f)
        step = int(np.trunc(f * 32767))
        sh, sl, vh, vl = params[1:5]
        smul, sadd = int(np.trunc((sh - sl) * 16383)), int(np.trunc(sl * 536821760.0))
        vmul, vadd = int(np.trunc((vh - vl) * 16383)), int(np.trunc(vl * 1073659904.0))
        sat = sadd != 0 or smul != 16383
        val = vadd != 0 or vmul != 16383

        def gain(x, mul, add, hi):
            if mul > 16383:
                y = ((mul >> 8) * x + (add >> 8) + 32) >> 6
            else:
                y = (x * mul + add + 8192) >> 14
            return min(max(y, 0), hi)

        out = img.copy().reshape(-1, 4)
        if step == 0 and not sat and not val:
            return out
        for p in out:
            wide = [int(c) * 257 if full == 255 else int(c) for c in p]
            hh, ss, vv, aa = to_hsv16(*wide, premult=False)
            hh += step
            while hh > 32767:
                hh -= 32767
            if sat:
                ss = gain(ss, smul, sadd, 32767)
            if val:
                vv = gain(vv, vmul, vadd, 65535)
            back = from_hsv16(hh, ss, vv, aa, premult=False)
            for c in range(4):
                p[c] = back[c] >> 8 if full == 255 else back[c]
        return out
    if op == "noise":
        a, flags, seed = params[0], int(params[1]), int(params[2])
        amp = int(np.trunc(a * full + 0.5))
        out = img.copy().reshape(-1, 4)
        if amp <= 0:
            return out
        d = 2147483647 // amp
        rnd = BsdRandom(seed)
        for p in out:
            n = cdiv(rnd.next() - 1073741823, d)
            if n == 0:
                continue
            m = int(max(p[0], p[1], p[2]))
            if flags & 4:
                n = cdiv(m * n, full)
            if flags & 2:
                if m > 0:
                    hsv_noise(p, n * 256 if full == 255 else n, flags & 8,
                              full)
                continue
            for c in range(4 if flags & 8 else 3):
                p[c] = min(max(int(p[c]) + n, 0), full)
        return out
    if op == "bump":
        s = int(np.trunc(params[0] * (32767 if depth else 127)))
        c = int(params[1])
        smooth = len(params) > 2 and int(params[2])
        if c == 7:
            hgt = (76 * img[..., 0] + 151 * img[..., 1] + 29 * img[..., 2]) // 256
        elif c == 6:
            hgt = np.max(img[..., :3], axis=-1)
        else:
            hgt = img[..., c]
        p = np.pad(hgt, 1, mode="edge")
        if smooth:
            # Each neighbour first smoothed across the other direction with
            # the weights 1, 2, 1 (out of 4).
            across_y = (p[:-2, :] + 2 * p[1:-1, :] + p[2:, :]) // 4
            across_x = (p[:, :-2] + 2 * p[:, 1:-1] + p[:, 2:]) // 4
            left, right = across_y[:, :-2], across_y[:, 2:]
            down, up = across_x[:-2, :], across_x[2:, :]
        else:
            left, right = p[1:-1, :-2], p[1:-1, 2:]
            down, up = p[:-2, 1:-1], p[2:, 1:-1]
        # Row 0 is the bottom row: "above" is the next row.
        gx = (np.trunc((right - left) / 2) * s).astype(np.int64)
        gy = (np.trunc((up - down) / 2) * s).astype(np.int64)
        return np.stack([gx, gy], axis=-1)
    raise ValueError(op)


def main():
    d = sys.argv[1]
    lines = []
    with open(d + "/cases.txt") as f:
        for line in f:
            if not line.strip():
                continue
            head, values = line.split(";")
            words = head.split()
            op, w, h, depth = words[0], int(words[1]), int(words[2]), int(words[3])
            params = [float(x) for x in words[4:]]
            v = [int(x) for x in values.split()]
            out = run(op, w, h, depth, params, v)
            lines.append(" ".join(str(int(x)) for x in out.reshape(-1)))
    with open(d + "/out.txt", "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
