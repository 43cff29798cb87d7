#!/usr/bin/python3
"""References of the object editor's view tests, computed with numpy, SciPy
and the standard library rather than from the viewer's own code.

corners: the eight corners (+-0.5) of a unit box seen by a 200 x 150
  perspective pane whose view turns world points w into view space as
  (w @ R) - t, R the row-vector form (the transpose) of the rotation
  Rotation.from_euler("xyz", (-15, 25, 0), degrees) and t = (0.3, -0.2, 6);
  focal 50, aperture 41.4214, near 0.1; a pane position names the pixel
  whose centre is (x + 0.5, y + 0.5). Prints x y per corner, corners in the
  order (x, y, z) of itertools.product((-0.5, 0.5), repeat=3).

masks: fnmatch.fnmatchcase of each name against a mask split at commas and
  blanks (any pattern matching shows the object; an empty mask shows none).

angles: a camera turned by Euler angles (30, -40, 170) degrees in the order
  X, then Y, then Z: prints the angles SciPy finds for that rotation and the
  row-vector matrix that turns world points into the camera's view (the
  inverse of the camera's row-vector turn, which is SciPy's column-vector
  matrix transposed)."""
import fnmatch
import itertools
import re
import sys

import numpy as np
from scipy.spatial.transform import Rotation


def corners():
    R = Rotation.from_euler("xyz", (-15, 25, 0), degrees=True).as_matrix().T
    t = np.array((0.3, -0.2, 6.0))
    w, h = 200, 150
    near, focal, aperture = 0.1, 50.0, 41.4214
    width = near * aperture / focal
    height = width / (w / h)
    for c in itertools.product((-0.5, 0.5), repeat=3):
        v = np.asarray(c) @ R - t
        s = near / -v[2]
        x = (v[0] * s + width / 2) / width * w - 0.5
        y = (v[1] * s + height / 2) / height * h - 0.5
        print(f"{x:.6f} {y:.6f}")


MASK_CASES = [
    ("*", ["geo1", "light1", "cam2"]),
    ("", ["geo1", "light1"]),
    ("geo*", ["geo1", "geo", "Geo1", "ageo1", "light1"]),
    ("geo? light*", ["geo1", "geo12", "light", "lamp"]),
    ("cam[12],,box", ["cam1", "cam2", "cam3", "box", "boxes"]),
    ("*a*a*a*a*a*a*b", ["a" * 60, "a" * 59 + "b"]),
]


def masks():
    for mask, names in MASK_CASES:
        pats = [p for p in re.split(r"[, ]+", mask) if p]
        for n in names:
            shown = any(fnmatch.fnmatchcase(n, p) for p in pats)
            print(f"{mask!r} {n!r} {int(shown)}")


def angles():
    r = Rotation.from_euler("xyz", (30, -40, 170), degrees=True)
    print(" ".join(f"{a:.6f}" for a in r.as_euler("xyz", degrees=True)))
    camera_rows = r.as_matrix().T
    view_rows = np.linalg.inv(camera_rows)
    print(" ".join(f"{v:.9f}" for v in view_rows.flatten()))


if __name__ == "__main__":
    {"corners": corners, "masks": masks, "angles": angles}[sys.argv[1]]()
