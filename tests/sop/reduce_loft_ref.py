"""Reference of the polyreduce and polyloft operator tests.

Reads records from the input file and writes one line per answer:
  target ID N PERCENT            -> "ID T": the kept triangle count
                                    max(1, int(N * PERCENT * 0.01))
  distance ID D CX CY CZ RX RY RZ MIN
                                 -> "ID P": the kept percentage of Distance
                                    mode for the centre C and reference R
  loft ID MATCH MODE NA NB then NA + NB lines "NUM X Y Z"
                                 -> "ID A B C" per triangle, the point
                                    numbers in vertex order, for two open
                                    rows stitched as the loft does it
"""
import sys

import numpy as np


def target(n, percent):
    return max(1, int(np.float32(n) * np.float32(percent) * np.float32(0.01)))


def distance_percent(d, c, r, minimum):
    d2 = float(d) * float(d)
    dd = float(np.sum((np.asarray(c, float) - np.asarray(r, float)) ** 2))
    if dd <= d2:
        return 100.0
    return max(d2 / dd * 100.0, minimum)


def stitch(a, b, mode):
    """a, b: lists of (num, xyz). Triangles (p0, p1, p2) are written in the
    order p2, p1, p0; degenerate ones (|(p2-p1)x(p1-p0)|^2 <= 1e-5) are
    skipped."""
    out = []

    def tri(p0, p1, p2):
        u = np.asarray(p2[1], np.float32) - np.asarray(p1[1], np.float32)
        v = np.asarray(p1[1], np.float32) - np.asarray(p0[1], np.float32)
        cr = np.cross(u, v)
        if float(np.dot(cr, cr)) > 1e-5:
            out.append((p2[0], p1[0], p0[0]))

    def dist(p, q):
        return float(np.linalg.norm(np.asarray(p[1], np.float32) - np.asarray(q[1], np.float32)))

    def same(p, q):
        return p[0] == q[0] or tuple(p[1]) == tuple(q[1])

    na, nb = len(a), len(b)
    i = j = 0
    s = None
    while True:
        if not same(a[i], b[j]):
            if s is not None:
                tri(s, a[i], b[j])
                s = None
            if i == na - 1:
                for k in range(j + 1, nb):
                    tri(a[i], b[k], b[k - 1])
                return out
            if j == nb - 1:
                for k in range(i + 1, na):
                    tri(b[j], a[k - 1], a[k])
                return out
            d1 = dist(a[i], b[j + 1])
            d2 = dist(b[j], a[i + 1])
            c1, c2 = d1, d2
            if mode == 1:
                c1 += dist(b[j], b[j + 1])
                c2 += dist(a[i], a[i + 1])
            if c2 <= c1:
                if d2 != 0:
                    tri(b[j], a[i], a[i + 1])
                i += 1
            else:
                if d1 != 0:
                    tri(a[i], b[j + 1], b[j])
                j += 1
        else:
            s = a[i]
            if i == na - 1:
                for k in range(j + 2, nb):
                    tri(s, b[k], b[k - 1])
                return out
            if j == nb - 1:
                for k in range(i + 2, na):
                    tri(s, a[k - 1], a[k])
                return out
            i += 1
            j += 1


def main():
    lines = open(sys.argv[1]).read().split("\n")
    out = []
    k = 0
    while k < len(lines):
        w = lines[k].split()
        k += 1
        if not w:
            continue
        if w[0] == "target":
            out.append(f"{w[1]} {target(int(w[2]), float(w[3]))}")
        elif w[0] == "distance":
            v = [float(x) for x in w[2:]]
            out.append(f"{w[1]} {distance_percent(v[0], v[1:4], v[4:7], v[7]):.6f}")
        elif w[0] == "loft":
            match, mode, na, nb = (int(x) for x in w[2:6])
            pts = []
            for _ in range(na + nb):
                p = lines[k].split()
                k += 1
                pts.append((int(p[0]), tuple(np.float32(x) for x in p[1:4])))
            a, b = pts[:na], pts[na:]
            if match and len(a) > 1 and len(b) > 1:
                # Both rows open: b turns when its first point is the
                # farther one from a's first.
                def dist(p, q):
                    return float(np.linalg.norm(np.asarray(p[1]) - np.asarray(q[1])))
                if dist(b[0], a[0]) > dist(b[-1], a[0]):
                    b = b[::-1]
            for t in stitch(a, b, mode):
                out.append(f"{w[1]} {t[0]} {t[1]} {t[2]}")
    open(sys.argv[2], "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
