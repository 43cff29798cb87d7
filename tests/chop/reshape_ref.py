#!/usr/bin/python3
"""Checks Resample, Stretch (also with intervals by channel), Warp, Trim and
Shift results against numpy.

Usage: reshape_ref.py FILE. FILE holds a JSON list of cases; each has
"kind", "what" (a label), the input samples "x" (hold extend rules on
both sides, so numpy.interp's clamping at the ends matches), its "start"
index and "rate", the operator's settings, and what the operator gave:
"got" (samples) and "gotstart" (start index). With "constarea" set,
Resample and Stretch multiply every sample by the source step
(n_in - 1) / (n_out - 1) (0 for one output sample) unless the counts are
equal, when the input is copied. Exits 1 when any case differs by more
than 1e-4, printing each one that does.
"""
import json
import sys

import numpy as np


def hold(x, index):
    """x read at (fractional) indices counted from its first sample,
    linear between samples, holding its end values outside them."""
    return np.interp(index, np.arange(len(x)), x)


def linear(c, x, pos):
    """x resampled at the positions pos; linearly, one value taken from
    several samples is the mean over a box of no width, which nothing
    weighs into: 0."""
    if c.get("interp", "linear") == "linear" and len(pos) == 1 and len(x) > 1:
        return np.zeros(1)
    return hold(x, pos)


def area(c, y, n_in):
    """y scaled to keep the area under the channel when asked."""
    n = len(y)
    if not c.get("constarea") or n == n_in:
        return y
    return y * ((n_in - 1) / (n - 1) if n > 1 else 0.0)


def resample(c):
    x = np.asarray(c["x"], dtype=float)
    rate, start = c["rate"], c["start"]
    n_in = len(x)
    d = (start + n_in - 1) / rate - start / rate
    if c["method"] == "time":
        out_start = start / rate * c["newrate"]
        n = int(d * c["newrate"] + 1.5)
    elif c["method"] == "index":
        out_start, n = start, n_in
    else:
        s, e = sorted((c["s"], c["e"]))
        out_start, n = s, int(e - s + 1.5)
    pos = np.arange(n) * ((n_in - 1) / (n - 1) if n > 1 else 0.0)
    if c["interp"] == "nearest":
        return out_start, area(c, x[np.floor(pos + 0.5).astype(int)], n_in)
    return out_start, area(c, linear(c, x, pos), n_in)


def stretch(c):
    x = np.asarray(c["x"], dtype=float)
    s, e = sorted((c["s"], c["e"]))
    n = max(int((e - s + 1) * c["scale"] + 0.5), 1)
    pos = np.arange(n) * ((len(x) - 1) / (n - 1) if n > 1 else 0.0)
    y = x[np.floor(pos + 0.5).astype(int)] if c.get("interp") == "nearest" else linear(c, x, pos)
    y = area(c, y, len(x))
    return s, y[::-1] if c.get("reverse") else y


def stretch_channels(c):
    """One channel c["chan"] of a stretch whose interval differs by channel:
    channel i covers [a_i, b_i], a_i = s_i, b_i = (e_i - s_i + 1) k_i + s_i - 1;
    the output runs from the smallest a to the largest b, and each channel
    reads its input over that whole range at r = n_in / (b_i - a_i) input
    samples per index beyond its own interval."""
    x = np.asarray(c["x"], dtype=float)
    first, n_in = c["start"], len(x)
    ends = []
    for s, e, k in c["intervals"]:
        s, e = sorted((s, e))
        ends.append((s, (e - s + 1) * k + s - 1))
    lo = min(a for a, _ in ends)
    hi = max(b for _, b in ends)
    total = max(int(hi - lo + 1), 1)
    a, b = ends[c["chan"]]
    r = n_in / (b - a)
    return lo, evaluate(x, -(a - lo) * r, n_in - 1 + (hi - b) * r, total)


def evaluate(x, start, end, n):
    """n values of x (hold rules) over the index range start..end: the range
    is end - start + 1 slots, cut into the parts left of, inside and right
    of the samples; each part gets its share of the n values (rounded with
    the error carried on) spread evenly over it, both ends included."""
    last = len(x) - 1
    if n == 1:
        return hold(x, [(start + end) / 2])
    scale = n / (end - start + 1)
    regions = []
    if start < 0:
        regions.append((start, min(end, -1)))
    if start <= last and end >= 0:
        regions.append((max(start, 0), min(end, last)))
    if end > last:
        regions.append((max(start, last + 1), end))
    out = np.zeros(n)
    carry = 0.0
    for a, b in regions:
        exact = (b - a + 1) * scale
        count = int(np.floor(exact + carry + 0.5))
        carry = exact + carry - count
        first = int(np.floor((a - start) * scale + 0.5))
        if count < 1:
            continue
        pos = [(a + b) / 2] if count == 1 else a + np.arange(count) * (b - a) / (count - 1)
        out[first:first + count] = hold(x, pos)[: n - first]
    return out


def warp(c):
    x = np.asarray(c["x"], dtype=float)
    w = np.asarray(c["w"], dtype=float)
    if c["method"] == "rate":
        p = np.concatenate([[0.0], np.cumsum(w)[:-1]])
    else:
        # Index values are positions in the node's units, read at the
        # output's rate (input 1's).
        p = w.copy()
        units = c.get("units", "seconds")
        if units == "seconds":
            p = p * c["rate"]
        elif units == "frames":
            p = (p - 1.0) / c["fps"] * c["rate"]
    if c.get("stretch"):
        lo, hi = p.min(), p.max()
        # Equal positions: the node maps them all to the input's start
        # rather than to the NaN of 0 x an infinite scale, which names no
        # sample of the input.
        scale = (len(x) - 1) / (hi - lo) if hi > lo else 0.0
        p = (p - lo) * scale + c["start"]
    # The warp's start in seconds, read as a position in the node's units.
    at = c["wstart"] / c["wrate"]
    units = c.get("units", "seconds")
    if units == "seconds":
        start = at * c["rate"]
    elif units == "frames":
        start = at / c["fps"] * c["rate"]
    else:
        start = at
    return start, hold(x, p - c["start"])


def trim(c):
    x = np.asarray(c["x"], dtype=float)
    start = c["start"]
    a, b = sorted((c["s"], c["e"]))
    if c["interior"]:
        # The interval's ends stay; what lies strictly between them goes.
        # Trim hands the interval to the clip's range copy, whose own rule
        # keeps the source up to the lower end and from the upper end on.
        return start, np.concatenate([x[: a - start + 1], x[b - start:]])
    return a, x[a - start: b - start + 1]


def shift(c):
    x = np.asarray(c["x"], dtype=float)
    k = np.arange(len(x))
    return c["newstart"], hold(x, k - c["scroll"])


KINDS = {"resample": resample, "stretch": stretch,
         "stretch_channels": stretch_channels, "warp": warp, "trim": trim,
         "shift": shift}


def main(path):
    failed = 0
    for c in json.load(open(path)):
        start, want = KINDS[c["kind"]](c)
        got = np.asarray(c["got"], dtype=float)
        ok = got.shape == want.shape and np.allclose(got, want, atol=1e-4, rtol=0)
        ok = ok and abs(c["gotstart"] - start) < 1e-4
        if not ok:
            failed = 1
            print("%s %s: start %s want %s\n got  %s\n want %s"
                  % (c["kind"], c["what"], c["gotstart"], start, got.tolist(), want.tolist()))
    return failed


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
