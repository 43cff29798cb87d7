#!/usr/bin/python3
"""Reference for the exact spline torus: its rational control net.

argv[1]: one case a line: "id uorder vorder R r orientation xc yc zc"
argv[2]: for each case, its net, row-major: "id row col x y z w"
(x, y, z are the point's position, w its weight).
"""
import sys

import numpy as np

W45 = float(np.float32(np.cos(np.float32(np.pi / 4))))


def elevate(pts, k):
    """Raises one quadratic arc (3 homogeneous points) to order k."""
    p = [np.array(q, dtype=float) for q in pts]
    for j in range(3, k):
        p.append(p[j - 1].copy())
        for i in range(j - 1, 0, -1):
            p[i] = (1 - i / j) * p[i] + (i / j) * p[i - 1]
    return p


def elevate_ring(line, k):
    """Raises the four quadratic arcs of a wrapped line of 4(k - 1)
    homogeneous points, stored as for order 3 at 0, k-1, 2(k-1), 3(k-1)."""
    n = 4 * (k - 1)
    out = line.copy()
    for q in range(4):
        b = q * (k - 1)
        arc = elevate([line[(b + t) % n] for t in range(3)], k)
        for t in range(k):
            out[(b + t) % n] = arc[t]
    return out


def net(m, k, R, r, orient, centre):
    m, k = max(m, 3), max(k, 3)
    rows, cols = 4 * k - 4, 4 * m - 4
    col0 = np.zeros((rows, 4))
    if abs(r) >= 1.1754944e-38:
        rows_of = {
            0: (r, 0, 0, 1), 1: (W45 * r, W45 * r, 0, W45), 2: (0, r, 0, 1),
            k - 1: (0, r, 0, 1), k: (-W45 * r, W45 * r, 0, W45), k + 1: (-r, 0, 0, 1),
            2 * (k - 1): (-r, 0, 0, 1), 2 * k - 1: (-W45 * r, -W45 * r, 0, W45),
            2 * k: (0, -r, 0, 1), 3 * (k - 1): (0, -r, 0, 1),
            3 * (k - 1) + 1: (W45 * r, -W45 * r, 0, W45), 3 * (k - 1) + 2: (r, 0, 0, 1),
        }
        for i, v in rows_of.items():
            if i < rows:
                col0[i] = v
    else:
        col0[:] = (1, 0, 0, 1)
    col0 = elevate_ring(col0, k)
    col0[:, :3] /= col0[:, 3:4]
    g = np.zeros((rows, cols, 4))
    g[:, 0] = col0
    for q in range(4):
        P = g[:, q * (m - 1)].copy()
        x, y, z, w = P[:, 0], P[:, 1], P[:, 2], P[:, 3]
        g[:, q * (m - 1) + 1] = np.stack([x - z, y, z + x, w * W45], axis=1)
        for c in (q * (m - 1) + 2, (q + 1) * (m - 1)):
            if c < cols:
                g[:, c] = np.stack([-z, y, x, w], axis=1)
    g[:, :, :3] *= g[:, :, 3:4]
    for row in range(rows):
        g[row] = elevate_ring(g[row], m)
    g[:, :, :3] /= g[:, :, 3:4]
    scale = R / r if abs(r) >= 1.1754944e-38 else R - 1
    for c in range(cols):
        g[:, c, :3] += scale * g[0, c, :3]
    x, y, z = g[:, :, 0].copy(), g[:, :, 1].copy(), g[:, :, 2].copy()
    if orient == 0:
        x, y = -y, x.copy()
    elif orient == 1:
        y, z = -y, -z
    elif orient == 2:
        x, y, z = -x, z, y
    g[:, :, 0], g[:, :, 1], g[:, :, 2] = x + centre[0], y + centre[1], z + centre[2]
    return g


def main():
    out = []
    for line in open(sys.argv[1]):
        a = line.split()
        if not a:
            continue
        g = net(int(a[1]), int(a[2]), float(a[3]), float(a[4]), int(a[5]),
                [float(v) for v in a[6:9]])
        for row in range(g.shape[0]):
            for c in range(g.shape[1]):
                out.append("%s %d %d %.9g %.9g %.9g %.9g" % ((a[0], row, c) + tuple(g[row, c])))
    open(sys.argv[2], "w").write("\n".join(out) + "\n")


main()
