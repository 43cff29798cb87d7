#!/usr/bin/python3
"""Reference for the phoneme models and detector of the Voice Sync operator.

Input lines "head|in|out" (the fixture's reference line), head words:
  power N RATE SIZE          | n samples | the bins of the power spectrum
  spectrum N RATE NF         | n samples | the smoothed unit-sum spectrum, level
  score N RATE NF SIL R NA   | NA model samples, then the frame | the score
  band SIL R LEVEL BINS      | lower, upper, frame spectrum | the score
  convert SUPER MIN C T      | scores, channel-major | converted scores
  detect VR OR SUPER THR L   | voice samples | output samples (silence model)
  slice VR OR SUPER THR L N1 N2 ... | the slices' samples one after another |
                             the output after each slice (silence model on
                             channel 0, time-sliced detection)
A transcription of the models: the spectrum is numpy.fft.rfft of the
mean-removed samples zero-padded to SIZE, scaled 1/SIZE, power times
log10(k RATE / (2 N)) (bin 0 weighted 0); spectrum models sum chunks of N,
smooth with a Gaussian of round(NF N / RATE) taps and divide by the sum;
scores are 1 - D/2 with the shift (or band) distance of the Part's search.
Exit status 0 when every line holds.
"""
import math
import sys

import numpy as np


def trunc(v):
    return int(math.trunc(v))


def rnd(v):
    return trunc(v + 0.5)


def log_table(N, rate):
    t = np.zeros(N // 2)
    for k in range(1, N // 2):
        v = k * rate * 0.5 / N
        t[k] = math.log10(v) if v > 0 else 0.0
    return t.astype(np.float32)


def power(x, n, size, N, table):
    x = np.array(x[:n], dtype=np.float64)
    s = x.sum()
    if not (-0.00001 <= s <= 0.00001):
        x = x - s / n
    buf = np.zeros(size)
    buf[:n] = x
    X = np.fft.rfft(buf) / size
    bins = size // 2
    k = np.arange(bins)
    w = table[np.minimum((k * N) // size, N // 2 - 1)]
    w = np.where((k * N) // size < N // 2, w, 0)
    return (X.real[:bins] ** 2 + X.imag[:bins] ** 2) * w


def normalise(p):
    s = p.sum()
    L = math.sqrt(2 * len(p) * s) if s > 0 else 0.0
    if s <= 0:
        return np.full(len(p), 1.0 / len(p)), L
    return p / s, L


def kernel(w):
    g = np.zeros(w)
    step = 8.0 / (w - 1)
    for t in range(w // 2):
        x = t * step - 4
        g[t] = g[w - 1 - t] = math.exp(-x * x / 2)
    if w % 2:
        g[w // 2] = 1.0
    s = g.sum()
    if not (-0.00001 <= s <= 0.00001):
        g = g / s
    return g


def smooth(p, w):
    if w < 2:
        return p.copy()
    g = kernel(w)
    out = np.zeros(len(p))
    for k in range(len(p)):
        for u in range(w):
            j = k + u - w // 2
            if 0 <= j < len(p):
                out[k] += p[j] * g[u]
    return out


def spectrum_model(x, N, rate, nf):
    table = log_table(N, rate)
    w = max(1, rnd(nf * N / rate))
    n = len(x)
    if n <= N:
        buf = np.zeros(N)
        buf[:n] = x
        total = power(buf, N, N, N, table)
        scale = N / n
    else:
        total = np.zeros(N // 2)
        chunks = 0
        for s in range(0, n, N):
            total += power(x[s:s + N], min(N, n - s), N, N, table)
            chunks += 1
        scale = chunks * N / n
    spec, L = normalise(smooth(total, w))
    return spec, L * scale


def reduce(ref, b, i, n, tol, d, r):
    s = d / tol if tol > 0 else 0.0
    lo = rnd(i / r) - i
    hi = rnd(i * r) - i
    start = rnd(lo * s)
    end = rnd(hi * s)
    if start == end:
        return d
    W = end - start
    for k in range(start, end + 1):
        j = max(i + k, 0)
        if j >= n:
            break
        x = (2.0 * (j - start) / W - 1) * tol
        if x > 0 and x > d:
            break
        if j + 1 < n:
            xn = (2.0 * (j + 1 - start) / W - 1) * tol
            if xn < 0 and -xn > d:
                continue
            p0 = np.array([x, b[j]])
            p1 = np.array([xn, b[j + 1]])
            v = p1 - p0
            q = np.array([0.0, ref])
            l2 = v.dot(v)
            u = (q - p0).dot(v) / l2 if l2 > 0 else 0.0
            c = p0 if u < 0 else p1 if u > 1 else p0 + u * v
        else:
            c = np.array([x, b[j]])
        d = min(d, math.hypot(c[0], ref - c[1]))
    return d


def peak_square(p):
    m = max(p.max(), 0.0)
    if m != 0:
        p = (2 * p / m) ** 2
    return p


def train(x, N, rate, sil, first, p):
    # The band of a voiced example, from the period the finder left.
    table = log_table(N, rate)
    size = N
    while size < p:
        size *= 2
    n = len(x)
    lower = upper = total = None
    e0, levels, count = 0.0, 0.0, 0
    start = first
    while start + p < n:
        P = peak_square(power(x[start:start + p], p, size, N, table))
        P, L = normalise(P)
        e = L * size / p
        if count == 0:
            lower, upper, total = P.copy(), P.copy(), P.copy()
            e0, count = e, 1
        elif (abs(e0 - e) < 0.25 * e0 or abs(e0 - e) < 0.25 * e) and e >= 0.1 * sil:
            upper = np.maximum(upper, P)
            lower = np.minimum(lower, P)
            total = total + P
            levels += e
            count += 1
        start += p
    level = (e0 + levels) / count
    mean = total / count
    d = upper - lower
    return np.maximum(lower, mean - 0.1 * d), np.minimum(upper, mean + 0.1 * d), level


def frame_cycle(x, N, rate, first, last, p):
    # A frame's cycle (first .. last) resampled to p samples, its squared-
    # peak spectrum on the grid of a period of p, and its level.
    c = last - first + 1
    n = len(x)
    if c == p:
        y = np.array(x[first:first + p], dtype=np.float64)
    else:
        y = np.zeros(p)
        for i in range(p):
            pos = i * (c / p)
            j = first + trunc(pos)
            f = pos - trunc(pos)
            y[i] = (1 - f) * x[j] + f * x[j + 1] if j + 1 < n else x[j]
    size = N
    while size < p:
        size *= 2
    P = peak_square(power(y, p, size, N, log_table(N, rate)))
    P, L = normalise(P)
    return P, L * size / p


def shift_score(a, b, level, sil, r):
    n = min(len(a), len(b))
    if level < 0.1 * sil:
        return 0.0
    tol = max(0.0, max(max(a[:n]), max(b[:n])))
    D = sum(reduce(a[i], b, i, n, tol, abs(a[i] - b[i]), r) for i in range(n))
    return 1 - 0.5 * D


def band_score(lower, upper, b, level, sil, r):
    n = min(len(lower), len(b))
    if level < 0.1 * sil:
        return 0.0
    tol = max(0.0, max(max(b[:n]), max(upper[:n])))
    D = 0.0
    for i in range(n):
        if lower[i] <= b[i] <= upper[i]:
            continue
        ref = upper[i] if b[i] > upper[i] else lower[i]
        D += reduce(ref, b, i, n, tol, abs(ref - b[i]), r)
    return 1 - 0.5 * D


def convert(S, C, T, sup, minscore):
    K = 2 * math.ceil(sup)
    g = np.array([math.exp(-0.5 * trunc((u - K) ** 2 * 4 / K)) for u in range(2 * K + 1)])
    g = g / g.sum()
    sm = np.zeros((C, T))
    for c in range(C):
        for f in range(T):
            sm[c, f] = sum(g[u] * S[c, min(T - 1, max(0, f + u - K))] for u in range(2 * K + 1))
    out = np.zeros((C, T))
    for f in range(T):
        w = 0
        for c in range(1, C):
            if sm[c, f] > sm[w, f]:
                w = c
        if sm[w, f] > minscore:
            out[w, f] = 1
    for c in range(C):
        was_on = run = prev = gap = last_on = last_off = 0
        for f in range(T):
            if out[c, f]:
                run += 1
                if gap < prev + run + 1 and last_on + 1 <= last_off:
                    for k in range(last_on + 1, last_off + 1):
                        out[:, k] = 0
                        out[c, k] = 1
                last_on = f
                was_on = 1
            else:
                if was_on:
                    prev = run
                    run = 0
                    gap = 0
                gap += 1
                if gap > 3:
                    prev = run = 0
                last_off = f
                was_on = 0
    return out


def silence_score(level, S):
    if level <= 0.1 * S:
        return 1.0
    if level >= S:
        return 0.0
    return 1 - (level - 0.1 * S) / (0.9 * S)


def detect(voice, vr, orate, sup, thr, L):
    T = trunc(L * sup)
    x = 1.0 / (orate * sup)
    fl = rnd(vr * sup * x)
    scores = np.zeros(T)
    for f in range(T):
        start = rnd((f - 0.5) * vr * x)
        fr = [voice[k] if 0 <= k < len(voice) else 0.0 for k in range(start, start + fl)]
        scores[f] = silence_score(np.mean(np.abs(fr)), thr)
    out = np.zeros(L)
    if T == L:
        return scores
    ratio = L / T
    acc = {}
    for f in range(T):
        j = trunc(math.floor(f * ratio + 0.5))
        if j < 0 or j >= L:
            break
        acc.setdefault(j, []).append(scores[f])
    for j, v in acc.items():
        out[j] = sum(v) / len(v)
    return out


def slices(data, counts, vr, orate, sup, thr, L):
    """Time-sliced detection of one voice track with one silence model."""
    H = trunc(trunc(vr / orate + 1) / sup)
    R = max(1, trunc(orate * 0.1))
    kern = np.array([math.exp(-1.5 * i * i / R) for i in range(R)])
    kern = kern / kern.sum()
    out_step = 1.0 / sup
    hop = (vr / orate) / sup
    fl = rnd(vr / orate)
    ring = [0.0] * R
    state = {"pos": 0, "max": 0.0}
    history = []
    result = []
    at = 0
    for count in counts:
        x = list(data[at:at + count])
        at += count
        out = [0.0] * L
        state["max"] = 0.0

        def flush(j):
            ring[state["pos"]] = state["max"]
            state["max"] = 0.0
            sm = sum(ring[(state["pos"] - k) % R] * kern[k] for k in range(R))
            if 0 <= j < L:
                out[j] = sm
            state["pos"] = (state["pos"] + 1) % R

        h = min(H, fl)
        p, o = float(count), float(L)
        while rnd(p) > -h:
            p -= hop
            o -= out_step
        p += hop
        o += out_step
        current = trunc(o)
        frames = 0
        while trunc(p) + fl <= count:
            if trunc(o) != current:
                flush(current)
                current = trunc(o)
            start = trunc(p)
            if start >= 0:
                fr = x[start:start + fl]
            else:
                back = -start
                old = ([0.0] * back + history)[-back:]
                fr = old + x[:fl + start]
            v = silence_score(np.mean(np.abs(fr)), thr)
            if v >= state["max"]:
                state["max"] = v
            frames += 1
            p += hop
            o += out_step
        if frames > 0:
            flush(current)
        if H > 0:
            history = (history + x[count - min(H, count):])[-H:]
        result += out
    return np.array(result)


def check(line):
    head, a, b = line.split("|")
    h = head.split()
    x = np.array([float(v) for v in a.split()])
    got = np.array([float(v) for v in b.split()])
    kind = h[0]
    if kind == "power":
        N, rate, size = int(h[1]), float(h[2]), int(h[3])
        want = power(x, len(x), size, N, log_table(N, rate))
        peak = max(abs(want).max(), 1e-30)
        return np.abs(want - got).max() <= 1e-5 * peak, want
    if kind == "spectrum":
        N, rate, nf = int(h[1]), float(h[2]), float(h[3])
        spec, level = spectrum_model(x, N, rate, nf)
        ok = np.abs(spec - got[:-1]).max() <= 1e-5 * spec.max()
        ok = ok and abs(level - got[-1]) <= 1e-4 * max(level, 1e-12)
        return ok, list(spec[:8]) + [level]
    if kind == "score":
        N, rate, nf, sil, r, na = int(h[1]), float(h[2]), float(h[3]), float(h[4]), \
            float(h[5]), int(h[6])
        a_spec, _ = spectrum_model(x[:na], N, rate, nf)
        b_spec, b_level = spectrum_model(x[na:], N, rate, nf)
        want = shift_score(a_spec, b_spec, b_level, sil, r)
        return abs(want - got[0]) <= 1e-4, want
    if kind == "frame":
        N, rate, first, last, p = int(h[1]), float(h[2]), int(h[3]), int(h[4]), int(h[5])
        power_, level = frame_cycle(x, N, rate, first, last, p)
        ok = len(got) == len(power_) + 1
        ok = ok and np.abs(power_ - got[:-1]).max() <= 1e-4 * max(power_.max(), 1e-30)
        ok = ok and abs(level - got[-1]) <= 1e-4 * max(level, 1e-12)
        return ok, list(power_[:8]) + [level]
    if kind == "band":
        sil, r, level, bins = float(h[1]), float(h[2]), float(h[3]), int(h[4])
        lower, upper, spec = x[:bins], x[bins:2 * bins], x[2 * bins:3 * bins]
        want = band_score(lower, upper, spec, level, sil, r)
        return abs(want - got[0]) <= 1e-4, want
    if kind == "train":
        N, rate, sil, first, p = int(h[1]), float(h[2]), float(h[3]), int(h[4]), int(h[5])
        lower, upper, level = train(x, N, rate, sil, first, p)
        bins = len(lower)
        peak = max(upper.max(), 1e-30)
        ok = len(got) == 2 * bins + 1
        ok = ok and np.abs(lower - got[:bins]).max() <= 1e-4 * peak
        ok = ok and np.abs(upper - got[bins:2 * bins]).max() <= 1e-4 * peak
        ok = ok and abs(level - got[-1]) <= 1e-4 * max(level, 1e-12)
        return ok, list(lower[:4]) + list(upper[:4]) + [level]
    if kind == "convert":
        sup, mn, C, T = float(h[1]), float(h[2]), int(h[3]), int(h[4])
        want = convert(x.reshape(C, T), C, T, sup, mn).reshape(-1)
        return np.array_equal(want, got), want
    if kind == "detect":
        vr, orate, sup, thr, L = float(h[1]), float(h[2]), float(h[3]), float(h[4]), int(h[5])
        want = detect(x, vr, orate, sup, thr, L)
        return np.abs(want - got).max() <= 1e-5, want
    if kind == "slice":
        vr, orate, sup, thr, L = float(h[1]), float(h[2]), float(h[3]), float(h[4]), int(h[5])
        counts = [int(v) for v in h[6:]]
        want = slices(x, counts, vr, orate, sup, thr, L)
        return len(want) == len(got) and np.abs(want - got).max() <= 1e-5, want
    return False, "unknown line " + kind


def main():
    bad = 0
    for line in open(sys.argv[1]):
        line = line.strip()
        if not line:
            continue
        ok, want = check(line)
        if not ok:
            bad += 1
            print("MISMATCH", line.split("|")[0], "want", want, "got", line.split("|")[2][:200])
    print("%d lines, %d mismatches" % (sum(1 for l in open(sys.argv[1]) if l.strip()), bad))
    sys.exit(1 if bad else 0)


main()
