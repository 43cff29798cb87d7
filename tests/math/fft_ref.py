#!/usr/bin/python3
"""Reference transforms for the FFT tests, computed with numpy.

Reads cases from argv[1]: records of int32 kind, int32 n, int32 size and
then the input planes as float32 (kind 0 forward 1D, 1 inverse 1D: n values
each; kind 2 forward 2D, 3 inverse 2D: n*n values each). Writes to argv[2],
for each case, the real and imaginary output planes (size values each, or
n*n for 2D) as float64. Kinds 4 and 5 are the 2D transforms without the
shift (zero frequency at [0][0]); kind 6 filters: after the two planes
comes an n*n float32 plane of gains, and the output is the inverse 2D
transform of the forward one times the gains, element by element in the
shifted layout.

The transform's convention: forward X[k] = 1/N sum x[t] e^(+2 pi i t k/N)
(numpy's ifft), inverse unscaled with e^(-...) (numpy's fft). A 1D block
shorter than the transform is padded with the mean of its samples. The 2D
forward result has its zero frequency at row and column n/2 - 1.
"""
import struct
import sys

import numpy as np


def main():
    data = open(sys.argv[1], "rb").read()
    pos = 0
    out = []
    while pos < len(data):
        kind, n, size = struct.unpack_from("<iii", data, pos)
        pos += 12
        count = n * n if kind >= 2 else n
        re = np.frombuffer(data, "<f4", count, pos).astype(np.float64)
        pos += 4 * count
        im = np.frombuffer(data, "<f4", count, pos).astype(np.float64)
        pos += 4 * count
        x = re + 1j * im
        gains = None
        if kind == 6:
            gains = np.frombuffer(data, "<f4", count, pos).astype(np.float64)
            pos += 4 * count
        if kind in (0, 1):
            if size > n:
                x = np.concatenate([x, np.full(size - n, x.mean())])
            y = np.fft.ifft(x) if kind == 0 else np.fft.fft(x)
        else:
            h = n // 2
            x = x.reshape(n, n)
            if kind == 2:
                y = np.roll(np.fft.ifft2(x), (h - 1, h - 1), axis=(0, 1))
            elif kind == 3:
                y = np.fft.fft2(np.roll(x, (1 - h, 1 - h), axis=(0, 1)))
            elif kind == 4:
                y = np.fft.ifft2(x)
            elif kind == 5:
                y = np.fft.fft2(x)
            else:
                f = np.roll(np.fft.ifft2(x), (h - 1, h - 1), axis=(0, 1))
                f *= gains.reshape(n, n)
                y = np.fft.fft2(np.roll(f, (1 - h, 1 - h), axis=(0, 1)))
            y = y.reshape(-1)
        out.append(np.ascontiguousarray(y.real, "<f8").tobytes())
        out.append(np.ascontiguousarray(y.imag, "<f8").tobytes())
    open(sys.argv[2], "wb").write(b"".join(out))


if __name__ == "__main__":
    main()
