#!/usr/bin/python3
# The superquadric glyph in Barr's signed-power form: a ring in XY of 30
# points (the last repeating the first), then the XZ and YZ profiles, each
# a half profile of 15 points from the top down one side and back up the
# other. Arguments: the XY and Z exponents. Prints one "x y z" a point, the
# three lines in order.
import sys

import numpy as np

exy, ez = float(sys.argv[1]), float(sys.argv[2])


def p(u, e):
    return np.sign(u) * np.abs(u) ** e


a = -np.pi + np.arange(30) * 2 * np.pi / 29
ring = np.stack([p(np.cos(a), exy), p(np.sin(a), exy), np.zeros(30)], axis=1)
b = np.pi / 2 + np.arange(15) * np.pi / 14
hx, hz = p(np.cos(b), ez), p(np.sin(b), ez)
xz = np.concatenate([np.stack([hx, np.zeros(15), hz], 1),
                     np.stack([-hx[::-1], np.zeros(15), hz[::-1]], 1)])
yz = np.concatenate([np.stack([np.zeros(15), -hx, hz], 1),
                     np.stack([np.zeros(15), hx[::-1], hz[::-1]], 1)])
for q in np.concatenate([ring, xz, yz]):
    print("%.9g %.9g %.9g" % tuple(q))
