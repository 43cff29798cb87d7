#!/usr/bin/python3
"""Checks the Lag operator against scipy.signal.lfilter.

Usage: lag_ref.py FILE. Each line: "T|x...|out...": with no overshoot and
equal lags of T samples the output is the one-pole filter
lfilter([k], [1, k - 1]) with k = 1 - 10^(-1/T), started at rest on the
first input sample. Exits 1 when an output differs by more than 1e-5.
"""
import sys

import numpy as np
from scipy.signal import lfilter, lfilter_zi


def main(path):
    for line in open(path):
        if not line.strip():
            continue
        t, xs, outs = line.split("|")
        k = 1.0 - 10.0 ** (-1.0 / float(t))
        x = np.array(xs.split(), dtype=float)
        got = np.array(outs.split(), dtype=float)
        b, a = [k], [1.0, k - 1.0]
        want, _ = lfilter(b, a, x, zi=lfilter_zi(b, a) * x[0])
        err = np.max(np.abs(got - want))
        if got.shape != want.shape or err > 1e-5:
            print(f"T {t}: off by {err}")
            sys.exit(1)


if __name__ == "__main__":
    main(sys.argv[1])
