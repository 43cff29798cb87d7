#!/usr/bin/python3
"""Brute-force ray, inside and distance answers over a scene written by the
ray tree test, computed from the shapes' own equations.

Input lines:
  tri  x0 y0 z0 x1 y1 z1 x2 y2 z2          (Moller-Trumbore)
  quad ax ay az bx by bz cx cy cz dx dy dz (bilinear patch, solved as a quadratic)
  sphere|disc m00 .. m33                   (unit shape under a row-vector 4x4)
  tube taper caps m00 .. m33               (tapered tube, y in [-0.5, 0.5])
  seg x0 y0 z0 x1 y1 z1                    (segment, for point distances)
  ray ox oy oz dx dy dz                    -> "t" of the nearest hit with t >= 0, or "none"
  far ox oy oz dx dy dz                    -> the farthest hit, or "none"
  inside px py pz                          -> generalized winding number of the triangles
  point px py pz                           -> squared distance to the nearest segment
Answers are written one per query line, in order.
"""
import sys
import numpy as np


def tri_hits(o, d, tris):
    if len(tris) == 0:
        return []
    p0, p1, p2 = tris[:, 0], tris[:, 1], tris[:, 2]
    e1, e2 = p1 - p0, p2 - p0
    h = np.cross(d, e2)
    a = np.einsum("ij,ij->i", e1, h)
    ok = np.abs(a) > 1e-12
    f = np.where(ok, 1.0 / np.where(ok, a, 1.0), 0.0)
    s = o - p0
    u = f * np.einsum("ij,ij->i", s, h)
    q = np.cross(s, e1)
    v = f * (q @ d)
    t = f * np.einsum("ij,ij->i", e2, q)
    keep = ok & (u >= -1e-7) & (v >= -1e-7) & (u + v <= 1 + 1e-7)
    return list(t[keep])


def quad_hits(o, d, quads):
    out = []
    for a, b, c, dd in quads:
        # X(s, r) = (1-s)(1-r) a + s(1-r) dd + s r c + (1-s) r b: s runs a->dd, r a->b.
        # Two planes through the ray turn X = o + t d into two bilinear equations.
        k = np.argmin(np.abs(d))
        axis = np.zeros(3)
        axis[k] = 1
        n1 = np.cross(d, axis)
        n2 = np.cross(d, n1)
        eqs = []
        for n in (n1, n2):
            pa, pb, pc, pd = n @ a, n @ dd, n @ c, n @ b
            w = n @ o
            # f(s, r) = pa + s (pb - pa) + r (pd - pa) + s r (pa - pb + pc - pd) - w
            eqs.append((pa - pb + pc - pd, pb - pa, pd - pa, pa - w))
        (A1, B1, C1, D1), (A2, B2, C2, D2) = eqs
        # r = -(B s + D) / (A s + C) from each; equate.
        qa = A2 * B1 - A1 * B2
        qb = A2 * D1 + C2 * B1 - A1 * D2 - C1 * B2
        qc = C2 * D1 - C1 * D2
        if abs(qa) < 1e-12:
            roots = [] if abs(qb) < 1e-12 else [-qc / qb]
        else:
            disc = qb * qb - 4 * qa * qc
            if disc < 0:
                continue
            sq = np.sqrt(disc)
            roots = [(-qb - sq) / (2 * qa), (-qb + sq) / (2 * qa)]
        for s in roots:
            if s < -1e-6 or s > 1 + 1e-6:
                continue
            den1, den2 = A1 * s + C1, A2 * s + C2
            den = den1 if abs(den1) > abs(den2) else den2
            num = (B1 * s + D1) if den is den1 else (B2 * s + D2)
            if abs(den) < 1e-12:
                continue
            r = -num / den
            if r < -1e-6 or r > 1 + 1e-6:
                continue
            x = (1 - s) * (1 - r) * a + s * (1 - r) * dd + s * r * c + (1 - s) * r * b
            out.append((x - o) @ d / (d @ d))
    return out


def local(o, d, m):
    inv = np.linalg.inv(m)
    lo = np.append(o, 1.0) @ inv
    ld = np.append(d, 0.0) @ inv
    return lo[:3], ld[:3]


def sphere_hits(o, d, m):
    lo, ld = local(o, d, m)
    a, b, c = ld @ ld, 2 * (lo @ ld), lo @ lo - 1
    disc = b * b - 4 * a * c
    if disc < 0:
        return []
    sq = np.sqrt(disc)
    return [(-b - sq) / (2 * a), (-b + sq) / (2 * a)]


def disc_hits(o, d, m):
    lo, ld = local(o, d, m)
    if abs(ld[2]) < 1e-12:
        return []
    t = -lo[2] / ld[2]
    p = lo + t * ld
    return [t] if p[0] ** 2 + p[1] ** 2 <= 1 else []


def tube_hits(o, d, taper, caps, m):
    lo, ld = local(o, d, m)
    k = 1 - taper
    out = []
    # x^2 + z^2 = (1 - (y + 0.5) k)^2 with y = lo.y + t ld.y
    r0 = 1 - (lo[1] + 0.5) * k
    kd = k * ld[1]
    a = ld[0] ** 2 + ld[2] ** 2 - kd ** 2
    b = 2 * (lo[0] * ld[0] + lo[2] * ld[2] + kd * r0)
    c = lo[0] ** 2 + lo[2] ** 2 - r0 ** 2
    disc = b * b - 4 * a * c
    if disc > 0 and abs(a) > 1e-12:
        sq = np.sqrt(disc)
        for t in ((-b - sq) / (2 * a), (-b + sq) / (2 * a)):
            y = lo[1] + t * ld[1]
            if -0.5 <= y <= 0.5:
                out.append(t)
    if caps and abs(ld[1]) > 1e-12:
        for yc, rad in ((0.5, taper), (-0.5, 1.0)):
            t = (yc - lo[1]) / ld[1]
            p = lo + t * ld
            if p[0] ** 2 + p[2] ** 2 <= rad * rad:
                out.append(t)
    return out


def winding(p, tris):
    a, b, c = tris[:, 0] - p, tris[:, 1] - p, tris[:, 2] - p
    la, lb, lc = (np.linalg.norm(x, axis=1) for x in (a, b, c))
    num = np.einsum("ij,ij->i", a, np.cross(b, c))
    dot = lambda x, y: np.einsum("ij,ij->i", x, y)
    den = la * lb * lc + dot(a, b) * lc + dot(b, c) * la + dot(c, a) * lb
    return float(np.sum(2 * np.arctan2(num, den)) / (4 * np.pi))


def seg_dist2(p, segs):
    best = np.inf
    for a, b in segs:
        e = b - a
        ee = e @ e
        s = 0.5 if ee < 1e-20 else min(max((p - a) @ e / ee, 0.0), 1.0)
        q = a + s * e - p
        best = min(best, q @ q)
    return best


def main():
    quads, quadrics, segs, out = [], [], [], []
    with open(sys.argv[1]) as f:
        lines = [ln.split() for ln in f if ln.strip()]
    tri_list = [w for w in lines if w[0] == "tri"]
    tris = np.array([[float(x) for x in w[1:]] for w in tri_list]).reshape(-1, 3, 3)
    for w in lines:
        kind, v = w[0], [float(x) for x in w[1:]]
        if kind == "tri":
            pass
        elif kind == "quad":
            quads.append([np.array(v[i:i + 3]) for i in (0, 3, 6, 9)])
        elif kind in ("sphere", "disc"):
            quadrics.append((kind, np.array(v).reshape(4, 4), 0, 0))
        elif kind == "tube":
            quadrics.append((kind, np.array(v[2:]).reshape(4, 4), v[0], int(v[1])))
        elif kind == "seg":
            segs.append((np.array(v[:3]), np.array(v[3:])))
        elif kind in ("ray", "far"):
            o, d = np.array(v[:3]), np.array(v[3:])
            ts = tri_hits(o, d, tris) + quad_hits(o, d, quads)
            for qk, m, taper, caps in quadrics:
                if qk == "sphere":
                    ts += sphere_hits(o, d, m)
                elif qk == "disc":
                    ts += disc_hits(o, d, m)
                else:
                    ts += tube_hits(o, d, taper, caps, m)
            ts = [t for t in ts if t >= 0]
            if not ts:
                out.append("none")
            else:
                out.append("%.9g" % (min(ts) if kind == "ray" else max(ts)))
        elif kind == "inside":
            out.append("%.9g" % winding(np.array(v), tris))
        elif kind == "point":
            out.append("%.9g" % seg_dist2(np.array(v), segs))
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
