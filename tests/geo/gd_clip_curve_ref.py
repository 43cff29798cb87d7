#!/usr/bin/python3
"""Reference answers for the ray-crossing rows of the trim piece tests.

Draws Bezier pieces of degree 2 to 6 around the origin whose control
polygons reach every quadrant (so that deciding them needs clipping and
splitting), keeps the ones without tangencies, crossings near the y axis
or near the ends, and prints each as a table row: the control points, the
parity of the number of real roots of y(t) in [0, 1] with x(t) > 0, and
that number. Roots come from numpy.
"""
import numpy as np
from math import comb
rng=np.random.default_rng(7)
def bez_poly(c):
    # power basis coefficients of a Bezier in t (numpy poly1d, highest first)
    d=len(c)-1; p=np.poly1d([0.0])
    for i,ci in enumerate(c):
        p = p + (np.poly1d([1,0])**i * np.poly1d([-1,1])**(d-i)) * float(ci*comb(d,i))
    return p
out=[]
while len(out)<10:
    deg=int(rng.integers(2,7))
    pts=rng.uniform(-2,2,size=(deg+1,2)).round(2)
    # quadrant mask must be undecided
    xs=pts[:,0]; ys=pts[:,1]
    if not ((xs>0).any() and (xs<0).any() and (ys>0).any() and (ys<0).any()): continue
    X=bez_poly(xs); Y=bez_poly(ys)
    r=[t.real for t in Y.roots if abs(t.imag)<1e-9 and -1e-9<=t.real<=1+1e-9]
    # avoid tangencies / near-axis crossings / ends on axis
    if any(abs(X(t))<0.05 for t in r): continue
    if any(abs(Y.deriv()(t))<0.1 for t in r): continue
    if any(t<0.01 or t>0.99 for t in r): continue
    # distance of curve from origin must be >0.05
    ts=np.linspace(0,1,2001)
    if np.min(np.hypot(X(ts),Y(ts)))<0.05: continue
    n=sum(1 for t in r if X(t)>0)
    out.append((pts.flatten().tolist(), n%2, n))
for p,par,n in out:
    print('{{%s}, %d}, // %d crossings' % (', '.join('%g'%v for v in p), par, n))
