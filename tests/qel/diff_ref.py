#!/usr/bin/python3
"""Reference grid differences: numpy.gradient (edge order 1) for the new
method, numpy.diff with the last value repeated for the old one.

Input lines: "grid ROWS COLS COMP v v v ..." (row-major, COMP floats per
element). Output, per grid and method (new, old) and direction (u, v):
"diff METHOD DIR v v v ..." in the same layout, as float32 values.
"""
import sys

import numpy as np


def old_diff(a, axis):
    d = np.diff(a, axis=axis)
    last = np.take(d, [-1], axis=axis)
    return np.concatenate([d, last], axis=axis)


def main(src, dst):
    out = []
    for line in open(src):
        w = line.split()
        if not w or w[0] != "grid":
            continue
        rows, cols, comp = int(w[1]), int(w[2]), int(w[3])
        a = np.array([float(x) for x in w[4:]], dtype=np.float32).reshape(rows, cols, comp)
        for method in ("new", "old"):
            for direction, axis in (("u", 1), ("v", 0)):
                if method == "new":
                    d = np.gradient(a, axis=axis, edge_order=1)
                else:
                    d = old_diff(a, axis)
                d = d.astype(np.float32)
                out.append("diff %s %s %s" % (method, direction,
                                              " ".join(repr(float(x)) for x in d.ravel())))
    with open(dst, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
