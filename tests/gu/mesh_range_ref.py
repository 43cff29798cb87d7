#!/usr/bin/python3
# Rows of a 5-row mesh (row r at height r) after its seam range [s, e] is
# bounded by rows: the range's rows lie at the interval's ends (unit s, e
# times 4), every old row stays; first = index of the start row, count =
# rows from the start row to the end row.
for s, e in ((0.3, 0.45), (0.3, 0.3), (0.1, 0.6), (0.55, 0.7), (0.25, 0.4), (0.6, 0.65)):
    if e - s < 0.00001:
        e += 0.00005
    rs, re = s * 4, e * 4
    rows = sorted(set([0.0, 1.0, 2.0, 3.0, 4.0]) | {rs, re})
    i, j = rows.index(rs), rows.index(re)
    print("{%.2ff, %.2ff, %d, %d, {%s}}," % (s, e if e - s > 0.0001 else s, i, j - i + 1,
          ", ".join("%.5gf" % r for r in rows)))
