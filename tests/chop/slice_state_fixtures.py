#!/usr/bin/python3
"""Writes binary saved forms of the Delay and Envelope slice states and of
the Logic entry with struct, big-endian, from their published layouts.

Usage: slice_state_fixtures.py DIR. Writes into DIR:
  - delay.btsslope: one channel "a": unused integers 7 8 9 10, then four
    sliding-window histories of capacity 3 holding 1 2 3, 4 5 6, 7 8 9 and
    10 11 12 (head 2, start 3, last count 3, total 3);
  - envelope.btsenvlp: one channel "a": k 0.5, e 0.25, p 3, b 0.125;
  - logic.blogic: version 3, flag 1, range 0 .. 2, grid of 2 samples, 1 row,
    2 columns (combine chops on) whose first cell holds state bytes 1 1
    (and a third byte that is dropped), selections A = [5, none],
    B = [3], alternation 1;
each followed by a one-track clip "a" of samples 1.5, -2 at rate 30.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "clip"))
from clip_fixtures import packet  # noqa: E402  (the tagged packet of clip files)
from slice_states import header, name  # noqa: E402  (the slice header, a name)


def bclip():
    clip_id, track_id = 15, 16
    out = struct.pack(">I", 0x62636C70)
    out += packet(clip_id, 1, struct.pack(">f", 30.0))
    out += packet(clip_id, 3, struct.pack(">i", 2))
    track = packet(track_id, 1, struct.pack(">h", 1) + b"a")
    track += packet(track_id, 2, struct.pack(">2f", 1.5, -2.0))
    track += packet(track_id, 0)
    out += packet(clip_id, 5, struct.pack(">i", 1) + track)
    out += packet(clip_id, 0)
    return out


# Last 5, previous last 4, available and initialised, slice 5 .. 5.
SLICE_TIMES = (5, 4, 0, 0, 1, 1, 0, 0, 5, 5, 0)


def history(values):
    cap = len(values)
    return struct.pack(">7i", 3, cap, cap, cap - 1, cap, cap, cap) + struct.pack(
        ">%df" % cap, *values)


def main():
    d = sys.argv[1]
    delay = header(0, 1, SLICE_TIMES) + name("a") + struct.pack(">4i", 7, 8, 9, 10)
    for k in range(4):
        delay += history([3 * k + 1.0, 3 * k + 2.0, 3 * k + 3.0])
    envelope = header(0, 1, SLICE_TIMES) + name("a") + struct.pack(">4f", 0.5, 0.25, 3.0, 0.125)
    logic = struct.pack(">4i", 3, 1, 0, 2) + b"\x01"
    logic += struct.pack(">6i", 2, 1, 2, 0, 1, 2)
    logic += struct.pack(">2i", 1, 3) + bytes([1, 1, 9]) + struct.pack(">i", 0)
    logic += struct.pack(">i", 2)
    logic += struct.pack(">i", 2) + struct.pack(">2H", 5, 65535)
    logic += struct.pack(">i", 1) + struct.pack(">H", 3) + struct.pack(">i", 1)
    for file, body in (("delay.btsslope", delay + bclip()),
                       ("envelope.btsenvlp", envelope + bclip()),
                       ("logic.blogic", logic + bclip())):
        with open(os.path.join(d, file), "wb") as f:
            f.write(body)


if __name__ == "__main__":
    main()
