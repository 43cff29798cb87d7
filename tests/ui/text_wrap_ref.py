#!/usr/bin/python3
# Reference of the text look's wrapping, written from its rules alone:
#  - one-line mode (no wrap or truncate): one line; the first character is
#    always kept, later widths are added to it and the text is cut before
#    the first character at which the running width reaches the width;
#  - otherwise each line of the text (newline-separated) is walked; it
#    breaks at the first character, not its first, at which the running
#    width reaches the width or more; the nearest whitespace character
#    from that character back to the line's second character becomes a
#    newline and the next line starts after it; with none the word is
#    split by a newline inserted before the breaking character (the
#    answer becomes 0); the line count is breaks + newlines + 1.
# Texts are bytes, measured by the characters a font of 256 (Latin-1)
# glyphs draws: a run of two to four bytes that Python's strict UTF-8
# decoder reads as one character is one character (its code below 256 the
# glyph, else '?'), every other byte one character of its own code. Whitespace
# is the C library's in the "C" locale.
# Font of the test (UI_TextTest's VariedFont): code 1 is -6 wide (a font's
# advance may be negative), code 2 is 0 wide, blank 4,
# tab 8, 'i' 2, 'm' 10, line feed 5, form feed 3, carriage return and
# vertical tab 4, bytes from 0x80 up 7, every other byte 6.
# usage: text_wrap_ref.py cases.txt
# The wrapping functions also serve other references (imported), with
# their own font's width function as cw.
# Each line: "mode width text lines answer wrapped", texts in hex ("-" for
# an empty one), mode 1 for one-line mode; mode 2 lines give a preferred
# size: the line count and, as the answer, the pixel width.
import random
import sys

WHITE = b' \t\n\v\f\r'


def cw(c):
    if c == 1: return -6
    if c == 2: return 0
    if c == 0x20: return 4
    if c == 0x09: return 8
    if c == ord('i'): return 2
    if c == ord('m'): return 10
    if c == 0x0a: return 5
    if c == 0x0c: return 3
    if c in (0x0b, 0x0d): return 4
    if c >= 0x80: return 7
    return 6


def chars(t):
    """The characters of t, each as its bytes."""
    out, i = [], 0
    while i < len(t):
        n = 1
        for m in (2, 3, 4):
            piece = t[i:i + m]
            if len(piece) < m:
                break
            try:
                if len(piece.decode('utf-8', 'strict')) == 1:
                    n = m
                    break
            except UnicodeDecodeError:
                pass
        out.append(t[i:i + n])
        i += n
    return out


def glyph(c):
    if len(c) == 1:
        return c[0]
    code = ord(c.decode('utf-8'))
    return code if code < 256 else ord('?')


def width_of(t, cw=cw):
    return sum(cw(glyph(c)) for c in chars(t))


def one_line(t, width, cw=cw):
    if not t:
        return t, 1, 1
    cs = chars(t)
    run = cw(glyph(cs[0]))
    for k in range(1, len(cs)):
        run += cw(glyph(cs[k]))
        if run >= width:
            return b''.join(cs[:k]), 1, 1
    return t, 1, 1


def wrap_line(line, width, cw=cw):
    """The lines one text line becomes, and whether a word was split."""
    cs = chars(line)
    out, split, start = [], False, 0
    while True:
        run, brk = 0, None
        for k in range(start, len(cs)):
            run += cw(glyph(cs[k]))
            if k > start and run >= width:
                brk = k
                break
        if brk is None:
            out.append(b''.join(cs[start:]))
            return out, split
        ws = next((k for k in range(brk, start, -1) if cs[k] in
                   [bytes([w]) for w in WHITE]), None)
        if ws is not None:
            out.append(b''.join(cs[start:ws]))
            start = ws + 1
        else:
            out.append(b''.join(cs[start:brk]))
            start = brk
            split = True


def wrap(t, width, single, cw=cw):
    if single:
        return one_line(t, width, cw)
    lines, split = [], False
    for part in t.split(b'\n'):
        got, s = wrap_line(part, width, cw)
        lines += got
        split = split or s
    return b'\n'.join(lines), len(lines), 0 if split else 1


def hx(b): return b.hex() if b else '-'


# The preferred size's width search, at 20 pixels a UI unit, a screen 1280
# pixels wide and at most 9 units to start: the widest line (a tab's left
# part rounded up to half units) plus 1, then one unit more while the wrap
# at that width splits a word, up to the screen. Answers the pixel width
# with its allowance of 2 and the line count (0 and 1 for no text).
PPU, SCREEN, MAX_UNITS = 20, 1280, 9


def tabbed(line):
    if b'\t' not in line:
        return width_of(line)
    k = line.index(b'\t')
    half = PPU // 2
    left = width_of(line[:k])
    return -(-left // half) * half + width_of(line[k + 1:])


def preferred(t):
    if not t:
        return 0, 1
    px = min(max(tabbed(l) + 1 for l in t.split(b'\n')), MAX_UNITS * PPU)
    n = 1
    while px < SCREEN:
        _, n, whole = wrap(t, px, False)
        if whole:
            break
        px += PPU
    return px + 2, n


def main():
    CASES = [  # (mode, width, text): the worked cases
        (0, 30, b''), (1, 30, b''),
        (0, 30, b'word'),
        (0, 30, b'abcd'),          # 24 wide: fits
        (0, 30, b'abcde'),         # the fifth letter reaches 30: split there
        (0, 24, b'abcd'),          # a word exactly the width splits its last
        (0, 30, b'ab cd'),         # 28: fits
        (0, 30, b'abcd e'),        # e reaches 34: the blank before it breaks
        (0, 30, b'abcd  e'),       # two blanks: the nearer one breaks
        (0, 26, b'abcd ef'),       # the blank itself reaches the width
        (0, 30, b'ab\ncd'), (0, 30, b'\n'), (0, 30, b'ab\n'), (0, 30, b'\n\n'),
        (0, 30, b'a\tbcdefg'),     # a tab is a break point
        (0, 20, b'ab\tcd'),
        (0, 30, b'abcdefghijklmnopqrstuvwxyz'),   # split several times
        (0, 30, b' abcdefghij'),   # a leading blank is no break point
        (0, 30, b'xy abcdefghijklmn'),
        (0, 0, b'abc'), (0, -5, b'a b'), (0, 1, b'a  b'),
        (0, 30, b'\x02\x02\x02abcde'),            # zero-width codes
        (0, 40, 'caf\u00e9 na\u00efve r\u00e9sum\u00e9s'.encode()),
        (0, 20, '\u00e9\u00e9\u00e9\u00e9'.encode()),  # split between letters
        (0, 20, b'\xe9\xe9\xe9\xe9'),  # the same letters in Latin-1
        (0, 30, b'ab\fcdefgh'), (0, 30, b'ab\rcdefgh'), (0, 30, b'ab\vcdefgh'),
        (0, 30, b'mmm iii'),
        (1, 30, b'abcdefgh'), (1, 30, b'a\nb\ncdefgh'), (1, 0, b'abc'),
        (1, 12, b'ab'), (1, 13, b'ab'),
    ]

    random.seed(54)
    ALPHA = b'abimmxy   \t\n\x02\xc3\xa9\f\r'
    for _ in range(1200):
        n = random.choice((random.randint(0, 40), random.randint(0, 400)))
        t = bytes(random.choice(ALPHA) for _ in range(n))
        CASES.append((int(random.random() < 0.15), random.randint(-3, 120), t))
    for _ in range(40):
        # Long texts: long words among short ones, long runs of blanks.
        parts = []
        for _ in range(random.randint(1, 30)):
            kind = random.random()
            if kind < 0.3:
                parts.append(b'w' * random.randint(50, 600))
            elif kind < 0.5:
                parts.append(b' ' * random.randint(1, 80))
            elif kind < 0.6:
                parts.append(b'\x02' * random.randint(1, 300))
            else:
                parts.append(bytes(random.choice(b'abim ') for _ in range(60)))
        CASES.append((0, random.randint(1, 400), b''.join(parts)))

    # Preferred sizes (mode 2): words that split only after a leading blank
    # or tab, one wide letter after blanks, tab columns, and long texts.
    SIZES = [b'', b'hello world', b'w' * 40, b'w' * 400, b'a\tbcd', b'ab\tc\td',
             b'  ' + b'w' * 35, b'\t' + b'w' * 34, b' m', b'x  ' + b'm' * 20,
             b'short words ' * 30 + b'w' * 150, b'w' * 250 + b'\n' + b'v' * 10,
             # At 220 the first blank ends line 1 and the second begins line 2,
             # where the word after it splits, though it is only 216 wide.
             b'w' * 36 + b'  ' + b'w' * 36,
             # Negative widths before a word let it fit below its own width (222).
             b'\x01' * 6 + b' ' + b'w' * 40]
    for _ in range(150):
        n = random.choice((random.randint(1, 60), random.randint(100, 1500)))
        SIZES.append(bytes(random.choice(b'abimmw  \t\n\x02') for _ in range(n)))
    for _ in range(40):
        SIZES.append(b' '.join(b'w' * random.randint(1, 250)
                               for _ in range(random.randint(1, 12))))

    with open(sys.argv[1], 'w') as f:
        for mode, width, t in CASES:
            got, lines, answer = wrap(t, width, mode == 1)
            f.write(f"{mode} {width} {hx(t)} {lines} {answer} {hx(got)}\n")
        for t in SIZES:
            px, n = preferred(t)
            f.write(f"2 0 {hx(t)} {n} {px} -\n")


if __name__ == '__main__':
    main()
