#!/usr/bin/python3
"""Model of the pointer gadgets' picture, written from the written rules of
the 2-D pad and the cropper and the shipped colour files, not from the C++
code.

    pointer_screen_model.py SOURCE_DIR PICTURE.png LAYOUT.txt

LAYOUT.txt, written by tests/ui/UI_PointerGadgetScreenTest.cpp, gives each
gadget's window rectangle ("rect NAME x y w h", rows from the top), the
pad's value and range ("pad X Y") and the cropper's box in fractions of its
area ("crop NX NY NW NH BORDER", y upwards). The model checks:
  - the pad's inside is mostly the resources' background colour;
  - the pad's thumb lies where the pad rule puts it: inner size
    iw = w - 2, ih = h - 2 (inset 1), thumb tw = int(iw * 0.05 + 0.5),
    th likewise, travel iw - tw; its left and right edge columns at mid
    height differ from the fill, the columns two pixels outside are fill;
  - the crop box's yellow outline (255, 255, 0) lies on the rectangle the
    fractions give, and no yellow pixel lies anywhere else in the cropper:
    after a drag nothing of the old box stays on the screen.
Prints one line per check; exits 1 when any fails.
"""
import sys

import numpy as np
from PIL import Image

# The resource and colour file readers of the value gadgets' model.
from gadget_screen_model import named_colour, resource


def main():
    src, picture, layout = sys.argv[1:4]
    img = np.asarray(Image.open(picture).convert("RGB")).astype(int)
    rects, pad, crop = {}, None, None
    with open(layout) as f:
        for line in f:
            w = line.split()
            if w and w[0] == "rect":
                rects[w[1]] = tuple(int(v) for v in w[2:6])
            elif w and w[0] == "pad":
                pad = tuple(float(v) for v in w[1:3])
            elif w and w[0] == "crop":
                crop = tuple(float(v) for v in w[1:6])
    bg = np.array(named_colour(src, resource(src, "BackgroundColor",
                                             "grey50")))
    bad = 0

    def is_bg(px):
        return bool(np.all(np.abs(px - bg) <= 1))

    # The pad.
    x, y, w, h = rects["pad"]
    inside = img[y + 3:y + h - 3, x + 3:x + w - 3]
    share = np.mean(np.all(np.abs(inside - bg) <= 1, axis=2))
    ok = share >= 0.5
    bad += not ok
    print("ok" if ok else "FAIL", "pad fill", round(float(share), 3))
    iw, ih = w - 2, h - 2
    tw, th = int(iw * 0.05 + 0.5), int(ih * 0.05 + 0.5)
    tx = int((iw - tw) * pad[0] + 0.5)
    ty = int((ih - th) * pad[1] + 0.5)
    left = x + 1 + tx
    right = left + tw - 1
    # Rows from the top: the thumb's bottom is ty above the inner bottom.
    mid = y + h - 1 - 1 - ty - th // 2
    # The drawing may sit one pixel off the layout (as the value gadgets'
    # picture does): the thumb is accepted at an offset of at most one.
    found = None
    for o in (0, -1, 1):
        edges = [left + o, right + o]
        outside = [left + o - 2, right + o + 2]
        if all(not is_bg(img[mid, c]) for c in edges) and \
                all(is_bg(img[mid, c]) for c in outside):
            found = o
            break
    ok = found is not None
    bad += not ok
    print("ok" if ok else "FAIL", "pad thumb", (left, right, mid),
          "offset", found)

    # The cropper's box: yellow exactly on the outline the fractions give.
    x, y, w, h = rects["crop"]
    nx, ny, nw, nh, b = crop
    W, H = w - 2 * b, h - 2 * b
    x1 = x + b + W * nx
    x2 = x + b + W * (nx + nw)
    top = y + h - 1 - (b + H * (ny + nh))
    bottom = y + h - 1 - (b + H * ny)
    area = img[y:y + h, x:x + w]
    yellow = np.all(area == np.array([255, 255, 0]), axis=2)
    ys, xs = np.nonzero(yellow)
    xs, ys = xs + x, ys + y
    if len(xs) == 0:
        print("FAIL", "crop box: no yellow outline")
        bad += 1
    else:
        near = ((np.abs(xs - x1) <= 1.5) | (np.abs(xs - x2) <= 1.5) |
                (np.abs(ys - top) <= 1.5) | (np.abs(ys - bottom) <= 1.5))
        within = ((xs >= x1 - 1.5) & (xs <= x2 + 1.5) & (ys >= top - 1.5) &
                  (ys <= bottom + 1.5))
        stray = int(np.sum(~(near & within)))
        ok = stray == 0 and len(xs) >= (x2 - x1) + (bottom - top)
        bad += not ok
        print("ok" if ok else "FAIL", "crop box", (x1, top, x2, bottom),
              "yellow", len(xs), "stray", stray)
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
