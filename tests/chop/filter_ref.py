#!/usr/bin/python3
"""Checks the Filter operator's whole-clip kernels against scipy.

Usage: filter_ref.py FILE. Each line: "TYPE N EFFECT PASSES|x...|out...",
TYPE the menu position (0 Gaussian, 1 Left Half Gaussian, 2 Box, 3 Left
Half Box, 4 Edge Detect, 5 Sharpen). The taps are built from their
definitions and applied PASSES times with
scipy.ndimage.correlate1d(mode='nearest') (tap N // 2 on the sample, the
hold extend at both ends); as in the clip library's convolution, samples
within 1e-5 of zero contribute nothing. Exits 1 when an output is off by
more than 1e-4.
"""
import sys

import numpy as np
from scipy.ndimage import correlate1d


def taps(kind, n, e):
    h = n // 2
    k = np.zeros(n)
    if kind in (0, 1):
        i = np.arange(n)
        u = (i + 1) * 6.0 / (n + 1) - 3.0 if kind == 0 else (i + 1) * 3.0 / n - 3.0
        k = np.exp(-0.5 * u * u)
        k = k * e / k.sum()
        k[h] += 1 - e
    elif kind == 2:
        k[:] = e / n
        k[h] += 1 - e
    elif kind == 3:
        k[: h + 1] = e / (h + 1)
        k[h] += 1 - e
    elif kind in (4, 5):
        if h > 0:
            k[:h] = -e / (2.0 * h)
        if n - h - 1 > 0:
            k[h + 1:] = -e / (2.0 * (n - h - 1))
        k[h] = 1.0 if kind == 4 else 1.0 - (k.sum() - k[h])
    return k


def main(path):
    for line in open(path):
        if not line.strip():
            continue
        head, xs, outs = line.split("|")
        kind, n, e, passes = head.split()
        x = np.array(xs.split(), dtype=float)
        got = np.array(outs.split(), dtype=float)
        k = taps(int(kind), int(n), float(e))
        want = x
        for _ in range(int(passes)):
            want = correlate1d(np.where(np.abs(want) <= 1e-5, 0.0, want), k, mode="nearest")
        err = np.max(np.abs(got - want))
        if got.shape != want.shape or err > 1e-4:
            print(f"{head}: off by {err}")
            sys.exit(1)


if __name__ == "__main__":
    main(sys.argv[1])
