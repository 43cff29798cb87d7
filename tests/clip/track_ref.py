#!/usr/bin/python3
"""Independent checks of the track operations against numpy and scipy.

Usage: track_ref.py MODE FILE. Each mode reads the lines the test wrote and
exits 1 (printing the worst difference) when a value is off.

eval:      "pad RULE v...", "single RULE v..." for indices -20..27 under
           rule 0 hold (numpy.pad edge), 2 cycle (wrap), 3 mirror (reflect);
           "interp A B N v..." against numpy.interp; "data d...".
"""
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


def main():
    mode, path = sys.argv[1], sys.argv[2]
    {"eval": mode_eval}[mode](path)


if __name__ == "__main__":
    main()
