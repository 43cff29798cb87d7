#!/usr/bin/python3
"""The Gesture operator's slice cook written out from its rules, for the
reference values of CHOP_GestureTest: one channel, Step Output off, Blend
Time 0, Interpolate Samples on, Speed 1, beat phase 0. The gesture rises
from 0 to 1 over the 30 recorded samples. Prints the cycles, the phase and
the output at the samples the test checks.
"""
from gesture_step_ref import run as runSlices


def run(beat, N, beats=4):
    # The recording rises from 0 to 1 over its 30 samples; then it plays.
    g=[i/29.0 if i<30 else 5.0 for i in range(N)]
    trig=[1.0 if i<30 else 0.0 for i in range(N)]
    return runSlices(N, g, trig, beat, True, False, 0, True, beats=beats, shape=True)

if __name__ == "__main__":
    out, cycles, phase = run(lambda i: 2.8 + i * 7.2 / 30, 150)
    print(cycles, phase)
    for i in (36, 45, 63, 72, 81, 90, 99, 108, 126, 135, 144):
        print(i, "%.9f" % out[i])
