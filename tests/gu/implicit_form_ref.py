#!/usr/bin/python3
"""Checks the implicit forms of bilinear patches written by
GU_CurveSurfImplicitTest against numpy's SVD and sympy's Dixon resultant.

Input (argv[1]), one record per line:
  case NAME SIZE
  corners x00 y00 z00 x10 y10 z10 x01 y01 z01 x11 y11 z11   (decimal text)
  matrix K a11 a12 ... (row by row, SIZE x SIZE, K = 0..3 for X, Y, Z, W)
  on x y z          (a point of the patch)
  off x y z         (a point off the patch)
Output, per case:
  NAME onmax OFFMIN fitresidual degree
where onmax is the largest smallest-singular-value (relative) of the
pencil over the points on the patch, offmin the smallest over the points
off it, fitresidual how far det(pencil) is from a multiple of the Dixon
resultant over all points (relative), and degree the total degree of the
resultant in x, y, z.
"""
import sys

import numpy as np
import sympy as sp
from sympy.polys.multivariate_resultants import DixonResultant


def dixon(corners):
    s, t, x, y, z = sp.symbols("s t x y z")
    P = [[corners[0], corners[1]], [corners[2], corners[3]]]

    def B(i, u):
        return (1 - u) if i == 0 else u

    X, Y, Z = [sum(B(i, t) * B(j, s) * P[i][j][k] for i in range(2) for j in range(2))
               for k in range(3)]
    eqs = [sp.expand(X - x), sp.expand(Y - y), sp.expand(Z - z)]
    # An equation free of s and t is the implicit form itself.
    for e in eqs:
        if not e.has(s) and not e.has(t):
            return sp.lambdify((x, y, z), e, "numpy"), sp.Poly(e, x, y, z).total_degree()
    d = DixonResultant(eqs, [s, t])
    M = d.get_dixon_matrix(d.get_dixon_polynomial())
    # A planar patch gives a singular square Dixon matrix: its non-zero
    # entries of the reduced matrix still carry the linear implicit form.
    det = sp.expand(M.det()) if M.shape[0] == M.shape[1] else 0
    if det == 0:
        entries = [e for e in M if sp.expand(e) != 0 and sp.Poly(e, x, y, z).total_degree() > 0]
        det = sp.expand(entries[0]) if entries else 0
    f = sp.lambdify((x, y, z), det, "numpy")
    deg = sp.Poly(det, x, y, z).total_degree() if det != 0 else -1
    return f, deg


def check(case):
    size = case["size"]
    mats = [np.array(case["m"][k], dtype=float).reshape(size, size) for k in range(4)]
    scale = max(np.abs(m).sum(axis=1).max() for m in mats)

    def pencil(p):
        return p[0] * mats[0] + p[1] * mats[1] + p[2] * mats[2] + mats[3]

    def smallest(p):
        sv = np.linalg.svd(pencil(p), compute_uv=False)
        return sv[-1] / (scale * (1 + np.abs(p).sum()))

    onmax = max(smallest(p) for p in case["on"])
    offmin = min(smallest(p) for p in case["off"])
    f, deg = dixon(case["corners"])
    pts = case["on"] + case["off"]
    dets = np.array([np.linalg.det(pencil(p)) for p in pts])
    dix = np.array([float(f(*p)) for p in pts])
    k = float(np.dot(dets, dix) / np.dot(dix, dix)) if np.dot(dix, dix) > 0 else 0.0
    fit = float(np.abs(dets - k * dix).max() / max(np.abs(dets).max(), 1e-30))
    # Where the resultant vanishes the pencil is singular as well.
    return onmax, offmin, fit, deg


def main():
    cases = []
    with open(sys.argv[1]) as fh:
        for line in fh:
            w = line.split()
            if not w:
                continue
            if w[0] == "case":
                cases.append({"name": w[1], "size": int(w[2]), "m": {}, "on": [], "off": []})
            elif w[0] == "corners":
                v = [sp.Rational(a) for a in w[1:13]]
                cases[-1]["corners"] = [tuple(v[3 * i:3 * i + 3]) for i in range(4)]
            elif w[0] == "matrix":
                cases[-1]["m"][int(w[1])] = [float(a) for a in w[2:]]
            elif w[0] in ("on", "off"):
                cases[-1][w[0]].append(np.array([float(a) for a in w[1:4]]))
    for c in cases:
        onmax, offmin, fit, deg = check(c)
        print(c["name"], "%.3e %.3e %.3e %d" % (onmax, offmin, fit, deg))


if __name__ == "__main__":
    main()
