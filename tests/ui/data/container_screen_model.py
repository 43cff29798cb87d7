#!/usr/bin/python3
"""Model of the container dialog's pictures, written from the written rules
of the split bar, the split parent and the scroll region and from the
shipped colour files, not from the C++ code.

    container_screen_model.py SOURCE_DIR PICTURE.png LAYOUT.txt

LAYOUT.txt, written by tests/ui/UI_ContainerScreenTest.cpp, gives the
window rectangles of the panes as the dialog opened ("rect NAME x y w h",
rows from the top), the pixels per unit ("ppu"), the split parent's bar
thickness ("spacing"), and what was done since: "bar moved N" (the split
bar dragged N pixels up), "band N" (the split parent's bar held N pixels to
the right, button still down), "parent moved N" (released there), "scroll
F" (the region's vertical value). The model works out every pane's
rectangle after those moves and checks each pane's inside has its colour:
  - a split bar dragged up by N leaves the upper pane N shorter with its top
    where it was, the lower pane N taller with its bottom where it was;
  - a split parent's bar moved right by N makes the left pane N wider and
    the right pane N narrower (the bar between them); while the button is
    held the panes keep their places and a white band s columns wide shows
    N columns right of the bar; after the release no white is left, and
    the bar shows the split-bar look: its fill with a one-pixel line down
    its middle, no bevel;
  - the scroll region shows rows 0.4 units high from the content's top at
    value 0 and its bottom at value 1.
Colours: the standard colour resources of data/config/resources, else their
defaults (OverrideColor orange3, PaperColor grey90, RadioColor grey40), as
RGB through data/config/Kelvo.ini.
Prints one line per check; exits 1 when any fails.
"""
import sys

import numpy as np
from PIL import Image

DEFAULTS = {"OverrideColor": "orange3", "PaperColor": "grey90",
            "RadioColor": "grey40"}


def resource(src, name):
    try:
        with open(src + "/data/config/resources") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key.strip() == name:
                    return value.strip()
    except OSError:
        pass
    return DEFAULTS[name]


def named_colour(src, name):
    with open(src + "/data/config/Kelvo.ini") as f:
        for line in f:
            w = line.split()
            if len(w) == 4 and w[0].lower() == name.lower():
                return tuple(int(c) for c in w[1:])
    raise SystemExit("no colour " + name)


def main():
    src, picture, layout = sys.argv[1:4]
    img = np.asarray(Image.open(picture).convert("RGB")).astype(int)
    rects, moves = {}, {}
    ppu, spacing, scroll = 0.0, 0, None
    with open(layout) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "rect":
                rects[w[1]] = [int(v) for v in w[2:6]]
            elif w[0] == "ppu":
                ppu = float(w[1])
            elif w[0] == "spacing":
                spacing = int(w[1])
            elif w[0] == "scroll":
                scroll = float(w[1])
            elif w[0] in ("bar", "parent") and w[1] == "moved":
                moves[w[0]] = int(w[2])
            elif w[0] == "band":
                moves["band"] = int(w[1])
    colour = {k: named_colour(src, resource(src, k)) for k in DEFAULTS}
    bad = 0

    def expect(name, rect, want, share_needed=0.9):
        nonlocal bad
        x, y, w, h = rect
        inside = img[y + 3:y + h - 3, x + 3:x + w - 3]
        if inside.size == 0:
            print("FAIL", name, "empty rectangle", rect)
            bad += 1
            return
        share = np.mean(np.all(np.abs(inside - np.array(want)) <= 2,
                               axis=2))
        ok = share >= share_needed
        bad += not ok
        print("ok" if ok else "FAIL", name, rect, want,
              "share %.2f" % share)

    # The split bar: the upper pane loses N rows at its bottom.
    n = moves.get("bar", 0)
    top, bottom = list(rects["paneTop"]), list(rects["paneBottom"])
    top[3] -= n
    bottom[1] -= n
    bottom[3] += n
    expect("upper pane", top, colour["OverrideColor"])
    expect("lower pane", bottom, colour["PaperColor"])

    # The split parent.
    left, right = list(rects["paneLeft"]), list(rects["paneRight"])
    sp = rects["splitHolder"]
    n = moves.get("parent", 0)
    left[2] += n
    right[0] += n
    right[2] -= n
    expect("left pane", left, colour["OverrideColor"])
    expect("right pane", right, colour["PaperColor"])
    x, y, w, h = sp
    area = img[y:y + h, x:x + w]
    white = np.all(area == 255, axis=2)
    if "band" in moves:
        bx = rects["paneLeft"][0] + rects["paneLeft"][2] + moves["band"] - x
        cols = white[:, bx:bx + spacing]
        share = cols.mean() if cols.size else 0
        ok = share >= 0.9
        bad += not ok
        print("ok" if ok else "FAIL", "band at column", x + bx,
              "white share %.2f" % share)
    else:
        ok = white.sum() == 0
        bad += not ok
        print("ok" if ok else "FAIL", "no band: white pixels", white.sum())
        # The bar between the panes, drawn by the split-bar look without a
        # grip: one fill colour with a line one pixel wide down its middle
        # (column s // 2 counted from its left edge in the look's y-up
        # frame, the same column here); no bevel, so both edge columns show
        # the fill.
        bx0 = left[0] + left[2]
        if spacing >= 3 and right[0] - bx0 == spacing:
            rows = slice(y + 2, y + h - 2)
            bar = img[rows, bx0:bx0 + spacing]
            edge = bar[:, 0]
            mid = spacing // 2
            fill_cols = [c for c in range(spacing) if c != mid]
            same = all(np.all(bar[:, c] == edge) for c in fill_cols)
            line = np.mean(np.any(bar[:, mid] != edge, axis=1))
            ok = same and line >= 0.9
            bad += not ok
            print("ok" if ok else "FAIL", "bar columns", bx0, spacing,
                  "fill uniform", same, "line share %.2f" % line)
        else:
            bad += 1
            print("FAIL", "no bar of", spacing, "columns between the panes",
                  bx0, right[0])

    # The scroll region: rows of 0.4 units from the content's top.
    x, y, w, h = rects["scrollArea"]
    row = 0.4 * ppu
    content = 8 * row
    offset = (content - h) * (scroll if scroll is not None else 0)
    names = ["OverrideColor", "PaperColor"] * 3 + ["OverrideColor",
                                                   "RadioColor"]
    for i, name in enumerate(names):
        r0 = i * row - offset
        r1 = r0 + row
        if r1 <= 4 or r0 >= h - 4:
            continue
        top_row = max(0, int(round(r0)))
        bottom_row = min(h, int(round(r1)))
        if bottom_row - top_row < 8:
            continue
        expect("region row %d" % i, [x, y + top_row, w, bottom_row - top_row],
               colour[name], 0.8)
    sys.exit(1 if bad else 0)


main()
