# Reference for the arithmetic rows, transcribed from the rules alone:
# float ops in float32; int meets float: int exact to float64, op in
# float64, float result rounded once, int result truncated toward zero;
# products: sums in float64, rounded when stored; vectors are rows.
import numpy as np
f32 = np.float32
def F(x): return float(f32(x))
def trunc(x): return int(np.trunc(x))
B = 16777216.0
out = []
def row(op, d, s, want): out.append((op, d, s, want))
# scalar float32
row("sub@FF", [F(0.1)], [F(0.2)], [F(f32(0.1) - f32(0.2))])
row("mul@FF", [F(0.1)], [F(3)], [F(f32(0.1) * f32(3))])
row("sub@II", [-2147483648], [1], [2147483647])
# int meets float, in double
row("sub@FI", [0.5], [-16777217], [F(0.5 + 16777217)])
row("mul@FI", [3.0], [16777217], [F(3.0 * 16777217)])
row("sub@IF", [16777219], [0.25], [trunc(16777219 - 0.25)])
row("mul@IF", [-7], [0.5], [trunc(-7 * 0.5)])
row("add@VI", [0.5, 0, -1], [16777217], [F(0.5 + 16777217), F(16777217.0), F(16777216.0)])
row("sub@VI", [0.5, 1, 0], [-16777217], [F(16777217.5), F(16777218.0), F(16777217.0)])
row("mul@VI", [3, 1, -1], [16777217], [F(50331651.0), F(16777217.0), F(-16777217.0)])
row("add@PI", [0.5, 0, 0, 1], [16777217], [F(16777217.5), F(16777217.0), F(16777217.0), F(16777218.0)])
row("sub@PI", [0, 1, 2, 3], [5], [-5, -4, -3, -2])
# vector and point with float or with each other, float32
row("add@VF", [1, 2, 3], [0.5], [1.5, 2.5, 3.5])
row("sub@VF", [1, 2, 3], [0.5], [0.5, 1.5, 2.5])
row("sub@PF", [1, 2, 3, 4], [1], [0, 1, 2, 3])
row("mul@PF", [1, 2, 3, 4], [-2], [-2, -4, -6, -8])
row("div@PF", [1, 2, 3, 4], [4], [0.25, 0.5, 0.75, 1])
row("div@PF", [1, 2, 3, 4], [3], [F(1 * (1 / 3.0)), F(2 * (1 / 3.0)), F(1.0), F(4 * (1 / 3.0))])
row("sub@VV", [1, 2, 3], [3, 2, 1], [-2, 0, 2])
row("add@PP", [1, 2, 3, 4], [4, 3, 2, 1], [5, 5, 5, 5])
row("mul@PP", [1, 2, 3, 4], [2, 3, 4, 5], [2, 6, 12, 20])
row("sub@VP", [1, 2, 3], [1, 1, 1, 100], [0, 1, 2])
row("mul@VP", [1, 2, 3], [2, 3, 4, 100], [2, 6, 12])
row("mul@PV", [1, 2, 3, 4], [2, 3, 4], [2, 6, 12, 4])
# matrices
a3 = np.arange(1, 10, dtype=np.float64).reshape(3, 3)
b3 = np.array([[2, 0, 1], [0, 1, 0], [1, 0, 3]], dtype=np.float64)
row("add@33", list(a3.flat), list(b3.flat), list((a3 + b3).flat))
row("sub@33", list(a3.flat), list(b3.flat), list((a3 - b3).flat))
a4 = np.arange(1, 17, dtype=np.float64).reshape(4, 4)
b4 = np.array([[1, 0, 2, 0], [0, 1, 0, 0], [3, 0, 1, 0], [0, 5, 0, 1]], dtype=np.float64)
row("add@44", list(a4.flat), list(b4.flat), list((a4 + b4).flat))
row("sub@44", list(a4.flat), list(b4.flat), list((a4 - b4).flat))
row("mul@44", list(a4.flat), list(b4.flat), list((a4 @ b4).flat))  # d x s
# sums of products formed in double: 2^24 + 1 + 1
d4 = np.zeros((4, 4)); d4[0, :3] = [B, 1, 1]
s4 = np.zeros((4, 4)); s4[0:3, 0] = 1
row("mul@44", list(d4.flat), list(s4.flat), [F(x) for x in (d4 @ s4).flat])
for op, d, s, w in out:
    fmt = lambda v: "{" + ", ".join(repr(float(x)) if not isinstance(x, int) else str(x) for x in v) + "}"
    print(op, fmt(d), fmt(s), fmt(w))
