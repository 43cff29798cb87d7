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

With the argument "objects" each line is instead a run of objects, each the
child of the one before: "n L  tx ty tz rx ry rz order ...", order the index
of the object's rotation order ("xyz" 0 to "zyx" 5, the first letter acting
first); each object scales by 1, rotates, then translates ("srt"). The
script prints "E" and the point (0, 0, -L) of the last object in the frame
of the first one's parent.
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


ORDERS = ["xyz", "xzy", "yxz", "yzx", "zxy", "zyx"]


def object_tip(w):
    n, length = int(w[0]), float(w[1])
    objs = [w[2 + 7 * i:9 + 7 * i] for i in range(n)]
    p = np.array([0.0, 0.0, -length])
    for o in reversed(objs):
        t = np.array([float(v) for v in o[0:3]])
        angles = {"x": float(o[3]), "y": float(o[4]), "z": float(o[5])}
        order = ORDERS[int(o[6])]
        # Extrinsic rotations in the order of application (column vectors).
        rot = Rotation.from_euler(order, [angles[a] for a in order], degrees=True)
        p = rot.as_matrix() @ p + t
    return p


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "objects":
        for line in sys.stdin:
            w = line.split()
            if w:
                print("E " + " ".join("%.9g" % v for v in object_tip(w)))
        return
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
