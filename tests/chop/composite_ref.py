#!/usr/bin/python3
"""Reference for the Composite operator's envelope compositing.

Input lines "head|first|second":
  env RATE S1 START PEAK RELEASE END AMP RISE FALL HOLD | base ; over | output
base is input 0 over the output's samples (from sample 0), over is input 1
from output sample S1 on. The weight at sample x: 0 before START; from
START to PEAK (excluded) AMP x rise((x - START)/(PEAK - START)); AMP up to
RELEASE (excluded); from RELEASE to END (both included)
AMP x fall((x - RELEASE)/(END - RELEASE + 1)) falling (1 - shape); 0 after.
Shapes: 0 linear x, 3 ease in ease out (sin((2x - 1) pi/2) + 1)/2.
The result (1 - w (1 - HOLD)) a + w b. Exit status 0 when every line holds.
"""
import math
import sys

import numpy as np


def shape(kind, x):
    if kind == 0:
        return x
    return (math.sin((2 * x - 1) * math.pi / 2) + 1) / 2


def weight(x, t, amp, rise, fall):
    s, p, r, e = sorted(t)
    if x < s or x > e:
        return 0.0
    if x < p:
        return amp * shape(rise, (x - s) / (p - s))
    if x < r:
        return amp
    return amp * (1 - shape(fall, (x - r) / (e - r + 1)))


def main(path):
    bad = 0
    for line in open(path):
        if not line.strip():
            continue
        head, first, second = line.rstrip("\n").split("|")
        w = [float(v) for v in head.split()[1:]]
        s1, t, amp, rise, fall, hold = int(w[1]), w[2:6], w[6], int(w[7]), int(w[8]), w[9]
        base, over = [np.array([float(v) for v in p.split()]) for p in first.split(";")]
        got = np.array([float(v) for v in second.split()])
        want = base.copy()
        for k, b in enumerate(over):
            x = s1 + k
            if 0 <= x < len(want):
                wt = weight(x, t, amp, rise, fall)
                want[x] = (1 - wt * (1 - hold)) * base[x] + wt * b
        if len(got) != len(want) or not np.allclose(got, want, atol=1e-4):
            bad += 1
            print("%s: got %s want %s" % (head, got, want))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
