#!/usr/bin/python3
"""Reference for the Count operator's counters, written from its rules.

Reads a JSON list of cases: "what", "in" (the channel's samples), "reset"
and "amount" (the first channels of the reset and step inputs at the same
samples, or null), "rate" (samples a second), "fps", "units" ("frames",
"samples" or "seconds"), the parameters "threshold", "threshup",
"threshdown", "retrigger", "triggeron" (0 rising, 1 falling), "output"
(0 off, 1 loop, 2 clamp, 3 loop min clamp max, 4 clamp min loop max),
"limitmin", "limitmax", "offon", "on", "onoff", "off" (action codes 0 to
5), and "got" (the operator's output). Parameters are stored as 32-bit
floats, so they are compared as such. Exit status 0 when every case
matches within 1e-4.
"""
import json
import math
import sys

import numpy as np


def f32(x):
    return float(np.float32(x))


def sample_index(value, units, rate, fps):
    # A time in the node's units as a sample index at the output rate.
    if units == "frames":
        return (value - 1.0) / fps * rate
    if units == "samples":
        return value
    return value * rate


def count(case):
    x = [f32(v) for v in case["in"]]
    up = f32(case["threshup"])
    down = up if case["threshold"] else f32(case["threshdown"])
    rate, fps, units = case["rate"], case["fps"], case["units"]
    delay = int(sample_index(f32(case["retrigger"]), units, rate, fps) -
                sample_index(0.0, units, rate, fps))
    lo, hi = f32(case["limitmin"]), f32(case["limitmax"])
    rng = hi - lo + 1
    step = {"frames": fps / rate, "samples": 1.0}.get(units, 1.0 / rate)
    falling = case["triggeron"] == 1
    prev = x[0] if x else 0.0
    n, state, since = 0.0, 2, -1
    out = []

    def act(code, amount):
        return {0: n, 1: n + amount, 2: n - amount, 3: n + step, 4: n - step,
                5: 0.0}[code]

    for k, v in enumerate(x):
        amount = case["amount"][k] if case["amount"] is not None else 1.0
        if falling:
            trig = v <= up and prev > up
        else:
            trig = v > up and prev <= up
        if trig:
            if since == -1 or since >= delay:
                n = act(case["offon"], amount)
                since = 0
                state = 1
        else:
            if falling:
                rel = v > down and prev <= down
            else:
                rel = v <= down and prev > down
            if state != 0 and rel:
                n = act(case["onoff"], amount)
                state = 0
            else:
                n = act(case["on"] if state != 0 else case["off"], amount)
        mode = case["output"]
        if mode == 1:
            if n < lo:
                n += rng
                n = min(n, hi)
            elif n > hi:
                n -= rng
                n = max(n, lo)
        elif mode == 2:
            if n < lo:
                n = lo
            elif n > hi:
                n = hi
        elif mode == 3:
            if n < lo:
                n = min(n + rng, hi)
            elif n > hi:
                n = hi
        elif mode == 4:
            if n < lo:
                n = lo
            elif n > hi:
                n = max(n - rng, lo)
        if case["reset"] is not None and case["reset"][k] > 0:
            n = 0.0
        if since != -1:
            since += 1
        out.append(n)
        prev = v
    return out


def main():
    cases = json.load(open(sys.argv[1]))
    bad = 0
    for case in cases:
        want = count(case)
        got = case["got"]
        if len(got) != len(want) or any(
                not math.isclose(a, b, rel_tol=1e-4, abs_tol=1e-4)
                for a, b in zip(got, want)):
            bad += 1
            print("mismatch:", case["what"], "want", want[:16], "got", got[:16])
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
