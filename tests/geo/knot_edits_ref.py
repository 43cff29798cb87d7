#!/usr/bin/python3
"""Knot edits, knot placement and chord parameters of the spline basis,
transcribed from their rules in double precision; prints the expected
vectors of GB_BasisTest.KnotEditsAndPlacementMatchTheirRules and
GB_BasisTest.ChordParametersMatchTheirRules."""
import math
TOL=1e-5
def removeVertex(k,p,clamped,index):
    k=list(k); n=len(k)
    if index>=n-p or n<=2*p: return -1,k
    r=index+1
    if clamped and r<=p-1:
        v=k[p]
        if abs(k[p]-k[p+1])<TOL: v-=1.0
        for i in range(0,p+1): k[i]=v
    elif clamped and r==n-p:
        v=k[r-1]
        if abs(k[r-1]-k[r-2])<TOL: v+=1.0
        for i in range(r-1,r+p-1): k[i]=v
    elif (not clamped) and r==1:
        k[0]=k[2]
    del k[r]
    return len(k),k
def openb(k,p,clamped):
    k=list(k); n=len(k)
    if not clamped:
        m = 2*p if n<3*p-1 else n-p+1
        return k[:m]
    if n>=2*p+1: del k[n-p-1]
    return k
def editable(n,p,clamped):
    return (p,n-p) if clamped else (2,n-2)
def isUniform(k,p,clamped):
    a,b=editable(len(k),p,clamped)
    d=k[a]-k[a-1]
    return all(abs((k[i]-k[i-1])-d)<=TOL for i in range(a+1,b+1))
def reverse(k,p,clamped):
    if isUniform(k,p,clamped): return list(k)
    old=list(k); k=list(k); n=len(k); a,b=editable(n,p,clamped)
    for j in range(0,b-a+1): k[a+j]=k[a+j-1]+(old[b-j]-old[b-j-1])
    for i in range(b+1,n): k[i]=k[b]
    return k
def avgOpenFree(k,p,t):
    k=list(k); n=len(k); d=p-1; m=len(t)-1
    for j in range(1,m-d+1): k[j+d]=sum(t[j:j+d])/d
    k[d]=0; k[n-d-1]=1
    for i in range(1,d): k[i]=(i-d)*k[d+1]
    for i in range(n-d,n-1): k[i]=1+(i-(n-d-1))*(1-k[n-d-2])
    k[0]=k[1]; k[n-1]=k[n-2]
    return k
def approx(k,p,t):
    k=list(k); n=len(k); d=p-1; m=len(t)-1; c=n-p-d
    for j in range(c-1,0,-1):
        x=j*(m/c); i=math.floor(x); a=x-i
        k[d+j]=a*t[i+1]+(1-a)*t[i]
    for i in range(0,d+1): k[i]=0
    for i in range(n-p,n): k[i]=1
    return k
def chord(P,closed,root):
    m=len(P)-1
    dist=lambda a,b: math.sqrt(sum((x-y)**2 for x,y in zip(a,b)))
    d=[0]+[dist(P[i],P[i-1]) for i in range(1,m+1)]
    cl=dist(P[0],P[m]) if closed else 0
    if root: d=[math.sqrt(x) for x in d]; cl=math.sqrt(cl)
    D=sum(d)+cl
    t=[0]*(m+1)
    for i in range(1,m): t[i]=t[i-1]+d[i]/D
    t[m]= t[m-1]+d[m]/D if closed else 1
    if m>1:
        if abs(t[m-1]-t[m])<TOL: t[m-1]=(t[m-2]+t[m])*0.5
        if abs(t[1]-t[0])<TOL: t[1]=(t[2]+t[0])*0.5
    return t
def fmt(v): return '{'+', '.join(repr(round(x,7))+'f' for x in v)+'}'
K=[0,0,0,0,1,2,3,3,3,3]
print('rmv clamped 0', removeVertex(K,4,1,0))
print('rmv clamped 5', removeVertex(K,4,1,5))
print('rmv clamped 3', removeVertex(K,4,1,3))
F=[0,0,1,2,3,4,5,6,7,7]
print('rmv free 0', removeVertex(F,4,0,0))
print('rmv free 4', removeVertex(F,4,0,4))
print('open free', openb([0,0,1,2,3,4,5,6,7,8,9,9,],4,0))
print('open free small', openb([0,0,1,2,3,4,5,6,7,7],4,0))
print('open clamped', openb([0,0,0,0,1,2,3,4,4,4,4],4,1))
print('rev clamped', reverse([0,0,0,0,1,3,6,6,6,6],4,1))
print('rev free', reverse([0,0,1,2,4,7,8,9,10,10],4,0))
t=[0,0.1,0.3,0.6,0.7,0.85,1.0]
print('avg free open', fmt(avgOpenFree([0]*10,4,t)))
print('approx', fmt(approx([0]*10,4,t)))
P=[(0,0,0),(1,0,0),(1,2,0),(1,2,2),(0,2,2)]
print('chord open', fmt(chord(P,0,0)))
print('chord closed', fmt(chord(P,1,0)))
print('centripetal open', fmt(chord(P,0,1)))
P2=[(0,0,0),(0,0,0),(3,0,0),(3,4,0),(3,4,0)]
print('chord dup', fmt(chord(P2,0,0)))
