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


MODES = {"eval": mode_eval, "dsp": mode_dsp}


if __name__ == "__main__":
    MODES[sys.argv[1]](sys.argv[2])
