#!/usr/bin/python3
"""Reference for profiles mapped onto a surface's own parameterisation
(addProfile with linear clear), written from the mapping's description
alone: uniform work bases over the domain, chord-length knots of the iso-
curves through each point, and the carry of a value from one knot interval
to the same fraction of the matching interval.

The surface: U a quadratic end-interpolated NURB basis over 5 columns
(knots 0 0 0 1 2 3 3 3), V a linear one over 3 rows (knots 0 0 1 2 2),
control point (c, r) at (xs[c] + 0.3 r, ys[r], 0.2 c r), weight 1. The
profile: the points below in the unit box, fitted into the fractions
[0.1, 0.9] x [0, 1] of the domain. Prints the mapped (x, y) per point."""

XS = [0.0, 1.0, 3.0, 4.0, 7.0]
YS = [0.0, 0.5, 2.0]
UORDER, UKNOTS = 3, [0, 0, 0, 1, 2, 3, 3, 3]
VORDER, VKNOTS = 2, [0, 0, 1, 2, 2]
PROFILE = [(0.1, 0.2), (0.45, 0.7), (0.8, 0.35), (0.95, 0.9), (0.0, 0.0), (1.0, 1.0)]
ULOW, UHIGH, VLOW, VHIGH = 0.1, 0.9, 0.0, 1.0


def ctrl(c, r):
    return (XS[c] + 0.3 * r, YS[r], 0.2 * c * r)


def basis_funs(knots, order, u):
    """All B-spline basis function values at u (Cox-de Boor); the end of
    the valid range belongs to the last span."""
    n = len(knots) - order
    hi = knots[n]
    N = []
    for i in range(len(knots) - 1):
        a, b = knots[i], knots[i + 1]
        inside = a <= u < b or (u == hi and a < b and b == hi)
        N.append(1.0 if inside else 0.0)
    for k in range(2, order + 1):
        M = []
        for i in range(len(knots) - k):
            v = 0.0
            d1 = knots[i + k - 1] - knots[i]
            d2 = knots[i + k] - knots[i + 1]
            if d1 > 0:
                v += (u - knots[i]) / d1 * N[i]
            if d2 > 0:
                v += (knots[i + k] - u) / d2 * N[i + 1]
            M.append(v)
        N = M
    return N[:n]


def valid(knots, order):
    return order - 1, len(knots) - order


def uniform_over(knots, order, lo, hi):
    """Uniform knots with spacing 1 (the end knots repeated order times),
    the whole vector then spread over [lo, hi]."""
    n = len(knots)
    k = [0.0] * order + [float(i) for i in range(1, n - 2 * order + 1)]
    k += [float(n - 2 * order + 1)] * order
    return [lo + (x - k[0]) * (hi - lo) / (k[-1] - k[0]) for x in k]


def chord_knots(knots, order, pts):
    """Chord-length knots of an end-interpolated basis from its control
    points, mapped back onto the former valid range."""
    s, e = valid(knots, order)
    lo, hi = knots[s], knots[e]
    d = order - 1
    dist = [sum((a - b) ** 2 for a, b in zip(pts[i], pts[i - 1])) ** 0.5
            for i in range(1, len(pts))]
    total = sum(dist)
    if abs(total) <= 1e-5:
        return list(knots)
    p = [0.0]
    for x in dist:
        p.append(p[-1] + x / total)
    p[-1] = 1.0
    m = len(pts)
    k = [0.0] * (d + 1)
    for i in range(1, m - d):
        k.append(sum(p[i:i + d]) / d)
    k += [1.0] * (d + 1)
    assert len(k) == len(knots)
    return [lo + x * (hi - lo) for x in k]


def carry(src, order, dst, u):
    s, e = valid(src, order)
    if u < src[s] - 1e-5 or u > src[e] + 1e-5:
        return u
    if abs(u - src[e]) <= 1e-5:
        i = e - 1
    else:
        i = max(j for j in range(s, e) if u - src[j] >= -1e-5)
    f = (u - src[i]) / (src[i + 1] - src[i]) if src[i + 1] != src[i] else 0.0
    return dst[i] + f * (dst[i + 1] - dst[i])


def main():
    us, ue = valid(UKNOTS, UORDER)
    vs, ve = valid(VKNOTS, VORDER)
    umin, umax, vmin, vmax = UKNOTS[us], UKNOTS[ue], VKNOTS[vs], VKNOTS[ve]
    u0, u1 = umin + (umax - umin) * ULOW, umin + (umax - umin) * UHIGH
    v0, v1 = vmin + (vmax - vmin) * VLOW, vmin + (vmax - vmin) * VHIGH
    au = uniform_over(UKNOTS, UORDER, umin, umax)
    av = uniform_over(VKNOTS, VORDER, vmin, vmax)
    for px, py in PROFILE:
        x = px * (u1 - u0) + u0
        y = py * (v1 - v0) + v0
        nv = basis_funs(VKNOTS, VORDER, y)
        upts = [tuple(sum(nv[r] * ctrl(c, r)[k] for r in range(len(YS))) for k in range(3))
                for c in range(len(XS))]
        nu = basis_funs(UKNOTS, UORDER, x)
        vpts = [tuple(sum(nu[c] * ctrl(c, r)[k] for c in range(len(XS))) for k in range(3))
                for r in range(len(YS))]
        bu = chord_knots(UKNOTS, UORDER, upts)
        bv = chord_knots(VKNOTS, VORDER, vpts)
        print("{%.7g, %.7g, %.7g, %.7g}," % (px, py, carry(au, UORDER, bu, x),
                                            carry(av, VORDER, bv, y)))


if __name__ == "__main__":
    main()
