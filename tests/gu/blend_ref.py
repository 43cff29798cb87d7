#!/usr/bin/env python3
"""A transcription of moving one detail's points toward another's, in numpy
float32: each point i of A moves toward B's point i (B's last point when B
has fewer) by w; x, y, z lerp; the weight takes B's when A's is 0, lerps
when they differ, and stays at least 1.1920929e-7; normals lerp when both
details have them. Transform matrices and metaball weights lerp primitive
by primitive as far as both details have primitives.

Input (file named first): "w W", "a x y z w [nx ny nz]", "b x y z w
[nx ny nz]", "ma m00 .. m22 weight", "mb m00 .. m22 weight" lines. Output
(file named second): "p x y z w [nx ny nz]" per point of A, then "m m00 ..
m22 weight" per primitive pair.
"""
import sys

import numpy as np

f32 = np.float32


def lerp(a, b, w):
    return f32(a + (b - a) * w)


def main():
    w = f32(0)
    a, b, ma, mb = [], [], [], []
    with open(sys.argv[1]) as f:
        for line in f:
            t = line.split()
            if not t:
                continue
            vals = [f32(x) for x in t[1:]]
            {'w': lambda v: None, 'a': a.append, 'b': b.append,
             'ma': ma.append, 'mb': mb.append}[t[0]](vals)
            if t[0] == 'w':
                w = vals[0]
    out = []
    for i, p in enumerate(a):
        q = b[min(i, len(b) - 1)]
        r = [lerp(p[k], q[k], w) for k in range(3)]
        pw = p[3]
        if pw == 0:
            pw = q[3]
        elif pw != q[3]:
            pw = lerp(pw, q[3], w)
        pw = max(pw, f32(1.1920929e-7))
        r.append(pw)
        if len(p) > 4 and len(q) > 4:
            r += [lerp(p[k], q[k], w) for k in range(4, 7)]
        out.append('p ' + ' '.join('%.9g' % x for x in r))
    for x, y in zip(ma, mb):
        out.append('m ' + ' '.join('%.9g' % lerp(x[k], y[k], w)
                                   for k in range(10)))
    with open(sys.argv[2], 'w') as f:
        f.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
