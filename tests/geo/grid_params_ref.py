#!/usr/bin/python3
"""Averaged grid parameters, transcribed from the parametrisation rules.

Prints, for the grid below, u (along the rows) and v (along the columns)
for every type (0 uniform, 1 chord length, 2 centripetal) and closed flag,
followed by the answer (1, or 0 when no line gave parameters).
"""
import numpy as np

GRID = np.array([
    [[0, 0, 0], [1, 0, 0], [3, 0, 0], [5, 1, 1]],
    [[0, 1, 0], [2, 1, 1], [3, 1, 1], [5, 1, 1]],
    [[0, 3, 0], [2, 3, 1], [4, 4, 1], [5, 1, 1]],
], dtype=float)


def uniform(n, closed):
    return [i / (n if closed else n - 1) for i in range(n)] if n > 1 else [0.0] * n


def chord(pts, closed, root):
    n = len(pts)
    m = n - 1
    d = [0.0] + [np.linalg.norm(pts[i] - pts[i - 1]) for i in range(1, n)]
    if closed:
        d.append(np.linalg.norm(pts[0] - pts[m]))
    if root:
        d = [np.sqrt(x) for x in d]
    total = sum(d)
    if total == 0:
        return uniform(n, closed), 0
    t = [0.0] * n
    for i in range(1, m):
        t[i] = t[i - 1] + d[i] / total
    t[m] = t[m - 1] + d[m] / total if closed else 1.0
    if m > 1:
        if abs(t[m - 1] - t[m]) < 1e-5:
            t[m - 1] = (t[m - 2] + t[m]) * 0.5
        if abs(t[1] - t[0]) < 1e-5:
            t[1] = (t[2] + t[0]) * 0.5
    return t, 1


def average(lines, closed, kind):
    n = len(lines[0])
    if kind == 0:
        return uniform(n, closed), 1
    acc = np.zeros(n)
    s = 0
    for line in lines:
        t, ok = chord(line, closed, kind == 2)
        if ok:
            acc += np.array(t)
            s += 1
    if s == 0:
        return uniform(n, closed), 0
    return list(acc / s), 1


for kind in (0, 1, 2):
    for closed in (0, 1):
        u, a = average([GRID[r] for r in range(GRID.shape[0])], closed, kind)
        v, b = average([GRID[:, c] for c in range(GRID.shape[1])], closed, kind)
        print(kind, closed, "u", a, " ".join("%.7f" % x for x in u),
              "v", b, " ".join("%.7f" % x for x in v))
