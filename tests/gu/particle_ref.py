#!/usr/bin/python3
"""Reference values for the particle system tests, written from the rules of
the particle stepper (not from the C++ code):

  integrate <method> <dt> <steps> <vx> <vy> <vz>
      one particle at the origin, force F(t) = (sin t, t^2, 1 - t) and mass
      m(t) = 1 + t / 2, born at time 0 and stepped at times dt, 2 dt, ...,
      steps dt; Euler (0), midpoint (1) or Simpson (2) velocity update,
      then p += v dt; prints the final velocity and position.
  pointforce <px> <py> <pz> then lines "pt qx qy qz radiusf scalef radialf
      normalf edgef ex ey ez dx dy dz nx ny nz" (nan: attribute absent)
      prints the summed point force at P.
  metaforce <px> <py> <pz> <cx> <cy> <cz> <density> <fradial> <fedge>
      <fvortex> <fspiral> <ax> <ay> <az>: one metaball's force at P.

Input on stdin, one command per line; one output line per command.
"""
import math
import sys

import numpy as np

TINY = 1.1754944e-38


def unit(v):
    v = np.asarray(v, dtype=np.float64)
    l2 = float(v @ v)
    if l2 <= TINY or l2 == 1.0:
        return v
    return v / math.sqrt(l2)


def force(t):
    return np.array([math.sin(t), t * t, 1.0 - t])


def mass(t):
    return 1.0 + t / 2.0


def integrate(method, dt, steps, v):
    v = np.array(v, dtype=np.float64)
    p = np.zeros(3)
    for i in range(steps):
        t = (i + 1) * dt
        a = lambda s: force(s) * dt / mass(s)
        if method == 0:
            v = v + a(t)
        elif method == 1:
            v = v + a(t + dt / 2)
        else:
            v = v + (a(t) + 4 * a(t + dt / 2) + a(t + dt)) / 6.0
        p = p + v * dt
    return v, p


def point_force(P, rows):
    P = np.asarray(P, dtype=np.float64)
    total = np.zeros(3)
    for r in rows:
        q = np.array(r[0:3])
        radius, scale, radial, normal, edge = r[3:8]
        edir, dirf, n = np.array(r[8:11]), np.array(r[11:14]), np.array(r[14:17])
        s = 1.0 if math.isnan(scale) else scale
        d = q - P
        if not math.isnan(radius):
            s = radius / (float(d @ d) + radius) * s
        f = unit(d) * (0.0 if math.isnan(radial) else radial)
        if not math.isnan(normal) and not math.isnan(n[0]):
            f = f + unit(n) * normal
        if not math.isnan(edge) and not math.isnan(edir[0]):
            f = f + edir * edge
        if not math.isnan(dirf[0]):
            f = f + dirf
        total = total + f * s
    return total


def meta_force(P, c, d, radial, edge, vortex, spiral, a):
    r = unit(np.asarray(P) - np.asarray(c))
    f = -r * radial * d
    a = unit(a)
    f = f + a * edge * d
    p = unit(r - a * float(a @ r))
    t = np.cross(a, p)
    fv, fs = vortex * d, spiral * d
    return f + t * fv - p * (fv + fs)


def main():
    lines = [l.split() for l in sys.stdin.read().splitlines() if l.strip()]
    i = 0
    while i < len(lines):
        w = lines[i]
        if w[0] == "integrate":
            v, p = integrate(int(w[1]), float(w[2]), int(w[3]), [float(x) for x in w[4:7]])
            print(" ".join("%.9g" % x for x in list(v) + list(p)))
            i += 1
        elif w[0] == "pointforce":
            P = [float(x) for x in w[1:4]]
            rows = []
            i += 1
            while i < len(lines) and lines[i][0] == "pt":
                rows.append([float(x) for x in lines[i][1:]])
                i += 1
            print(" ".join("%.9g" % x for x in point_force(P, rows)))
        elif w[0] == "metaforce":
            x = [float(v) for v in w[1:]]
            f = meta_force(x[0:3], x[3:6], x[6], x[7], x[8], x[9], x[10], x[11:14])
            print(" ".join("%.9g" % v for v in f))
            i += 1
        else:
            i += 1


if __name__ == "__main__":
    main()
