#!/usr/bin/python3
# Reference of the separable raster resampler, written from its description:
# the eight filter kernels as normalised tail-integral tables, the weight
# record of one output sample, and a horizontal then vertical weighted sum.
# Input records, one a line: "case id w h max dw dh hfilter hwidth vfilter
# vwidth" then w * h * 4 channel values, row by row. Answer lines:
# "image id" then dh * dw * 4 unrounded values on the 0..max scale.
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
        for line in f:
            w = line.split()
            if len(w) < 11 or w[0] != "case":
                continue
            cid = w[1]
            sw, sh, top, dw, dh, hf = (int(v) for v in w[2:8])
            hw, vf, vw = float(w[8]), int(w[9]), float(w[10])
            img = np.array([float(v) for v in w[11:]]).reshape(sh, sw, 4) / top
            mh = axis(hf, hw, sw, dw)
            mv = axis(vf, vw, sh, dh)
            out = np.einsum("ij,yjc->yic", mh, img)
            out = np.einsum("ij,jxc->ixc", mv, out)
            out = np.clip(out, 0.0, 1.0) * top
            print("image", cid, " ".join(repr(float(v)) for v in out.ravel()))


main()
