#!/usr/bin/python3
"""Reference checks of the time operators (sequence, shift, trim, time warp
and the loop check of the temporal filter), transcribed from their
descriptions with numpy and exact fractions. Where the code departs from a
description on purpose (a range kept from ending before it starts, the
scroll of a shift), the function says what the description gives and why
it is not followed.

The test writes a JSON list of cases; each command checks every case and
prints what differs, exiting 1 when anything does.

  loop CASES    {"start","end","smode","emode","frames":[f..],"got":[g..]}:
                the frame fetched for each frame
  ranges CASES  {"type":"sequence"|"shift"|"trim", the type's settings,
                "inputs":[[s,e]|null..], "range":[start,end],
                "shown":[[frame, input, input frame]..]}: the node's range
                and the input frame each frame shows (input -1: none)
  tima CASES    {"start","end","smode","emode","black","white","map","got"}:
                the time warp of the test generator's frames by the map
                (both KVRAW files: a line "KVRAW width height bytes", then
                RGBA rows from the bottom)
"""
import json
import sys
from fractions import Fraction

import numpy as np


def read(path):
    with open(path, "rb") as f:
        head = f.readline().split()
        assert head[0] == b"KVRAW", path
        w, h, b = int(head[1]), int(head[2]), int(head[3])
        dt = np.uint8 if b == 1 else np.dtype("<u2")
        return np.frombuffer(f.read(), dtype=dt).reshape(h, w, 4)


def loop_check(f, s, e, smode, emode):
    """Repeated until a frame is returned: clamp, loop, bounce or pass."""
    while True:
        if s <= f <= e:
            return f
        after = f > e
        mode = emode if after else smode
        end = e if after else s
        if mode == 0:
            return end
        if mode == 3:
            return f
        if mode not in (1, 2):
            return end
        if s == e:
            return s
        if mode == 1:
            f = f - (e - s + 1) if after else f + (e - s + 1)
        else:
            f = 2 * end - f


def loop(cases):
    bad = 0
    for c in cases:
        want = [loop_check(f, c["start"], c["end"], c["smode"], c["emode"])
                for f in c["frames"]]
        if want != c["got"]:
            print(f"loop {c}: want {want}")
            bad = 1
    return bad


def length(r):
    return r[1] - r[0] + 1


def sequence_shows(c, frame):
    inputs = c["inputs"]
    start = c["range"][0]
    o = frame - start
    for i, r in enumerate(inputs):
        if r is None:
            continue
        if o < length(r):
            return i, r[0] + o
        o -= length(r)
    last = len(inputs) - 1
    return (last, o) if inputs and inputs[last] is not None else (-1, 0)


def want_range(c):
    """The range as the description gives it, then held to end >= start.

    Departure kept: the description's sequence without a connected input
    ends at start - 1, and its trim cutting more frames than there are (or
    an absolute end before the start) ends before it starts. Every COP range
    keeps endFrame >= startFrame (the base's setFrameRange); an inverted
    range would give a negative frame count and no frame to clamp a request
    to, so such a range keeps its first frame."""
    r = c["inputs"][0] if c["inputs"] else None
    if c["type"] == "sequence":
        start = r[0] if r is not None else 1
        total = sum(length(x) for x in c["inputs"] if x is not None)
        start, end = start, start + total - 1
    elif c["type"] == "shift":
        start = c["shift"] if c["reference"] == 1 else r[0] + c["shift"]
        end = start + length(r) - 1
    elif c["reference"] == 1:
        start, end = c["start"], c["end"]
    else:
        start, end = r[0] + c["start"], r[1] - c["end"]
    return [start, max(start, end)]


def shows(c, frame):
    """The input and input frame shown at a frame of the node's range (the
    input itself keeps the frame within its own range)."""
    i, f = unclamped(c, frame)
    if i >= 0:
        s, e = c["inputs"][i]
        f = min(max(f, s), e)
    return i, f


def c_mod(a, n):
    """mod keeping the sign of the dividend."""
    r = abs(a) % n
    return -r if a < 0 else r


def described_scroll(g, start, end, n, scroll):
    """Scrolling as described: f' within the node's start..end becomes
    ((f' - start + scroll) mod n) + start, mod with the dividend's sign."""
    if scroll and start <= g <= end:
        return c_mod(g - start + scroll, n) + start
    return g


def sound_scroll(g, s, e, n, scroll):
    """Departure kept: the scroll wraps within the input's own frames s..e,
    forwards and backwards. The description compares the input frame f'
    with the node's shifted range and wraps into it: with any shift some
    frames are not scrolled and others are sent past the input's end, and a
    negative scroll repeats the first frame instead of looping, so the
    "loop" loses frames. With no shift and scroll >= 0 both agree."""
    if scroll and s <= g <= e:
        return (g - s + scroll) % n + s   # Python's % wraps backwards too
    return g


def unclamped(c, frame):
    start, end = c["range"]
    frame = min(max(frame, start), end)
    if c["type"] == "sequence":
        return sequence_shows(c, frame)
    s, e = c["inputs"][0]
    if c["type"] == "trim":
        return 0, frame
    g = frame + s - start
    n = e - s + 1
    sound = sound_scroll(g, s, e, n, c["scroll"])
    if start == s and c["scroll"] >= 0:
        # Where the description is sound, the two agree.
        assert sound == described_scroll(g, start, end, n, c["scroll"])
    return 0, sound


def ranges(cases):
    bad = 0
    for c in cases:
        want = want_range(c)
        if want != c["range"]:
            print(f"{c['name']}: range {c['range']} != {want}")
            bad = 1
            continue
        for frame, inp, got in c["shown"]:
            i, f = shows(c, frame)
            if inp != i or (i >= 0 and got != f):
                print(f"{c['name']}: frame {frame} shows input {inp} frame "
                      f"{got}, want input {i} frame {f}")
                bad = 1
    return bad


def gen_frame(f, w, h, deep):
    """The test generator's frame f: red the row, green the column, blue
    the frame (each & 255), alpha 255."""
    rows, cols = np.mgrid[0:h, 0:w]
    px = np.stack([rows & 255, cols & 255, np.full_like(rows, f & 255),
                   np.full_like(rows, 255)], axis=-1).astype(np.int64)
    return px * 257 if deep else px


def levels(a, b):
    """For each level: the earlier frame (relative to min(a, b)) and the
    later frame's weight in 255ths, with exact fractions."""
    d = b - a
    table = []
    for v in range(256):
        if d >= 0:
            f = min(max(Fraction(v * d, 255), 0), d)
        else:
            f = Fraction(v * d, 255) + a - b
        earlier = f.numerator // f.denominator
        w = min(max(int((f - earlier) * 255), 0), 255)
        table.append((earlier, w))
    return table


def tima_case(c):
    m = read(c["map"])
    got = read(c["got"])
    h, w = got.shape[:2]
    deep = got.dtype != np.uint8
    lv = (m[:, :, 0] >> 8) if m.dtype != np.uint8 else m[:, :, 0]
    lv = lv.astype(np.int64)
    a, b = c["black"], c["white"]
    base = min(a, b)
    s, e = c["start"], c["end"]
    table = levels(a, b)

    def frame(rel):
        f = loop_check(rel + base, s, e, c["smode"], c["emode"])
        if f < s or f > e:
            return np.zeros((h, w, 4), dtype=np.int64)
        return gen_frame(f, w, h, deep)

    want = np.zeros((h, w, 4), dtype=np.int64)
    for v in np.unique(lv):
        earlier, wt = table[v]
        sel = lv == v
        ep = frame(earlier)[sel]
        if wt == 0:
            want[sel] = ep
        else:
            lp = frame(earlier + 1)[sel]
            want[sel] = (ep * (255 - wt) + lp * wt + 127) // 255
    want = want.astype(got.dtype)
    bad = np.argwhere(got != want)
    if len(bad):
        y, x, ch = bad[0]
        print(f"tima {c['name']}: {len(bad)} values differ, first at row {y}"
              f" column {x} channel {ch}: {got[y, x, ch]} != {want[y, x, ch]}"
              f" (level {lv[y, x]}: {table[lv[y, x]]}, base {base})")
        return 1
    return 0


def tima(cases):
    return max([tima_case(c) for c in cases] + [0])


def main():
    cmd, path = sys.argv[1], sys.argv[2]
    with open(path) as f:
        cases = json.load(f)
    return {"loop": loop, "ranges": ranges, "tima": tima}[cmd](cases)


if __name__ == "__main__":
    sys.exit(main())
