#!/usr/bin/python3
# Background colours of nested containers with the colour cycle on: the
# base colour's HSV hue turned by step x 360 x index degrees. Prints the
# table that GAD_PanelTest compares with.
import colorsys
import math

base = (0.8, 0.3, 0.2)
step = 0.1
for index in (-1, 0, 1, 2):
    h, s, v = colorsys.rgb_to_hsv(*base)
    hue = math.fmod(step * 360.0 * index + h * 360.0, 360.0)
    if hue < 0:
        hue += 360.0
    r, g, b = colorsys.hsv_to_rgb(hue / 360.0, s, v)
    print("{%d, {%.6ff, %.6ff, %.6ff}}," % (index, r, g, b))
