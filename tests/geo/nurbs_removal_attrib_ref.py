# Reference for a rational surface's V knot removal carrying a point float,
# transcribed from the removal's steps: homogenize (x, y, z and the listed
# float times w), solve from both ends, rewrite, shift, drop the last row,
# dehomogenize.
import numpy as np
rows, cols = 5, 2
k = 3; p = k - 1
U = [0, 0, 0, 1, 2, 3, 3, 3]
r, s = 3, 1
def pos(R, C):
    return [C + 0.1 * R * R, R + 0.3 * C, ((R * 3 + C * 2) % 4) * 0.5, 1 + 0.25 * ((R + 2 * C) % 3)]
def attr(R, C):
    return 2 + R - 0.5 * C + 0.2 * R * R
out = np.zeros((rows - 1, cols, 5))
for C in range(cols):
    P = []
    for R in range(rows):
        x, y, z, w = pos(R, C)
        P.append(np.array([x * w, y * w, z * w, w, attr(R, C) * w], float))
    n = rows - 1
    u = U[r]
    first, last = r - p, r - s
    off = first - 1
    temp = [None] * (2 * p + 1)
    temp[0] = P[off]
    temp[last + 1 - off] = P[(last + 1) % rows]
    i, j, ii, jj = first, last, 1, last - off
    while j - i > 0:
        ai = (u - U[i]) / (U[i + k] - U[i])
        aj = (u - U[j]) / (U[j + k] - U[j])
        temp[ii] = (P[i] - (1 - ai) * temp[ii - 1]) / ai
        temp[jj] = (P[j] - aj * temp[jj + 1]) / (1 - aj)
        i += 1; ii += 1; j -= 1; jj -= 1
    i, j = first, last
    while j - i > 0:
        P[i] = temp[i - off]; P[j] = temp[j - off]
        i += 1; j -= 1
    fout = (2 * r - s - p) // 2
    for c in range(fout + 1, n + 1):
        P[c - 1] = P[c]
    for R in range(rows - 1):
        h = P[R]
        out[R, C] = [h[0] / h[3], h[1] / h[3], h[2] / h[3], h[3], h[4] / h[3]]
print("knots", U[:r] + U[r + 1:])
for R in range(rows - 1):
    print("{" + ", ".join("{" + ", ".join("%.6ff" % v for v in out[R, C]) + "}" for C in range(cols)) + "},")
