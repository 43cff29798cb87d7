#!/usr/bin/python3
"""An independent reading of a colour-name file (rgb.txt) by the rules of
the colour list, for the list's test: prints one line per entry,
"name red green blue", in the list's order.

Rules: lines split on "\\n" only; a line longer than 1023 bytes is skipped;
a line starting with "!" is a comment; words are split on C whitespace,
at most 31 of them; fewer than 4 words skip the line; words 1 to 3 are
decimal integers (sign and leading digits, else 0) clamped to 0..255; the
name is words 4 on joined and lower-cased (ASCII); a name equal to the
previous entry's is skipped.  Order: hue in bins of 2 degrees (0 when the
saturation is below 0.05), saturation in hundredths, value (0..255), all
descending, then the name ascending with digit runs compared as numbers.
"""
import functools
import re
import sys

WS = b" \t\n\v\f\r"


def channel(word):
    m = re.match(rb"[+-]?[0-9]+", word)
    v = int(m.group(0)) if m else 0
    return max(0, min(255, v))


def read(data):
    out = []
    previous = None
    for line in data.split(b"\n"):
        if len(line) > 1023 or not line or line[:1] == b"!":
            continue
        words = [w for w in re.split(rb"[ \t\n\v\f\r]+", line) if w][:31]
        if len(words) < 4:
            continue
        name = b"".join(words[3:]).lower()
        if previous is not None and name == previous:
            continue
        previous = name
        out.append((name, channel(words[0]), channel(words[1]),
                    channel(words[2])))
    return out


def key(e):
    _, r, g, b = e
    mx, mn = max(r, g, b), min(r, g, b)
    d = mx - mn
    sat = (100 * d) // mx if mx > 0 else 0
    if d == 0 or 20 * d < mx:
        hue = 0
    elif r == mx:
        hue = (30 * (g - b)) // d
        if hue < 0:
            hue += 180
    elif g == mx:
        hue = 60 + (30 * (b - r)) // d
    else:
        hue = 120 + (30 * (r - g)) // d
    if hue >= 180:
        hue -= 180
    return (hue, sat, mx)


def name_cmp(a, b):
    i = j = 0
    while i < len(a) and j < len(b):
        if a[i:i + 1].isdigit() and b[j:j + 1].isdigit():
            i0, j0 = i, j
            while i < len(a) and a[i:i + 1].isdigit():
                i += 1
            while j < len(b) and b[j:j + 1].isdigit():
                j += 1
            x, y = int(a[i0:i]), int(b[j0:j])
            if x != y:
                return -1 if x < y else 1
            continue
        if a[i] != b[j]:
            return -1 if a[i] < b[j] else 1
        i += 1
        j += 1
    ra, rb = len(a) - i, len(b) - j
    return 0 if ra == rb else (-1 if ra < rb else 1)


def compare(x, y):
    kx, ky = key(x), key(y)
    if kx != ky:
        return -1 if kx > ky else 1
    return name_cmp(x[0], y[0])


def main():
    with open(sys.argv[1], "rb") as f:
        entries = read(f.read())
    entries.sort(key=functools.cmp_to_key(compare))
    out = sys.stdout.buffer
    for name, r, g, b in entries:
        out.write(b"%s %d %d %d\n" % (name, r, g, b))


main()
