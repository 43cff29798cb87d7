#!/usr/bin/python3
"""Reference for breakpoint insertion: a B-spline curve evaluated by scipy.

Input file: a line "order ncv nsamples", a line of the knots (ncv + order
values), ncv lines "x y z", then nsamples parameters one per line. Output:
one line "x y z" per parameter.
"""
import sys

import numpy as np
from scipy.interpolate import BSpline


def main(path):
    with open(path) as f:
        order, ncv, ns = (int(v) for v in f.readline().split())
        knots = np.array([float(v) for v in f.readline().split()])
        cvs = np.array([[float(v) for v in f.readline().split()] for _ in range(ncv)])
        params = [float(f.readline()) for _ in range(ns)]
    spl = BSpline(knots, cvs, order - 1)
    for t in params:
        print("%.9g %.9g %.9g" % tuple(spl(t)))


if __name__ == "__main__":
    main(sys.argv[1])
