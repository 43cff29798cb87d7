"""Reference for the minimum-change constrained edit of a NURB curve,
written from its rule with scipy's B-splines (nothing taken from the C++).

Each request:
  case K V RATIONAL
  knots                          (the basis's knot vector)
  x y z w for each of the V control points
  params                         (r parameters)
  rates                          (r rate orders: 0, 1 or 2)
  dx dy dz for each constraint
Answer: V rows "x y z", the control points after the edit.

The rule: A holds, for constraint i, the rates[i]-th rates of the basis
functions at params[i]; basis function b acts on control point b mod V.
On a rational curve the requested changes become changes of the
homogeneous curve w C: d0 w, d1 w + d0 w', d2 w + 2 d1 w' + d0 w'' (the
lower-order changes taken from an earlier constraint at the same
parameter). The homogeneous control points move by the least-norm
solution of A x = h, and a rational point's move is divided by its weight.
"""
import sys
import numpy as np
from scipy.interpolate import BSpline


def floats(line):
    return np.array([float(x) for x in line.split()], dtype=float)


def basis_rates(t, k, u, rate):
    nb = len(t) - k
    out = np.zeros(nb)
    for b in range(nb):
        c = np.zeros(nb)
        c[b] = 1.0
        s = BSpline(t, c, k - 1, extrapolate=True)
        out[b] = (s.derivative(rate) if rate else s)(u)
    return out


def main():
    lines = [ln for ln in open(sys.argv[1]).read().splitlines() if ln.strip()]
    out = []
    i = 0
    while i < len(lines):
        head = lines[i].split()
        assert head[0] == "case"
        k, V, rational = int(head[1]), int(head[2]), int(head[3])
        t = floats(lines[i + 1])
        P = floats(lines[i + 2]).reshape(V, 4)
        params = floats(lines[i + 3])
        rates = [int(x) for x in lines[i + 4].split()]
        r = len(params)
        d = floats(lines[i + 5]).reshape(r, 3)
        i += 6

        def on_points(row):
            col = np.zeros(V)
            for b, v in enumerate(row):
                col[b % V] += v
            return col

        A = np.array([on_points(basis_rates(t, k, params[q], rates[q])) for q in range(r)])
        h = d.copy()
        if rational:
            w = P[:, 3]

            def wrate(u, rate):
                return float(on_points(basis_rates(t, k, u, rate)) @ w)

            def earlier(q, rate):
                for j in range(q - 1, -1, -1):
                    if rates[j] == rate and params[j] == params[q]:
                        return d[j]
                return None

            for q in range(r):
                u = params[q]
                h[q] = d[q] * wrate(u, 0)
                pos = earlier(q, 0)
                if rates[q] == 1 and pos is not None:
                    h[q] += pos * wrate(u, 1)
                if rates[q] == 2:
                    first = earlier(q, 1)
                    if first is not None:
                        h[q] += 2 * wrate(u, 1) * first
                    if pos is not None:
                        h[q] += wrate(u, 2) * pos
        move = np.linalg.lstsq(A, h, rcond=None)[0]
        for c in range(V):
            m = move[c]
            if rational and P[c, 3] > 0:
                m = m / P[c, 3]
            out.append(" ".join("%.9g" % v for v in P[c, :3] + m))
    sys.stdout.write("\n".join(out) + "\n")


main()
