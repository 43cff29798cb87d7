#!/usr/bin/python3
"""Reference for the fused point program of the QEL fusion tests, one
element at a time in single precision (the dot product's products and sums
in double, rounded once):

    d = P.k; if 0 < d: P += (N*d)*s  else: P -= N*s

with k = (0.3, 0.5, 0.7) and s = 0.25 as floats.

    fuse_ref.py INFILE OUTFILE
INFILE has one element per line: "<mask> <P x y z> <N x y z>", the values
as hexadecimal bit patterns; OUTFILE gets the element's new P the same way
(an inactive element, mask not 0, keeps its P).
"""
import sys

import numpy as np

F32 = np.float32


def word(h):
    return np.array([int(h, 16)], dtype=np.uint32).view(np.float32)[0]


def hexword(f):
    return "%08x" % np.array([f], dtype=np.float32).view(np.uint32)[0]


def main():
    k = [F32(0.3), F32(0.5), F32(0.7)]
    s = F32(0.25)
    out = []
    with np.errstate(all="ignore"):
        for line in open(sys.argv[1]):
            w = line.split()
            if not w:
                continue
            mask = int(w[0])
            p = [word(x) for x in w[1:4]]
            n = [word(x) for x in w[4:7]]
            if mask == 0:
                d = F32(np.float64(p[0]) * np.float64(k[0]) + np.float64(p[1]) * np.float64(k[1])
                        + np.float64(p[2]) * np.float64(k[2]))
                if F32(0) < d:
                    p = [p[j] + (n[j] * d) * s for j in range(3)]
                else:
                    p = [p[j] - n[j] * s for j in range(3)]
            out.append(" ".join(hexword(F32(x)) for x in p))
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(out) + "\n")


main()
