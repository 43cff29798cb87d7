#!/usr/bin/python3
"""Writes clip, channel and audio fixtures and what reading them must give.

Usage: clip_fixtures.py DIR. Writes into DIR:
  - WAV files of 8, 16, 24 and 32 bits (two channels) with the wave module;
    the expected floats come from reading them back with wave and decoding
    the bytes with numpy (unsigned 8-bit: (b - 128) / 127; 16-bit: / 32767;
    24-bit: signed, / 2^23; 32-bit: / 2^31).
  - AIFF files written with struct from the published layout: the usual
    chunk order, SSND before COMM with an odd-sized SSND (its pad byte) and a
    COMT chunk to pass over; samples big-endian and signed.
  - a .bclip in the tagged binary form and a .chan text file.
  - expected.txt: one line per file, "name channels rate frames v...", the
    values interleaved by frame; for the .chan file the values come from
    numpy.loadtxt(comments='#').
"""
import os
import struct
import sys
import wave

import numpy as np

FRAMES = 37
RATE = 22050


def samples(bits):
    """Two channels of integer samples covering the extremes of the width."""
    t = np.arange(FRAMES)
    if bits == 8:
        lo, hi = -127, 127
    else:
        lo, hi = -(1 << (bits - 1)), (1 << (bits - 1)) - 1
    a = np.round(np.sin(t * 0.37) * hi).astype(np.int64)
    b = np.round(np.cos(t * 0.11) * hi * 0.5).astype(np.int64)
    a[0], a[1], b[0] = hi, lo, 0
    return np.clip(np.stack([a, b], axis=1), lo, hi)


def wav_bytes(ints, bits):
    if bits == 8:
        return (ints + 128).astype(np.uint8).tobytes()
    width = bits // 8
    out = bytearray()
    for v in ints.reshape(-1):
        out += int(v).to_bytes(width, "little", signed=True)
    return bytes(out)


def decode_wav(path):
    with wave.open(path, "rb") as w:
        ch, width, rate, n = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
        raw = w.readframes(n)
    if width == 1:
        vals = (np.frombuffer(raw, np.uint8).astype(np.float64) - 128) / 127.0
    elif width == 2:
        vals = np.frombuffer(raw, "<i2").astype(np.float64) / 32767.0
    elif width == 3:
        b = np.frombuffer(raw, np.uint8).reshape(-1, 3).astype(np.int64)
        v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
        v = np.where(v >= 1 << 23, v - (1 << 24), v)
        vals = v / float(1 << 23)
    else:
        vals = np.frombuffer(raw, "<i4").astype(np.float64) / float(1 << 31)
    return ch, rate, n, vals


def extended(rate):
    """An 80-bit IEEE extended value of a positive integer rate."""
    e = rate.bit_length() - 1
    mant = rate << (63 - e)
    return struct.pack(">HQ", 16383 + e, mant)


def aiff_bytes(ints, bits, ssnd_first=False, odd_pad=False):
    width = (bits + 7) // 8
    data = bytearray()
    for v in ints.reshape(-1):
        data += int(v).to_bytes(width, "big", signed=True)
    if odd_pad:
        data += b"\x55"  # an odd data size: the chunk is followed by a pad
    comm = b"COMM" + struct.pack(">IhIh", 18, ints.shape[1], ints.shape[0], bits) + extended(RATE)
    size = 8 + len(data)
    ssnd = b"SSND" + struct.pack(">III", size, 0, 0) + bytes(data)
    if size % 2:
        ssnd += b"\x00"
    comt = b"COMT" + struct.pack(">I", 3) + b"abc\x00"
    body = (ssnd + comt + comm) if ssnd_first else (comm + comt + ssnd)
    return b"FORM" + struct.pack(">I", 4 + len(body)) + b"AIFF" + body


def packet(cls, code, body=b""):
    return struct.pack(">Ihh", 8 + len(body), cls, code) + body


def bclip_bytes():
    clip_id, track_id = 15, 16
    out = struct.pack(">I", 0x62636C70)
    out += packet(clip_id, 1, struct.pack(">f", 24.0))
    out += packet(clip_id, 2, struct.pack(">f", -2.0))
    out += packet(clip_id, 3, struct.pack(">i", 3))
    tracks = b""
    for name, vals, left in (("tx", (1.0, 2.5, -3.0), 1), ("ty", (0.0, 0.5, 9.0), 2)):
        tracks += packet(track_id, 1, struct.pack(">h", len(name)) + name.encode())
        tracks += packet(track_id, 3, struct.pack(">i", left))
        tracks += packet(track_id, 5, struct.pack(">f", 7.0))
        tracks += packet(track_id, 2, struct.pack(">3f", *vals))
        tracks += packet(track_id, 0)
    out += packet(clip_id, 5, struct.pack(">i", 2) + tracks)
    out += packet(clip_id, 0)
    return out


def main():
    d = sys.argv[1]
    lines = []

    def expect(name, ch, rate, frames, vals):
        lines.append(" ".join([name, str(ch), str(rate), str(frames)] + ["%.9g" % v for v in vals]))

    for bits in (8, 16, 24, 32):
        ints = samples(bits)
        name = "s%d.wav" % bits
        with wave.open(os.path.join(d, name), "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(bits // 8)
            w.setframerate(RATE)
            w.writeframes(wav_bytes(ints, bits))
        ch, rate, n, vals = decode_wav(os.path.join(d, name))
        expect(name, ch, rate, n, vals)

        scale = {8: 127.0, 16: 32767.0, 24: float(1 << 23), 32: float(1 << 31)}[bits]
        for tag, first, pad in (("", False, False), ("_swapped", True, bits == 8)):
            name = "s%d%s.aiff" % (bits, tag)
            with open(os.path.join(d, name), "wb") as f:
                f.write(aiff_bytes(ints, bits, first, pad))
            vals = ints.reshape(-1) / scale
            if pad:
                # The chunk's size counts 75 sample bytes (74 and the extra
                # 0x55); the pad byte after it is not sample data. Read with
                # the data it would make 76 bytes, a 38th frame (0x55, pad)
                # the file does not hold, so the reader leaves it out: 37
                # whole frames, the 0x55 being no whole frame.
                pass
            expect(name, 2, RATE, FRAMES, vals)

    with open(os.path.join(d, "take.bclip"), "wb") as f:
        f.write(bclip_bytes())
    expect("take.bclip", 2, 24, 3, [1.0, 0.0, 2.5, 0.5, -3.0, 9.0])

    chan = "# a channel file\n1 2 3\n\n  4 5 6 # trailing\n# 7 8 9\n-1.5 0 1e3\n"
    with open(os.path.join(d, "rows.chan"), "w") as f:
        f.write(chan)
    rows = np.loadtxt(os.path.join(d, "rows.chan"), comments="#")
    expect("rows.chan", rows.shape[1], 60, rows.shape[0], rows.reshape(-1))

    with open(os.path.join(d, "expected.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
