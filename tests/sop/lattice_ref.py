#!/usr/bin/python3
"""Reference positions for the lattice deformation, the lattice operator's
Points method and the magnet, written from their descriptions with numpy and
scipy (row vectors, float64).

Input (one case per file, or several separated by "end" lines):
  "lattice L M N", then "rest X Y Z" and "def X Y Z" lattice points and
      "pt X Y Z" source points: the Bernstein sum over the deformed lattice.
  "points RADIUS KERNEL", the same lines: each point moves by the kernel
      weights of the rest points within RADIUS (scipy cKDTree
      query_ball_point), normalised, times their displacements.
  "magnet CX CY CZ RX RY RZ WEIGHT KERNEL TX TY TZ AX AY AZ SX SY SZ PX PY PZ"
      (a metaball at C with radii R; translate T, rotate A in degrees
      (order "xyz"), scale S and pivot P in the order "srt"), then "pt X Y Z
      [NX NY NZ]": positions (and normals) after the magnet.
  "surface WEIGHT KERNEL": the radius at which a unit metaball's density
      is 1.
Output: one line per point "X Y Z [NX NY NZ]", or "error TEXT", then "end".
"""
import math
import sys

import numpy as np
from scipy.spatial import cKDTree
from scipy.spatial.transform import Rotation
from scipy.optimize import brentq


def kernel(name, r):
    """The metaball falloff of the squared distance ratio r."""
    if r > 1:
        return 0.0
    if r < 0:
        return 1.0
    if name.startswith("e"):
        return (r - 1) ** 2
    # wyvill, and any name that matches no kernel
    return 1 - 22 / 9 * r + 17 / 9 * r * r - 4 / 9 * r ** 3


def lattice(l, m, n, rest, deformed, pts):
    count = (l + 1) * (m + 1) * (n + 1)
    if not (1 <= l <= 30 and 1 <= m <= 30 and 1 <= n <= 30):
        return "error Source"
    if len(rest) != count:
        return "error Rest"
    if len(deformed) != count:
        return "error Deform"
    rest = np.asarray(rest)
    q = np.asarray(deformed).reshape(l + 1, m + 1, n + 1, 3)

    def grid(i, j, k):
        return rest[(i * (m + 1) + j) * (n + 1) + k]

    x0 = grid(0, 0, 0)
    S, T, U = l * (grid(1, 0, 0) - x0), m * (grid(0, 1, 0) - x0), n * (grid(0, 0, 1) - x0)
    tu, su, st = np.cross(T, U), np.cross(S, U), np.cross(S, T)
    dens = (S @ tu, T @ su, U @ st)
    if any(-1e-5 <= d <= 1e-5 for d in dens):
        return "error flat"

    def bern(d, s):
        return np.array([math.comb(d, i) * s ** i * (1 - s) ** (d - i) for i in range(d + 1)])

    out = []
    for p in pts:
        x = np.asarray(p) - x0
        s, t, u = tu @ x / dens[0], su @ x / dens[1], st @ x / dens[2]
        if all(-0.01 <= v <= 1.01 for v in (s, t, u)):
            w = np.einsum("i,j,k->ijk", bern(l, s), bern(m, t), bern(n, u))
            out.append(np.einsum("ijk,ijkc->c", w, q))
        else:
            out.append(np.asarray(p))
    return out


def points(radius, kname, rest, deformed, pts):
    if len(rest) != len(deformed):
        return "error unmatched"
    rest = np.asarray(rest)
    disp = np.asarray(deformed) - rest
    tree = cKDTree(rest)
    a = 0.0 if radius == 0 else 1 / (radius * radius)
    out = []
    for p in pts:
        p = np.asarray(p)
        found = tree.query_ball_point(p, radius)
        w = np.array([kernel(kname, a * np.sum((p - rest[k]) ** 2)) for k in found])
        if len(found) and w.sum() != 0:
            w = w / w.sum()
        out.append(p + (w @ disp[found] if len(found) else 0))
    return out


def magnet(args, pts):
    c = np.array(args[0:3], dtype=float)
    rad = np.array(args[3:6], dtype=float)
    weight = float(args[6])
    kname = args[7]
    t, ang, sc, piv = (np.array(args[i:i + 3], dtype=float) for i in (8, 11, 14, 17))
    m = np.diag(np.append(rad, 1.0))
    m[3, :3] = c
    a = np.linalg.inv(m)
    # srt about the pivot, row vectors: T(-p) S R T T(p)
    b = np.eye(4)
    b[3, :3] = -piv
    s = np.diag(np.append(sc, 1.0))
    r = np.eye(4)
    r[:3, :3] = Rotation.from_euler("xyz", ang, degrees=True).as_matrix().T
    tr = np.eye(4)
    tr[3, :3] = t
    bp = np.eye(4)
    bp[3, :3] = piv
    b = b @ s @ r @ tr @ bp

    def density(p):
        q = (np.append(p, 1.0) @ a)[:3]
        return weight * kernel(kname, q @ q)

    def displacement(x, w):
        q = np.append(x, 1.0) @ a
        if q[:3] @ q[:3] >= 1:
            return None
        d = ((q @ b) - q)[:3] * w
        return d @ m[:3, :3]

    out = []
    for p in pts:
        p = np.asarray(p, dtype=float)
        pos, nrm = p[:3], p[3:]
        w = density(pos)
        d = displacement(pos, w)
        newpos = pos if d is None else pos + d
        row = list(newpos)
        if len(nrm):
            newn = nrm
            length = np.linalg.norm(nrm)
            if d is not None and length > 0:
                e = displacement(pos + nrm * (0.005 / length), w)
                if e is not None:
                    v = nrm + e * length
                    newn = v / np.linalg.norm(v) * length
            row += list(newn)
        out.append(row)
    return out


def surface(weight, kname):
    return brentq(lambda r: weight * kernel(kname, r * r) - 1, 0.0, 1.0)


def run(header, rest, deformed, pts):
    w = header.split()
    if w[0] == "lattice":
        return lattice(int(w[1]), int(w[2]), int(w[3]), rest, deformed, pts)
    if w[0] == "points":
        return points(float(w[1]), w[2], rest, deformed, pts)
    if w[0] == "magnet":
        return magnet(w[1:], pts)
    return [[surface(float(w[1]), w[2])]]


def main():
    header, rest, deformed, pts = None, [], [], []
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        if w[0] == "rest":
            rest.append([float(v) for v in w[1:4]])
        elif w[0] == "def":
            deformed.append([float(v) for v in w[1:4]])
        elif w[0] == "pt":
            pts.append([float(v) for v in w[1:]])
        elif w[0] == "end":
            result = run(header, rest, deformed, pts)
            if isinstance(result, str):
                print(result)
            else:
                for row in result:
                    print(" ".join("%.9g" % v for v in row))
            print("end")
            header, rest, deformed, pts = None, [], [], []
        else:
            header = line
    if header:
        raise SystemExit("the last case has no end line")


if __name__ == "__main__":
    main()
