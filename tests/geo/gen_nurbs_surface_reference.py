#!/usr/bin/python3
"""Reference values for NURB surfaces, written from the textbook formulas
independently of the C++ code, in double precision.

Non-rational tensor products come from scipy BSpline basis matrices (the
derivatives through BSpline.derivative); rational rates of change from a
separate numpy quotient-rule recursion, cross-checked here against sympy's
symbolic derivatives of a single-span rational patch; knot insertion from
Boehm's algorithm (The NURBS Book A5.1) on homogeneous points.

Writes tests/geo/data/nurbs_surface_reference.txt, numeric tagged records:

    surf ID uOrder vOrder rows cols rational wrapU wrapV
    uknots ID k0 k1 ...            (the whole knot vector)
    vknots ID k0 k1 ...
    pts ID x y z w ...             (rows x columns, row by row)
    eval ID u v du dv x y z        (Cartesian point or rate of change)
    ins ID dir u count             (dir 0 U, 1 V) followed by
    insknots ID k0 ...             (the knot vector after insertion)
    inspts ID x y z w ...          (the grid after insertion, row by row)
    rem ID dir r s                 (knot index r of multiplicity s removed once,
    remknots ID k0 ...              without a tolerance: The NURBS Book A5.8)
    rempts ID rows cols x y z w ...
    repar ID dir mode k0 k1 ...    (the knot vector after respacing from the
                                    control grid: mode 1 chord length, 2
                                    centripetal; end-interpolated vectors)
"""
import sys

import numpy as np
from scipy.interpolate import BSpline

try:
    import sympy
except ImportError:  # the cross-check needs sympy; the values do not
    sympy = None


def basis_rates(knots, order, x, rate):
    """All basis functions of the vector at x, rate-th rates of change."""
    k = order - 1
    n = len(knots) - order
    c = np.eye(n)
    spl = BSpline(np.asarray(knots, float), c, k, extrapolate=False)
    if rate:
        if rate > k:
            return np.zeros(n)
        spl = spl.derivative(rate)
    # The domain end belongs to the last non-empty span.
    hi = knots[len(knots) - order]
    xv = min(x, np.nextafter(hi, -np.inf)) if x >= hi else x
    out = spl(xv)
    return np.nan_to_num(out)


def extended(P, rows, cols, nr, nc):
    """Control grid extended cyclically to nr x nc (wrapped directions)."""
    E = np.zeros((nr, nc, 4))
    for r in range(nr):
        for c in range(nc):
            E[r, c] = P[(r % rows) * cols + (c % cols)]
    return E


def homogeneous_rates(s, u, v, du, dv):
    """A(k, l) and W(k, l) for k <= du, l <= dv."""
    uk, vk = s["uknots"], s["vknots"]
    nu, nv = len(uk) - s["uo"], len(vk) - s["vo"]
    E = extended(s["P"], s["rows"], s["cols"], nv, nu)
    A = np.zeros((du + 1, dv + 1, 3))
    W = np.zeros((du + 1, dv + 1))
    for k in range(du + 1):
        Nu = basis_rates(uk, s["uo"], u, k)
        for l in range(dv + 1):
            Nv = basis_rates(vk, s["vo"], v, l)
            for r in range(nv):
                for c in range(nu):
                    b = Nv[r] * Nu[c]
                    w = E[r, c, 3] if s["rational"] else 1.0
                    A[k, l] += b * w * E[r, c, :3]
                    W[k, l] += b * w
    return A, W


def binom(n, k):
    from math import comb
    return comb(n, k)


def surface_rate(s, u, v, du, dv):
    A, W = homogeneous_rates(s, u, v, du, dv)
    S = np.zeros((du + 1, dv + 1, 3))
    for k in range(du + 1):
        for l in range(dv + 1):
            t = A[k, l].copy()
            for i in range(k + 1):
                for j in range(l + 1):
                    if i or j:
                        t -= binom(k, i) * binom(l, j) * W[i, j] * S[k - i, l - j]
            S[k, l] = t / W[0, 0]
    return S[du, dv]


def sympy_check(s, samples):
    """Single-span rational patch: the recursion against sympy's exact
    derivatives of the quotient of Bernstein sums."""
    if sympy is None:
        return
    u, v = sympy.symbols("u v")
    uo, vo = s["uo"], s["vo"]
    bu = [sympy.binomial(uo - 1, i) * u**i * (1 - u)**(uo - 1 - i) for i in range(uo)]
    bv = [sympy.binomial(vo - 1, j) * v**j * (1 - v)**(vo - 1 - j) for j in range(vo)]
    num = [0, 0, 0]
    den = 0
    for r in range(vo):
        for c in range(uo):
            x, y, z, w = [sympy.Rational(str(t)) for t in s["P"][r * uo + c]]
            b = bv[r] * bu[c] * w
            den += b
            num = [num[0] + b * x, num[1] + b * y, num[2] + b * z]
    S = [n / den for n in num]
    for (pu, pv, du, dv) in samples:
        exact = [float(sympy.diff(f, u, du, v, dv).subs({u: pu, v: pv})) if du or dv
                 else float(f.subs({u: pu, v: pv})) for f in S]
        got = surface_rate(s, pu, pv, du, dv)
        assert np.allclose(exact, got, rtol=1e-9, atol=1e-9), (exact, got)


def boehm(knots, order, ctrl, u, count):
    """Inserts u count times into a curve (homogeneous control points)."""
    p = order - 1
    U = list(knots)
    n = len(ctrl) - 1
    # span k with U[k] <= u < U[k+1], the last non-empty span at the end
    k = max(i for i in range(len(U) - 1) if U[i] <= u + 1e-12 and U[i] < U[i + 1])
    s = sum(1 for t in U if abs(t - u) < 1e-12)
    count = min(count, p - s)
    if count <= 0:
        return U, ctrl
    Q = np.zeros((n + 1 + count, ctrl.shape[1]))
    for i in range(k - p + 1):
        Q[i] = ctrl[i]
    for i in range(k - s, n + 1):
        Q[i + count] = ctrl[i]
    R = [ctrl[k - p + i].copy() for i in range(p - s + 1)]
    for j in range(1, count + 1):
        L = k - p + j
        for i in range(p - j - s + 1):
            a = (u - U[L + i]) / (U[i + k + 1] - U[L + i])
            R[i] = a * R[i + 1] + (1 - a) * R[i]
        Q[L] = R[0]
        Q[k + count - j - s] = R[p - j - s]
    L = k - p + count
    for i in range(L + 1, k - s):
        Q[i] = R[i - L]
    newU = U[:k + 1] + [u] * count + U[k + 1:]
    return newU, Q


def insert_surface(s, direction, u, count):
    rows, cols = s["rows"], s["cols"]
    P = np.array(s["P"], float).reshape(rows, cols, 4)
    H = P.copy()
    if s["rational"]:
        H[..., :3] *= H[..., 3:4]
    if direction == 0:
        lines = []
        for r in range(rows):
            U, Q = boehm(s["uknots"], s["uo"], H[r], u, count)
            lines.append(Q)
        G = np.stack(lines)
    else:
        lines = []
        for c in range(cols):
            U, Q = boehm(s["vknots"], s["vo"], H[:, c], u, count)
            lines.append(Q)
        G = np.stack(lines, axis=1)
    if s["rational"]:
        G[..., :3] /= G[..., 3:4]
    return U, G


def remove_once(U, order, P, r, s, with_bound=False):
    """A5.8 for one removal without a tolerance test (homogeneous P). With
    with_bound, also the removal bound: the distance between the two
    solutions where they meet, or between the kept point and the blend of
    its neighbours."""
    p = order - 1
    n = len(P) - 1
    u = U[r]
    first, last = r - p, r - s
    off = first - 1
    temp = [None] * (2 * p + 1)
    temp[0] = P[off].copy()
    temp[last + 1 - off] = P[last + 1].copy()
    i, j, ii, jj = first, last, 1, last - off
    while j - i > 0:
        ai = (u - U[i]) / (U[i + p + 1] - U[i])
        aj = (u - U[j]) / (U[j + p + 1] - U[j])
        temp[ii] = (P[i] - (1 - ai) * temp[ii - 1]) / ai
        temp[jj] = (P[j] - aj * temp[jj + 1]) / (1 - aj)
        i, ii, j, jj = i + 1, ii + 1, j - 1, jj - 1
    if j - i < 0:
        bound = np.linalg.norm(temp[ii - 1] - temp[jj + 1])
    else:
        ai = (u - U[i]) / (U[i + p + 1] - U[i])
        bound = np.linalg.norm(P[i] - (ai * temp[ii + 1] + (1 - ai) * temp[ii - 1]))
    Q = [q.copy() for q in P]
    i, j = first, last
    while j - i > 0:
        Q[i] = temp[i - off]
        Q[j] = temp[j - off]
        i, j = i + 1, j - 1
    fout = (2 * r - s - p) // 2
    for c in range(fout + 1, n + 1):
        Q[c - 1] = Q[c]
    if with_bound:
        return U[:r] + U[r + 1:], np.array(Q[:n]), float(bound)
    return U[:r] + U[r + 1:], np.array(Q[:n])


def remove_surface(s, direction, r, mult):
    rows, cols = s["rows"], s["cols"]
    P = np.array(s["P"], float).reshape(rows, cols, 4)
    H = P.copy()
    if s["rational"]:
        H[..., :3] *= H[..., 3:4]
    if direction == 0:
        out = [remove_once(list(s["uknots"]), s["uo"], H[rr], r, mult) for rr in range(rows)]
        U = out[0][0]
        G = np.stack([o[1] for o in out])
    else:
        out = [remove_once(list(s["vknots"]), s["vo"], H[:, c], r, mult) for c in range(cols)]
        U = out[0][0]
        G = np.stack([o[1] for o in out], axis=1)
    if s["rational"]:
        G[..., :3] /= G[..., 3:4]
    return U, G


def respace(s, direction, mode):
    """Knots by averaging the chord-length (or centripetal) parameters of
    the control lines, the line differences averaged over the other
    direction as vectors; the old range from the second knot to the last
    but one is kept."""
    knots = np.array(s["uknots"] if direction == 0 else s["vknots"], float)
    order = s["uo"] if direction == 0 else s["vo"]
    rows, cols = s["rows"], s["cols"]
    P = np.array(s["P"], float).reshape(rows, cols, 4)[:, :, :3]
    lines = P if direction == 0 else P.transpose(1, 0, 2)   # lines[across][line]
    m, p = len(knots), order - 1
    n = m - order
    d = [np.linalg.norm(np.mean(lines[:, c, :] - lines[:, c - 1, :], axis=0))
         for c in range(1, n)]
    if mode == 2:
        d = [np.sqrt(x) for x in d]
    total = sum(d)
    t = np.zeros(n)
    for c in range(1, n - 1):
        t[c] = t[c - 1] + d[c - 1] / total
    t[n - 1] = 1
    start, length = knots[1], knots[m - 2] - knots[1]
    a = knots[p]
    K = knots.copy()
    for i in range(1, n - p):
        K[p + i] = a + sum(t[i:i + p]) / p
    K[n:] = a + 1
    # The whole vector onto [start, start + length].
    return start + (K - K[0]) * length / (K[-1] - K[0])


def grid(rows, cols, f, w=None):
    pts = []
    for r in range(rows):
        for c in range(cols):
            x, y, z = f(r, c)
            pts.append((x, y, z, w(r, c) if w else 1.0))
    return pts


def surfaces():
    rng = np.random.RandomState(7)
    out = []
    # Open bicubic 5 x 6 with uneven knots.
    out.append(dict(id=1, uo=4, vo=4, rows=5, cols=6, rational=0, wu=0, wv=0,
                    uknots=[0, 0, 0, 0, 0.7, 1.5, 3, 3, 3, 3],
                    vknots=[0, 0, 0, 0, 1, 2, 2, 2, 2],
                    P=grid(5, 6, lambda r, c: (c + 0.3 * rng.rand(), r + 0.2 * rng.rand(),
                                               rng.rand() * 2 - 1))))
    # Mixed orders, rational, uneven knots.
    out.append(dict(id=2, uo=3, vo=4, rows=4, cols=5, rational=1, wu=0, wv=0,
                    uknots=[0, 0, 0, 0.6, 1.5, 2, 2, 2],
                    vknots=[0, 0, 0, 0, 1, 1, 1, 1],
                    P=grid(4, 5, lambda r, c: (c, r, rng.rand()),
                           lambda r, c: 0.5 + rng.rand() * 1.5)))
    # Periodic wrapped in U (knot count cols + 2 order - 1), open in V.
    out.append(dict(id=3, uo=3, vo=2, rows=3, cols=5, rational=0, wu=1, wv=0,
                    uknots=[float(i) for i in range(5 + 2 * 3 - 1)],
                    vknots=[0, 0, 1, 2, 2],
                    P=grid(3, 5, lambda r, c: (np.cos(c * 1.2566), np.sin(c * 1.2566), r))))
    # Single-span rational biquadratic (sympy check).
    out.append(dict(id=4, uo=3, vo=3, rows=3, cols=3, rational=1, wu=0, wv=0,
                    uknots=[0, 0, 0, 1, 1, 1], vknots=[0, 0, 0, 1, 1, 1],
                    P=[(1, 0, 0, 1), (1, 1, 0, 0.70710678), (0, 1, 0, 1),
                       (1, 0, 1, 1), (1, 1, 1, 0.70710678), (0, 1, 1, 1),
                       (1, 0, 2, 0.5), (1.5, 1.5, 2, 0.5), (0, 1, 2, 0.5)]))
    return out


def params(s, rng, n):
    """Parameters inside the domains, plus the domain corners."""
    uk, vk = s["uknots"], s["vknots"]
    u0, u1 = uk[s["uo"] - 1], uk[len(uk) - s["uo"]]
    v0, v1 = vk[s["vo"] - 1], vk[len(vk) - s["vo"]]
    ps = [(u0, v0), (u1, v1), (u0, v1)]
    for _ in range(n):
        ps.append((round(u0 + (u1 - u0) * rng.rand(), 4), round(v0 + (v1 - v0) * rng.rand(), 4)))
    return ps


def fmt(x):
    return repr(float(x))


def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else "tests/geo/data/nurbs_surface_reference.txt"
    rng = np.random.RandomState(11)
    lines = []
    rates = [(0, 0), (1, 0), (0, 1), (1, 1), (2, 0), (0, 2)]
    for s in surfaces():
        i = s["id"]
        lines.append("surf %d %d %d %d %d %d %d %d" % (i, s["uo"], s["vo"], s["rows"], s["cols"],
                                                      s["rational"], s["wu"], s["wv"]))
        lines.append("uknots %d %s" % (i, " ".join(fmt(k) for k in s["uknots"])))
        lines.append("vknots %d %s" % (i, " ".join(fmt(k) for k in s["vknots"])))
        lines.append("pts %d %s" % (i, " ".join(fmt(x) for p in s["P"] for x in p)))
        for (u, v) in params(s, rng, 6):
            for (du, dv) in rates:
                val = surface_rate(s, u, v, du, dv)
                lines.append("eval %d %s %s %d %d %s" % (i, fmt(u), fmt(v), du, dv,
                                                         " ".join(fmt(x) for x in val)))
        if i == 4:
            sympy_check(s, [(0.3, 0.6, du, dv) for du, dv in rates] +
                        [(0.9, 0.1, 1, 1), (0.5, 0.5, 2, 1)])
        if not s["wu"] and not s["wv"]:
            uk = s["uknots"]
            vk = s["vknots"]
            cases = [(0, (uk[s["uo"] - 1] + uk[s["uo"]]) * 0.5 + 0.05, 1),
                     (0, uk[s["uo"]], s["uo"] - 1),
                     (1, (vk[s["vo"] - 1] + vk[len(vk) - s["vo"]]) * 0.37, 2)]
            for d, u, count in cases:
                U, G = insert_surface(s, d, u, count)
                lines.append("ins %d %d %s %d" % (i, d, fmt(u), count))
                lines.append("insknots %d %s" % (i, " ".join(fmt(k) for k in U)))
                lines.append("inspts %d %d %d %s" % (i, G.shape[0], G.shape[1],
                                                     " ".join(fmt(x) for x in G.reshape(-1))))
    for s in surfaces():
        if s["id"] not in (1, 2):
            continue
        i = s["id"]
        # Interior knots only: the first knot after the start run.
        for d, r in ((0, s["uo"]), (1, s["vo"])):
            knots = s["uknots"] if d == 0 else s["vknots"]
            order = s["uo"] if d == 0 else s["vo"]
            if r > len(knots) - order - 1:
                continue
            U, G = remove_surface(s, d, r, 1)
            lines.append("rem %d %d %d 1" % (i, d, r))
            lines.append("remknots %d %s" % (i, " ".join(fmt(k) for k in U)))
            lines.append("rempts %d %d %d %s" % (i, G.shape[0], G.shape[1],
                                                 " ".join(fmt(x) for x in G.reshape(-1))))
    for s in surfaces():
        if s["id"] not in (1, 2):
            continue
        for d in (0, 1):
            for mode in (1, 2):
                K = respace(s, d, mode)
                lines.append("repar %d %d %d %s" % (s["id"], d, mode, " ".join(fmt(k) for k in K)))
    with open(out_path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
