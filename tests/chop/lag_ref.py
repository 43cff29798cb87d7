#!/usr/bin/python3
"""Checks the Lag operator against scipy.signal.lfilter.

Usage: lag_ref.py FILE. Each line: "T|x...|out...": with no overshoot and
equal lags of T samples the output is the one-pole filter
lfilter([k], [1, k - 1]) with k = 1 - 10^(-1/T), started at rest on the
first input sample. Exits 1 when an output differs by more than 1e-5.

A line "step METHOD RATE LAGUP LAGDOWN OVERUP OVERDOWN CLAMP SLOPEUP
SLOPEDOWN ACLAMP ACCELUP ACCELDOWN|x...|out..." (times and rates in
seconds) is checked against a transcription of the lag step: the
coefficient of a time of T samples is 1 - 10^(-1/T) (1 for T = 0), a slope
or acceleration is its value / RATE per sample; from y = x[0], v = 0 each
sample lags the value (method 0) or the amplitude (method 1) toward x,
mixes the change with the velocity by the overshoot coefficient, limits it
to the slopes and its change to the accelerations, and moves on.

A line "mag RATE FPS UNITS LAG OVER CLAMP SLOPE ACLAMP ACCEL N|x...|out..."
holds N channels one after the other and lags them as one vector with the
up coefficients: x = k x + (1 - k) y, d = x - y, d = o d + (1 - o) v, d
scaled to length SLOPE when longer (CLAMP), the change a = d - v scaled to
length ACCEL when longer (ACLAMP), d = v + a. UNITS 0 frames, 1 samples,
2 seconds: a time of t is t / FPS x RATE, t or t x RATE samples; a rate of
s is s x FPS / RATE, s or s / RATE per sample.
"""
import sys

import numpy as np
from scipy.signal import lfilter, lfilter_zi


def coefficient(seconds, rate):
    T = seconds * rate
    return 1.0 if T == 0 else 1.0 - 10.0 ** (-1.0 / T)


def lag_step(head, x):
    method, rate = int(head[0]), float(head[1])
    lu, ld, ou, od = (coefficient(float(v), rate) for v in head[2:6])
    clamp, su, sd = int(head[6]), float(head[7]) / rate, float(head[8]) / rate
    aclamp, au, ad = int(head[9]), float(head[10]) / rate, float(head[11]) / rate
    y, v = x[0], 0.0
    out = []
    for xi in x:
        diff = abs(xi) - abs(y) if method == 1 else xi - y
        if diff > 0:
            xi = (1 - lu) * y + lu * xi
        elif diff < 0:
            xi = (1 - ld) * y + ld * xi
        d = xi - y
        if d > 0:
            d = (1 - ou) * v + ou * d
        elif d < 0:
            d = (1 - od) * v + od * d
        if clamp:
            d = min(d, su) if d > 0 else max(d, -sd)
        a = d - v
        if aclamp:
            a = min(a, au) if a > 0 else max(a, -ad)
        d = v + a
        y += d
        v = d
        out.append(y)
    return np.array(out)


def lag_magnitude(head, x):
    rate, fps, units = float(head[0]), float(head[1]), int(head[2])
    lag, over, clamp, slope, aclamp, accel, n = head[3:10]
    def samples(t):
        return [t / fps * rate, t, t * rate][units]
    def per_sample(s):
        return [s * fps / rate, s, s / rate][units]
    def k(t):
        T = samples(t)
        return 1.0 if T == 0 else 1.0 - 10.0 ** (-1.0 / T)
    lu, ou = k(float(lag)), k(float(over))
    su, au = per_sample(float(slope)), per_sample(float(accel))
    x = np.array(x).reshape(int(n), -1).T
    y, v = x[0].copy(), np.zeros(x.shape[1])
    out = []
    for xi in x:
        xi = lu * xi + (1 - lu) * y
        d = ou * (xi - y) + (1 - ou) * v
        if int(clamp) and np.linalg.norm(d) > su:
            d = d * su / np.linalg.norm(d)
        a = d - v
        if int(aclamp) and np.linalg.norm(a) > au:
            a = a * au / np.linalg.norm(a)
        d = v + a
        y = y + d
        v = d
        out.append(y)
    return np.array(out).T.reshape(-1)


def main(path):
    for line in open(path):
        if not line.strip():
            continue
        t, xs, outs = line.split("|")
        if t.startswith("step") or t.startswith("mag"):
            x = [float(v) for v in xs.split()]
            got = np.array(outs.split(), dtype=float)
            step = lag_step if t.startswith("step") else lag_magnitude
            want = step(t.split()[1:], x)
            err = np.max(np.abs(got - want))
            if got.shape != want.shape or err > 1e-4:
                print(f"{t}: off by {err} at {int(np.argmax(np.abs(got - want)))}")
                sys.exit(1)
            continue
        k = 1.0 - 10.0 ** (-1.0 / float(t))
        x = np.array(xs.split(), dtype=float)
        got = np.array(outs.split(), dtype=float)
        b, a = [k], [1.0, k - 1.0]
        want, _ = lfilter(b, a, x, zi=lfilter_zi(b, a) * x[0])
        err = np.max(np.abs(got - want))
        if got.shape != want.shape or err > 1e-5:
            print(f"T {t}: off by {err}")
            sys.exit(1)


if __name__ == "__main__":
    main(sys.argv[1])
