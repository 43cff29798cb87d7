#!/usr/bin/python3
"""Checks the Spectrum operator's channels against numpy.fft.rfft.

Usage: spectrum_ref.py FILE. Each line of FILE is a JSON object:
  {"what", "rate", "samples": [...] (the analysed range, c samples),
   "n": transform size, "mag": [...], "phase": [...] or null}
The range is padded with zeros to n, multiplied by the half-cosine window
w[i] = 0.54 + 0.44 cos((n - 1 - i) pi / (n + 1)) over its first c entries,
and transformed with numpy.fft.rfft. The operator's transform scales by
1/n and turns the other way (its imaginary parts are numpy's negated), and
its magnitude channel holds the power times n: so magnitude k must be
|X_k|^2 / n and the phase -angle(X_k); samples after bin n/2 are 0. Phases
are compared through the complex value they give with the magnitude.
n must be the smallest power of two (at least 2) holding c.
Exits 1, printing the case, when a value is off.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "clip"))
from json_cases import run  # noqa: E402


def check(case):
    x = np.asarray(case["samples"], dtype=np.float64)
    c = len(x)
    n = case["n"]
    want_n = 2
    while want_n < c:
        want_n *= 2
    if n != want_n:
        return "size %d, want %d" % (n, want_n)
    i = np.arange(n)
    w = 0.54 + 0.44 * np.cos((n - 1 - i) * np.pi / (n + 1))
    buf = np.zeros(n)
    buf[:c] = x * w[:c]
    X = np.fft.rfft(buf)
    bins = min(n // 2 + 1, c)
    mag = np.asarray(case["mag"], dtype=np.float64)
    if len(mag) != c:
        return "magnitude has %d samples, want %d" % (len(mag), c)
    want = np.abs(X[:bins]) ** 2 / n
    scale = max(want.max(), 1e-20)
    if np.abs(mag[:bins] - want).max() > 1e-4 * scale or np.abs(mag[bins:]).max(initial=0) != 0:
        return "magnitude off by %g (scale %g)" % (np.abs(mag[:bins] - want).max(), scale)
    if case.get("phase") is not None:
        ph = np.asarray(case["phase"], dtype=np.float64)
        got = np.sqrt(mag[:bins] / n) * np.exp(1j * ph[:bins])
        ref = np.conj(X[:bins]) / n
        err = np.abs(got - ref).max()
        if err > 1e-3 * max(np.abs(ref).max(), 1e-12) or np.abs(ph[bins:]).max(initial=0) != 0:
            return "phase off by %g" % err
    return None


if __name__ == "__main__":
    run(check)
