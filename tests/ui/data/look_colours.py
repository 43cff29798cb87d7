#!/usr/bin/python3
"""Second implementation of the look colour rules with colorsys: prints the
table of cases of tests/ui/UI_LookTest.cpp (state, options, colours in,
expected RGB out)."""
import colorsys

ENABLED, ARMED, INSIDE = 0x1, 0x4, 0x100
BG, LOCATE_BG, BORDERS, SHIFTED, HILITE, SELECT_FG, LOCATE_FG = 1, 2, 4, 8, 16, 32, 64


def hover(s, v):
    if v <= 0.81:
        return s, v + 0.19
    return (0.0 if s <= 0.3 else s - 0.3), 1.0


def fill(state, opts, fg, bg, a=0.3):
    if not state & ENABLED:
        return bg
    inside = state & INSIDE
    if state & ARMED:
        if opts & SELECT_FG:
            return fg
        if not opts & SHIFTED:
            return bg
        if opts & LOCATE_BG:
            src = fg if inside and opts & LOCATE_FG else bg
            h, s, v = colorsys.rgb_to_hsv(*src)
            v = v - a if v > 0.5 else v + a
            if inside and not opts & LOCATE_FG:
                s, v = hover(s, v)
            return colorsys.hsv_to_rgb(h, s, v)
        return tuple(b + (f - b) * 0.2 for b, f in zip(bg, fg))
    if not inside or not opts & LOCATE_BG:
        return bg
    if opts & LOCATE_FG:
        return fg
    h, s, v = colorsys.rgb_to_hsv(*bg)
    s, v = hover(s, v)
    return colorsys.hsv_to_rgb(h, s, v)


def edge(state, opts, fg, bg, base, a=0.3):
    if not opts & BG:
        return fg
    f = fill(state, opts, fg, bg, a)
    h, s, v = colorsys.rgb_to_hsv(*base)
    vf = colorsys.rgb_to_hsv(*f)[2]
    if abs(v - vf) < 0.2:
        v = 1 - v
    if not state & ENABLED:
        v = (2 * vf + v) / 3
    return colorsys.hsv_to_rgb(h, s, v)


grey = lambda v: (v, v, v)
hsv = lambda h, s, v: colorsys.hsv_to_rgb(h, s, v)
D = BG | BORDERS | SHIFTED
cases = [
    ("hover grey 0.5", ENABLED | INSIDE, D | LOCATE_BG, grey(0.1), grey(0.5), "fill"),
    ("hover light saturated", ENABLED | INSIDE, D | LOCATE_BG, grey(0.1), hsv(0.3, 0.5, 0.9), "fill"),
    ("hover foreground", ENABLED | INSIDE, D | LOCATE_BG | LOCATE_FG, hsv(0.6, 0.4, 0.3), grey(0.5), "fill"),
    ("pressed shifted mixes", ENABLED | ARMED, D, hsv(0.1, 0.8, 0.2), hsv(0.6, 0.3, 0.7), "fill"),
    ("pressed select_fg", ENABLED | ARMED, D | SELECT_FG, hsv(0.1, 0.8, 0.2), grey(0.6), "fill"),
    ("pressed unshifted", ENABLED | ARMED, BG | BORDERS, grey(0.2), grey(0.6), "fill"),
    ("pressed locate_bg outside", ENABLED | ARMED, D | LOCATE_BG, grey(0.2), grey(0.6), "fill"),
    ("pressed locate_bg inside", ENABLED | ARMED | INSIDE, D | LOCATE_BG, grey(0.2), hsv(0.5, 0.5, 0.4), "fill"),
    ("disabled fills background", ARMED | INSIDE, D | LOCATE_BG | SELECT_FG, grey(0.2), grey(0.6), "fill"),
    ("text inverted near fill", ENABLED, D, grey(0.3), grey(0.4), "text"),
    ("text kept far from fill", ENABLED, D, grey(0.1), grey(0.6), "text"),
    ("text of disabled look", 0, D, hsv(0.2, 0.5, 0.3), grey(0.6), "text"),
    ("text without background", ENABLED, BORDERS, grey(0.35), grey(0.4), "text"),
]
for name, state, opts, fg, bg, kind in cases:
    out = fill(state, opts, fg, bg) if kind == "fill" else edge(state, opts, fg, bg, fg)
    f = lambda c: "{%.6ff, %.6ff, %.6ff}" % tuple(c)
    print('    {"%s", 0x%x, 0x%x, %s, %s, %d, %s},' % (name, state, opts, f(fg), f(bg), kind == "text", f(out)))
