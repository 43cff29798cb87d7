#!/usr/bin/python3
"""Writes binary slice-state entries of the Lag, Limit, Hold, Count and
Filter operators with struct (big-endian), one file per type in DIR, each
holding the slice header (format 1, state version V), one channel state
named "a" and no clip, plus one of another state version per type.

Usage: slice_states.py DIR
"""
import os
import struct
import sys


def header(version, count=1, times=(10, 9, 0, 0, 1, 1, 0, 0, 0, 0, 0)):
    """The slice header: format 1 with the state version in the high half,
    the channel state count; last, previous last, first slice, adjusted,
    available, initialised, restart, step budget, slice start and end,
    steady count; the last rate."""
    words = [(version << 16) | 1, count] + list(times)
    return struct.pack(">13i", *words) + struct.pack(">f", 30.0)


def name(text):
    return struct.pack(">i", len(text)) + text.encode()


def filt(size, history, fill, copy, samples):
    return struct.pack(">4i", size, history, fill, copy) + struct.pack(">%df" % size, *samples)


STATES = {
    # value, velocity
    "lag": (1, name("a") + struct.pack(">ff", 0.5, 0.25)),
    # held value, countdown
    "limit": (1, name("a") + struct.pack(">fi", 7.5, 2)),
    # previous control state, held value
    "hold": (1, name("a") + struct.pack(">if", 1, 4.5)),
    # previous input, count, on/off state, samples since the trigger
    "count": (1, name("a") + struct.pack(">ffii", 0.5, 7.0, 1, 4)),
    # the convolver, the spike remover with its slope, then the name
    "filter": (2, filt(4, 2, 1, 0, [1, 2, 3, 4]) + filt(3, 2, 2, 1, [5, 6, 7])
               + struct.pack(">f", 0.5) + name("a")),
}


def main(out):
    for kind, (version, body) in STATES.items():
        with open(os.path.join(out, kind + ".bts"), "wb") as f:
            f.write(header(version) + body)
        with open(os.path.join(out, kind + "9.bts"), "wb") as f:
            f.write(header(9) + body)


if __name__ == "__main__":
    main(sys.argv[1])
