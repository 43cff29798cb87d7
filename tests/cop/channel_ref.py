#!/usr/bin/python3
# Reference of the channel operator's image, written from its description.
# Reads {"tracks": [[name, [samples...]], ...], "patterns": [red, green,
# blue, alpha], "range": 0|1|2, "deep": 0|1} on standard input; prints the
# image's width and height, then its pixels (rows from the bottom), four
# integers a line. Patterns are lists of globs split at commas and spaces;
# one starting with ^ takes away the names it matches.
import fnmatch
import json
import re
import sys

import numpy as np


def matches(name, patterns):
    hit = False
    for p in re.split(r"[ ,]+", patterns.strip()):
        if not p:
            continue
        if p.startswith("^"):
            if fnmatch.fnmatchcase(name, p[1:]):
                hit = False
        elif fnmatch.fnmatchcase(name, p):
            hit = True
    return hit


def suffix(name):
    m = re.search(r"(\d+)$", name)
    return int(m.group(1)) if m else 0


def main():
    d = json.load(sys.stdin)
    deep = d["deep"]
    scale = {0: (255, 65535), 1: (1, 257), 2: (255 / 65535, 1)}[d["range"]][deep]
    scale = np.float32(scale)
    tracks = d["tracks"]
    W = len(tracks[0][1]) if tracks else 0
    feeds = []
    for name, samples in tracks:
        for c, p in enumerate(d["patterns"]):
            if matches(name, p):
                feeds.append((c, suffix(name), samples))
                break
    H = 1 + max((n for _, n, _ in feeds), default=-1)
    full = 65535 if deep else 255
    img = [[[0, 0, 0, full] for _ in range(W)] for _ in range(H)]
    mask = 0xFFFF if deep else 0xFF
    for c, n, samples in feeds:
        for k, s in enumerate(samples):
            v = int(np.float32(s) * scale + np.float32(0.5))
            img[n][k][c] = v & mask
    print(W, H)
    for row in img:
        for p in row:
            print(*p)


if __name__ == "__main__":
    main()
