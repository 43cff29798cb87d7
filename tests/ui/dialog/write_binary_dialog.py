#!/usr/bin/python3
"""Writes the '~' binary form of a text dialog description.

Tokenises the text form by the language's lexical rules and writes each
token as a big-endian 16-bit code; STRING and IDENT carry a 16-bit length
and their bytes, NUMBER a big-endian 32-bit float, CHAR one byte. Keyword
codes come from the %token lines of dialog.y beside this script.
Usage: write_binary_dialog.py input.ui output.bui
"""
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
STRING, IDENT, NUMBER, CHAR, ASSIGN = 257, 258, 259, 260, 379
WORD_START = re.compile(r'[A-Za-z_$]')
WORD_CHAR = re.compile(r'[A-Za-z0-9._/!%>$]')


def keywords():
    table = {}
    for m in re.finditer(r'%token K_\w+ (\d+) "([^"]+)"',
                         open(os.path.join(HERE, 'dialog.y')).read()):
        table[m.group(2)] = int(m.group(1))
    table['menu'] = table['MENU']
    return table


def tokens(text, kw):
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in ' \t\n':
            i += 1
        elif c == '#':
            while i < n and text[i] != '\n':
                i += 1
        elif WORD_START.match(c):
            j = i + 1
            while j < n and WORD_CHAR.match(text[j]):
                j += 1
            word = text[i:j]
            i = j
            yield (kw[word],) if word in kw else (IDENT, word)
        elif c == '"':
            j, out = i + 1, []
            while j < n and text[j] != '"':
                if text[j] == '\\' and j + 1 < n:
                    j += 1
                    out.append(text[j])
                elif text[j] != '\n':
                    out.append(text[j])
                j += 1
            s = ''.join(out)
            if s.startswith('"'):
                s = s[1:]
            if s.endswith('"'):
                s = s[:-1]
            i = j + 1
            yield (STRING, s)
        elif c == "'" and i + 2 < n and text[i + 1] != '\\' and \
                text[i + 2] == "'":
            yield (CHAR, text[i + 1])
            i += 3
        elif c == ':' and i + 1 < n and text[i + 1] == '=':
            yield (ASSIGN,)
            i += 2
        else:
            m = re.match(r'[+-]?(\d+\.?\d*|\.\d+)', text[i:])
            if m and (c not in '+-' or len(m.group(0)) > 1):
                yield (NUMBER, float(m.group(0)))
                i += len(m.group(0))
            else:
                yield (ord(c),)
                i += 1


def encode(text):
    out = [b'~']
    for t in tokens(text, keywords()):
        out.append(struct.pack('>H', t[0]))
        if t[0] in (STRING, IDENT):
            b = t[1].encode('latin-1')
            out.append(struct.pack('>H', len(b)) + b)
        elif t[0] == NUMBER:
            out.append(struct.pack('>f', t[1]))
        elif t[0] == CHAR:
            out.append(struct.pack('>b', ord(t[1]) - (256 if ord(t[1]) > 127
                                                       else 0)))
    return b''.join(out)


if __name__ == '__main__':
    src, dst = sys.argv[1:3]
    open(dst, 'wb').write(encode(open(src, encoding='latin-1').read()))
