#!/usr/bin/python3
"""The edge table and the cut of a hull along listed edges, transcribed from
the rules of the hull's edge search, edge table, cut and used-edge check.

Reads cases from the file named on the command line, one a line:
    rows cols wrapU wrapV type n a0 b0 a1 b1 ...
where the grid's vertex (r, c) refers to point r * cols + c and each pair
(a, b) is a listed edge given by its two point numbers. For each case it
prints one line:
    found F answer A pieces K (r0 c0 r1 c1 sides first)... used U... \
    grid G... bits B...
sides is the side word handed to the piece with the scan's working bits
(6 and 7) removed, first the point of vertex (0, 0) at that moment, used
the used masks of the table row by row after the cut, grid the points of
the hull row by row after the cut and bits the edge bits after the
used-edge check (all set before it).
"""
import sys

WRAPU, WRAPV, FIRSTROW, FIRSTCOL, LASTROW, LASTCOL = 1, 2, 4, 8, 16, 32
LINE, BAND, SPLIT = 64, 128, 256


class Hull:
    def __init__(self, rows, cols, wu, wv, typ):
        self.rows, self.cols, self.wu, self.wv, self.typ = rows, cols, wu, wv, typ
        self.P = [[r * cols + c for c in range(cols)] for r in range(rows)]
        self.T = None
        self.pieces = []

    # Edge search: first match in the order of the connectivity type.
    def find_edge(self, a, b):
        rows, cols, P, typ = self.rows, self.cols, self.P, self.typ
        if typ < 0 or typ > 5 or not rows or not cols:
            return None

        def test(ra, ca, rb, cb):
            p, q = P[ra][ca], P[rb][cb]
            if (p == a and q == b) or (p == b and q == a):
                return (ra, ca, rb, cb)
            return None

        if typ in (3, 5):
            lu, lv = cols - 1 + self.wu, rows - 1 + self.wv
            for r in range(lv):
                rn = r + 1 if r + 1 < rows else 0
                for c in range(lu):
                    cn = c + 1 if c + 1 < cols else 0
                    if typ == 5 and (c % 2) != (r % 2):
                        f = test(rn, c, r, cn)
                    else:
                        f = test(r, c, rn, cn)
                    if f:
                        return f
        if typ != 1:
            for r in range(rows):
                for c in range(1, cols):
                    f = test(r, c - 1, r, c)
                    if f:
                        return f
                if self.wu:
                    f = test(r, cols - 1, r, 0)
                    if f:
                        return f
        if typ == 0:
            return None
        for c in range(cols):
            for r in range(1, rows):
                f = test(r - 1, c, r, c)
                if f:
                    return f
            if self.wv:
                f = test(rows - 1, c, 0, c)
                if f:
                    return f
        return None

    def build_table(self, edges):
        rows, cols, wu, wv = self.rows, self.cols, self.wu, self.wv
        diag = self.typ in (3, 5)
        # record: [row edge, column edge, diagonal, used]
        self.T = [[[0, 0, 0 if diag and r + (1 - wv) < rows and c + (1 - wu) < cols else -1, 0]
                   for c in range(cols)] for r in range(rows)]

        def col_rule(x, y):
            if rows and cols >= 3 and {x, y} == {0, cols - 1}:
                return cols - 1
            return min(x, y)

        def row_rule(x, y):
            if cols and rows >= 3 and {x, y} == {0, rows - 1}:
                return rows - 1
            return min(x, y)

        found = 0
        for k, (a, b) in enumerate(edges):
            f = self.find_edge(a, b)
            if not f:
                continue
            found += 1
            r0, c0, r1, c1 = f
            if r0 == r1:
                self.T[r0][col_rule(c0, c1)][0] = k + 1
            elif c0 == c1:
                self.T[row_rule(r0, r1)][c0][1] = k + 1
            else:
                self.T[row_rule(r0, r1)][col_rule(c0, c1)][2] = k + 1
        return found

    def rotate_rows(self, s):
        n = self.rows
        s %= n
        self.P = self.P[s:] + self.P[:s]
        self.T = self.T[s:] + self.T[:s]

    def rotate_cols(self, s):
        n = self.cols
        s %= n
        self.P = [row[s:] + row[:s] for row in self.P]
        self.T = [row[s:] + row[:s] for row in self.T]

    def extract(self, r0, c0, r1, c1, sides):
        self.pieces.append((r0, c0, r1, c1, sides & 0x13F, self.P[0][0]))

    # One scan; None when it goes on to the next scan, else the answer.
    def scan(self, r0, c0, r1, c1, sides, by_rows):
        lo, hi = (r0, r1) if by_rows else (c0, c1)
        a0, a1 = (c0, c1) if by_rows else (r0, r1)
        wrap_across = WRAPV if by_rows else WRAPU
        wrap_along = WRAPU if by_rows else WRAPV
        last_bit = LASTROW if by_rows else LASTCOL
        first_bit = FIRSTROW if by_rows else FIRSTCOL

        def rec(x, i):
            return self.T[x][i] if by_rows else self.T[i][x]

        for x in range(lo, hi + 1):
            sides |= BAND
            if not (sides & wrap_across) and (x == lo or x == hi):
                sides &= ~LINE
            else:
                sides |= LINE
            for i in range(a0, a1 + 1):
                e = rec(x, i)
                along = e[0] if by_rows else e[1]
                across = e[1] if by_rows else e[0]
                if along == 0 and (i < a1 or (sides & wrap_along)):
                    sides &= ~LINE
                if (x == hi and not (sides & wrap_across)) or across == 0 or e[2] == 0:
                    sides &= ~BAND
            line, band = sides & LINE, sides & BAND
            if not (line or band) or not ((sides & wrap_across) or (sides & SPLIT)):
                continue
            for i in range(a0, a1 + 1):
                e = rec(x, i)
                if line and (i < a1 or (sides & wrap_along)):
                    e[3] |= 1 if by_rows else 2
                if band:
                    e[3] |= 7 if by_rows else 5
            s = x + 1 if band else x
            if sides & wrap_across:
                (self.rotate_rows if by_rows else self.rotate_cols)(s)
                ns = sides & ~wrap_across
                ns = (ns | last_bit) if line else (ns & ~last_bit)
                if sides & SPLIT:
                    if not self.cut(r0, c0, r1, c1, ns):
                        self.extract(r0, c0, r1, c1, ns)
                    (self.rotate_rows if by_rows else self.rotate_cols)(-s)
                else:
                    self.extract(r0, c0, r1, c1, ns)
                return 1 if sides & SPLIT else 0
            s1 = (sides | last_bit) if line else (sides & ~last_bit)
            s2 = (sides | first_bit) if line else (sides & ~first_bit)
            if by_rows:
                if not self.cut(r0, c0, x, c1, s1):
                    self.extract(r0, c0, x, c1, s1)
                if not self.cut(s, c0, r1, c1, s2):
                    self.extract(s, c0, r1, c1, s2)
            else:
                if not self.cut(r0, c0, r1, x, s1):
                    self.extract(r0, c0, r1, x, s1)
                if not self.cut(r0, s, r1, c1, s2):
                    self.extract(r0, s, r1, c1, s2)
            return 1
        return None

    def cut(self, r0, c0, r1, c1, sides):
        if r0 <= r1:
            a = self.scan(r0, c0, r1, c1, sides, True)
            if a is not None:
                return a
        if c0 <= c1:
            a = self.scan(r0, c0, r1, c1, sides, False)
            if a is not None:
                return a
        return 0

    def all_used(self, bits):
        answer = 1
        for row in self.T:
            for e in row:
                for f in range(3):
                    if e[f] > 0 and not (e[3] & (1 << f)):
                        bits[e[f] - 1] = 0
                        answer = 0
        return answer


def main():
    for line in open(sys.argv[1]):
        w = [int(x) for x in line.split()]
        if not w:
            continue
        rows, cols, wu, wv, typ, n = w[:6]
        edges = [(w[6 + 2 * i], w[7 + 2 * i]) for i in range(n)]
        h = Hull(rows, cols, wu, wv, typ)
        found = h.build_table(edges)
        answer = h.cut(0, 0, rows - 1, cols - 1, wu | (wv << 1) | SPLIT) if found else 0
        bits = [1] * n
        h.all_used(bits)
        out = ["found", found, "answer", answer, "pieces", len(h.pieces)]
        for p in h.pieces:
            out += list(p)
        out.append("used")
        out += [e[3] for row in h.T for e in row]
        out.append("grid")
        out += [p for row in h.P for p in row]
        out.append("bits")
        out += bits
        print(" ".join(str(x) for x in out))


if __name__ == "__main__":
    main()
