#!/usr/bin/python3
# Reference cone fall-off image: 256 by 256 RGBA bytes for a light's cone
# angle, delta and rolloff, from the formula with numpy.
# usage: cone_ref.py angle delta rolloff out.bin
import sys
import numpy as np

angle, delta, rolloff = (float(v) for v in sys.argv[1:4])
r0 = 127.0 * angle / (2.0 * delta + angle)
width = 128.0 - r0
y, x = np.mgrid[0:256, 0:256].astype(np.float64)
d = np.sqrt((x - 128.0) ** 2 + (y - 128.0) ** 2)
v = np.where(d < r0, 1.0,
             np.where(d < 127.0,
                      ((np.cos((d - r0) / width * np.pi) + 1.0) * 0.5) ** rolloff,
                      0.0))
c = np.minimum(np.trunc(v * 255.0), 255).astype(np.uint8)
img = np.empty((256, 256, 4), np.uint8)
img[..., 0] = img[..., 1] = img[..., 2] = c
img[..., 3] = 255
open(sys.argv[4], "wb").write(img.tobytes())
