# The trim-loop walker transcribed from its written steps; prints the
# points GD_TrimLoopTest.WalkerStepsAlongCurvedPieces and
# GD_TrimLoopTest.WalkerKeepsAHalvedStepUntilItEmits expect.
import math
def bez(P,t):
    pts=[list(p) for p in P]
    n=len(pts)
    for r in range(1,n):
        for i in range(n-r):
            pts[i]=[(1-t)*pts[i][k]+t*pts[i+1][k] for k in range(2)]
    return pts[0]
def walk(pieces, step, mn, mx):
    mn=max(mn,1e-5); mx=max(mx,mn+1e-5)
    cur=0; T=0.0; last=pieces[0][0]; out=[tuple(last)]
    def d(a,b): return math.hypot(a[0]-b[0],a[1]-b[1])
    while cur is not None:
        P=pieces[cur]; emitted=None
        if len(P)>2 and T<1-1e-5:
            s=step
            while True:
                t=min(T+s,1.0); q=bez(P,t)
                if d(q,last)>mx: s*=0.5; continue
                T=t
                if T>=1-1e-5: break
                if d(q,last)>=mn: emitted=q; break
        if emitted:
            last=emitted; out.append(tuple(q)); continue
        e=bez(P,1.0); nxt=cur+1 if cur+1<len(pieces) else None
        emit = d(e,last)>=mn or nxt is None
        if not emit:
            N=pieces[nxt]
            u=(P[-1][0]-P[-2][0],P[-1][1]-P[-2][1]); v=(N[1][0]-N[0][0],N[1][1]-N[0][1])
            dot=(u[0]*v[0]+u[1]*v[1])/(math.hypot(*u)*math.hypot(*v))
            emit = dot<=0.9
        cur=nxt; T=0.0
        if emit:
            last=P[-1]; out.append(tuple(P[-1]))
    return out
pieces=[[(0,0),(1,1),(2,1),(3,0)],[(3,0),(4,-1),(5,-1),(6,0)],[(6,0),(6,1),(6,2),(6,3)]]
for st in [(0.1, 0.5, 0.7), (0.3, 0.5, 0.7), (0.25, 0.35, 0.45)]:
    print(st, ", ".join("{%.6gf, %.6gf}" % p for p in walk(pieces, *st)))
P=[(0,0),(2,-3),(0,-3),(-1,2)]
print((0.3, 0.5, 0.55), ", ".join("{%.6gf, %.6gf}" % p for p in walk([P], 0.3, 0.5, 0.55)))
