"""Expected point values of the channel operator, by numpy.

Input lines: "track NAME s0 s1 ..." (the clip's samples), "clip START RATE",
and requests "static NAME POINTS scale|onetoone" or "animated NAME TIME".
Static: point j reads the track at floor(j * a / b + 0.5) - start, a and b
the track length and the point count with "scale", both 1 otherwise.
Animated: the track at time * rate - start. Values inside the samples are
numpy.interp of the samples; the tests stay inside them. Prints one line of
values per request.
"""
import math
import sys

import numpy as np

tracks, start, rate, requests = {}, 0.0, 30.0, []
for line in open(sys.argv[1]):
    f = line.split()
    if not f:
        continue
    if f[0] == "track":
        tracks[f[1]] = np.array([float(v) for v in f[2:]])
    elif f[0] == "clip":
        start, rate = float(f[1]), float(f[2])
    else:
        requests.append(f)

for r in requests:
    s = tracks[r[1]]
    x = np.arange(len(s), dtype=np.float64)
    if r[0] == "static":
        b = int(r[2])
        a = len(s) if r[3] == "scale" else 1
        bb = b if r[3] == "scale" else 1
        pos = [math.floor(j * a / bb + 0.5) - start for j in range(b)]
        print(" ".join(repr(float(np.interp(p, x, s))) for p in pos))
    else:
        print(repr(float(np.interp(float(r[2]) * rate - start, x, s))))
