#!/usr/bin/python3
"""Particles of the particle operator's project test, from the stepping
rules (float32 throughout, as the stepper keeps its state):

  stdin: one line "rate0 rate1 gy dt", then one line per cook time
  ("cook t"), then the source points ("pt x y z"), in order.

The birth rate runs linearly from rate0 at time 0 to rate1 at time 1 (a
keyed channel); the simulation restarts at the first cook time and steps
from there while its time is at most the cook time plus half a step. A
step first moves every particle (Euler, external force (0, gy, 0), mass
1, no drag: v += g dt, p += v dt), then adds rate * dt to the birth
accumulator and bears one particle per whole unit above one half, taking
the source points in order and wrapping. Jitter is off, so a newborn does
not move in its birth step.

Prints, after each cook, the particle count and then x y z of every
particle in birth order.
"""
import sys

import numpy as np

f32 = np.float32


def main():
    lines = [l.split() for l in sys.stdin.read().splitlines() if l.strip()]
    rate0, rate1, gy, dt = (f32(float(x)) for x in lines[0])
    cooks = [f32(float(l[1])) for l in lines[1:] if l[0] == "cook"]
    pts = [np.array([float(v) for v in l[1:4]], dtype=f32) for l in lines[1:] if l[0] == "pt"]
    parts = []  # [position, velocity]
    acc = f32(0)
    index = 0
    cur = None
    half = f32(dt * f32(0.5))
    for t in cooks:
        if cur is None:
            cur = t
        if t < cur:
            cur = t
        while cur <= f32(t + half):
            for p in parts:
                p[1] = (p[1] + np.array([0, gy * dt, 0], dtype=f32)).astype(f32)
                p[0] = (p[0] + p[1] * dt).astype(f32)
            s = min(max(float(cur), 0.0), 1.0)
            rate = f32(float(rate0) + (float(rate1) - float(rate0)) * s)
            acc = f32(acc + f32(rate * dt))
            while acc > f32(0.5):
                if index >= len(pts):
                    index = 0
                parts.append([pts[index].copy(), np.zeros(3, dtype=f32)])
                index += 1
                acc = f32(acc - f32(1.0))
            cur = f32(cur + dt)
        print(len(parts))
        for p in parts:
            print("%.7g %.7g %.7g" % tuple(float(v) for v in p[0]))


if __name__ == "__main__":
    main()
