"""A numpy transcription of the limit operator's paths, frames and
polygons at each point, for the tests.

Input lines: "x|y|z v0 v1 ..." (channel samples; a missing channel reads
0), "mode M" (0 off, 1 clamp, 2 loop, 3 zigzag), "limits xlo xhi ylo yhi
zlo zhi", "smooth S", "rad R", "divs D", "rotmode M" (0 off, 1 on, 2
cumulative), "rotate RX RY RZ" (degrees), "orient 0|1", "coord V LO HI M"
(one coordinate to limit), "mesh tubes|strips" and "texture 0|1" (sweep
the paths into a mesh), "lookat X Y Z" (the look-at position in the
operator's object). Output: "coord V" per coord request, "path N
x y z ..." per path (N its first sample), "frame K tx ty tz ux uy uz" per
sample, "poly K x y z ..." per polygon, "row K x y z ..." per mesh row,
"circle K m00 m01 ... m22 x y z" per circle (its 3x3 transform by rows and
its centre).
Matrices act on row vectors.
"""
import math
import sys

import numpy as np


def rot(axis, ang):
    x, y, z = axis
    c, s = math.cos(ang), math.sin(ang)
    t = 1 - c
    return np.array([[t * x * x + c, t * x * y + s * z, t * x * z - s * y],
                     [t * x * y - s * z, t * y * y + c, t * y * z + s * x],
                     [t * x * z + s * y, t * y * z - s * x, t * z * z + c]])


def limit(v, lo, hi, mode):
    r = hi - lo
    if -0.00001 <= r <= 0.00001:
        return lo
    out = v < lo or v > hi
    if mode == 1:
        return min(max(v, lo), hi)
    if mode in (2, 3) and out:
        d = (v - lo) if v > hi else (hi - v)
        k = int(abs(d / r))
        v = math.fmod(v - lo, r) + lo
        if v < lo:
            v += r
        if mode == 3 and k % 2 == 1:
            v = hi - (v - lo)
    return v


def normalize(v):
    # Unit length, except vectors of squared length at or below the
    # smallest normal float (and unit ones), which stay as they are.
    s = float(np.dot(v, v))
    return v / math.sqrt(s) if s > 1.17549435e-38 and s != 1.0 else v


def tiny(v):
    return all(abs(c) <= 0.00001 for c in v)


def angle(a, b):
    return math.acos(min(max(float(np.dot(a, b)), -1.0), 1.0))


def align(v, ref, axis):
    th = angle(v, ref)
    a = v @ rot(axis, th)
    b = v @ rot(axis, 2 * math.pi - th)
    return a if angle(a, ref) < angle(b, ref) else b


ch, mode, lims, smooth, rad, divs = {}, 0, [-1, 1, -1, 1, -1, 1], 1.0, 0.1, 4
rotmode, rotate, orient, coords = 0, [0, 0, 0], 1, []
mesh, texture, lookat = None, 0, None
radch, shape = {}, None
for line in open(sys.argv[1]):
    f = line.split()
    if not f:
        continue
    k, v = f[0], f[1:]
    if k in ("x", "y", "z"):
        ch[k] = [float(s) for s in v]
    elif k == "mode":
        mode = int(v[0])
    elif k == "limits":
        lims = [float(s) for s in v]
    elif k == "smooth":
        smooth = float(v[0])
    elif k == "rad":
        rad = float(v[0])
    elif k == "divs":
        divs = int(v[0])
    elif k == "rotmode":
        rotmode = int(v[0])
    elif k == "rotate":
        rotate = [float(s) for s in v]
    elif k == "orient":
        orient = int(v[0])
    elif k == "mesh":
        mesh = v[0]
    elif k in ("rr", "ra", "rb", "rc"):
        radch[k] = [float(s) for s in v]
    elif k == "shape":
        shape = v[0]
    elif k == "lookat":
        lookat = np.array([float(c) for c in v])
    elif k == "texture":
        texture = int(v[0])
    elif k == "coord":
        coords.append((float(v[0]), float(v[1]), float(v[2]), int(v[3])))

for c in coords:
    print("coord", repr(limit(*c)))

n = max((len(s) for s in ch.values()), default=0)
raw = np.array([[ch[a][i] if a in ch else 0.0 for a in "xyz"] for i in range(n)]).reshape(n, 3)

# Paths.
lo = [min(lims[0], lims[1]), min(lims[2], lims[3]), min(lims[4], lims[5])]
hi = [max(lims[0], lims[1]), max(lims[2], lims[3]), max(lims[4], lims[5])]
paths = [[0, []]]
offset = np.zeros(3)
for i in range(n):
    p = raw[i] + offset
    inside = all(lo[a] <= p[a] <= hi[a] for a in range(3))
    if mode != 0 and not inside:
        if mode == 2 and i >= 1:
            paths.append([i, []])
        p = np.array([limit(p[a], lo[a], hi[a], mode) for a in range(3)])
        if mode == 2:
            offset = p - raw[i]
    paths[-1][1].append(p)
for first, pts in paths:
    print("path", first, " ".join(repr(float(c)) for q in pts for c in q))

# Frames of a first cook (the stored ups start as (0, 0, 1)).
T = [np.array([0.0, 1.0, 0.0]) for _ in range(n)]
U = [np.array([0.0, 0.0, 1.0]) for _ in range(n)]
if n >= 3:
    pt, pu = np.array([0.0, 1.0, 0.0]), np.array([0.0, 0.0, 1.0])
    for i in range(1, n - 1):
        t = raw[i + 1] - raw[i - 1]
        t = normalize(t)
        t = pt if tiny(t) else t
        if lookat is not None:
            u = normalize(lookat - raw[i])
        else:
            u = normalize(np.cross(raw[i + 1] - raw[i], raw[i] - raw[i - 1]))
        u = pu if tiny(u) else u
        u = align(u, pu, t)
        if i == 1:
            u = align(u, U[1], t)
        U[i] = normalize((1 - smooth) * U[i] + smooth * u)
        T[i] = t
        pt, pu = t, U[i]
    T[0], U[0], T[n - 1], U[n - 1] = T[1], U[1], T[n - 2], U[n - 2]
for k in range(n):
    print("frame", k, " ".join(repr(float(c)) for c in np.concatenate([T[k], U[k]])))

def frame(k):
    # The rotation carrying (Y, Z) onto (T[k], U[k]).
    F1 = np.array([[0, 0, 1], [1, 0, 0], [0, 1, 0]], dtype=float)
    c2 = normalize(np.cross(T[k], U[k]))
    return F1 @ np.array([T[k], U[k], c2])


def radii(k):
    # rad, times the radius channel on all three, times each axis channel.
    a = b = c = rad
    if "rr" in radch:
        a, b, c = a * radch["rr"][k], b * radch["rr"][k], c * radch["rr"][k]
    if "ra" in radch:
        a *= radch["ra"][k]
    if "rb" in radch:
        b *= radch["rb"][k]
    if "rc" in radch:
        c *= radch["rc"][k]
    return a, b, c


# Polygons at each point (no look-at).
deg = math.pi / 180
R = rot((1, 0, 0), rotate[0] * deg) @ rot((0, 1, 0), rotate[1] * deg) @ rot((0, 0, 1), rotate[2] * deg)
zcase = rotmode != 0 or lookat is not None
axis = (0, 0, 1) if zcase else (0, 1, 0)
for first, pts in (paths if mesh is None and shape is None else []):
    Rp = R.copy()
    for m, P in enumerate(pts):
        k = first + m
        M = rot(axis, math.pi / 4) @ np.diag(radii(k)) @ rot(axis, -math.pi / 4)
        if orient:
            M = M @ frame(k)
        if rotmode:
            M = M @ Rp
            if rotmode == 2:
                Rp = Rp @ R
        verts = []
        for j in range(divs):
            th = 2 * math.pi * j / divs
            local = np.array([math.cos(th), math.sin(th), 0]) if zcase else \
                np.array([math.cos(th), 0, math.sin(th)])
            verts.extend(local @ M + P)
        print("poly", k, " ".join(repr(float(c)) for c in verts))

# Primitive circles: identity, the frame, the rotation, then the radii.
for first, pts in (paths if shape == "circles" else []):
    Rp = R.copy()
    for m, P in enumerate(pts):
        k = first + m
        M = np.identity(3)
        if orient:
            M = M @ frame(k)
        if rotmode:
            M = M @ Rp
            if rotmode == 2:
                Rp = Rp @ R
        M = M @ np.diag(radii(k))
        print("circle", k, " ".join(repr(float(c)) for c in list(M.flatten()) + list(P)))

# Tubes and strips: one row per path point.
for first, pts in (paths if mesh is not None else []):
    cols = divs + 1 if mesh == "tubes" and texture and divs > 2 else divs
    for m, P in enumerate(pts):
        k = first + m
        a, b, c = radii(k)
        if mesh == "tubes":
            M = rot((0, 1, 0), math.pi / 4) @ np.diag([a, b, c]) @ rot((0, 1, 0), -math.pi / 4)
        else:
            M = np.identity(3)
        if orient:
            M = M @ frame(k)
        row = []
        for j in range(cols):
            if mesh == "tubes":
                th = 2 * math.pi * j / divs
                local = np.array([math.cos(th), 0, math.sin(th)])
            else:
                s = j / (divs - 1) - 0.5 if divs >= 2 else 0.0
                local = np.array([s * 2 * a, 0, 0])
            row.extend(local @ M + P)
        print("row", k, " ".join(repr(float(c)) for c in row))
