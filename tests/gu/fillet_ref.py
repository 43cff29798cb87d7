#!/usr/bin/python3
"""Fillet handles written out from their description, independently of the
C++ code: prints the two inner control vertices and the two flags for each
case of GU_FilletTest's handle table (pasted there)."""
import numpy as np

TINY = 1.1754944e-38


def norm(v):
    l2 = float(np.dot(v, v))
    if l2 > TINY and l2 != 1.0:
        return v / np.sqrt(l2)
    return v


def closest_on_first(p1, d1, p2, d2):
    """Point of line p1 + t d1 nearest line p2 + s d2; None if parallel."""
    a, b, c = np.dot(d1, d1), np.dot(d1, d2), np.dot(d2, d2)
    den = a * c - b * b
    if abs(den) <= 1e-12 * a * c:
        return None
    w = p1 - p2
    t = (b * np.dot(d2, w) - c * np.dot(d1, w)) / den
    return p1 + t * d1


def handles(lt, rt, lp, rp, ls, rs, lo, ro, kind):
    lt, rt, lp, rp = (np.array(v, float) for v in (lt, rt, lp, rp))
    dist = np.linalg.norm(lp - rp)
    lf, rf = int(ls < 0), int(rs < 0)
    if kind == 2:
        TL = norm(lt * ls)
        TR = norm(rt * -rs)
        c = np.clip(np.dot(TL, TR), -1, 1)
        h = np.arccos(c) / 2
        r = 1.0 if h < 0.01 else 2 * (1 - np.cos(h)) / np.sin(h) ** 2
        return lp + TL * (r * dist / 3), rp - TR * (r * dist / 3), lf, rf
    X = closest_on_first(lp, lt, rp, rt)
    TL = norm(lt) * ls
    TR = norm(rt) * rs
    if X is not None:
        mL = min(np.linalg.norm(X - lp), dist) + lo
        mR = min(np.linalg.norm(X - rp), dist) + ro
    else:
        mL, mR = dist + lo, dist + ro
    TL = TL * mL
    if mL < 0:
        lf = 1 - lf
    TR = TR * mR
    if mR < 0:
        rf = 1 - rf
    if kind == 1:
        if X is not None:
            flip = (np.dot(TL, X - lp) < 0) != (np.dot(TR, X - rp) < 0)
        else:
            flip = np.dot(TR, TL) < 0
        if flip:
            rf = 1 - rf
            TR = -TR
    return lp + TL, rp + TR, lf, rf


CASES = [
    # name, left tangent, right tangent, left pos, right pos, scales, offsets, type
    ("circular coinciding", (1, 0, 0), (-1, 0, 0), (0, 0, 0), (3, 0, 0), 1, 1, 0, 0, 2),
    ("circular right angle", (1, 0, 0), (0, -1, 0), (0, 0, 0), (1, 1, 0), 1, 1, 0, 0, 2),
    ("free-form meeting", (1, 0, 0), (0, 1, 0), (0, 0, 0), (2, 2, 0), 0.25, -0.25, 0, 0, 0),
    ("free-form parallel + offsets", (1, 0, 0), (1, 0, 0), (0, 0, 0), (0, 2, 0), 1, 1, 0.5, -3, 0),
    ("convex one side behind", (1, 0, 0), (0, 1, 0), (0, 0, 0), (2, 2, 0), 1, -1, 0, 0, 1),
    ("convex parallel opposed", (1, 0, 0), (1, 0, 0), (0, 0, 0), (0, 2, 0), 1, -1, 0, 0, 1),
    ("skew lines, scaled", (1, 0, 0), (0, 1, 1), (0, 0, 0), (1, 2, 3), 0.5, 2, 0.1, 0.2, 0),
]

if __name__ == "__main__":
    for c in CASES:
        a, b, lf, rf = handles(*c[1:])
        print('{"%s", {%s}, {%s}, {%s}, {%s}, %g, %g, %g, %g, %d, {%.6f, %.6f, %.6f}, '
              '{%.6f, %.6f, %.6f}, %d, %d},' % ((c[0],) + tuple(
                  ", ".join("%g" % x for x in v) for v in c[1:5]) + tuple(c[5:]) +
                  tuple(a) + tuple(b) + (lf, rf)))
