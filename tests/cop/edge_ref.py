#!/usr/bin/python3
# Reference of the soften-edge and glow-edges operators, written from their
# description: distances from scipy's exact Euclidean distance transform,
# fall-off weights in single precision as the operator computes them, and
# the integer blends. Reads one JSON case on standard input and prints the
# resulting channels, pixel after pixel (rows from the bottom).
import json
import sys

import numpy as np
from scipy import ndimage

FUNCTIONS = {
    "linear": lambda d: d,
    "one_minus": lambda d: np.float32(1) - d,
}


def weight(fn, dist, shape, scale):
    v = np.float32(FUNCTIONS[fn](dist))
    r = np.float32(np.power(v, np.float32(shape)))
    if not np.isfinite(r):
        return 0
    return int(np.trunc(np.float64(r) * scale))


def distances(qualifies):
    """Distance to, and index of, the nearest qualifying pixel."""
    if not qualifies.any():
        return None, None
    d, (iy, ix) = ndimage.distance_transform_edt(~qualifies,
                                                 return_indices=True)
    return d, (iy, ix)


def soft(c):
    w, h, width, shape, mask = c["w"], c["h"], c["width"], c["shape"], c["mask"]
    full = 65535 if c.get("deep") else 255
    p = np.array(c["pixels"], dtype=np.int64).reshape(h, w, 4)
    out = p.copy()
    d, _ = distances(p[:, :, 3] == 0)
    if d is not None and width >= 1:
        for y in range(h):
            for x in range(w):
                if d[y, x] > width:
                    continue
                if d[y, x] == 0:
                    f = 0
                else:
                    dist = np.float32(np.sqrt(np.float32(d[y, x] ** 2))) / np.float32(width + 1)
                    f = weight(c["fn"], dist, shape, 65535.0)
                for ch in range(4):
                    if mask & (1 << ch):
                        v = (int(p[y, x, ch]) * f + 32767) >> 16
                        out[y, x, ch] = min(max(v, 0), full)
    return out


def glow(c):
    w, h, width, shape = c["w"], c["h"], c["width"], c["shape"]
    deep = c.get("deep", 0)
    full, shift = (65535, 16) if deep else (255, 8)
    p = np.array(c["pixels"], dtype=np.int64).reshape(h, w, 4)
    m = np.array(c["matte"], dtype=np.int64).reshape(h, w, 4)
    col = np.array(c["color"], dtype=np.int64).reshape(h, w, 4)
    R = min(max(int(c["thresh"] * full), 0), full)
    alpha_mode, fullglow = c["alpha"], c["fullglow"]
    out = p.copy()
    d, idx = distances(m[:, :, 3] >= R)
    for y in range(h):
        for x in range(w):
            if d is None or d[y, x] > width:
                if alpha_mode != 1:
                    out[y, x, 3] = 0
                continue
            ey, ex = idx[0][y, x], idx[1][y, x]
            if not fullglow and d[y, x] == 0:
                if alpha_mode == 2:
                    out[y, x, 3] = 0
                continue
            dist = np.float32(np.sqrt(np.float32(d[y, x] ** 2))) / np.float32(width + 1)
            t = weight(c["fn"], dist, shape, 32767.0)
            g = (int(m[ey, ex, 3]) * t) >> shift
            cc = col[ey, ex] if c["lookup"] == 1 else col[y, x]
            for ch in range(3):
                out[y, x, ch] = min(max(int(p[y, x, ch]) + ((int(cc[ch]) * g) >> 15), 0), full)
            if alpha_mode == 0:
                out[y, x, 3] = min(max(int(p[y, x, 3]) + ((int(cc[3]) * g) >> 15), 0), full)
            elif alpha_mode == 2:
                out[y, x, 3] = (g * full) >> 15
    return out


def main():
    case = json.load(sys.stdin)
    out = {"soft": soft, "glow": glow}[case["op"]](case)
    print(" ".join(str(int(v)) for v in out.reshape(-1)))


if __name__ == "__main__":
    main()
