# Rates of change of a rational biquadratic patch by symbolic differentiation
# of (sum N w P) / (sum N w) on all four components (w of the quotient is
# sum N w^2 / sum N w), the reference for the quotient recursion.
import sympy as sp
u, v = sp.symbols('u v')
def b(i, t):
    return sp.binomial(2, i) * t**i * (1 - t)**(2 - i)
W = [[1, 2, sp.Rational(1, 2)], [sp.Rational(3, 2), 1, 3], [sp.Rational(7, 10), sp.Rational(6, 5), 2]]
def P(r, c):
    return [c + sp.Rational(r, 10), r + sp.Rational(c * c, 5), sp.Rational(3 * r * c, 10), W[r][c]]
num = [0, 0, 0, 0]
den = 0
for r in range(3):
    for c in range(3):
        n = b(r, v) * b(c, u) * W[r][c]
        den += n
        p = P(r, c)
        for q in range(4):
            num[q] += n * p[q]
S = [num[q] / den for q in range(4)]
for du, dv in [(0, 0), (1, 0), (0, 1), (1, 1), (2, 1), (2, 2), (0, 2), (3, 1)]:
    vals = []
    for q in range(4):
        e = S[q]
        if du: e = sp.diff(e, u, du)
        if dv: e = sp.diff(e, v, dv)
        vals.append(float(e.subs({u: sp.Rational(3, 10), v: sp.Rational(3, 5)})))
    print("{%d, %d, {%s}}," % (du, dv, ", ".join("%.9gf" % x for x in vals)))
# The weight of one control vertex in the rational basis: w N / sum(w N),
# over the row (U), the column (V) or the whole span (both).
uu, vv = sp.Rational(3, 10), sp.Rational(3, 5)
def rbU(col, row):
    return float(W[row][col] * b(col, uu) / sum(W[row][j] * b(j, uu) for j in range(3)))
def rbV(row, col):
    return float(W[row][col] * b(row, vv) / sum(W[i][col] * b(i, vv) for i in range(3)))
def rb(col, row):
    return float(W[row][col] * b(col, uu) * b(row, vv) /
                 sum(W[i][j] * b(j, uu) * b(i, vv) for i in range(3) for j in range(3)))
print("U(col 2, row 1) %.9g  V(row 0, col 1) %.9g  UV(col 1, row 2) %.9g" % (rbU(2, 1), rbV(0, 1), rb(1, 2)))
