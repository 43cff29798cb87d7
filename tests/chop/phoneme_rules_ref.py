#!/usr/bin/python3
"""Checks the translator's compiled letter-to-sound tables against the rules
as the 1976 NRL report prints them (tests/chop/data/nrl-7948-rules.txt),
converted here on their own into the translator's form:
- phoneme codes: two-letter codes stay in capitals, one-letter codes are
  written in lower case (HH is h, JH is j, NX is NG);
- a rule after "@" (a consonant after which long U sounds as in RULE) is
  written once for each of T, S, R, D, L, Z, N, J, TH, CH and SH; a rule
  after "#:&" (a sibilant) once for each of #:S, #:C, #:G, #:Z, #:X, #:J,
  #:CH and #:SH;
- the report's left context "#^:" (vowels, one consonant, then any
  consonants, read right to left) is the translator's "#:^";
- the report prints a blank beside every apostrophe ("ON ' T"); such a
  blank is spacing, not a word boundary.
Also checks that every rule the translator's description spells out is in
its table. argv[1] is the source folder. Prints "ok" or the differences.
"""
import re
import sys

ONE = {'P': 'p', 'B': 'b', 'T': 't', 'D': 'd', 'K': 'k', 'G': 'g', 'F': 'f', 'V': 'v',
       'S': 's', 'Z': 'z', 'M': 'm', 'N': 'n', 'L': 'l', 'W': 'w', 'Y': 'y', 'R': 'r',
       'HH': 'h', 'JH': 'j'}
TWO = {'IY', 'IH', 'EY', 'EH', 'AE', 'AA', 'AO', 'OW', 'UH', 'UW', 'ER', 'AX', 'AH', 'AY',
       'AW', 'OY', 'TH', 'DH', 'SH', 'ZH', 'CH', 'WH'}
AFTER_LONG_U = ['T', 'S', 'R', 'D', 'L', 'Z', 'N', 'J', 'TH', 'CH', 'SH']
SIBILANTS = ['S', 'C', 'G', 'Z', 'X', 'J', 'CH', 'SH']

# Rules the description gives in full: table, left, match, right, output.
TOLD = [
    (0, '', ' ', '', ' '), (0, '', '-', '', ''), (0, '.', "'S", '', 'z'),
    (0, '', ',', '', ' '), (0, '', '.', '', ' '), (0, '', '?', '', ' '), (0, '', '!', '', ' '),
    (1, '', 'A', ' ', 'AX'), (1, ' ', 'ARE', ' ', 'AAr'), (1, '', 'A', '^+#', 'EY'),
    (1, '#:', 'ALLY', '', 'AXlIY'), (5, '#:', 'E', ' ', ''), (5, '', 'E', '^%', 'IY'),
    (7, '', 'G', '+', 'j'), (7, '#', 'GH', '', ''), (15, '', 'O', '', 'AA'),
    (19, '#:^##', 'S', ' ', 'z'), (20, ' ', 'THE', ' ', 'DHAX'), (21, 'G', 'U', '%', ''),
    (25, '#:^', 'Y', ' ', 'IY'),
]


def phonemes(text):
    out = ''
    for code in text.split():
        if code == 'NX':
            out += 'NG'
        elif code in ONE:
            out += ONE[code]
        elif code in TWO:
            out += code
        else:
            raise SystemExit('unknown phoneme ' + code)
    return out


def unspace(s):
    return re.sub(r" *' *", "'", s)


def report_tables(path):
    tables = {}
    table = None
    for line in open(path):
        line = line.rstrip('\n')
        if not line.strip() or line.startswith('# ') or line == '#':
            continue
        head = re.fullmatch(r'\[([A-Z]+)\]', line)
        if head:
            table = head.group(1)
            tables[table] = []
            continue
        if table in ('PUNCT', 'NUMBER'):
            continue
        m = re.fullmatch(r'(.*)\[(.*)\](.*?)[=-]?/(.*)/', line)
        if not m:
            raise SystemExit('unread line ' + line)
        left, match, right, out = (unspace(m.group(1)), unspace(m.group(2)),
                                   unspace(m.group(3)), phonemes(m.group(4)))
        left = left.replace('#^:', '#:^')
        if left == '@':
            tables[table] += [(a, match, right, out) for a in AFTER_LONG_U]
        elif left == '#:&':
            tables[table] += [('#:' + a, match, right, out) for a in SIBILANTS]
        else:
            tables[table].append((left, match, right, out))
    return tables


def compiled_tables(path):
    text = open(path).read()
    field = r'"((?:[^"\\]|\\.)*)"'
    tables = []
    for body in re.findall(r'const CHOP_PhonemeRule \w+\[\] = \{(.*?)\{"", nullptr', text, re.S):
        rows = re.findall(r'\{' + ', '.join([field] * 4) + r'\}', body)
        tables.append([tuple(x.replace("\\'", "'") for x in r) for r in rows])
    return tables


src = sys.argv[1]
want = report_tables(src + '/tests/chop/data/nrl-7948-rules.txt')
got = compiled_tables(src + '/chop/CHOP_PhonemeRules.inc')
faults = []
if len(got) != 27:
    faults.append('%d tables' % len(got))
for t in range(1, min(27, len(got))):
    letter = chr(ord('@') + t)
    w, g = want.get(letter, []), got[t]
    for i in range(max(len(w), len(g))):
        a = w[i] if i < len(w) else None
        b = g[i] if i < len(g) else None
        if a != b:
            faults.append('%s rule %d: report %r, compiled %r' % (letter, i, a, b))
for t, left, match, right, out in TOLD:
    if t >= len(got) or (left, match, right, out) not in got[t]:
        faults.append('table %d lacks %r' % (t, (left, match, right, out)))
print('\n'.join(faults) if faults else 'ok')
