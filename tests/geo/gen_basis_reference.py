#!/usr/bin/python3
"""B-spline basis values and rates of change by the Cox-de Boor recursion.

Written from the textbook definition (recursion on the order, derivative
by the recursive difference formula), independently of the C++ code, in
double precision. Writes tests/geo/data/basis_reference.txt:

    knots CASE ORDER k0 k1 ...
    value CASE SPAN U RATE f(span-p+1) ... f(span)
"""
import sys


def N(k, i, p, u, last):
    """Basis function i of order p (degree p-1) at u; the domain end
    belongs to the last non-empty span."""
    if p == 1:
        if u == k[last + 1]:
            return 1.0 if i == last else 0.0
        return 1.0 if k[i] <= u < k[i + 1] else 0.0
    a = 0.0
    if k[i + p - 1] != k[i]:
        a = (u - k[i]) / (k[i + p - 1] - k[i]) * N(k, i, p - 1, u, last)
    b = 0.0
    if k[i + p] != k[i + 1]:
        b = (k[i + p] - u) / (k[i + p] - k[i + 1]) * N(k, i + 1, p - 1, u, last)
    return a + b


def D(k, i, p, u, r, last):
    """The r-th rate of change of basis function i of order p."""
    if r == 0:
        return N(k, i, p, u, last)
    if p == 1:
        return 0.0
    a = 0.0
    if k[i + p - 1] != k[i]:
        a = (p - 1) / (k[i + p - 1] - k[i]) * D(k, i, p - 1, u, r - 1, last)
    b = 0.0
    if k[i + p] != k[i + 1]:
        b = (p - 1) / (k[i + p] - k[i + 1]) * D(k, i + 1, p - 1, u, r - 1, last)
    return a - b


CASES = [
    (4, [0, 0, 0, 0, 1, 1, 1, 1]),
    (4, [0, 0, 0, 0, 1, 2, 3, 3, 3, 3]),
    (4, [0, 0, 0, 0, 0.5, 0.5, 2, 2.5, 2.5, 2.5, 2.5]),
    (3, [0, 0, 0, 1, 1, 3, 4, 4, 4]),
    (2, [0, 0, 1, 2, 2.5, 2.5]),
    (4, [0, 0, 1, 2, 3, 4, 5, 5]),
    (5, [0, 0, 0, 0, 0, 0.25, 0.7, 1, 1, 1, 1, 1]),
    (6, [-1, -1, -1, -1, -1, -1, 0, 0, 2, 2, 2, 2, 2, 2]),
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "basis_reference.txt"
    lines = []
    for c, (p, k) in enumerate(CASES):
        n = len(k)
        lines.append("knots %d %d %s" % (c, p, " ".join(repr(float(x)) for x in k)))
        for span in range(p - 1, n - p):
            if k[span] == k[span + 1]:
                continue
            for f in (0.0, 0.13, 0.5, 0.77, 1.0):
                u = k[span] + f * (k[span + 1] - k[span])
                if f == 1.0 and span != max(s for s in range(p - 1, n - p)
                                           if k[s] < k[s + 1]):
                    continue
                last = max(s for s in range(p - 1, n - p) if k[s] < k[s + 1])
                for r in range(p):
                    vals = [D(k, j, p, u, r, last) for j in range(span - p + 1, span + 1)]
                    lines.append("value %d %d %r %d %s" %
                                 (c, span, u, r, " ".join(repr(v) for v in vals)))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
