#!/usr/bin/python3
"""Skeleton reference of the L-system operator: derives the string with the
transcription in tests/gu/lsystem_ref.py and walks it with a numpy turtle,
printing one line per polyline ("poly x y z x y z ..."), in the order the
branches start.

Request (one line, tab separated):
  <seed> <generations> <angle> <step> <stepscale> <thickscale> <anglescale>
  <ignore> <premise> <rule>...
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gu"))
import lsystem_ref as ref  # noqa: E402

UNSET = ref.UNSET


def rot(a, b, deg):
    r = deg * float(np.float32(0.0055555557) * np.float32(math.pi))
    c, s = math.cos(r), math.sin(r)
    return a * c - b * s, b * c + a * s


def main():
    f = open(sys.argv[1]).read().rstrip('\n').split('\t')
    seed, gens, angle, step = int(f[0]), float(f[1]), float(f[2]), float(f[3])
    stepscale, thickscale, anglescale = float(f[4]), float(f[5]), float(f[6])
    ignore, premise, rules = f[7], f[8], f[9:]
    syms, parms, ages, rb = ref.derive(seed, gens, ignore, premise, rules, angle=angle)
    frac = gens - math.floor(gens)
    if frac == 0:
        frac = 1.0

    def turtle():
        return dict(P=np.zeros(3), H=np.array([0., 1, 0]), L=np.array([-1., 0, 0]),
                    U=np.array([0., 0, -1]), step=step, angle=angle, prim=None, last=None,
                    open=False)

    stack = [turtle()]
    polys = []
    for i, ch in enumerate(syms):
        t = stack[-1]
        p = parms[i]
        age = ages[i]
        v0 = p[0] if p[0] != UNSET else None
        if ch in '+-&^\\/':
            a = v0 if v0 is not None else t['angle']
            if age == 1:
                a *= frac
            if ch in '+-':
                t['H'], t['L'] = rot(t['H'], t['L'], a if ch == '+' else -a)
            elif ch in '&^':
                t['H'], t['U'] = rot(t['H'], t['U'], -a if ch == '&' else a)
            else:
                t['L'], t['U'] = rot(t['L'], t['U'], -a if ch == '\\' else a)
        elif ch in 'FGHfh':
            ln = v0 if v0 is not None else t['step']
            if age == 1:
                ln *= frac
            if ch in 'Hh':
                ln *= 0.5
            if ch in 'fh':
                t['open'] = False
            draw = ch in 'FH'
            if draw and not t['open']:
                parent = stack[-2] if len(stack) > 1 else None
                first = parent['last'] if parent is not None else None
                poly = [first if first is not None else t['P'].copy()]
                polys.append(poly)
                t['prim'], t['open'] = poly, True
            t['P'] = t['P'] + t['H'] * ln
            if draw:
                pt = t['P'].copy()
                t['prim'].append(pt)
                t['last'] = pt
        elif ch == '"':
            t['step'] *= v0 if v0 is not None else stepscale
        elif ch == '_':
            t['step'] /= v0 if v0 is not None else stepscale
        elif ch == ';':
            t['angle'] *= v0 if v0 is not None else anglescale
        elif ch == '@':
            t['angle'] /= v0 if v0 is not None else anglescale
        elif ch == '|':
            t['H'], t['L'] = rot(t['H'], t['L'], 180)
        elif ch == '[':
            c = dict(t)
            c['open'] = False
            stack.append(c)
        elif ch == ']':
            stack.pop()
    for poly in polys:
        if len(poly) < 2:
            continue
        print("poly " + " ".join("%.9g %.9g %.9g" % tuple(q) for q in poly))


if __name__ == '__main__':
    main()
