#!/usr/bin/python3
"""Checks a local cubic interpolation against Akima's tangents and the
segment magnitude written from their formulas.

Input file: a line "kind corners n" (kind 0 NURB, 1 Bezier; n + 1 data
points), n + 1 lines "x y z" (the data), a line "m" and m lines "x y z"
(the curve's control points), a line "k" and k knot values (NURB knots or
Bezier breakpoints). The reference:
  chords q_i = P_{i+1} - P_i, two extrapolated at each end
  (q_{-1} = 2 q_0 - q_1, q_{-2} = 2 q_{-1} - q_0, q_n = 2 q_{n-1} - q_{n-2},
  q_{n+1} = 2 q_n - q_{n-1});
  at point k: a = |q_{k-2} x q_{k-1}|, b = |q_k x q_{k+1}|; alpha = a / (a + b),
  or (a + b within 1e-5) 0.5, or a corner (alpha 1, arriving tangent
  q_{k-1}) when two-sided; T = unit((1 - alpha) q_{k-1} + alpha q_k);
  segment magnitude: the larger root of (16 - |t|^2) x^2 + 12 (d.t) x -
  36 |d|^2 with d = P_{i+1} - P_i and t = T_i + T_{i+1}.
Exits 1 and prints the largest deviation when it is above the tolerance.
"""
import sys
import numpy as np


def unit(v):
    n = np.linalg.norm(v)
    return v / n if n > 0 else v


def akima(P, two_sided):
    n = len(P) - 1
    q = {i: P[i + 1] - P[i] for i in range(n)}
    q[-1] = 2 * q[0] - q[1]
    q[-2] = 2 * q[-1] - q[0]
    q[n] = 2 * q[n - 1] - q[n - 2]
    q[n + 1] = 2 * q[n] - q[n - 1]
    leave, arrive = [], []
    for k in range(n + 1):
        w0, w1, w2, w3 = q[k - 2], q[k - 1], q[k], q[k + 1]
        a = np.linalg.norm(np.cross(w0, w1))
        b = np.linalg.norm(np.cross(w2, w3))
        corner = False
        if abs(a + b) <= 1e-5:
            if two_sided:
                alpha, corner = 1.0, True
            else:
                alpha = 0.5
        else:
            alpha = a / (a + b)
        t = unit((1 - alpha) * w1 + alpha * w2)
        leave.append(t)
        arrive.append(unit(w1) if corner else t)
    return np.array(leave), np.array(arrive)


def magnitude(d, t):
    A = 16.0 - t.dot(t)
    B = 12.0 * d.dot(t)
    C = -36.0 * d.dot(d)
    if C == 0:
        return 0.0
    return max(np.roots([A, B, C]).real)


def main():
    src, tol = sys.argv[1], float(sys.argv[2])
    with open(src) as f:
        kind, corners, n = (int(x) for x in f.readline().split())
        P = np.array([[float(x) for x in f.readline().split()] for _ in range(n + 1)])
        m = int(f.readline())
        got = np.array([[float(x) for x in f.readline().split()] for _ in range(m)])
        k = int(f.readline())
        knots = np.array([float(f.readline()) for _ in range(k)])
    leave, arrive = akima(P, corners)
    ctl, sums, mult = [P[0]], [0.0], [0]
    for i in range(n):
        alpha = magnitude(P[i + 1] - P[i], leave[i] + leave[i + 1])
        sums.append(sums[-1] + alpha)
        ctl.append(P[i] + alpha / 3 * leave[i])
        ctl.append(P[i + 1] - alpha / 3 * arrive[i + 1])
        is_corner = corners and not np.array_equal(leave[i + 1], arrive[i + 1])
        # Bezier: every data point; NURB: the last one and the corners.
        if kind == 1 or i + 1 == n or is_corner:
            ctl.append(P[i + 1])
        mult.append(3 if is_corner else 2)
    ctl = np.array(ctl)
    if kind == 0:
        want = [0.0] * 4
        for i in range(1, n):
            want += [sums[i] / sums[n]] * mult[i]
        want += [1.0] * 4
    else:
        want = list(range(n + 1))
    worst = 0.0
    if ctl.shape != got.shape or len(want) != len(knots):
        print("shape", ctl.shape, got.shape, len(want), len(knots))
        sys.exit(1)
    worst = max(np.abs(ctl - got).max(), np.abs(np.array(want) - knots).max())
    print("%.3g" % worst)
    sys.exit(0 if worst <= tol else 1)


main()
