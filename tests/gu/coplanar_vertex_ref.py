"""Corners of one coplanar triangle lying in the other, written from the
description of the vertex contact rule alone, in single precision.

Input lines: <i> <j> <count> <tol> <sameFacing> <A p0 p1 p2 n> <B p0 p1 p2 n>
(each point three numbers). Output per line: "case <k>", then one line a
contact: <point xyz> <normal xyz> <opposed> <vertexOfSecond>, then
"count <final count>".
"""
import sys
import numpy as np

f32 = np.float32


def functions(p, i, j):
    fs = []
    for e in range(3):
        F, G = p[e], p[(e + 1) % 3]
        a = f32(G[j] - F[j])
        b = f32(F[i] - G[i])
        c = f32(-(a * G[i] + b * G[j]))
        fs.append((a, b, c))
    a, b, c = fs[0]
    if f32(a * p[2][i] + b * p[2][j] + c) > 0:
        fs = [(-a, -b, -c) for a, b, c in fs]
    return fs


def lies_in(fs, x, i, j, tol):
    return all(f32(a * x[i] + b * x[j] + c) < tol for a, b, c in fs)


def run(i, j, count, tol, same, A, nA, B, nB):
    out = []
    if count == 6:
        return out, count
    first = count
    fa = functions(A, i, j)
    for c in B:
        if lies_in(fa, c, i, j, tol):
            out.append((c, nA, 1 - same, 1))
            count += 1
    if count - first >= 3:
        return out, count
    fb = functions(B, i, j)
    for c in A:
        if lies_in(fb, c, i, j, tol):
            out.append((c, nB, 1 - same, 0))
            count += 1
    return out, count


def main():
    for k, line in enumerate(open(sys.argv[1])):
        w = line.split()
        i, j, count = int(w[0]), int(w[1]), int(w[2])
        tol, same = f32(w[3]), int(w[4])
        v = [f32(x) for x in w[5:]]
        pts = [np.array(v[3 * q:3 * q + 3], dtype=f32) for q in range(8)]
        out, count = run(i, j, count, tol, same, pts[0:3], pts[3], pts[4:7], pts[7])
        print("case", k)
        for c, n, o, s in out:
            print(" ".join("%.9g" % float(x) for x in list(c) + list(n)), o, s)
        print("count", count)


if __name__ == "__main__":
    main()
