#!/usr/bin/python3
"""Writes binary slice-state entries of the Pitch and Oscillator operators
with struct (big-endian) into DIR:
  - pitch.bts: one channel state named "a" (the state holds only its name);
  - pitch_huge.bts: a header claiming 2^30 channel states;
  - oscil.bts: one channel "a" with phase 1000.5 (8-byte double), last pitch
    0.25 and pulse flag 0;
  - oscil_short.bts: the same state cut inside its phase;
each followed by a one-track clip "a" where the format has one.

Usage: sound_states.py DIR
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "clip"))
from slice_states import header, name  # noqa: E402
from slice_state_fixtures import bclip  # noqa: E402


def main(out):
    files = {
        "pitch.bts": header(1) + name("a") + bclip(),
        "pitch_huge.bts": header(1, 1 << 30) + name("a"),
        "oscil.bts": header(1) + name("a") + struct.pack(">dfi", 1000.5, 0.25, 0) + bclip(),
        "oscil_short.bts": header(1) + name("a") + struct.pack(">d", 1000.5)[:5],
    }
    for fname, body in files.items():
        with open(os.path.join(out, fname), "wb") as f:
            f.write(body)


if __name__ == "__main__":
    main(sys.argv[1])
