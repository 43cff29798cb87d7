#!/usr/bin/python3
"""Reference for the circle, sphere and tube leaves of the ray tree, written
from their rules (nothing taken from the C++), in double precision.

Input lines:
  KIND TAPER CAPS m00 .. m33 ox oy oz dx dy dz TMIN TMAX TOL
KIND is circle, sphere or tube; m is the primitive's row-vector 4x4
transform (the unit shape's points p map to p m). The query keeps the
nearest hit: a candidate t is kept when TMIN <= t <= the current maximum
and no hit was kept yet or t is below the kept one; a kept hit lowers the
maximum to t + TOL.

Answer, one line per input line:
  MARGIN COUNT [t u v nx ny nz]
COUNT is what the leaf answers (circle and sphere 0 or 1; tube the side
result plus the cap result); t, u, v belong to the last kept candidate and
n is the local normal times the inverse of the transpose of the 3x3 block.
MARGIN is the smallest distance of the ray from a decision of the rules
(a grazing ray, a rim, an end of the tube, a pole, a near tie): rays with a
small margin may go either way in single precision.
"""
import sys
import numpy as np

TWO_PI = 2.0 * np.pi


def answer(kind, taper, caps, M, org, direction, tmin, tmax, tol):
    inv = np.linalg.inv(M)
    o = np.append(org, 1.0) @ inv
    o = o[:3] / o[3]
    raw = direction @ inv[:3, :3]
    s = np.linalg.norm(raw)
    d = raw / s
    nxf = np.linalg.inv(M[:3, :3].T)
    margin = [np.inf]
    kept = {"t": None, "u": 0.0, "v": 0.0, "max": tmax}
    offered = []

    def offer(t, u, v):
        offered.append(t)
        margin.append(abs(t - tmin))
        if not (tmin <= t <= kept["max"]):
            return False
        if kept["t"] is not None and not t < kept["t"]:
            return False
        kept.update(t=t, u=u, v=v, max=min(kept["max"], t + tol))
        return True

    def angle_u(p):
        margin.append(np.hypot(p[0], p[1]))
        a = np.arctan2(p[1], p[0])
        if a < 0:
            a += TWO_PI
        # Next to the seam u = 0 = 1 rounding may land on either side.
        margin.append(min(a / TWO_PI, 1.0 - a / TWO_PI))
        return a / TWO_PI

    count, n = 0, None
    if kind == "circle":
        margin.append(abs(abs(d[2]) - 1e-5))
        if not (-1e-5 <= d[2] <= 1e-5):
            tl = -o[2] / d[2]
            t = tl / s
            if t >= tmin:
                p = o + tl * d
                r2 = p @ p
                margin.append(abs(r2 - 1.0))
                if r2 <= 1.0:
                    u = angle_u(p)
                    if offer(t, u, 1.0 - np.sqrt(r2)):
                        count, n = 1, np.array([0.0, 0.0, 1.0])
    elif kind == "sphere":
        b = -(o @ d)
        if b >= tmin - 1.0:
            disc = b * b - o @ o + 1.0
            margin.append(abs(disc))
            if disc >= 0:
                for t in ((b - np.sqrt(disc)) / s, (b + np.sqrt(disc)) / s):
                    margin.append(abs(t - tmax))
                    if tmin <= t <= tmax:
                        p = o + (t * s) * d
                        margin.append(1.0 - abs(p[2]))
                        u = angle_u(p)
                        v = np.arcsin(np.clip(-p[2], -1.0, 1.0)) / np.pi + 0.5
                        if offer(t, u, v):
                            count, n = 1, p
    else:
        cap = 0
        if caps:
            margin.append(abs(abs(d[1]) - 1e-5))
        if caps and abs(d[1]) > 1e-5:
            for y0, radius, normal in ((0.5, taper, (0.0, 1.0, 0.0)),
                                       (-0.5, 1.0, (0.0, -1.0, 0.0))):
                tl = -(o[1] - y0) / d[1]
                p = o + tl * d - np.array([0.0, y0, 0.0])
                margin.append(abs(p @ p - radius * radius))
                if tl / s >= tmin and p @ p <= radius * radius and offer(tl / s, 0.0, 0.0):
                    cap, n = 1, np.array(normal)
        taper = min(taper, 50.0)
        k = 1.0 - taper
        r0 = 1.0 - (o[1] + 0.5) * k
        kd = k * d[1]
        a = d[0] ** 2 + d[2] ** 2 - kd * kd
        b = 2.0 * (o[0] * d[0] + o[2] * d[2] + kd * r0)
        c = o[0] ** 2 + o[2] ** 2 - r0 * r0
        disc = b * b - 4.0 * a * c
        # The roots' separation relative to their size: small only for a
        # ray that nearly touches the side.
        margin.append(np.sqrt(abs(disc) / (b * b + abs(4.0 * a * c) + 1e-300)))
        side, tn = 0, None
        if disc > 0:
            q = -0.5 * (b + np.sqrt(disc)) if b >= 0 else -0.5 * (b - np.sqrt(disc))
            for root in (c / q, q / a):
                y = o[1] + root * d[1]
                margin.append(min(abs(y - 0.5), abs(y + 0.5)))
                if -0.5 <= y <= 0.5 and offer(root / s, 0.0, 0.0):
                    side, tn = 1, root
        if side:
            m = np.array([o[0] + tn * d[0], 0.0, o[2] + tn * d[2]])
            r2 = m[0] ** 2 + m[2] ** 2
            margin.append(abs(r2 - 1.0))
            if r2 < 1.0:
                m[0] /= np.sqrt(r2)
                m[2] /= np.sqrt(r2)
                m[1] = 1.0 / taper - 1.0 if taper > 1.0 else 1.0 - taper
            n = m
        count = cap + side
    ts = sorted(offered)
    for x, y in zip(ts, ts[1:]):
        margin.append(abs(abs(y - x) - tol))
    low = min(margin)
    if not count:
        return "%.9g 0" % low
    w = n @ nxf
    return "%.9g %d %.9g %.9g %.9g %.9g %.9g %.9g" % (low, count, kept["t"], kept["u"],
                                                      kept["v"], w[0], w[1], w[2])


def main():
    out = []
    for line in open(sys.argv[1]):
        f = line.split()
        if not f:
            continue
        v = [float(x) for x in f[1:]]
        M = np.array(v[2:18]).reshape(4, 4)
        out.append(answer(f[0], v[0], int(v[1]), M, np.array(v[18:21]), np.array(v[21:24]),
                          v[24], v[25], v[26]))
    open(sys.argv[2], "w").write("\n".join(out) + "\n")


main()
