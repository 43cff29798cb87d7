"""Contacts of a sphere body against a triangle and against another sphere,
written from the description of the contact rules alone (shell classes of
the corners, the crossing contact, the face and edge test, and the pair of
spheres), in single precision.

Input lines:
  tri <r> <tol> <cx cy cz> <p0 xyz> <p1 xyz> <p2 xyz> <n xyz>
  placed <r> <tol> <cx cy cz> <p0 xyz> <p1 xyz> <p2 xyz> <n xyz>
         <rot1 rows> <rot2 rows> <pos1 xyz> <pos2 xyz>
    (the sphere belongs to the second body, the triangle to the first; all
    values in their body's frame: a point is placed as the row vector
    times the rotation plus the position, the normal only rotated)
  pair <ra> <rb> <tol> <a centre xyz> <b centre xyz>
Output, per input line: "case <k>" then one line a contact:
  <point xyz> <normal xyz> <opposed>
"""
import sys
import numpy as np

f32 = np.float32
TINY = f32(1.1754944e-38)


def unit(v):
    l = f32(np.dot(v, v))
    if l == f32(1) or not l > TINY:
        return v
    return (v / np.sqrt(l)).astype(f32)


def length(v):
    return f32(np.sqrt(f32(np.dot(v, v))))


def edge_functions(p, i, j):
    fs = []
    for e in range(3):
        F, G = p[e], p[(e + 1) % 3]
        a = f32(G[j] - F[j])
        b = f32(F[i] - G[i])
        c = f32(-(a * G[i] + b * G[j]))
        fs.append([a, b, c])
    a, b, c = fs[0]
    if f32(a * p[2][i] + b * p[2][j] + c) > 0:
        fs = [[-a, -b, -c] for a, b, c in fs]
    return fs


def inside(fs, x, i, j, bound):
    return all(f32(a * x[i] + b * x[j] + c) < bound for a, b, c in fs)


def tri_case(r, tol, C, p, n):
    out = []
    h = f32(tol * f32(0.5))
    cls = []
    for q in p:
        d = (q - C).astype(f32)
        q2 = f32(np.dot(d, d))
        if q2 > f32((r + tol) * (r + tol)):
            cls.append("out")
        elif q2 < f32(r * r):
            cls.append("in")
        else:
            cls.append("shell")
    if cls.count("in") == 3:
        return out
    if cls.count("out") == 3:
        s = f32(np.dot(n, (p[0] - C).astype(f32)))
        Q = (C + s * n).astype(f32)
        N = n
        if s < 0:
            s = -s
            N = (-n).astype(f32)
        if not s < f32(r + tol):
            return out
        ax, ay, az = abs(n[0]), abs(n[1]), abs(n[2])
        if ax > ay and ax > az:
            i, j = 1, 2
        elif ay > az:
            i, j = 0, 2
        else:
            i, j = 0, 1
        fs = edge_functions(p, i, j)
        if inside(fs, Q, i, j, h):
            out.append((Q, N, 1 if s > r else 0))
            return out
        for k in range(3):
            E0 = (p[(k + 1) % 3] - p[k]).astype(f32)
            E = unit(E0)
            t = f32(np.dot((C - p[k]).astype(f32), E))
            if 0 <= t <= length(E0):
                X = (p[k] + t * E).astype(f32)
                d = (X - C).astype(f32)
                d2 = f32(np.dot(d, d))
                if d2 <= f32(r * r):
                    out.append((X, unit(d), 1 if d2 >= f32((r - tol) * (r - tol)) else 0))
        return out
    anyout = "out" in cls
    for k in range(3):
        if cls[k] == "shell":
            N = unit((p[k] - C).astype(f32)) if anyout else unit((C - p[k]).astype(f32))
            out.append((p[k], N, 1))
    if "in" not in cls or "out" not in cls:
        return out
    u = next(k for k in range(3) if cls[k] != "shell")
    w = next(k for k in range(u + 1, 3) if cls[k] != "shell" and cls[k] != cls[u])
    m = f32(r + h)
    du = f32(length((p[u] - C).astype(f32)) - m)
    dw = f32(length((p[w] - C).astype(f32)) - m)
    if abs(dw) <= abs(du):
        P, v = p[w], du
    else:
        P, v = p[u], dw
    N = unit((C - P).astype(f32)) if v < 0 else unit((P - C).astype(f32))
    out.append((P, N, 0))
    return out


def pair_case(ra, rb, tol, CA, CB):
    D = (CB - CA).astype(f32)
    dist = length(D)
    D = unit(D)
    if dist < tol:
        D = np.array([1, 0, 0], dtype=f32)
    gap = f32(abs(ra - rb))
    if not dist < f32(ra + rb + tol) or not dist > f32(gap - tol):
        return []
    P = (CA + ra * D).astype(f32)
    opposed = 1 if (dist > f32(ra + rb - tol) or dist < f32(gap + tol)) else 0
    if min(ra, rb) < f32(dist - gap):
        D = (-D).astype(f32)
    return [(P, D, opposed)]


def place(p, m, t):
    # Row vector times the matrix, summed in order, in single precision.
    out = []
    for j in range(3):
        acc = f32(p[0] * m[0][j])
        acc = f32(acc + f32(p[1] * m[1][j]))
        acc = f32(acc + f32(p[2] * m[2][j]))
        if t is not None:
            acc = f32(acc + t[j])
        out.append(acc)
    return np.array(out, dtype=f32)


def main():
    k = 0
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        v = [f32(x) for x in w[1:]]
        if w[0] == "tri":
            r, tol = v[0], v[1]
            C = np.array(v[2:5], dtype=f32)
            p = [np.array(v[5 + 3 * q:8 + 3 * q], dtype=f32) for q in range(3)]
            n = np.array(v[14:17], dtype=f32)
            res = tri_case(r, tol, C, p, n)
        elif w[0] == "placed":
            r, tol = v[0], v[1]
            C = v[2:5]
            p = [v[5 + 3 * q:8 + 3 * q] for q in range(3)]
            n = v[14:17]
            R1 = [v[17 + 3 * a:20 + 3 * a] for a in range(3)]
            R2 = [v[26 + 3 * a:29 + 3 * a] for a in range(3)]
            t1, t2 = v[35:38], v[38:41]
            res = tri_case(r, tol, place(C, R2, t2), [place(q, R1, t1) for q in p],
                           place(n, R1, None))
        else:
            ra, rb, tol = v[0], v[1], v[2]
            res = pair_case(ra, rb, tol, np.array(v[3:6], dtype=f32), np.array(v[6:9], dtype=f32))
        print("case", k)
        for P, N, o in res:
            print(" ".join("%.9g" % float(x) for x in list(P) + list(N)), o)
        k += 1


if __name__ == "__main__":
    main()
