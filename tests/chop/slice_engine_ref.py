#!/usr/bin/python3
# Reference slices of a time-sliced channel operator that cooks whole
# ranges (mode 0, resizing its clip, no reference input, always active,
# never steady, changes "always"), written from the rules of the slice
# engine alone: the current index, the start after the last sample, the
# test for time that has not advanced, the wrap of the playback range, the
# slice size limit and the bookkeeping of the last indices.
#
# One departure from the bookkeeping as written: a cooked slice also ends
# the first slice (not only a current index that differs from the
# previous last one). Written literally, the second frame of play would
# cook samples 0 .. 1, the first sample twice, where playing frames 1, 2, 3
# is to give the slices 0..0, 1..1, 2..2.
#
# usage: slice_engine_ref.py G1 (the last sample of the playback range;
# the range starts at sample 0), 30 frames per second, slice rate 30,
# slice size 60 frames. Prints, for each sequence, "seq" and then one line
# per cook: "frame start end", or "frame -" when nothing was cooked.
import math
import random
import sys

import numpy as np

FPS = 30.0
RATE = 30.0
S = 60.0


def trunc(x):
    return int(x)  # toward zero, as a C conversion


class Engine:
    def __init__(self, g0, g1):
        self.g0, self.g1 = g0, g1
        self.initialised = 0

    def begin(self, t):
        self.last = self.prev = trunc(t * RATE)
        self.first = 1
        self.restart = 0
        self.available = 0
        self.initialised = 1

    def cook(self, t):
        g0, g1 = self.g0, self.g1
        L = g1 - g0 + 1
        F = math.floor(t * FPS + 0.5)
        cur = F if RATE == FPS else math.floor(F * RATE / FPS + 0.5)
        if not self.initialised:
            self.begin(t)
        start = self.last + (1 if cur != self.last and not self.first else 0)
        if self.restart:
            start, self.restart = cur, 0
        end = cur
        reach = trunc((S - 1) / FPS * RATE)
        maxlen = reach + 1
        behind = (cur <= self.last and (cur >= self.prev or cur >= self.last - maxlen)
                  and not self.first)
        sl = None
        if not behind:
            if start < g0:
                start = g0
            if start > g1:
                before = start
                start -= L
                if cur > before:
                    end = cur - L
            if end < start:
                if self.last == end:
                    start = end
                else:
                    start -= L
                    if end - start + 1 > maxlen:
                        start = end - maxlen
                    elif end > g1:
                        end = g1
            if end - start + 1 > maxlen:
                start = end - reach
                self.last = start
            if end < start:
                end = start
            sl = (start, end)
            self.available = 1
        # Never steady and changes "always": the node always asks again.
        if cur != self.prev or sl is not None:
            self.first = 0
        if self.available or self.first:
            self.prev, self.last = self.last, cur
        return sl


def main():
    g1 = int(sys.argv[1])
    rnd = random.Random(709)
    top = g1 + 1  # the last frame of the range
    cooked = 0
    for _ in range(40):
        print("seq")
        e = Engine(0, g1)
        # A sequence starts with a rewind at another frame than the last
        # one cooked: at the same time the node would not cook at all.
        frame = rnd.choice([f for f in range(1, top + 1) if f != cooked])
        for _ in range(25):
            if frame == cooked:
                # The same time again: nothing changed, so the node is not
                # cooked and its indices stay as they are.
                print(f"{frame} -")
                frame = step(rnd, frame, top)
                continue
            cooked = frame
            # Times are single floats, as a cook's context holds them: the
            # start's trunc(t x rate) may then fall a sample short of the
            # current index's rounding.
            t = float(np.float32(frame - 1) / np.float32(FPS))
            sl = e.cook(t)
            print(f"{frame} -" if sl is None else f"{frame} {sl[0]} {sl[1]}")
            frame = step(rnd, frame, top)


def step(rnd, frame, top):
    x = rnd.random()
    if x < 0.45:
        frame += 1
    elif x < 0.55:
        pass
    elif x < 0.65:
        frame -= rnd.randint(1, 5)
    elif x < 0.8:
        frame += rnd.randint(2, 150)
    elif x < 0.9:
        frame -= rnd.randint(6, 150)
    else:
        frame = rnd.choice([1, top, top - 1, 2])
    return max(1, min(top + 40, frame))


main()
