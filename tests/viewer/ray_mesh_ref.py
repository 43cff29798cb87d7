#!/usr/bin/python3
"""The first hit of a ray with a triangle mesh (Moeller-Trumbore, numpy).
Argument: a file whose first line is "ox oy oz px py pz", the ray from o
through p, and whose other lines hold one triangle each as nine numbers
(three corners). Prints the nearest hit point, or "miss"."""
import sys
import numpy as np

with open(sys.argv[1]) as f:
    lines = [l.split() for l in f if l.strip()]
ray = np.array([float(v) for v in lines[0]], dtype=np.float64)
o, d = ray[0:3], ray[3:6] - ray[0:3]
d /= np.linalg.norm(d)
tri = np.array([[float(v) for v in l] for l in lines[1:]], dtype=np.float64).reshape(-1, 3, 3)
a, b, c = tri[:, 0], tri[:, 1], tri[:, 2]
e1, e2 = b - a, c - a
p = np.cross(d, e2)
det = np.einsum("ij,ij->i", e1, p)
ok = np.abs(det) > 1e-12
inv = np.where(ok, 1.0 / np.where(ok, det, 1.0), 0.0)
s = o - a
u = np.einsum("ij,ij->i", s, p) * inv
q = np.cross(s, e1)
v = (q @ d) * inv
t = np.einsum("ij,ij->i", e2, q) * inv
hit = ok & (u >= 0) & (v >= 0) & (u + v <= 1) & (t > 0)
if not hit.any():
    print("miss")
else:
    tn = t[hit].min()
    print("%.9g %.9g %.9g" % tuple(o + tn * d))
