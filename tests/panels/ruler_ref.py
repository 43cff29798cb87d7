#!/usr/bin/python3
"""A transcription of the time line ruler's step rule: for a range below
1 second the major step is a quarter of the range with 4 minor divisions;
otherwise, from the unit 1 second, the multipliers 1, 2, 5, 10, 15, 20 and
30 are tried in order and the first step (unit times multiplier) that the
range holds at most 5 whole times is taken, with 6, 6, 5, 5, 3, 5 or 6
minor divisions; when none fits the unit is multiplied by 60 and the
multipliers are tried again.

Reads ranges (one a line, as 32-bit floats print) and prints for each
"range step divisions"."""
import math
import sys

import numpy as np

MULTIPLIERS = [1, 2, 5, 10, 15, 20, 30]
DIVISIONS = [6, 6, 5, 5, 3, 5, 6]


def step(rng):
    if rng < 1.0:
        return np.float32(rng) / np.float32(4), 4
    unit = 1.0
    while True:
        for m, d in zip(MULTIPLIERS, DIVISIONS):
            s = unit * m
            if math.floor(rng / s) <= 5:
                return s, d
        unit *= 60.0


for line in sys.stdin:
    if line.strip():
        r = float(np.float32(float(line)))
        s, d = step(r)
        print("%.9g %.9g %d" % (r, float(np.float32(s)), d))
