#!/usr/bin/python3
"""Independent references for the splash's test, through PIL.

  splash_ref.py rows W H IN.rgba   the pixel array of a 24-bit BMP that PIL
                                   writes for the picture (IN holds RGBA
                                   bytes, rows from the bottom up), as hex
  splash_ref.py pixels TIF x,y ... the RGB of the picture's pixels (x, y
                                   from the top left), one "r g b" a line
"""
import struct
import sys
from io import BytesIO

from PIL import Image


def rows(w, h, path):
    data = open(path, "rb").read()
    img = Image.frombytes("RGBA", (w, h), data)
    # The input's first row is the bottom one; PIL's the top one.
    img = img.transpose(Image.FLIP_TOP_BOTTOM).convert("RGB")
    out = BytesIO()
    img.save(out, "BMP")
    bmp = out.getvalue()
    offset = struct.unpack_from("<I", bmp, 10)[0]
    sys.stdout.write(bmp[offset:].hex() + "\n")


def pixels(path, points):
    img = Image.open(path).convert("RGBA")
    for p in points:
        x, y = (int(v) for v in p.split(","))
        r, g, b, _ = img.getpixel((x, y))
        sys.stdout.write("%d %d %d\n" % (r, g, b))


if __name__ == "__main__":
    if sys.argv[1] == "rows":
        rows(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
    else:
        pixels(sys.argv[2], sys.argv[3:])
