#!/usr/bin/python3
"""Reference orders of the point and primitive sorts.

Reads a case file: "point x y z" lines, "prim i j k ..." lines (point
indices), then "case NAME WHAT KIND ARGS..." lines, WHAT being "points" or
"prims". Prints "NAME i0 i1 ..." per case: the old indices in their new
order. A "stop N" pair after the arguments replays an interruption at the
poll before element N (the poll comes every 256 elements): the key, shuffle
and reverse sorts keep what they did until then; the vertex-order sort keeps
the points of the primitives walked before the poll, then the rest in their old
order. Keys are sorted with numpy's stable argsort, so equal keys keep the
old order. Random orders replay glibc's drand48 through ctypes.
"""
import ctypes
import sys

import numpy as np


def shuffle(n, seed, stop):
    libc = ctypes.CDLL("libc.so.6")
    libc.drand48.restype = ctypes.c_double
    libc.srand48(ctypes.c_long(seed))
    order = list(range(n))
    for step, k in enumerate(range(n, 0, -1)):
        if step >= stop:
            break
        r = int(libc.drand48() * k)
        order[k - 1], order[r] = order[r], order[k - 1]
    return order


def main():
    points, prims, cases = [], [], []
    with open(sys.argv[1]) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "point":
                points.append([float(v) for v in w[1:4]])
            elif w[0] == "prim":
                prims.append([int(v) for v in w[1:]])
            elif w[0] == "case":
                cases.append(w[1:])
    P = np.array(points, dtype=np.float64).reshape(-1, 3)
    box_centre = np.array([(P[p].min(axis=0) + P[p].max(axis=0)) / 2 for p in prims]).reshape(-1, 3)
    bary = np.array([P[p].mean(axis=0) for p in prims]).reshape(-1, 3)
    for name, what, kind, *args in cases:
        pos = P if what == "points" else box_centre
        n = len(pos)
        stop = 1 << 62
        if len(args) >= 2 and args[-2] == "stop":
            stop = int(args[-1])
            args = args[:-2]
        if kind == "axis":
            order = np.argsort(pos[:, int(args[0])], kind="stable")
        elif kind == "prox":
            c = np.array([float(v) for v in args[:3]])
            centre = P if what == "points" else bary
            keys = ((centre - c) ** 2).sum(axis=1)
            # Keys not computed before the interruption stay 0.
            keys[stop:] = 0
            order = np.argsort(keys, kind="stable")
        elif kind == "vector":
            o = np.array([float(v) for v in args[:3]])
            d = np.array([float(v) for v in args[3:6]])
            # The foot f of each position on the line through o along d;
            # the key is |f|^2, negative where d . p < 0.
            f = o + np.outer((pos - o) @ d / (d @ d) if d @ d else np.zeros(n), d)
            keys = (f * f).sum(axis=1)
            keys = np.where(pos @ d < 0, -keys, keys)
            order = np.argsort(keys, kind="stable")
            if not np.any(np.abs(d) >= 1e-5):
                order = list(range(n))
        elif kind == "vtxord":
            # An interruption at the poll before primitive N keeps the order
            # as far as the walk got: the points of primitives 0 .. N-1 in
            # the order first met, then the others in their old order.
            seen = []
            for p in prims[:stop]:
                for i in p:
                    if i not in seen:
                        seen.append(i)
            order = seen + [i for i in range(n) if i not in seen]
        elif kind == "random":
            order = shuffle(n, int(args[0]), stop)
        elif kind == "shift":
            k = int(args[0]) % n
            order = list(range(n - k, n)) + list(range(0, n - k))
        elif kind == "reverse":
            order = list(range(n))
            for i in range(min(n // 2, stop)):
                order[i], order[n - 1 - i] = order[n - 1 - i], order[i]
        else:
            raise SystemExit("unknown kind " + kind)
        print(name, " ".join(str(int(i)) for i in order))


if __name__ == "__main__":
    main()
