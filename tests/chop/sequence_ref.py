#!/usr/bin/python3
"""Checks Sequence results: joins against numpy.concatenate (padded with
each channel's last value) and quaternion joins against scipy's Slerp.

Usage: sequence_ref.py FILE. FILE holds a JSON list of cases:
- {"kind": "concat", "what", "segments": [[...], ...], "length": L,
   "got": [...]}: the segments end to end, then the last value up to L.
- {"kind": "slerp", "what", "a": [rx, ry, rz], "b": [rx, ry, rz],
   "got": [[rx...], [ry...], [rz...]]} (degrees, x then y then z about
   fixed axes): the output starts at a, ends at b, and every sample lies
   on the shortest arc from a to b, moving only forward along it; with
   "gap": p and "weights": [w...], sample p + k lies at Slerp(w[k]).
Exits 1 when any case fails, printing it.
"""
import json
import sys

import numpy as np
from scipy.spatial.transform import Rotation, Slerp


def concat(c):
    joined = np.concatenate([np.asarray(s, dtype=float) for s in c["segments"]])
    want = np.concatenate([joined, np.full(c["length"] - len(joined), joined[-1])])
    got = np.asarray(c["got"], dtype=float)
    return got.shape == want.shape and np.allclose(got, want, atol=1e-5), want


def slerp(c):
    a = Rotation.from_euler("xyz", c["a"], degrees=True)
    b = Rotation.from_euler("xyz", c["b"], degrees=True)
    path = Slerp([0, 1], Rotation.concatenate([a, b]))
    total = (b * a.inv()).magnitude()
    got = Rotation.from_euler("xyz", np.asarray(c["got"], dtype=float).T, degrees=True)
    t = (got * a.inv()).magnitude() / total
    along = (got.inv() * path(np.clip(t, 0, 1))).magnitude()
    ok = (along.max() < 1e-3 and abs(t[0]) < 1e-4 and abs(t[-1] - 1) < 1e-4
          and np.all(np.diff(t) > -1e-5) and np.any((t > 0.05) & (t < 0.95)))
    if "weights" in c:
        w = np.asarray(c["weights"], dtype=float)
        at = got[c["gap"]:c["gap"] + len(w)]
        ok = ok and len(at) == len(w) and (at.inv() * path(w)).magnitude().max() < 2e-4
    return ok, {"t": t.tolist(), "off": along.tolist()}


def main(path):
    failed = 0
    for c in json.load(open(path)):
        ok, want = {"concat": concat, "slerp": slerp}[c["kind"]](c)
        if not ok:
            failed = 1
            print("%s %s:\n got  %s\n want %s" % (c["kind"], c["what"], c["got"], want))
    return failed


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
