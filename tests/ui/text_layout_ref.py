#!/usr/bin/python3
# Reference placement of a text look's runs, written from the rules of the
# text look alone: wrapping at word boundaries (splitting a word that does
# not fit; the rules as text_wrap_ref.py models them), the one-line fast
# path, the block's top by the justification bits, the tab column and the highlight code. Font: every character 6
# pixels wide except code 2 (0), lines 10 high, baseline offset 2.
# usage: text_layout_ref.py cases.txt expected.txt
# Writes random cases ("justify noWrap truncate w h marginX marginY text|",
# the text escaped) and, for each, the runs ("x y text highlighted") and
# a line "END".
import os
import random
import sys

# The wrap reference is imported from beside this file, leaving no
# compiled copy in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import text_wrap_ref  # noqa: E402

LH, BASE = 10, 2
def cw(c): return 0 if c == '\x02' else 6
def sw(s): return sum(cw(c) for c in s)
def tdiv(a, b): return int(a / b) if b else 0  # C division toward zero

def wrap(t, width, single):
    # The wrapping rules are the wrap reference's (text_wrap_ref.py, beside
    # this file, written from the same rules), at this font's widths. The
    # texts here are ASCII: bytes and characters are the same.
    got, lines, res = text_wrap_ref.wrap(t.encode('latin-1'), width, single,
                                         lambda c: cw(chr(c)))
    return got.decode('latin-1'), lines, res

def runs(part, x, y, out):
    hl = 0; run = ''
    for c in part:
        if c == '\x02':
            if run: out.append((x, y, run, hl)); x += sw(run); run = ''
            hl = 1 - hl
        else: run += c
    if run: out.append((x, y, run, hl))

def line(l, x, y, tabw, out):
    if '\t' not in l: runs(l, x, y, out); return
    k = l.index('\t'); right = l[k+1:]
    runs(l[:k], x, y, out)
    runs(right, x + tabw - sw(right) - 1, y, out)

def layout(text, j, nowrap, trunc, w, h, mx, my):
    out = []
    iw, ih = w - 2*mx, h - 2*my
    if j & 1: vo = ih - LH
    elif j & 2: vo = 0
    else: vo = tdiv(ih - LH, 2)
    tw = sw(text)
    if tw <= iw and '\n' not in text:
        if j & 4: ho = 1
        elif j & 8: ho = iw - tw - 1
        else: ho = tdiv(iw - tw, 2)
        line(text, mx + ho, my + BASE + vo, iw, out); return out
    single = nowrap or trunc
    t, n, _ = wrap(text, iw, single)
    if not single:
        if n * LH > ih: n = max(1, tdiv(ih, LH))
        H = n * LH
        if j & 1: top = ih - 1
        elif j & 2: top = H
        else: top = min(tdiv(ih - H, 2) + H, ih)
    else: top = vo
    y = top + BASE
    pos = 0; first = True
    while pos <= len(t):
        ends = [k for k in (t.find('\n', pos), t.find('\f', pos)) if k >= 0]
        end = min(ends) if ends else len(t)
        l = t[pos:end]; lw = sw(l)
        if j & 4: ho = 1
        elif j: ho = iw - lw - 1
        else: ho = tdiv(iw - lw, 2)
        if not single: y -= LH
        if y < 0:
            if not first: break
            y = BASE  # the bottom: the line's bottom at the box's bottom
        line(l, mx + ho, my + y, iw, out)
        first = False
        if nowrap or end >= len(t) or end + 1 >= len(t): break
        pos = end + 1
    return out

def esc(s): return s.replace('\\', '\\\\').replace('\n', '\\n').replace('\t', '\\t').replace('\x02', '\\2').replace('\f', '\\f')


random.seed(81)
with open(sys.argv[1], 'w') as cases, open(sys.argv[2], 'w') as want:
    for _ in range(1500):
        t = ''.join(random.choice('abcde  \n\t\x02\f') for _ in range(random.randint(0, 30)))
        j = random.randint(0, 15)
        nw = int(random.random() < 0.15)
        tr = int(random.random() < 0.15)
        w, h = random.randint(1, 90), random.randint(1, 60)
        mx, my = random.randint(0, 4), random.randint(0, 4)
        cases.write(f"{j} {nw} {tr} {w} {h} {mx} {my} {esc(t)}|\n")
        for x, y, s, hl in layout(t, j, nw, tr, w, h, mx, my):
            want.write(f"{x} {y} {esc(s)} {hl}\n")
        want.write("END\n")
