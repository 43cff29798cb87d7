#!/usr/bin/python3
"""Carve reference: the value lists of the carve operator, the pieces a cut
keeps and the curves and points an extraction makes, on a clamped NURB
surface evaluated with scipy BSpline.

Input file:
  surface OU OV NKU ku... NKV kv... ROWS COLS x y z ...
      orders, knot vectors (U along the columns, V along the rows) and the
      control points row by row.
  case NAME OP FU U1 SU U2 FV V1 SV V2 SPREAD DU DV ALLU ALLV KEEPIN KEEPOUT XTYPE
      the operator's parameters (toggles 0/1, SPREAD 1 for breakpoints).
Output, per case:
  case NAME NU u... NV v... NPIECES     (NU -1: warning, nothing changes)
  then one line per piece:
  surf u0 u1 v0 v1 x y z ...   (S x S samples over the piece, v slowest)
  ucurve u x y z ...           (S samples along v at the fixed u)
  vcurve v x y z ...           (S samples along u at the fixed v)
  point u v x y z
All values are in the unit domain of the source.
"""
import sys

import numpy as np
from scipy.interpolate import BSpline

S = 5
TOL = 1e-5
CUT, EXTRACT = 0, 1
XISO, XPOINT = 0, 1


def f32(x):
    return float(np.float32(x))


def domain_values(a, b, n, op):
    """The value rule: a and b below 0 are off."""
    on_a, on_b = a >= 0, b >= 0
    if not on_a and not on_b:
        return []
    if not on_a or not on_b:
        if op == CUT:
            return [a if on_a else -1.0, b if on_b else -1.0]
        return [a if on_a else b]
    n = max(n, 2)
    lo, hi = (a, b) if a < b else (b, a)
    step = np.float32((np.float32(hi) - np.float32(lo)) / np.float32(n - 1))
    return [f32(np.float32(lo) + np.float32(i) * step) for i in range(n - 1)] + [hi]


class Surface:
    def __init__(self, ou, ov, ku, kv, cps):
        self.ku, self.kv = np.array(ku), np.array(kv)
        self.ou, self.ov = ou, ov
        self.cps = cps  # rows x cols x 3
        self.u0, self.u1 = self.ku[ou - 1], self.ku[len(ku) - ou]
        self.v0, self.v1 = self.kv[ov - 1], self.kv[len(kv) - ov]

    def at(self, u, v):
        """Position at unit (u, v): a V spline of U-evaluated rows."""
        ru = self.u0 + u * (self.u1 - self.u0)
        rv = self.v0 + v * (self.v1 - self.v0)
        rows = np.array([BSpline(self.ku, row, self.ou - 1)(ru) for row in self.cps])
        return BSpline(self.kv, rows, self.ov - 1)(rv)

    def breakpoints(self, along_u, lo, hi, every):
        k, o, a, b = (self.ku, self.ou, self.u0, self.u1) if along_u else \
            (self.kv, self.ov, self.v0, self.v1)
        units = sorted(set((x - a) / (b - a) for x in k[o - 1:len(k) - o + 1]))
        inside = [x for x in units if lo - TOL <= x <= hi + TOL]
        if every or len(inside) < 2:
            return inside
        return [inside[0], inside[-1]]


def intervals(values, single, keepin, keepout):
    """The unit intervals a cut keeps along one direction."""
    if not values:
        return [(0.0, 1.0)]
    vs = list(values)
    if single:
        if vs[0] < 0:
            vs[0] = 0.0
        elif len(vs) > 1 and vs[1] < 0:
            vs[1] = 1.0
    vs = sorted(v for v in vs if v >= 0)
    out = []
    if keepin:
        out += [(vs[i], vs[i + 1]) for i in range(len(vs) - 1) if vs[i + 1] > vs[i]]
    if keepout:
        if vs[0] > 0:
            out.insert(0, (0.0, vs[0]))
        if vs[-1] < 1:
            out.append((vs[-1], 1.0))
    return out


def run_case(surf, tok):
    name = tok[0]
    op = int(tok[1])
    fu, u1, su, u2, fv, v1, sv, v2 = (float(x) for x in tok[2:10])
    spread, du, dv, allu, allv = (int(x) for x in tok[10:15])
    keepin, keepout, xtype = (int(x) for x in tok[15:18])
    any_u, any_v = fu or su, fv or sv
    both_u, both_v = fu and su, fv and sv
    a_u = u1 if fu else -1.0
    b_u = u2 if su else -1.0
    a_v = v1 if fv else -1.0
    b_v = v2 if sv else -1.0
    if xtype == XPOINT and not (any_u and any_v):
        xtype = XISO
    keepin = keepin and (any_u or any_v)
    keepout = keepout and (any_u or any_v)
    complete = (both_u and (both_v or not any_v)) or (both_v and not both_u and not any_u)
    if spread and not complete:
        print("case %s -1 0 0" % name)
        return
    nu_count, nv_count = (2, 2) if spread else (du, dv)
    us = domain_values(a_u, b_u, nu_count, op)
    vs = domain_values(a_v, b_v, nv_count, op)
    pieces = []
    if spread:
        cu = surf.breakpoints(True, min(us), max(us), allu) if us else []
        cv = surf.breakpoints(False, min(vs), max(vs), allv) if vs else []
    else:
        cu, cv = us, vs
    if op == CUT:
        iu = intervals(cu, not spread and len(cu) == 2 and min(cu) < 0, keepin, keepout)
        iv = intervals(cv, not spread and len(cv) == 2 and min(cv) < 0, keepin, keepout)
        if cu or cv:
            for (va, vb) in iv:
                for (ua, ub) in iu:
                    pts = [surf.at(ua + (ub - ua) * i / (S - 1), va + (vb - va) * j / (S - 1))
                           for j in range(S) for i in range(S)]
                    pieces.append("surf %.9g %.9g %.9g %.9g " % (ua, ub, va, vb) +
                                  " ".join("%.9g" % c for p in pts for c in p))
        else:
            pieces.append(None)
    elif xtype == XPOINT:
        for v in cv:
            for u in cu:
                p = surf.at(u, v)
                pieces.append("point %.9g %.9g %.9g %.9g %.9g" % (u, v, p[0], p[1], p[2]))
    else:
        for u in cu:
            pts = [surf.at(u, j / (S - 1)) for j in range(S)]
            pieces.append("ucurve %.9g " % u + " ".join("%.9g" % c for p in pts for c in p))
        for v in cv:
            pts = [surf.at(i / (S - 1), v) for i in range(S)]
            pieces.append("vcurve %.9g " % v + " ".join("%.9g" % c for p in pts for c in p))
    pieces = [p for p in pieces if p]
    print("case %s %d %s %d %s %d" % (name, len(us), " ".join("%.9g" % x for x in us),
                                      len(vs), " ".join("%.9g" % x for x in vs), len(pieces)))
    for p in pieces:
        print(p)


def main(path):
    with open(path) as f:
        lines = [l.split() for l in f if l.strip()]
    surf = None
    for tok in lines:
        if tok[0] == "surface":
            ou, ov = int(tok[1]), int(tok[2])
            i = 3
            nku = int(tok[i]); ku = [float(x) for x in tok[i + 1:i + 1 + nku]]; i += 1 + nku
            nkv = int(tok[i]); kv = [float(x) for x in tok[i + 1:i + 1 + nkv]]; i += 1 + nkv
            rows, cols = int(tok[i]), int(tok[i + 1]); i += 2
            cps = np.array([float(x) for x in tok[i:i + 3 * rows * cols]]).reshape(rows, cols, 3)
            surf = Surface(ou, ov, ku, kv, cps)
        elif tok[0] == "case":
            run_case(surf, tok[1:])


if __name__ == "__main__":
    main(sys.argv[1])
