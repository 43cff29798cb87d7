#!/usr/bin/python3
"""Independent writer and reader of hidden sections in QEL assembly files.

  hidden_ref.py write PLAIN OUT   writes the lines of PLAIN, hiding those
                                  between "#pragma crypt" and
                                  "#pragma endcrypt"
  hidden_ref.py read FILE OUT     writes the lines a reader delivers, the
                                  outer pragma lines as empty lines

Blocks: a big-endian 32-bit header (tag 0xA7C in bits 20-31, bit 16 for
zlib data, the length in bits 0-15 and 17-19), then the data XORed with
the low byte of a 32-bit LCG stepped once per byte of an 8192-byte buffer,
last byte first; the state runs on across the blocks of a section and
starts from the seed in every section.
"""
import struct
import sys
import zlib

SEED = 0x5EC7A1D3
MULT = 0x2C9277B5
ADD = 0x9E3779B9
BLOCK = 8192
TAG = 0xA7C


class Gen:
    def __init__(self):
        self.state = SEED

    def scramble(self, work):
        s = self.state
        for i in range(BLOCK - 1, -1, -1):
            s = (s * MULT + ADD) & 0xFFFFFFFF
            work[i] ^= s & 0xFF
        self.state = s


def write_block(out, gen, text):
    packed = zlib.compress(bytes(text))
    flag = 0
    data = bytes(text)
    if len(packed) < len(text):
        data, flag = packed, 1 << 16
    work = bytearray(data) + bytearray(BLOCK - len(data))
    gen.scramble(work)
    out += struct.pack(">I", (TAG << 20) | flag | len(data))
    out += work[:len(data)]


def write(lines):
    out = bytearray()
    gen = None
    held = bytearray()
    depth = 0

    def put(b):
        nonlocal held
        held += b
        while len(held) >= BLOCK:
            write_block(out, gen, held[:BLOCK])
            held = held[BLOCK:]

    for line in lines:
        if gen is None:
            out += line
            if line.startswith(b"#pragma crypt"):
                gen, depth, held = Gen(), 1, bytearray()
            continue
        if line.startswith(b"#pragma endcrypt"):
            if depth > 1:
                depth -= 1
                put(b"\n")
            else:
                put(line)
                if held:
                    write_block(out, gen, held)
                gen, depth = None, 0
        elif line.startswith(b"#pragma crypt"):
            depth += 1
            put(b"\n")
        else:
            put(line)
    if gen is not None and held:
        write_block(out, gen, held)
    return bytes(out)


class Reader:
    """Reads the blocks of one section from data at pos."""

    def __init__(self, data, pos):
        self.data, self.pos = data, pos
        self.gen = Gen()
        self.text = b""
        self.at = None  # None: a new block is needed
        self.ended = False

    def block(self):
        if self.pos + 4 > len(self.data):
            return False
        (head,) = struct.unpack(">I", self.data[self.pos:self.pos + 4])
        self.pos += 4
        if head >> 20 != TAG:
            raise ValueError("plain text after the pragma is not used here")
        n = head & 0x000EFFFF
        if n < 1 or n > BLOCK or self.pos + n > len(self.data):
            return False
        work = bytearray(self.data[self.pos:self.pos + n]) + bytearray(BLOCK - n)
        self.pos += n
        self.gen.scramble(work)
        if head & (1 << 16):
            try:
                text = zlib.decompress(bytes(work[:n]))
            except zlib.error:
                return False
            if not text or len(text) > BLOCK:
                return False
        else:
            text = bytes(work[:n])
        self.text = text + bytes(BLOCK - len(text))
        self.at = 0
        return True

    def char(self):
        if self.ended:
            return None
        if self.at is None or self.at == BLOCK:
            if not self.block():
                self.ended = True
                return None
        c = self.text[self.at]
        if c == 0:
            self.ended = True
            return None
        self.at += 1
        return c

    def line(self):
        if self.ended:
            return None
        got = bytearray()
        while True:
            c = self.char()
            if c is None or c in (0, 13, 10):
                break
            got.append(c)
        return bytes(got) + b"\n"


def read(data):
    lines = []
    pos = 0
    while pos < len(data):
        end = data.find(b"\n", pos)
        end = len(data) if end < 0 else end + 1
        line = data[pos:end]
        pos = end
        if not line.startswith(b"#pragma crypt"):
            lines.append(line)
            continue
        lines.append(b"\n")
        r = Reader(data, pos)
        depth = 1
        while True:
            got = r.line()
            if got is None:
                return lines
            if got.startswith(b"#pragma endcrypt"):
                depth -= 1
                if depth == 0:
                    lines.append(b"\n")
                    break
            lines.append(got)
        pos = r.pos
    return lines


def main():
    mode, src, dst = sys.argv[1:4]
    with open(src, "rb") as f:
        data = f.read()
    if mode == "write":
        lines = data.splitlines(keepends=True)
        result = write(lines)
    else:
        result = b"".join(read(data))
    with open(dst, "wb") as f:
        f.write(result)


if __name__ == "__main__":
    main()
