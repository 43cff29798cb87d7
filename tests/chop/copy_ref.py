#!/usr/bin/python3
"""Reference for the Copy operator.

Input lines "head|first|second" (the fixture's reference lines):
  convolve | template ; copy | output   (numpy.convolve)
  stamp THRESHOLD | template ; copy | output
A stamp adds the copy at every sample above the threshold whose
predecessor is not (the first sample counts), over a length of
len(template) + len(copy) - 1; the output must equal the first
len(output) samples of that. Exit status 0 when every line holds.
"""
import sys

import numpy as np


def main(path):
    bad = 0
    for line in open(path):
        if not line.strip():
            continue
        head, first, second = line.rstrip("\n").split("|")
        words = head.split()
        tmpl, copy = [np.array([float(x) for x in part.split()]) for part in first.split(";")]
        got = np.array([float(x) for x in second.split()])
        if words[0] == "convolve":
            want = np.convolve(tmpl, copy)
        else:
            thr = float(words[1])
            want = np.zeros(len(tmpl) + len(copy) - 1)
            above = tmpl > thr
            for i in np.nonzero(above & ~np.concatenate([[False], above[:-1]]))[0]:
                want[i:i + len(copy)] += copy
            want = want[:len(got)]
        if len(want) != len(got) or not np.allclose(got, want, atol=1e-4):
            bad += 1
            print("%s: got %s, want %s" % (head, got[:40], want[:40]))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
