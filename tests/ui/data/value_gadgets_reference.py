# Reference numbers for the slider and input field tests, transcribed
# from the written rules independently of the C++ code:
#   fixed(): a float field's text with fixed digits and decimals;
#   press(): the value a press at pixel x writes on a 104-pixel slider
#            (end margin 2, thumb 5 %, rounding to one pixel of travel).
# Run with python3; the tests hold the printed numbers.
import math
import numpy as np
def fixed(v, digits, decimals):
    out=""
    if v<0: out="-"; v=-v; digits-=1
    start=len(out)
    i=math.trunc(v)
    out += ("%*g"%(digits,i)) if digits>0 else ("%g"%i)
    if decimals>0:
        # The decimals of the number the float stands for: its shortest
        # decimal form, cut (not rounded) after the decimals.
        s=np.format_float_positional(np.float32(v),unique=True,trim='-')
        frac=(s.split(".")[1] if "." in s else "")+"0"*decimals
        out += ".%0*g"%(decimals,int(frac[:decimals]))
    o=list(out)
    for k in range(start,len(o)):
        c=o[k]
        if c not in "0 -": break
        if c=='0' and k+1<len(o) and (o[k+1]=='0' or decimals>0): o[k]=' '
    return "".join(o)
for a in [(0.5,4,2),(-3.25,4,2),(3.25,4,2),(0.5,3,2),(100,4,0),(0,3,0),(-0.25,3,2),
          (0.7,3,2),(0.29,3,2),(0.01,3,2),(12.01,4,2),(-0.7,4,2),(0.256,3,2),
          (1.005,3,2),(0.99999994,3,2),(2.3,4,1),(0.699,3,2),(1000.1,5,3)]:
    print(a, repr(fixed(*a)))
print(repr("%g"%0.1), repr("%g"%1e8))
# slider: 104 px, margin 2, L=100, T=5, R=95
def prec(span,R):
    if span==0: return 1
    r=R/span
    if r<=1: return 1
    s=10
    while s<r: s*=10
    return s
def press(x,lo,hi,width,vround=True):
    L=width-4; T=int(L*0.05+0.5); R=L-T
    p=x-2
    n=p-int(T/2)
    n=max(0,min(R,n))
    if hi<lo: n=R-n
    f=n/R
    v=min(lo,hi)+f*abs(hi-lo)
    s=prec(abs(hi-lo),R)
    return math.floor(s*v+0.5)/s
for x in [2,30,50,75,103]:
    print("0..1",x,press(x,0,1,104),"0..1000",press(x,0,1000,104),"10..0",press(x,10,0,104))
# log scale 0..100: slider space 0..ln(101)
hi=math.log(101)
for x in [30,75]:
    xs=press(x,0,hi,104)
    print("log",x,xs,math.exp(xs)-1)
