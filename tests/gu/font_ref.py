#!/usr/bin/python3
"""Reference data for the Type 1 font tests, from fontTools.

  font_ref.py programs FONT OUT   glyph count, subroutine count and every
                                  deciphered glyph program (t1Lib)
  font_ref.py outlines FONT OUT   for every printable code, the vertices the
                                  text builder must give: fontTools' pen
                                  outline (unscaled, unhinted) times the font
                                  matrix, laid out as polygons and cubic
                                  Bezier vertex lists
  font_ref.py fixtures DIR        small hand-made fonts for the reader's
                                  cases, and their plain programs
"""
import os
import shutil
import sys
import tempfile

from fontTools import t1Lib
from fontTools.misc import eexec
from fontTools.pens.recordingPen import RecordingPen


def load(path):
    # t1Lib picks its reader by the file's name.
    tmp = tempfile.mkdtemp()
    with open(path, 'rb') as f:
        data = f.read()
    ext = '.pfb' if data[:1] == b'\x80' else '.pfa'
    copy = os.path.join(tmp, 'font' + ext)
    shutil.copyfile(path, copy)
    font = t1Lib.T1Font(copy)
    font.parse()
    shutil.rmtree(tmp)
    return font


def programs(path, out):
    font = load(path)
    cs = font.font['CharStrings']
    subrs = font.font['Private'].get('Subrs', [])
    with open(out, 'w') as f:
        f.write('count %d\n' % len(cs))
        f.write('subrs %d\n' % len(subrs))
        for i, name in enumerate(cs.keys()):
            f.write('g %d %s %s\n' % (i, name, cs[name].bytecode.hex()))


def layout(contour):
    """Vertices of one pen contour as the builder lays them out: a
    polygon of its points, or a cubic Bezier whose lines are straight
    cubics (previous anchor, end, end)."""
    start = contour['start']
    segs = contour['segs']
    closed = contour['closed']
    cur = segs[-1][-1] if segs else start
    curves = any(len(s) == 3 for s in segs)
    if cur == start:
        closed = True
        if not curves and len(segs) >= 2:
            segs = segs[:-1]
    elif closed and curves:
        segs = segs + [(start,)]
    if not curves:
        return 'poly', closed, [start] + [s[0] for s in segs]
    verts = [start]
    prev = start
    for s in segs:
        if len(s) == 1:
            verts += [prev, s[0], s[0]]
        else:
            verts += list(s)
        prev = verts[-1]
    if closed:
        verts = verts[:-1]
    return 'bezier', closed, verts


def contours_of(value):
    out = []
    c = None
    for op, args in value:
        if op == 'moveTo':
            if c:
                out.append(c)
            c = {'start': args[0], 'segs': [], 'closed': False}
        elif op == 'lineTo':
            c['segs'].append((args[0],))
        elif op == 'curveTo':
            c['segs'].append(tuple(args))
        elif op in ('closePath', 'endPath'):
            c['closed'] = op == 'closePath'
            out.append(c)
            c = None
    if c:
        out.append(c)
    # The builder drops contours of fewer than two segments.
    return [c for c in out if len(c['segs']) >= 2]


def outlines(path, out):
    font = load(path)
    cs = font.font['CharStrings']
    enc = font.font['Encoding']
    m = font.font['FontMatrix']
    with open(out, 'w') as f:
        for code in range(32, 127):
            name = enc[code]
            if name not in cs:
                continue
            pen = RecordingPen()
            cs[name].draw(pen)
            f.write('glyph %d %d\n' % (code, cs[name].width))
            for c in contours_of(pen.value):
                kind, closed, verts = layout(c)
                xy = []
                for x, y in verts:
                    xy += [m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]]
                f.write('%s %d %s\n' % (kind, int(closed), ' '.join('%.9g' % v for v in xy)))


# -- Hand-made fonts --------------------------------------------------------

def num(v):
    if -107 <= v <= 107:
        return bytes([v + 139])
    if 108 <= v <= 1131:
        v -= 108
        return bytes([(v >> 8) + 247, v & 255])
    if -1131 <= v <= -108:
        v = -v - 108
        return bytes([(v >> 8) + 251, v & 255])
    return b'\xff' + (v & 0xffffffff).to_bytes(4, 'big')


OPS = {'hsbw': b'\x0d', 'rmoveto': b'\x15', 'hlineto': b'\x06', 'vlineto': b'\x07',
       'rlineto': b'\x05', 'closepath': b'\x09', 'endchar': b'\x0e', 'callsubr': b'\x0a',
       'return': b'\x0b', 'rrcurveto': b'\x08', 'div': b'\x0c\x0c', 'seac': b'\x0c\x06',
       'callothersubr': b'\x0c\x10', 'pop': b'\x0c\x11'}


def program(*items):
    out = b''
    for it in items:
        out += num(it) if isinstance(it, int) else OPS[it]
    return out


GLYPHS = [
    ('.notdef', program(0, 500, 'hsbw', 'endchar')),
    ('A', program(0, 600, 'hsbw', 100, 100, 'rmoveto', 400, 'hlineto', 400, 'vlineto',
                  -400, 'hlineto', 'closepath', 'endchar')),
    ('B', program(0, 700, 'hsbw', 0, 'callsubr', 'endchar')),
    # A with B as its accent, moved by (200, 300).
    ('Aring', program(0, 600, 'hsbw', 0, 200, 300, 65, 66, 'seac')),
]
SUBRS = [program(50, 0, 'rmoveto', 100, 200, 'rlineto', 100, -200, 'rlineto',
                 'closepath', 'return')]
OTHER_SUBRS = [program(0, 0, 'rmoveto', 5, 5, 'rlineto', 'return')]


# Glyphs 4 and 5 of the 'ops' font, reached by the escapes \4 and \5:
# - a flex: its reference point (10, 0) and six points relative to the one
#   before, then the end call whose two results, popped, give the current
#   point x and then y for a line;
# - integer division truncated toward zero (-10 / 3 = -3), a division by 0
#   that pushes nothing (7 and 20 make the next line), and two values handed
#   through the result stack in the order pushed (9 stays, 0 calls subr 0).
FLEX = [(10, 0), (5, 10), (5, 0), (5, -10), (5, -10), (5, 0), (5, 20)]
OPS_GLYPHS = GLYPHS + [
    ('flex', program(*([0, 500, 'hsbw', 0, 0, 'rmoveto', 0, 1, 'callothersubr'] +
                       sum([[x, y, 'rmoveto', 0, 2, 'callothersubr'] for x, y in FLEX], []) +
                       [50, 80, 10, 3, 0, 'callothersubr', 'pop', 'pop', 'rlineto',
                        'endchar']))),
    ('arith', program(0, 500, 'hsbw', 0, 0, 'rmoveto', -10, 3, 'div', 100, 'rlineto',
                      7, 10, 0, 'div', 20, 'rlineto', 9, 0, 2, 3, 'callothersubr',
                      'pop', 'pop', 'callsubr', 'endchar')),
]


def charstring(plain, leniv):
    return eexec.encrypt(b'\x00' * leniv + plain, 4330)[0]


# A hostile glyph A: one contour of 21,000 lines, 63,000 operations, within
# the operations one glyph may run.
LONG_GLYPHS = [GLYPHS[0], ('A', program(*([0, 600, 'hsbw', 0, 0, 'rmoveto'] +
                                          [1, 0, 'rlineto'] * 21000 + ['endchar'])))]


def private(leniv=4, second_subrs=False, second_matrix=False, set_leniv=False, glyphs=None):
    glyphs = GLYPHS if glyphs is None else glyphs
    p = b'dup /Private 8 dict dup begin\n'
    if set_leniv:
        p += b'/lenIV %d def\n' % leniv
    if second_matrix:
        p += b'/FontMatrix [0.5 0 0 0.5 0 0] def\n'
    for subrs in [SUBRS] + ([OTHER_SUBRS] if second_subrs else []):
        p += b'/Subrs %d array\n' % len(subrs)
        for i, s in enumerate(subrs):
            e = charstring(s, leniv)
            p += b'dup %d %d RD ' % (i, len(e)) + e + b' NP\n'
        p += b'ND\n'
    p += b'2 index /CharStrings %d dict dup begin\n' % len(glyphs)
    for name, s in glyphs:
        e = charstring(s, leniv)
        p += b'/%s %d RD ' % (name.encode(), len(e)) + e + b' ND\n'
    p += b'end\nend\nmark currentfile closefile\n'
    return p


def clear(encoding=True, negative_count=False):
    c = b'%!PS-AdobeFont-1.0: Test 001\n/FullName (Test Font) readonly def\n'
    c += b'/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n'
    if negative_count:
        # A count below 0 is not 0, so the array is read, but it has no
        # entries: the pairs after its first "dup" name no code.
        c += b'/Encoding -1 array\ndup 65 /A put\nreadonly def\n'
    elif encoding:
        c += b'/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n'
        c += b'dup 65 /A put\ndup 66 /B put\nreadonly def\n'
    return c + b'currentfile eexec\n'


def enc(data, lead=b'\x11\x22\x33\x44'):
    return eexec.encrypt(lead + data, 55665)[0]


def lead_for(wanted):
    """Four leading plain bytes whose enciphered form starts with the
    bytes wanted (each cipher byte found by trying every plain byte)."""
    lead = b''
    for w in wanted:
        lead += bytes([next(b for b in range(256)
                            if eexec.encrypt(lead + bytes([b]), 55665)[0][-1] == w)])
    return lead + b'\x00' * (4 - len(lead))


def segments(*parts):
    """The segmented binary form: 0x80, type, little-endian length."""
    out = b''
    for kind, data in parts:
        out += bytes([0x80, kind]) + len(data).to_bytes(4, 'little') + data
    return out + b'\x80\x03'


def fixtures(d):
    os.makedirs(d, exist_ok=True)
    files = {}
    files['base'] = clear() + enc(private())
    files['noenc'] = clear(False) + enc(private())
    files['twomatrix'] = clear() + enc(private(second_matrix=True))
    files['twosubrs'] = clear() + enc(private(second_subrs=True))
    files['leniv0'] = clear() + enc(private(leniv=0, set_leniv=True))
    # lenIV -1: no leading byte is dropped, as with 0.
    files['lenivneg'] = clear() + enc(private(leniv=-1, set_leniv=True))
    files['negenc'] = clear(negative_count=True) + enc(private())
    files['longglyph'] = clear() + enc(private(glyphs=LONG_GLYPHS))
    files['ops'] = clear() + enc(private(glyphs=OPS_GLYPHS))
    h = enc(private()).hex()
    files['hex'] = clear() + h.encode() + b'\n'
    files['hexbroken'] = clear() + b'\n'.join(h[i:i + 7].encode()
                                            for i in range(0, len(h), 7)) + b'\n'
    # Binary segments: a header of the segment length plus 2, big-endian,
    # and two more bytes, before each part of the enciphered data.
    body = enc(private())
    half = len(body) // 2
    seg = b''
    for part in (body[:half], body[half:]):
        seg += (len(part) + 2).to_bytes(4, 'big') + b'\x00\x00' + part
    files['binseg'] = clear()[2:] + seg
    # Segmented files whose enciphered part starts with bytes that a text
    # font would take for white space or for hexadecimal digits.
    trailer = b'0' * 64 + b'\ncleartomark\n'
    for name, first in (('pfbspace', b' '), ('pfbnewline', b'\r\n'), ('pfbhexlike', b'a1F')):
        files[name] = segments((1, clear()), (2, enc(private(), lead_for(first))),
                               (1, trailer))
    for name, data in files.items():
        with open(os.path.join(d, name), 'wb') as f:
            f.write(data)
    with open(os.path.join(d, 'programs.txt'), 'w') as f:
        for i, (name, s) in enumerate(GLYPHS):
            f.write('g %d %s %s\n' % (i, name, s.hex()))
        for i, s in enumerate(SUBRS):
            f.write('s %d %s\n' % (i, s.hex()))


if __name__ == '__main__':
    mode = sys.argv[1]
    if mode == 'programs':
        programs(sys.argv[2], sys.argv[3])
    elif mode == 'outlines':
        outlines(sys.argv[2], sys.argv[3])
    elif mode == 'fixtures':
        fixtures(sys.argv[2])
