#!/usr/bin/python3
# The yardstick of the snapshot resample: Pillow's resize (bilinear, the
# filter of the same support) of the same RGBA raster, timed in-process.
# Arguments: the raw RGBA file, its width and height, the output width and
# height, the number of runs. Prints "KVPIL ms <median milliseconds>".
import statistics
import sys
import time

from PIL import Image

path, w, h, ow, oh, runs = sys.argv[1], *(int(v) for v in sys.argv[2:7])
with open(path, "rb") as f:
    im = Image.frombytes("RGBA", (w, h), f.read())
times = []
for _ in range(runs):
    t = time.perf_counter()
    im.resize((ow, oh), Image.BILINEAR)
    times.append(time.perf_counter() - t)
print("KVPIL ms %.4f" % (1000 * statistics.median(times)))
