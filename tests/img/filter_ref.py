#!/usr/bin/python3
# References of the raster filters with scipy and numpy. Input JSON:
# {"mode": ..., "image": [h][w][4], "max": 255|65535, ...}; output JSON:
# the expected image [h][w][4] (floats where rounding is left to the test).
import json
import math
import sys
import numpy as np

# scipy is loaded only by the modes that use it (it takes most of a run's
# start-up).
ndimage = signal = None


def blur_lines(a, p):
    # First-order recursive smoothing forward and backward along axis 1,
    # each pass started from the line's end value; the two passes averaged.
    b = [p]
    den = [1.0, -(1.0 - p)]
    out = np.empty_like(a, dtype=float)
    for i in range(a.shape[0]):
        for c in range(a.shape[2]):
            x = a[i, :, c].astype(float)
            fwd, _ = signal.lfilter(b, den, x[1:], zi=[(1.0 - p) * x[0]])
            fwd = np.concatenate([[x[0]], fwd])
            xr = x[::-1]
            bwd, _ = signal.lfilter(b, den, xr, zi=[(1.0 - p) * xr[0]])
            out[i, :, c] = (fwd + bwd[::-1]) / 2.0
    return out


def ctrunc_div(a, b):
    # C's integer division: toward zero.
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def image_kernel_weights(req):
    # A kernel image ("kernel": [kh][kw][4] channel values at "kdepth" 8 or
    # 16 bits) as convolve uses it: taken at 16 bits, each even dimension
    # of n values resampled to n + 1 (the halves of the two ends, the
    # halved sums of neighbours between, integer halves), the divisor the
    # plain sum per channel, each weight trunc(k * scale) +
    # trunc(offset * 65535).
    k = np.array(req["kernel"], dtype=np.int64)
    if req["kdepth"] == 8:
        k = k * 257
    for axis in (1, 0):
        n = k.shape[axis]
        if n % 2 == 0:
            z = np.zeros_like(np.take(k, [0], axis=axis))
            lo = np.concatenate([z, k], axis=axis)
            hi = np.concatenate([k, z], axis=axis)
            k = (lo + hi) // 2
    div = k.sum(axis=(0, 1)).astype(float)
    scale, offset = req["scale"], req["offset"]
    w = np.trunc(k * scale) + math.trunc(offset * 65535)
    return w, div


def point(img, req, mx):
    # The point operations of applyFilter on the whole raster: "type",
    # "value", "mask" (bit 0 red .. bit 3 alpha).
    t, value, mask = req["type"], req["value"], req["mask"]
    levels = mx + 1
    out = img.copy()
    h, w = img.shape[:2]
    masked = [c for c in range(4) if (mask >> c) & 1]
    if t == 1:
        V = int(math.floor(value * 255 + 0.5))
        K = V * 65793
        V16 = int(math.floor(value * 65535 + 0.5))
        for y in range(h):
            for x in range(w):
                for c in masked:
                    v = int(img[y, x, c])
                    if mx == 65535 and 0 <= V16 <= 65535:
                        # (v * 65535 + 32768) >> 16 is v - 1 for v above
                        # half scale: an amount of 1 keeps the channel.
                        out[y, x, c] = v if V16 == 65535 else (v * V16 + 32768) >> 16
                    elif mx == 255 and 0 <= V <= 255:
                        out[y, x, c] = (v * K + 8388608) >> 24
                    else:
                        out[y, x, c] = min(max(ctrunc_div(v * V + 128, 255), 0), mx)
    elif t in (2, 3):
        i = np.arange(levels, dtype=np.int64)
        if t == 2:
            table = np.minimum(mx, np.trunc((i / mx) ** (1.0 / value) * mx + 0.5))
        else:
            n = min(int(math.trunc(value)), levels)
            if n < 2:
                table = np.full(levels, levels // 2)
            else:
                table = (n * i // levels * mx) // n + (levels // n) // 2
        for c in masked:
            out[:, :, c] = table.astype(np.int64)[img[:, :, c]]
    elif t == 8:
        code = int(math.trunc(value))
        sel = [(code >> (3 * i)) & 7 for i in range(4)]
        for y in range(h):
            for x in range(w):
                r, g, b, a = (int(v) for v in img[y, x])
                src = [r, g, b, a, 0, mx, (76 * r + 151 * g + 29 * b) >> 8, 0]
                out[y, x] = [src[sel[i]] for i in range(4)]
    elif t in (6, 7):
        # Rows from the last (7) or the one before it (6), every second
        # one going down the row numbers; "above" is the next row number.
        r = h - 1 if t == 7 else h - 2
        while r >= 0:
            if math.trunc(value) == 0:
                out[r] = 0
            else:
                above = out[r + 1] if r + 1 < h else None
                below = out[r - 1] if r - 1 >= 0 else None
                if above is not None and below is not None:
                    out[r] = (above.astype(np.int64) + below + 1) >> 1
                elif above is not None or below is not None:
                    out[r] = above if above is not None else below
            r -= 2
    else:
        raise SystemExit("unknown point type %d" % t)
    return out


def chroma_key(img, req, mx):
    # The chroma key of each pixel at 16 bits (8-bit pixels widened by 257
    # and narrowed to their high bytes). "hs" holds each pixel's hue and
    # saturation; "low", "high", "soft" the hue, saturation and luminance
    # settings; "alpha" the generate-alpha flag.
    lo, hi, soft, gen = req["low"], req["high"], req["soft"], req["alpha"]
    h1, h2 = lo[0], hi[0]
    smin, smax = sorted((lo[1], hi[1]))
    lmin, lmax = sorted((lo[2], hi[2]))
    hs = req["hs"]
    out = img.copy()
    height, width = img.shape[:2]

    def outside(v, a, b):
        return a - v if v < a else v - b if v > b else 0

    def key(p, h, s):
        r, g, b, a = p
        left = [r, g, b, 65535 if gen else a]
        dl = ds = dh = 0
        # A distance "at or beyond" its softness leaves the pixel only when
        # it is not 0: read literally, a softness of 0 would leave every
        # pixel, even one inside all three ranges, and a key without
        # softness would never key anything.
        if not (lmin == 0 and lmax == 65535):
            dl = outside((76 * r + 151 * g + 29 * b) >> 8, lmin, lmax)
            if dl and dl >= soft[2]:
                return left
        ds = outside(s, smin, smax)
        if ds and ds >= soft[1]:
            return left
        if s > 0 and not (h1 == 0 and h2 == 32767):
            if h2 >= h1:
                if h < h1 or h > h2:
                    # The nearer end along the circle: the point opposite
                    # the middle of the range divides the two sides.
                    opposite = (h1 + h2) / 2.0 + 32767 / 2.0
                    if h > h2:
                        dh = h - h2 if h <= opposite else h1 + 32767 - h
                    else:
                        dh = h1 - h if h >= opposite - 32767 else h + 32767 - h2
            elif not (h >= h1 or h <= h2):
                dh = min(h1 - h, h - h2)
            if dh and dh >= soft[0]:
                return left
        if dh and soft[0]:
            dh = (dh << 15) // soft[0]
            dh = (dh << 1) | (dh >> 14)
        if ds and soft[1]:
            ds = (ds << 15) // soft[1]
            ds = (ds << 1) | (ds >> 14)
        if dl and soft[2]:
            dl = (dl << 16) // soft[2]
            dl = dl | (dl >> 16)
        m = max(dh, ds, dl)
        if m >= 65535:
            return left
        if m == 0:
            return [0, 0, 0, 0]
        f = m + 1
        return [(r * f) >> 16, (g * f) >> 16, (b * f) >> 16, m if gen else (a * f) >> 16]

    for y in range(height):
        for x in range(width):
            p = [int(v) * (257 if mx == 255 else 1) for v in img[y, x]]
            h, s = hs[y][x]
            q = key(p, int(h), int(s))
            out[y, x] = [v >> 8 for v in q] if mx == 255 else q
    return out


def blur_fixed(img, req, mx):
    # The recursive blur step by step in its fixed-point form: weights P
    # and Q out of 65536 (8-bit: 257 times the weight out of 256), one step
    # (P * input + Q * previous) >> 16; each line forward from its first
    # pixel, then back from its unfiltered last pixel, the two averaged as
    # (forward + back + 1) >> 1; rows of the rectangle first, then its
    # columns. Channels outside "mask" keep their values.
    p = np.float32(1) - np.float32(req["amount"])
    p = min(max(p, np.float32(0)), np.float32(1))
    q = np.float32(1) - p
    if mx == 255:
        P = 257 * int(p * np.float32(256) + np.float32(0.5))
        Q = 257 * int(q * np.float32(256) + np.float32(0.5))
    else:
        P = int(p * np.float32(65536) + np.float32(0.5))
        Q = int(q * np.float32(65536) + np.float32(0.5))
    x, y, w, h = req["rect"]
    chans = [c for c in range(4) if req["mask"] & (1 << c)]
    out = img.copy()

    def lines(block):
        for line in block:
            saved = line.copy()
            for c in chans:
                for k in range(1, len(line)):
                    line[k, c] = (int(saved[k, c]) * P + int(line[k - 1, c]) * Q) >> 16
                run = int(saved[-1, c])
                for k in range(len(line) - 1, -1, -1):
                    run = (int(saved[k, c]) * P + run * Q) >> 16
                    line[k, c] = (int(line[k, c]) + run + 1) >> 1

    lines(out[y:y + h, x:x + w])
    cols = out[y:y + h, x:x + w].transpose(1, 0, 2).copy()
    lines(cols)
    out[y:y + h, x:x + w] = cols.transpose(1, 0, 2)
    return out


def gradient_smooth(img, req):
    # Gradient pairs of channel 0 with the (1, 2, 1) / 4 mean across the
    # direction of each difference; neighbours past the image's border are
    # the pixel itself.
    v = img[:, :, 0]
    h, w = v.shape
    g = req["g"]

    def at(j, i):
        return int(v[min(max(j, 0), h - 1), min(max(i, 0), w - 1)])

    res = np.zeros(img.shape, dtype=float)
    for j in range(h):
        for i in range(w):
            left = (at(j - 1, i - 1) + 2 * at(j, i - 1) + at(j + 1, i - 1)) // 4
            right = (at(j - 1, i + 1) + 2 * at(j, i + 1) + at(j + 1, i + 1)) // 4
            prev = (at(j - 1, i - 1) + 2 * at(j - 1, i) + at(j - 1, i + 1)) // 4
            nxt = (at(j + 1, i - 1) + 2 * at(j + 1, i) + at(j + 1, i + 1)) // 4
            res[j, i, 0] = ctrunc_div(right - left, 2) * g
            res[j, i, 1] = ctrunc_div(nxt - prev, 2) * g
    return res


def scale_rgba(img, req, mx):
    # RGBA Scale: "bounds" holds lo and hi of each channel. 8-bit: slope
    # trunc((hi - lo) * 256), offset trunc(lo * 65535), clamp(c * slope +
    # offset + 128, 0, 65535) >> 8. 16-bit: slope trunc((hi - lo) * 16384),
    # offset trunc(lo * 2^30), clamp(c * slope + offset + r, 0, 2^30 - 1)
    # >> 14, r the rounding term given; when some bound lies outside -1..1,
    # inputs past the range whose output lies within 0..65535 saturate.
    b = req["bounds"]
    wide = any(not (-1.0 <= v <= 1.0) for pair in b for v in pair)
    out = img.copy()
    for c in range(4):
        lo, hi = b[c]
        if mx == 255:
            slope, offset = math.trunc((hi - lo) * 256), math.trunc(lo * 65535)
            v = np.clip(img[:, :, c] * slope + offset + 128, 0, 65535)
            out[:, :, c] = v >> 8
            continue
        slope, offset = math.trunc((hi - lo) * 16384), math.trunc(lo * 1073741824)
        v = np.clip(img[:, :, c] * slope + offset + req["round"], 0, 0x3FFFFFFF) >> 14
        if wide:
            e0 = -math.ceil(lo * 65535 / (hi - lo))
            e1 = math.floor((1 - lo) * 65535 / (hi - lo))
            e0, e1 = min(e0, e1), max(e0, e1)
            rising = hi > lo
            v = np.where(img[:, :, c] > e1, 65535 if rising else 0, v)
            v = np.where(img[:, :, c] < e0, 0 if rising else 65535, v)
        out[:, :, c] = v
    return out


def main():
    req = json.load(open(sys.argv[1]))
    img = np.array(req["image"], dtype=np.int64)
    mx = req["max"]
    mode = req["mode"]
    if mode not in ("point", "chromakey", "blur_fixed", "gradient_smooth", "image_kernel",
                    "scale_rgba"):
        global ndimage, signal
        from scipy import ndimage, signal
    if mode == "point":
        res = point(img, req, mx)
    elif mode == "chromakey":
        res = chroma_key(img, req, mx)
    elif mode == "blur_fixed":
        res = blur_fixed(img, req, mx)
    elif mode == "gradient_smooth":
        res = gradient_smooth(img, req)
    elif mode == "scale_rgba":
        res = scale_rgba(img, req, mx)
    elif mode == "kernel":
        k = np.array(req["kernel"], dtype=np.int64)
        out = np.empty_like(img)
        for c in range(4):
            v = ndimage.correlate(img[:, :, c], k, mode="nearest")
            out[:, :, c] = np.clip(np.right_shift(v, req["shift"]), 0, mx)
        if req.get("keep"):
            for c in range(4):
                e0 = float((img[:, :, c].astype(float) ** 2).sum())
                e1 = float((out[:, :, c].astype(float) ** 2).sum())
                if e1 > 0:
                    out[:, :, c] = np.minimum(np.floor(out[:, :, c] * np.sqrt(e0 / e1)), mx)
        res = out
    elif mode in ("convolve", "image_kernel"):
        if mode == "convolve":
            w = np.array(req["weights"], dtype=float)  # [kh][kw][4]
            div = np.array(req["divisor"], dtype=float)
        else:
            w, div = image_kernel_weights(req)
        res = np.empty(img.shape, dtype=float)
        # Exact integer sums over the edge-padded image (the weights and
        # channels are integers, the quotient is truncated).
        kh, kw = w.shape[:2]
        h, wd = img.shape[:2]
        for c in range(4):
            if div[c] == 0:
                res[:, :, c] = img[:, :, c]
                continue
            pad = np.pad(img[:, :, c], ((kh // 2, kh // 2), (kw // 2, kw // 2)), mode="edge")
            v = np.zeros((h, wd), dtype=np.int64)
            for j in range(kh):
                for i in range(kw):
                    v += int(w[j, i, c]) * pad[j:j + h, i:i + wd]
            d = int(div[c])
            res[:, :, c] = np.clip(v, 0, mx * d) // d
    elif mode == "sharpen":
        k = req["k"]
        s = ndimage.correlate(img.astype(float), np.ones((3, 3, 1)), mode="nearest")
        res = np.clip(np.trunc(img * (9 * k + 1) - k * s), 0, mx)
    elif mode == "edges":
        v = img[:, :, 0].astype(float)
        e = 9 * v - ndimage.correlate(v, np.ones((3, 3)), mode="nearest")
        t = req["threshold"]
        out = np.where(e > t, np.minimum(e, mx), 0)
        res = np.repeat(out[:, :, None], 4, axis=2)
    elif mode == "gradient":
        v = img[:, :, 0]
        p = np.pad(v, 1, mode="edge")
        g = req["g"]
        dx = p[1:-1, 2:] - p[1:-1, :-2]
        dy = p[2:, 1:-1] - p[:-2, 1:-1]
        gx = np.trunc(dx / 2.0) * g
        gy = np.trunc(dy / 2.0) * g
        res = np.stack([gx, gy, gx * 0, gx * 0], axis=2)
    elif mode == "blur":
        p = req["p"]
        rows = blur_lines(img, p)
        res = blur_lines(rows.transpose(1, 0, 2), p).transpose(1, 0, 2)
    elif mode == "spectrum":
        n = req["n"]
        gains = np.array(req["gains"], dtype=float).reshape(n, n)
        h, w = img.shape[:2]
        chans = req["channels"]
        res = img.astype(float).copy()
        for k in range(0, len(chans), 2):
            plane = np.zeros((n, n), dtype=complex)
            plane[:h, :w] = img[:, :, chans[k]]
            if k + 1 < len(chans):
                plane[:h, :w] += 1j * img[:, :, chans[k + 1]]
            f = np.fft.ifft2(plane)  # +i and 1/N^2
            f = np.roll(f, (n // 2 - 1, n // 2 - 1), axis=(0, 1))
            f *= gains
            f = np.roll(f, (-(n // 2 - 1), -(n // 2 - 1)), axis=(0, 1))
            back = np.fft.fft2(f)
            res[:, :, chans[k]] = np.clip(np.floor(back.real[:h, :w] + 0.5), 0, mx)
            if k + 1 < len(chans):
                res[:, :, chans[k + 1]] = np.clip(np.floor(back.imag[:h, :w] + 0.5), 0, mx)
    else:
        raise SystemExit("unknown mode " + mode)
    json.dump(np.asarray(res, dtype=float).tolist(), open(sys.argv[2], "w"))


main()
