#!/usr/bin/python3
"""The rows of A a two-input node asks for when it cooks a band of rows.

Transcribed from the rule text of the two-input base alone. For a full
height F, an offset fraction and a band (rows below, height), prints the
paste row y, A's requested height (0: A is not cooked) and A's rows below
and above. COP_BinaryTest.BandOfAFollowsItsRule holds the printed table.
"""
import math


def band(F, off, below, height, H=None, Ha=None):
    offset_y = math.floor(off * F + 0.5)
    above_band = F - below - height
    if offset_y > below and offset_y < below + height:
        y, a_below, a_height = offset_y - below, 0, height - (offset_y - below)
    else:
        y, a_below, a_height = 0, below - offset_y, height
    # "No scale": A's full height at its own scale; its height the band's.
    fa = F if H is None else math.floor(F / H * Ha + 0.5)
    a_above = fa - a_below - a_height
    if a_above < 0:
        a_above, a_height = 0, fa - a_below
    if a_below < 0 or a_below >= fa or a_above >= fa:
        return y, 0, -1, -1
    margin = min(2, a_above)
    if y + a_height >= height and above_band >= 2:
        margin = 0
    return y, a_height + margin, a_below, a_above - margin


if __name__ == "__main__":
    for off in (0.0, 0.25, 0.5, 0.93):
        for below, height in ((0, 20), (10, 30), (40, 20), (49, 2), (50, 10),
                              (80, 20), (95, 5), (98, 2)):
            y, h, b, a = band(100, off, below, height)
            print(f"{{{off}f, {below}, {height}, {y}, {h}, {b}, {a}}},")
    print("no scale, A 240 rows high on a 480-row node")
    for off in (0.0, 0.5):
        for below, height in ((0, 80), (100, 80), (200, 80), (400, 80)):
            y, h, b, a = band(480, off, below, height, 480, 240)
            print(f"{{{off}f, {below}, {height}, {y}, {h}, {b}, {a}}},")
