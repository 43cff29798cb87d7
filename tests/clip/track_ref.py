#!/usr/bin/python3
"""Independent checks of the track operations against numpy and scipy.

Usage: track_ref.py MODE FILE. Each mode reads the lines the test wrote and
exits 1 (printing the worst difference) when a value is off.

eval:      "pad RULE v...", "single RULE v..." for indices -20..27 under
           rule 0 hold (numpy.pad edge), 2 cycle (wrap), 3 mirror (reflect);
           "interp A B N v..." against numpy.interp; "data d...".
pitch:     pitch shifting with a fixed pitch (see mode_pitch).
reshape:   despike, slope classes, quantize and limit (see mode_reshape).
range:     "range LEN d... LEFT RIGHT DEFAULT START END N v..." against a
           transcription of the single-index rule and the range rule (regions
           left / inside / right, error-diffused counts, ends included);
           "-" marks a value no region writes.
"""
import math
import sys
import numpy as np


def fail(msg):
    print(msg)
    sys.exit(1)


def check(name, got, want, tol):
    got = np.asarray(got, dtype=float)
    want = np.asarray(want, dtype=float)
    if got.shape != want.shape:
        fail(f"{name}: {got.shape} values, expected {want.shape}")
    err = np.max(np.abs(got - want)) if got.size else 0.0
    if err > tol:
        fail(f"{name}: off by {err}\n got {got}\nwant {want}")


def mode_eval(path):
    lines = [l.split() for l in open(path)]
    data = np.array([float(x) for l in lines if l[0] == "data" for x in l[1:]])
    modes = {0: "edge", 2: "wrap", 3: "reflect"}
    for l in lines:
        if l[0] in ("pad", "single"):
            rule = int(l[1])
            padded = np.pad(data, 20, mode=modes[rule])  # index -20 .. n+19
            want = padded[: 48]
            check(f"{l[0]} rule {rule}", [float(x) for x in l[2:]], want, 1e-5)
        elif l[0] == "interp":
            a, b, n = float(l[1]), float(l[2]), int(l[3])
            x = np.linspace(a, b, n)
            want = np.interp(x, np.arange(len(data)), data)
            check("interp", [float(v) for v in l[4:]], want, 1e-4)




def floats(tokens, count):
    return [float(x) for x in tokens[:count]], tokens[count:]


def mode_dsp(path):
    """Lines written by the signal-processing test:
    corr MODE L k.. N d.. out..   vs scipy.ndimage.correlate1d
    oa L k.. N d.. out..          vs scipy.signal.oaconvolve (first N)
    interp S s.. D out..          vs numpy.interp at k (S-1)/(D-1)
    hermite S s.. D out..         vs scipy.interpolate.CubicHermiteSpline
    cubic x0 y0 s0 x1 y1 s1 a b c d   vs numpy.linalg.solve
    slerp ax ay az bx by bz N w.. then N triples   vs Slerp (degrees, xyz)
    """
    from scipy import ndimage, signal
    from scipy.interpolate import CubicHermiteSpline
    from scipy.spatial.transform import Rotation, Slerp
    for line in open(path):
        t = line.split()
        kind, t = t[0], t[1:]
        if kind == "corr":
            mode = t[0]
            L = int(t[1]); k, t = floats(t[2:], L)
            n = int(t[0]); d, t = floats(t[1:], n)
            want = ndimage.correlate1d(np.array(d), np.array(k), mode=mode)
            check(f"correlate1d {mode} L={L}", [float(x) for x in t], want, 1e-4)
        elif kind == "oa":
            L = int(t[0]); k, t = floats(t[1:], L)
            n = int(t[0]); d, t = floats(t[1:], n)
            want = signal.oaconvolve(np.array(d), np.array(k))[:n]
            scale = max(1.0, np.max(np.abs(want)))
            check(f"oaconvolve L={L} n={n}", np.array([float(x) for x in t]) / scale,
                  want / scale, 2e-4)
        elif kind == "interp":
            S = int(t[0]); s, t = floats(t[1:], S)
            D = int(t[0])
            x = np.arange(D) * (S - 1) / (D - 1)
            check(f"interp {S}->{D}", [float(v) for v in t[1:]], np.interp(x, np.arange(S), s), 1e-4)
        elif kind == "hermite":
            S = int(t[0]); s, t = floats(t[1:], S)
            D = int(t[0])
            s = np.array(s)
            slopes = np.empty(S)
            slopes[1:-1] = (s[2:] - s[:-2]) / 2
            slopes[0] = s[1] - s[0]
            slopes[-1] = s[-1] - s[-2]
            # The last step's end slope: one-sided; the last sample's own
            # slope is 0 as a segment start (never used inside the range).
            x = np.arange(D) * (S - 1) / (D - 1)
            spline = CubicHermiteSpline(np.arange(S), s, slopes)
            check(f"hermite {S}->{D}", [float(v) for v in t[1:]], spline(x), 1e-4)
        elif kind == "cubic":
            x0, y0, s0, x1, y1, s1 = (float(v) for v in t[:6])
            m = np.array([[x0**3, x0**2, x0, 1], [x1**3, x1**2, x1, 1],
                          [3 * x0**2, 2 * x0, 1, 0], [3 * x1**2, 2 * x1, 1, 0]])
            want = np.linalg.solve(m, np.array([y0, y1, s0, s1]))
            check("cubic segment", [float(v) for v in t[6:10]], want, 1e-3)
        elif kind == "slerp":
            a = [float(v) for v in t[:3]]; b = [float(v) for v in t[3:6]]
            n = int(t[6]); w, t = floats(t[7:], n)
            got = np.array([float(v) for v in t]).reshape(n, 3)
            ends = Rotation.from_euler("xyz", [a, b], degrees=True)
            want = Slerp([0, 1], ends)(w)
            have = Rotation.from_euler("xyz", got, degrees=True)
            err = np.degrees((want.inv() * have).magnitude())
            if np.max(err) > 1e-2:
                fail(f"slerp off by {np.max(err)} degrees")


def single_value(d, x, left, right, dflt):
    """The value at fractional index x: data inside, extend rules outside."""
    n = len(d)
    last = n - 1
    if n < 1:
        return 0.0
    i = math.floor(x)
    f = x - i
    if 0 <= x <= last:
        if last == 0 or x == last:
            return d[last] if last else d[0]
        return (1 - f) * d[i] + f * d[i + 1]
    rule = left if x < 0 else right
    if rule == 1:  # slope
        if last < 1:
            return d[0]
        if x < 0:
            return d[0] + (d[1] - d[0]) * x
        return d[last] + (d[last] - d[last - 1]) * (x - last)
    if rule == 2:  # cycle
        if last < 1:
            return d[0]
        j = i % n
        k = 0 if j + 1 > last else j + 1
        return (1 - f) * d[j] + f * d[k]
    if rule == 3:  # mirror
        if last < 1:
            return d[0]
        p = 2 * last
        j = i % p
        k = 0 if j + 1 > p - 1 else j + 1
        if j >= last:
            j = p - j
        if k >= last:
            k = p - k
        return (1 - f) * d[j] + f * d[k]
    if rule == 4:
        return dflt
    return d[0] if x < 0 else d[last]  # hold


def range_values(d, left, right, dflt, start, end, n):
    """n values over the index range start..end; None where nothing writes."""
    if len(d) == 0:
        return [0.0] * n
    if n < 1:
        return []
    if n == 1:
        return [single_value(d, (start + end) / 2, left, right, dflt)]
    last = len(d) - 1
    out = [None] * n
    scale = n / (end - start + 1)
    regions = []
    if start < 0:
        regions.append((start, min(end, -1.0), "left"))
    if start <= last and end >= 0:
        regions.append((max(start, 0.0), min(end, float(last)), "inside"))
    if end > last:
        regions.append((max(start, last + 1.0), end, "right"))
    carry = 0.0
    for a, b, kind in regions:
        exact = (b - a + 1) * scale
        count = math.floor(exact + carry + 0.5)
        carry = exact + carry - count
        first = math.floor((a - start) * scale + 0.5)
        if count < 1:
            continue
        if count == 1:
            if first < n:
                out[first] = single_value(d, (a + b) / 2, left, right, dflt)
            continue
        for k in range(count):
            x = a + k * (b - a) / (count - 1)
            if kind == "inside":
                x = min(max(x, 0.0), float(last))
                v = single_value(d, x, left, right, dflt)
            else:
                rule = left if kind == "left" else right
                if rule == 4:
                    v = dflt
                elif rule in (1, 2, 3) and len(d) < 2:
                    v = d[0]
                elif rule in (1, 2, 3):
                    # the rule's own formula at x, whichever side of 0 it is
                    if rule == 1:
                        v = (d[0] + (d[1] - d[0]) * x if kind == "left"
                             else d[last] + (d[last] - d[last - 1]) * (x - last))
                    else:
                        v = periodic_value(d, x, rule)
                else:
                    v = d[0] if kind == "left" else d[last]
            # The counts can reach past n by rounding: nothing is written
            # past the end of out.
            if first + k < n:
                out[first + k] = v
    return out


def periodic_value(d, x, rule):
    """The cycle (2) or mirror (3) formula at any x, i = floor(x)."""
    n = len(d)
    last = n - 1
    i = math.floor(x)
    f = x - i
    if rule == 2:
        j = i % n
        k = 0 if j + 1 > last else j + 1
    else:
        p = 2 * last
        j = i % p
        k = 0 if j + 1 > p - 1 else j + 1
        if j >= last:
            j = p - j
        if k >= last:
            k = p - k
    return (1 - f) * d[j] + f * d[k]


def mode_range(path):
    worst = 0.0
    cases = 0
    for l in open(path):
        t = l.split()
        if not t or t[0] != "range":
            continue
        cases += 1
        count = int(t[1])
        d = [float(v) for v in t[2:2 + count]]
        rest = t[2 + count:]
        left, right = int(rest[0]), int(rest[1])
        dflt, start, end = float(rest[2]), float(rest[3]), float(rest[4])
        n = int(rest[5])
        got = rest[6:]
        want = range_values(d, left, right, dflt, start, end, n)
        if len(got) != len(want):
            fail(f"{l.strip()}: {len(got)} values, expected {len(want)}")
        for g, w in zip(got, want):
            if w is None:
                continue
            if g == "-":
                fail(f"{l.strip()}: a written value is missing (want {want})")
            err = abs(float(g) - w) / max(1.0, abs(w))
            if err > 1e-4:
                fail(f"{l.strip()}\n want {want}")
            worst = max(worst, err)
    if cases == 0:
        fail("no range cases")
    print(f"{cases} range cases, worst relative difference {worst}")


# Transcriptions of the reshaping rules, written from their text.
def ref_despike(d, thr, eff, mw):
    d = list(d); n = len(d)
    if n < 3: return d
    prev = 0.0
    for i in range(0, n-2):
        if abs(d[i+1]-d[i]) > thr:
            W = mw if i+1+mw < n else n-2-i
            found = None; fb = None
            for k in range(1, W+1):
                delta = d[i+1+k]-d[i]
                if abs(delta) < k*thr:
                    if found is None: found = k
                    elif abs(delta-prev) < abs((d[i+1+found]-d[i])-prev): found = k
                elif found is None:
                    if fb is None or abs(delta) < abs(d[i+1+fb]-d[i]): fb = k
            best = found if found is not None else (fb if fb is not None else 0)
            a = d[i]; b = d[i+best+1]
            for m in range(1, best+1):
                t = m/(best+1)
                d[i+m] = (1-eff)*d[i+m] + eff*(t*b+(1-t)*a)
        prev = d[i+1]-d[i]
    return d
def ref_classify(s):
    n = len(s)
    f = [2] + [ (1 if s[i]>s[i-1] else -1 if s[i]<s[i-1] else 0) for i in range(1,n)]
    tot = 0; cnt = 0; i = 1
    while i < n:
        if f[i] == 0: i += 1; continue
        j = i
        while j+1 < n and f[j+1] == f[i]: j += 1
        if j > i:
            st = max(range(i, j+1), key=lambda m: (abs(s[m]-s[m-1]), -m))
            for m in range(i, j+1):
                if m != st: f[m] = 0
            tot += math.degrees(math.atan(abs(s[st]-s[st-1]))); cnt += 1
        i = j+1
    if cnt:
        mean = tot/cnt
        for m in range(1, n):
            if f[m] in (1, -1) and math.degrees(math.atan(abs(s[m]-s[m-1]))) < 0.8*mean: f[m] = 0
    return f
def ref_quantize(d, up, lo, mode, step, off, keep):
    out = []
    for x in d:
        v = (x-off)/step
        v = math.ceil(v) if mode == 1 else math.floor(v) if mode == 2 else math.floor(v+0.5)
        r = v*step+off
        if keep:
            if r > up: r -= step
            elif r < lo: r += step
        out.append(r)
    return out
def ref_limit(a, b, mode, v):
    if mode == 0: return v
    lo, hi = min(a,b), max(a,b)
    if hi-lo < 1e-5: return lo
    if lo <= v <= hi: return v
    if mode == 1: return lo if v < lo else hi
    r = hi-lo
    loop = lo + math.fmod(v-lo, r)
    if loop < lo: loop += r
    if mode == 2: return loop
    c = math.trunc(abs(v-lo)/r) if v > hi else math.trunc(abs(hi-v)/r)
    return hi-(loop-lo) if c % 2 else loop


def mode_reshape(path):
    """Lines written by the reshaping test, against a transcription of the
    despike, slope classification, quantize and limit rules:
    despike THR EFFECT WIDTH N d.. N out..
    classify N d.. flags..
    quant MODE KEEP N d.. N out..   (upper 6, lower -4, step 1.5, offset 0.25)
    limit N d.. out..               (a 3, b -2.5, modes 0 to 3 in turn)
    """
    cases = 0
    for l in open(path):
        tk = l.split()
        kind, tk = tk[0], tk[1:]

        def take(k):
            n = int(tk[k])
            return [float(x) for x in tk[k + 1:k + 1 + n]], k + 1 + n
        if kind == "despike":
            d, k = take(3)
            got, k = take(k)
            want = ref_despike(d, float(tk[0]), float(tk[1]), int(tk[2]))
            check(l.strip(), got, want, 1e-4)
        elif kind == "classify":
            d, k = take(0)
            got = [int(x) for x in tk[k:]]
            if got != ref_classify(d):
                fail(f"{l.strip()}\n want {ref_classify(d)}")
        elif kind == "quant":
            d, k = take(2)
            got, k = take(k)
            want = ref_quantize(d, 6, -4, int(tk[0]), 1.5, 0.25, int(tk[1]))
            check(l.strip(), got, want, 1e-4)
        elif kind == "limit":
            d, k = take(0)
            got = [float(x) for x in tk[k:]]
            want = [ref_limit(3, -2.5, m, x) for m in range(4) for x in d]
            check(l.strip(), got, want, 1e-4)
        else:
            fail("unknown line " + kind)
        cases += 1
    if cases == 0:
        fail("no reshape cases")
    print(f"{cases} reshape cases")


def ref_interp(get, x):
    i = math.floor(x); t = x - i
    return (1 - t) * get(i) + t * get(i + 1) if t else get(i)
def ref_pitch_shift(d, p, hop):
    n = len(d)
    ext = lambda i: d[min(max(i, 0), n - 1)]
    p = min(max(p, -2.0), 2.0); fac = 2.0 ** -p
    up = fac <= 1; f = 1 / fac if fac < 1 else fac
    W = math.trunc(hop * f + 0.5); a = W // 2
    dd = abs(2 * (W - a - hop // 2))
    win = [1.0] * W
    for i in range(1, dd + 1):
        fade = 0.5 - 0.5 * math.cos(i * math.pi / (dd + 1))
        if i - 1 < W: win[i - 1] = min(win[i - 1], fade)
        if W - i >= 0: win[W - i] = min(win[W - i], fade)
    out = [0.0] * n
    q = 0
    while q < n:
        g = [0.0] * W
        if not up:
            buf = [ext(q + i) for i in range(hop)]
            get = lambda i: buf[min(max(i, 0), hop - 1)]
            for j in range(-a, W - a):
                x = min(max(j / f + hop // 2, 0), hop - 1)
                g[j + a] = ref_interp(get, x)
        else:
            e = W - hop; b0 = math.trunc(e * f / 2)
            # the grain reads the track itself from q - b0 on, also past
            # the W + b0 + b1 samples the rule names (too few once f > 5/3)
            for j in range(-a, W - a):
                x = (j + a) * f
                g[j + a] = ref_interp(lambda i: ext(q - b0 + i), x)
        c = q + hop // 2
        for j in range(-a, W - a):
            at = c + j
            if 0 <= at < n:
                w = 1.0 if (q == 0 and j < 0) else win[j + a]
                out[at] += g[j + a] * w
        q += hop
    return out


def mode_pitch(path):
    """pitch P HOP N d.. N out.. : the shift of a track held at its ends,
    against a transcription of the grain rules."""
    cases = 0
    for l in open(path):
        tk = l.split()
        p, hop, n = float(tk[1]), int(tk[2]), int(tk[3])
        d = [float(x) for x in tk[4:4 + n]]
        got = [float(x) for x in tk[5 + n:]]
        check(l.strip()[:80], got, ref_pitch_shift(d, p, hop), 1e-4)
        cases += 1
    if cases == 0:
        fail("no pitch cases")
    print(f"{cases} pitch cases")


def block_gains(n, q, two):
    """The gains the block-filter test's callback sets for the pair at q:
    a low pass whose width follows q, and a raised cosine."""
    g1, g2 = [], []
    for i in range(n):
        b = min(i, n - i)
        g1.append(1.0 / (1.0 + (b / (4.0 + q % 5)) ** 2))
        g2.append(0.5 + 0.5 * math.cos(b * 0.2) if two else 0.0)
    return g1, g2


def ref_block_filter(d, n, ov, pad, two):
    """The block filter in cross-fade mode, from its rules: blocks of h
    samples (overlapping by k) in pairs, windowed, as the real and
    imaginary parts of one forward transform (+i, scaled by 1/n: numpy's
    ifft), gains on the real and imaginary parts apart, the unscaled
    inverse (numpy's fft), the window divided out, and each block after
    the first cross-faded over its first k samples. Returns the filtered
    track and the (q, index) of each callback call."""
    L = len(d)
    ext = lambda i: d[min(max(i, 0), L - 1)]
    p = math.trunc(pad * 0.5 * n)
    h = n - 2 * p
    k = math.trunc(h * ov)
    if k >= h:
        k = math.trunc(math.floor(0.95 * h))
    hh = n // 2
    w = np.ones(n)
    for j in range(1, hh + 1):
        v = 0.54 + 0.44 * math.cos(j * math.pi / hh)
        w[hh - j] = v
        w[hh + j - 1] = v
    e = [(math.sin(i * math.pi / (k + 1) - math.pi / 2) + 1) / 2 for i in range(1, k + 1)]
    s = h - k
    out = list(d)
    calls = []
    q = 0
    pair = 0
    while q < L:
        re = np.zeros(n)
        im = np.zeros(n)
        re[p:p + h] = [ext(q + i) for i in range(h)]
        im[p:p + h] = [ext(q + s + i) for i in range(h)]
        X = np.fft.ifft((re * w) + 1j * (im * w))
        calls.append((q, pair * 2))
        g1, g2 = block_gains(n, q, two)
        g1 = np.array(g1)
        g2 = np.array(g2) if two else g1
        Y = np.fft.fft(X.real * g1 + 1j * (X.imag * g2))
        blocks = [Y.real / w, Y.imag / w]
        for b in range(2):
            at = q + b * s
            if at >= L:
                continue
            v = blocks[b][p:p + h]
            for i in range(min(h, L - at)):
                if q == 0 and b == 0 or i >= k:
                    out[at + i] = v[i]
                else:
                    out[at + i] = e[i] * v[i] + (1 - e[i]) * out[at + i]
        q += 2 * s
        pair += 1
    return out, calls


def mode_block(path):
    """block N OV PAD TWO L d.. out.. C q.. index.. : the cross-fade block
    filter with the gains of block_gains set by its callback."""
    cases = 0
    for l in open(path):
        tk = l.split()
        n, ov, pad, two, L = int(tk[1]), float(tk[2]), float(tk[3]), int(tk[4]), int(tk[5])
        d = [float(x) for x in tk[6:6 + L]]
        got = [float(x) for x in tk[6 + L:6 + 2 * L]]
        rest = tk[6 + 2 * L:]
        c = int(rest[0])
        gotCalls = [(int(rest[1 + 2 * i]), int(rest[2 + 2 * i])) for i in range(c)]
        want, calls = ref_block_filter(d, n, ov, pad, two)
        if gotCalls != calls:
            fail(f"block n={n} ov={ov}: calls {gotCalls}, want {calls}")
        check(f"block n={n} ov={ov} pad={pad} two={two}", got, want, 1e-3)
        cases += 1
    if cases == 0:
        fail("no block cases")
    print(f"{cases} block cases")


MODES = {"eval": mode_eval, "dsp": mode_dsp, "range": mode_range,
         "reshape": mode_reshape, "pitch": mode_pitch,
         "block": mode_block}


if __name__ == "__main__":
    MODES[sys.argv[1]](sys.argv[2])
