#!/usr/bin/python3
"""Reference points of the construction plane, computed with numpy from the
formulas of the working plane: the ray's point on the plane (the line point,
whichever way the ray points), the point kept to the eight directions from an
anchor (split at the ratios 0.414 and 2.414) and the point of the height
line through the anchor nearest the pointer ray (least squares).

Prints one record per line: origin, normal, x axis, ray origin, ray
direction, anchor, then hit, constrained point and raised point (three
numbers each)."""
import numpy as np

rng = np.random.default_rng(35)
# The split ratios of the eight directions, as the constraint states them
# (tan 22.5 and tan 67.5 degrees to three places).
lo, hi = 0.414, 2.414


def unit(v):
    return v / np.linalg.norm(v)


count = 0
while count < 40:
    origin = rng.uniform(-3, 3, 3)
    normal = unit(rng.normal(size=3))
    xaxis = unit(np.cross(normal, rng.normal(size=3)))
    yaxis = np.cross(normal, xaxis)
    ro = rng.uniform(-5, 5, 3)
    rd = unit(rng.normal(size=3))
    if abs(normal @ rd) < 0.2:
        continue
    # The anchor lies on the plane.
    anchor = origin + rng.uniform(-2, 2) * xaxis + rng.uniform(-2, 2) * yaxis
    t = normal @ (origin - ro) / (normal @ rd)
    hit = ro + t * rd
    d = hit - anchor
    u, v = d @ xaxis, d @ yaxis
    ratio = abs(u) / max(abs(v), 1e-12)
    # Keep away from the split lines, where float rounding decides.
    if min(abs(ratio - lo), abs(ratio - hi), abs(ratio - 1)) < 0.02:
        continue
    if abs(u) > abs(v):
        v = 0.0 if abs(u) > hi * abs(v) else np.copysign(abs(u), v)
    else:
        u = 0.0 if abs(u) < lo * abs(v) else np.copysign(abs(v), u)
    constrained = anchor + u * xaxis + v * yaxis
    # Nearest points of anchor + a*normal and ro + b*rd.
    m = np.stack([normal, -rd], axis=1)
    (a, b), *_ = np.linalg.lstsq(m, ro - anchor, rcond=None)
    raised = anchor + a * normal
    rec = np.concatenate([origin, normal, xaxis, ro, rd, anchor, hit,
                          constrained, raised])
    print(" ".join("%.9g" % x for x in rec))
    count += 1
