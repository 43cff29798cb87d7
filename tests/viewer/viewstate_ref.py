#!/usr/bin/python3
"""Reference camera rotations of the three orthographic views, computed with
SciPy from what each view shows rather than from how the viewer turns it:
the top view looks down the world -Y axis with -Z up the screen, the front
view down -Z with +Y up, the right view down -X with +Y up.

A camera's rotation R takes world directions to view directions as row
vectors (w @ R), the view looking along its -Z axis with +Y up and +X to the
right. Prints one line per view: its type (1 top, 2 front, 4 right) and the
nine entries of R, row by row."""
import numpy as np
from scipy.spatial.transform import Rotation

views = {
    1: ((0, -1, 0), (0, 0, -1)),
    2: ((0, 0, -1), (0, 1, 0)),
    4: ((-1, 0, 0), (0, 1, 0)),
}

for kind, (look, up) in views.items():
    back = -np.asarray(look, float)
    up = np.asarray(up, float)
    right = np.cross(up, back)
    # The view axes in world terms, as the columns of a proper rotation.
    basis = np.column_stack([right, up, back])
    rot = Rotation.from_matrix(basis)
    # Column-vector matrix of the world-to-view turn, transposed for rows.
    r = rot.inv().as_matrix().T
    w = np.asarray(look, float) @ r
    assert np.allclose(w, (0, 0, -1)) and np.allclose(up @ r, (0, 1, 0))
    print(kind, " ".join("%.9f" % v for v in r.reshape(-1)))

# Turns about the camera's own axes, as rolls make them (row-vector
# matrices): the axis letter, the degrees, then the nine entries.
for axis, deg in (("z", 45), ("z", -45), ("x", 7)):
    r = Rotation.from_euler(axis, deg, degrees=True).as_matrix().T
    print(axis, deg, " ".join("%.9f" % v for v in r.reshape(-1)))
