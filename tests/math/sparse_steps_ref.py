#!/usr/bin/python3
"""The two sparse solvers transcribed step by step from their description,
in float32 numpy, for the small problems of UT_SparseMatrixTest's
SolversFollowTheirSteps: a 5x3 least-squares problem preconditioned by its
column norms (start x = (0.1, 0, 0)) and a 4x4 system whose preconditioner
divides by the diagonal and its transpose by the diagonal + 0.5 (start
x = (0, 0.2, 0, 0)). Prints the error and x after 1, 2 and 3 iterations."""
import numpy as np

f = np.float32
A = np.array([[4, 1, 0], [1, 3, 0], [0, 0, 2], [1, 0, 1], [0, 2, 1]], dtype=f)
b5 = np.array([1, 2, 3, 4, 5], dtype=f)
colnorm2 = (A * A).sum(0)


def cg(iters):
    x = np.array([0.1, 0, 0], dtype=f)
    s = A.T @ b5
    bnorm = np.linalg.norm(s)
    r = b5 - A @ x
    s = A.T @ r
    err = np.linalg.norm(s) / bnorm
    for k in range(iters):
        z = s / colnorm2
        rz = z @ s
        p = z if k == 0 else (rz / rz_old) * p + z
        rz_old = rz
        q = A @ p
        alpha = rz / (q @ q)
        x = x + alpha * p
        r = r - alpha * q
        s = A.T @ r
        err = np.linalg.norm(s) / bnorm
    return err, x


S = np.array([[4, 1, 0, 0], [2, 5, 1, 0], [0, 1, 3, 1], [1, 0, 2, 6]], dtype=f)
d = np.diag(S)
b4 = b5[:4]


def precondition(v, transpose):
    return v / (d + (f(0.5) if transpose else f(0)))


def bicg(iters):
    x = np.array([0, 0.2, 0, 0], dtype=f)
    bnorm = np.linalg.norm(b4)
    r = b4 - S @ x
    rr = r.copy()
    err = np.linalg.norm(r) / bnorm
    z = precondition(r, 0)
    for k in range(iters):
        zz = precondition(rr, 1)
        bknum = z @ rr
        if k == 0:
            p, pp = z, zz
        else:
            bk = bknum / bkden
            p = bk * p + z
            pp = bk * pp + zz
        bkden = bknum
        z = S @ p
        ak = bknum / (z @ pp)
        zz = S.T @ pp
        x = x + ak * p
        r = r - ak * z
        rr = rr - ak * zz
        z = precondition(r, 0)
        err = np.linalg.norm(r) / bnorm
    return err, x


for name, solve in (("cg", cg), ("bicg", bicg)):
    for iters in (1, 2, 3):
        err, x = solve(iters)
        print(name, iters, "%.8g" % err, " ".join("%.8g" % v for v in x))
