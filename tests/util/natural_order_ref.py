#!/usr/bin/python3
"""The order of folder and file names, written from its description alone:
the first characters are compared as characters; after that, where both
texts have a digit at the same place, the two digit runs are compared by
their values and skipped when equal; at the first difference a text whose
differing character is "." sorts first.

    natural_order_ref.py NAME...   prints the names in that order, one a line
    (names that compare equal keep their byte order).
"""
import functools
import sys

DIGITS = b"0123456789"


def compare(a, b):
    i = j = 0
    first = True
    while True:
        ca = a[i] if i < len(a) else 0
        cb = b[j] if j < len(b) else 0
        if not first and ca in DIGITS and cb in DIGITS:
            ei, ej = i, j
            while ei < len(a) and a[ei] in DIGITS:
                ei += 1
            while ej < len(b) and b[ej] in DIGITS:
                ej += 1
            va, vb = int(a[i:ei]), int(b[j:ej])
            if va != vb:
                return -1 if va < vb else 1
            i, j = ei, ej
            continue
        first = False
        if ca != cb:
            if ca == ord("."):
                return -1
            if cb == ord("."):
                return 1
            return -1 if ca < cb else 1
        if ca == 0:
            return 0
        i += 1
        j += 1


def order(a, b):
    c = compare(a, b)
    if c:
        return c
    return (a > b) - (a < b)


names = [n.encode() for n in sys.argv[1:]]
for n in sorted(names, key=functools.cmp_to_key(order)):
    print(n.decode())
