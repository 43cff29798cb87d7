#!/usr/bin/python3
"""ImageMagick's -compose results for the compositing operators.

Usage: magick_ref.py DIR
DIR holds a.bin and b.bin (8-bit RGBA values as little-endian uint16, row 0
the bottom row) and jobs.txt: "W H" and then one operator name a line. For
each operator, /usr/bin/convert composites A (source) onto B (destination)
with the matching -compose method; the results are appended to out.bin in
the same layout. The fixtures are opaque or transparent black, where
premultiplied and straight colour agree.
"""
import subprocess
import sys

import numpy as np
from PIL import Image

METHOD = {
    "over": "Over", "under": "DstOver", "atop": "Atop", "inside": "In",
    "outside": "Out", "plus": "Plus", "minus": "MinusDst",
    "multiply": "Multiply", "diff": "Difference",
}


def image(path, w, h):
    v = np.fromfile(path, dtype="<u2").astype(np.uint8).reshape(h, w, 4)
    return Image.fromarray(v[::-1].copy(), "RGBA")  # top row first


def main():
    d = sys.argv[1]
    with open(d + "/jobs.txt") as f:
        w, h = (int(x) for x in f.readline().split())
        ops = [line.strip() for line in f if line.strip()]
    image(d + "/a.bin", w, h).save(d + "/a.png")
    image(d + "/b.bin", w, h).save(d + "/b.png")
    out = []
    for op in ops:
        subprocess.run(["/usr/bin/convert", d + "/b.png", d + "/a.png",
                        "-compose", METHOD[op], "-composite",
                        "PNG32:" + d + "/o.png"], check=True)
        v = np.asarray(Image.open(d + "/o.png").convert("RGBA"))[::-1]
        out.append(v.reshape(-1).astype("<u2"))
    np.concatenate(out).tofile(d + "/out.bin")


if __name__ == "__main__":
    main()
