#!/usr/bin/python3
"""Reference for the Parametric EQ operator (numpy transcriptions).

Input lines "head|first|second" (the fixture's reference lines):
  table CENTER BW FGAIN PGAIN SHAPE DROPOFF N W | the band table |
  side AVERAGE GAIN BASE EFFECT STOP N | side samples | the sideband table
  echo PRE PREDELAY PREDROP POST POSTDELAY POSTDROP REMAINDER | in | out
  pitch RATE TO | in | out   (out's strongest frequency within 0.5% of TO)
Band table: every bin the pass gain P; r = 2^(bw/2), lo = c/r, hi = c r,
bins trunc(lo/w + 0.5) .. trunc(hi/w + 1.5) (at most n/2), f = lo + (b - b0) w,
x = ln f - ln c, h = (ln hi - ln lo)/2; triangle T = P + (F - P) d(1 - |x|/h),
shape S <= 0.5: 2S T + 2(0.5 - S) F, else 2(S - 0.5) G + 2(1 - S) T with the
Gaussian G = P + (F - P) d(exp(-0.5 (3x/h)^2)); mirrored.
Sideband: powers of n-point chunks (numpy.fft.fft, bins 1 .. n-1, averaged),
spread over log frequency with s = 1.4142^effect, normalised by the largest,
times the gain; pass base + e, stop base + 1 - e.
Echo: numpy.convolve of the input with the taps (1 at 0, predrop^k at
-round(k predelay), postdrop^k at +round(k postdelay)): crop keeps the
input's length, extend adds trunc(post x postdelay) samples, mix folds them
back onto the start (sample i onto i mod the input's length).
Exit status 0 when every line holds.
"""
import math
import sys

import numpy as np

import spectral_ref


def drop(v, d):
    if d == 1:
        return v
    if d == 0:
        return np.ones_like(v)
    return np.sign(v) * np.abs(v) ** d


def band(c, bw, F, P, S, D, n, w):
    t = np.full(n, P, dtype=float)
    half = n // 2
    r = 2 ** (bw / 2)
    lo, hi = c / r, c * r
    if c <= 0 or bw <= 0:
        # Departure kept: with no width h is 0 and with no centre ln 0 is
        # taken, so the band formulas give NaN gains (a corrupted channel);
        # the band is left out and every bin keeps the pass gain.
        return t
    h = (math.log(hi) - math.log(lo)) / 2
    b0 = math.trunc(lo / w + 0.5)
    if b0 > half:
        return t
    b1 = min(math.trunc(hi / w + 1.5), half)
    b = np.arange(max(b0, 0), b1 + 1)
    x = np.log(lo + (b - b0) * w) - math.log(c)
    T = P + (F - P) * drop(1 - np.abs(x) / h, D)
    if S <= 0.5:
        e = 2 * S * T + 2 * (0.5 - S) * F
    else:
        G = P + (F - P) * drop(np.exp(-0.5 * (3 * x / h) ** 2), D)
        e = 2 * (S - 0.5) * G + 2 * (1 - S) * T
    t[b] = e
    t[n - np.arange(1, half)] = t[np.arange(1, half)]
    return t


def side(samples, average, gain, base, effect, stop, n):
    p = np.zeros(n)
    chunks = 0
    at = 0
    while at < len(samples) and (average or chunks == 0):
        c = np.zeros(n)
        part = samples[at:at + n]
        c[:len(part)] = part
        p[1:] += np.abs(np.fft.fft(c) / n)[1:] ** 2
        chunks += 1
        at += n
    if chunks > 1:
        p /= chunks
    half = n // 2
    s = 1.4142 ** effect
    if abs(s - 1) >= 1e-5:
        q = np.zeros(n)
        for i in range(1, half):
            j0 = max(1, int(min(min(i / s, i * s), half)))
            j1 = int(min(max(i / s, i * s), half))
            j = np.arange(j0, j1 + 1)
            q[j] += p[i] * np.exp(-1.5 * (np.log(j / i) / math.log(s)) ** 2)
        q[n - np.arange(1, half)] = q[np.arange(1, half)]
        p = q
    m = p.max()
    if abs(m) > 1e-5:
        p = p / m
    if abs(gain - 1) >= 1e-5:
        p = p * gain
    return base + 1 - p if stop else base + p


def echo(x, pre, pred, predrop, post, postd, postdrop, remainder):
    offs = [0] + [-math.floor(k * pred + 0.5) for k in range(1, pre + 1)] + \
        [math.floor(k * postd + 0.5) for k in range(1, post + 1)]
    gains = [1] + [predrop ** k for k in range(1, pre + 1)] + \
        [postdrop ** k for k in range(1, post + 1)]
    lo = min(offs)
    kernel = np.zeros(max(offs) - lo + 1)
    for o, g in zip(offs, gains):
        kernel[o - lo] += g
    L = len(x)
    e = math.trunc(post * postd)
    length = L + e if remainder != 0 and e > 0 else L
    padded = np.concatenate([x, np.zeros(length - L)])
    full = np.convolve(padded, kernel)
    out = full[-lo:-lo + length]
    if remainder == 2 and length > L:
        # Every sample from L on lands L (or a multiple of L) earlier.
        folded = np.zeros(L)
        np.add.at(folded, np.arange(length) % L, out)
        out = folded
    return out


def main(path):
    bad = 0
    for words, a, b in spectral_ref.lines(path):
        nums = [float(v) for v in words[1:]]
        kind = words[0]
        if kind == "table":
            c, bw, F, P, S, D, n, w = nums
            want = band(c, bw, F, P, S, D, int(n), w)
            err = np.max(np.abs(a - want))
        elif kind == "side":
            avg, gain, base, effect, stop, n = nums
            want = side(a, int(avg), gain, base, effect, int(stop), int(n))
            err = np.max(np.abs(b - want))
        elif kind == "echo":
            want = echo(a, int(nums[0]), nums[1], nums[2], int(nums[3]), nums[4], nums[5],
                        int(nums[6]))
            err = np.max(np.abs(b - want)) if len(want) == len(b) else 1e9
        else:
            rate, to = nums
            spec = np.abs(np.fft.rfft(b * np.hanning(len(b))))
            peak = np.argmax(spec) * rate / len(b)
            err = abs(peak - to) / to / 0.005 * 1e-4
        if not err <= 1e-4:
            bad += 1
            print("%s: error %g%s" % (" ".join(words), err, (" peak %g" % peak) if kind == "pitch" else ""))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
