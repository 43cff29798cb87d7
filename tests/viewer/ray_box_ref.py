#!/usr/bin/python3
"""The first hit of a ray with an axis-aligned box (slab method, numpy).
Arguments: ox oy oz  px py pz  xmin ymin zmin xmax ymax zmax, the ray from
o through p. Prints the hit point, or "miss"."""
import sys
import numpy as np

a = np.array([float(v) for v in sys.argv[1:13]], dtype=np.float64)
o, p, lo, hi = a[0:3], a[3:6], a[6:9], a[9:12]
d = p - o
d /= np.linalg.norm(d)
with np.errstate(divide="ignore"):
    t1 = (lo - o) / d
    t2 = (hi - o) / d
tnear = np.max(np.minimum(t1, t2))
tfar = np.min(np.maximum(t1, t2))
if tnear > tfar or tfar < 0:
    print("miss")
else:
    t = tnear if tnear >= 0 else tfar
    print("%.9g %.9g %.9g" % tuple(o + t * d))
