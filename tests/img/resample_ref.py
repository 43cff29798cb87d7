#!/usr/bin/python3
# Reference of the separable raster resampler, written from its description:
# the eight filter kernels as normalised tail-integral tables, the weight
# record of one output sample, and a horizontal then vertical weighted sum.
# Input JSON: {"image": [h][w][4], "max": 255|65535, "width": dw,
# "height": dh, "hfilter", "hwidth", "vfilter", "vwidth"}; output JSON: the
# expected image [dh][dw][4] as unrounded values on the 0..max scale.
import json
import math
import sys
import numpy as np

N = 1024
SUPPORT = {0: 0.0, 1: 1.0, 2: 2.0, 3: 2.0, 4: 2.0, 5: 2.0, 6: 2.0, 7: 2.0}


def kernel_value(t, x):
    if t == 2:
        return math.exp(-9.0 * x * x)
    if t == 3:
        return 1.0 - x
    if t == 4:
        return 1.0 if x == 0 else math.sin(4 * math.pi * x) / (4 * math.pi * x)
    if t == 5:
        u = 2.0 * x
        if u < 1:
            return ((3 * u - 5) * u * u + 2) * 0.5
        if u < 2:
            return (((5 - u) * u - 8) * u + 4) * 0.5
        return 0.0
    if t == 6:
        return (math.cos(math.pi * x) + 1) * 0.5
    return 0.42 + 0.5 * math.cos(math.pi * x) + 0.05 * math.cos(2 * math.pi * x)


def table(t):
    k = [kernel_value(t, j / (N - 1)) for j in range(N)]
    tail = [0.0] * N
    s = 0.0
    for j in range(N - 1, -1, -1):
        s += k[j]
        tail[j] = s
    norm = 0.5 / tail[0]
    tab = [v * norm for v in tail]
    tab.append(tab[N - 1])
    return tab


def weight_fn(t):
    if t == 0:
        def w(a, b):
            if a * b < 0:
                return 1.0
            if a * b == 0:
                return 1.0 if a != 0 else 0.0
            return 0.0
        return w
    if t == 1:
        def w(a, b):
            lo, hi = max(min(a, b), -0.5), min(max(a, b), 0.5)
            return max(hi - lo, 0.0)
        return w
    tab = table(t)

    def g(x):
        i = int(x * N)
        if i >= N:
            return tab[N]
        f = x * N - i
        return (1 - f) * tab[i] + f * tab[i + 1]

    def F(x):
        return g(-x) if x <= 0 else 1 - g(x)

    return lambda a, b: F(b) - F(a)


def weights(w, center, radius, size):
    first = max(math.floor(center - radius), 0)
    last = min(math.floor(center + radius), size - 1)
    out = []
    left = -0.5
    start = None
    for s in range(first, last + 1):
        right = min((s + 1 - center) * (0.5 / radius), 0.5)
        v = w(left, right)
        left = right
        if v == 0:
            if start is None:
                continue
            break
        if start is None:
            start = s
        out.append(v)
    total = sum(out)
    return start, [v / total for v in out]


def axis(t, width, src, dst):
    scale = float(np.float32(dst) / np.float32(src))
    if width < 0.001:
        width = SUPPORT[t] if SUPPORT[t] != 0 else 1.0
    if SUPPORT[t] < 0.001:
        eff = scale
    else:
        eff = width / scale if scale < 1 else width
    w = weight_fn(t)
    m = np.zeros((dst, src))
    for i in range(dst):
        center = float(np.float32(np.float32(i + 0.5) / np.float32(scale)))
        first, ws = weights(w, center, eff * 0.5, src)
        for k, v in enumerate(ws):
            m[i, first + k] = v
    return m


def main():
    with open(sys.argv[1]) as f:
        p = json.load(f)
    img = np.array(p["image"], dtype=float) / p["max"]
    h, w = img.shape[0], img.shape[1]
    mh = axis(p["hfilter"], p["hwidth"], w, p["width"])
    mv = axis(p["vfilter"], p["vwidth"], h, p["height"])
    out = np.einsum("ij,yjc->yic", mh, img)
    out = np.einsum("ij,jxc->ixc", mv, out)
    out = np.clip(out, 0.0, 1.0) * p["max"]
    with open(sys.argv[2], "w") as f:
        json.dump(out.tolist(), f)


main()
