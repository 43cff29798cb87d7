# Exact revolve columns of one weighted profile point about Y at order 4,
# transcribed from the written rule alone (plain Python, no code shared).
import math
def add(a,b): return [x+y for x,y in zip(a,b)]
def sub(a,b): return [x-y for x,y in zip(a,b)]
def mul(a,s): return [x*s for x in a]
def dot(a,b): return sum(x*y for x,y in zip(a,b))
def cross(a,b): return [a[1]*b[2]-a[2]*b[1],a[2]*b[0]-a[0]*b[2],a[0]*b[1]-a[1]*b[0]]
def norm(a): return math.sqrt(dot(a,a))
C2=math.cos(math.pi/4)
def axis(p,o,d): return add(o,mul(d,dot(sub(p,o),d)))
def scaled(v,l):
    n=norm(v); return mul(v,l/n) if n>0 else mul(v,0)
def exact(P,w,o,d,order):
    C=axis(P,o,d); R=sub(P,C); T=scaled(cross(R,d),norm(R))
    n=order-1
    cols=[None]*(4*n+1)
    h=lambda q,wt: mul(q,wt)+[wt]
    cols[0]=h(add(C,T),w); cols[1]=h(add(add(C,R),T),w*C2); cols[2]=h(add(C,R),w)
    for k in range(3,order):
        cols[k]=list(cols[k-1])
        for m in range(k-1,0,-1):
            a=m/k; cols[m]=add(mul(cols[m-1],a),mul(cols[m],1-a))
    out=[None]*(4*n)
    for k in range(n):
        hk=cols[k]; wk=hk[3]; Q=mul(hk[:3],1/wk)
        out[k]=Q+[wk]
        Cq=axis(Q,o,d)
        Q1=add(Cq,scaled(cross(d,sub(Q,Cq)),norm(sub(Q,Cq))))
        Q2=sub(mul(Cq,2),Q); Q3=sub(mul(Cq,2),Q1)
        out[k+n]=Q1+[wk]; out[k+2*n]=Q2+[wk]; out[k+3*n]=Q3+[wk]
    return out
o=[0.,0.,0.]; d=[0.,1.,0.]
for row in exact([2.,1.,0.5],0.5,o,d,4):
    print("{%.7ff, %.7ff, %.7ff, %.7ff}," % tuple(row))
