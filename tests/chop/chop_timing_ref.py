#!/usr/bin/python3
"""Independent references for the Delay, Interpolate, Cycle, Blend,
Envelope and Logic operators.

Reads a JSON list of cases written by the operator tests: each names its
kind, the inputs and parameters it was cooked with, and what the operator
gave ("got"). The expected result is computed here with numpy/scipy or a
transcription of the operator's rules, and compared. Exit status 1 with a
message on the first mismatch."""
import json
import math
import sys

import numpy as np
from scipy.interpolate import CubicHermiteSpline


def close(case, got, want, tol):
    got = np.asarray(got, dtype=np.float64)
    want = np.asarray(want, dtype=np.float64)
    if got.shape != want.shape:
        sys.exit(f"{case['what']}: length {got.shape} != {want.shape}")
    bad = np.nonzero(~np.isclose(got, want, atol=tol, rtol=0))[0]
    if len(bad):
        i = bad[0]
        sys.exit(f"{case['what']}: sample {i}: got {got[i]} want {want[i]}")


# --- Delay.
def delay(case):
    x = np.asarray(case["x"], dtype=np.float64)
    mode = case["mode"]
    n = len(x)
    if mode == "diff":
        # Taps 0 and 1 with gains 1 and -1: a first difference.
        return np.diff(x, prepend=0.0)
    d = case["delays"]
    if mode == "crop":
        want = np.zeros(n)
        for k in d:
            want += np.concatenate([np.zeros(k), x[: n - k]])
        return want
    if mode == "mix":
        return sum(np.roll(x, k) for k in d)
    if mode == "extend":
        m = max(d)
        want = np.zeros(n + m)
        for k in d:
            want += np.pad(x, (k, m - k))
        return want
    raise SystemExit("unknown delay mode " + mode)


# --- Interpolate: two segments over one span.
def interp(case):
    a = np.asarray(case["a"], dtype=np.float64)
    b = np.asarray(case["b"], dtype=np.float64)
    sa, sb = case["starta"], case["startb"]
    ea, eb = sa + len(a) - 1, sb + len(b) - 1
    S, E = min(sa, sb), max(ea, eb)
    out = np.full(E - S + 1, np.nan)
    rule = case["overlap"]
    if rule == "avg":
        acc = np.zeros(E - S + 1)
        cnt = np.zeros(E - S + 1)
        acc[sa - S: ea - S + 1] += a
        cnt[sa - S: ea - S + 1] += 1
        acc[sb - S: eb - S + 1] += b
        cnt[sb - S: eb - S + 1] += 1
        out = np.where(cnt > 0, acc / np.maximum(cnt, 1), np.nan)
    elif rule == "first":
        out[sb - S: eb - S + 1] = b
        out[sa - S: ea - S + 1] = a
    else:
        out[sa - S: ea - S + 1] = a
        out[sb - S: eb - S + 1] = b
    gap = np.nonzero(np.isnan(out))[0]
    if len(gap):
        g0, g1 = gap[0], gap[-1] + 1
        p, q = out[g0 - 1], out[g1]
        n = g1 - g0
        u = np.arange(1, n + 1) / (n + 1)
        shape = case["shape"]
        if shape == "add":
            out[g0:g1] = p + q
        elif shape == "cub":
            # The cubic with the values and slopes at both ends: the slope
            # before the gap from its last two samples, after it from the
            # first two.
            a = out[g0 - 1] - out[g0 - 2] if g0 >= 2 else 0.0
            b = out[g1 + 1] - out[g1] if g1 + 1 < len(out) else 0.0
            curve = CubicHermiteSpline([0.0, n + 1.0], [p, q], [a, b])
            out[g0:g1] = curve(np.arange(1, n + 1))
        else:
            w = {"lin": u, "ei": np.exp(5 * (u - 1)), "eo": 1 - np.exp(-5 * u),
                 "cos": (np.sin((2 * u - 1) * np.pi / 2) + 1) / 2}[shape]
            out[g0:g1] = q * w + (1 - w) * p
    return out


# --- Interpolate: any number of segments that do not overlap, in the
# order of the cook's stages: accumulate, fill every gap from the values
# on both sides, divide. A cubic gap takes as its first slope the two
# samples before it for the channel's first gap and the previous gap's
# second slope after that; its second slope is the two samples after it
# when both come from a segment.
def interpn(case):
    segs = [(s, np.asarray(v, dtype=np.float64)) for s, v in case["segs"]]
    # The span may start before every segment (another input starts
    # earlier): that first gap has nothing before it and holds the value
    # after it, but still hands its second slope on to the next gap.
    S = case.get("S", min(s for s, _ in segs))
    E = max(s + len(v) - 1 for s, v in segs)
    L = E - S + 1
    acc = np.zeros(L)
    cnt = np.zeros(L, dtype=int)
    for s, v in segs:
        acc[s - S: s - S + len(v)] += v
        cnt[s - S: s - S + len(v)] += 1
    shape = case["shape"]
    prev_b = None
    i = 0
    while i < L:
        if cnt[i]:
            i += 1
            continue
        g0 = i
        while i < L and cnt[i] == 0:
            i += 1
        g1 = i
        n = g1 - g0
        p, q = (acc[g0 - 1] if g0 > 0 else None), acc[g1]
        u = np.arange(1, n + 1) / (n + 1)
        if p is None:
            fill = np.full(n, q)
            if shape == "cub":
                prev_b = acc[g1 + 1] - acc[g1] if g1 + 1 < L and cnt[g1 + 1] > 0 else 0.0
        elif shape == "add":
            fill = np.full(n, p + q)
        elif shape == "cub":
            if prev_b is None:
                a = acc[g0 - 1] - acc[g0 - 2] if g0 >= 2 else 0.0
            else:
                a = prev_b
            b = acc[g1 + 1] - acc[g1] if g1 + 1 < L and cnt[g1 + 1] > 0 else 0.0
            fill = CubicHermiteSpline([0.0, n + 1.0], [p, q], [a, b])(np.arange(1, n + 1))
            prev_b = b
        else:
            w = {"lin": u, "ei": np.exp(5 * (u - 1)), "eo": 1 - np.exp(-5 * u),
                 "cos": (np.sin((2 * u - 1) * np.pi / 2) + 1) / 2}[shape]
            fill = q * w + (1 - w) * p
        acc[g0:g1] = fill
        cnt[g0:g1] = 1
    return acc / np.maximum(cnt, 1)


# --- Cycle: copies of the channel joined without blending.
def cycle(case):
    x = np.asarray(case["x"], dtype=np.float64)
    before, after, mirror = case["before"], case["after"], case["mirror"]
    if not mirror:
        return np.tile(x, before + 1 + after)
    parts = []
    for k in range(before + 1 + after):
        rel = k - before
        parts.append(np.flip(x) if rel % 2 else x)
    return np.concatenate(parts)


# --- Blend at every sample with numpy.interp resampling. Every input has
# one channel; input k (1-based, inputs[k - 1]) takes weight channel k - 1,
# or k - 2 in Difference omitting the first weight (the base has none).
def blend(case):
    w = np.asarray(case["weights"], dtype=np.float64)  # channels x samples
    rate, start = case["rate"], case["start"]
    n = w.shape[1]
    times = (start + np.arange(n)) / rate
    inputs = []
    for inp in case["inputs"]:
        t = (inp["start"] + np.arange(len(inp["x"]))) / inp["rate"]
        inputs.append(np.interp(times, t, inp["x"]))
    prop = case["method"] == "prop"
    off = 2 if case["omit"] and not prop else 1

    def weight(k):
        c = k - off
        return w[c] if 0 <= c < len(w) else None

    if prop:
        # Only inputs with a weight that is not zero everywhere are cooked;
        # input 1 when none is. The base is the lowest cooked input.
        live = [k for k in range(1, len(inputs) + 1)
                if weight(k) is not None and np.any(weight(k) != 0)]
        base = live[0] if live else 1
        num = sum(weight(k) * inputs[k - 1] for k in live)
        den = sum(weight(k) for k in live)
        num = num + np.zeros(n)
        den = den + np.zeros(n)
        out = np.where(np.abs(den) > 0.001, num / np.where(den == 0, 1, den), num)
        # Where the weights (nearly) cancel, the base takes the weight that
        # makes them sum to 1: its own weight w_b becomes 1 - (sum - w_b).
        wb = weight(base)
        if wb is not None:
            v = inputs[base - 1]
            fix = num - v * wb + v * (1 - (den - wb))
            out = np.where(np.abs(den) > 0.001, out, fix)
        return out
    base = inputs[0]
    out = base.copy()
    for k in range(2, len(inputs) + 1):
        if weight(k) is not None:
            out += weight(k) * (inputs[k - 1] - base)
    return out


# --- Envelope: a transcription of the decay follower and the windows.
def env_transform(x, bounds):
    return {"mag": abs(x), "power": x * x}.get(bounds, x)


def envelope_decay(x, w, bounds, L=None, both=True):
    n = len(x)
    L = n if L is None else L
    minima = bounds == "minima"
    beyond = (lambda a, b: a < b) if minima else (lambda a, b: a > b)
    g = L / n
    # Below a third of an output sample the factor would reach 1 or more
    # (infinite at width 0): k would turn negative and the envelope swing
    # past the signal, or become NaN. Such widths follow the signal (d = 1).
    d = 0.3333 / (w / g) if w / g > 0.3333 else 1.0

    def follow(y, k, e):
        if beyond(y, e):
            return 1.0, y
        if e != y:
            k = k - k * d
            e = (e - y) * k + y
        return k, e

    out = [0.0] * L
    k, e, b, binn = 1.0, 0.0, 0.0, math.floor(g)
    for i in range(n):
        p = (i + 1) * g
        k, e = follow(env_transform(x[i], bounds), k, e)
        if L == n:
            out[i] = e
            continue
        if beyond(e, b):
            b = e
        if math.floor(p) != binn:
            if 0 <= binn < L:
                out[binn] = b
            b, binn = 0.0, math.floor(p)
    if L != n:
        for j in range(max(0, binn), L):
            out[j] = b
    if both:
        k, e, b = 1.0, 0.0, 0.0
        if L == n:
            for j in range(L - 1, -1, -1):
                k, e = follow(env_transform(x[j], bounds), k, e)
                if beyond(e, out[j]):
                    out[j] = e
        else:
            cur = math.floor((n - 1) * g)
            for i in range(n - 1, -1, -1):
                k, e = follow(env_transform(x[i], bounds), k, e)
                nb = math.floor(i * g)
                if nb != cur:
                    if 0 <= cur < L and beyond(b, out[cur]):
                        out[cur] = b
                    b, cur = 0.0, nb
                if beyond(e, b):
                    b = e
            if 0 <= cur < L and beyond(b, out[cur]):
                out[cur] = b
    return np.asarray(out)


def envelope(case):
    x = case["x"]
    if case["method"] == "decay":
        out = envelope_decay(x, case["width"], case["bounds"], case.get("length"),
                             not case.get("oneside", False))
        if case.get("norm"):
            m = np.mean(np.square(x))
            out = out * (m / np.mean(np.square(out)))
        return out
    # Window maxima joined by cubic Hermite segments at the centres. Each
    # window's value sits at its own centre: shifted one slot on (the first
    # repeated), the envelope would lag the signal by a whole window.
    w = case["width"]
    vals, cur, started, end = [], 0.0, False, w
    for i, v in enumerate(x):
        y = env_transform(v, case["bounds"])
        if not started or y > cur:
            cur = y
        started = True
        if i >= end:
            vals.append(cur)
            started = False
            end += w
    # The last window, cut short by the end of the signal, keeps its own
    # extreme: filled with the previous window's value instead, a peak in
    # the last samples would be missing from the envelope.
    if started:
        vals.append(cur)
    L = len(x)
    # The slots after the last window hold its value, so the segment from
    # the last centre to the next slot's centre runs on to the end of the
    # output (rising or falling with the last centre's slope and coming
    # back to the last value), not a flat hold.
    vals = vals + [vals[-1]]
    centres = np.array([math.floor(w / 2 + j * w + 0.5) for j in range(len(vals))])
    v = np.asarray(vals)
    vv = np.concatenate([[v[0]], v, [v[-1]]])
    slopes = (vv[2:] - vv[:-2]) / (2 * w)
    # Segments that start at or after the last sample draw nothing.
    used = np.searchsorted(centres, L - 1, side="left") + 1
    c, v, slopes = centres[:used], v[:used], slopes[:used]
    out = np.empty(L)
    idx = np.arange(L)
    out[idx <= c[0]] = v[0]
    if len(c) > 1:
        spline = CubicHermiteSpline(c, v, slopes)
        mid = (idx > c[0]) & (idx <= c[-1])
        out[mid] = spline(idx[mid])
    out[idx > c[-1]] = v[-1]
    return out


# --- Logic: a transcription of conversion, pre-operations and combining.
def logic(case):
    chans = case["channels"]  # list of sample lists, one input
    conv = case["convert"]
    b0, b1 = sorted(case.get("bounds", [0, 1]))
    conv_fn = {
        "nonzero": lambda v: v < -1e-5 or v > 1e-5,
        "pos": lambda v: v > 1e-5,
        "bound": lambda v: b0 - 1e-5 <= v <= b1 + 1e-5,
    }[conv]
    cells = [[1 if conv_fn(v) else 0 for v in ch] for ch in chans]
    pre = case["preop"]
    n = len(cells[0]) if cells else 0
    if pre in ("invert", "toggle", "rise", "fall"):
        out = []
        for c in cells:
            prev, tog, o = 0, 0, []
            for v in c:
                if pre == "invert":
                    o.append(1 - v)
                elif pre == "toggle":
                    if v and not prev:
                        tog = 1 - tog
                    o.append(tog)
                elif pre == "rise":
                    o.append(1 if v and not prev else 0)
                else:
                    o.append(1 if not v and prev else 0)
                prev = v
            out.append(o)
        cells = out
    elif pre in ("radio", "radio2"):
        a = b = None
        flag = case.get("flag", 0)
        sel = []
        for s in range(n):
            for r, c in enumerate(cells):
                before = c[s - 1] if s > 0 else 0
                if c[s] and not before:
                    if pre == "radio" or flag == 0:
                        a = r
                    else:
                        b = r
                    if pre == "radio2":
                        flag = 1 - flag
                    break
            sel.append((a, b))
        cells = [[1 if sel[s][0] == r or (pre == "radio2" and sel[s][1] == r) else 0
                  for s in range(n)] for r in range(len(cells))]
    op = case["chanop"]
    if op == "off":
        return cells
    res = []
    for s in range(n):
        vals = [c[s] for c in cells]
        on = [v != 0 for v in vals]
        r = {
            "and": int(all(on)), "or": int(any(on)),
            "xor": int(len(set(vals)) > 1), "nand": int(not all(on)),
            "nor": int(not any(on)), "eqv": int(len(set(vals)) == 1),
            "first": next((i for i, o in enumerate(on) if o), -1),
            "last": max((i for i, o in enumerate(on) if o), default=-1),
        }[op]
        res.append(r)
    return [res]


KINDS = {"delay": delay, "interp": interp, "interpn": interpn, "cycle": cycle, "blend": blend,
         "envelope": envelope}


def main():
    cases = json.load(open(sys.argv[1]))
    for case in cases:
        if case["kind"] == "logic":
            want = logic(case)
            for k, row in enumerate(want):
                close(dict(case, what=f"{case['what']} channel {k}"), case["got"][k], row, 0)
            continue
        close(case, case["got"], KINDS[case["kind"]](case), case.get("tol", 1e-5))
    print(f"{len(cases)} cases match")


if __name__ == "__main__":
    main()
