#!/usr/bin/env python3
"""The cyclic Jacobi eigenvector routine of the box fitting, transcribed
from its rules in float32 (numpy), the converged-pair tests in double.
Prints the eigenvector matrices (row by row) that
tests/gu/GU_RBDGeometryTest.cpp (JacobiLeavesTheEigenvectorsInItsOwnOrder)
expects, and the residual of each against its matrix."""
import numpy as np

f = np.float32
def jac(M):
    V=[[f(1),f(0),f(0)],[f(0),f(1),f(0)],[f(0),f(0),f(1)]]
    a={ (0,1):f(M[0][1]),(0,2):f(M[0][2]),(1,2):f(M[1][2])}
    d=[f(M[0][0]),f(M[1][1]),f(M[2][2])]; b=list(d); z=[f(0)]*3
    for sweep in range(30):
        sm=f(abs(a[(0,1)])+abs(a[(0,2)])+abs(a[(1,2)]))
        if sm==0: return V
        tresh=f(sm*f(0.022222222222222223)) if sweep<3 else f(0)
        for p,q in ((0,1),(0,2),(1,2)):
            g=f(f(100)*abs(a[(p,q)]))
            if sweep>3 and float(abs(d[p]))+float(g)==float(abs(d[p])) and float(abs(d[q]))+float(g)==float(abs(d[q])):
                a[(p,q)]=f(0); continue
            if not abs(a[(p,q)])>tresh: continue
            h=f(d[q]-d[p])
            if float(abs(h))+float(g)==float(abs(h)): t=f(a[(p,q)]/h)
            else:
                th=f(f(0.5)*h/a[(p,q)]); t=f(f(1)/f(abs(th)+np.sqrt(f(th*th+f(1)))))
                if th<0: t=-t
            c=f(f(1)/np.sqrt(f(t*t+f(1)))); s=f(t*c); tau=f(s/f(f(1)+c)); h=f(t*a[(p,q)])
            z[p]=f(z[p]-h); z[q]=f(z[q]+h); d[p]=f(d[p]-h); d[q]=f(d[q]+h); a[(p,q)]=f(0)
            other={(0,1):((0,2),(1,2)),(0,2):((0,1),(1,2)),(1,2):((0,1),(0,2))}[(p,q)]
            x,y=a[other[0]],a[other[1]]
            a[other[0]]=f(x-s*f(y+x*tau)); a[other[1]]=f(y+s*f(x-y*tau))
            for j in range(3):
                x,y=V[j][p],V[j][q]
                V[j][p]=f(x-s*f(y+x*tau)); V[j][q]=f(y+s*f(x-y*tau))
        for i in range(3):
            b[i]=f(b[i]+z[i]); d[i]=b[i]; z[i]=f(0)
    return [[1,0,0],[0,1,0],[0,0,1]]
for M in ([[2,1,0],[1,2,0],[0,0,3]], [[4,1,2],[1,3,0.5],[2,0.5,1]], [[1,0,0],[0,5,0],[0,0,2]]):
    V=jac(M)
    print(", ".join("%.7gf"%float(V[r][c]) for r in range(3) for c in range(3)))
    W=np.linalg.eigh(np.array(M,float))[1]
    # check columns are eigenvectors
    A=np.array(M,float); Vn=np.array(V,float)
    print("  resid", np.abs(A@Vn - Vn*np.diag(Vn.T@A@Vn)).max())
