#!/usr/bin/python3
"""Reference values for the display cache attribute tests.

Usage: cache_attrib_ref.py FILE

FILE starts with a header line naming the evaluation:

  grid ROWS COLS WRAPU WRAPV K
      ROWS * COLS lines of K control values (row-major, a row runs along u),
      then query lines "u v". The value at (u, v) is the bilinear
      interpolation of the control grid over the real domain
      u in [0, COLS - 1 + WRAPU], v in [0, ROWS - 1 + WRAPV]; a wrapped
      direction closes back onto its first row or column.

  bezier ORDER N K
      N lines of K control values of a piecewise Bezier curve whose spans
      share end points (N = spans * (ORDER - 1) + 1), then query lines "t"
      with t in [0, spans]; span s covers [s, s + 1].

Prints K values per query line.
"""
import sys

import numpy as np
from scipy.interpolate import RegularGridInterpolator
from scipy.special import comb


def grid(header, lines):
    rows, cols, wrap_u, wrap_v, k = (int(x) for x in header[1:])
    ctl = np.array([[float(x) for x in lines[i].split()] for i in range(rows * cols)])
    ctl = ctl.reshape(rows, cols, k)
    if wrap_u:
        ctl = np.concatenate([ctl, ctl[:, :1, :]], axis=1)
    if wrap_v:
        ctl = np.concatenate([ctl, ctl[:1, :, :]], axis=0)
    vs = np.arange(ctl.shape[0], dtype=float)
    us = np.arange(ctl.shape[1], dtype=float)
    f = RegularGridInterpolator((vs, us), ctl, method="linear")
    queries = [line.split() for line in lines[rows * cols:] if line.strip()]
    pts = np.array([[float(v), float(u)] for u, v in queries])
    return f(pts)


def bezier(header, lines):
    order, n, k = (int(x) for x in header[1:])
    ctl = np.array([[float(x) for x in lines[i].split()] for i in range(n)])
    deg = order - 1
    spans = (n - 1) // deg
    out = []
    for line in lines[n:]:
        if not line.strip():
            continue
        t = float(line)
        s = min(int(np.floor(t)), spans - 1)
        x = t - s
        seg = ctl[s * deg:s * deg + order]
        w = np.array([comb(deg, i) * x**i * (1 - x)**(deg - i) for i in range(order)])
        out.append(w @ seg)
    return np.array(out)


def main():
    with open(sys.argv[1]) as f:
        lines = f.read().splitlines()
    header = lines[0].split()
    body = lines[1:]
    vals = grid(header, body) if header[0] == "grid" else bezier(header, body)
    for row in vals:
        print(" ".join("%.9g" % v for v in row))


if __name__ == "__main__":
    main()
