#!/usr/bin/python3
"""Reference for the text-to-phoneme translator, written from the
description of the translation, independently of the C++ code.

argv[1] is the source folder: the letter-to-sound rules (data transcribed
from the 1976 NRL report) are read from chop/CHOP_PhonemeRules.inc, which
phoneme_rules_ref.py checks against the report's own printing; the
character names are written out below. Each input line is
"numbers money punctuation hex-of-text"; each output line holds the
recorded phoneme strings of that text, each followed by "|".
"""
import re
import sys

inc = open(sys.argv[1] + '/chop/CHOP_PhonemeRules.inc').read()
TABLES = []
for name, body in re.findall(
        r'const CHOP_PhonemeRule (\w+)\[\] = \{(.*?)\n *\{"", nullptr, "", ""\}\};', inc, re.S):
    rows = re.findall(r'\{"((?:[^"\\]|\\.)*)", "((?:[^"\\]|\\.)*)", '
                      r'"((?:[^"\\]|\\.)*)", "((?:[^"\\]|\\.)*)"\}', body)
    TABLES.append([tuple(x.replace("\\'", "'") for x in r) for r in rows])
assert len(TABLES) == 27, len(TABLES)

# How each 7-bit character is named (control codes 2 to 30 are not used by
# the cases and are left out).
CHARNAMES = [None] * 128
LETTERS = dict(A="EY ", B="bIY ", C="sIY ", D="dIY ", E="IY ", F="EHf ", G="jIY  ",
               H="EYtCH ", I="AY ", J="jEY ", K="kEY ", L="EHl ", M="EHm ", N="EHn ",
               O="AA ", P="pIY ", Q="kw ", R="AAr ", S="EHz ", T="tIY ", U="AHw ",
               V="vIY ", W="dAHblyUWw ", X="EHks ", Y="wAYIY ", Z="zIY ")
for k, v in LETTERS.items():
    CHARNAMES[ord(k)] = CHARNAMES[ord(k.lower())] = v
for i, v in enumerate(["zIHrOW ", "wAHn ", "tUW ", "THrIY ", "fOWr ", "fAYv ", "sIHks ",
                       "sEHvAXn ", "EYt ", "nAYn "]):
    CHARNAMES[48 + i] = v
for k, v in {' ': "spEYs ", '!': "EHksklAEmEYSHAXn mAArk ", '"': "dAHbl kwOWt ",
             '#': "nUWmbER sAYn ", '$': "dAAlER sAYn ", '%': "pERsEHnt ",
             '&': "AEmpERsAEnd ", "'": "kwOWt ", '(': "OWpEHn pEHrEHn ",
             ')': "klOWz pEHrEHn ", '*': "AEstEHrIHsk ", '+': "plAHs ", ',': "kAAmmAX ",
             '-': "mIHnAHs ", '.': "pIYrIYAAd ", '/': "slAESH ", ':': "kAAlAXn ",
             ';': "sEHmIHkAAlAXn ", '<': "lEHs DHAEn ", '=': "EHkwAXl sAYn ",
             '>': "grEYtER DHAEn ", '?': "kwEHsCHAXn mAArk ", '@': "AEt sAYn ",
             '[': "lEHft brAEkEHt ", '\\': "bAEkslAESH ", ']': "rAYt brAEkEHt ",
             '^': "kAErEHt ", '_': "AHndERskAOr ", '`': "AEpAAstrAAfIH ",
             '{': "lEHft brEYs ", '|': "vERtIHkAXl bAAr ", '}': "rAYt brEYs ",
             '~': "tAYld "}.items():
    CHARNAMES[ord(k)] = v
CHARNAMES[0] = "nUWl "
CHARNAMES[1] = "stAArt AXv hEHdER "
CHARNAMES[31] = "yUWnIHt sIYpERAEtER "
CHARNAMES[127] = "dEHl "

CARD = [" ZERO ", " ONE ", " TWO ", " THREE ", " FOUR ", " FIVE ", " SIX ", " SEVEN ", " EIGHT ", " NINE ", " TEN ", " ELEVEN ", " TWELVE ", " THIRTEEN ", " FOURTEEN ", " FIFTEEN ", " SIXTEEN ", " SEVENTEEN ", " EIGHTEEN ", " NINETEEN "]
TENS = [" TWENTY ", " THIRTY ", " FORTY ", " FIFTY ", " SIXTY ", " SEVENTY ", " EIGHTY ", " NINETY "]
ORD = [" ZEROETH ", " FIRST ", " SECOND ", " THIRD ", " FOURTH ", " FIFTH ", " SIXTH ", " SEVENTH ", " EIGHTH ", " NINTH ", " TENTH ", " ELEVENTH ", " TWELFTH ", " THIRTEEN ", " FOURTEENTH ", " FIFTEENTH ", " SIXTEENTH ", " SEVENTEENTH ", " EIGHTEENTH ", " NINETEENTH "]
ORDTENS = [" TWENTIETH ", " THIRTIETH ", " FOURTIETH ", " FIFTIETH ", " SIXTIETH ", " SEVENTIETH ", " EIGHTIETH ", " NINETIETH "]

VOW = set('AEIOU')
def cons(c): return c is not None and 'A' <= c <= 'Z' and c not in VOW
def vowel(c): return c is not None and c in VOW
def voiced(c): return c is not None and c in 'BDGJLMNRVWZ'
def front(c): return c is not None and c in 'EIY'

def ch(word, i): return word[i] if 0 <= i < len(word) else None

def left_ok(pat, word, pos):
    t = pos
    for p in reversed(pat):
        c = ch(word, t)
        if p.isalpha() or p in "' ":
            if c != p: return False
            t -= 1
        elif p == '#':
            if not vowel(c): return False
            while vowel(ch(word, t)): t -= 1
        elif p == ':':
            while cons(ch(word, t)): t -= 1
        elif p == '^':
            if not cons(c): return False
            t -= 1
        elif p == '.':
            if not voiced(c): return False
            t -= 1
        elif p == '+':
            if not front(c): return False
            t -= 1
        else:
            return False
    return True

def right_ok(pat, word, pos):
    t = pos
    for p in pat:
        c = ch(word, t)
        if p.isalpha() or p in "' ":
            if c != p: return False
            t += 1
        elif p == '#':
            if not vowel(c): return False
            while vowel(ch(word, t)): t += 1
        elif p == ':':
            while cons(ch(word, t)): t += 1
        elif p == '^':
            if not cons(c): return False
            t += 1
        elif p == '.':
            if not voiced(c): return False
            t += 1
        elif p == '+':
            if not front(c): return False
            t += 1
        elif p == '%':
            if c == 'I' and word[t:t+3] == 'ING': t += 3
            elif c == 'E':
                if word[t:t+2] in ('ED', 'ER', 'ES'): t += 2
                elif word[t:t+3] == 'ELY': t += 3
                else: t += 1
            else: return False
        else:
            return False
    return True

class T:
    def __init__(self, text, n, m, p):
        self.src = text; self.pos = 0
        self.w = ['\n'] * 4
        self.numbers, self.money, self.punct = n, m, p
        self.out = 1
        self.res = []
    def read(self):
        if self.pos >= len(self.src) or self.src[self.pos] == '\0':
            self.pos = len(self.src); return -1
        c = self.src[self.pos]; self.pos += 1; return c
    def step(self):
        w = self.w
        if all(x == '\n' for x in w):
            for k in range(4):
                c = self.read(); w[k] = c
                if c == -1:
                    for j in range(k + 1, 4): w[j] = -1
                    break
                if c == '\n': break
        else:
            w[0], w[1], w[2] = w[1], w[2], w[3]
            if w[2] not in ('\n', -1): w[3] = self.read()
    def c(self, i): return self.w[i]
    def outs(self, s):
        if s is not None and self.out == 1: self.res.append(s)
    def xlate(self, word):
        p = 1
        while p < len(word):
            c = word[p]
            tab = TABLES[ord(c) - 64] if 'A' <= c <= 'Z' else TABLES[0]
            for l, mt, r, o in tab:
                if word[p:p+len(mt)] == mt and left_ok(l, word, p - 1) and right_ok(r, word, p + len(mt)):
                    self.outs(o); p += len(mt); break
            else:
                p += 1
    def saychar(self, c):
        c = ord(c) & 127; ch_ = chr(c)
        if ch_.isascii() and ch_.isalpha(): self.outs(CHARNAMES[c])
        elif ch_.isdigit():
            if self.numbers == 1: self.outs(CHARNAMES[c])
        elif self.punct == 1: self.outs(CHARNAMES[c])
    def say(self, n, ordinal):
        x = self.xlate
        if n < 0:
            x(" MINUS "); n = -n
            if n >= 2**31: x(" INFINITY "); return
        for sc, wd, owd in ((10**9, " BILLION ", " BILLIONTH "), (10**6, " MILLION ", " MILLIONTH ")):
            if n >= sc:
                self.say(n // sc, False); n %= sc
                if n == 0: x(owd if ordinal else wd); return
                x(wd)
                if n < 100: x(" AND ")
        skip5 = False
        if 1000 <= n <= 1099 or n >= 2000:
            self.say(n // 1000, False); n %= 1000
            if n == 0: x(" THOUSANDTH " if ordinal else " THOUSAND "); return
            x(" THOUSAND ")
            if n < 100: x(" AND "); skip5 = True
        if not skip5 and n >= 100:
            x(CARD[n // 100]); n %= 100
            if n == 0: x(" HUNDREDTH " if ordinal else " HUNDRED "); return
            x(" HUNDRED ")
        if n >= 20:
            if n % 10 == 0: x((ORDTENS if ordinal else TENS)[(n - 20) // 10]); return
            x(TENS[(n - 20) // 10]); n %= 10
        x((ORD if ordinal else CARD)[n])
    def wrap(self, v):
        v &= 0xffffffff
        return v - 2**32 if v >= 2**31 else v
    def isdig(self, c): return c not in (-1,) and '0' <= c <= '9'
    def islet(self, c): return c not in (-1,) and c.isascii() and c.isalpha()
    def money_(self):
        self.step()
        d = 0
        while self.isdig(self.c(0)) or self.c(0) == ',':
            if self.c(0) != ',': d = d * 10 + int(self.c(0))
            self.step()
        d = self.wrap(d)
        self.say(d, False)
        if self.c(0) == '.' and self.isdig(self.c(1)):
            self.step()
            if self.isdig(self.c(0)) and self.isdig(self.c(1)) and not self.isdig(self.c(2)):
                self.xlate(" DOLLAR " if d == 1 else " DOLLARS ")
                if self.c(0) == '0' and self.c(1) == '0':
                    self.step(); self.step(); return
                self.xlate(" AND ")
                cc = int(self.c(0)) * 10 + int(self.c(1))
                self.say(cc, False)
                self.xlate(" CENT " if cc == 1 else " CENTS ")
                self.step(); self.step(); return
            self.xlate(" POINT ")
            while self.isdig(self.c(0)):
                self.saychar(self.c(0)); self.step()
            self.xlate(" DOLLARS ")
            return
        self.xlate(" DOLLAR " if d == 1 else " DOLLARS ")
    def run(self):
        self.step()
        while self.c(0) != -1:
            c = self.c(0)
            if self.isdig(c):
                self.out = self.numbers
                v = 0; last = c
                while self.isdig(self.c(0)):
                    last = self.c(0); v = v * 10 + int(last); self.step()
                v = self.wrap(v)
                a, b, after = self.c(0), self.c(1), self.c(2)
                up = lambda z: z.upper() if z != -1 else z
                suf = {'1': 'ST', '2': 'ND', '3': 'RD'}.get(last, 'TH')
                if up(a) == suf[0] and up(b) == suf[1] and not self.islet(after) and not self.isdig(after):
                    self.say(v, True); self.step(); self.step(); self.out = 1; continue
                self.say(v, False)
                if self.c(0) == '.' and self.isdig(self.c(1)):
                    self.xlate(" POINT "); self.step()
                    while self.isdig(self.c(0)): self.saychar(self.c(0)); self.step()
                while self.islet(self.c(0)): self.saychar(self.c(0)); self.step()
                self.out = 1
            elif self.islet(c) or c == "'":
                buf = ' '
                while self.islet(self.c(0)) or self.c(0) == "'":
                    buf += self.c(0).upper()
                    if len(buf) == 127:
                        self.xlate(buf + ' '); buf = ' '
                    self.step()
                buf += ' '
                if self.isdig(self.c(0)):
                    for x in buf[1:-1]: self.outs(CHARNAMES[ord(x) & 127])
                elif len(buf) == 3 and buf[1].isalpha():
                    self.saychar(buf[1])
                elif self.c(0) == '.':
                    ab = {" DR ": " DOCTOR ", " MR ": " MISTER ", " MRS ": " MISSUS "}
                    if buf in ab: self.xlate(ab[buf]); self.step()
                    elif buf == " PHD ":
                        for x in "PHD": self.saychar(x)
                        self.step()
                    else: self.xlate(buf)
                else:
                    self.xlate(buf)
                if self.c(0) == '-' and self.islet(self.c(1)): self.step()
            elif c == '$' and self.isdig(self.c(1)):
                self.out = self.money; self.money_(); self.out = 1
            else:
                if not (c == '\n' or c in ' \t\n\v\f\r'):
                    self.saychar(c)
                self.step()
        return self.res

for line in sys.stdin:
    n, m, p, hx = line.split()
    text = bytes.fromhex(hx).decode('latin-1')
    print(''.join(s + '|' for s in T(text, int(n), int(m), int(p)).run()))
