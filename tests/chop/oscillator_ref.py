#!/usr/bin/python3
"""Checks the Oscillator operator against numpy.

Usage: oscillator_ref.py FILE, one JSON object per line:
  {"kind": "table", "type", "bias", "got": [4096 entries]}
      the built-in single cycle written out from its definition: sine,
      Gaussian bell exp(-0.5 |x - 3|^(8 d^2)) less its ends' value over
      x = 6, 6/4096, 2*6/4096, ..., triangle rising over 4096 d entries,
      ramp i / 4095, square +1 below 4096 d (and at the last entry).
  {"kind": "sine", "freq", "rate", "phase", "got": [...]}
      sin(2 pi (freq i / rate + phase start)) within 1e-3, the phase start
      being (1 - |phase|) mod 1 of a cycle on the 4096-entry table.
  {"kind": "peak", "rate", "want", "got": [...]}
      the numpy.fft.rfft magnitude peak lies at want Hz within one bin.
  {"kind": "custom", "cycle": [...], "step", "got": [...]}
      a custom cycle played at step entries per sample from entry 0,
      wrapping at its length: numpy.interp over the cycle's entries (its
      channel holds its last value up to the wrap), within 1e-5.
Exits 1, printing the case, when one is off.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "clip"))
from json_cases import run  # noqa: E402

N = 4096


def table(kind, bias):
    i = np.arange(N, dtype=np.float64)
    d = 0.0 if bias < -1 else 1.0 if bias > 1 else (bias + 1) / 2
    if kind == 1:
        e = 8 * d * d
        x = np.where(i == 0, 6.0, np.mod(i * 6.0 / N, 6.0))
        return np.exp(-0.5 * np.abs(x - 3) ** e) - np.exp(-0.5 * 3.0 ** e)
    if kind == 2:
        rise = N * d
        with np.errstate(divide="ignore", invalid="ignore"):
            up = i * (2 / rise) - 1 if rise > 0 else i * 0
            down = (i - rise) * (-2 / ((1 - d) * N)) + 1 if d < 1 else i * 0
        return np.where(i < rise, up, down)
    if kind == 3:
        return i / (N - 1)
    if kind == 4:
        t = np.where(i < N * d, 1.0, -1.0)
        t[-1] = 1.0
        return t
    return np.sin(i * 2 * np.pi / N)


def check(case):
    got = np.asarray(case["got"], dtype=np.float64)
    k = case["kind"]
    if k == "table":
        want = table(case["type"], case["bias"])
        err = np.abs(got - want).max()
        return None if err < 1e-5 else "table off by %g" % err
    if k == "sine":
        p = case["phase"]
        start = int(np.fmod(1 - abs(p), 1.0) * N) / N
        i = np.arange(len(got))
        want = np.sin(2 * np.pi * (case["freq"] * i / case["rate"] + start))
        err = np.abs(got - want).max()
        return None if err < 1e-3 else "sine off by %g" % err
    if k == "peak":
        spec = np.abs(np.fft.rfft(got))
        freqs = np.fft.rfftfreq(len(got), 1 / case["rate"])
        at = freqs[np.argmax(spec)]
        return None if abs(at - case["want"]) <= freqs[1] else "peak at %g" % at
    if k == "custom":
        cyc = np.asarray(case["cycle"], dtype=np.float64)
        x = np.arange(len(got)) * case["step"]
        want = np.interp(np.mod(x, len(cyc)), np.arange(len(cyc)), cyc)
        err = np.abs(got - want).max()
        return None if err < 1e-5 else "custom off by %g" % err
    return "unknown kind"


if __name__ == "__main__":
    run(check)
