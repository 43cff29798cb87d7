#!/usr/bin/python3
"""Reference answers for the group combination rule, with Python sets.

Input: lines "count N", "a i j k ...", "b i j k ..." (element numbers).
Output: one line per (operation, negate1, negate2):
"op n1 n2: i j k" with the members the combination leaves, sorted.
Operations: 0 copy of a, 1 union, 2 intersection, 3 symmetric
difference, 4 subtraction.
"""
import sys


def main():
    count, a, b = 0, set(), set()
    for line in open(sys.argv[1]):
        words = line.split()
        if not words:
            continue
        if words[0] == "count":
            count = int(words[1])
        elif words[0] == "a":
            a = {int(w) for w in words[1:]}
        elif words[0] == "b":
            b = {int(w) for w in words[1:]}
    every = set(range(count))
    for op in range(5):
        for n1 in (0, 1):
            for n2 in (0, 1):
                s1 = every - a if n1 else set(a)
                s2 = every - b if n2 else set(b)
                if op == 0:
                    r = s1
                elif op == 1:
                    r = s1 | s2
                elif op == 2:
                    r = s1 & s2
                elif op == 3:
                    r = s1 ^ s2
                else:
                    r = s1 - s2
                print("%d %d %d:" % (op, n1, n2), " ".join(str(i) for i in sorted(r)))


if __name__ == "__main__":
    main()
