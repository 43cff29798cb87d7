#!/usr/bin/python3
"""Independent reference for the metaball density leaves and ray hits.

Written from the field definitions with numpy in double precision: the
kernels by their closed forms (the exponential one without tables), the
ball as weight * k(|p X^-1|^2), the superquadric with exact powers, and ray
crossings of the summed field with the level 1.0 by dense sampling and
scipy's brentq.

Input lines (whitespace separated):
  ball KERNEL W m00 .. m33 X Y Z           -> density
  squad KERNEL W EXY EZ m00 .. m33 X Y Z   -> density (exponents as given
                                              to the leaf setters)
  squadtab KERNEL W EXY EZ m00 .. m33 X Y Z -> the same density with its
                                              powers from float32 lookup
                                              tables of 2048 steps
  ray OX OY OZ DX DY DZ T0 T1 N            -> then N element lines (below);
                                              prints the sorted crossings of
                                              their sum
  boxes OX OY OZ DX DY DZ N                 -> then N lines "ball ..." or
                                              "squad ..."; prints, for each
                                              one whose box the ray meets at
                                              t >= 0, "INDEX TNEAR TFAR"
Element lines: "ball ..." or "squad ..." without the point, or
"group OP N" (OP sum, max or min) followed by N element lines.
Every query is answered by brute force over all elements: no element is
skipped for lying off the ray.
Output: one line per case.
"""
import sys

import numpy as np
from scipy.optimize import brentq


def kernel(name, r):
    if name == "wyvill":
        if r > 1:
            return 0.0
        if r < 0:
            return 1.0
        return 1 - 22 / 9 * r + 17 / 9 * r * r - 4 / 9 * r ** 3
    if name == "eased":
        if r > 1:
            return 0.0
        if r < 0:
            return 1.0
        return (r - 1) ** 2
    if name == "blinn":
        if r > 1:
            return 0.0
        if r < 0:
            return 1.0
        E = np.exp(-9.0)
        return (np.exp(-9.0 * r) - E) / (1 - E)
    if name == "links":
        if r < 0:
            return 1.0
        if r < 1 / 9:
            return 1 - 3 * r
        if r >= 1:
            return 0.0
        return 1.5 * (1 - np.sqrt(r)) ** 2
    raise ValueError(name)


def inverse(m):
    return np.linalg.inv(np.array(m, dtype=float).reshape(4, 4))


def local(inv, p):
    """p (a world point) in the element's frame: p times the inverse placement."""
    return (np.append(np.array(p, dtype=float), 1.0) @ inv)[:3]


def ball(k, w, inv, p):
    l = local(inv, p)
    return w * kernel(k, float(l @ l))


def squad(k, w, exy, ez, inv, p):
    # Stored exponents are twice the ones set.
    exy, ez = 2 * exy, 2 * ez
    l = local(inv, p)
    x2, y2, z2 = (min(float(c * c), 1.0) for c in l)
    F = (x2 ** exy + y2 ** exy) ** (ez / exy) + z2 ** ez
    if F >= 1:
        return 0.0
    return w * kernel(k, F ** (1 / ez))


_tables = {}


def pow_table(e):
    """n + 1 float32 samples of u^e, u = i * float32(1/n), n = 2048."""
    e = np.float32(e)
    if e not in _tables:
        n = 2048
        step = np.float32(1) / np.float32(n)
        u = np.arange(n + 1, dtype=np.float32) * step
        _tables[e] = np.power(u.astype(np.float64), np.float64(e)).astype(np.float32)
    return _tables[e]


def lookup(table, u):
    """Clamped linear lookup: below 0 the first sample, from 1 the last."""
    u = np.float32(u)
    n = len(table) - 1
    if u < 0:
        return table[0]
    if u >= 1:
        return table[n]
    x = u * np.float32(n)
    i = int(x)
    f = x - np.float32(i)
    return (np.float32(1) - f) * table[i] + f * table[i + 1]


def squad_tables(k, w, exy, ez, inv, p):
    f32 = np.float32
    exy, ez = f32(2) * f32(exy), f32(2) * f32(ez)
    ratio = ez / exy
    txy, tz, tinv = pow_table(exy), pow_table(ez), pow_table(f32(1) / ez)
    l = local(inv, p).astype(np.float32)
    x2, y2, z2 = (c * c for c in l)
    s = lookup(txy, x2) + lookup(txy, y2)
    F = f32(np.power(np.float64(s), np.float64(ratio))) + lookup(tz, z2)
    if not F < 1:
        return 0.0
    return float(w) * kernel(k, float(lookup(tinv, F)))


def parse_element(words):
    kind, k = words[0], words[1]
    if kind == "ball":
        w = float(words[2])
        inv = inverse([float(v) for v in words[3:19]])
        return (lambda p: ball(k, w, inv, p)), words[19:]
    w, exy, ez = (float(v) for v in words[2:5])
    inv = inverse([float(v) for v in words[5:21]])
    f = squad_tables if kind == "squadtab" else squad
    return (lambda p: f(k, w, exy, ez, inv, p)), words[21:]


def parse_tree(lines, i):
    """The element starting at lines[i]: its field and the next line."""
    words = lines[i].split()
    if words[0] != "group":
        return parse_element(words)[0], i + 1
    op, n = words[1], int(words[2])
    i += 1
    fields = []
    for _ in range(n):
        f, i = parse_tree(lines, i)
        fields.append(f)
    if op == "max":
        return (lambda p: max((f(p) for f in fields), default=-1e20)), i
    if op == "min":
        return (lambda p: min((f(p) for f in fields), default=1e20)), i
    return (lambda p: sum(f(p) for f in fields)), i


def placement_box(words):
    """The box of an element's influence: the cube (-1, 1)^3 in its frame
    (the unit ball lies in it and touches every face), placed by the
    element's matrix; an ellipsoid's half extent along axis k is the length
    of column k of the upper 3x3."""
    m = np.array([float(v) for v in (words[3:19] if words[0] == "ball" else words[5:21])]).reshape(4, 4)
    if words[0] == "ball":
        half = np.sqrt((m[:3, :3] ** 2).sum(axis=0))
    else:
        half = np.abs(m[:3, :3]).sum(axis=0)
    return m[3, :3] - half, m[3, :3] + half


def slab(o, d, lo, hi):
    """The parameters (tnear, tfar) where o + t d lies in the box, t >= 0."""
    tn, tf = 0.0, np.inf
    for k in range(3):
        if d[k] == 0:
            if o[k] < lo[k] or o[k] > hi[k]:
                return None
            continue
        a, b = (lo[k] - o[k]) / d[k], (hi[k] - o[k]) / d[k]
        tn, tf = max(tn, min(a, b)), min(tf, max(a, b))
    return (tn, tf) if tn <= tf else None


def main():
    lines = open(sys.argv[1]).read().split("\n")
    out = []
    i = 0
    while i < len(lines):
        words = lines[i].split()
        i += 1
        if not words:
            continue
        if words[0] in ("ball", "squad", "squadtab"):
            f, rest = parse_element(words)
            out.append("%.9g" % f([float(v) for v in rest]))
            continue
        o = np.array([float(v) for v in words[1:4]])
        d = np.array([float(v) for v in words[4:7]])
        if words[0] == "boxes":
            found = []
            for k in range(int(words[7])):
                hit = slab(o, d, *placement_box(lines[i].split()))
                i += 1
                if hit:
                    found.append("%d %.9g %.9g" % (k, hit[0], hit[1]))
            out.append(" ".join(found))
            continue
        t0, t1, n = float(words[7]), float(words[8]), int(words[9])
        fields = []
        for _ in range(n):
            f, i = parse_tree(lines, i)
            fields.append(f)

        def g(t):
            p = o + t * d
            return sum(f(p) for f in fields) - 1.0

        ts = np.linspace(t0, t1, 8001)
        vals = [g(t) for t in ts]
        hits = []
        for a, b, fa, fb in zip(ts[:-1], ts[1:], vals[:-1], vals[1:]):
            if fa == 0:
                hits.append(a)
            elif fa * fb < 0:
                hits.append(brentq(g, a, b, xtol=1e-9))
        out.append(" ".join("%.9g" % h for h in hits))
    open(sys.argv[2], "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
