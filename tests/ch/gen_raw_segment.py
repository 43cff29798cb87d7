#!/usr/bin/python3
"""Reference runs of raw channel segments in single precision.

A raw segment keeps samples over a window [raw start, raw end] of sample
indices, stretched over its length. This script models it on its own
(sample interpolation with linear continuation outside the window, nearest
sample writes, length changes that stretch the samples or move the window
and grow the samples at either end, length scaling and reversal) and plays
random sequences of edits, writing tests/ch/data/ch_raw_segment.txt:

  seg  id count length inSlope outSlope s0 s1 ...
  op   id n kind a b c                edit n of the segment (kinds below)
  st   id n count rawStart rawEnd rawScale length inSlope outSlope
  ev   id n t value                   the value at local time t after it
  smp  id n index value               one sample after it

Edit kinds: 1 set sample (value a at time b); 2 set length (a, side b,
resampling when c is 1); 3 scale length by a; 4 reverse.

Every number is a float32 and every operation is done in float32 in the
order written, as the segment does it. Run with /usr/bin/python3.
"""
import math
import os
import random

import numpy as np

f = np.float32
MIN_LENGTH = f(0.00001)
ZERO_INVERSE = f(100000000.0)
# The time tolerance of a manager at 60 frames per second.
TOL = f(1.0) / (f(60.0) * f(100.0))


class Raw:
    def __init__(self, samples, length):
        self.s = [f(v) for v in samples]
        self.a = f(0.0)
        self.b = f(len(samples) - 1)
        self.set_length_fields(f(length))
        self.scale = f(len(samples) - 1) * self.inv
        self.in_slope = f(0.0)
        self.out_slope = f(0.0)

    def set_length_fields(self, length):
        if not length >= MIN_LENGTH:
            length = f(0.0)
        self.length = length
        self.inv = ZERO_INVERSE if length == 0 else f(1.0) / length

    def x_of(self, t):
        return (f(t) - f(0.0)) * (self.b - self.a) * self.inv + self.a

    def evaluate(self, t):
        s = self.s
        a, b = self.a, self.b
        x = self.x_of(t)
        ia, ib = int(a), int(b)
        if ia == ib:
            return s[ia]
        if x < a:
            return s[ia] + (s[ia] - s[ia + 1]) * (a - x)
        if x >= b:
            return s[ib] + (s[ib] - s[ib - 1]) * (x - b)
        i = math.floor(x)
        fr = x - f(i)
        if fr <= 0:
            return s[i]
        return (f(1.0) - fr) * s[i] + fr * s[i + 1]

    def set_sample(self, value, t):
        x = self.x_of(t)
        if x < self.a:
            i = int(self.a)
        elif x >= self.b:
            i = int(self.b)
        else:
            i = int(math.floor(x + f(0.5)))
        self.s[i] = f(value)

    def move_window(self, d, side):
        n = d * self.scale
        if side == 1:
            self.a = self.a - n
            if self.a > self.b:
                self.a = self.b
            if abs(self.a) < TOL:
                self.a = f(0.0)
            if self.a < 0:
                k = math.ceil(-float(self.a))
                self.s = [self.s[0]] * k + self.s
                self.a = self.a + f(k)
                self.b = self.b + f(k)
        else:
            last = f(len(self.s) - 1)
            self.b = self.b + n
            if self.b < self.a:
                self.b = self.a
            if abs(self.b - last) < TOL:
                self.b = last
            if self.b > last:
                while len(self.s) - 1 < math.ceil(float(self.b)):
                    self.s.append(self.s[-1])

    def set_length(self, length, side, resample):
        length = f(length)
        if not length >= MIN_LENGTH:
            length = f(0.0)
        if length == self.length:
            return
        inv = ZERO_INVERSE if length == 0 else f(1.0) / length
        if resample:
            self.length = length
            self.inv = inv
            self.scale = (self.b - self.a) * inv
            return
        self.move_window(length - self.length, side)
        self.length = length
        self.inv = inv

    def scale_length(self, factor):
        factor = f(factor)
        if self.length == 0:
            return
        length = factor * self.length
        if length < MIN_LENGTH:
            length = MIN_LENGTH
            factor = MIN_LENGTH / self.length
        if length == self.length:
            return
        self.in_slope = self.in_slope / factor
        self.out_slope = self.out_slope / factor
        self.length = length
        self.inv = f(1.0) / length
        self.scale = (self.b - self.a) * self.inv

    def reverse(self):
        self.s.reverse()
        last = f(len(self.s) - 1)
        self.a, self.b = last - self.b, last - self.a
        self.in_slope, self.out_slope = self.out_slope, self.in_slope


def g(v):
    return "%.9g" % float(v)


def main():
    rng = random.Random(121)
    lines = []
    for cid in range(40):
        count = rng.randint(2, 24)
        length = f(rng.choice([0.25, 0.5, 1.0, 1.3, 2.0, 3.7]))
        samples = [f(rng.uniform(-10.0, 10.0)) for _ in range(count)]
        seg = Raw(samples, length)
        seg.in_slope = f(rng.uniform(-2.0, 2.0))
        seg.out_slope = f(rng.uniform(-2.0, 2.0))
        lines.append("seg %d %d %s %s %s " % (cid, count, g(length),
                                              g(seg.in_slope),
                                              g(seg.out_slope))
                     + " ".join(g(v) for v in samples))
        for n in range(rng.randint(1, 6)):
            kind = rng.choice([1, 2, 2, 2, 3, 4])
            if kind == 1:
                a = f(rng.uniform(-5.0, 5.0))
                b = f(rng.uniform(-0.3, 1.2) * float(seg.length))
                c = 0
                seg.set_sample(a, b)
            elif kind == 2:
                a = f(float(seg.length) * rng.uniform(0.3, 1.8))
                b = rng.choice([0, 1, 2])
                c = rng.choice([0, 1])
                seg.set_length(a, b, c)
            elif kind == 3:
                a = f(rng.choice([0.5, 0.8, 1.25, 2.0, 3.0]))
                b = c = 0
                seg.scale_length(a)
            else:
                a = b = c = 0
                seg.reverse()
            lines.append("op %d %d %d %s %s %s" % (cid, n, kind, g(a), g(b), c))
            lines.append("st %d %d %d %s %s %s %s %s %s" % (
                cid, n, len(seg.s), g(seg.a), g(seg.b), g(seg.scale),
                g(seg.length), g(seg.in_slope), g(seg.out_slope)))
            for i in range(len(seg.s)):
                lines.append("smp %d %d %d %s" % (cid, n, i, g(seg.s[i])))
            span = float(seg.length) if seg.length > 0 else 1.0
            for k in range(13):
                t = f(-0.25 * span + k * 1.5 * span / 12.0)
                lines.append("ev %d %d %s %s" % (cid, n, g(t),
                                                g(seg.evaluate(t))))
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "data", "ch_raw_segment.txt")
    with open(out, "w") as fh:
        fh.write("# Generated by gen_raw_segment.py\n")
        fh.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
