#!/usr/bin/python3
"""Makes the program's bitmap font files from X11 "misc-fixed" fonts.

Reads the PCF files of Debian's xfonts-base package and writes one text
font file per pixel size, named "<face>.<pixels>", in the text form the
render library reads:

  two comment lines
  glyph count, 0, bitmap word count
  one line per glyph: offset width height xoffset yoffset advance
  the bitmap as hexadecimal 16-bit words

Glyph i is character code i (ISO 8859-1). A glyph's rows go bottom row
first, each padded to whole 16-bit words; a word's low byte holds the
first eight pixels of its part of the row (the leftmost pixel in the
byte's high bit), so the words read as bytes in memory give the rows as
glBitmap wants them.

Usage: make_fonts.py [source folder] [output folder]
"""

import gzip
import os
import struct
import sys

SOURCE = "/usr/share/fonts/X11/misc"
FACE = "Helvetica"
# pixel size -> misc-fixed cell
SIZES = {7: "5x7", 8: "5x8", 9: "6x9", 10: "6x10", 12: "6x12", 13: "6x13",
         14: "7x14", 15: "9x15", 18: "9x18", 20: "10x20"}

PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5


def read_pcf(path):
    data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    if data[:4] != b"\x01fcp":
        raise ValueError("not a PCF file: " + path)
    count = struct.unpack_from("<i", data, 4)[0]
    tables = {}
    for i in range(count):
        t, fmt, size, off = struct.unpack_from("<iiii", data, 8 + i * 16)
        tables[t] = off

    def table(kind):
        off = tables[kind]
        fmt = struct.unpack_from("<i", data, off)[0]
        e = ">" if fmt & 4 else "<"
        return off + 4, fmt, e

    off, fmt, e = table(PCF_METRICS)
    metrics = []
    if fmt & 0x100:
        n = struct.unpack_from(e + "h", data, off)[0]
        off += 2
        for i in range(n):
            lsb, rsb, w, asc, desc = [b - 0x80 for b in data[off:off + 5]]
            metrics.append((lsb, rsb, w, asc, desc))
            off += 5
    else:
        n = struct.unpack_from(e + "i", data, off)[0]
        off += 4
        for i in range(n):
            lsb, rsb, w, asc, desc, _ = struct.unpack_from(e + "hhhhhH", data, off)
            metrics.append((lsb, rsb, w, asc, desc))
            off += 12

    off, fmt, e = table(PCF_BITMAPS)
    n = struct.unpack_from(e + "i", data, off)[0]
    off += 4
    offsets = struct.unpack_from(e + "%di" % n, data, off)
    off += 4 * n
    sizes = struct.unpack_from(e + "4i", data, off)
    off += 16
    pad = 1 << (fmt & 3)
    msb_bits = bool(fmt & 8)
    bits = data[off:off + sizes[fmt & 3]]

    off, fmt, e = table(PCF_BDF_ENCODINGS)
    min2, max2, min1, max1, default = struct.unpack_from(e + "hhhhh", data, off)
    off += 10
    cols = max2 - min2 + 1
    rows = max1 - min1 + 1
    index = struct.unpack_from(e + "%dH" % (cols * rows), data, off)

    def glyph_rows(g):
        lsb, rsb, w, asc, desc = metrics[g]
        width, height = rsb - lsb, asc + desc
        stride = (width + 7) // 8
        stride = (stride + pad - 1) // pad * pad
        out = []
        for r in range(height):
            row = bytearray(bits[offsets[g] + r * stride: offsets[g] + (r + 1) * stride])
            if not msb_bits:
                row = bytearray(int("{:08b}".format(b)[::-1], 2) for b in row)
            out.append(row)
        return out

    glyphs = {}
    for code in range(256):
        if not (min2 <= code <= max2 and min1 == 0):
            continue
        g = index[code - min2]
        if g == 0xFFFF:
            continue
        glyphs[code] = (metrics[g], glyph_rows(g))
    return glyphs


def write_font(glyphs, path, name, maker="make_fonts.py",
               source="from the misc-fixed fonts of xfonts-base (public domain)"):
    records = []
    words = []
    for code in range(256):
        if code not in glyphs:
            records.append((len(words), 0, 0, 0, 0, 0))
            continue
        (lsb, rsb, w, asc, desc), rows = glyphs[code]
        width, height = rsb - lsb, asc + desc
        per_row = (width + 15) // 16
        start = len(words)
        for r in reversed(rows):  # bottom row first
            row = bytes(r) + b"\0" * (per_row * 2)
            for k in range(per_row):
                words.append(row[2 * k] | (row[2 * k + 1] << 8))
        records.append((start, width, height, lsb, -desc, w))
    with open(path, "w") as f:
        f.write("# %s: bitmap font made by %s\n" % (name, maker))
        f.write("# %s\n" % source)
        f.write("%d 0 %d\n" % (len(records), len(words)))
        for r in records:
            f.write("%d %d %d %d %d %d\n" % r)
        for i in range(0, len(words), 12):
            f.write(" ".join("%04x" % w for w in words[i:i + 12]) + "\n")


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else SOURCE
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.dirname(os.path.abspath(__file__))
    for pixels, cell in sorted(SIZES.items()):
        path = os.path.join(src, cell + "-ISO8859-1.pcf.gz")
        name = "%s.%d" % (FACE, pixels)
        write_font(read_pcf(path), os.path.join(out, name), name)
        print("wrote", name, "from", os.path.basename(path))


if __name__ == "__main__":
    main()
