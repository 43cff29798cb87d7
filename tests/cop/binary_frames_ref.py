#!/usr/bin/python3
# Frame of an input of a two-input node, from the rule text alone.
import math
def frame(frame, inp, node_range, a_start, b_start, shiftl, shiftr):
    lo, hi = node_range
    f = min(max(math.floor(frame), lo), hi)
    n = f - lo
    s = b_start if inp == 1 else a_start
    d = shiftl - shiftr
    if inp == 0:
        return s + n - d if d > 0 else s + n
    return s + n + d if d < 0 else s + n
# node range = A's range (two-input node)
cases = []
for (ar, bs, sl, sr) in [((1,10),1,0,0), ((1,10),1,3,0), ((1,10),1,0,4), ((5,14),21,0,2), ((5,14),21,6,0)]:
    for fr in (0.0, 1.0, 5.7, 9.0, 30.0):
        cases.append((ar, bs, sl, sr, fr, frame(fr,0,ar,ar[0],bs,sl,sr), frame(fr,1,ar,ar[0],bs,sl,sr)))
for c in cases: print("{%d, %d, %d, %d, %d, %.1ff, %d, %d}," % (c[0][0], c[0][1], c[1], c[2], c[3], c[4], c[5], c[6]))
