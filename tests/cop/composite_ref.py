#!/usr/bin/python3
"""Integer transcription of the nine compositing rules, every depth pair.

Usage: composite_ref.py DIR
DIR holds a8.bin, b8.bin, a16.bin, b16.bin (little-endian uint16 channel
values, RGBA, the 8-bit ones 0..255) and jobs.txt, one job a line:
"rule depthA depthB" (depths 8 or 16). For every job the result pixels (at
B's depth, uint16) are appended to out.bin in job order.

A is the source (foreground), B the destination; colour is premultiplied.
8-bit and 16-bit rules are the fixed-point forms the compositing operators
rely on. With mixed depths plus, minus and difference bring the source to
the destination's depth (widened by 257 or narrowed to its high byte) and
apply the destination's rule; over, under, atop, inside, outside and
multiply take the forms of tests/img/fixed_point_ref.py (every pair but 8
on 8 for under and atop, the mixed pairs for the others), where products
take each value at its own depth.
"""
import os
import sys
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "img"))
from fixed_point_ref import composite as fixed_point  # noqa: E402

OVER, UNDER, ATOP, PLUS, DIFF, INSIDE, OUTSIDE, MINUS, MULTIPLY = (
    0, 1, 2, 7, 16, 260, 262, 265, 266)


def conv(a, frm, to):
    if frm == to:
        return a
    return a * 257 if to == 16 else a >> 8


def atop_scaled(v, k):
    """The scaled product of the 8-bit atop rule, in units of 255 * 256."""
    s = (v * k * 257 + 32768) >> 8
    s = np.where(k == 255, v * 257, s)
    return np.where(k == 0, 0, s)


def rule_same(rule, A, B, full):
    """A rule at one depth; A and B are (n, 4) int64 arrays."""
    Aa = A[:, 3:4]
    Ba = B[:, 3:4]
    if rule == OVER:
        if full == 255:
            f = (255 - Aa) * 257
            v = B * f + A * 65536 + 32768
            return np.where(v >= (1 << 24), 255, v >> 16)
        v = ((A + 1) * 16384 + ((B * (65535 - Aa)) >> 2)) >> 14
        v = np.minimum(v, 65535)
        zero = (A == 0).all(axis=1, keepdims=True)
        v = np.where(zero, B, v)
        return np.where(Aa >= 65407, A, v)
    if rule == UNDER:  # 8 on 8
        f = (255 - Ba) * 257
        v = A * f + B * 65536 + 32768
        return np.where(v >= (1 << 24), 255, v >> 16)
    if rule == ATOP:  # 8 on 8
        s = atop_scaled(A, Ba) + atop_scaled(B, full - Aa)
        return np.minimum(s, 65535) >> 8
    if rule == PLUS:
        return np.minimum(full, A + B)
    if rule == MINUS:
        return np.maximum(0, A - B)
    if rule == DIFF:
        return np.abs(B - A)
    if rule == INSIDE:
        if full == 255:
            return (A * Ba * 257 + 32768) >> 16
        v = (A * Ba + 32768) >> 16
        v = np.where(Ba == 65535, A, v)
        return np.where(Ba == 0, 0, v)
    if rule == OUTSIDE:
        if full == 255:
            return (A * (65535 - Ba * 257) + 32768) >> 16
        v = (A * (65535 - Ba) + 32768) >> 16
        v = np.where(Ba == 0, A, v)
        return np.where(Ba == 65535, 0, v)
    if rule == MULTIPLY:
        if full == 255:
            return (A * B + 128) // 255
        return (A * B + 32768) // 65535
    raise ValueError(rule)


def composite(rule, A, da, B, db):
    if rule in (UNDER, ATOP) and (da, db) != (8, 8):
        return fixed_point("under" if rule == UNDER else "atop", db, da, B, A)
    names = {OVER: "over", INSIDE: "in", OUTSIDE: "out", MULTIPLY: "multiply"}
    if da != db and rule in names:
        return fixed_point(names[rule], db, da, B, A)
    return rule_same(rule, conv(A, da, db), B, 255 if db == 8 else 65535)


def main():
    d = sys.argv[1]
    data = {}
    for name in ("a8", "b8", "a16", "b16"):
        data[name] = np.fromfile(d + "/" + name + ".bin",
                                 dtype="<u2").astype(np.int64).reshape(-1, 4)
    out = []
    with open(d + "/jobs.txt") as jobs:
        for line in jobs:
            if not line.strip():
                continue
            rule, da, db = (int(w) for w in line.split())
            r = composite(rule, data["a%d" % da], da, data["b%d" % db], db)
            out.append(r.astype("<u2"))
    np.concatenate(out).tofile(d + "/out.bin")


if __name__ == "__main__":
    main()
