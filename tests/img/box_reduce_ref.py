#!/usr/bin/python3
"""Reference of the whole-factor box reduction: every output value is the
mean of the kx x ky source values it covers, rounded half up, computed with
numpy from the source. Arguments: source and result files, each a text
line "width height bytes-a-channel" and the RGBA values; exits 1 (printing
the first difference) when the result differs."""
import sys

import numpy as np


def read(path):
    with open(path, "rb") as f:
        w, h, b = (int(v) for v in f.readline().split())
        dt = np.uint8 if b == 1 else np.dtype("<u2")
        return np.frombuffer(f.read(), dtype=dt).reshape(h, w, 4)


src, out = read(sys.argv[1]), read(sys.argv[2])
h, w = out.shape[:2]
ky, kx = src.shape[0] // h, src.shape[1] // w
area = kx * ky
sums = src.astype(np.int64).reshape(h, ky, w, kx, 4).sum(axis=(1, 3))
want = (sums + area // 2) // area
bad = np.argwhere(out != want)
if len(bad):
    y, x, c = bad[0]
    print(f"{len(bad)} values differ; row {y} column {x} channel {c}:"
          f" {out[y, x, c]} != {want[y, x, c]}")
    sys.exit(1)
