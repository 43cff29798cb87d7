# Brent's method with slopes, written from the description of the line
# search of the box minimiser (the published variant that uses first-order
# rates of change): best, second and third points with values and slopes,
# tol1 = tol |x| + 5e-9, the end test |x - (a + b) / 2| <= tol2 - (b - a) / 2,
# secant steps from v and w on the downhill side, the smaller acceptable one,
# else a bisection towards the downhill side, minimum steps of tol1, and a
# minimum step that does not improve ending the search.
#
# The line function t^4 - 3 t^2 + t is evaluated in float32, as the code's
# line functions take and give floats. Input: lines "case i a x b tol
# maxIterations"; output: "case i result xmin fmin t0 t1 ..." with every t
# evaluated in order.
import sys

import numpy as np

f32 = np.float32
def fn(t):
    t = f32(t)
    f = t * t * t * t - f32(3) * t * t + t
    df = f32(4) * t * t * t - f32(6) * t + f32(1)
    return float(f32(f)), float(f32(df))
def dbrent(ax, bx, cx, tol, itmax, log):
    ZEPS = 5e-9
    a, b = min(ax, cx), max(ax, cx)
    x = w = v = bx
    log.append(float(f32(x)))
    fx, dx = fn(x); fw = fv = fx; dw = dv = dx
    d = e = 0.0
    for it in range(itmax):
        xm = 0.5 * (a + b)
        tol1 = tol * abs(x) + ZEPS; tol2 = 2 * tol1
        if abs(x - xm) <= tol2 - 0.5 * (b - a):
            return 1, x, fx
        if abs(e) > tol1:
            d1 = 2 * (b - a); d2 = d1
            if dw != dx: d1 = (w - x) * dx / (dx - dw)
            if dv != dx: d2 = (v - x) * dx / (dx - dv)
            u1 = x + d1; u2 = x + d2
            ok1 = (a - u1) * (u1 - b) > 0 and dx * d1 <= 0
            ok2 = (a - u2) * (u2 - b) > 0 and dx * d2 <= 0
            olde = e; e = d
            if ok1 or ok2:
                if ok1 and ok2: d = d1 if abs(d1) < abs(d2) else d2
                elif ok1: d = d1
                else: d = d2
                if abs(d) <= abs(0.5 * olde):
                    u = x + d
                    if u - a < tol2 or b - u < tol2:
                        d = tol1 if xm - x >= 0 else -tol1
                else:
                    e = a - x if dx >= 0 else b - x; d = 0.5 * e
            else:
                e = a - x if dx >= 0 else b - x; d = 0.5 * e
        else:
            e = a - x if dx >= 0 else b - x; d = 0.5 * e
        if abs(d) >= tol1:
            u = x + d; log.append(float(f32(u))); fu, du = fn(u)
        else:
            u = x + (tol1 if d >= 0 else -tol1); log.append(float(f32(u))); fu, du = fn(u)
            if fu > fx:
                return 1, x, fx
        if fu <= fx:
            if u >= x: a = x
            else: b = x
            v, fv, dv = w, fw, dw; w, fw, dw = x, fx, dx; x, fx, dx = u, fu, du
        else:
            if u < x: a = u
            else: b = u
            if fu <= fw or w == x:
                v, fv, dv = w, fw, dw; w, fw, dw = u, fu, du
            elif fu < fv or v == x or v == w:
                v, fv, dv = u, fu, du
    return 0, x, fx
def main():
    for line in open(sys.argv[1]):
        w = line.split()
        if len(w) != 7 or w[0] != 'case':
            continue
        a, x, b, tol = (float(f32(float(s))) for s in w[2:6])
        log = []
        r, xm, fm = dbrent(a, x, b, tol, int(w[6]), log)
        print('case %s %d %.9g %.9g %s' % (w[1], r, xm, fm, ' '.join('%.9g' % t for t in log)))


if __name__ == '__main__':
    main()
