#!/usr/bin/python3
# Reference for the generators' grain: a transcription of 4.3BSD random(3)
# on a 32-byte state (type 1: degree 7, separation 3; seeded with
# x * 1103515245 + 12345 and 70 values discarded), and the grain rule
# n = (r - 1073741823) / (2147483647 // amp), truncated toward zero.
#
# Usage: grain_ref.py seed skip count amp
# Prints the count grain offsets after skipping skip draws, one a line.
import sys

M32 = 0xFFFFFFFF


class BsdRandom:
    DEG, SEP = 7, 3

    def __init__(self, seed):
        s = [0] * self.DEG
        s[0] = seed & M32
        for i in range(1, self.DEG):
            s[i] = (1103515245 * s[i - 1] + 12345) & M32
        self.s = s
        self.f = self.SEP
        self.r = 0
        for _ in range(10 * self.DEG):
            self.next()

    def next(self):
        s = self.s
        s[self.f] = (s[self.f] + s[self.r]) & M32
        out = (s[self.f] >> 1) & 0x7FFFFFFF
        self.f = (self.f + 1) % self.DEG
        self.r = (self.r + 1) % self.DEG
        return out


def grain(r, amp):
    d = 2147483647 // amp
    v = r - 1073741823
    q = abs(v) // d
    return q if v >= 0 else -q


def main():
    seed, skip, count, amp = (int(a) for a in sys.argv[1:5])
    g = BsdRandom(seed)
    for _ in range(skip):
        g.next()
    for _ in range(count):
        print(grain(g.next(), amp))


if __name__ == "__main__":
    main()
