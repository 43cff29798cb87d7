#!/usr/bin/python3
# Writer of the system's own 8-bit four-channel image file, transcribed from
# its description: a 2048-byte header area, then every line (bottom first)
# as run groups or literal pixels in packets that never cross a 1024-byte
# block. Usage: glimra_ref.py width height pixels.raw out.pic
# pixels.raw holds the caller's pixels (alpha, blue, green, red), bottom
# line first. The bytes of a block after its end word are written as zeros.
import struct
import sys

width, height = int(sys.argv[1]), int(sys.argv[2])
raw = open(sys.argv[3], 'rb').read()
assert len(raw) == width * height * 4

head = bytearray(512)
struct.pack_into('<I', head, 0, 0xE8EB)
struct.pack_into('<H', head, 4, 1)
head[134:143] = b'R8G8B8A8\0'
struct.pack_into('<hhhhHHH', head, 460, height, width, height, width, 15, 0, 1024)
out = bytearray(head)
out += struct.pack('<II', 2048, 0)
out += bytes(1528)

block = bytearray(1024)
pos = 0


def end_block():
    global pos, block
    if pos == 0:
        return
    block[pos:pos + 2] = b'\0\0'
    out.extend(block)
    block = bytearray(1024)
    pos = 0


def put(data):
    global pos
    block[pos:pos + len(data)] = data
    pos += len(data)


def packets(kind, items, size):
    # The room test keeps 4 bytes: the packet's header word and the end
    # word that must still fit after it.
    while 1024 - pos < size * len(items) + 4:
        fit = (1024 - pos - 4) // size
        if fit >= 1:
            put(struct.pack('<H', kind << 12 | (fit - 1)))
            put(b''.join(items[:fit]))
            items = items[fit:]
        end_block()
    if items:
        put(struct.pack('<H', kind << 12 | (len(items) - 1)))
        put(b''.join(items))


def runs(pixels):
    groups = []
    i = 0
    while i < width:
        run = 1
        while i + run < width and run < 256 and pixels[i + run] == pixels[i]:
            run += 1
        groups.append(bytes([run - 1]) + pixels[i])
        # The first group is always kept: a one-pixel line is one run.
        if len(groups) > 1 and len(groups) * 5 > width * 4:
            return None
        i += run
    return groups


for y in range(height):
    line = raw[y * width * 4:(y + 1) * width * 4]
    pixels = [line[4 * i:4 * i + 4] for i in range(width)]
    groups = runs(pixels)
    if groups is not None:
        packets(2, groups, 5)
    else:
        packets(1, pixels, 4)
end_block()
open(sys.argv[4], 'wb').write(out)
