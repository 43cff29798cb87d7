#!/usr/bin/python3
"""Reference for the Object operator's relative transforms, from
scipy.spatial.transform.Rotation with row vectors.

Reads a JSON list of cases: "target" and "reference", each an object's
"t" (translation) and "r" (rotation in degrees, order x then y then z about
fixed axes); "got": the operator's "t" (position) and "r" (rotation
channels, degrees, order x y z). An object's world matrix carries a row
vector p to p R + t; the relative transform is the target's world matrix
times the inverse of the reference's. Checks the position and the rotation
(as matrices, so equivalent angle triples agree) within 1e-4. Exit status 0
when every case matches.
"""
import json
import sys

import numpy as np
from scipy.spatial.transform import Rotation


def world(obj):
    m = np.eye(4)
    # Rotation.as_matrix() turns column vectors; rows use its transpose.
    m[:3, :3] = Rotation.from_euler("xyz", obj["r"], degrees=True).as_matrix().T
    m[3, :3] = obj["t"]
    return m


def main():
    bad = 0
    for case in json.load(open(sys.argv[1])):
        rel = world(case["target"]) @ np.linalg.inv(world(case["reference"]))
        got_t = np.asarray(case["got"]["t"])
        got_r = Rotation.from_euler("xyz", case["got"]["r"], degrees=True).as_matrix().T
        if not np.allclose(got_t, rel[3, :3], atol=1e-4) or not np.allclose(
                got_r, rel[:3, :3], atol=1e-4):
            bad += 1
            print("mismatch", case, "want t", rel[3, :3].tolist(), "want rot", rel[:3, :3].tolist())
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
