#!/usr/bin/python3
"""Reference values of GUrayIntersectQuad for tests/gu/GU_RayTreeTest.cpp,
worked in double precision from the written steps of the bilinear patch
ray test: centroid plane, projection onto the two kept axes, the three
solve cases, the quadratic root choice, clamping, and t through the patch
point found. Prints (inside, t, s, r, squared miss distance) per ray."""
import math
class V(list):
    def __add__(a,b): return V(x+y for x,y in zip(a,b))
    def __sub__(a,b): return V(x-y for x,y in zip(a,b))
    def __mul__(a,k): return V(x*k for x in a)
    __rmul__=__mul__
    def __truediv__(a,k): return V(x/k for x in a)
    def __getitem__(a,i):
        if isinstance(i,list): return V(list.__getitem__(a,j) for j in i)
        return list.__getitem__(a,i)
def dot(a,b): return sum(x*y for x,y in zip(a,b))

def cross(a,b): return a[0]*b[1]-a[1]*b[0]
def quad(O,D,Q,N):
    O,D,N=V(O),V(D),V(N); Q=[V(map(float,q)) for q in Q]
    miss=1e17
    Cq=(Q[0]+Q[1]+Q[2]+Q[3])/4; t=dot(Cq-O,N)/dot(D,N); P=O+t*D
    ax,ay,az=[abs(x) for x in N]
    if ax>ay: drop=0 if ax>az else 2
    else: drop=2 if az>=ay else 1
    keep=[i for i in range(3) if i!=drop]
    A=[q[keep] for q in Q]; p=P[keep]-A[0]
    e=A[1]-A[0]; f=A[3]-A[0]; g=A[0]-A[1]+A[2]-A[3]; h1=A[3]-A[2]; h2=A[2]-A[1]
    if abs(cross(e,h1))<=1e-5:
        m=e-h1; r=cross(p,m)/cross(f,m); d1=cross(e,f)-cross(p,g); s=cross(p,f)/d1 if abs(d1)>1e-5 else 0.5
    elif abs(cross(h2,f))<=1e-5:
        m=f+h2; s=cross(p,m)/cross(e,m); d2=-cross(e,f)-cross(p,g); r=cross(p,e)/d2 if abs(d2)>1e-5 else 0.5
    else:
        k=cross(e,g); h=(cross(e,f)-cross(p,g))*(-0.5/k); disc=h*h+cross(p,f)/k
        if disc< -1e-5: return (0,None)
        if disc<=1e-5: s=h
        else:
            s=h-math.sqrt(disc)
            if s<0 or s>1: s=h+math.sqrt(disc)
        den=g[0]*s+f[0]
        r=(p[0]-e[0]*s)/den if abs(den)>1e-5 else (p[1]-e[1]*s)/(g[1]*s+f[1])
    inside=0<=s<=1 and 0<=r<=1
    if not inside: s=min(max(s,0),1); r=min(max(r,0),1)
    X=(1-s)*(1-r)*Q[0]+s*(1-r)*Q[1]+s*r*Q[2]+(1-s)*r*Q[3]
    t=dot(X-O,N)/dot(D,N)
    if inside: return (1,t,s,r,0.0)
    return (0,t,s,r,dot(X-(O+t*D),X-(O+t*D)))

def newell(Q):
    n=V([0,0,0])
    for i in range(4):
        p=V(Q[i]); q=V(Q[(i+1)%4])
        n=n+V([(p[1]-q[1])*(p[2]+q[2]),(p[2]-q[2])*(p[0]+q[0]),(p[0]-q[0])*(p[1]+q[1])])
    return n

# The skewed, warped quad of BilinearPatchNearMissAndParallelCases.
Q=[(0,0,0),(2,0,0.3),(2.5,1.5,1.2),(-0.2,1,0.1)]
N=newell(Q)
print("normal", N)
for O,D in [((0.7,0.4,5),(0,0,-1)),((1.6,1.1,4),(0.1,-0.05,-1)),
            ((-1,0.5,3),(0.2,0,-1)),((2.9,0.2,3),(0,0,-1))]:
    print(O,D,quad(O,D,Q,N))

# The oblique ray over the warped quad of QuadsMeshCellsAndGridCells,
# corners in the leaf's order (A, D, C, B).
A,B,C,Dq=(0,0,0),(1,0,0),(1,1,1),(0,1,0)
O,D=(0.8,0.1,0.1),(-0.7,0.1,-0.2)
res=quad(O,D,[A,Dq,C,B],newell([A,B,C,Dq]))
print(O,D,res,"hit point",[O[i]+res[1]*D[i] for i in range(3)])
