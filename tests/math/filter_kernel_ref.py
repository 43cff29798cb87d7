#!/usr/bin/python3
"""Independent transcription of the table filter kernels (types 2 to 7).

Builds each 1024-entry tail table from the kernel formula, reads it as the
cumulative weight F, and prints per type: weight(0.1, 0.4),
weight(-0.9, -0.7) and F(0.25). Floats are rounded as the stored table is.
Then prints the weight records of a few output samples (type, centre,
radius, trim: first, count and the normalised weights), walked as the
record build describes: window floor(c - r) .. floor(c + r) clamped to
0 .. 9, source s spanning the previous right end to (s + 1 - c) * 0.5 / r.
"""
import math, struct
f32=lambda v: struct.unpack('f',struct.pack('f',v))[0]
N=1024
def k(t,x):
    if t==2: return math.exp(-9.0*x*x)
    if t==3: return 1-x
    if t==4: return 1.0 if x==0 else math.sin(4*math.pi*x)/(4*math.pi*x)
    if t==5:
        tt=2*x
        if tt<1: return ((3*tt-5)*tt*tt+2)*0.5
        if tt<2: return (((5-tt)*tt-8)*tt+4)*0.5
        return 0.0
    if t==6: return (math.cos(math.pi*x)+1)*0.5
    if t==7: return 0.42+0.5*math.cos(math.pi*x)+0.05*math.cos(2*math.pi*x)
def table(t):
    s=[k(t,j/(N-1)) for j in range(N)]
    T=[0.0]*N; acc=0.0
    for j in range(N-1,-1,-1):
        acc+=s[j]; T[j]=acc
    T=[f32(v*0.5/T[0]) for v in T]; T.append(T[-1]); return T
def G(T,x):
    p=x*N; i=int(p)
    if i>=N: return float(T[N])
    f=p-i; return (1-f)*float(T[i])+f*float(T[i+1])
def F(T,x): return G(T,-x) if x<=0 else 1-G(T,x)
for t in range(2,8):
    T=table(t)
    print(t, "%.7f %.7f %.7f"%(F(T,f32(0.4))-F(T,f32(0.1)), F(T,f32(-0.7))-F(T,f32(-0.9)), F(T,f32(0.25))))

def build(t, c, r, lo, hi, trim):
    T = table(t)
    first = max(math.floor(c - r), lo)
    last = min(math.floor(c + r), hi - 1)
    left = -0.5; ws = []; started = False; s = first
    while s <= last:
        right = min(f32((s + 1 - c) * (0.5 / r)), 0.5)
        w = f32(F(T, right) - F(T, left)); left = right
        if trim:
            if w == 0:
                if not started:
                    first += 1; s += 1; continue
                last = s - 1; break
            started = True
        ws.append(w); s += 1
    tot = sum(ws)
    return first, last - first + 1, [w / tot for w in ws]
for t, c, r, trim in [(5, 3.3, 2.5, 1), (2, 7.9, 4.0, 0), (3, 0.5, 1.0, 1),
                      (4, 2.0, 2.5, 0), (7, 0.5, 4.0, 1)]:
    first, n, ws = build(t, f32(c), f32(r), 0, 10, trim)
    print(t, c, r, trim, first, n, " ".join("%.7f" % w for w in ws))

# The Gaussian's F(0.25) with the exponents the environment may leave.
for e in (-9.0, -4.0, -4.5):
    s = [math.exp(e * (j / (N - 1)) ** 2) for j in range(N)]
    T = [0.0] * N; acc = 0.0
    for j in range(N - 1, -1, -1):
        acc += s[j]; T[j] = acc
    T = [f32(v * 0.5 / T[0]) for v in T]; T.append(T[-1])
    print("gauss", e, "%.7f" % F(T, f32(0.25)))
