#!/usr/bin/python3
"""Independent transcription of the L-system expression language and the
derivation (rewriting) rules, used as the reference of GU_LSystemTest.

Requests, one per line, fields separated by tabs:
  expr    <text>                      -> "value"
  symbols <text>                      -> symbols, then the parameter rows
  derive  <seed> <generations> <ignore> <premise> <rule>...
          -> line 1 the string, line 2 ages, line 3 random bytes,
             line 4 the parameters (k:i=value for given ones)
Answers are separated by a line "--".
"""
import math
import re
import sys
from fractions import Fraction

import numpy as np

# The largest finite float, as a float holds it.
UNSET = float(np.float32(3.4028235e38))
OPS = set("+-*^/%<>&|=!")


def trunc_int(x):
    """x truncated to a 32-bit integer: NaN reads 0, values beyond the range
    the nearest end (a value no integer holds is not settled otherwise)."""
    if x != x:
        return 0
    if x >= 2147483647.0:
        return 2147483647
    if x <= -2147483648.0:
        return -2147483648
    return int(x)


def f32(x):
    return float(np.float32(x))


def nearest_f32(x):
    """The float nearest the exact rational x, ties to the even one: how
    scanf's "%f" rounds the decimal text it reads (one rounding, never
    through a double first)."""
    if x == 0:
        return 0.0
    with np.errstate(over='ignore'):
        c = np.float32(float(x))
    if np.isinf(c):
        return float(c)
    best = None
    for k in (np.nextafter(c, np.float32(-np.inf)), c,
              np.nextafter(c, np.float32(np.inf))):
        if np.isinf(k):
            continue
        d = abs(Fraction(float(k)) - x)
        even = (int(np.array(k).view(np.uint32)) & 1) == 0
        if best is None or d < best[0] or (d == best[0] and even):
            best = (d, k)
    return float(best[1])


def read_float(t):
    """The number at the start of t, read with "%f" into a float."""
    m = re.match(r'0[xX]([0-9a-fA-F]*\.?[0-9a-fA-F]*)([pP][+-]?[0-9]+)?', t)
    if m and m.group(1) not in ('', '.'):
        return nearest_f32(Fraction(float.fromhex(m.group(0))))
    m = re.match(r'([0-9]*\.?[0-9]*)([eE][+-]?[0-9]+)?', t)
    if not m or m.group(1) in ('', '.'):
        return 0.0
    return nearest_f32(Fraction(m.group(0)))


def is_operand(c):
    return c.isascii() and (c.isalnum() or c == '.')


def match_forward(text, i):
    depth = 0
    for k in range(i, len(text)):
        if text[k] == '(':
            depth += 1
        elif text[k] == ')':
            depth -= 1
            if depth == 0:
                return k
    return -1


class Expr:
    def __init__(self):
        self.vars = {}
        self.picture = None  # (xres, yres, rows of (r, g, b))
        self.chan = None

    def var(self, c):
        return self.vars.get(c, UNSET)

    def evaluate(self, t):
        n = len(t)
        if n >= 2 and t[0] == '(' and match_forward(t, 0) == n - 1:
            return self.evaluate(t[1:-1])
        call = False
        if n > 0 and t[-1] == ')':
            o = t.find('(')
            if o >= 0 and match_forward(t, o) == n - 1:
                r = self.call(t)
                if r is not None:
                    return r
                call = True
        if not call and not any(c in OPS for c in t):
            if t and (t[0].isdigit() or t[0] == '.'):
                return read_float(t)
            return self.var(t[0] if t else '\0')
        best, best_level, best_len, best_unary = -1, 100, 1, False
        i = n - 1
        while i >= 0:
            c = t[i]
            if is_operand(c):
                i -= 1
                continue
            if c == ')':
                d, k = 0, i
                while k >= 0:
                    if t[k] == ')':
                        d += 1
                    elif t[k] == '(':
                        d -= 1
                        if d == 0:
                            break
                    k -= 1
                i = k - 1
                while i >= 0 and t[i].isascii() and t[i].isalpha():
                    i -= 1
                continue
            level, length, start, unary = 0, 1, i, False
            if c in '&|':
                level = 1
            elif c in '<>':
                level = 2
            elif c == '=':
                level = 2
                if i > 0 and t[i - 1] in '!<=>':
                    start, length = i - 1, 2
            elif c in '+-!':
                k = i - 1
                while k >= 0 and t[k] in '-+!':
                    k -= 1
                binary = k >= 0 and (is_operand(t[k]) or t[k] == ')')
                unary = not binary
                level = 7 if unary else 3
            elif c in '*/':
                level = 4
            elif c == '%':
                level = 5
            elif c == '^':
                level = 6
            if level and ((level <= best_level) if unary else (level < best_level)):
                best, best_level, best_len, best_unary = start, level, length, unary
            i = start - 1
        if best < 0:
            return 0.0
        b = self.evaluate(t[best + best_len:])
        op = t[best:best + best_len]
        if best_unary:
            return -b if op == '-' else (1.0 if (op == '!' and b == 0) else (0.0 if op == '!' else b))
        a = self.evaluate(t[:best])
        if op == '<=':
            return float(a <= b)
        if op == '>=':
            return float(a >= b)
        if op == '!=':
            return float(a != b)
        if op in ('==', '='):
            return float(a == b)
        if op == '&':
            return float(a != 0 and b != 0)
        if op == '|':
            return float(a != 0 or b != 0)
        if op == '<':
            return float(a < b)
        if op == '>':
            return float(a > b)
        if op == '+':
            return f32(a + b)
        if op == '-':
            return f32(a - b)
        if op == '!':
            return float(b == 0)
        if op == '*':
            return f32(a * b)
        if op == '/':
            # Float division: by a zero of either sign, an infinity of the
            # sign of the quotient, or NaN for 0 / 0.
            if b != 0:
                return f32(a / b)
            if not a or a != a:
                return math.nan
            return math.copysign(math.inf, a) * math.copysign(1.0, b)
        if op == '%':
            ia, ib = trunc_int(a), trunc_int(b)
            if ib in (0, -1):
                return 0.0
            r = abs(ia) % abs(ib)
            return float(-r if ia < 0 else r)
        if op == '^':
            # C's pow: NaN for a negative base and a fractional power,
            # infinities on overflow.
            with np.errstate(all='ignore'):
                return f32(np.power(np.float64(a), np.float64(b)))
        return 0.0

    def call(self, t):
        names = ["acos(", "asin(", "cos(", "sin(", "chan(", "min(", "max(", "in(", "pic("]
        for nm in names:
            if t.startswith(nm):
                break
        else:
            return None
        arg = t[len(nm):-1]
        if nm in ("acos(", "asin("):
            # Outside -1..1 (and for NaN) the C functions give NaN.
            v = self.evaluate(arg)
            if not -1.0 <= v <= 1.0:
                return math.nan
            f = math.acos if nm == "acos(" else math.asin
            return f32(f(v) * 57.29577951308232)
        rad = float(np.float32(0.0055555557) * np.float32(math.pi))
        # Values are floats: the argument in radians is a float product.
        with np.errstate(all='ignore'):
            if nm == "cos(":
                return f32(np.cos(np.float32(self.evaluate(arg)) * np.float32(rad)))
            if nm == "sin(":
                return f32(np.sin(np.float32(self.evaluate(arg)) * np.float32(rad)))
        if nm == "chan(":
            v = self.evaluate(arg)
            return self.chan(int(v)) if self.chan else 0.0
        c1 = arg.find(',')
        if c1 < 0:
            return 0.0
        if nm in ("min(", "max("):
            a, b = self.evaluate(arg[:c1]), self.evaluate(arg[c1 + 1:])
            if nm == "min(":
                return a if a < b else b
            return a if a > b else b
        c2 = arg.find(',', c1 + 1)
        if c2 < 0:
            return 0.0
        a, b, c = (self.evaluate(arg[:c1]), self.evaluate(arg[c1 + 1:c2]),
                   self.evaluate(arg[c2 + 1:]))
        if nm == "in(":
            return 0.0
        if not self.picture:
            return 0.0
        xres, yres, rows = self.picture
        u = min(max(a, 0.0), 1.0)
        v = min(max(b, 0.0), 1.0)
        col = int(np.float32(xres - 1) * np.float32(u))
        row = int(np.float32(yres - 1) * np.float32(v))
        r, g, bl = rows[row][col]
        # The channel truncated and masked with 7: 0 luminance, 1 red,
        # 2 green, 3 blue, 4 to 7 give 0.
        ch = int(c) & 7
        if ch == 0:
            return f32(((77 * r + 151 * g + 28 * bl) >> 8) / 255.0)
        if ch in (1, 2, 3):
            return f32((r, g, bl)[ch - 1] / 255.0)
        return 0.0

    def parse_symbols(self, text):
        syms, parms = [], []
        p = 0
        while p < len(text):
            if text[p] != '(':
                syms.append(text[p])
                parms.append([UNSET] * 5)
                p += 1
                continue
            owned = bool(syms)
            if owned:
                parms[-1] = [UNSET] * 5
            depth, stored, start = 0, 0, p + 1
            q = p
            closed = False
            while q < len(text):
                ch = text[q]
                if ch == '(':
                    depth += 1
                elif ch in '),':
                    if ch == ')':
                        depth -= 1
                    if (ch == ',' and depth == 1) or (ch == ')' and depth == 0):
                        if stored < 5:
                            v = self.evaluate(text[start:q])
                            if owned:
                                parms[-1][stored] = v
                            stored += 1
                        start = q + 1
                        if ch == ')':
                            q += 1
                            closed = True
                            break
                q += 1
            if not closed and depth > 0 and stored < 5 and start < q:
                v = self.evaluate(text[start:q])
                if owned:
                    parms[-1][stored] = v
            p = q
        return syms, parms


def read_named(s, pos):
    if pos >= len(s):
        return ""
    r = s[pos]
    p = pos + 1
    if p < len(s) and s[p] == '(':
        p += 1
        while p < len(s) and s[p] != ')' and len(r) < 6:
            r += s[p]
            if p + 1 >= len(s) or s[p + 1] != ',':
                break
            p += 2
    return r


class Rule:
    pass


def parse_rule(src):
    text = "".join(src.split()).replace("->", "=")
    r = Rule()
    r.parsed = False
    eq = text.rfind('=')
    if eq < 0:
        return r
    left, right = text[:eq], text[eq + 1:]
    r.cond = None
    if ':' in left:
        c = left.index(':')
        r.cond, left = left[c + 1:], left[:c]
    if '<' in left:
        lt = left.index('<')
        r.left, r.pred = read_named(left, 0), read_named(left, lt + 1)
    else:
        r.left, r.pred = "", read_named(left, 0)
    r.right = read_named(left, left.index('>') + 1) if '>' in left else ""
    r.prob = None
    if ':' in right:
        c = right.index(':')
        r.prob, right = right[c + 1:], right[:c]
    r.succ = right
    r.parsed = True
    return r


class Random:
    def __init__(self, seed):
        self.seed = seed & 0xffffffff

    def byte(self):
        self.seed = (self.seed * 1664525 + 1013904223) & 0xffffffff
        bits = 0x3f800000 | (self.seed & 0x7fffff)
        f = np.frombuffer(np.uint32(bits).tobytes(), dtype=np.float32)[0]
        return int((f - np.float32(1.0)) * np.float32(100.0))


def derive(seed, gens, ignore, premise, rules, b=1.0, c=1.0, d=1.0, angle=28.0):
    e = Expr()
    e.vars.update({'a': angle, 'b': b, 'c': c, 'd': d, 'g': 0.0, 't': 0.0, 'T': 0.0,
                   'x': 0.0, 'y': 0.0, 'z': 0.0})
    syms, parms = e.parse_symbols("".join(premise.split()))
    rnd = Random(seed)
    rb = [rnd.byte() for _ in syms]
    ages = [1] * len(syms)
    rs = [parse_rule(t) for t in rules if t]
    steps = math.ceil(gens)
    frac = gens - math.floor(gens)
    for k in range(steps):
        G = k if k < steps - 1 else gens - 1
        e.vars['t'] = f32(G + 1)
        prev, prevp = list(syms), [list(p) for p in parms]
        cut = -1
        i = j = 0
        while i < len(syms):
            g = float(ages[i])
            if k == steps - 1 and frac != 0:
                g += frac - 1
            e.vars['g'] = f32(g)
            acc = 0.0
            chosen = None
            for r in rs:
                if not r.parsed or not r.pred or r.pred[0] != syms[i]:
                    continue
                ok = True
                if r.left:
                    pd = bd = 0
                    found = -1
                    for q in range(j - 1, -1, -1):
                        ch = prev[q]
                        if ch == ')':
                            pd += 1
                        elif ch == '(':
                            pd -= 1
                        elif ch == ']':
                            bd += 1
                        elif ch == '[':
                            bd -= 1
                        elif pd == 0 and bd == 0 and ch not in ignore:
                            found = q
                            break
                    if found < 0 or prev[found] != r.left[0]:
                        ok = False
                    else:
                        for n, name in enumerate(r.left[1:6]):
                            v = prevp[found][n]
                            e.vars[name] = 0.0 if v == UNSET else v
                if ok and r.right:
                    pd = bd = 0
                    found = -1
                    for q in range(j + 1, len(prev)):
                        ch = prev[q]
                        if ch == '(':
                            pd += 1
                        elif ch == ')':
                            pd -= 1
                        elif ch == '[':
                            bd += 1
                        elif ch == ']':
                            bd -= 1
                        elif pd == 0 and bd == 0 and ch not in ignore:
                            found = q
                            break
                    if found < 0 or prev[found] != r.right[0]:
                        ok = False
                    else:
                        for n, name in enumerate(r.right[1:6]):
                            v = prevp[found][n]
                            e.vars[name] = 0.0 if v == UNSET else v
                if not ok:
                    continue
                for n, name in enumerate(r.pred[1:6]):
                    v = parms[i][n]
                    e.vars[name] = 0.0 if v == UNSET else v
                if r.cond is not None and e.evaluate(r.cond) == 0:
                    continue
                if r.prob is not None:
                    p = e.evaluate(r.prob)
                    u = f32(np.float32(rb[i]) * np.float32(0.01))
                    if acc > u or acc + p < u:
                        acc = f32(acc + p)
                        continue
                chosen = r
                break
            if chosen:
                ns, npar = e.parse_symbols(chosen.succ)
                old = ages[i]
                nages, nrb = [], []
                depth = 0
                cont = False
                for q, ch in enumerate(ns):
                    if ch == '[':
                        depth += 1
                    elif ch == ']':
                        depth -= 1
                    if not cont and depth == 0 and ch == chosen.pred[0]:
                        nages.append(old + 1)
                        cont = True
                    else:
                        nages.append(1)
                    nrb.append(rnd.byte())
                    if ch == '%' and cut < 0:
                        cut = i + q
                syms[i:i + 1] = ns
                parms[i:i + 1] = npar
                ages[i:i + 1] = nages
                rb[i:i + 1] = nrb
                i += len(ns)
            else:
                ages[i] += 1
                i += 1
            j += 1
        if cut > 0:
            pos = cut
            while True:
                q, depth = pos + 1, 1
                while q < len(syms):
                    if syms[q] == '[':
                        depth += 1
                    elif syms[q] == ']':
                        depth -= 1
                        if depth == 0:
                            break
                    q += 1
                del syms[pos + 1:q], parms[pos + 1:q], ages[pos + 1:q], rb[pos + 1:q]
                try:
                    pos = syms.index('%', pos + 1)
                except ValueError:
                    break
    return syms, parms, ages, rb


def fmt(v):
    return repr(float(v))


def main():
    out = []
    for line in open(sys.argv[1]):
        line = line.rstrip('\n')
        if not line:
            continue
        f = line.split('\t')
        if f[0] == 'expr':
            e = Expr()
            e.vars.update({'a': 1.0, 'b': 2.0, 'c': 3.0})
            if len(f) > 2:
                w, h = int(f[2]), int(f[3])
                vals = [int(x) for x in f[4].split(',')]
                rows = [[tuple(vals[(r * w + c) * 3:(r * w + c) * 3 + 3]) for c in range(w)]
                        for r in range(h)]
                e.picture = (w, h, rows)
            out.append(fmt(e.evaluate(f[1])))
        elif f[0] == 'derive':
            syms, parms, ages, rb = derive(int(f[1]), float(f[2]), f[3], f[4], f[5:])
            out.append("".join(syms))
            out.append(" ".join(str(a) for a in ages))
            out.append(" ".join(str(r) for r in rb))
            out.append(" ".join("%d:%d=%r" % (k, i, p[k]) for i, p in enumerate(parms)
                                for k in range(5) if p[k] != UNSET))
        out.append("--")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == '__main__':
    main()
