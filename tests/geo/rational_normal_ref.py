# Rational biquadratic patch (knots 0 0 0 1 1 1 both ways): S = sum B w P / sum B w,
# Su, Sv by the quotient rule, n = normalise(Sv x Su).
import numpy as np
def B(t):  return np.array([(1-t)**2, 2*t*(1-t), t*t])
def dB(t): return np.array([-2*(1-t), 2-4*t, 2*t])
P = np.array([[[r*0.5 + c, r*1.0, (r-1)*(c-1)*0.8 + 0.1*c] for c in range(3)] for r in range(3)])
W = np.array([[1.0, 0.5, 2.0], [1.5, 3.0, 0.7], [0.4, 1.2, 1.0]])
def rates(u, v):
    Bu, Bv, dBu, dBv = B(u), B(v), dB(u), dB(v)
    def s(bu, bv):
        A = sum(bv[r]*bu[c]*W[r, c]*P[r, c] for r in range(3) for c in range(3))
        w = sum(bv[r]*bu[c]*W[r, c] for r in range(3) for c in range(3))
        return A, w
    A0, w0 = s(Bu, Bv); Au, wu = s(dBu, Bv); Av, wv = s(Bu, dBv)
    S = A0/w0
    return (Au - wu*S)/w0, (Av - wv*S)/w0
for u, v in [(0.1, 0.2), (0.5, 0.5), (0.8, 0.3), (0.35, 0.9)]:
    su, sv = rates(u, v)
    n = np.cross(sv, su); n /= np.linalg.norm(n)
    print("{%gf, %gf, {%.7ff, %.7ff, %.7ff}}," % (u, v, *n))
