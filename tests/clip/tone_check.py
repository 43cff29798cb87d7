#!/usr/bin/python3
"""Checks a recorded tone: raw 16-bit little-endian interleaved samples as a
sound card sounded them (silence where it ran dry).

    tone_check.py RAW CHANNELS RATE FREQ AMPLITUDE MIN_SECONDS MAX_GAP_MS

From the first to the last moment the tone sounds, on the first channel:
its frequency (the peak of the spectrum, interpolated), its amplitude (the
RMS of the sounding 5 ms windows times sqrt 2), the gaps (runs of 5 ms
windows whose peak is below a third of the amplitude asked for) and the
phase jumps (places where the phase of the analytic signal moves by more
than 0.5 rad against a steady tone: samples skipped or repeated). Prints
the figures on one line and fails when the frequency is off by more than
1 Hz, the amplitude by more than 10 %, the tone is shorter than MIN_SECONDS
or a gap is longer than MAX_GAP_MS.
"""
import sys

import numpy as np
from scipy.signal import hilbert


def main():
    raw, channels, rate, freq, amplitude, min_seconds, max_gap_ms = sys.argv[1:8]
    channels, rate = int(channels), int(rate)
    freq, amplitude = float(freq), float(amplitude)
    min_seconds, max_gap_ms = float(min_seconds), float(max_gap_ms)

    data = np.fromfile(raw, dtype='<i2')
    data = data[: len(data) // channels * channels].reshape(-1, channels)
    x = data[:, 0].astype(np.float64) / 32767.0

    win = max(1, int(rate * 0.005))
    n = len(x) // win
    if n == 0:
        print("tone: nothing was heard")
        return 1
    peaks = np.abs(x[: n * win]).reshape(n, win).max(axis=1)
    sounding = peaks > amplitude / 3.0
    idx = np.flatnonzero(sounding)
    if len(idx) == 0:
        print("tone: silence only (%.3f s heard)" % (len(x) / rate))
        return 1
    first, last = idx[0], idx[-1]
    span = sounding[first : last + 1]
    seconds = (last - first + 1) * win / rate

    # Gaps: runs of quiet windows inside the span.
    gaps = []
    run = 0
    for s in span:
        if not s:
            run += 1
        elif run:
            gaps.append(run)
            run = 0
    longest_ms = max(gaps) * win * 1000.0 / rate if gaps else 0.0

    seg = x[first * win : (last + 1) * win]
    spec = np.abs(np.fft.rfft(seg * np.hanning(len(seg))))
    k = int(np.argmax(spec[1:-1])) + 1
    a, b, c = np.log(spec[k - 1 : k + 2] + 1e-30)
    shift = 0.5 * (a - c) / (a - 2 * b + c) if (a - 2 * b + c) != 0 else 0.0
    found = (k + shift) * rate / len(seg)

    blocks = seg[: len(span) * win].reshape(len(span), win)
    rms = np.sqrt(np.mean(blocks[span] ** 2)) * np.sqrt(2.0)

    # Phase against a steady tone at the found frequency, where the tone
    # sounds on both sides of a sample (edges of the span left out).
    phase = np.unwrap(np.angle(hilbert(seg)))
    t = np.arange(len(seg)) / rate
    resid = phase - 2.0 * np.pi * found * t
    steady = np.repeat(span, win)[: len(seg) - 1]
    steady = steady & np.roll(steady, 1) & np.roll(steady, -1)
    edge = int(rate * 0.01)
    steady[:edge] = False
    steady[-edge:] = False
    jumps_at = np.flatnonzero((np.abs(np.diff(resid)) > 0.5) & steady)
    # One jump is one place, however many samples it spans.
    jumps = int(np.sum(np.diff(jumps_at) > win)) + (1 if len(jumps_at) else 0)

    print("tone: seconds=%.3f freq=%.2f amplitude=%.4f gaps=%d longest_gap_ms=%.1f "
          "jumps=%d" % (seconds, found, rms, len(gaps), longest_ms, jumps))
    bad = []
    if abs(found - freq) > 1.0:
        bad.append("frequency %.2f, not %.2f" % (found, freq))
    if abs(rms - amplitude) > 0.1 * amplitude:
        bad.append("amplitude %.4f, not %.4f" % (rms, amplitude))
    if seconds < min_seconds:
        bad.append("%.3f s of tone, less than %.3f" % (seconds, min_seconds))
    if longest_ms > max_gap_ms:
        bad.append("a gap of %.1f ms, more than %.1f" % (longest_ms, max_gap_ms))
    for why in bad:
        print("tone: " + why)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
