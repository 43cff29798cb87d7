"""Independent transcription of the 2-D pad rules (thumb placement, press
jump, drag and the per-axis rounding of what is published), used to write
the expected tables of tests/ui/UI_Slider2DTest.cpp. Run it to print them."""
import math

import numpy as np


def resolution(travel, lo, hi):
    span = abs(hi - lo)
    if span == 0:
        return 1.0
    if travel <= 0:
        # No travel: every power of ten is "not below 0", so nothing is
        # rounded (the range end stands as it is).
        return None
    ratio = travel / span
    r = 1.0
    while r < ratio:
        r *= 10
    while r / 10 >= ratio:
        r /= 10
    return r


def utround(x):
    """UTround takes a float: its argument is a 32-bit float, then
    floor(x + 0.5) in double precision."""
    return math.floor(float(np.float32(x)) + 0.5)


def publish(pos, travel, a, b):
    lo, hi = min(a, b), max(a, b)
    # The thumb fraction and the coordinate are floats.
    f = np.float32(pos) / np.float32(travel) if travel > 0 else np.float32(0)
    v = float(np.float32(lo) + (np.float32(hi) - np.float32(lo)) * f)
    r = resolution(travel, a, b)
    if r is None:
        return v
    return utround(v * r) / r


def press(x, thumb_pos, tw, travel, reversed_range):
    """Thumb position after a press at local x (inset removed)."""
    c = travel - thumb_pos if reversed_range else thumb_pos
    n = c
    if x < c or x >= c + tw:
        n = x - tw // 2
    n = max(0, min(travel, n))
    return travel - n if reversed_range else n


if __name__ == "__main__":
    # width in pixels, inset 1, thumb 2 px: travel = width - 2 - 2
    for width, lo, hi, x in [(104, 0, 1, 38), (104, 0, 1, 100), (104, 0, 1, 0),
                             (9, 0, 1, 3), (104, 0, 1000, 38),
                             (104, 1, 0, 38), (104, -5, 5, 77),
                             (44, 0, 1, 9)]:
        travel = width - 4
        pos = press(x - 1, 0, 2, travel, lo > hi)
        print(width, lo, hi, x, pos, publish(pos, travel, lo, hi))
