#!/usr/bin/python3
"""Catmull-Clark reference with semi-sharp creases, written from the rules.

Input file: "passes", then "V F E", V lines "x y z", F lines "n i0 .. in-1"
(counter-clockwise polygons), E lines "a b w" (crease weight of the side
between points a and b; sides not listed are smooth).

Rules of one pass:
- face point: the average of the face's corners;
- edge point: w = 1 on a boundary edge (one face), else min(weight, 1);
  E = (1 + w) / 4 (A + B) + (1 - w) / 4 (F1 + F2);
- vertex point, with n edges around V, c of them with weight > 0 (boundary
  edges have weight 1) summing to s: n = 2 keeps V; c < 2 smooth rule
  ((n - 2) V + (sum of neighbours + sum of face points) / n) / n;
  c = 2: a = min(s / 2, 1) of the crease rule (6 V + two crease neighbours) / 8
  and 1 - a of the smooth rule; c > 2: a = min(s / c, 1) of V and 1 - a smooth;
- each edge splits into two halves of weight max((3 w + m) / 4 - 1, 0), m the
  largest weight among the other edges at the edge's origin (the start of the
  side in the first face that uses it);
- each face becomes one quad per corner: (edge point, corner, edge point,
  face point).

Writes "P Q", the P used points sorted, then the Q face centroids sorted.
"""
import sys
import numpy as np


def one_pass(verts, faces, weight, origin):
    # Edges: key (min, max) -> faces using it.
    edge_faces = {}
    for fi, f in enumerate(faces):
        for k in range(len(f)):
            a, b = f[k], f[(k + 1) % len(f)]
            key = (min(a, b), max(a, b))
            edge_faces.setdefault(key, []).append(fi)
            origin.setdefault(key, a)
    for key, fl in edge_faces.items():
        if len(fl) != 2:
            weight[key] = 1.0
    fpts = np.array([verts[f].mean(axis=0) for f in faces])
    n_old = len(verts)
    new = [verts]
    epoint = {}
    base = n_old + len(faces)
    for idx, (key, fl) in enumerate(sorted(edge_faces.items())):
        a, b = key
        w = 1.0 if len(fl) != 2 else min(weight.get(key, 0.0), 1.0)
        # Below 0 counts as smooth (the player's choice for a weight the
        # blend would turn into an edge point past the face points).
        w = max(w, 0.0)
        S = verts[a] + verts[b]
        T = fpts[fl[0]] + fpts[fl[1]] if len(fl) == 2 and abs(w - 1) >= 1e-5 else S
        epoint[key] = base + idx
        new.append(((0.25 + 0.25 * w) * S + (0.25 - 0.25 * w) * T)[None, :])
    # Vertex points.
    around = {}
    for key in edge_faces:
        around.setdefault(key[0], []).append(key)
        around.setdefault(key[1], []).append(key)
    faces_at = {}
    for fi, f in enumerate(faces):
        for v in f:
            faces_at.setdefault(v, set()).add(fi)
    moved = verts.copy()
    for v, keys in around.items():
        n = len(keys)
        ws = [weight.get(k, 0.0) for k in keys]
        c = sum(1 for w in ws if w > 0)
        s = sum(w for w in ws if w > 0)
        smooth = crease = corner = 0.0
        if n == 2:
            corner = 1.0
        elif c < 2:
            smooth = 1.0
        elif c == 2:
            crease = min(s / 2, 1.0)
            smooth = 1 - crease
        else:
            corner = min(s / c, 1.0)
            smooth = 1 - corner
        nb = [k[0] if k[1] == v else k[1] for k in keys]
        p = corner * verts[v]
        if abs(smooth) > 1e-5:
            N = verts[nb].sum(axis=0)
            F = fpts[list(faces_at[v])].sum(axis=0)
            p = p + smooth * ((n - 2) / n * verts[v] + (N + F) / (n * n))
        if crease:
            Nc = sum(verts[o] for o, w in zip(nb, ws) if w > 0)
            p = p + crease * (6 * verts[v] + Nc) / 8
        moved[v] = p
    new[0] = moved
    allv = np.vstack([new[0], fpts] + new[1:])
    # New weights and origins.
    nweight, norigin = {}, {}
    for key in edge_faces:
        w = weight.get(key, 0.0)
        o = origin[key]
        m = 0.0
        if w > 0:
            m = max([weight.get(k, 0.0) for k in around[o] if k != key] + [0.0])
        nw = max((3 * w + m) * 0.25 - 1, 0.0)
        e = epoint[key]
        d = key[1] if o == key[0] else key[0]
        for half, ho in (((min(o, e), max(o, e)), o), ((min(e, d), max(e, d)), e)):
            nweight[half] = nw
            norigin[half] = ho
    nfaces = []
    for fi, f in enumerate(faces):
        P = n_old + fi
        for k in range(len(f)):
            prev, v, nxt = f[k - 1], f[k], f[(k + 1) % len(f)]
            e_in = epoint[(min(prev, v), max(prev, v))]
            e_out = epoint[(min(v, nxt), max(v, nxt))]
            nfaces.append([e_in, v, e_out, P])
            for a, b in ((e_in, v), (v, e_out), (e_out, P), (P, e_in)):
                norigin.setdefault((min(a, b), max(a, b)), a)
    return allv, nfaces, nweight, norigin


def main():
    src, dst = sys.argv[1], sys.argv[2]
    with open(src) as f:
        tok = f.read().split()
    pos = 0

    def take():
        nonlocal pos
        pos += 1
        return tok[pos - 1]

    passes = int(take())
    nv, nf, ne = int(take()), int(take()), int(take())
    verts = np.array([[float(take()) for _ in range(3)] for _ in range(nv)])
    faces = []
    for _ in range(nf):
        n = int(take())
        faces.append([int(take()) for _ in range(n)])
    weight = {}
    for _ in range(ne):
        a, b, w = int(take()), int(take()), float(take())
        weight[(min(a, b), max(a, b))] = w
    origin = {}
    for f in faces:
        for k in range(len(f)):
            a, b = f[k], f[(k + 1) % len(f)]
            origin.setdefault((min(a, b), max(a, b)), a)
    for _ in range(passes):
        verts, faces, weight, origin = one_pass(verts, faces, weight, origin)
    used = sorted({v for f in faces for v in f})
    pts = sorted(tuple(np.round(verts[v], 6)) for v in used)
    cents = sorted(tuple(np.round(verts[f].mean(axis=0), 6)) for f in faces)
    with open(dst, "w") as f:
        f.write("%d %d\n" % (len(pts), len(cents)))
        for p in pts + cents:
            f.write("%.6f %.6f %.6f\n" % tuple(p))


if __name__ == "__main__":
    main()
