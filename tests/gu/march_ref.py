#!/usr/bin/python3
"""Reference answers for the intersection march of two Bezier patches,
computed with numpy and scipy in double precision.

Input (file named by argv[1]), one record per line:
  tangent ID N STEP P(4) Ps(4) Pt(4) MX(N*N) MY MZ MW
      the march direction at B's homogeneous point P with partials Ps, Pt
      against the implicit matrices of A (row-major)
  surface ID STEP sA tA sB tB RA CA A(4*RA*CA) RB CB B(4*RB*CB)
      the direction from the two surfaces' normals at a point (patches
      as rows of homogeneous control points, a row running along s)
  pencil ID N D TAU C(4*(D+1)) MX(N*N) MY MZ MW
      the eigenvalues of a span's matrix polynomial against the matrices

Output, one line per record:
  tangent ID SINGULAR ds dt
  surface ID ds dt
  pencil ID NEAREST COUNT l1 l2 ...   (the finite real eigenvalues in
                                       lambda = tau / (1 - tau), sorted;
                                       NEAREST the one nearest TAU's)

The determinant's partials come from Jacobi's formula with the adjugate
built from cofactors, not from the elimination; the singular tests follow
the rules of the march (complete pivoting that carries the first-order
change of every step, the last pivot's carried entries, the second to last
pivot). The eigenvalues come from scipy's generalised eigen solver.
"""
import sys
from math import comb

import numpy as np
import scipy.linalg

FLT_MIN = 1.1754944e-38


def unit2(u, v):
    l2 = u * u + v * v
    if l2 > FLT_MIN and l2 != 1:
        l = np.sqrt(l2)
        return u / l, v / l
    return u, v


def adjugate(m):
    n = m.shape[0]
    if n == 1:
        return np.ones((1, 1))
    adj = np.zeros((n, n))
    for i in range(n):
        for j in range(n):
            minor = np.delete(np.delete(m, i, 0), j, 1)
            adj[j, i] = (-1) ** (i + j) * np.linalg.det(minor)
    return adj


def carried_pivots(m, ms, mt):
    """Complete pivoting of m carrying first-order changes into ms, mt.
    Returns the pivots of m and the carried entries at the last one."""
    m, ms, mt = m.copy(), ms.copy(), mt.copy()
    n = m.shape[0]
    rows, cols = list(range(n)), list(range(n))
    pivots = []
    for k in range(n):
        sub = np.abs(m[np.ix_(rows[k:], cols[k:])])
        if sub.max() == 0:
            break
        r, c = np.unravel_index(np.argmax(sub), sub.shape)
        rows[k], rows[k + r] = rows[k + r], rows[k]
        cols[k], cols[k + c] = cols[k + c], cols[k]
        p, pc = rows[k], cols[k]
        pivot = m[p, pc]
        pivots.append(pivot)
        for r in rows[k + 1:]:
            f = m[r, pc] / pivot
            fs = (ms[r, pc] - f * ms[p, pc]) / pivot
            ft = (mt[r, pc] - f * mt[p, pc]) / pivot
            for q in cols[k + 1:]:
                ms[r, q] -= f * ms[p, q] + fs * m[p, q]
                mt[r, q] -= f * mt[p, q] + ft * m[p, q]
                m[r, q] -= f * m[p, q]
    while len(pivots) < n:
        pivots.append(0.0)
    last = (rows[n - 1], cols[n - 1])
    return pivots, ms[last], mt[last]


def tangent(vals):
    n = int(vals[0])
    step = vals[1]
    P, Ps, Pt = vals[2:6], vals[6:10], vals[10:14]
    mats = [np.array(vals[14 + k * n * n:14 + (k + 1) * n * n]).reshape(n, n)
            for k in range(4)]
    m = sum(P[k] * mats[k] for k in range(4))
    ms = sum(Ps[k] * mats[k] for k in range(4))
    mt = sum(Pt[k] * mats[k] for k in range(4))
    adj = adjugate(m)
    fs = np.trace(adj @ ms)
    ft = np.trace(adj @ mt)
    u, v = -ft, fs
    s = abs(u) + abs(v)
    if s > FLT_MIN:
        u, v = u / s, v / s
    u, v = unit2(u, v)
    ds, dt = u * step, v * step
    pivots, cs, ct = carried_pivots(m, ms, mt)
    singular = (abs(cs) < 1e-5 and abs(ct) < 1e-5) or \
        (n > 1 and abs(pivots[n - 2]) < 1e-10) or \
        abs(ds) + abs(dt) < 0.01 * abs(step)
    return "%d %.9g %.9g" % (int(singular), ds, dt)


def bern(n, x):
    return np.array([comb(n, i) * x ** i * (1 - x) ** (n - i) for i in range(n + 1)])


def dbern(n, x):
    if n == 0:
        return np.zeros(1)
    b = bern(n - 1, x)
    d = np.zeros(n + 1)
    for i in range(n + 1):
        d[i] = n * ((b[i - 1] if i > 0 else 0) - (b[i] if i < n else 0))
    return d


def patch_frame(cvs, s, t):
    """Euclidean point and partials of a homogeneous patch at (s, t)."""
    rows, cols = cvs.shape[0], cvs.shape[1]
    bs, bt = bern(cols - 1, s), bern(rows - 1, t)
    dbs, dbt = dbern(cols - 1, s), dbern(rows - 1, t)
    H = np.einsum('r,c,rck->k', bt, bs, cvs)
    Hs = np.einsum('r,c,rck->k', bt, dbs, cvs)
    Ht = np.einsum('r,c,rck->k', dbt, bs, cvs)
    X = H[:3] / H[3]
    Xs = (Hs[:3] - Hs[3] * X) / H[3]
    Xt = (Ht[:3] - Ht[3] * X) / H[3]
    return X, Xs, Xt


def unit3(v):
    l2 = v @ v
    if l2 > FLT_MIN and l2 != 1:
        return v / np.sqrt(l2)
    return v


def surface(vals):
    step, sA, tA, sB, tB = vals[:5]
    i = 5
    ra, ca = int(vals[i]), int(vals[i + 1])
    i += 2
    A = np.array(vals[i:i + 4 * ra * ca]).reshape(ra, ca, 4)
    i += 4 * ra * ca
    rb, cb = int(vals[i]), int(vals[i + 1])
    i += 2
    B = np.array(vals[i:i + 4 * rb * cb]).reshape(rb, cb, 4)
    _, Bs, Bt = patch_frame(B, sB, tB)
    _, As, At = patch_frame(A, sA, tA)
    nB, nA = unit3(np.cross(Bs, Bt)), unit3(np.cross(As, At))
    T = unit3(np.cross(nB, nA))
    big = int(np.argmax(np.abs(nB)))
    a, b = [k for k in range(3) if k != big]
    J = np.array([[Bs[a], Bt[a]], [Bs[b], Bt[b]]])
    if abs(np.linalg.det(J)) == 0:
        return "0 0"
    u, v = np.linalg.solve(J, np.array([T[a], T[b]]))
    u, v = unit2(u, v)
    return "%.9g %.9g" % (u * step, v * step)


def pencil(vals):
    n, d = int(vals[0]), int(vals[1])
    tau = vals[2]
    i = 3
    C = np.array(vals[i:i + 4 * (d + 1)]).reshape(d + 1, 4)
    i += 4 * (d + 1)
    mats = [np.array(vals[i + k * n * n:i + (k + 1) * n * n]).reshape(n, n) for k in range(4)]
    Q = [comb(d, k) * sum(C[k][j] * mats[j] for j in range(4)) for k in range(d + 1)]
    size = n * d
    L = np.zeros((size, size))
    R = np.eye(size)
    for b in range(d - 1):
        L[b * n:(b + 1) * n, (b + 1) * n:(b + 2) * n] = np.eye(n)
    for k in range(d):
        L[(d - 1) * n:, k * n:(k + 1) * n] = -Q[k]
    R[(d - 1) * n:, (d - 1) * n:] = Q[d]
    ev = scipy.linalg.eigvals(L, R)
    real = sorted(e.real for e in ev
                  if np.isfinite(e) and abs(e.imag) <= 1e-6 * max(1.0, abs(e)))
    x0 = tau / (1 - tau)
    nearest = min(real, key=lambda e: abs(e - x0)) if real else float('nan')
    return "%.9g %d %s" % (nearest, len(real), " ".join("%.9g" % e for e in real))


def main():
    out = []
    with open(sys.argv[1]) as f:
        for line in f:
            parts = line.split()
            if len(parts) < 2:
                continue
            kind, ident = parts[0], parts[1]
            vals = [float(x) for x in parts[2:]]
            fn = {"tangent": tangent, "surface": surface, "pencil": pencil}[kind]
            out.append("%s %s %s" % (kind, ident, fn(vals)))
    print("\n".join(out))


main()
