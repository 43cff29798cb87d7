#!/usr/bin/python3
# Fixtures and reference pixels of the file operator tests, by Pillow.
#
#   file_ref.py write path w h seed [mtime]
#       writes an RGBA image of pseudo-random pixels (a TIFF, or an RGB
#       JPEG of quality 95 for a .jpg path); with mtime, the file's
#       modification time is set to it (seconds).
#   file_ref.py dump path
#       prints the image's pixels as Pillow reads them, converted to RGBA,
#       bottom row first, one row a line of r g b a values.
import os
import random
import sys

from PIL import Image


def write(path, w, h, seed, mtime=None):
    rnd = random.Random(seed)
    img = Image.new("RGBA", (w, h))
    px = []
    for _ in range(w * h):
        a = rnd.randrange(256)
        # Premultiplied colour: no channel above alpha.
        px.append(tuple(rnd.randrange(a + 1) for _ in range(3)) + (a,))
    img.putdata(px)
    if path.endswith(".jpg"):
        img.convert("RGB").save(path, quality=95)
    else:
        img.save(path)
    if mtime is not None:
        os.utime(path, (mtime, mtime))


def dump(path):
    img = Image.open(path).convert("RGBA")
    w, h = img.size
    data = list(img.getdata())
    for y in range(h - 1, -1, -1):
        row = data[y * w:(y + 1) * w]
        print(" ".join("%d %d %d %d" % p for p in row))


def main():
    if sys.argv[1] == "write":
        mtime = int(sys.argv[6]) if len(sys.argv) > 6 else None
        write(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]),
              int(sys.argv[5]), mtime)
    else:
        dump(sys.argv[2])


if __name__ == "__main__":
    main()
