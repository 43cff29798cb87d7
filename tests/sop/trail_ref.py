#!/usr/bin/python3
"""Reference of the trail operator's project test, from its description.

Input lines:
  points X Y Z X Y Z ...     the input's points before the translation
  frame T0 FPS INC LENGTH VELSCALE
The input is translated by (3 t, 0, 0) at time t seconds. For each frame it
prints
  trail T0 J X Y Z X Y Z ...   polygon J of "Connect as Polygons": point J's
                               positions at t0 - (length - 1) step, ...,
                               t0 (oldest to newest), step = inc / fps
  vel T0 I VX VY VZ            the velocity of point I: its position at t0
                               minus that of point (I mod m) at t0 - step,
                               times velscale / step
"""
import sys

import numpy as np


def tx(t):
    return np.array([3.0 * t, 0.0, 0.0])


points = None
for line in open(sys.argv[1]):
    w = line.split()
    if not w:
        continue
    if w[0] == "points":
        points = np.array([float(v) for v in w[1:]]).reshape(-1, 3)
        continue
    t0, fps, inc, length, velscale = (float(w[1]), float(w[2]), float(w[3]),
                                      int(w[4]), float(w[5]))
    step = inc / fps
    times = [t0 - k * step for k in range(length - 1, -1, -1)]
    for j, p in enumerate(points):
        seq = [p + tx(t) for t in times]
        print("trail", w[1], j, " ".join("%.7g" % v for q in seq for v in q))
    now = points + tx(t0)
    before = points + tx(t0 - step)
    m = len(before)
    for i, p in enumerate(now):
        v = (p - before[i % m]) * velscale / step
        print("vel", w[1], i, " ".join("%.7g" % c for c in v))
