#!/usr/bin/python3
"""Forward kinematics of bone chains, written independently of the library.

Each input line is one chain: "n L0 rx0 ry0 rz0 L1 rx1 ry1 rz1 ...", angles in
degrees. A bone extends along its own negative Z axis; its rotation applies
Z first, then Y, then X (row vectors), in the frame at the tip of the bone
before it. For each chain the script prints one line:
"J x y z  X.. Y.. Z.." per joint (root first, n + 1 of them, position and the
three axes of the frame the next bone rotates in), then "E" and the tip.

Rotations come from scipy's Rotation; PyKDL, when present, computes the tip a
second time and the script fails when the two disagree.
"""
import sys

import numpy as np
from scipy.spatial.transform import Rotation

try:
    import PyKDL as kdl
except ImportError:  # pragma: no cover
    kdl = None


def bone_rotation(rx, ry, rz):
    # Extrinsic z, then y, then x: the column-vector matrix Rx·Ry·Rz.
    return Rotation.from_euler("zyx", [rz, ry, rx], degrees=True).as_matrix()


def joints(bones):
    w = np.eye(3)
    p = np.zeros(3)
    out = [(p.copy(), w.copy())]
    for length, rx, ry, rz in bones:
        w = w @ bone_rotation(rx, ry, rz)
        p = p + w @ np.array([0.0, 0.0, -length])
        out.append((p.copy(), w.copy()))
    return out


def kdl_tip(bones):
    chain = kdl.Chain()
    for length, rx, ry, rz in bones:
        r = kdl.Rotation.RotX(np.radians(rx)) * kdl.Rotation.RotY(np.radians(ry)) * \
            kdl.Rotation.RotZ(np.radians(rz))
        f = kdl.Frame(r) * kdl.Frame(kdl.Vector(0, 0, -length))
        chain.addSegment(kdl.Segment(kdl.Joint(kdl.Joint.Fixed), f))
    fk = kdl.ChainFkSolverPos_recursive(chain)
    frame = kdl.Frame()
    fk.JntToCart(kdl.JntArray(0), frame)
    return np.array([frame.p[0], frame.p[1], frame.p[2]])


def main():
    for line in sys.stdin:
        w = line.split()
        if not w:
            continue
        n = int(w[0])
        vals = [float(x) for x in w[1:1 + 4 * n]]
        bones = [vals[4 * i:4 * i + 4] for i in range(n)]
        js = joints(bones)
        tip = js[-1][0]
        if kdl is not None and n > 0:
            other = kdl_tip(bones)
            if np.max(np.abs(other - tip)) > 1e-9 * max(1.0, np.max(np.abs(tip))):
                sys.exit("scipy and KDL disagree on %s" % line.strip())
        parts = []
        for p, m in js:
            parts.append("J " + " ".join("%.9g" % v for v in
                                         list(p) + list(m[:, 0]) + list(m[:, 1]) + list(m[:, 2])))
        parts.append("E " + " ".join("%.9g" % v for v in tip))
        print(" ".join(parts))


if __name__ == "__main__":
    main()
