#!/usr/bin/python3
"""Reference for the Pass Filter operator's response tables and tones.

Each input line is "head|table|samples" (the fixture's reference line):
  table TYPE LOW HIGH GAIN ROLLOFF N W PHASE | the operator's first table
      (and, with PHASE 1, its second table after it) | nothing
  tone TYPE LOW HIGH GAIN ROLLOFF N W RATE FREQ | input samples | output
The tables are compared with scipy.signal.freqs of the analogue
prototypes (low pass wh^2/(s + wh)^2, high pass s^2/(s + wl)^2, band pass
wl wh s/((s + wl)(s + wh))), raised to the rolloff (as a complex power with
phase), scaled so the largest magnitude is the pass gain, band stop as
gain minus band pass, mirrored; with phase the transform's bin k holds the
conjugate. A tone on a bin centre must leave scaled by the table's entry
at that bin within 0.5 dB (amplitudes by numpy.fft.rfft).
Exit status 0 when every line holds.
"""
import sys

import numpy as np
from scipy import signal

import spectral_ref


def response(kind, low, high, gain, rolloff, n, w, phase):
    wl = max(2 * np.pi * low, 1e-5)
    wh = max(2 * np.pi * high, 1e-5)
    if kind >= 2 and wl > wh:
        wl, wh = wh, wl
    if kind == 0:
        b, a = [wh * wh], [1, 2 * wh, wh * wh]
    elif kind == 1:
        b, a = [1, 0, 0], [1, 2 * wl, wl * wl]
    else:
        b, a = [wl * wh, 0], [1, wl + wh, wl * wh]
    half = n // 2
    omega = 2 * np.pi * np.arange(half + 1) * w
    _, h = signal.freqs(b, a, worN=omega)
    if abs(rolloff - 1) >= 1e-5:
        h = np.abs(h) ** rolloff * np.exp(1j * rolloff * np.angle(h))
    if not phase:
        h = np.abs(h)
    g = 10 ** (gain / 20)
    m = np.max(np.abs(h))
    h = h * (g / m if m != 0 else g)
    if kind == 3:
        h = g - h
    table = np.ones(n, dtype=complex)
    table[: half + 1] = np.conj(h)
    table[half] = h[half].real
    table[0] = h[0].real
    for k in range(1, half):
        table[n - k] = h[k]
    return table


def main(path):
    bad = 0
    for words, a, out in spectral_ref.lines(path):
        kind = words[0]
        nums = [float(x) for x in words[1:]]
        t, low, high, gain, rolloff, n, w = nums[:7]
        n = int(n)
        t = int(t)
        if kind == "table":
            phase = int(nums[7])
            want = response(t, low, high, gain, rolloff, n, w, phase)
            if phase:
                got = a[:n] + 1j * a[n:]
            else:
                got = a
                want = want.real
            err = np.max(np.abs(got - want) / np.maximum(1e-3, np.abs(want)))
            if not err <= 2e-4:
                bad += 1
                print("%s: relative error %g" % (" ".join(words), err))
        else:
            rate, freq = nums[7], nums[8]
            want = np.abs(response(t, low, high, gain, rolloff, n, w, 0)[int(round(freq / w))])
            ratio = spectral_ref.tone_gain(a, out, rate, freq)
            db = spectral_ref.db_apart(ratio, want)
            if not abs(db) <= 0.5:
                bad += 1
                print("%s: tone left at %g, table %g (%.2f dB)" % (" ".join(words), ratio, want, db))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
