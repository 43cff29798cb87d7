#!/usr/bin/python3
"""An independent reading of a colour-name file (rgb.txt) by the rules of
the colour list, for the list's test: prints one line per entry,
"name red green blue", in the list's order.

Rules: lines split on "\\n" only; a line longer than 1023 bytes is skipped;
a line starting with "!" is a comment; words are split as command lines
are (C whitespace separates words; a single or double quote not after a
backslash opens a part copied up to the same quote, quotes dropped; an
escaped quote replaces its backslash); a line of more than 31 words, or of
fewer than 4, is skipped; words 1 to 3 are
decimal integers (sign and leading digits, else 0) clamped to 0..255; the
name is words 4 on joined and lower-cased (ASCII); a name equal to the
previous entry's is skipped.  Order (colorsys HSV, hue in degrees, value
on the 0..255 scale; a saturation below 0.05 counts as hue 0): hues 2
degrees or more apart, higher first; else saturations 0.01 or more apart,
higher first; else values 0.01 or more apart, higher first; else the names
by the natural-order comparison (first characters as characters, then
digit runs by value).  The thresholds are not transitive, so the order
depends on the sort: a stable top-down merge sort, splitting at the
middle (rounded down) and taking the right element only when it comes
strictly first.
"""
import colorsys
import re
import sys

WS = b" \t\n\v\f\r"


def channel(word):
    m = re.match(rb"[+-]?[0-9]+", word)
    v = int(m.group(0)) if m else 0
    return max(0, min(255, v))


def parse_args(line):
    """Words of a line, or None when there are more than 31."""
    words = []
    i, n = 0, len(line)
    while True:
        while i < n and line[i:i + 1] in WS:
            i += 1
        if i >= n:
            return words
        if len(words) >= 31:
            return None
        word = bytearray()
        quote = None
        prev = None
        while i < n:
            c = line[i:i + 1]
            if quote is None:
                if c in WS:
                    break
                if c in b"'\"":
                    if prev == b"\\":
                        word[-1:] = c
                    else:
                        quote = c
                else:
                    word += c
            elif c == quote and prev != b"\\":
                quote = None
            else:
                word += c
            prev = c
            i += 1
        i += 1
        words.append(bytes(word))


def read(data):
    out = []
    previous = None
    for line in data.split(b"\n"):
        if len(line) > 1023 or not line or line[:1] == b"!":
            continue
        words = parse_args(line)
        if words is None or len(words) < 4:
            continue
        name = b"".join(words[3:]).lower()
        if previous is not None and name == previous:
            continue
        previous = name
        out.append((name, channel(words[0]), channel(words[1]),
                    channel(words[2])))
    return out


def hsv(e):
    _, r, g, b = e
    h, s, v = colorsys.rgb_to_hsv(r, g, b)
    hue = 0.0 if s < 0.05 else h * 360.0
    return hue, s, v


def atoi(t, i):
    j = i
    while j < len(t) and t[j:j + 1].isdigit():
        j += 1
    return int(t[i:j]), j


def name_cmp(a, b):
    a += b"\0"
    b += b"\0"
    if a[0] != b[0]:
        return a[0] - b[0]
    if a[0] == 0:
        return 0
    i = j = 1
    while True:
        if a[i] == 0:
            return a[i] - b[j]
        if a[i:i + 1].isdigit() and b[j:j + 1].isdigit():
            x, i = atoi(a, i)
            y, j = atoi(b, j)
            if x != y:
                return x - y
            continue
        if a[i] != b[j]:
            return a[i] - b[j]
        i += 1
        j += 1


def before(x, y):
    hx, sx, vx = hsv(x)
    hy, sy, vy = hsv(y)
    if abs(hx - hy) >= 2:
        return hx > hy
    if abs(sx - sy) >= 0.01:
        return sx > sy
    if abs(vx - vy) >= 0.01:
        return vx > vy
    return name_cmp(x[0], y[0]) < 0


def merge_sort(v):
    if len(v) < 2:
        return v
    mid = len(v) // 2
    left, right = merge_sort(v[:mid]), merge_sort(v[mid:])
    out = []
    i = j = 0
    while i < len(left) and j < len(right):
        if before(right[j], left[i]):
            out.append(right[j])
            j += 1
        else:
            out.append(left[i])
            i += 1
    return out + left[i:] + right[j:]


def main():
    with open(sys.argv[1], "rb") as f:
        entries = read(f.read())
    entries = merge_sort(entries)
    out = sys.stdout.buffer
    for name, r, g, b in entries:
        out.write(b"%s %d %d %d\n" % (name, r, g, b))


main()
