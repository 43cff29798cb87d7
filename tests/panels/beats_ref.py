#!/usr/bin/python3
"""A transcription of the time line's bar and beat lines, from the rule alone.

Beats per second = bpm / 60; nothing is drawn within +-1e-5. A bar is 4
beats, 4 / bps seconds. The bar phase p = (beat position - phase) / bps -
(beat time - range start), reduced modulo the bar into [0, bar). Bar k
(k = 0 .. 999) lies k * bar - p seconds after the start; the loop stops at
the first bar line right of the rectangle; a bar line inside it is drawn.
Then its three beat lines at a quarter, half and three quarters of the bar
are drawn each when right of the left edge, the loop stopping at the first
beat line beyond the right edge. A time t is at x = left + (t - start) *
width / (end - start); a line is drawn in the pixel column that x falls in.

Reads scenes "bpm position phase beattime start end left width", one a
line, and prints for each "bars <n> x.. beats <n> x..".
"""
import math
import sys

import numpy as np


def lines(bpm, pos, phase, bt, start, end, left, width):
    f = np.float32
    bpm, pos, phase, bt, start, end = (float(f(v)) for v in (bpm, pos, phase, bt, start, end))
    right = left + width - 1
    bars, beats = [], []
    rng = float(f(end) - f(start))  # the range in single precision
    bps = float(f(bpm) / f(60.0))
    if not rng >= 1e-5 or abs(bps) <= 1e-5:
        return bars, beats
    bar = 4.0 / bps
    p = (pos - phase) / bps - (bt - start)
    p = math.fmod(p, bar)
    if p < 0:
        p += bar

    def column(t):
        return math.floor(left + (t - start) * width / rng)

    for k in range(1000):
        t = k * bar - p
        bx = column(start + t)
        if bx > right:
            break
        if bx >= left:
            bars.append(bx)
        stop = False
        for q in (1, 2, 3):
            qx = column(start + t + q * bar / 4)
            if qx > right:
                stop = True
                break
            if qx > left:
                beats.append(qx)
        if stop:
            break
    return bars, beats


for line in sys.stdin:
    v = line.split()
    if len(v) != 8:
        continue
    bars, beats = lines(*(float(x) for x in v[:6]), int(v[6]), int(v[7]))
    print("bars %d %s beats %d %s" % (len(bars), " ".join(map(str, bars)),
                                     len(beats), " ".join(map(str, beats))))
