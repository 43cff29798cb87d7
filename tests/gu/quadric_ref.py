#!/usr/bin/python3
"""Independent references for the circle, tube and end-cap builders.

Subcommands (results on standard output, one item per line):
  arc BEGIN END N KIND ..       points of the polygon forms, in vertex order
                                (one quadruple after another):
                                KIND 0 closed, 1 open arc, 2 closed arc
                                (centre first), 3 sliced arc (every wedge's
                                three points)
  quarter DEGREE..              homogeneous control points (x y w) of the
                                exact rational quarter arc of each degree:
                                the quadratic (1,0,1), (c,c,c), (0,1,1) with
                                c = cos(pi/4) raised by degree elevation
  circle FILE N TOL             FILE: blocks of "order" then 4(order-1) lines
                                "x y z w" (w the weight); evaluates each closed
                                rational curve with knots 0, 1/4, .., 1
                                (interior multiplicity order-1) at N
                                parameters and prints its largest
                                |radius - 1|; exit 1 when one is above TOL
  tube FILE N TOL               FILE: blocks of "rows cols oU oV taper", the V
                                knots, then rows*cols lines "x y z w"; evaluates
                                each surface on an N x N grid and prints its
                                largest distance from the tapered side
                                rho(y) = 1 + (y + 0.5)(taper - 1); exit 1 when
                                one is above TOL
  rows ROWS COLS TAPER ..       the mesh tube's points, row by row (one triple
                                after another)
  cap FILE DIVS                 FILE: the inner row's point of column 1, then
                                the boundary points "x y z"; prints C, N
                                (turned away from the inner row), R, then the
                                DIVS rounded rows of a mesh
  splinecap FILE KIND O ROWS WRAPPED DIVS
                                FILE as for cap; the rounded cap of the first
                                row of a spline hull (KIND 1 NURB, 2 Bezier,
                                O the order across the rows, ROWS and WRAPPED
                                of that direction): the number of rows added,
                                then their control points, the row next to
                                the boundary first
  rays FILE                     FILE: lines "kind m00 .. m22 tx ty tz taper
                                caps ox oy oz dx dy dz tmax"; kind 0 disk,
                                1 tube; prints the first parameter t along
                                the given direction, or -1
"""
import sys
import numpy as np
from scipy.interpolate import BSpline

C45 = np.cos(np.pi / 4)


def arc(begin, end, n, kind):
    step = (end - begin) / n
    pts = []
    if kind == 0:
        pts = [(np.cos(begin + i * 2 * np.pi / n), np.sin(begin + i * 2 * np.pi / n))
               for i in range(n)]
    elif kind in (1, 2):
        if kind == 2:
            pts.append((0.0, 0.0))
        pts += [(np.cos(begin + i * step), np.sin(begin + i * step)) for i in range(n + 1)]
    else:
        for k in range(1, n + 1):
            a0, a1 = begin + (k - 1) * step, begin + k * step
            pts += [(0.0, 0.0), (np.cos(a0), np.sin(a0)), (np.cos(a1), np.sin(a1))]
    for x, y in pts:
        print("%.9g %.9g 0" % (x, y))


def quarter(degree):
    # Degree elevation by the textbook formula Q_i = (i/(p+1)) P_{i-1} +
    # (1 - i/(p+1)) P_i, applied from degree 2 up.
    q = [np.array([1.0, 0.0, 1.0]), np.array([C45, C45, C45]), np.array([0.0, 1.0, 1.0])]
    p = 2
    while p < degree:
        r = [q[0]]
        for i in range(1, p + 1):
            a = i / (p + 1)
            r.append(a * q[i - 1] + (1 - a) * q[i])
        r.append(q[-1])
        q, p = r, p + 1
    for h in q:
        print("%.9g %.9g %.9g" % tuple(h))


def closed_knots(order):
    m = order - 1
    return [0.0] * order + [0.25] * m + [0.5] * m + [0.75] * m + [1.0] * order


def circle(path, n, tol):
    worst = 0.0
    with open(path) as f:
        while True:
            line = f.readline()
            if not line.strip():
                break
            order = int(line)
            net = np.array([[float(x) for x in f.readline().split()]
                            for _ in range(4 * (order - 1))])
            net = np.vstack([net, net[:1]])
            hom = np.column_stack([net[:, :3] * net[:, 3:4], net[:, 3]])
            pts = BSpline(np.array(closed_knots(order)), hom, order - 1)(np.linspace(0, 1, n))
            xyz = pts[:, :3] / pts[:, 3:4]
            dev = float(np.max(np.abs(np.linalg.norm(xyz[:, :2], axis=1) - 1.0)))
            dev = max(dev, float(np.max(np.abs(xyz[:, 2]))))
            print("%.3g" % dev)
            worst = max(worst, dev)
    return 0 if worst <= tol else 1


def tube(path, n, tol):
    worst = 0.0
    with open(path) as f:
        while True:
            head = f.readline().split()
            if not head:
                break
            rows, cols, ou, ov = (int(x) for x in head[:4])
            taper = float(head[4])
            kv = np.array([float(x) for x in f.readline().split()])
            net = np.array([[float(x) for x in f.readline().split()]
                            for _ in range(rows * cols)])
            net = net.reshape(rows, cols, 4)
            net = np.concatenate([net, net[:, :1, :]], axis=1)
            hom = np.concatenate([net[..., :3] * net[..., 3:4], net[..., 3:4]], axis=2)
            assert len(kv) == rows + ov
            s = np.linspace(0.0, 1.0, n)
            along_v = BSpline(kv, hom, ov - 1)(np.linspace(kv[ov - 1], kv[rows], n))
            pts = BSpline(np.array(closed_knots(ou)), np.transpose(along_v, (1, 0, 2)),
                          ou - 1)(s)
            xyz = (pts[..., :3] / pts[..., 3:4]).reshape(-1, 3)
            rho = 1.0 + (xyz[:, 1] + 0.5) * (taper - 1.0)
            dev = float(np.max(np.abs(np.hypot(xyz[:, 0], xyz[:, 2]) - rho)))
            print("%.3g" % dev)
            worst = max(worst, dev)
    return 0 if worst <= tol else 1


def rows_of(rows, cols, taper):
    for r in range(rows):
        y = -0.5 + r / (rows - 1)
        rho = 1.0 + (taper - 1.0) * r / (rows - 1)
        for c in range(cols):
            a = 2 * np.pi * ((cols - c) % cols) / cols
            print("%.9g %.9g %.9g" % (rho * np.cos(a), y, -rho * np.sin(a)))


def cap(path, divs):
    p = np.loadtxt(path, ndmin=2)
    inner, p = p[0], p[1:]
    c = p.mean(axis=0)
    # The plane's normal from the cross products of consecutive edges about
    # the centre (equal to the Newell sum for a planar loop).
    nrm = sum(np.cross(p[i] - c, p[(i + 1) % len(p)] - c) for i in range(len(p)))
    nrm = -nrm / np.linalg.norm(nrm)
    if np.dot(inner - p[1], nrm) > 0:
        nrm = -nrm
    r = float(np.mean(np.linalg.norm(p - c, axis=1)))
    print("%.9g %.9g %.9g" % tuple(c))
    print("%.9g %.9g %.9g" % tuple(nrm))
    print("%.9g" % r)
    delta = np.pi / (2 * divs)
    for i in range(1, divs + 1):
        a = i * delta
        for q in p:
            print("%.9g %.9g %.9g" % tuple(c + (q - c) * np.cos(a) + nrm * np.sin(a) * r))


def splinecap(path, kind, o, rows, wrapped, divs):
    """A rounded cap on the first row of a spline hull, worked from the cap's
    rules: kind 1 NURB, 2 Bezier; o the order across the rows."""
    p = np.loadtxt(path, ndmin=2)
    inner, p = p[0], p[1:]
    d = divs
    if kind == 2 and o > 2:
        while (rows + d) % (o - 1) != (0 if wrapped else 1):
            d += 1
    n = len(p)
    c = p.mean(axis=0)
    nrm = np.zeros(3)
    for i in range(n):
        a, b = p[i], p[(i + 1) % n]
        nrm += ((b[1] - a[1]) * (a[2] + b[2]), (b[2] - a[2]) * (a[0] + b[0]),
                (a[1] + b[1]) * (b[0] - a[0]))
    nrm /= np.linalg.norm(nrm)
    r = float(np.mean(np.linalg.norm(p - c, axis=1)))
    if o <= 2:
        m = d
    elif kind == 1:
        m = d - 1
    else:
        m = (d // (o - 1)) * (o - 2)
    delta = np.pi / (2 * m)
    D = inner - p[1]
    D /= np.linalg.norm(D)
    if np.dot(D, nrm) > 0:
        nrm = -nrm
    print(d)
    for i in range(1, d + 1):
        k = 1.0
        if o <= 2:
            a = i * delta
        elif kind == 1:
            if i == d:
                a = (i - 1) * delta
            else:
                a = (i - 1) * delta + delta / 2
                k = 1 / np.cos(delta / 2)
        else:
            q, rr = divmod(i, o - 1)
            if rr != 0:
                a = (delta / 2) * (2 * (q * (o - 2) + rr) - 1)
                k = 1 / np.cos(delta / 2)
            else:
                a = (delta / 2) * 2 * q * (o - 2)
        for P in p:
            print("%.9g %.9g %.9g" % tuple(c + (P - c) * np.cos(a) * k + nrm * np.sin(a) * k * r))


def first_hit(kind, m, t, taper, caps, o, d, tmax):
    # Solve in local space by the full quadric, then keep the smallest
    # parameter along the world direction in [0, tmax).
    inv = np.linalg.inv(m)
    lo = (o - t) @ inv
    ld = d @ inv
    cands = []
    if kind == 0:
        if abs(ld[2]) > 1e-12:
            s = -lo[2] / ld[2]
            h = lo + s * ld
            if h[0] ** 2 + h[1] ** 2 <= 1:
                cands.append(s)
    else:
        k = taper - 1.0
        # x^2 + z^2 - (1 + (y + 0.5) k)^2 = 0 along lo + s ld.
        a0 = 1 + (lo[1] + 0.5) * k
        a1 = ld[1] * k
        qa = ld[0] ** 2 + ld[2] ** 2 - a1 ** 2
        qb = 2 * (lo[0] * ld[0] + lo[2] * ld[2] - a0 * a1)
        qc = lo[0] ** 2 + lo[2] ** 2 - a0 ** 2
        for s in np.roots([qa, qb, qc]):
            if abs(s.imag) < 1e-12 and -0.5 <= lo[1] + s.real * ld[1] <= 0.5:
                cands.append(s.real)
        if caps and abs(ld[1]) > 1e-12:
            for y, rad in ((0.5, taper), (-0.5, 1.0)):
                s = (y - lo[1]) / ld[1]
                h = lo + s * ld
                if h[0] ** 2 + h[2] ** 2 <= rad * rad:
                    cands.append(s)
    good = [s for s in cands if 0 <= s < tmax]
    return min(good) if good else -1.0


def rays(path):
    for line in open(path):
        v = [float(x) for x in line.split()]
        kind = int(v[0])
        m = np.array(v[1:10]).reshape(3, 3)
        t = np.array(v[10:13])
        taper, caps = v[13], int(v[14])
        o, d, tmax = np.array(v[15:18]), np.array(v[18:21]), v[21]
        print("%.9g" % first_hit(kind, m, t, taper, caps, o, d, tmax))


def main():
    cmd = sys.argv[1]
    if cmd == "arc":
        a = sys.argv[2:]
        for i in range(0, len(a) - 3, 4):
            arc(float(a[i]), float(a[i + 1]), int(a[i + 2]), int(a[i + 3]))
    elif cmd == "quarter":
        for deg in sys.argv[2:]:
            quarter(int(deg))
    elif cmd == "circle":
        return circle(sys.argv[2], int(sys.argv[3]), float(sys.argv[4]))
    elif cmd == "tube":
        return tube(sys.argv[2], int(sys.argv[3]), float(sys.argv[4]))
    elif cmd == "rows":
        a = sys.argv[2:]
        for i in range(0, len(a) - 2, 3):
            rows_of(int(a[i]), int(a[i + 1]), float(a[i + 2]))
    elif cmd == "cap":
        cap(sys.argv[2], int(sys.argv[3]))
    elif cmd == "splinecap":
        splinecap(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]),
                  int(sys.argv[6]), int(sys.argv[7]))
    elif cmd == "rays":
        rays(sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
