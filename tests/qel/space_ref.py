# Usage: /usr/bin/python3 tests/qel/space_ref.py (prints the rows of MakeTransformOrderCodes).
# Reference for maketransform: codes from the table, row vectors, apply left to right.
import numpy as np
def R(axis, deg):
    a=np.radians(deg); c,s=np.cos(a),np.sin(a); m=np.eye(4)
    i,j={'x':(1,2),'y':(2,0),'z':(0,1)}[axis]
    m[i,i]=c; m[i,j]=s; m[j,i]=-s; m[j,j]=c; return m
def make(trs,xyz,t,r,s):
    q=min(max(trs,0),5); x=min(max(xyz,0),5)
    trsn=["srt","str","rst","rts","tsr","trs"][q]; rot=["xyz","xzy","yxz","yzx","zxy","zyx"][x]
    T=np.eye(4); T[3,:3]=t
    S=np.diag([s[0],s[1],s[2],1.0])
    Rm=np.eye(4)
    for ax in rot: Rm=Rm@R(ax,{'x':r[0],'y':r[1],'z':r[2]}[ax])
    M=np.eye(4)
    for k in trsn: M=M@{'s':S,'r':Rm,'t':T}[k]
    return M
cases=[(q,0) for q in range(6)]+[(0,x) for x in range(1,6)]+[(9,0),(-3,2)]
for q,x in cases:
    M=make(q,x,(1,2,3),(30,45,60),(2,3,4))
    print("{%d, %d, {%s}},"%(q,x,", ".join("%.6ff"%v for v in M.flatten())))
