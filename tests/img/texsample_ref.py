#!/usr/bin/python3
# A second implementation of the texture lookups with numpy, for the
# sampling tests. Input JSON: {"image": [h][w][4] ints, "depth": 0|1,
# "border": [4], "queries": [{"kind": "plain"|"area", "bilinear": 0|1,
# "swrap": m, "twrap": m, "s": ..., "t": ..., "samples": n}]}; area queries
# draw their jitter from one generator started at 0, in query order.
# Output JSON: a list of [r, g, b, a] per query.
import json
import sys
import numpy as np

f32 = np.float32
LAST = f32(0.99999)


def wrap(mode, c):
    c = f32(c)
    if mode == 1:
        return True, (LAST if c > LAST else f32(0) if c < 0 else c)
    if mode == 2:
        return not (c < 0 or c > LAST), c
    v = f32(c + f32(1))
    return True, f32(v - np.floor(v))


class Jitter:
    def __init__(self):
        self.state = 0

    def __call__(self):
        self.state = (self.state * 1664525 + 1013904223) % (1 << 32)
        bits = 0x3F800000 | (self.state & 0x7FFFFF)
        return np.frombuffer(np.uint32(bits).tobytes(), dtype=np.float32)[0] - f32(1)


def texel(img, s, t, bilinear):
    h, w = img.shape[:2]
    if not bilinear:
        x = min(int(f32(w) * s), w - 1)
        y = min(int(f32(h) * t), h - 1)
        return img[y, x].astype(np.float64)
    fx = f32(w - 1) * s
    ix = int(fx)
    fx = float(fx - f32(ix))
    fy = f32(h - 1) * t
    iy = int(fy)
    fy = float(fy - f32(iy))
    ix1 = min(ix + 1, w - 1)
    iy1 = min(iy + 1, h - 1)
    a, b = img[iy, ix].astype(float), img[iy, ix1].astype(float)
    c, d = img[iy1, ix].astype(float), img[iy1, ix1].astype(float)
    top = a + (b - a) * fx
    bottom = c + (d - c) * fx
    return top + (bottom - top) * fy


STEPS = [None, 1.0, 0.5, 0.333333, 0.25, 0.2, 0.166667, 0.142857, 0.125]


def strata(samples):
    for limit, n in ((2, 1), (6, 2), (12, 3), (20, 4), (30, 5), (42, 6), (49, 7)):
        if samples <= limit:
            return n
    return 8


def main():
    spec = json.load(open(sys.argv[1]))
    img = np.array(spec["image"], dtype=np.int64)
    scale = 1.525902e-5 if spec["depth"] else 0.003921568
    border = np.array(spec["border"], dtype=float)
    jitter = Jitter()
    out = []
    for q in spec["queries"]:
        if q["kind"] == "plain":
            ok_s, s = wrap(q["swrap"], q["s"])
            ok_t, t = wrap(q["twrap"], q["t"])
            if not (ok_s and ok_t):
                out.append(list(border))
                continue
            out.append(list(texel(img, s, t, q["bilinear"]) * scale))
            continue
        s4, t4 = [f32(v) for v in q["s"]], [f32(v) for v in q["t"]]
        if (q["swrap"] == 2 and (all(v < 0 for v in s4) or all(v > LAST for v in s4))) or \
           (q["twrap"] == 2 and (all(v < 0 for v in t4) or all(v > LAST for v in t4))):
            out.append(list(border))
            continue
        n = strata(q["samples"])
        step = f32(STEPS[n])
        acc = np.zeros(4)
        for j in range(n):
            for i in range(n):
                a = f32((f32(i) + jitter()) * step)
                b = f32((f32(j) + jitter()) * step)

                def corner(c):
                    ca = f32(c[0] + (c[2] - c[0]) * a)
                    cb = f32(c[1] + (c[3] - c[1]) * a)
                    return f32(ca + (cb - ca) * b)
                ok_s, s = wrap(q["swrap"], corner(s4))
                ok_t, t = wrap(q["twrap"], corner(t4))
                if not (ok_s and ok_t):
                    acc += border / scale
                    continue
                acc += texel(img, s, t, q["bilinear"])
        out.append(list(acc * scale / (n * n)))
    json.dump(out, open(sys.argv[2], "w"))


main()
