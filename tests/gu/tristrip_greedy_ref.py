"""Triangle strips grown greedily over the directed edges of closed polygons,
written from the description of the builder alone: candidates and their
neighbour counts, the start polygon and vertex, growth at the front and at
the back, the zigzag of each piece, the turn of a strip whose front parity
ends at 1, and the cutting of long strips.

Input (one record a line):
  constrain <0|1> <max length>
  poly <closed 0|1> <point> <point> ...
  group <primitive> <primitive> ...   (optional: only these primitives are
                                       stripped, taken in the order given,
                                       as the members of a group come)
Output: the primitives left after the build, in order, one a line:
  poly <points...>   (a primitive that is not stripped, kept in place)
  strip <points...>
"""
import sys


class Rec:
    def __init__(self, index, pts):
        self.index = index
        self.pts = pts
        self.count = 0
        self.slots = [None] * (2 * len(pts))


class Elem:
    def __init__(self, rec, exitkey, j, d, keylist):
        self.rec = rec
        self.exit = exitkey
        self.j = j
        self.d = d
        self.rev = 1 if d == -1 else 0
        self.keylist = keylist


def far(m, j, d):
    f = (j + d * ((m + 1) // 2)) % m
    g = (f - d) % m if m % 2 else (f + d) % m
    return f, g


def zigzag(s, t, m):
    out = [s % m]
    cur = s
    sign = 1
    for k in range(1, m):
        cur = cur + k * t * sign
        sign = -sign
        out.append(cur % m)
    return out


def flip(strip):
    if len(strip) >= 2 and strip[0] == strip[1]:
        return strip[1:]
    s = list(strip)
    if len(s) % 2 == 0:
        s.append(s[-1])
    return s[::-1]


def build(prims, constrain, maxlen, group=None):
    L = max(maxlen, 3)
    table = {}
    cands = []
    order = range(len(prims)) if group is None else group
    for index in order:
        closed, pts = prims[index]
        # Closed polygons of one or two vertices stay out of the build as
        # well: one would make the strip's count drop by one and the next
        # piece start in front of the strip, two would join a strip without
        # a vertex of its own and be lost when the used polygons go.
        if not closed or len(pts) < 3:
            continue
        rec = Rec(index, pts)
        cands.append(rec)
        n = len(pts)
        for j in range(n):
            for d, slot in ((1, j), (-1, n + j)):
                key = (pts[j], pts[(j + d) % n])
                lst = table.setdefault(key, [])
                for e in lst:
                    e.rec.count += 1
                f, g = far(n, j, d)
                e = Elem(rec, (pts[g], pts[f]), j, d, lst)
                lst.append(e)
                rec.slots[slot] = e

    used = set()

    def use(rec):
        for e in rec.slots:
            for x in e.keylist:
                x.rec.count -= 1
            e.keylist.remove(e)
        cands.remove(rec)
        used.add(rec.index)

    def grow(key, parity, at_front, strip):
        lst = table.get(key, [])
        e = next((x for x in lst if x.rev != parity), None)
        if e is None:
            return 0, key, parity
        q = e.rec
        m = len(q.pts)
        if at_front:
            f, g = far(m, e.j, e.d)
            strip.insert(0, (q, f, g - f))
        else:
            strip.append((q, e.j, e.d))
        key = e.exit
        use(q)
        if m % 2:
            parity ^= 1
        return m, key, parity

    out = []
    while cands:
        p = cands[0]
        for c in cands:
            if c.count < p.count:
                p = c
        n = len(p.pts)
        v, chosen = 0, n
        for s in range(2 * n - 1, n, -1):
            if len(p.slots[s].keylist) > 1:
                v, chosen = s - n, s
                break
        u = (v - 1) % n
        strip = [(p, v, -1)]
        front = (p.pts[u], p.pts[v])
        back = p.slots[chosen].exit
        fpar, bpar = 0, n % 2
        total = n
        use(p)
        while True:
            r, front, fpar = grow(front, fpar, True, strip)
            if not r:
                break
            total += r - 2
        while True:
            r, back, bpar = grow(back, bpar, False, strip)
            if not r:
                break
            total += r - 2
        verts = [None] * total
        o = 0
        for q, s, t in strip:
            m = len(q.pts)
            for k, at in enumerate(zigzag(s, t, m)):
                verts[o + k] = q.pts[at]
            o += m - 2
        if fpar == 1:
            verts = flip(verts)
        c = len(verts)
        if constrain and c > L:
            pieces = (L + c - 5) // (L - 2)
            o = 0
            for _ in range(pieces):
                length = min(L, c - o)
                piece = verts[o:o + length]
                if o % 2:
                    piece = flip(piece)
                out.append(piece)
                o += L - 2
        else:
            out.append(verts)
    kept = [("poly", pts) for i, (closed, pts) in enumerate(prims) if i not in used]
    return kept + [("strip", s) for s in out]


def main():
    constrain, maxlen = 0, 10
    prims = []
    group = None
    with open(sys.argv[1]) as fh:
        for line in fh:
            w = line.split()
            if not w:
                continue
            if w[0] == "constrain":
                constrain, maxlen = int(w[1]), int(w[2])
            elif w[0] == "poly":
                prims.append((int(w[1]), [int(x) for x in w[2:]]))
            elif w[0] == "group":
                group = [int(x) for x in w[1:]]
    for kind, pts in build(prims, constrain, maxlen, group):
        print(kind, *pts)


if __name__ == "__main__":
    main()
