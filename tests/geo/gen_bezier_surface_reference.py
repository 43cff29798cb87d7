#!/usr/bin/python3
"""Reference values for the Bezier surface tests, computed in exact
rationals from the definitions: tensor-product Bernstein polynomials of
each span's local parameter, de Casteljau splitting and one-step degree
raising. Writes tests/geo/data/bezier_surface_reference.txt.

Records (tag, then numbers):
  surf id uOrder vOrder cols rows rational
  ub id breakpoints...      vb id breakpoints...
  pts id x y z w ...        (row-major, rows along V)
  eval id u v du dv x y z   (rates per unit of the span's local parameter)
  split id u cols x y z w ... (control grid after inserting breakpoint u)
  raise id vOrder rows x y z w ... (grid after raising the V order)
"""
from fractions import Fraction as F
import os

def bern(d, j, t):
    from math import comb
    return comb(d, j) * t**j * (1 - t)**(d - j)

def bern_rate(d, j, t, k):
    # k-th rate of change of B(d, j) in t, by the difference form.
    from math import comb
    if k == 0:
        return bern(d, j, t)
    if d == 0:
        return F(0)
    lo = bern_rate(d - 1, j - 1, t, k - 1) if j - 1 >= 0 else F(0)
    hi = bern_rate(d - 1, j, t, k - 1) if j <= d - 1 else F(0)
    return d * (lo - hi)

def span(b, u):
    i = 0
    while i + 1 < len(b) - 1 and b[i + 1] <= u:
        i += 1
    return i

def basis(b, order, x, k):
    i = span(b, x)
    t = (x - b[i]) / (b[i + 1] - b[i])
    d = order - 1
    return i * d, [bern_rate(d, j, t, k) for j in range(order)]

def evaluate(s, u, v, du, dv):
    cu, Nu = basis(s['ub'], s['uo'], u, 0)
    cv, Nv = basis(s['vb'], s['vo'], v, 0)
    def hsum(a, b):
        _, A = basis(s['ub'], s['uo'], u, a)
        _, B = basis(s['vb'], s['vo'], v, b)
        out = [F(0)] * 4
        for r in range(s['vo']):
            for c in range(s['uo']):
                x, y, z, w = s['P'][cv + r][cu + c]
                wt = w if s['rational'] else F(1)
                co = A[c] * B[r]
                out[0] += co * x * wt
                out[1] += co * y * wt
                out[2] += co * z * wt
                out[3] += co * wt
        return out
    H = hsum(0, 0)
    S = [H[i] / H[3] for i in range(3)]
    if du == 0 and dv == 0:
        return S
    D = hsum(du, dv)
    if not s['rational']:
        return D[:3]
    # First rates only: (A' - w' S) / w.
    return [(D[i] - D[3] * S[i]) / H[3] for i in range(3)]

def split_u(s, u):
    b, d = s['ub'], s['uo'] - 1
    i = span(b, u)
    t = (u - b[i]) / (b[i + 1] - b[i])
    f = i * d
    grid = []
    for row in s['P']:
        hom = [[p[0] * p[3], p[1] * p[3], p[2] * p[3], p[3]] if s['rational'] else list(p)
               for p in row]
        tri = [hom[f + j][:] for j in range(d + 1)]
        L, R = [tri[0][:]], [tri[d][:]]
        for lev in range(1, d + 1):
            for j in range(d + 1 - lev):
                tri[j] = [(1 - t) * a + t * c for a, c in zip(tri[j], tri[j + 1])]
            L.append(tri[0][:])
            R.append(tri[d - lev][:])
        mid = L + R[::-1][1:]
        new = hom[:f] + mid + hom[f + d + 1:]
        if s['rational']:
            new = [[p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]] for p in new]
        grid.append(new)
    return grid

def raise_v(s):
    # One step along V: every column raised by one degree, span by span.
    d, k = s['vo'] - 1, s['vo']
    rows, cols = len(s['P']), len(s['P'][0])
    spans = len(s['vb']) - 1
    out_cols = []
    for c in range(cols):
        col = [s['P'][r][c] for r in range(rows)]
        hom = [[p[0] * p[3], p[1] * p[3], p[2] * p[3], p[3]] if s['rational'] else list(p)
               for p in col]
        new = []
        for sp in range(spans):
            P = hom[sp * d: sp * d + d + 1]
            Q = [P[0]] + [[F(j, k) * a + (1 - F(j, k)) * b for a, b in zip(P[j - 1], P[j])]
                          for j in range(1, d + 1)] + [P[d]]
            new += Q if sp == 0 else Q[1:]
        if s['rational']:
            new = [[p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]] for p in new]
        out_cols.append(new)
    return [[out_cols[c][r] for c in range(cols)] for r in range(len(out_cols[0]))]

def surface(ident, uo, vo, ub, vb, rational):
    cols = (uo - 1) * (len(ub) - 1) + 1
    rows = (vo - 1) * (len(vb) - 1) + 1
    P = []
    for r in range(rows):
        row = []
        for c in range(cols):
            x = F(c) + F((r * 7 + c * 3) % 5, 10)
            y = F(r) + F((r * 3 + c * 5) % 7, 20)
            z = F((r * 5 + c * 11) % 9, 4) - 1
            w = F(1) + F((r + 2 * c) % 4, 4) if rational else F(1)
            row.append([x, y, z, w])
        P.append(row)
    return dict(id=ident, uo=uo, vo=vo, ub=[F(x) for x in ub], vb=[F(x) for x in vb],
                rational=rational, P=P)

def fmt(x):
    return repr(float(x))

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = open(os.path.join(here, 'data', 'bezier_surface_reference.txt'), 'w')
    cases = [surface(1, 4, 3, ['0', '0.75', '2'], ['0', '1', '1.5'], False),
             surface(2, 4, 3, ['0', '0.75', '2'], ['0', '1', '1.5'], True),
             surface(3, 3, 4, ['-1', '0.5'], ['0', '0.25', '1'], True)]
    params = [(F(0), F(0)), (F(3, 10), F(1, 5)), (F(3, 4), F(1)), (F(1, 1), F(5, 4))]
    for s in cases:
        i = s['id']
        rows, cols = len(s['P']), len(s['P'][0])
        out.write('surf %d %d %d %d %d %d\n' % (i, s['uo'], s['vo'], cols, rows, s['rational']))
        out.write('ub %d %s\n' % (i, ' '.join(fmt(x) for x in s['ub'])))
        out.write('vb %d %s\n' % (i, ' '.join(fmt(x) for x in s['vb'])))
        out.write('pts %d %s\n' % (i, ' '.join(fmt(c) for row in s['P'] for p in row for c in p)))
        u0, u1 = s['ub'][0], s['ub'][-1]
        v0, v1 = s['vb'][0], s['vb'][-1]
        for (a, b) in params + [(F(1), F(1))]:
            u = u0 + (u1 - u0) * a / 1 if a <= 1 else u1
            v = v0 + (v1 - v0) * b / F(5, 4)
            for du, dv in [(0, 0), (1, 0), (0, 1)]:
                S = evaluate(s, u, v, du, dv)
                out.write('eval %d %s %s %d %d %s\n' % (i, fmt(u), fmt(v), du, dv,
                                                       ' '.join(fmt(x) for x in S)))
        su = u0 + (u1 - u0) * F(2, 5)
        g = split_u(s, su)
        out.write('split %d %s %d %s\n' % (i, fmt(su), len(g[0]),
                                           ' '.join(fmt(c) for row in g for p in row for c in p)))
        g = raise_v(s)
        out.write('raise %d %d %d %s\n' % (i, s['vo'] + 1, len(g),
                                           ' '.join(fmt(c) for row in g for p in row for c in p)))

main()
