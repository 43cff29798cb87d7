#!/usr/bin/python3
"""Reference for the level-of-detail cache tests.

Usage: lod_ref.py IN OUT

IN holds one job, lines of words:
  levels STEP MIN NOPADDING     cut levels from a recorded reduction
  tri P0 P1 P2 PRIM             the first level's triangles, in order
  col A B NEW REMOVED POINT     the reducer's collapses, in order
or
  strips                        check strips against the levels' triangles
  mat PRIM VALUE                a primitive's "mat" value
  level INDEX                   starts a level
  tri P0 P1 P2 PRIM             one of its triangles before strips
  strip P...                    one of its strips

"levels" writes one "level PERCENT OWNS COUNT" line per level followed by
its "t P0 P1 P2 PRIM" lines (padding levels list none); "strips" writes
"ok LEVEL TRIANGLES STRIPS" per level, or "bad LEVEL WHY".
"""
import sys
from collections import Counter

import numpy as np

UNREACHED = 2000000000


def f32(x):
    return float(np.float32(x))


def cut_levels(step, minp, nopad, tris, cols):
    total = len(tris)
    parent = {}
    point = {}

    def ancestor(i):
        while i in parent:
            i = parent[i]
        return i

    levels = [[100.0, 1, [tuple(t) for t in tris]]]
    live = total
    h = 0
    L = 0
    while h < len(cols) and levels[-1][0] > minp and live > 100 and L <= 8:
        cur = levels[-1]
        share = cur[0] * step * 0.01
        while h < len(cols):
            a, b, new, removed, pt = cols[h]
            h += 1
            point[new] = pt
            parent[a] = new
            parent[b] = new
            live -= removed
            if live * 100.0 / total < share:
                break
        kept = []
        for t in cur[2]:
            m = tuple(ancestor(x) for x in t[:3])
            if m == t[:3] or len(set(m)) == 3:
                kept.append(m + (t[3],))
        levels.append([f32(live * 100.0 / total), 1, kept])
        L += 1
    # Every level in input point numbers (merged ids stand for the point
    # their collapse kept).
    for lev in levels[1:]:
        lev[2] = [tuple(point.get(x, x) for x in t[:3]) + (t[3],) for t in lev[2]]
    if not nopad:
        i = 0
        for _ in range(8):
            if not levels[i][0] > minp:
                break
            if i + 1 == len(levels):
                pct = f32(f32(f32(step) * f32(levels[i][0])) * f32(0.01))
                levels.append([pct, 0, levels[i][2]])
            i += 1
    return levels


def canonical(a, b, c):
    k = [a, b, c].index(min(a, b, c))
    r = (a, b, c)
    return r[k:] + r[:k]


def check_strips(levels, mats):
    out = []
    for idx, (tris, strips) in sorted(levels.items()):
        want = Counter(canonical(*t[:3]) for t in tris)
        mat_of = {canonical(*t[:3]): mats.get(t[3], 0) for t in tris}
        got = Counter()
        why = None
        for s in strips:
            strip_mats = set()
            for i in range(len(s) - 2):
                a, b, c = s[i], s[i + 1], s[i + 2]
                if i % 2:
                    a, b = b, a
                if len({a, b, c}) < 3:
                    continue
                # A strip winds its triangles the other way round.
                t = canonical(c, b, a)
                got[t] += 1
                strip_mats.add(mat_of.get(t, None))
            if len(strip_mats) > 1:
                why = "strip crosses materials %s" % sorted(map(str, strip_mats))
        if why is None and got != want:
            why = "strips give %d triangles, %d expected, %d differ" % (
                sum(got.values()), sum(want.values()), sum(((got - want) + (want - got)).values()))
        if why:
            out.append("bad %d %s" % (idx, why))
        else:
            out.append("ok %d %d %d" % (idx, sum(want.values()), len(strips)))
    return out


def main():
    words = [line.split() for line in open(sys.argv[1]) if line.split()]
    out = []
    if words[0][0] == "levels":
        step, minp, nopad = float(words[0][1]), float(words[0][2]), int(words[0][3])
        tris = [tuple(int(x) for x in w[1:5]) for w in words if w[0] == "tri"]
        cols = [tuple(int(x) for x in w[1:6]) for w in words if w[0] == "col"]
        for pct, owns, tl in cut_levels(step, minp, nopad, tris, cols):
            out.append("level %.9g %d %d" % (pct, owns, len(tl)))
            if owns:
                out.extend("t %d %d %d %d" % t for t in tl)
    else:
        mats = {}
        levels = {}
        cur = None
        for w in words[1:]:
            if w[0] == "mat":
                mats[int(w[1])] = int(w[2])
            elif w[0] == "level":
                cur = int(w[1])
                levels[cur] = ([], [])
            elif w[0] == "tri":
                levels[cur][0].append(tuple(int(x) for x in w[1:5]))
            elif w[0] == "strip":
                levels[cur][1].append([int(x) for x in w[1:]])
        out = check_strips(levels, mats)
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
