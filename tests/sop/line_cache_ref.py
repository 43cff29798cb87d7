#!/usr/bin/env python3
"""References of the line and cache operator tests, in numpy float32.

Reads case lines from the file named first and writes result lines to the
file named second:

  line NAME ax ay az bx by bz n
      -> one line "NAME x y z u" per point of the line from A to B with n
         points (n below 2 taken as 2), u = i / (n - 1), position
         A*(1 - u) + B*u.
  cache NAME start end inc index blend n
      -> the cache's output when its input is a line of n points from
         (0, 0, 0) to (v, 1, 0), v the stamp value of each entry:
         "NAME count K" with K the number of entries, then "NAME value V"
         for the values shown (one, or two when blending), then one line
         "NAME x y z" per output point; "NAME none" when the index shows no
         entry.
"""
import math
import sys

import numpy as np

f32 = np.float32


def line(a, b, n):
    n = max(int(n), 2)
    out = []
    for i in range(n):
        u = f32(i) / f32(n - 1)
        p = [f32(a[k]) * (f32(1) - u) + f32(b[k]) * u for k in range(3)]
        out.append((p, u))
    return out


def cache(start, end, inc, index, blend, n):
    step = max(int(inc), 1)
    if end < start:
        step = -step
    count = int((end - start) / step) + 1
    values = [start + i * step for i in range(count)]
    pos = (f32(index) - f32(start)) / f32(step)
    i0 = math.floor(pos)
    if not blend:
        pos = f32(i0)
    f = f32(pos - f32(i0))
    res = {'count': count}

    def entry(i):
        if i < 0 or i >= count:
            return None
        v = values[i]
        return np.array([p for p, _ in line((0, 0, 0), (v, 1, 0), n)],
                        dtype=np.float32), v

    a = entry(i0)
    if a is None:
        return res
    if not blend:
        res['values'] = [a[1]]
        res['points'] = a[0]
        return res
    b = entry(i0 + 1)
    if b is None:
        return res
    res['values'] = [a[1], b[1]]
    pts = a[0].copy()
    if abs(f) > 1e-5:
        pts = pts + (b[0] - pts) * f
    res['points'] = pts
    return res


def main():
    out = []
    with open(sys.argv[1]) as fin:
        for raw in fin:
            w = raw.split()
            if not w:
                continue
            if w[0] == 'line':
                name = w[1]
                a = [float(x) for x in w[2:5]]
                b = [float(x) for x in w[5:8]]
                for p, u in line(a, b, int(w[8])):
                    out.append('%s %.9g %.9g %.9g %.9g' % (name, p[0], p[1],
                                                           p[2], u))
            elif w[0] == 'cache':
                name = w[1]
                start, end, inc = int(w[2]), int(w[3]), int(w[4])
                index, blend, n = float(w[5]), int(w[6]), int(w[7])
                r = cache(start, end, inc, index, blend, n)
                out.append('%s count %d' % (name, r['count']))
                if 'points' not in r:
                    out.append('%s none' % name)
                    continue
                for v in r['values']:
                    out.append('%s value %d' % (name, v))
                for p in r['points']:
                    out.append('%s %.9g %.9g %.9g' % (name, p[0], p[1], p[2]))
    with open(sys.argv[2], 'w') as fout:
        fout.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
