#!/usr/bin/python3
"""Reference for the shape-preserving open skin.

Input file: a line "count cols", then count * cols lines "x y z [a ...]"
(section i, control vertex j, row-major; any values after x y z are point
attribute components, interpolated like the position). Output: the section
parameters (chord length of every CV column over x y z, normalised to 0..1,
averaged over the columns), then for every column the count + 2 control
rows of scipy's natural cubic interpolating spline through that column's
values at those parameters.
"""
import sys

import numpy as np
from scipy.interpolate import make_interp_spline


def main(path):
    with open(path) as f:
        count, cols = (int(v) for v in f.readline().split())
        rows = [[float(v) for v in f.readline().split()]
                for _ in range(count * cols)]
        pts = np.array(rows).reshape(count, cols, len(rows[0]))
    params = np.zeros(count)
    for j in range(cols):
        steps = np.linalg.norm(np.diff(pts[:, j, :3], axis=0), axis=1)
        acc = np.concatenate([[0.0], np.cumsum(steps)])
        params += acc / acc[-1]
    params /= cols
    print(" ".join("%.9g" % p for p in params))
    for j in range(cols):
        spl = make_interp_spline(params, pts[:, j, :], k=3, bc_type="natural")
        for row in spl.c:
            print(" ".join("%.9g" % v for v in row))


if __name__ == "__main__":
    main(sys.argv[1])
