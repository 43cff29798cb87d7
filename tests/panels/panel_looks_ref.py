#!/usr/bin/python3
"""Pixel model of the control-panel slider, thumb and LED bar looks,
written from their drawing rules. Prints a 100x100 grid per case, top row
(y = 99) first; '.' untouched, other letters the colour drawn.

usage: panel_looks_ref.py slider|vslider|thumb|led VALUE
       panel_looks_ref.py swirl TURN X Y   (the ramp's grey, 0..255, at a
                                            pixel of a 100x100 swirl)
"""
import math
import sys

W = H = 100


def grid():
    return [['.'] * W for _ in range(H)]


def fill(g, x0, x1, y0, y1, ch):
    """Pixels x0 <= x < x1, y0 <= y < y1."""
    for y in range(max(y0, 0), min(y1, H)):
        for x in range(max(x0, 0), min(x1, W)):
            g[y][x] = ch


def span(g, horizontal, a0, a1, c0, c1, ch):
    if horizontal:
        fill(g, a0, a1, c0, c1, ch)
    else:
        fill(g, c0, c1, a0, a1, ch)


def slider(g, x, y, w, h, horizontal):
    along0, across0 = (x, y) if horizontal else (y, x)
    L = (w if horizontal else h) - 1
    T = (h if horizontal else w) - 1
    c = across0 + T // 2
    span(g, horizontal, along0 + int(0.05 * L), along0 + int(0.95 * L) + 1,
         c, c + 2, 'r')
    gap = int(0.1 * T)
    for k in range(13):
        major = k % 3 == 0
        at = along0 + int(L * (0.05 + k / 12 * 0.9))
        reach = int((0.3 if major else 0.2) * T)
        wid = 2 if major else 1
        span(g, horizontal, at, at + wid, c + 2 + gap, c + 2 + reach, 'r')
        span(g, horizontal, at, at + wid, c - reach, c - gap, 'r')


def thumb(g, x, y, w, h):
    a = int(0.36 * w)
    b = int(0.1 * h)
    fill(g, x, x + w, y + b, y + h - b, 'k')
    fill(g, x + a, x + w - a, y + b, y + h - b, 's')


def led(g, x, y, w, h, count, value):
    v = value + 0.5
    lit = int(v) if -1 < v < count else -1
    if lit < 0 or lit >= count:
        lit = -1
    end = lambda i: math.floor((i + 1) / count * w + x)
    frm = x
    for i in range(count):
        to = end(i)
        fill(g, frm, to, y, y + h, 'L' if i == lit else 'd')
        frm = to
    for k in range(count + 1):
        # The last separator, at floor(x + w), is the column just past the
        # rectangle: drawn there it would mark the neighbour's pixels, so it
        # takes the rectangle's last column, which the outline draws anyway.
        at = min(end(k - 1), x + w - 1)
        fill(g, at, at + 1, y, y + h, 'k')
    fill(g, x, x + w, y, y + 1, 'k')
    fill(g, x, x + w, y + h - 1, y + h, 'k')
    fill(g, x, x + 1, y, y + h, 'k')
    fill(g, x + w - 1, x + w, y, y + h, 'k')


def swirl_grey(px, py, turn, x=0, y=0, w=100, h=100):
    """Grey of the ramp at the centre of pixel (px, py): radius 0.4 min(w, h)
    about the middle, t = turn - 0.25, triangle i between the rim fractions
    t + i/16 and t + (i+1)/16 (grey = the fraction, clamped to 0..1) and the
    centre (grey 0.3); a fraction f lies at the angle -2 pi f."""
    r = 0.4 * min(w, h)
    cx, cy = x + w / 2, y + h / 2
    t = turn - 0.25
    px, py = px + 0.5, py + 0.5

    def rim(f):
        a = -2 * math.pi * f
        return cx + r * math.cos(a), cy + r * math.sin(a)

    def clamp(v):
        return min(max(v, 0.0), 1.0)

    for i in range(16):
        f0, f1 = t + i / 16, t + (i + 1) / 16
        (ax, ay), (bx, by) = rim(f0), rim(f1)
        d = (by - cy) * (ax - cx) + (cx - bx) * (ay - cy)
        l0 = ((by - cy) * (px - cx) + (cx - bx) * (py - cy)) / d
        l1 = ((cy - ay) * (px - cx) + (ax - cx) * (py - cy)) / d
        l2 = 1 - l0 - l1
        if min(l0, l1, l2) >= -1e-9:
            return 255 * (l0 * clamp(f0) + l1 * clamp(f1) + l2 * 0.3)
    return -1


def main():
    if sys.argv[1] == 'swirl':
        print(round(swirl_grey(int(sys.argv[3]), int(sys.argv[4]),
                               float(sys.argv[2])), 1))
        return
    g = grid()
    kind = sys.argv[1]
    if kind == 'slider':
        slider(g, 10, 40, 80, 21, True)
    elif kind == 'vslider':
        slider(g, 40, 5, 31, 90, False)
    elif kind == 'thumb':
        thumb(g, 20, 30, 50, 40)
    elif kind == 'led':
        led(g, 7, 20, 83, 15, 4, float(sys.argv[2]))
    for row in reversed(g):
        print(''.join(row))


main()
