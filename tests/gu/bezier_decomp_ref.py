#!/usr/bin/python3
"""Reference for the exact conversion of NURB surfaces to Bezier form.

The input holds cases, each:

  case KU KV ROWS COLS
  U knots (COLS + KU values, clamped)
  V knots (ROWS + KV values, clamped)
  ROWS * COLS control points "x y z w", row by row (row = V index)
  bezier BROWS BCOLS
  U breakpoints
  V breakpoints
  BROWS * BCOLS control points "x y z w", row by row

The NURB surface is decomposed into Bezier patches with the surface form of
the textbook decomposition (The NURBS Book, algorithm A5.6: every interior
knot raised to multiplicity degree, row by row and then column by column)
on homogeneous points in double precision. Patch (a, b) must equal the
converted grid's rows b*(KV-1) .. and columns a*(KU-1) .., and the
breakpoints must be the distinct knots. Prints the largest deviation and
exits 1 when it is above the tolerance given as the second argument.
"""
import sys
import numpy as np


def decompose(p, U, P):
    """Bezier segments (each p + 1 rows of P's width) of the clamped curve
    of degree p with knots U and homogeneous control points P."""
    m = len(U) - 1
    a, b = p, p + 1
    nb = 0
    Q = [P[0:p + 1].copy()]
    alphas = np.zeros(p + 1)
    while b < m:
        i = b
        while b < m and U[b + 1] == U[b]:
            b += 1
        mult = b - i + 1
        if mult < p:
            numer = U[b] - U[a]
            for j in range(p, mult, -1):
                alphas[j - mult - 1] = numer / (U[a + j] - U[a])
            r = p - mult
            for j in range(1, r + 1):
                save = r - j
                s = mult + j
                for k in range(p, s - 1, -1):
                    alpha = alphas[k - s]
                    Q[nb][k] = alpha * Q[nb][k] + (1.0 - alpha) * Q[nb][k - 1]
                if b < m:
                    if nb + 1 == len(Q):
                        Q.append(np.zeros_like(Q[0]))
                    Q[nb + 1][save] = Q[nb][p]
        nb += 1
        if b < m:
            if nb == len(Q):
                Q.append(np.zeros_like(Q[0]))
            for i in range(p - mult, p + 1):
                Q[nb][i] = P[b - p + i]
            a = b
            b += 1
    return Q[:nb]


def homogeneous(pts):
    out = pts.copy()
    out[..., :3] *= pts[..., 3:4]
    return out


def main():
    words = open(sys.argv[1]).read().split()
    tol = float(sys.argv[2])
    pos = 0

    def take(n):
        nonlocal pos
        vals = np.array([float(x) for x in words[pos:pos + n]])
        pos += n
        return vals

    worst = 0.0
    cases = 0
    while pos < len(words):
        assert words[pos] == "case"
        ku, kv, rows, cols = (int(x) for x in words[pos + 1:pos + 5])
        pos += 5
        U = take(cols + ku)
        V = take(rows + kv)
        P = homogeneous(take(rows * cols * 4).reshape(rows, cols, 4))
        assert words[pos] == "bezier"
        brows, bcols = int(words[pos + 1]), int(words[pos + 2])
        pos += 3
        bu = take(len(np.unique(U)))
        bv = take(len(np.unique(V)))
        G = take(brows * bcols * 4).reshape(brows, bcols, 4)
        worst = max(worst, np.abs(bu - np.unique(U)).max(), np.abs(bv - np.unique(V)).max())
        p, q = ku - 1, kv - 1
        # Along U for every row, then along V for every column of each
        # U segment.
        rowsegs = [decompose(p, U, P[r]) for r in range(rows)]
        nsu = len(rowsegs[0])
        for a in range(nsu):
            for i in range(p + 1):
                column = np.array([rowsegs[r][a][i] for r in range(rows)])
                vsegs = decompose(q, V, column)
                for b, seg in enumerate(vsegs):
                    for j in range(q + 1):
                        w = seg[j][3]
                        want = np.append(seg[j][:3] / w, w)
                        got = G[b * q + j][a * p + i]
                        worst = max(worst, np.abs(want - got).max())
        if brows != (len(vsegs)) * q + 1 or bcols != nsu * p + 1:
            print("grid size %d x %d for %d x %d patches" % (brows, bcols, len(vsegs), nsu))
            return 1
        cases += 1
    print("%d cases, largest deviation %.3g" % (cases, worst))
    return 0 if worst <= tol and cases > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
