#!/usr/bin/python3
# Transcription of the Gesture slice cook from the operator's rules alone
# (one track, one sample per cook), for probes.
import math, sys
def run(N, g, trig, beat, fit, step, L, interp, beats=4, speed=1.0, P=0.0, shape=False):
    # shape: also answer the cycle count and phase of the last recording
    prev=False; count=0; start=end=0.0; lastIndex=-1; counter=0
    length=phase=0.0; cycles=1.0
    last=0.0; offset=0.0; inuse=0; key=-1; rec=[]; bl=[]
    out=[]
    def sample(pos, restart):
        nonlocal inuse,key,bl,offset,last
        n=len(rec); src=rec
        if n<3 or L==0: inuse=0
        else:
            Lp=min(L,n//2)
            if not (Lp==inuse and int(restart)==key):
                inuse=Lp; key=int(restart); bl=list(rec)
                s=rec[0]; e=rec[-1]; m=(s+e)/2; h=1/(Lp+1)
                for k in range(Lp+1): bl[n-1-Lp+k]-=k*(e-m)*h
                for j in range(Lp+1): bl[j]-=(Lp-j)*(s-m)*h
            src=bl
        v=0.0
        if n>0:
            i0=math.floor(pos); fr=pos-i0
            a=src[min(max(i0,0),n-1)]; b=src[min(max(i0+1,0),n-1)]
            v=(1-fr)*a+fr*b
        if restart: offset=last-v
        v+=offset; last=v
        return v
    for i in range(N):
        b=beat(i); cp=(b*speed-P)/beats
        recording=trig[i]>0
        if recording:
            if not prev: count=0; start=end=cp; lastIndex=-1
            count+=1; end=cp
        else:
            if prev:
                length=end-start; cycles=max(1,math.floor(length+0.5))
                phase=start-math.floor(start)
                if phase>0.5: phase-=1
                counter=0
            counter+=1
            if counter>=count: counter=0
        if not step: offset=0.0
        if recording:
            v=g[i]
            if not prev:
                rec=[]; inuse=0; key=int(step); offset=(last-v) if step else 0.0
            if step: v+=offset
            rec.append(v); last=v; out.append(v)
        else:
            if fit:
                x=(b*speed-P)/(beats*cycles); f=x-math.floor(x)
                if f<0: f+=1
                q=f*cycles-phase
                if phase<0 and q>1: q-=1
                pos=q/length*count
                pos=min(max(pos,0),count-1)
                if not interp: pos=math.floor(pos+0.5)
                restarted=lastIndex>pos; lastIndex=int(pos)
            else:
                pos=counter; restarted=lastIndex>counter; lastIndex=counter
            out.append(sample(pos, step and (prev or restarted)))
        prev=recording
    return (out, cycles, phase) if shape else out
if __name__=="__main__":
    N=130
    g=[(i/29.0)**2 if i<30 else 5.0 for i in range(N)]
    t=[1.0 if i<30 else 0.0 for i in range(N)]
    o=run(N,g,t,lambda i:0.0,False,True,3,True)
    print("step+blend3", ["%d:%.7f"%(i,o[i]) for i in (29,30,31,45,58,59,60,61,89,90,91,119,120,129)])
    g2=[i/29.0 if i<30 else 5.0 for i in range(150)]
    t2=[1.0 if i<30 else 0.0 for i in range(150)]
    o=run(150,g2,t2,lambda i: i*7.2/30,True,False,0,False)
    print("fit interp off", ["%d:%.7f"%(i,o[i]) for i in (31,37,44,50,63,77,90,101,113,127,140,149)])
