#!/usr/bin/python3
"""Checks Wave operator output against closed forms written with numpy.

Input lines: "type rate period phase bias decay amp offset ramp n v0 ... vn-1"
(period in seconds, ramp and decay per second). The cycle position of
sample i is (P*f + i) mod P, with P the period in samples and f the phase
wrapped into [0, 1) and mirrored; the shapes follow from it. Exits 1 and
prints the case when a sample is off by more than the tolerance.
"""
import sys
import numpy as np

TYPES = {1: "sine", 2: "gauss", 3: "tri", 4: "ramp", 5: "square", 6: "pulse", 0: "const"}


def phase_fraction(p):
    if p < -1:
        p = 1 - (-p - np.trunc(-p))
    if p > 1:
        p = p - np.trunc(p)
    if p < 0:
        p = p + 1
    f = 1 - p
    return 0.0 if abs(f - 1) < 1e-5 else f


def raw(kind, P, f, bias, n):
    i = np.arange(n, dtype=np.float64)
    d = (bias + 1) * 0.5
    L0 = P * f
    if kind == 1:
        return np.sin(2 * np.pi * np.mod(L0 + i, P) / P)
    if kind == 0:
        return np.ones(n)
    if kind == 2:
        # The position runs over [0, 6) at 6 / P a sample from 6 f; the
        # bell is lowered by its value at the ends of that range.
        e = 8 * d * d
        x = np.mod(6 * f + i * 6 / P, 6)
        return np.exp(-0.5 * np.abs(x - 3) ** e) - np.exp(-0.5 * 3.0 ** e)
    if kind == 5:
        return np.where(np.mod(L0 + i, P) >= P * d, -1.0, 1.0)
    if kind == 6:
        start = 0.0 if L0 == P else L0
        return np.where(np.mod(start + i, P) < 1, 1.0, 0.0)
    if kind == 4:
        slope = 0.0 if abs(P - 1) < 1e-5 else 1 / (P - 1)
        return slope * np.mod(L0 + i, P)
    if kind == 3:
        start = P / 4 + L0
        if start >= P:
            start -= P
        L = np.mod(start + i, P)
        rise = P * d
        return np.where(L < rise, L * 2 / (P * d) - 1,
                        (L - rise) * (-2 / ((1 - d) * P)) + 1)
    raise ValueError(kind)


def main():
    worst = 0.0
    for line in open(sys.argv[1]):
        w = line.split()
        kind, rate, period, phase, bias, decay, amp, offset, ramp = (
            int(w[0]), *map(float, w[1:9]))
        n = int(w[9])
        got = np.array([float(x) for x in w[10:10 + n]])
        P = np.float32(period) * np.float32(rate)
        f = phase_fraction(np.float32(phase))
        factor = 1 - decay
        if abs(factor) <= 1e-5:
            factor = 1e-5
        factor = factor ** (1 / rate)
        i = np.arange(n)
        want = (raw(kind, float(P), f, bias, n) + offset) * amp * factor ** i + ramp / rate * i
        err = np.max(np.abs(want - got)) if n else 0.0
        # Fractional cycle positions near a wrap may land on either side in
        # float arithmetic: compare the shapes with a jump only where the
        # position is not within 1e-3 of an edge.
        if err > 1e-3 and kind in (5, 6):
            L = np.mod(P * f + i, P)
            edge = np.minimum(np.abs(L - P * (bias + 1) * 0.5), np.minimum(L, np.abs(P - L)))
            mask = edge > 1e-3
            err = np.max(np.abs(want - got)[mask]) if mask.any() else 0.0
        worst = max(worst, err)
        if err > 1e-3:
            print("mismatch", TYPES.get(kind), w[1:9], "err", err)
            return 1
    print("worst", worst)
    return 0


if __name__ == "__main__":
    sys.exit(main())
