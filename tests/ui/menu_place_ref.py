#!/usr/bin/python3
# Reference placement of a menu next to its button on the screen, written
# from the placement rules alone (the "above", "left", "right", "below" and
# "cursor" positions, each with its fall-backs at the screen's edges) for a menu
# shown in the full-screen overlay, whose bounds are the whole screen.
# Screen 1000 by 800 pixels, 20 pixels a unit. The window's position is in
# units from the screen's top-left corner; the button's in units from the
# window's bottom-left corner; y grows upwards inside a window. The
# pointer is in pixels from the window's bottom-left corner.
# usage: menu_place_ref.py cases.txt
# Writes random cases: "placement wx wy ww wh bx by bw bh mw mh qx qy x y",
# the last two the menu's expected position in units relative to the
# button.
import math
import random
import sys

PPU, SW, SH = 20, 1000, 800


def rnd(v):
    return int(math.floor(v + 0.5))


def place(p, wx, wy, ww, wh, bx, by, bw, bh, mw, mh, qx, qy):
    # Position from the table, in units relative to the button.
    ux = (qx - rnd(bx * PPU)) / PPU
    uy = (qy - rnd(by * PPU)) / PPU
    x, y = {0: (0, bh), 1: (-mw - 0.05, 0), 2: (bw, bh - mh - 0.05),
            3: (0, -mh - 0.02), 4: (ux + 0.06, uy - mh * 2 / 3)}[p]
    # The button's corner on the screen, y upwards.
    x0 = rnd(wx * PPU) + rnd(bx * PPU)
    y0 = SH - rnd(wh * PPU) - rnd(wy * PPU) + rnd(by * PPU)
    ix, iy = x0 + rnd(x * PPU), y0 + rnd(y * PPU)
    w, h = rnd(mw * PPU), rnd(mh * PPU)
    bwp, bhp = rnd(bw * PPU), rnd(bh * PPU)
    left, bottom, right, top = 0, 0, SW, SH

    def final():
        nonlocal iy
        if iy < bottom:
            iy = bottom + 2

    def rule_b():
        nonlocal iy
        if iy + h - 1 >= top:
            iy = top - h - 2
        final()

    def rule_a():
        nonlocal iy
        if iy + h - 1 < top:
            final()
            return
        iy -= bhp + h
        if iy < bottom:
            iy = bottom

    def general():
        nonlocal ix, iy
        if ix + w - 1 >= right:
            ix = right - w - 2
        if ix < left:
            ix = left + 2
        if p == 0:
            rule_a()
        elif p == 1:
            rule_b()
        elif iy >= bottom:
            rule_b()
        else:
            iy += bhp + h
            if iy + h - 1 < top:
                final()
            else:
                iy = top - h - 2
                final()

    if p == 2:
        if ix + w - 1 < right:
            if ix < left:
                ix = left + 2
            rule_b()
        else:
            ix -= bwp + w
            if ix >= left:
                rule_b()
            else:
                ix = right - w
                iy += bhp
                rule_a()
    elif p == 4:
        if ix + w - 1 >= right:
            ix -= w + 2 * rnd(0.06 * PPU)
        if ix >= left:
            rule_b()
        else:
            ix = left + 2
            iy += (2 * h) // 3 + 2
            rule_a()
    elif p == 1:
        if ix >= left:
            general()
        else:
            ix += bwp + w
            if ix + w - 1 < right:
                rule_b()
            else:
                ix = left
                iy += bhp
                rule_a()
    else:
        general()
    return (ix - x0) / PPU, (iy - y0) / PPU


random.seed(81)
with open(sys.argv[1], 'w') as out:
    for _ in range(800):
        p = random.randint(0, 4)
        # Positions and sizes on whole pixels.
        ww, wh = random.randint(40, 1000) / PPU, random.randint(40, 800) / PPU
        wx = random.randint(-200, 1000 - 40) / PPU
        wy = random.randint(-100, 800 - 40) / PPU
        bw, bh = random.randint(10, 80) / PPU, random.randint(10, 40) / PPU
        bx = random.randint(0, max(0, int(ww * PPU - bw * PPU))) / PPU
        by = random.randint(0, max(0, int(wh * PPU - bh * PPU))) / PPU
        mw, mh = random.randint(20, 400) / PPU, random.randint(20, 700) / PPU
        qx = random.randint(0, int(ww * PPU) - 1)
        qy = random.randint(0, int(wh * PPU) - 1)
        x, y = place(p, wx, wy, ww, wh, bx, by, bw, bh, mw, mh, qx, qy)
        out.write(f"{p} {wx} {wy} {ww} {wh} {bx} {by} {bw} {bh} {mw} {mh} {qx} {qy} {x} {y}\n")
