#!/usr/bin/python3
"""Independent checks of the block filters.

Usage: filter_ref.py FILE. Each case in FILE is a header line followed by
lines of numbers:
  fft SIZE DISCARD / gains / imaginary gains or "-" / input / output
      a transcription of the chunked frequency-domain filter: the chunk
      (older samples, new ones, padding with the last new sample) windowed,
      numpy.fft per chunk with gains per bin, un-windowed, then the
      continuity step toward the previous chunk's continuation.
  gather / kernel / input / output
      scipy.ndimage.correlate1d(mode='nearest') over the input with one
      copy of its first sample in front: each output is the kernel over the
      samples ending just before it.
  despike WINDOW TOLERANCE EFFECT / input / output
      the spike remover fed one sample at a time, the oldest buffered
      sample taken as output, in single precision: a sample that leaves the
      tolerance is replaced, with the samples up to the first look-ahead
      sample back in range (the one that best continues the last accepted
      slope, or the nearest when none is), by the line between them.
Exits 1, printing the worst difference, when a value is off.
"""
import sys

import numpy as np
from scipy.ndimage import correlate1d


def fail(msg):
    print(msg)
    sys.exit(1)


def check(name, got, want, tol):
    got = np.asarray(got, dtype=float)
    want = np.asarray(want, dtype=float)
    if got.shape != want.shape:
        fail(f"{name}: {got.shape} values, expected {want.shape}")
    err = np.max(np.abs(got - want)) if got.size else 0.0
    if err > tol:
        fail(f"{name}: off by {err}\n got {got}\nwant {want}")


def fft_filter(x, size, hist, ga, gb):
    half = size // 2
    win = np.full(size, 0.98)
    for j in range(1, half + 1):
        w = 0.54 + 0.44 * np.cos(j * np.pi / size)
        win[half - j] = w
        win[size - 1 - (half - j)] = w
    buf = np.zeros(size)
    fill = 0
    prev_out = 0.0
    prev_slope = 0.0
    step = size - 2 * hist
    out = []
    for start in range(0, len(x), step):
        blk = x[start:start + step]
        k = len(blk)
        drop = fill - (size - k)
        if drop > 0:
            buf[:fill - drop] = buf[drop:fill].copy()
            fill -= drop
        buf[fill:fill + k] = blk
        work = buf.copy()
        work[fill + k:] = work[fill + k - 1]
        work *= win
        # The forward transform is (1/N) sum x e^(+2 pi i t k / N), the
        # inverse sum X e^(-2 pi i t k / N).
        spec = np.fft.ifft(work)
        spec = spec.real * ga + 1j * spec.imag * (gb if gb is not None else ga)
        work = np.fft.fft(spec).real / win
        d = (work[fill + 1] - work[fill] + prev_slope) * 0.5 + prev_out - work[fill]
        for i in range(k):
            work[fill + i] += d * (k - 1 - i) / k
        out.extend(work[fill:fill + k])
        prev_out = work[fill + k - 1]
        prev_slope = prev_out - work[fill + k - 2] if fill + k - 2 >= 0 else 0.0
        fill += k
    return np.array(out)


def despike(x, window, tol, effect):
    f = np.float32
    tol, effect = f(tol), f(effect)
    size = window + 2
    buf = [f(x[0])] * size
    slope = f(0)
    out = []
    for s in x:
        buf[size - 1] = f(s)
        if abs(buf[1] - buf[0]) <= tol:
            slope = buf[1] - buf[0]
        else:
            pick = None
            nearest = None
            for j in range(1, size - 1):
                d = buf[j + 1] - buf[0]
                if abs(d) < f(j) * tol:
                    if pick is None or abs(d - slope) < abs(buf[pick + 1] - buf[0] - slope):
                        pick = j
                if nearest is None or abs(d) < abs(buf[nearest + 1] - buf[0]):
                    nearest = j
            j = pick if pick is not None else nearest
            for m in range(1, j + 1):
                t = f(m) / f(j + 1)
                buf[m] = ((f(1) - t) * buf[0] + t * buf[j + 1]) * effect + (f(1) - effect) * buf[m]
            slope = buf[1] - buf[0]
        out.append(buf[0])
        buf = buf[1:] + [f(0)]
    return np.array(out, dtype=float)


def main(path):
    lines = [l.split() for l in open(path) if l.strip()]
    i = 0
    cases = 0
    while i < len(lines):
        head = lines[i]
        if head[0] == "fft":
            size, hist = int(head[1]), int(head[2])
            ga = np.array(lines[i + 1], dtype=float)
            gb = None if lines[i + 2] == ["-"] else np.array(lines[i + 2], dtype=float)
            x = np.array(lines[i + 3], dtype=float)
            got = np.array(lines[i + 4], dtype=float)
            check(f"fft {size} {hist}", got, fft_filter(x, size, hist, ga, gb), 1e-4)
            i += 5
        elif head[0] == "gather":
            w = np.array(lines[i + 1], dtype=float)
            x = np.array(lines[i + 2], dtype=float)
            got = np.array(lines[i + 3], dtype=float)
            xp = np.concatenate([x[:1], x])
            want = correlate1d(xp, w, mode="nearest", origin=(len(w) - 1) // 2)[:-1]
            check(f"gather {len(w)}", got, want, 1e-4)
            i += 4
        elif head[0] == "despike":
            window, tol, effect = int(head[1]), float(head[2]), float(head[3])
            x = np.array(lines[i + 1], dtype=np.float32)
            got = np.array(lines[i + 2], dtype=float)
            check(f"despike {window} {tol} {effect}", got,
                  despike(x, window, tol, effect), 1e-5)
            i += 3
        else:
            fail(f"unknown case {head[0]}")
        cases += 1
    print(f"{cases} cases")


if __name__ == "__main__":
    main(sys.argv[1])
