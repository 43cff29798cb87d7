#!/usr/bin/python3
# References of the field, flip, frequency filter, convolve and sharpen
# operators, written from their rules with numpy and scipy.
#
# Input JSON: {"mode": ..., "max": 255|65535, "image": [h][w][4] in stored
# order (row 0 at the bottom), ...}; output JSON: the expected image in
# stored order (floats where the test leaves rounding to a tolerance), or
# for "sharpenkernel" the kernel rows.
import json
import math
import sys

import numpy as np
from scipy import ndimage


def top_down(img):
    return np.flipud(img)


def field_rows(img, start, average):
    # Rebuilds rows start, start + 2, ... counted from the top: cleared, or
    # the rounded mean of the rows above and below (the one that exists at
    # the image's edges).
    t = top_down(img).astype(np.int64).copy()
    h = t.shape[0]
    src = t.copy()
    for r in range(start, h, 2):
        if not average:
            t[r] = 0
            continue
        above = src[r - 1] if r - 1 >= 0 else None
        below = src[r + 1] if r + 1 < h else None
        if above is not None and below is not None:
            t[r] = (above + below + 1) >> 1
        elif above is not None:
            t[r] = above
        elif below is not None:
            t[r] = below
    return np.flipud(t)


def profile(req, n):
    op = req["op"]
    lp, hp = req["lowpass"] * 0.1, req["highpass"] * 0.1
    L2, H2 = lp * lp, hp * hp
    if op in (2, 3) and L2 > H2:
        L2, H2 = H2, L2
    e = min(100.0, max(-100.0, req["effect"]))
    drop, lo, hi = req["drop"], req["lowlevel"], req["highlevel"]
    R = math.ceil(n * 1.414213)
    F = R + 4
    L = math.floor(F * L2 - 1)
    H = math.floor(F * H2 - 1)
    base, aL, aH = 1 - e, lo * e, hi * e
    k = 1e20 if drop == 1 else (5.0 / ((1 - drop) * n)) ** 2

    def g(d):
        return math.exp(-d * d * k)

    P = []
    for i in range(R + 2):
        r = float(i)
        if op == 0:
            v = lo if r < L else g(r - L) * aL + base
        elif op == 1:
            v = g(r - H) * aH + base if r < H else hi
        elif op == 2:
            if L <= r <= H:
                v = (lo + hi) * 0.5 if H - L <= 0 else ((r - L) * hi + (H - r) * lo) / (H - L)
            elif r < L:
                v = g(r - L) * aL + base
            else:
                v = g(r - H) * aH + base
        else:
            if L <= r <= H:
                v = g(H - r) * aH + g(r - L) * aL + base
            elif r < L:
                v = lo
            else:
                v = hi
        P.append(v)
    return np.array(P)


def gains(req, n):
    P = profile(req, n)
    c = n // 2 - 1
    j, i = np.mgrid[0:n, 0:n]
    d = np.sqrt((i - c) ** 2.0 + (j - c) ** 2.0)
    t = np.floor(d).astype(int)
    G = (t + 1 - d) * P[t] + (d - t) * P[t + 1]
    if req.get("preserve"):
        G[c, :] = 1
        G[:, c] = 1
    return G


def spectrum_size(big):
    if big <= 2:
        return 2
    n = 4
    while n < big:
        n *= 2
    return n


def frequency_filter(img, req, mx):
    h, w = img.shape[:2]
    n = spectrum_size(max(w, h))
    G = gains(req, n)
    c = n // 2 - 1
    # The gains hold the zero frequency at (c, c): rolled back to numpy's
    # layout, zero first. The gains are symmetric about (c, c), so the
    # sign convention of the transform does not matter.
    Gz = np.roll(G, (-c, -c), axis=(0, 1))
    res = img.astype(float).copy()
    for ch in range(4):
        if not (req["mask"] >> ch) & 1:
            continue
        plane = np.zeros((n, n))
        plane[:h, :w] = img[:, :, ch]
        back = np.fft.ifft2(np.fft.fft2(plane) * Gz).real
        res[:, :, ch] = np.clip(np.floor(back[:h, :w] + 0.5), 0, mx)
    return res


def convolve_image(img, kernel, scale, offset, mask, mx):
    # The kernel at 16 bits, even sides widened by means of neighbours
    # (zeros beyond its edges); weights trunc(v * scale) + trunc(offset *
    # 65535); sums over the kernel centred on the pixel, edges repeated,
    # divided by the kernel's raw sum.
    k = kernel.astype(np.int64)
    if k.shape[1] % 2 == 0:
        p = np.pad(k, ((0, 0), (1, 1), (0, 0)))
        k = (p[:, :-1] + p[:, 1:]) // 2
    if k.shape[0] % 2 == 0:
        p = np.pad(k, ((1, 1), (0, 0), (0, 0)))
        k = (p[:-1] + p[1:]) // 2
    res = img.astype(float).copy()
    for ch in range(4):
        div = float(k[:, :, ch].sum())
        if not (mask >> ch) & 1 or div == 0:
            continue
        wgt = np.trunc(k[:, :, ch] * scale) + math.trunc(offset * 65535)
        # correlate: kernel pixel (j, i) weighs image pixel (y + j - hy, x + i - hx).
        s = ndimage.correlate(img[:, :, ch].astype(float), wgt, mode="nearest")
        res[:, :, ch] = np.floor(np.clip(s, 0, mx * div) / div)
    return res


def sharpen_kernel(a, r):
    n = 2 * math.ceil(r) + 1
    h = n / 2.0
    k = 1.0 / math.sqrt(r)
    K = np.zeros((n, n), dtype=np.int64)
    m = n // 2
    for j in range(m + 1):
        for i in range(m + 1):
            dx, dy = h - i - 0.5, h - j - 0.5
            d2 = dx * dx + dy * dy
            v = 4096 if abs(d2) <= 0.00001 else math.floor(-4096.0 / (math.sqrt(d2) * k + 1))
            K[j, i] = K[j, n - 1 - i] = K[n - 1 - j, i] = K[n - 1 - j, n - 1 - i] = v
    centre = np.zeros_like(K, dtype=bool)
    centre[m, m] = True
    S = -K[~centre].sum()
    if S > 61440:
        K = np.trunc(K * (61440.0 / S) + 0.5).astype(np.int64)
        S = -K[~centre].sum()
    out = np.trunc(K * a).astype(np.int64)
    out[m, m] = math.trunc(float(S) * a + 4096)
    return out


def main():
    req = json.load(open(sys.argv[1]))
    mode = req["mode"]
    mx = req.get("max", 255)
    img = np.array(req.get("image", []), dtype=np.int64)
    if mode == "fields":
        # start 1: the odd rows rebuilt, start 0 the even rows.
        res = field_rows(img, req["start"], req["average"])
    elif mode == "weave":
        # Rows 0, 2, ... from the top come from the second image.
        a = top_down(img).copy()
        b = top_down(np.array(req["second"], dtype=np.int64))
        a[0::2] = b[0::2]
        res = np.flipud(a)
    elif mode == "flip":
        res = img
        if req["x"]:
            res = np.flip(res, axis=1)
        if req["y"]:
            res = np.flip(res, axis=0)
    elif mode == "filter":
        res = frequency_filter(img, req, mx)
    elif mode == "gains":
        res = gains(req, req["n"])
    elif mode == "convolve":
        kernel = np.array(req["kernel"], dtype=np.int64)
        res = convolve_image(img, kernel, req["scale"], req["offset"], req["mask"], mx)
    elif mode == "box":
        # A white kernel of kh x kw: the mean of the pixels under it.
        kh, kw = req["kh"], req["kw"]
        res = img.astype(float).copy()
        for ch in range(4):
            if (req["mask"] >> ch) & 1:
                s = ndimage.convolve(img[:, :, ch], np.ones((kh, kw), dtype=np.int64), mode="nearest")
                res[:, :, ch] = s // (kh * kw)
    elif mode == "sharpenkernel":
        res = sharpen_kernel(req["amount"], req["radius"])
    elif mode == "sharpen":
        K = sharpen_kernel(req["amount"], req["radius"])
        res = img.astype(float).copy()
        for ch in range(4):
            if (req["mask"] >> ch) & 1:
                v = ndimage.correlate(img[:, :, ch], K, mode="nearest")
                res[:, :, ch] = np.clip(np.right_shift(v, 12), 0, mx)
    else:
        raise SystemExit("unknown mode " + mode)
    json.dump(np.asarray(res, dtype=float).tolist(), open(sys.argv[2], "w"))


main()
