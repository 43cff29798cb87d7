#!/usr/bin/python3
"""Reference for the Composite operator's envelope compositing.

Input lines "head|first|second":
  env RATE S1 START PEAK RELEASE END AMP RISE FALL HOLD | base ; over | output
base is input 0 over the output's samples (from sample 0), over is input 1
from output sample S1 on. The weight at sample x: 0 before START; from
START to PEAK (excluded) AMP x rise((x - START)/(PEAK - START)); AMP up to
RELEASE (excluded); from RELEASE to END (both included)
AMP x fall((x - RELEASE)/(END - RELEASE + 1)) falling (1 - shape); 0 after.
Shapes: 0 linear x, 3 ease in ease out (sin((2x - 1) pi/2) + 1)/2.
The result (1 - w (1 - HOLD)) a + w b. Exit status 0 when every line holds.

A file that starts with "[" holds JSON cases of quaternion compositing
instead, each {"kind": "quat", "what", "a": [rx, ry, rz] (input 0, constant),
"b": [[rx, ry, rz], ...] with "times": [...] (input 1's samples and their
times), "at": [...] (the output's times), "w", "hold", "got": [[rx, ry, rz],
...]} in degrees, x then y then z about fixed axes. Input 1 is read at the
output times along scipy's Slerp through its samples; each output sample is
then a blended towards that rotation on the shorter arc: with HOLD 0 that is
Slerp([0, 1], [a, b])(w); otherwise a keeps the weight
sin((1 - w (1 - HOLD)) t) / sin t and b sin(w t) / sin t, t the angle
between their quaternions, renormalised.
"""
import json
import math
import sys

import numpy as np


def shape(kind, x):
    if kind == 0:
        return x
    return (math.sin((2 * x - 1) * math.pi / 2) + 1) / 2


def weight(x, t, amp, rise, fall):
    s, p, r, e = sorted(t)
    if x < s or x > e:
        return 0.0
    if x < p:
        return amp * shape(rise, (x - s) / (p - s))
    if x < r:
        return amp
    return amp * (1 - shape(fall, (x - r) / (e - r + 1)))


def blend(a, b, w, hold):
    """a blended towards b (scipy Rotations) by weight w, keeping hold."""
    from scipy.spatial.transform import Rotation, Slerp
    if hold == 0:
        return Slerp([0, 1], Rotation.concatenate([a, b]))(w)
    qa, qb = a.as_quat(), b.as_quat()
    if np.dot(qa, qb) < 0:
        qb = -qb
    d = min(1.0, float(np.dot(qa, qb)))
    u = 1 - w * (1 - hold)
    t = math.acos(d)
    if t < 1e-6:
        q = u * qa + w * qb
    else:
        q = (math.sin(u * t) * qa + math.sin(w * t) * qb) / math.sin(t)
    return Rotation.from_quat(q / np.linalg.norm(q))


def quat_cases(cases):
    from scipy.spatial.transform import Rotation, Slerp
    bad = 0
    for c in cases:
        a = Rotation.from_euler("xyz", c["a"], degrees=True)
        keys = Rotation.from_euler("xyz", c["b"], degrees=True)
        over = (Slerp(c["times"], keys)(np.clip(c["at"], c["times"][0], c["times"][-1]))
                if len(c["times"]) > 1 else keys)
        got = Rotation.from_euler("xyz", np.asarray(c["got"], dtype=float), degrees=True)
        err = []
        for k in range(len(got)):
            want = blend(a, over[min(k, len(over) - 1)], c["w"], c["hold"])
            err.append(np.degrees((want.inv() * got[k]).magnitude()))
        if len(got) != len(c["at"]) or max(err) > 2e-2:
            bad += 1
            print("%s: off by %s degrees" % (c["what"], err))
    return bad


def main(path):
    text = open(path).read()
    if text.lstrip().startswith("["):
        return 1 if quat_cases(json.loads(text)) else 0
    bad = 0
    for line in open(path):
        if not line.strip():
            continue
        head, first, second = line.rstrip("\n").split("|")
        w = [float(v) for v in head.split()[1:]]
        s1, t, amp, rise, fall, hold = int(w[1]), w[2:6], w[6], int(w[7]), int(w[8]), w[9]
        base, over = [np.array([float(v) for v in p.split()]) for p in first.split(";")]
        got = np.array([float(v) for v in second.split()])
        want = base.copy()
        for k, b in enumerate(over):
            x = s1 + k
            if 0 <= x < len(want):
                wt = weight(x, t, amp, rise, fall)
                want[x] = (1 - wt * (1 - hold)) * base[x] + wt * b
        if len(got) != len(want) or not np.allclose(got, want, atol=1e-4):
            bad += 1
            print("%s: got %s want %s" % (head, got, want))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
