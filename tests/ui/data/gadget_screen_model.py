#!/usr/bin/python3
"""Model of the gadget dialog's picture, written from the written rules of
the gadgets and the shipped colour files, not from the C++ code.

    gadget_screen_model.py SOURCE_DIR PICTURE.png LAYOUT.txt

LAYOUT.txt, written by tests/ui/UI_GadgetScreenTest.cpp, gives the window
rectangle of each gadget ("rect NAME x y w h", rows counted from the top),
the slider's state ("slider VALUE MIN MAX") and, after a drag, the window
column where the pointer let go ("dragged X"). The model checks:
  - every gadget's inside is the background colour of the resources
    (BackgroundColor, else grey50, through data/config/Kelvo.ini) over
    most of its area: a gadget was drawn where the layout put it; the drag
    ladder ("ladder") shows only while a button holds it, so its closed
    rectangle has none of its 50 % grey column (the window's own
    background, the same BackgroundColor, shows there);
  - the slider's thumb lies where the slider rule puts it: track length
    L = width - 2 * 2, thumb T = int(L * 0.05 + 0.5), travel R = L - T,
    start = int((v - min) / (max - min) * R + 0.5) from x + 2; the thumb's
    first and last columns differ from the fill, the columns two pixels
    outside it are the fill; the track's bevel lies on the slider's
    outermost pixels (light 0.9 grey left and top, dark 0.1 grey right and
    bottom).
  - a field's text ("fieldtext NAME TEXT", with "ppu N", the pixels per UI
    unit) lies where the field's drawing rule puts it: the font is the
    resources' InputFont at InputFontSize points (Helvetica, 11), whose
    pixel size is points * ppu / 72 rounded, the nearest size with a file
    in data/fonts_gl; the text position is (x + 3, bottom + (h - font
    height) // 2 + descent) counted upward from the window's bottom row,
    font height = pixel size + descent, descent = -(lowest glyph offset);
    each glyph's bitmap (16-bit words, low byte first, bits from the
    most significant, rows from the bottom) sits at the position plus its
    offsets and the position moves on by its advance. Every lit bit is a
    black pixel and no other pixel inside the field is black.
Prints one line per check; exits 1 when any fails.
"""
import sys

import numpy as np
from PIL import Image


def resource(src, name, fallback):
    try:
        with open(src + "/data/config/resources") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key.strip() == name:
                    return value.strip()
    except OSError:
        pass
    return fallback


def named_colour(src, name):
    with open(src + "/data/config/Kelvo.ini") as f:
        for line in f:
            w = line.split()
            if len(w) == 4 and w[0].lower() == name.lower():
                return tuple(int(c) for c in w[1:])
    raise SystemExit("no colour " + name)


def read_font(path):
    with open(path) as f:
        lines = f.read().split("\n")
    head = lines[2].split()
    count, words = int(head[0]), int(head[2])
    glyphs = [tuple(int(v) for v in lines[3 + i].split())
              for i in range(count)]
    bitmap = [int(v, 16) for line in lines[3 + count:]
              for v in line.replace(",", " ").split()]
    assert len(bitmap) == words, path
    return glyphs, bitmap


def input_font(src, ppu):
    face = resource(src, "InputFont", "Helvetica")
    points = float(resource(src, "InputFontSize", "11"))
    p = int(points * ppu / 72.0 + 0.5)
    order = [p] + [s for d in range(1, max(p, 6)) for s in (p + d, p - d)]
    for size in order:
        path = "%s/data/fonts_gl/%s.%d" % (src, face, size)
        try:
            glyphs, bitmap = read_font(path)
        except OSError:
            continue
        return size, glyphs, bitmap
    raise SystemExit("no font near %s.%d" % (face, p))


def text_pixels(font, text, x, y, height):
    """The (row, column) of every lit glyph bit of text drawn from the
    position (x, y), y counted upward in a picture of the given height."""
    _, glyphs, bitmap = font
    lit = set()
    for ch in text:
        off, w, h, xo, yo, adv = glyphs[ord(ch)]
        per_row = (w + 15) // 16
        for r in range(h):
            for c in range(w):
                word = bitmap[off + r * per_row + c // 16]
                byte = (word >> (8 * ((c % 16) // 8))) & 0xFF
                if byte >> (7 - c % 8) & 1:
                    lit.add((height - 1 - (y + yo + r), x + xo + c))
        x += adv
    return lit


def check_field_text(img, src, ppu, rect, text, name):
    size, glyphs, bitmap = font = input_font(src, ppu)
    descent = -min(0, min(g[4] for g in glyphs))
    fh = size + descent
    x, y, w, h = rect
    height = img.shape[0]
    bottom = height - (y + h)
    lit = text_pixels(font, text, x + 3, bottom + (h - fh) // 2 + descent,
                      height)
    black = np.all(img <= 40, axis=2)
    missing = sum(1 for r, c in lit if not black[r, c])
    stray = sum(1 for r in range(y + 2, y + h - 2)
                for c in range(x + 2, x + w - 2)
                if black[r, c] and (r, c) not in lit)
    ok = bool(lit) and missing == 0 and stray == 0
    print("ok" if ok else "FAIL", "field text", name, repr(text),
          "glyph pixels %d, not black %d, black elsewhere %d"
          % (len(lit), missing, stray))
    return ok


def main():
    src, picture, layout = sys.argv[1:4]
    img = np.asarray(Image.open(picture).convert("RGB")).astype(int)
    rects, slider, dragged = {}, None, None
    ppu, texts = None, []
    with open(layout) as f:
        for line in f:
            w = line.split()
            if w and w[0] == "rect":
                rects[w[1]] = tuple(int(v) for v in w[2:6])
            elif w and w[0] == "slider":
                slider = tuple(float(v) for v in w[1:4])
            elif w and w[0] == "dragged":
                dragged = int(w[1])
            elif w and w[0] == "ppu":
                ppu = float(w[1])
            elif w and w[0] == "fieldtext":
                texts.append((w[1], w[2]))
    bg = named_colour(src, resource(src, "BackgroundColor", "grey50"))
    bad = 0

    def is_bg(px):
        return all(abs(int(a) - b) <= 1 for a, b in zip(px, bg))

    for name, (x, y, w, h) in sorted(rects.items()):
        inside = img[y + 3:y + h - 3, x + 3:x + w - 3]
        if inside.size == 0:
            print("FAIL", name, "empty rectangle", (x, y, w, h))
            bad += 1
            continue
        if name == "ladder":
            share = np.mean(np.all(np.abs(inside.astype(int) - 127) <= 1, axis=2))
            ok = share < 0.05
        else:
            share = np.mean(np.all(np.abs(inside - np.array(bg)) <= 1, axis=2))
            ok = share >= 0.5
        bad += not ok
        print("ok" if ok else "FAIL", name, (x, y, w, h),
              "background share %.2f" % share)

    for name, text in texts:
        bad += not check_field_text(img, src, ppu, rects[name], text, name)

    if slider and "slider" in rects:
        v, lo, hi = slider
        x, y, w, h = rects["slider"]
        L = w - 4
        T = int(L * 0.05 + 0.5)
        R = L - T
        if dragged is not None:
            # The drag ended with the pointer at window column "dragged":
            # the thumb keeps the offset the press gave it, centred on the
            # pressing pointer, so its start is the pointer - 2 - T // 2;
            # the value is that over the travel (one pixel's precision).
            n = min(max(dragged - x - 2 - T // 2, 0), R)
            want = lo + (hi - lo) * n / R
            ok = abs(want - v) <= (hi - lo) / R
            bad += not ok
            print("ok" if ok else "FAIL", "dragged value", v, "model", want)
        start = int((v - lo) / (hi - lo) * R + 0.5)
        x0 = x + 2 + start
        x1 = x0 + T - 1
        row = y + h // 2
        # The track's bevel lies on the slider's outermost pixels: light
        # (0.9 grey) on the left and top, dark (0.1 grey) on the right and
        # bottom, and the window's background just outside.
        light, dark = 0.9 * 255, 0.1 * 255
        col = x + w // 3
        edges = [("left", img[row, x], light), ("right", img[row, x + w - 1], dark),
                 ("top", img[y, col], light), ("bottom", img[y + h - 1, col], dark),
                 ("outside left", img[row, x - 1], bg[0]),
                 ("outside bottom", img[y + h, col], bg[0])]
        for side, px, want in edges:
            ok = all(abs(int(c) - want) <= 1 for c in px)
            bad += not ok
            print("ok" if ok else "FAIL", "slider bevel", side, tuple(px),
                  "want %.1f" % want)
        checks = [(x0, False), (x1, False), (x0 - 2, True), (x1 + 2, True)]
        for cx, want_bg in checks:
            got = is_bg(img[row, cx])
            ok = got == want_bg
            bad += not ok
            print("ok" if ok else "FAIL", "slider column", cx,
                  "fill" if want_bg else "thumb edge", tuple(img[row, cx]))
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
