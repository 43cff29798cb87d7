#!/usr/bin/python3
"""Checks a snapshot file against numpy: the captured pixels (raw RGBA
rows, bottom row first, as the viewport was read) blended with the 640x480
one-bit mask, each channel trunc(c * 0.78 + m * 0.22), m 255 where the
mask bit is set. Mask row trunc(y * 480 / h) for raster row y (0 the
bottom), mask column trunc(x * 640 / w).

Arguments: snapshot file, raw capture, width, height, mask file. Prints
the snapshot's size and the number of channel values that differ."""
import sys
import numpy as np
from PIL import Image

snap, raw, w, h, mask = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
c = np.frombuffer(open(raw, "rb").read(), dtype=np.uint8).reshape(h, w, 4)
bits = np.unpackbits(np.frombuffer(open(mask, "rb").read(), dtype=np.uint8),
                     bitorder="big").reshape(480, 640)
rows = (np.arange(h) * 480) // h
cols = (np.arange(w) * 640) // w
m = bits[rows][:, cols].astype(np.float64) * 255.0
want = np.trunc(c.astype(np.float64) * 0.78 + m[:, :, None] * 0.22).astype(np.uint8)
# The file's top row is the raster's top row (the last one read).
want = want[::-1]
im = Image.open(snap)
# The file's alpha is associated (the pixels are premultiplied): its
# stored samples are read as they are, not divided by alpha.
im.tile = [(t[0], t[1], t[2], ("RGBA",) + tuple(t[3][1:])) if t[3][0] == "RGBa" else t
           for t in im.tile]
got = np.asarray(im)
print(im.size[0], im.size[1], int(np.count_nonzero(got != want)))
