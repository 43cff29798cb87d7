#!/usr/bin/python3
"""Reference of the trace operator's project test.

  trace_ref.py IMAGE THRESHOLD

Reads the image with Pillow, makes its border pixels take the value of the
corner pixel as the tracer does, thresholds the grey value (value >=
threshold is bright) and prints "size W H" and "opencv OUTLINES HOLES"
(OpenCV's findContours with the two-level hierarchy: outer boundaries and
the holes in them).
"""
import sys

import cv2
import numpy as np
from PIL import Image

img = np.asarray(Image.open(sys.argv[1]).convert("L")).astype(int)
threshold = int(sys.argv[2])
h, w = img.shape
a = img.copy()
# Row 0 of the file is the picture's top; the tracer's pixel (0, 0) is the
# bottom left one.
edge = a[h - 1, 0]
a[0, :] = a[-1, :] = edge
a[:, 0] = a[:, -1] = edge
binary = (a >= threshold).astype(np.uint8)
found = cv2.findContours(binary, cv2.RETR_CCOMP, cv2.CHAIN_APPROX_NONE)
hierarchy = found[-1]
parents = hierarchy[0][:, 3] if hierarchy is not None else []
print("size", w, h)
print("opencv", int(sum(1 for p in parents if p < 0)),
      int(sum(1 for p in parents if p >= 0)))
