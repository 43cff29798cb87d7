#!/usr/bin/python3
# References of the raster filters with scipy and numpy. Input JSON:
# {"mode": ..., "image": [h][w][4], "max": 255|65535, ...}; output JSON:
# the expected image [h][w][4] (floats where rounding is left to the test).
import json
import sys
import numpy as np
from scipy import ndimage, signal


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


def main():
    req = json.load(open(sys.argv[1]))
    img = np.array(req["image"], dtype=np.int64)
    mx = req["max"]
    mode = req["mode"]
    if mode == "kernel":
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
    elif mode == "convolve":
        w = np.array(req["weights"], dtype=float)  # [kh][kw][4]
        div = np.array(req["divisor"], dtype=float)
        res = np.empty(img.shape, dtype=float)
        for c in range(4):
            v = ndimage.correlate(img[:, :, c].astype(float), w[:, :, c], mode="nearest")
            if div[c] == 0:
                res[:, :, c] = img[:, :, c]
            else:
                res[:, :, c] = np.floor(np.clip(v, 0, mx * div[c]) / div[c])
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
