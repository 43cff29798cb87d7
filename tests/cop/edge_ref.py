#!/usr/bin/python3
# Reference of the soften-edge and glow-edges operators, written from their
# description: the nearest shape pixel by the span search the description
# gives (its distances checked against scipy's exact Euclidean distance
# transform), fall-off weights in single precision of the distance as its
# printed text reads, and the integer blends. Reads one JSON case on standard input and
# prints the resulting channels, pixel after pixel (rows from the bottom).
import json
import sys

import numpy as np
from scipy import ndimage

FUNCTIONS = {
    "linear": lambda d: d,
    "one_minus": lambda d: np.float32(1) - d,
}


def weight(fn, dist, shape, scale):
    # The function's text is read with $DIST expanded: the distance printed
    # with six significant digits.
    dist = np.float32(float("%g" % float(dist)))
    v = np.float32(FUNCTIONS[fn](dist))
    r = np.float32(np.power(v, np.float32(shape)))
    if not np.isfinite(r):
        return 0
    return int(np.trunc(np.float64(r) * scale))


def span_nearest(qualifies, x, y, radius, min_dist=-1.0):
    """The nearest qualifying pixel within radius, as the span search
    finds it: rows y, y - 1, y + 1, y - 2, y + 2, ... while the row offset
    is not above the best distance so far (the radius at first); in each
    row the nearest qualifying column (x itself inside a run; the left one
    of two equally near); a distance not above the best and above the
    minimum replaces it. Answers (distance, (ex, ey)) or None."""
    h, w = qualifies.shape
    best = np.float32(radius)
    R = int(np.trunc(radius + 2))
    found = None
    off = 0
    while off <= R and off <= best:
        for row in ([y] if off == 0 else [y - off, y + off]):
            if row < 0 or row >= h:
                continue
            cols = np.nonzero(qualifies[row])[0]
            if len(cols) == 0:
                continue
            nx = int(cols[np.argmin(np.abs(cols - x))])
            dx = abs(nx - x)
            if dx >= R or off >= R:
                continue
            d = np.float32(np.sqrt(np.float32(dx * dx + off * off)))
            if d <= best and d > min_dist:
                best = d
                found = (d, (nx, row))
        off += 1
    return found


def nearest_map(qualifies, radius):
    """span_nearest for every pixel; its distances agree with scipy's."""
    h, w = qualifies.shape
    near = [[span_nearest(qualifies, x, y, radius) for x in range(w)]
            for y in range(h)]
    if qualifies.any():
        exact = ndimage.distance_transform_edt(~qualifies)
        for y in range(h):
            for x in range(w):
                if near[y][x] is not None:
                    assert abs(near[y][x][0] - exact[y, x]) < 1e-4
                else:
                    assert exact[y, x] > radius
    return near


def soft(c):
    w, h, width, shape, mask = c["w"], c["h"], c["width"], c["shape"], c["mask"]
    full = 65535 if c.get("deep") else 255
    p = np.array(c["pixels"], dtype=np.int64).reshape(h, w, 4)
    out = p.copy()
    if width >= 1:
        near = nearest_map(p[:, :, 3] == 0, width)
        for y in range(h):
            for x in range(w):
                if near[y][x] is None:
                    continue
                d = near[y][x][0]
                if d == 0:
                    f = 0
                else:
                    dist = d / np.float32(width + 1)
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
    near = nearest_map(m[:, :, 3] >= R, width)
    for y in range(h):
        for x in range(w):
            if near[y][x] is None:
                if alpha_mode != 1:
                    out[y, x, 3] = 0
                continue
            d, (ex, ey) = near[y][x]
            if not fullglow and (ex, ey) == (x, y):
                if alpha_mode == 2:
                    out[y, x, 3] = 0
                continue
            dist = d / np.float32(width + 1)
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
