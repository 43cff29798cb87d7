#!/usr/bin/env python3
"""Fixtures of stored soft-lock records and SOP flag packets.

Writes, into the folder given, the binary entries the loader tests read:
"bslock" records packed as struct.pack('>iiii' + 'i4f'*n) (format, point
count, primitive count, record count, then per record a point number and
four floats), and "SOP_Node" flag packets (an 8-byte header: length, class
id 3, packet id 1; then two-byte records).
"""
import os
import struct
import sys


def bslock(points, prims, records, count=None):
    n = len(records) if count is None else count
    flat = []
    for r in records:
        flat.extend(r)
    return struct.pack('>iiii' + 'i4f' * len(records), 1, points, prims, n,
                       *flat)


def flags_packet(body):
    return struct.pack('>IHH', 8 + len(body), 3, 1) + body


FIXTURES = {
    # Point 7 unchanged (dropped), point 2 moved by x = 0.5 (kept).
    'two.bslock': bslock(5, 1, [(7, 0, 0, 0, 0), (2, 0.5, 0, 0, 0)]),
    # A record count the bytes cannot hold.
    'short.bslock': bslock(5, 1, [(1, 1, 0, 0, 0)], count=1000000),
    'negative.bslock': bslock(5, 1, [(1, 1, 0, 0, 0)], count=-1),
    # A negative point number is skipped, the rest is read.
    'badpoint.bslock': bslock(5, 1, [(-4, 1, 0, 0, 0), (3, 0, 2, 0, 0)]),
    # Point 1 moved by (1, 0, 0) on a line of 5 points.
    'move1.bslock': bslock(5, 1, [(1, 1, 0, 0, 0)]),
    # "d1", "r0", "E", then data that must not be read.
    'flags.bsop': flags_packet(b'd1r0Er1'),
    # An unknown code is skipped.
    'unknown.bsop': flags_packet(b'x1r1d0E0'),
    # No 'E' record: the records before the end are kept, the read past
    # the packet's end is a stream error.
    'noend.bsop': flags_packet(b'd1r1'),
}


def main():
    out = sys.argv[1]
    for name, data in FIXTURES.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
