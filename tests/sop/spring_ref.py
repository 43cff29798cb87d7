#!/usr/bin/env python3
"""Reference for the spring operator: the simulation of a source's points
joined by springs, stepped from a restart to the cook times.

Written from the description of the operator (Euler steps; every point is
reborn at its source position in the first step; forces from wind, drag,
external force, springs times the spring constant; fixed points go back to
the source; the limit box bounces), using the spring network transcription
of tests/gu/spring_network_ref.py.

Input (argv[1]):
  point x y z                      source points in order
  face closed i0 i1 ... / hull rows cols wrapu wrapv i...
  parms dt springk tension behavior mass drag
  wind x y z
  external x y z0 y1               external force (x, y0 + y1 * t, z)
  limits minx miny minz maxx maxy maxz gaintan gainnorm
  fixed i ...                      fixed point numbers
  preroll p                        preroll time (0 when missing)
  cook t                           cook times in order (the first restarts)
Output: for each cook, "cook t" then one "x y z" line per point.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gu"))
from spring_network_ref import springs_of, spring_force  # noqa: E402


def main():
    pts, prims, fixed, cooks = [], [], set(), []
    preroll = np.float32(0)
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        if w[0] == "point":
            pts.append([float(x) for x in w[1:4]])
        elif w[0] == "face":
            prims.append(("face", int(w[1]), [int(x) for x in w[2:]]))
        elif w[0] == "hull":
            r, c, wu, wv = (int(x) for x in w[1:5])
            prims.append(("hull", r, c, wu, wv, [int(x) for x in w[5:]]))
        elif w[0] == "parms":
            dt, k, tension = (np.float32(x) for x in w[1:4])
            behavior = int(w[4])
            mass, drag = float(w[5]), float(w[6])
        elif w[0] == "wind":
            wind = np.array([float(x) for x in w[1:4]])
        elif w[0] == "external":
            ex, ey0, ez, ey1 = (float(x) for x in w[1:5])
        elif w[0] == "limits":
            v = [float(x) for x in w[1:9]]
            lo, hi = np.array(v[0:3]), np.array(v[3:6])
            gaintan, gainnorm = v[6], v[7]
        elif w[0] == "fixed":
            fixed = {int(x) for x in w[1:]}
        elif w[0] == "preroll":
            preroll = np.float32(w[1])
        elif w[0] == "cook":
            cooks.append(float(w[1]))

    src = np.array(pts)
    n = len(src)
    pairs = springs_of(prims)
    held = [[] for _ in range(n)]
    for p, q in pairs:
        rest = float(np.linalg.norm(src[q] - src[p]))
        held[p].append((q, rest))
        held[q].append((p, rest))

    pos = src.copy()
    vel = np.zeros((n, 3))
    dead = True
    now = np.float32(0)
    restart_pending = True

    def step(t):
        nonlocal dead, pos, vel
        if dead:
            pos = src.copy()
            vel = np.zeros((n, 3))
            dead = False
            return
        ext = np.array([ex, ey0 + ey1 * t, ez])
        spring = np.zeros((n, 3))
        for a in range(n):
            for b, rest in held[a]:
                spring[a] += spring_force(pos[a], pos[b], rest, behavior, 1.0 / float(tension))
        newpos, newvel = pos.copy(), vel.copy()
        for i in range(n):
            if i in fixed:
                newpos[i] = src[i]
                continue
            f = (wind - vel[i]) * drag + ext * mass + spring[i] * float(k)
            v = vel[i] + f * float(dt) / mass
            d = v * float(dt)
            q = pos[i] + d
            nrm = np.zeros(3)
            clamped = False
            for ax in range(3):
                if q[ax] > hi[ax]:
                    q[ax] = hi[ax]
                    nrm = np.zeros(3)
                    nrm[ax] = -1
                    clamped = True
                elif q[ax] < lo[ax]:
                    q[ax] = lo[ax]
                    nrm = np.zeros(3)
                    nrm[ax] = 1
                    clamped = True
            if clamped:
                length = np.linalg.norm(d)
                dh = d / length if length > 0 else d
                kk = -(nrm @ dh)
                v = ((dh + nrm * kk) * gaintan + nrm * kk * gainnorm) * length / float(dt)
            newpos[i], newvel[i] = q, v
        pos, vel = newpos, newvel

    out = []
    for t in cooks:
        if restart_pending:
            # A restart starts the clock the preroll before the cook time.
            now = np.float32(np.float32(t) - preroll)
            restart_pending = False
        if t < now:
            now = np.float32(t)
        limit = np.float32(np.float32(t) + dt * np.float32(0.5))
        while now <= limit:
            step(float(now))
            now = np.float32(now + dt)
        out.append("cook %g" % t)
        for p in pos:
            out.append("%.9g %.9g %.9g" % tuple(p))
    print("\n".join(out))


if __name__ == "__main__":
    main()
