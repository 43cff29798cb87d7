#!/usr/bin/python3
"""Independent transcriptions of the period finder and the spectral pitch
detector, checked against what the C++ code gave.

Usage: detector_ref.py FILE. FILE holds one JSON object per line:
  {"kind": "period", "longest", "shortest", "comparisons", "notrim",
   "data": [...], "got": [found, first, last]}
  {"kind": "pitch", "n", "binwidth", "settings": {...}, "blocks": [[...], ...],
   "got": [[pitch, level] or [band levels...] per block]}
The pitch detector's transform is numpy.fft.rfft, rescaled to the
detector's convention (scaled by 1/N); band edges come from numpy.linspace
and numpy.geomspace. Exits 1, printing the case, when a result differs.
"""
import math

import numpy as np

from json_cases import run


def rises(d, i):
    return d[i] < 0 and d[i + 1] >= 0


def period(case):
    d = np.asarray(case["data"], dtype=np.float32)
    longest = max(case["longest"], case["shortest"])
    shortest = min(case["longest"], case["shortest"])
    comp = case["comparisons"]
    first, last = 0, len(d) - 1
    if longest < 2:
        return [0, first, last]
    if not case["notrim"]:
        n = last - first
        i = 1
        while i <= n and d[i] == d[0]:
            i += 1
        j = n - 1
        while j >= 0 and d[j] == d[n]:
            j -= 1
        first, last = i - 1, j + 1
        if first > last:
            return [0, 0, 0]
        h = longest // 2
        blocks = (last - first) // h + 1
        w = 2 * comp + 3
        if blocks > w:
            minima = [float(d[first + b * h:min(first + b * h + h, last + 1)].min())
                      for b in range(blocks)]
            best, bests = 0, None
            for s in range(blocks - w):
                win = np.asarray(minima[s:s + w], dtype=np.float64)
                m = win.mean()
                spread = ((win - m) ** 2).sum() if abs(m) <= 1e-5 else (((win - m) / m) ** 2).sum()
                if bests is None or spread < bests:
                    best, bests = s, spread
            first += best * h
            last = first + w * h
    f0 = first
    found = None
    prev = f0
    for c in range(f0, last):
        if not rises(d, c):
            continue
        if prev - f0 > longest:
            break
        prev = c
        for k in range(max(c + shortest - 1, c + 1), last):
            if not rises(d, k):
                continue
            L = k - c + 1
            if L > longest or c + (comp + 1) * L - 1 > last:
                break
            seg = d[c:c + L].astype(np.float64)
            diffs = [np.abs(seg - d[c + r * L:c + r * L + L]).sum() for r in range(1, comp + 1)]
            s = sum(diffs) / (L * comp) if comp > 0 else 0.0
            if found is None or s < found[0]:
                found = (s, c, L)
    if found is None:
        return [0, first, last]
    score, first, L = found
    last = first + L - 1
    dd = score
    h = (last - first + 1) // 2
    while h >= 1 and h >= shortest:
        s = np.abs(d[first:first + h].astype(np.float64) - d[first + h:first + 2 * h]).sum()
        if abs(s) <= 1e-5:
            last = first + h - 1
            break
        if abs((s - dd) / s) >= 0.1:
            break
        last = first + h - 1
        dd = s
        h //= 2
    return [1, first, last]


class Pitch:
    def __init__(self, n, bw, st):
        self.n, self.bw, self.st = n, bw, st
        self.h = int(max(1, min(math.ceil(bw), max(1, n // 4))))
        i = np.arange(n)
        self.window = 0.54 - 0.46 * np.cos(2 * np.pi * i / (n - 1))
        j = np.arange(2 * self.h + 1)
        self.kernel = np.exp(-3.5 * ((j - self.h) / self.h) ** 2)
        self.prev = 0.0
        lo, hi = st.get("range", [0.0, 9.9e9])
        self.lo, self.hi = min(lo, hi), max(lo, hi)
        if st.get("usehint") is not None:
            # setHint after setRange, as the operator does; only a hint in
            # use seeds the tracking (an unused one would pull a tone an
            # octave below it up to the hint: 110 Hz read as 220 Hz).
            if self.prev == 0 and st["usehint"][0]:
                self.prev = st["usehint"][1]

    def spectrum(self, block):
        x = np.asarray(block, dtype=np.float64) * self.window
        X = np.fft.rfft(x) / self.n
        return X.real ** 2 + X.imag ** 2

    def bands(self, block):
        st = self.st
        lo, hi, count, log = st["bands"]
        p = self.spectrum(block)
        half = self.n // 2
        if log and lo <= 0:
            lo = self.bw
        edges = np.geomspace(lo, hi, count + 1) if log else np.linspace(lo, hi, count + 1)
        out = []
        for b in range(1, count + 1):
            x0, x1 = edges[b - 1] / self.bw, edges[b] / self.bw
            i0 = int(min(max(math.floor(x0), 0), half))
            i1 = int(min(max(math.ceil(x1), 0), half))
            lev = (1 - (x0 - i0)) * p[i0] + p[i0 + 1:i1].sum() + (1 - (i1 - x1)) * p[i1]
            out.append(lev * self.n)
        return out

    def harmonic(self, f, g):
        if g <= 0:
            return 0
        q = f / g
        n = math.floor(q + 0.5)
        return int(n) if n > 1 and abs(q - n) < self.st["harmonic"][2] else 0

    def pitch(self, block):
        st = self.st
        half = self.n // 2
        p = self.spectrum(block)[:half]
        h = self.h
        padded = np.concatenate([p[1:h + 1][::-1], p, p[half - 1 - h:half - 1][::-1]])
        sm = np.array([np.dot(self.kernel, padded[i:i + 2 * h + 1]) for i in range(half)])
        thr = sm.sum() * st.get("minlevel", 0.0)
        peaks = []
        prevd, area, top, valleys = -1.0, 0.0, 0, 0
        for i in range(half - 1):
            dv = sm[i + 1] - sm[i]
            if dv < 0 and prevd >= 0:
                top = i
            elif dv >= 0 and prevd < 0:
                if valleys > 0 and area > thr:
                    lv = math.sqrt(area)
                    peaks.append(dict(freq=top * self.bw, level=lv, base=lv, next=-1, prev=-1, harm=0))
                valleys += 1
                area = 0.0
            area += sm[i]
            prevd = dv
        # The hill still open at the end closes there.
        if valleys > 0 and prevd < 0 and area > thr:
            lv = math.sqrt(area)
            peaks.append(dict(freq=top * self.bw, level=lv, base=lv, next=-1, prev=-1, harm=0))
        if st.get("harmonic") and st["harmonic"][0]:
            self.group(peaks)
        w_best, best = 0.0, None
        for pk in peaks:
            w = pk["level"]
            nb = st.get("neighbor", [0, 1.0])
            if nb[0] and self.prev > 0:
                w *= closeness(pk["freq"], self.prev) ** (1.0 / max(nb[1], 0.001))
            hint = st.get("usehint")
            if hint and hint[0]:
                w *= closeness(pk["freq"], hint[1]) ** hint[2]
            if w > w_best and self.lo <= pk["freq"] <= self.hi:
                w_best, best = w, pk
        if best is None:
            hint = st.get("usehint")
            if hint and hint[0]:
                self.prev = hint[1]
            return [0.0, 0.0]
        f = best["freq"]
        jumps = st.get("jumps", [0, 0.0])
        if jumps[0] and self.prev != 0:
            o = math.log2(f / self.prev)
            if abs(o) > jumps[1]:
                m = math.floor(o + 0.5)
                if m != 0:
                    f2 = f * 2.0 ** (-m)
                    if self.lo <= f2 <= self.hi and abs(math.log(f2 / self.prev)) < abs(math.log(f / self.prev)):
                        f = f2
        self.prev = f
        return [f, best["level"]]

    def group(self, pk):
        corr = self.st["harmonic"][1]
        cnt = len(pk)
        for i in range(cnt):
            if pk[i]["harm"]:
                continue
            s, wt = pk[i]["freq"], 1
            for j in range(i + 1, cnt):
                n = self.harmonic(pk[j]["freq"], pk[i]["freq"])
                if n:
                    wt += n
                    s += pk[j]["freq"]
            if wt <= 1:
                continue
            f0 = s / wt
            total = pk[i]["base"] + sum(pk[j]["base"] for j in range(i + 1, cnt)
                                        if self.harmonic(pk[j]["freq"], f0))
            pk[i]["level"] = total
            if corr:
                pk[i]["freq"] = f0
            tail = i
            while pk[tail]["next"] >= 0:
                tail = pk[tail]["next"]
            for j in range(i + 1, cnt):
                n = self.harmonic(pk[j]["freq"], f0)
                if not n:
                    continue
                q = pk[j]
                if q["prev"] >= 0:
                    if q["level"] >= total:
                        continue
                    pk[q["prev"]]["next"] = q["next"]
                    if q["next"] >= 0:
                        pk[q["next"]]["prev"] = q["prev"]
                    q["next"] = -1
                q["freq"] = n * f0
                q["harm"] = 1
                q["level"] = total
                q["prev"] = tail
                pk[tail]["next"] = j
                tail = j
        if self.prev > 0:
            tol = self.st["harmonic"][2]
            for i in range(cnt):
                if pk[i]["harm"] or pk[i]["freq"] <= 0:
                    continue
                fi = pk[i]["freq"]
                q = i
                while q >= 0 and pk[q]["freq"] < self.prev:
                    k = math.floor(pk[q]["freq"] / fi + 0.5)
                    nx = pk[q]["next"]
                    k2 = math.floor(pk[nx]["freq"] / fi + 0.5) if nx >= 0 else 9999
                    ins = 0
                    if k2 > k + 1:
                        m = math.floor(self.prev / fi + 0.5)
                        if abs(m * fi / self.prev - 1) < tol:
                            if m != k and m != k2:
                                ins = m * fi
                        elif m + 1 < k2 and abs((m + 1) * fi / self.prev - 1) < tol and m + 1 not in (k, k2):
                            ins = (m + 1) * fi
                    if ins > 0:
                        at = len(pk)
                        pk.append(dict(freq=ins, level=pk[q]["level"], base=0.0, next=nx, prev=q, harm=0))
                        pk[q]["next"] = at
                        if nx >= 0:
                            pk[nx]["prev"] = at
                        break
                    q = nx


def closeness(a, b):
    lo, hi = min(a, b), max(a, b)
    return lo / hi if lo > 0 and hi > 0 else 0.0


def close(a, b, rel, abs_tol):
    return abs(a - b) <= abs_tol + rel * max(abs(a), abs(b))


def check(case):
    if case["kind"] == "period":
        want = period(case)
        return None if want == case["got"] else "period: want %s, got %s" % (want, case["got"])
    det = Pitch(case["n"], case["binwidth"], case["settings"])
    for b, (block, got) in enumerate(zip(case["blocks"], case["got"])):
        want = det.bands(block) if "bands" in case["settings"] else det.pitch(block)
        scale = max([abs(v) for v in want] + [1e-12])
        ok = len(want) == len(got) and all(
            close(w, g, 2e-3, 1e-6 * scale) for w, g in zip(want, got))
        if not ok:
            return "block %d: want %s, got %s" % (b, want, got)
    return None


if __name__ == "__main__":
    run(check)
