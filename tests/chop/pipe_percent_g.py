"""Checks texts against Python's "%g" % of float32 values.

usage: pipe_percent_g.py file
Each line of the file: the float's 32 bits in hexadecimal and the text
written for it. Prints "checked N mismatched M" and the first mismatches.
"""
import struct
import sys

bad = []
n = 0
with open(sys.argv[1]) as f:
    for line in f:
        bits, text = line.split()
        v = struct.unpack('<f', struct.pack('<I', int(bits, 16)))[0]
        n += 1
        if "%g" % v != text:
            bad.append((bits, text, "%g" % v))
print("checked", n, "mismatched", len(bad))
for b in bad[:10]:
    print(*b)
