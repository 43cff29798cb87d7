#!/usr/bin/python3
"""References for the add, grid and iso-surface operator tests.

Reads records, one per line, from the file named first and writes result
lines, each starting with the record's id, to the file named second:

  walk ID COUNT WORD      the point numbers a polygon pattern word walks over
                          COUNT points, in order and with repeats, or
                          "ID rejected"
  grid ID ROWS COLS SX SY CX CY CZ ORIENT
                          one line "ID x y z" per grid point, rows outermost
  iso ID DIVS             marching cubes (scikit-image) on the unit sphere's
                          function x^2 + y^2 + z^2 - 1 sampled on DIVS cells
                          per axis over [-1, 1]^3: "ID area triangles"
"""
import sys

import numpy as np


def read_number(text):
    """A decimal integer as the pattern reads it: its leading digits, 0
    when there are none; None for an empty or negative number."""
    if text == "" or text.startswith("-"):
        return None
    digits = ""
    for c in text:
        if not c.isdigit():
            break
        digits += c
    return int(digits) if digits else 0


def walk(word, count):
    """The numbers a pattern word selects among 0 .. count-1, or None when
    the word is rejected: [!]range[:step] with range a, a-b or *, and step
    s (one of every s) or k,s (the first k of every s)."""
    if count <= 0:
        return None
    complement = word.startswith("!")
    if complement:
        word = word[1:]
    if "." in word:
        return None
    rng, colon, step = word.partition(":")
    take, every = 1, 1
    if colon:
        if step == "":
            return None
        if "," in step:
            k, s = step.split(",", 1)
            take, every = read_number(k), read_number(s)
        else:
            every = read_number(step)
        if take is None or every is None or take < 1 or every < 1:
            return None
    # A range holds two ends, a-b; an end holding '*' stands for the whole
    # range 0 .. count-1, and in a range it must stand on both sides.
    if "-" in rng:
        left, right = rng.split("-", 1)
        if "-" in right:
            return None
        ends = [left, right]
    else:
        ends = [rng]
    stars = ["*" in e for e in ends]
    if any(stars):
        if not all(stars):
            return None
        a, b = 0, count - 1
    else:
        numbers = [read_number(e) for e in ends]
        if None in numbers:
            return None
        a, b = numbers[0], numbers[-1]
    a, b = min(a, count - 1), min(b, count - 1)
    down = a > b
    lo, hi = min(a, b), max(a, b)

    position = 0  # the step counter: the first take of every `every`

    def taken():
        nonlocal position
        t = position < take
        position = (position + 1) % every
        return t

    if not complement:
        order = range(a, b - 1, -1) if down else range(a, b + 1)
        return [n for n in order if taken()]
    order = range(count - 1, -1, -1) if down else range(count)
    out = []
    for n in order:
        inside = lo <= n <= hi
        if not (inside and taken()):
            out.append(n)
    return out


def grid(rows, cols, sx, sy, cx, cy, cz, orient):
    u = np.full(cols, cx, dtype=np.float64) if cols == 1 else \
        cx - sx * 0.5 + np.arange(cols) * (sx / (cols - 1))
    v = np.full(rows, cy, dtype=np.float64) if rows == 1 else \
        cy - sy * 0.5 + np.arange(rows) * (sy / (rows - 1))
    out = []
    for r in range(rows):
        for c in range(cols):
            if orient == 0:
                out.append((u[c], v[r], cz))
            elif orient == 1:
                out.append((cx, v[r], u[c] - cx + cz))
            else:
                out.append((u[c], cy, v[r] - cy + cz))
    return out


def iso(divs):
    from skimage import measure
    axis = -1.0 + np.arange(divs + 1) * (2.0 / divs)
    x, y, z = np.meshgrid(axis, axis, axis, indexing="ij")
    values = x * x + y * y + z * z - 1.0
    step = 2.0 / divs
    verts, faces, _, _ = measure.marching_cubes(values, level=0.0, spacing=(step, step, step))
    return measure.mesh_surface_area(verts, faces), len(faces)


def main():
    out = []
    with open(sys.argv[1]) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            kind, rid = words[0], words[1]
            if kind == "walk":
                result = walk(words[3] if len(words) > 3 else "", int(words[2]))
                out.append(rid + (" rejected" if result is None else
                                  "".join(" %d" % n for n in result)))
            elif kind == "grid":
                rows, cols = int(words[2]), int(words[3])
                sx, sy, cx, cy, cz = (float(w) for w in words[4:9])
                for p in grid(rows, cols, sx, sy, cx, cy, cz, int(words[9])):
                    out.append("%s %.9g %.9g %.9g" % ((rid,) + tuple(p)))
            elif kind == "iso":
                area, triangles = iso(int(words[2]))
                out.append("%s %.9g %d" % (rid, area, triangles))
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
