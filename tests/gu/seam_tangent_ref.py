#!/usr/bin/python3
"""The seam tangent alignment written out from its rules, for the reference
values of GU_StitchTest.TangentAlignment: the two tangents (w cleared,
normalised above the smallest normal float), the sign of their dot product,
the common tangent, and the three cases of each side.

Prints the common tangent and the moved left and right triples of the case
"against each other".
"""
import numpy as np

TINY = 1.1754944e-38


def tangent(p, n, m, ip, im):
    t = (n - p) if ip == im else (m - p)
    t = t.copy()
    t[3] = 0
    l2 = t @ t
    return t / np.sqrt(l2) if l2 > TINY else t


def side(p, n, m, ip, i_n, im, T, scale, fixed):
    p, n, m = p.copy(), n.copy(), m.copy()
    if not fixed and (ip == im or i_n == im):
        if ip == im:
            d = np.linalg.norm(n - p)
            p = n - scale * d * T
            m = p.copy()
        if i_n == im:
            d = np.linalg.norm(p - n)
            n = p + scale * d * T
            m = n.copy()
        return p, n, m
    d = np.linalg.norm(p - n)
    if ip != im and i_n != im:
        d /= 2
    if ip != im:
        p = m - scale * d * T
    if i_n != im:
        n = m + scale * d * T
    return p, n, m


def align(left, right, li, ri, bias, sl, sr, fixed, blend):
    tl = tangent(*left, li[0], li[2])
    tr = tangent(*right, ri[0], ri[2])
    s = -1.0 if tl @ tr < 0 else 1.0
    if blend:
        T = bias * tr + s * (1 - bias) * tl
    else:
        T = tr if bias != 0 else tl
    l2 = T @ T
    if l2 > TINY:
        T = T / np.sqrt(l2)
    return T, side(*left, *li, T, sl, fixed), side(*right, *ri, T, sr, fixed)


if __name__ == "__main__":
    V = lambda *a: np.array(a, float)
    T, l, r = align((V(0, 0, 0, 1), V(1, 0, 0, 1), V(1, 0, 0, 1)),
                    (V(1, 0, 0, 1), V(0, 1, 0, 1), V(1, 0, 0, 1)),
                    (0, 1, 1), (0, 1, 0), 0.5, 1, 1, 1, 1)
    print("T", T)
    print("left", *l)
    print("right", *r)
