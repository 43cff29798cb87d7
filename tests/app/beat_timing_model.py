#!/usr/bin/python3
"""A plain transcription of the MIDI mapper's beat timing, as a reference for
tests/app/OPUI_BeatTimingTest.cpp. Prints one line per result:

  tap <tap number> <tempo or -1>       Listen/Tap, Listen on, taps at the
                                       times of TAPS_MS
  bar <interval ms> <tempo>            two taps that far apart
  tied <t> <beats>                     tied beats at time t
  untied <frame> <beats>               untied beats, one frame a step
  clock <frame> <beats>                MIDI clock, 48 ticks a second
  lag <frames>                         how far the clock position trails the
                                       raw count at the last frame (numpy)
"""
import numpy as np

TAPS_MS = [1000, 3000, 4000, 4500, 30000, 30500]
# Bars of common tempi, some of whose seconds a float holds exactly.
BARS_MS = [1500, 3000, 750, 1875, 2000, 2400, 1200, 600, 4800]


def tap_tempi(times):
    # The mean tap interval is a float; the rest is plain arithmetic.
    last, mean, out = 0, np.float32(0.0), []
    for now in times:
        if last <= 0:
            last = now
        dt = (now - last) * 0.001
        if 0 < dt < 20:
            mean = np.float32(dt if mean == 0 else float(mean) * 0.7 + dt * 0.3)
        last = now
        if mean > 0:
            out.append(int(60.0 / (float(mean) * 0.25) * 10.0) * 0.1)
        else:
            out.append(-1)
    return out


def tied_beats(t, reset_frame, fps, bpm, tpb):
    ticks = (t - (reset_frame - 1) / fps) * bpm / 60.0 * tpb
    return ticks / tpb


def untied_beats(frames, fps, bpm, tpb):
    ticks, previous, out = 0.0, 0.0, []
    for a in range(1, frames + 1):
        ticks = ticks + bpm / 60.0 * (a - previous) / fps * tpb
        previous = a
        out.append(ticks / tpb)
    return out


def clock_beats(counts, tpb, ring_size=32):
    ring, index, total, out = [0.0] * ring_size, 0, -1.0, []
    for c in counts:
        if total < 0 or c < tpb:
            ring = [c] * ring_size
            total = ring_size * c
        total = total - ring[index] + c
        ring[index] = c
        index = (index + 1) % ring_size
        out.append(total / ring_size / tpb)
    return out


def main():
    for i, bpm in enumerate(tap_tempi(TAPS_MS)):
        print("tap", i + 1, "%.6f" % bpm)
    for ms in BARS_MS:
        print("bar", ms, "%.6f" % tap_tempi([1000, 1000 + ms])[1])
    for t in (0.0, 0.5, 1.5, 7.25):
        print("tied", t, "%.6f" % tied_beats(t, 1, 30.0, 120.0, 24))
    for frame, beats in enumerate(untied_beats(45, 30.0, 90.0, 24), 1):
        print("untied", frame, "%.6f" % beats)
    fps, rate, tpb = 30.0, 48.0, 24
    counts = [rate * k / fps for k in range(120)]
    beats = clock_beats(counts, tpb)
    for frame, b in enumerate(beats):
        print("clock", frame, "%.6f" % b)
    raw = np.array(counts)
    lag = (raw[-1] - raw[-32:].mean()) / (rate / fps)
    print("lag", "%.6f" % lag)


if __name__ == "__main__":
    main()
