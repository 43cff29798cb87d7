#!/usr/bin/python3
"""Evaluates the exact rational sphere net written by the sphere test.

Input: "rows cols orderU orderV" then rows*cols lines "x y z w" (row-major,
positions already divided by w, wrapped in U). The surface is evaluated on
an n x n grid of (u, v) in [0, 1] as a rational B-spline with the knots
0, 1/4, 1/2, 3/4, 1 (interior multiplicity orderU-1, U closed by repeating
column 0) and 0, 1/2, 1 (interior multiplicity orderV-1). Writes the points
and exits 1 when a radius is off 1 by more than the tolerance.

With a fifth argument "net", the net itself must also equal, within the
tolerance, the control points built by the construction below (each column
and weight in place), not merely some net whose surface is a sphere.
"""
import math
import sys
import numpy as np
from scipy.interpolate import BSpline


def construction_net(ou, ov):
    """The exact sphere's net from its construction: the quadratic quarter
    circle (1,0,0,1), (c,c,0,c), (0,1,0,1), c = cos(pi/4), in homogeneous
    form, raised to degree M = oU-1 by repeated degree elevation (for each
    new degree k the last point is copied one place on, then for j = k-1
    down to 1, Q(j) = (1 - j/k) Q(j) + (j/k) Q(j-1)); every equator point
    (x, y, 0, w) starts a quarter meridian (x,y,0,w), (cx,cy,cw,cw),
    (0,0,w,w) raised the same way to degree N = oV-1, its m-th point going
    to row N - m; then x, y, z are divided by w, the quarter is turned by
    quarter turns about z into the other three, and the upper rows are
    mirrored into row 2N - row with z negated."""
    oU, oV = max(ou, 3), max(ov, 3)
    M, N = oU - 1, oV - 1
    rows, cols = 2 * N + 1, 4 * M
    c = math.cos(math.pi / 4)

    def elevate(q, deg):
        q = [list(p) for p in q]
        for k in range(3, deg + 1):
            q.append(list(q[k - 1]))
            for j in range(k - 1, 0, -1):
                q[j] = [(1 - j / k) * a + (j / k) * b for a, b in zip(q[j], q[j - 1])]
        return q

    equator = elevate([(1, 0, 0, 1), (c, c, 0, c), (0, 1, 0, 1)], M)
    upper = [[None] * M for _ in range(N + 1)]
    for j in range(M):
        x, y, _, w = equator[j]
        meridian = elevate([(x, y, 0, w), (c * x, c * y, c * w, c * w), (0, 0, w, w)], N)
        for m in range(N + 1):
            upper[N - m][j] = meridian[m]
    net = np.zeros((rows, cols, 4))
    for r in range(N, -1, -1):
        for j in range(M):
            x, y, z, w = upper[r][j]
            x, y, z = x / w, y / w, z / w
            for q, (qx, qy) in enumerate([(x, y), (-y, x), (-x, -y), (y, -x)]):
                net[r, j + q * M] = (qx, qy, z, w)
                net[2 * N - r, j + q * M] = (qx, qy, -z, w)
    return net


def main():
    src, dst, n, tol = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
    with open(src) as f:
        rows, cols, ou, ov = (int(x) for x in f.readline().split())
        net = np.array([[float(x) for x in f.readline().split()] for _ in range(rows * cols)])
    net = net.reshape(rows, cols, 4)
    if len(sys.argv) > 5 and sys.argv[5] == "net":
        want = construction_net(ou, ov)
        if want.shape != net.shape:
            print("net %s, expected %s" % (net.shape, want.shape))
            return 1
        off = float(np.max(np.abs(want - net)))
        if off > tol:
            r, k, _ = np.unravel_index(int(np.argmax(np.abs(want - net))), net.shape)
            print("control point (%d, %d): %s, expected %s" % (r, k, net[r, k], want[r, k]))
            return 1
    net = np.concatenate([net, net[:, :1, :]], axis=1)          # close U
    hom = np.concatenate([net[..., :3] * net[..., 3:4], net[..., 3:4]], axis=2)
    mu, mv = ou - 1, ov - 1
    ku = [0.0] * ou + [0.25] * mu + [0.5] * mu + [0.75] * mu + [1.0] * ou
    kv = [0.0] * ov + [0.5] * mv + [1.0] * ov
    assert len(ku) == cols + 1 + ou and len(kv) == rows + ov
    s = np.linspace(0.0, 1.0, n)
    # Along V (rows) first, then U (columns).
    along_v = BSpline(np.array(kv), hom, ov - 1)(s)               # n x cols+1 x 4
    pts = BSpline(np.array(ku), np.transpose(along_v, (1, 0, 2)), ou - 1)(s)  # n(u) x n(v) x 4
    xyz = pts[..., :3] / pts[..., 3:4]
    r = np.linalg.norm(xyz, axis=2)
    with open(dst, "w") as f:
        for p in xyz.reshape(-1, 3):
            f.write("%.9g %.9g %.9g\n" % tuple(p))
    dev = float(np.max(np.abs(r - 1.0)))
    print("%.3g" % dev)
    return 0 if dev <= tol else 1


if __name__ == "__main__":
    sys.exit(main())
