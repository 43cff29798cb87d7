#!/usr/bin/python3
# The picture a panel gadget of WIDTH x HEIGHT pixels shows of the file
# image operator's default source, the program's default map
# (data/Map/default.tif): the file decoded by Pillow and resampled
# bilinearly to the gadget's size (the look stretches a picture over its
# rectangle). Prints HEIGHT rows, top first, of WIDTH pixels "rrggbb".
# Usage: cop_image_ref.py WIDTH HEIGHT
import os
import sys

from PIL import Image

width, height = map(int, sys.argv[1:3])
root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
image = Image.open(os.path.join(root, "data", "Map", "default.tif")).convert("RGB")
pixels = image.resize((width, height), Image.BILINEAR).load()
for y in range(height):
    print("".join("%02x%02x%02x" % pixels[x, y] for x in range(width)))
