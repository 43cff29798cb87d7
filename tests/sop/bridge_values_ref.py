#!/usr/bin/python3
"""Point values on the Gordon bridge between two straight lines, written
from the description with numpy and scipy.

The lines run along x from 0 to 1 (n points each, vertex i at x = i/(n-1)),
the first at y = 0, the second at y = d, both at z = 0. A straight line has
no normal, so every cross-section leaves and arrives with zero rates: it is
the cubic through (0, 0, 1, 1) of the two rows, for the position as for the
values (Hermite with vanishing end slopes, h(t) = 3t^2 - 2t^3), so the
cross-section at a station reaches y = d h(t).

The Gordon surface is the skin through the lines (linear across them),
plus the skin through the cross-sections (linear along x between the
stations, the lines being of order 2), minus the tensor surface through the
crossings (linear both ways):

  S(x, t) = A(x)(1 - t) + B(x) t + PA(x) + (PB(x) - PA(x)) h(t)
            - (PA(x)(1 - t) + PB(x) t)

with A, B the lines' values (linear between their vertices) and PA, PB the
same values sampled at the stations x = j/sections and linear between them.

Input lines: "d value", "sections n", "a v0 v1 ..." and "b v0 v1 ..." per
value component (in order, the same count), then "sample x y" lines. Output
per sample: "value c0 c1 ..." (one per component).
"""
import sys

import numpy as np
from scipy.optimize import brentq


def h(t):
    return 3 * t * t - 2 * t ** 3


def main():
    d = None
    sections = None
    a, b, samples = [], [], []
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        if w[0] == "d":
            d = float(w[1])
        elif w[0] == "sections":
            sections = int(w[1])
        elif w[0] == "a":
            a.append(np.array([float(x) for x in w[1:]]))
        elif w[0] == "b":
            b.append(np.array([float(x) for x in w[1:]]))
        elif w[0] == "sample":
            samples.append((float(w[1]), float(w[2])))
    stations = np.linspace(0.0, 1.0, sections + 1)
    out = open(sys.argv[2], "w")
    for x, y in samples:
        # The parameter across: y = d h(t), h rising from 0 to 1.
        r = min(max(y / d, 0.0), 1.0)
        t = 0.0 if r <= 0 else 1.0 if r >= 1 else brentq(lambda s: h(s) - r, 0.0, 1.0,
                                                          xtol=1e-14)
        vals = []
        for va, vb in zip(a, b):
            vx = np.linspace(0.0, 1.0, len(va))
            A = np.interp(x, vx, va)
            B = np.interp(x, vx, vb)
            PA = np.interp(x, stations, np.interp(stations, vx, va))
            PB = np.interp(x, stations, np.interp(stations, vx, vb))
            s = A * (1 - t) + B * t + PA + (PB - PA) * h(t) - (PA * (1 - t) + PB * t)
            vals.append(s)
        out.write("value " + " ".join("%.9g" % v for v in vals) + "\n")


if __name__ == "__main__":
    main()
