#!/usr/bin/python3
"""Makes the "Symbol" bitmap font of the viewport's markers.

The geometry drawing marks points, breakpoints and the first point of
selected edges with one glyph each of the face "Symbol", drawn at the
point's projected position so that its size on screen does not depend on
the zoom:

  code 10  a point: a filled square
  code 8   a breakpoint: a hollow square
  code 1   the first point of a selected edge: a filled diamond

Each glyph is centred on its position and as many pixels across as the
font's pixel size (the drawing asks for 3 points for ordinary markers and
8 points for those of a selection, so the latter are larger). Every other
code is empty. One file "Symbol.<pixels>" is written per pixel size, in
the text form of make_fonts.py.

Usage: make_symbol_font.py [output folder]
"""

import os
import sys

sys.dont_write_bytecode = True  # nothing but fonts in the fonts folder
from make_fonts import write_font  # noqa: E402

FACE = "Symbol"
SIZES = range(2, 13)


def square(s, hollow):
    rows = []
    for y in range(s):
        edge = y in (0, s - 1)
        rows.append([1 if (not hollow or edge or x in (0, s - 1)) else 0 for x in range(s)])
    return rows


def diamond(s):
    s |= 1  # a centre pixel
    c = s // 2
    return [[1 if abs(x - c) + abs(y - c) <= c else 0 for x in range(s)] for y in range(s)]


def glyph(rows):
    # The rows top first, each packed with the leftmost pixel in a byte's
    # high bit; metrics that put the glyph's centre on the position.
    s = len(rows)
    packed = []
    for r in rows:
        b = bytearray((s + 7) // 8)
        for x, on in enumerate(r):
            if on:
                b[x >> 3] |= 0x80 >> (x & 7)
        packed.append(b)
    left = -(s // 2)
    desc = s // 2
    return ((left, left + s, s, s - desc, desc), packed)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for pixels in SIZES:
        glyphs = {
            10: glyph(square(pixels, False)),
            8: glyph(square(max(pixels, 3), True)),
            1: glyph(diamond(pixels)),
        }
        name = "%s.%d" % (FACE, pixels)
        write_font(glyphs, os.path.join(out, name), name, "make_symbol_font.py",
                   "markers drawn by the program (no outside source)")
        print("wrote", name)


if __name__ == "__main__":
    main()
