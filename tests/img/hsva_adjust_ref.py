"""Transcription of the HSVA adjustment rules in single precision."""
import math
import numpy as np

f = np.float32


def adjust(pixels, hue_shift, sat_low, sat_high, value_low, value_high):
    sat_offset = int(np.trunc(f(sat_low) * f(536821760.0)))
    sat_scale = int(np.trunc((f(sat_high) - f(sat_low)) * f(16383)))
    value_offset = int(np.trunc(f(value_low) * f(1073659904.0)))
    value_scale = int(np.trunc((f(value_high) - f(value_low)) * f(16383)))
    h = f(hue_shift) * f(0.0027777778)
    if h < 0:
        h = f(math.ceil(-h)) + h
    if h >= 1:
        h = h - f(math.floor(h))
    hue_step = int(np.trunc(h * f(32767)))
    do_sat = sat_offset != 0 or sat_scale != 16383
    do_value = value_offset != 0 or value_scale != 16383
    out = []
    for hh, s, v in pixels:
        if hue_step == 0 and not do_sat and not do_value:
            out.append((hh, s, v))
            continue
        if hue_step != 0:
            hh += hue_step
            if hh > 32767:
                hh -= 32767 * ((hh - 1) // 32767)
            elif hh < 0:
                hh += 32767 * ((32766 - hh) // 32767)
        if do_sat:
            s = min(max((s * sat_scale + sat_offset + 8192) >> 14, 0), 32767)
        if do_value:
            v = min(max((v * value_scale + value_offset + 8192) >> 14, 0), 65535)
        out.append((hh, s, v))
    return out


pixels = [(0, 0, 0), (100, 20000, 40000), (30000, 32767, 65535), (32767, 1, 12345)]
for args in [(30, 0.25, 0.75, 0.1, 0.9), (-45, 0.1, 0.2, 0.5, 1.0),
             (400, 0, 1.5, -0.25, 1), (0, 0, 1, 0, 1)]:
    print(args, adjust(pixels, *args))
