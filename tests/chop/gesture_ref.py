#!/usr/bin/python3
"""The Gesture operator's slice cook written out from its rules, for the
reference values of CHOP_GestureTest: one channel, Step Output off, Blend
Time 0, Interpolate Samples on, Speed 1, beat phase 0. The gesture rises
from 0 to 1 over the 30 recorded samples. Prints the cycles, the phase and
the output at the samples the test checks.
"""
import math
def run(beat, N, beats=4):
    g=[i/29.0 if i<30 else 5.0 for i in range(N)]
    rec=False; count=0; start=end=0.0; last=-1; counter=0
    length=phase=0.0; cycles=1; recs=[]; out=[]
    for i in range(N):
        b=beat(i); cp=b/beats
        recording=i<30
        if recording:
            if not rec: count=0; start=end=cp; last=-1
            count+=1; end=cp
        else:
            if rec:
                length=end-start; cycles=max(1,math.floor(length+0.5))
                phase=start-math.floor(start)
                if phase>0.5: phase-=1
                counter=0
            counter+=1
            if counter>=count: counter=0
        if recording:
            if not rec: recs=[]
            recs.append(g[i]); out.append(g[i])
        else:
            x=b/(beats*cycles); f=x-math.floor(x)
            if f<0: f+=1
            q=f*cycles-phase
            if phase<0 and q>1: q-=1
            pos=q/length*count
            pos=min(max(pos,0),count-1)
            last=int(pos)
            n=len(recs); i0=math.floor(pos); fr=pos-i0
            a=recs[min(max(i0,0),n-1)]; c=recs[min(max(i0+1,0),n-1)]
            out.append((1-fr)*a+fr*c)
        rec=recording
    return out, cycles, phase

if __name__ == "__main__":
    out, cycles, phase = run(lambda i: 2.8 + i * 7.2 / 30, 150)
    print(cycles, phase)
    for i in (36, 45, 63, 72, 81, 90, 99, 108, 126, 135, 144):
        print(i, "%.9f" % out[i])
