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
  {"kind": "walk", "pitch": [...], "inrate", "rate", "freq", "octave",
   "type", "smooth", "got": [...]}
      a whole cook of one pitch channel (start 0) on a built-in table,
      stepped sample by sample as the generator is described: the pitch
      buffer (entry 0 repeating entry 1, then the input samples 0 .. b),
      the pitch read with or without smoothing, the increment
      2^(p / octave) x freq x 4096 / rate, the pulse flag, within 1e-4.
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


def walk(case, length):
    kind = case["type"]
    tab = table(kind, 0.0) if kind != 5 else None
    rate, inrate = case["rate"], case["inrate"]
    src = case["pitch"]
    b = int((length - 1) / rate * inrate)
    # The input channel read at indices 0 .. b, holding its last value.
    pitch = [0.0] + [src[min(i, len(src) - 1)] for i in range(b + 1)]
    pitch[0] = pitch[1]
    r = inrate / rate
    step = case["freq"] * N / rate
    acc, flag = 0.0, 1
    out = np.zeros(length)
    for j in range(length):
        x = acc % N if acc > N else acc
        if kind == 5:
            value = 1.0 if flag > 0 else 0.0
        else:
            if kind in (3, 4):
                x = np.floor(x)
            i0 = int(x) % N
            f = x - int(x)
            value = (1 - f) * tab[i0] + f * tab[(i0 + 1) % N]
        pos = j * r
        if case["smooth"]:
            k0 = int(pos)
            p = (1 - (pos - k0)) * pitch[k0] + (pos - k0) * pitch[int(pos + 1)]
        else:
            p = pitch[int(np.floor(pos)) + 1]
        # Units per Octave is a float parameter.
        inc = 2.0 ** min(p / float(np.float32(case["octave"])), 40) * step
        acc += inc
        if inc >= N:
            flag = 0 if flag else 1
        elif flag:
            flag = 0
        elif acc + 1 >= N:
            flag = 1
        acc = np.fmod(acc, N)
        out[j] = value
    return out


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
    if k == "walk":
        want = walk(case, len(got))
        err = np.abs(got - want).max()
        return None if err < 1e-4 else "walk off by %g at %d" % (err, int(np.argmax(np.abs(got - want))))
    return "unknown kind"


if __name__ == "__main__":
    run(check)
