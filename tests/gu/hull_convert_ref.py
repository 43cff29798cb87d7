#!/usr/bin/python3
"""The grid-of-quadrilaterals-to-hull conversion, written from its
definition, for comparing a converted detail with.

Input (argv[1]) lines:
  points N            the point count; point k is named k
  poly a b c ...      a polygon on those points (primitives in list order)
  other a b ...       a primitive of another type on those points
  pgroup NAME k ...   a point group and its points
  group NAME i ...    a primitive group and its primitives (list numbers)
  members i ...       the converted group in its order (absent: every
                      primitive)
  keepgroups 0|1      whether the hull joins the groups of its polygons

Each hull starts at the first member; walks across the edges (0, 1) and
(2, 3) give the row count, from the walk's end walks across (1, 2) and
(3, 0) the column count; a direction wraps when its two walks end on the
same edge. The polygon across an edge (a, b) of p, excluding p's other two
points c and d, is the first member still in the work set that uses a and
b and neither c nor d. The hull's points are copies of the grid's points
appended in grid order, then the used polygons are deleted with the
points only they used. Hulls are made until one cannot be.

Prints the points ("point SRC INGROUPS", SRC the point copied or kept, INGROUPS
the point groups that still hold it, "-" for none) and the primitives
("poly P..." or "mesh ROWS COLS WRAPU WRAPV P...", P final point numbers, then
"groups NAMES|-").
"""
import sys


def main():
    npts = 0
    prims = []          # [kind, [point ids]] with point ids as object ids
    pgroups, groups, members = {}, {}, None
    keep = 0
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        if w[0] == "points":
            npts = int(w[1])
        elif w[0] in ("poly", "other"):
            prims.append({"kind": w[0], "pts": [int(x) for x in w[1:]], "groups": set()})
        elif w[0] == "pgroup":
            pgroups[w[1]] = set(int(x) for x in w[2:])
        elif w[0] == "group":
            groups[w[1]] = [int(x) for x in w[2:]]
        elif w[0] == "members":
            members = [int(x) for x in w[1:]]
        elif w[0] == "keepgroups":
            keep = int(w[1])
    for name, idx in groups.items():
        for i in idx:
            prims[i]["groups"].add(name)
    # Points are objects: {"src": k, "groups": set()}.
    points = [{"src": k, "groups": set(n for n, s in pgroups.items() if k in s)} for k in range(npts)]
    pts_of = lambda p: [points[k] if isinstance(k, int) else k for k in p["pts"]]
    for p in prims:
        p["pts"] = [points[k] for k in p["pts"]]
    member_objs = [prims[i] for i in (members if members is not None else range(len(prims)))]

    while True:
        ms = member_objs
        if len(ms) < 2 or any(m["kind"] != "poly" for m in ms):
            break
        work = set(id(m) for m in ms)

        def uses(m, q):
            return any(x is q for x in m["pts"])

        def across(p, a, b, c, d):
            if len(p["pts"]) < 4:
                return None
            q = p["pts"]
            for m in ms:
                if id(m) in work and uses(m, q[a]) and uses(m, q[b]) and not uses(m, q[c]) \
                        and not uses(m, q[d]):
                    return m
            return None

        failed = [False]

        def walk(start, a, b, c, d, met):
            cur = start
            while True:
                if len(cur["pts"]) < 4:
                    failed[0] = True
                    return cur
                work.discard(id(cur))
                met[id(cur)] = 1
                if cur["pts"][a] is cur["pts"][b]:
                    return cur
                nxt = across(cur, a, b, c, d)
                if nxt is None:
                    return cur
                cur = nxt

        s = ms[0]
        row_met, col_met = {}, {}
        e1 = walk(s, 0, 1, 2, 3, row_met)
        e2 = s if failed[0] else walk(s, 2, 3, 0, 1, row_met)
        f1 = s if failed[0] else walk(e1, 1, 2, 0, 3, col_met)
        f2 = s if failed[0] else walk(e1, 3, 0, 1, 2, col_met)
        if failed[0]:
            break
        P = lambda p, i: p["pts"][i]
        wrap_u = P(e1, 1) is P(e2, 2) and P(e1, 0) is P(e2, 3)
        wrap_v = P(f1, 1) is P(f2, 0) and P(f1, 2) is P(f2, 3)
        R = len(row_met) - 1 if wrap_u else len(row_met)
        C = len(col_met) - 1 if wrap_v else len(col_met)
        if R < 1 or C < 1:
            break
        grid = [[None] * (R + 1) for _ in range(C + 1)]
        work = set(id(m) for m in ms)
        used = []

        def add_used(m):
            if all(u is not m for u in used):
                used.append(m)

        def walk_row(start, r, closing):
            work.discard(id(start))
            cur = start
            for c in range(R + 1):
                if cur is None:
                    break
                if len(cur["pts"]) < 4:
                    failed[0] = True
                    return
                add_used(cur)
                if not closing:
                    if r < C:
                        grid[r][c] = P(cur, 1 if c < R else 2)
                    else:
                        grid[r][c] = P(cur, 0 if c < R else 3)
                if c < R - 1:
                    cur = across(cur, 2, 3, 0, 1)
            if wrap_u and cur is not None:
                shut = across(cur, 2, 3, 0, 1)
                if shut is not None:
                    add_used(shut)

        row_start = f1
        for r in range(C + 1):
            if failed[0]:
                break
            walk_row(row_start, r, False)
            if r < C - 1 and row_start is not None:
                row_start = across(row_start, 0, 3, 1, 2)
            if row_start is None:
                failed[0] = True
        if not failed[0] and wrap_v:
            shut = across(row_start, 0, 3, 1, 2)
            if shut is not None:
                walk_row(shut, C, True)
        if failed[0] or any(g is None for row in grid for g in row):
            break
        mesh = {"kind": "mesh", "rows": C + 1, "cols": R + 1, "wrapu": int(wrap_u),
                "wrapv": int(wrap_v), "pts": [], "groups": set()}
        for row in grid:
            for g in row:
                q = {"src": g["src"], "groups": set()}
                points.append(q)
                mesh["pts"].append(q)
        if keep:
            for p in used:
                mesh["groups"] |= p["groups"]
        prims.append(mesh)
        ids = set(id(u) for u in used)
        freed = set(id(q) for u in used for q in u["pts"])
        prims = [p for p in prims if id(p) not in ids]
        kept = set(id(q) for p in prims for q in p["pts"])
        points = [q for q in points if id(q) not in freed or id(q) in kept]
        member_objs = [m for m in member_objs if id(m) not in ids]

    index = {id(q): i for i, q in enumerate(points)}
    for q in points:
        print("point", q["src"], ",".join(sorted(q["groups"])) or "-")
    for p in prims:
        head = p["kind"] if p["kind"] != "mesh" else "mesh %d %d %d %d" % (
            p["rows"], p["cols"], p["wrapu"], p["wrapv"])
        print(head, " ".join(str(index[id(q)]) for q in p["pts"]),
              "groups", ",".join(sorted(p["groups"])) or "-")


main()
