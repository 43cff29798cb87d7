#!/usr/bin/python3
"""Reference values for GU_BezierHullTest.RationalPatchPartialsMatchTheBernsteinForm:
the rational 3 x 2 patch (rows along v, columns along u) written as the
quotient of its Bernstein sums and differentiated exactly with sympy at
(s, t) = (0.3, 0.6). Prints S, Ss, St, Sst, Sss, Stt."""
import sympy as sp
s,t=sp.symbols('s t')
pts=[[(0,0,0,1),(1,0,1,2),(2,0,0,1)],[(0,1,1,1),(1,1,2,sp.Rational(1,2)),(2,1,0,3)]]
# rows step along v (t); columns along u (s); row r = degree 1 in t, col c degree 2 in s
def B(n,i,x): return sp.binomial(n,i)*x**i*(1-x)**(n-i)
num=[0,0,0]; den=0
for r in range(2):
    for c in range(3):
        x,y,z,w=pts[r][c]
        b=B(1,r,t)*B(2,c,s)
        for k,v in enumerate((x,y,z)): num[k]+=v*w*b
        den+=w*b
S=[n/den for n in num]
at={s:sp.Rational(3,10),t:sp.Rational(6,10)}
for name,f in [("S",lambda e:e),("Ss",lambda e:sp.diff(e,s)),("St",lambda e:sp.diff(e,t)),("Sst",lambda e:sp.diff(e,s,t)),("Sss",lambda e:sp.diff(e,s,2)),("Stt",lambda e:sp.diff(e,t,2))]:
    print(name,[float(f(e).subs(at)) for e in S])
