#!/usr/bin/python3
"""Reference for the partial transform of an object view, transcribed with
numpy and SciPy: for each input line "order letter mask" prints the 16
entries of the matrix that the steps give, starting from the identity.

Row vectors: a point p is carried by p @ M, so a step multiplies the matrix
on the right. The step strings put the rotation between the pivot moves:
trs TpRPS, tsr TSpRP, rts pRPTS, rst pRPST, str STpRP, srt SpRPT. Steps
before the letter apply with mask bit 1, the letter's own with bit 2, the
steps after it with bit 4."""
import sys
import numpy as np
from scipy.spatial.transform import Rotation

T = (1.5, -2.0, 0.25)
R = (0.3, -0.7, 1.1)
S = (2.0, 0.5, 3.0)
P = (0.4, 1.2, -0.8)
ROT_ORDER = "yzx"  # rotation order code 3
STEPS = ["TpRPS", "TSpRP", "pRPTS", "pRPST", "STpRP", "SpRPT"]


def translate(t):
    m = np.eye(4)
    m[3, :3] = t
    return m


def scale(s):
    return np.diag([s[0], s[1], s[2], 1.0])


def rotate(angles):
    m = np.eye(4)
    for axis in ROT_ORDER:  # the first letter turns first
        a = angles["xyz".index(axis)]
        turn = Rotation.from_euler(axis, a).as_matrix().T  # row vectors
        step = np.eye(4)
        step[:3, :3] = turn
        m = m @ step
    return m


STEP = {
    "T": translate(T),
    "S": scale(S),
    "R": rotate(R),
    "p": translate(tuple(-c for c in P)),
    "P": translate(P),
}

with open(sys.argv[1]) as f, open(sys.argv[2], "w") as out:
    for line in f:
        if not line.strip():
            continue
        order, letter, mask = line.split()
        order, mask = int(order), int(mask)
        m = np.eye(4)
        part = 1
        for c in STEPS[order]:
            if c == letter:
                part = 2
            if mask & part:
                m = m @ STEP[c]
            if part == 2:
                part = 4
        out.write(" ".join("%.9g" % v for v in m.flatten()) + "\n")
