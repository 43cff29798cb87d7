#!/usr/bin/python3
"""Reference roundings to five significant digits, from Python's '%.5g'.

Prints one line per value: the single-precision input (as '%.9g', which
reads back to the same float) and its '%.5g' rounding. Positive values are drawn
across the decades from 1e-4 to 1e5 (where five significant digits are
finer than whole units), the frames of the transport among them, and
inputs that lie within a few units of the last place of a halfway point
are left out: there the decimal rounding of '%.5g' and a binary scaling
may honestly differ."""
import random
import struct


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


random.seed(35)
values = [f32(t / 30.0 * 30.0 + 1.0) for t in (0.1, 0.5, 1.7, 2.0, 9.983334)]
values += [f32(2.0 * fps + 1.0) for fps in (24.0, 25.0, 29.97, 30.0, 60.0)]
while len(values) < 60:
    e = random.uniform(-4, 5)
    v = f32(10 ** e)
    if abs(v) >= 1e5:
        continue
    # Skip inputs close to a half of the fifth digit.
    scaled = abs(v) / 10 ** (int(f'{abs(v):e}'.split('e')[1]) - 4)
    if abs(scaled - int(scaled) - 0.5) < 1e-3:
        continue
    values.append(v)
for v in values:
    print(f'{{{v:.9g}, {v:.5g}}},')
