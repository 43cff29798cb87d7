#!/usr/bin/python3
"""Reference for the Area operator's integrals, from numpy.cumsum.

Reads a JSON list of cases: "in" (the input samples at the output's
indices), "reset" (the reset channel per sample, or null), "order" (0 to
2), "constants" (three), "scale" (the node's units per sample), "s" and "e"
(the interval's clip indices) and "got" (the operator's output). Each pass
p integrates the previous pass's output (the input for pass 0) over the
interval: sample i holds the running value before sample i's
contribution, the running value starts at constant p and returns to it
after every sample whose reset value is above 0; samples before the
interval hold constant p and samples after it the final running value.
Exit status 0 when every case matches within 1e-5 relative.
"""
import json
import sys

import numpy as np


def integrate(x, reset, c, scale, s, e):
    n = len(x)
    out = np.empty(n)
    out[:max(s, 0)] = c
    lo, hi = max(s, 0), min(e, n - 1)
    if hi < lo:
        out[lo:] = c
        return out
    d = np.asarray(x[lo:hi + 1], dtype=np.float64) * scale
    r = np.zeros(len(d), dtype=bool) if reset is None else np.asarray(reset[lo:hi + 1]) > 0
    csum = np.concatenate(([0.0], np.cumsum(d)))
    idx = np.arange(len(d))
    last = np.maximum.accumulate(np.where(r, idx, -1))
    # The running value after each sample: c plus the contributions since
    # the last reset at or before it.
    after = c + csum[1:] - csum[last + 1]
    after[r] = c
    out[lo:hi + 1] = np.concatenate(([c], after[:-1]))
    out[hi + 1:] = after[-1]
    return out


def main():
    cases = json.load(open(sys.argv[1]))
    bad = 0
    for case in cases:
        x = np.asarray(case["in"], dtype=np.float64)
        for p in range(case["order"] + 1):
            x = integrate(x, case["reset"], case["constants"][p], case["scale"],
                          case["s"], case["e"])
        got = np.asarray(case["got"], dtype=np.float64)
        if got.shape != x.shape or not np.allclose(got, x, rtol=1e-5, atol=1e-5):
            bad += 1
            print("mismatch:", case.get("what"), "want", x[:12].tolist(),
                  "got", got[:12].tolist())
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
