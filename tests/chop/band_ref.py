#!/usr/bin/python3
"""Reference for the Band EQ operator's response table and tones.

Input lines "head|table|..." (the fixture's reference line):
  table BASE SHAPE N W G0 .. G13 | the operator's table |
  tone BASE SHAPE N W G0 .. G13 RATE FREQ | input | output
A numpy transcription of the response: every bin 1; band k at
f = 10 x 2^(base + k), width factor r = 2 (Gaussian) or 1.4142137 (box);
lower bin trunc(f/r/w + 0.5) (box: the previous band's upper bin), upper
bin trunc(r f/w + 1.5); while the previous upper bin is below n/2, a band
whose gain is not 1 sets its bins to the gain (box) or adds
(g - 1) exp(-0.5 ((ln(b w) - ln f) 3 / ln r)^2) (Gaussian), bins clamped to
0 .. n/2 (a Gaussian adds nothing at bin 0, where ln(b w) is -infinity);
mirrored. A tone on a bin centre must leave
scaled by the table's entry within 0.5 dB (numpy.fft.rfft).
Exit status 0 when every line holds.
"""
import math
import sys

import numpy as np

import spectral_ref


def response(base, shape, n, w, gains):
    t = np.ones(n)
    half = n // 2
    box = shape == 1
    r = 1.4142137 if box else 2.0
    f = 10 * 2 ** base
    upper = 0
    for k in range(14):
        if upper >= half:
            break
        lower = upper if box else math.trunc(f / r / w + 0.5)
        upper = math.trunc(r * f / w + 1.5)
        g = gains[k]
        if g != 1:
            b = np.arange(max(0, lower), min(upper, half) + 1)
            if box:
                t[b] = g
            else:
                b = b[b > 0]
                x = (np.log(b * w) - math.log(f)) * 3 / math.log(r)
                t[b] += (g - 1) * np.exp(-0.5 * x * x)
        f *= 2
    t[n - np.arange(1, half)] = t[np.arange(1, half)]
    return t


def main(path):
    bad = 0
    for words, a, out in spectral_ref.lines(path):
        nums = [float(x) for x in words[1:]]
        base, shape, n, w = nums[0], int(nums[1]), int(nums[2]), nums[3]
        gains = [np.float32(g) for g in nums[4:18]]
        want = response(base, shape, n, w, gains)
        if words[0] == "table":
            err = np.max(np.abs(a - want))
            if not err <= 1e-4:
                bad += 1
                print("%s: error %g at bin %d" % (" ".join(words), err,
                                                  int(np.argmax(np.abs(a - want)))))
        else:
            rate, freq = nums[18], nums[19]
            entry = want[int(round(freq / w))]
            ratio = spectral_ref.tone_gain(a, out, rate, freq)
            db = spectral_ref.db_apart(ratio, entry)
            if not abs(db) <= 0.5:
                bad += 1
                print("%s: tone left at %g, table %g (%.2f dB)" % (" ".join(words), ratio, entry, db))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
