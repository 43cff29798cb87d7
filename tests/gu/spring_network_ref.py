#!/usr/bin/env python3
"""Reference for the spring network: springs from faces and hulls, forces.

Written from the description of the network, independently of the C++ code.

Input (argv[1]) holds one case:
  point x y z [vx vy vz] [w]      one line per point, in point order
  face closed i0 i1 ...           a face over point numbers
  hull rows cols wrapu wrapv i..  a hull, row-major point numbers
  moved i x y z                   positions after the build (rest lengths kept)
  parms mode restscale usevel userestattr dt
Output: one line per point, "fx fy fz" (float32 arithmetic like the player's
points), then "springs N".
"""
import sys

import numpy as np


def springs_of(prims):
    """Pairs (p, q) in the order the network adds them."""
    pairs = []
    for prim in prims:
        if prim[0] == "face":
            closed, idx = prim[1], prim[2]
            n = len(idx)
            if n < 1:
                continue
            if closed:
                pairs.append((idx[n - 1], idx[0]))
            for i in range(n - 1):
                pairs.append((idx[i], idx[i + 1]))
        else:
            rows, cols, wu, wv, idx = prim[1:]
            at = lambda r, c: idx[r * cols + c]
            for c in range(cols):
                if wv and rows > 0:
                    pairs.append((at(rows - 1, c), at(0, c)))
                for r in range(rows - 1):
                    pairs.append((at(r, c), at(r + 1, c)))
            for r in range(rows):
                if wu and cols > 0:
                    pairs.append((at(r, cols - 1), at(r, 0)))
                for c in range(cols - 1):
                    pairs.append((at(r, c), at(r, c + 1)))
    return pairs


def spring_force(pa, pb, rest, mode, scale):
    d = (pb - pa).astype(np.float64)
    s2 = float(d @ d)
    if s2 > 1.1754944e-38 and s2 != 1.0:
        length = np.sqrt(s2)
        d = d / length
    else:
        length = s2
    f = length - scale * rest
    if mode == 1 and rest > 0.001:
        f /= rest
    return d * f


def forces(build_pos, cur_pos, vel, restattr, prims, mode, restscale, dt):
    n = len(build_pos)
    out = np.zeros((n, 3))
    pairs = springs_of(prims)
    for p, q in pairs:
        rest = float(np.linalg.norm(build_pos[q] - build_pos[p]))
        for a, b in ((p, q), (q, p)):
            pa, pb = cur_pos[a].copy(), cur_pos[b].copy()
            if vel is not None:
                pa = pa + dt * vel[a]
                pb = pb + dt * vel[b]
            scale = restscale
            if restattr is not None:
                if restattr[a] == 0 or restattr[b] == 0:
                    # 1/0 would make the force infinite or not a number;
                    # the network gives such a spring no force.
                    continue
                scale = (1.0 / restattr[b] + 1.0 / restattr[a]) * 0.5
            out[a] += spring_force(pa, pb, rest, mode, scale)
    return out, 2 * len(pairs)


def main():
    pts, vel, rattr, prims, moved = [], [], [], [], {}
    parms = None
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        if w[0] == "point":
            v = [float(x) for x in w[1:]]
            pts.append(v[0:3])
            vel.append(v[3:6] if len(v) >= 6 else [0, 0, 0])
            rattr.append(v[6] if len(v) >= 7 else 1.0)
        elif w[0] == "face":
            prims.append(("face", int(w[1]), [int(x) for x in w[2:]]))
        elif w[0] == "hull":
            r, c, wu, wv = (int(x) for x in w[1:5])
            prims.append(("hull", r, c, wu, wv, [int(x) for x in w[5:]]))
        elif w[0] == "moved":
            moved[int(w[1])] = [float(x) for x in w[2:5]]
        elif w[0] == "parms":
            parms = (int(w[1]), float(w[2]), int(w[3]), int(w[4]), float(w[5]))
    build = np.array(pts, dtype=np.float64)
    cur = build.copy()
    for i, p in moved.items():
        cur[i] = p
    mode, restscale, usevel, userest, dt = parms
    f, count = forces(build, cur, np.array(vel) if usevel else None,
                      np.array(rattr) if userest else None, prims, mode,
                      restscale, dt)
    for row in f:
        print("%.9g %.9g %.9g" % tuple(row))
    print("springs %d" % count)


if __name__ == "__main__":
    main()
