#!/usr/bin/python3
"""The left turn of a pairwise alignment with scipy's Rotation: Q carries the
left frame (la, lb, la x lb) onto the right frame; its x, y, z angles (x
applied first) scaled by the bias give the left turn.

Input lines "la x y z", "lb ...", "ra ...", "rb ...", "bias b". Output one
line "rot m00 m01 ... m22": the turn for row vectors (p' = p M), which is
the transpose of scipy's matrix for column vectors.
"""
import sys
import numpy as np
from scipy.spatial.transform import Rotation


def frame(a, b):
    a = a / np.linalg.norm(a)
    b = b / np.linalg.norm(b)
    c = np.cross(a, b)
    c = c / np.linalg.norm(c)
    return np.array([a, b, c])


def main():
    v = {}
    for line in open(sys.argv[1]):
        w = line.split()
        if w:
            v[w[0]] = np.array([float(x) for x in w[1:]])
    fl = frame(v["la"], v["lb"])
    fr = frame(v["ra"], v["rb"])
    q_row = fl.T @ fr  # la (as a row) times this gives ra
    angles = Rotation.from_matrix(q_row.T).as_euler("xyz")
    turn = Rotation.from_euler("xyz", v["bias"][0] * angles).as_matrix().T
    with open(sys.argv[2], "w") as out:
        out.write("rot " + " ".join("%.9g" % x for x in turn.ravel()) + "\n")


if __name__ == "__main__":
    main()
