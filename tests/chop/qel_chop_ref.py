#!/usr/bin/python3
"""Independent reference for channel operators that run QEL programs.

Reads a JSON list of cases written by CHOP_QelTest.cpp: each names its
kind, the input clips (start index and rows of samples) and the program's
parameters, and what the operator gave ("got"). The expected channel is
computed here with numpy from the meaning of the channel globals and input
functions, and compared. Exit status 1 with a message on the first
mismatch."""
import json
import sys

import numpy as np


def close(case, got, want, tol=1e-5):
    got = np.asarray(got, dtype=np.float64)
    want = np.asarray(want, dtype=np.float64)
    if got.shape != want.shape:
        sys.exit(f"{case['what']}: length {got.shape} != {want.shape}")
    bad = np.nonzero(~np.isclose(got, want, atol=tol, rtol=1e-6))[0]
    if len(bad):
        i = bad[0]
        sys.exit(f"{case['what']}: sample {i}: got {got[i]} want {want[i]}")


def indices(case):
    """The sample indices of the output: the copied input's range."""
    n = len(case["in"][0])
    return case["start"] + np.arange(n)


def gain(case):
    x = np.asarray(case["in"][case["track"]], dtype=np.float32)
    return x * np.float32(case["gain"])


def index(case):
    return indices(case).astype(np.float64)


def chinput(case):
    # The other input's channel at the output's index plus the shift, on the
    # other clip's own timeline; past its ends the end values hold.
    other = case["other"]
    data = np.asarray(other["in"][case["channel"]], dtype=np.float64)
    x = indices(case) + case["shift"] - other["start"]
    return np.interp(x, np.arange(len(data)), data)


def globals_(case):
    n = len(case["in"][0])
    s = case["start"]
    e = s + n - 1
    nc = len(case["in"])
    t = case["track"] * n + s + e + nc
    return np.full(n, float(t) + case["rate"])


KINDS = {"gain": gain, "index": index, "chinput": chinput, "globals": globals_}


def main():
    with open(sys.argv[1]) as f:
        cases = json.load(f)
    for case in cases:
        close(case, case["got"], KINDS[case["kind"]](case))
    print(f"{len(cases)} cases match")


if __name__ == "__main__":
    main()
