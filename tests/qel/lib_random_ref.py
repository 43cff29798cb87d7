#!/usr/bin/python3
"""Reference values of the QEL random ops: a transcription of the running
generator (state * 1664525 + 1013904223 modulo 2^32), the unit value of a
state and the key mixing of the hashed ops. Prints one case per line:

    <op> <input words...> = <result words...>

For nrandom the inputs are the start state and the mask bytes of a varying
run (0 active); the results are every element's components, inactive
elements keeping -1. Words are hexadecimal bit patterns.
"""
import math
import struct
import sys

M = 0xFFFFFFFF


def step(s):
    return (s * 1664525 + 1013904223) & M


def unit(s):
    return struct.unpack("<f", struct.pack("<I", (s & 0x7FFFFF) | 0x3F800000))[0] - 1.0


def fbits(x):
    return "%08x" % struct.unpack("<I", struct.pack("<f", x))[0]


def ibits(i):
    return "%08x" % (i & M)


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def sequence(k):
    h = k ^ (((k ^ 0xFF328300) * (k ^ 0xE39392D1)) & M)
    s = ((~h & M) * h) & M
    out = []
    for _ in range(4):
        s = step(s)
        out.append(unit(s))
    return out


def seed_of(x):
    if math.isnan(x) or math.isinf(x):
        return 0
    fl = math.floor(x)
    if abs(fl) >= 2.0 ** 63:
        return 0
    return int(fl) & M


def key2(a, b):
    return ((a ^ 0xFFFFDEAD) * (b ^ 0xFFFFC0DE)) & M


def key3(x, y, z):
    return ((x ^ 0xFFFF3CE3) * (y ^ 0xFFFF7BA5) * (z ^ 0xFFFFD169)) & M


def result(letter, k):
    q = sequence(k)
    if letter == "F":
        return [q[0]]
    if letter == "V":
        return [q[2], q[1], q[0]]
    return q


def main():
    out = []
    ints = [0, 1, 5, -1, -7, 2 ** 31 - 1, -2 ** 31, 16777217, 123456789]
    floats = [0.0, 2.7, -0.5, 5.0, -1e10, 1e30, 33554433.0, 0.999]
    for r in "FVP":
        for a in ints:
            out.append("random@%sI %s = %s" % (r, ibits(a), " ".join(
                fbits(v) for v in result(r, a & M))))
        for a in floats:
            a = f32(a)
            out.append("random@%sF %s = %s" % (r, fbits(a), " ".join(
                fbits(v) for v in result(r, seed_of(a)))))
        for a, b in [(3, 4), (-5, 16777217), (2 ** 31 - 1, 0)]:
            if r == "F":
                k = key2(a & M, b & M)
            else:
                k = key2(seed_of(f32(float(a))), seed_of(f32(float(b))))
            out.append("random@%sII %s %s = %s" % (r, ibits(a), ibits(b), " ".join(
                fbits(v) for v in result(r, k))))
        for a, b in [(3.0, 4.0), (-0.25, 9.75)]:
            k = key2(seed_of(a), seed_of(b))
            out.append("random@%sFF %s %s = %s" % (r, fbits(a), fbits(b), " ".join(
                fbits(v) for v in result(r, k))))
        for v in [(1.5, -2.5, 3.0), (0.0, 0.0, 0.0)]:
            k = key3(*[seed_of(c) for c in v])
            out.append("random@%sV %s = %s" % (r, " ".join(fbits(c) for c in v), " ".join(
                fbits(x) for x in result(r, k))))
        for v in [(1.5, -2.5, 3.0, 7.0)]:
            k = (key3(*[seed_of(c) for c in v[:3]]) * (seed_of(v[3]) ^ 0xFFFF0397)) & M
            out.append("random@%sP %s = %s" % (r, " ".join(fbits(c) for c in v), " ".join(
                fbits(x) for x in result(r, k))))
    # The running generator: nrandom@V takes x from the third draw.
    for letter, count in (("F", 1), ("V", 3), ("P", 4)):
        for start, mask in ((1964, [0, 0, 1, 0]), (0xDEADBEEF, [1, 0, 0])):
            s = start
            vals = []
            for m in mask:
                if m:
                    vals += [-1.0] * count
                    continue
                draws = []
                for _ in range(count):
                    s = step(s)
                    draws.append(unit(s))
                vals += draws[::-1] if letter == "V" else draws
            out.append("nrandom@%s %s %s = %s" % (letter, ibits(start), " ".join(
                ibits(m) for m in mask), " ".join(fbits(v) for v in vals)))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
