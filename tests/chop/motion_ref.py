#!/usr/bin/python3
"""References for the Pulse, Slope, Speed and Spring operators.

Usage: reshape_ref.py FILE. FILE holds a JSON list of cases, each with a
"kind", its inputs and parameters, and "got", what the operator gave. Each
kind is computed here independently with numpy and scipy:
  pulse  - a train of pulses; linear and eased fills from the blend
           formulas (linear ones are numpy.linspace's steps), cubic fills
           vs scipy.interpolate.CubicHermiteSpline;
  slope  - numpy.diff of the input padded by held end values;
  speed  - numpy.cumsum (orders 1 to 3), or a plain transcription of the
           clamp and reset rules;
  spline - the stored curves evaluated with scipy's brentq (Bezier) or
           the Hermite formula (Cubic), and the input within tolerance;
  transform - numpy 4 x 4 row-vector matrices with scipy's Rotation: the
           output channels rebuild the product of the two transforms
           ("got" is [0]);
  timing - a transcription of the beat-following slices and their LCG;
  trigger- a transcription of the envelope stages and shapes;
  spring - scipy.signal.lfilter with the coefficients of one step of the
           mass, and closeness to scipy.integrate.solve_ivp of the damped
           oscillator.
Prints each mismatch and exits 1 when there is one.
"""
import json
import struct
import sys

import numpy as np
from scipy.integrate import solve_ivp
from scipy.interpolate import CubicHermiteSpline
from scipy.optimize import brentq
from scipy.signal import lfilter, lfiltic
from scipy.spatial.transform import Rotation


def blend_weights(n, shape):
    # The blend shapes without bias: 1 linear, 2 ease in, 3 ease out,
    # 4 ease in-out (the Interpolate menu's items), over n samples.
    x = np.arange(1, n + 1) / (n + 1)
    if shape == 2:
        return np.exp(5 * x - 5)
    if shape == 3:
        return 1 - np.exp(-5 * x)
    if shape == 4:
        return (np.sin((2 * x - 1) * np.pi / 2) + 1) / 2
    return x


def pulse(c):
    length, n = c["length"], c["number"]
    interp, width, last = c["interp"], c["width"], c["lastpulse"]
    v = np.array(c["pulses"][:n], dtype=float)
    lo, hi = c.get("lo", 0.0), c.get("hi", 1.0)
    if c.get("clamp"):
        v = np.clip(v, lo, hi)
    spacing = (length - 1) / (n - 1) if last and n > 1 else length / n
    m = np.zeros(n)
    for k in range(n):
        p, q = max(k - 1, 0), min(k + 1, n - 1)
        m[k] = (v[q] - v[p]) / (2 * spacing) * (2 if k in (0, n - 1) else 1)
    out = np.zeros(length)
    b = 0
    for k in range(n):
        xk = k * spacing
        xp = (k - 1) * spacing if k else 0.0
        a = int(xp) if k else 0
        b = int(xk)
        if interp == 0:
            j = b
            while j <= xk + width and j < length:
                out[j] = v[k]
                j += 1
            continue
        if k:
            if interp == 5:
                f = CubicHermiteSpline([xp, xk], [out[a], v[k]], [m[k - 1], m[k]])
                idx = np.arange(a + 1, min(b + 1, length))
                out[idx] = f(xp + 1 + (idx - a - 1))
            else:
                w = blend_weights(b - a - 1, interp)
                out[a + 1:b] = (1 - w) * out[a] + w * v[k]
        out[b] = v[k]
    if interp and not last and b + 1 < length:
        idx = np.arange(b + 1, length)
        if interp == 5:
            f = CubicHermiteSpline([(n - 1) * spacing, n * spacing], [v[-1], out[0]],
                                   [m[-1], m[0]])
            out[idx] = f((n - 1) * spacing + 1 + (idx - b - 1))
        else:
            w = blend_weights(len(idx), interp)
            out[idx] = (1 - w) * out[b] + w * out[0]
    if c.get("clamp"):
        out = np.clip(out, lo, hi)
    return out


def slope(c):
    x = np.array(c["input"], dtype=float)
    passes, method, scale = c["passes"], c["method"], c["scale"]
    second = c.get("second", False)
    if second:
        passes = 1
    back = 0 if method == 1 and not second else passes
    ahead = 0 if method == 0 and not second else passes
    w = np.concatenate([np.full(back, x[0]), x, np.full(ahead, x[-1])])
    for _ in range(passes):
        if second:
            w = (w[2:] - 2 * w[1:-1] + w[:-2]) * scale * scale
        elif method == 2:
            w = (w[2:] - w[:-2]) * 0.5 * scale
        else:
            w = np.diff(w) * scale
    return w


def speed(c):
    x = np.array(c["input"], dtype=float)
    delta, consts = c["delta"], c["constants"]
    reset = c.get("reset")
    lo, hi = c.get("min"), c.get("max")
    out = x
    for k in range(c["order"] + 1):
        if reset is None and lo is None:
            out = consts[k] + np.concatenate([[0.0], np.cumsum(out * delta)[:-1]])
            continue
        a, y = consts[k], np.zeros(len(out))
        for i, xi in enumerate(out):
            if lo is not None:
                a = max(min(a, hi), lo)
            y[i] = a
            a = consts[k] if reset is not None and reset[i] > 0 else a + xi * delta
        out = y
    return out


def spring(c):
    x = np.array(c["input"], dtype=float)
    k, mass, d, dt = c["k"], c["mass"], c["damping"], 1.0 / c["rate"]
    x0, s = c["x0"], c["speed"]
    force = c.get("force", False)
    # y[n] = (2 - dt d/m - dt^2 k/m) y[n-1] + (dt d/m - 1) y[n-2] + g in[n]
    g = dt * dt / mass * (1.0 if force else k)
    a = [1.0, -(2 - dt * d / mass - dt * dt * k / mass), -(dt * d / mass - 1)]
    zi = lfiltic([g], a, y=[x0, x0 - s * dt])
    want, _ = lfilter([g], a, x, zi=zi)
    if "ivp" in c:
        # The damped oscillator m y'' + d y' + k y = k u (or u) from rest.
        f = (lambda t, y: [y[1], ((1.0 if force else k) * c["ivp"]
                                  - d * y[1] - k * y[0]) / mass])
        ts = (np.arange(len(x)) + 1) * dt
        sol = solve_ivp(f, (0, ts[-1]), [x0, s], t_eval=ts, rtol=1e-8, atol=1e-10)
        drift = np.max(np.abs(sol.y[0] - want))
        if drift > c["ivp_tol"]:
            return None, f"drifts {drift} from solve_ivp"
    return want, None


class Envelope:
    """One envelope of the Trigger operator, stage by stage."""

    def __init__(self, s):
        self.s = s
        self.released, self.counter, self.value = 0, 0, 0.0
        self.slope = self.rate = self.phase = self.scale = self.base = 0.0
        if s["delay"] > 0:
            self.stage = 0
        elif s["attack"] > 0:
            self.stage = 1
            self.seg(s["attack"], 0.0, s["peak"])
            self.counter = 1
        else:
            self.stage = 2

    def shape(self):
        s = self.s
        return s["ashape"] if self.stage == 1 else s["dshape"] if self.stage == 3 else s["rshape"]

    def seg(self, n, a, b):
        sh = self.shape()
        if sh == 0:
            if n:
                self.slope = (b - a) / n
            self.base = a
        elif sh == 1:
            if n:
                self.rate = 5.0 / n
            self.phase, self.base, self.scale = 5.0, a, b - a
        elif sh == 2:
            if n:
                self.rate = -5.0 / n
            self.phase, self.base, self.scale = 0.0, b, a - b
        else:
            if n:
                self.rate = np.pi / n
            self.phase, self.scale, self.base = 0.0, (b - a) * -0.5, (a + b) * 0.5

    def at(self, i):
        sh = self.shape()
        if sh == 0:
            return i * self.slope + self.base
        if sh in (1, 2):
            return np.exp(-(self.phase - i * self.rate)) * self.scale + self.base
        return np.cos(i * self.rate + self.phase) * self.scale + self.base

    def release(self):
        s = self.s
        if s["complete"]:
            self.released = 1
        elif s["release"] > 0:
            self.stage = 5
            self.seg(s["release"], self.value, 0.0)
            self.counter = 1
        else:
            self.stage = 6

    def step(self):
        s = self.s
        pk, sus = s["peak"], s["sustain"]
        A, H, Dc, R = s["attack"], s["peaklen"], s["decay"], s["release"]
        st = self.stage
        if st == 0:
            if self.counter >= s["delay"] - 1:
                self.stage, self.counter = 1, 1
                self.seg(A, 0.0, pk)
            else:
                self.counter += 1
            return 0.0
        if st == 1:
            v = self.at(self.counter)
            self.value = v
            if self.counter < A:
                self.counter += 1
            elif H > 0:
                self.stage, self.counter, self.value = 2, 1, pk
            elif Dc > 0:
                self.stage, self.counter = 3, 1
                self.seg(Dc, pk, sus)
            elif not self.released:
                self.stage, self.counter, self.value = 4, 0, sus
            elif R > 0:
                self.stage = 5
                self.seg(R, v, 0.0)
                self.counter = 1
            else:
                self.stage = 6
            return v
        if st == 2:
            if self.counter < H:
                self.counter += 1
            else:
                self.value, self.counter = pk, 0
                if Dc > 0:
                    self.stage, self.counter = 3, 1
                    self.seg(Dc, pk, sus)
                elif not self.released:
                    self.stage = 4
                elif R > 0:
                    self.stage = 5
                    self.seg(R, pk, 0.0)
                    self.counter = 1
                else:
                    self.stage = 6
            return pk
        if st == 3:
            v = self.at(self.counter)
            self.value = v
            if self.counter < Dc:
                self.counter += 1
                return v
            self.value, self.counter = sus, 0
            if not self.released:
                self.stage = 4
                return v
            if R > 0:
                self.stage = 5
                self.seg(R, sus, 0.0)
                self.counter = 1
                return v
            self.stage = 6
            return 0.0
        if st == 4:
            if self.released:
                self.stage = 5
                self.seg(R, self.value, 0.0)
                self.counter = 1
                self.value = self.at(0)
                return self.value
            self.value = sus
            return sus
        if st == 5:
            v = self.at(self.counter)
            self.value = v
            if self.counter < R:
                self.counter += 1
                return v
            self.stage = 6
            return 0.0
        return 0.0


def trigger(c):
    """The whole-clip Trigger cook, transcribed stage by stage."""
    s = dict(c["settings"])
    s["sustain"] = min(s["sustain"], s["peak"])
    up, down = c["up"], c["down"]
    dec = c.get("decreasing", 0)
    R = s["release"]
    if c.get("input") is None:
        g = s["peaklen"] + s["attack"] + s["delay"] + s["decay"]
        g = max(g, c["minlen"])
        n = g + R + 1
        if n - R == 1:
            n += 1
        x = np.full(n, down - 1.0)
        x[0] = up + 1.0
        s["complete"], dec = 1, 0
    else:
        x = np.array(c["input"], dtype=float)
        n = len(x)
    buf = np.zeros(n + R + 1)
    envs, trig, retrig, minlen = [], False, 0, 0
    for i, xi in enumerate(x):
        if not trig and retrig == 0 and (xi < up if dec else xi > up):
            trig, minlen = True, c["minlen"]
            envs.append(Envelope(s))
        # A trigger and a release may fall on one sample.
        if trig and minlen == 0 and (xi >= down if dec else xi <= down):
            trig, retrig = False, c["retrigger"]
            for e in envs:
                if e.stage != 5:
                    e.release()
        envs = [e for e in envs if e.stage != 6]
        for e in envs:
            buf[i] += e.step()
        retrig = max(retrig - 1, 0)
        minlen = max(minlen - 1, 0)
    for e in envs:
        if e.stage != 5:
            e.release()
    tail = 0
    for j in range(R):
        live = [e for e in envs if e.stage != 6]
        if not live:
            break
        for e in live:
            buf[n + j] += e.step()
        tail = j + 1
    out = np.minimum(buf[:n + tail], s["peak"])
    if c.get("input") is None:
        return out[:n]
    rem = c.get("remainder", 1)
    if rem == 0:
        return out[:n]
    if rem == 2:
        # The tracks hold n + Release + 1 samples, zeros past the tail; from
        # the last index past n down to 0 the sample at n + i is added onto
        # the one at i (so a tail longer than the input folds more than
        # once), then the tracks are cut to n.
        full = np.zeros(n + R + 1)
        full[:len(out)] = out
        for i in range(len(full) - n - 1, -1, -1):
            full[i] += full[n + i]
        return full[:n]
    return out


def timing(c):
    """Timing's slices from the beat positions of the cooks: "lengths"
    gives the samples of each cook's slice (one each when absent) and
    "starts" their absolute first sample; the offsets' generator in 32-bit
    arithmetic and float bits. With "gate" (the reset input's first channel
    at every absolute sample) a sample above 0 after one at or below 0 (any
    sample above 0 with "zeroreset") resets the counts and zeroes its whole
    slice. Channels are laid end to end."""
    period, nc = c["period"], c["channels"]
    beats = c["beats"]
    lengths = c.get("lengths", [1] * len(beats))
    starts = c.get("starts", list(range(len(beats))))
    gate, z = c.get("gate"), c.get("zeroreset", 0)
    seed0 = int(np.trunc(c["seed"] * 2147483648.0)) % (1 << 32)
    last_cycle, counts, zeroing = -1.0, [-1] * nc, [0] * nc
    last_r = 0.0
    out = [[] for _ in range(nc)]
    for b, n, s0 in zip(beats, lengths, starts):
        reset = False
        if gate is not None:
            for i in range(n):
                r = gate[s0 + i]
                if r > 0 and (last_r <= 0 or z):
                    reset = True
                    last_cycle = -1.0
                    counts = [-1] * nc
                    zeroing = [z] * nc
                last_r = r
        cyc = b / period if period else b
        inc = (cyc - last_cycle) / n
        seed = seed0
        for k in range(nc):
            if reset:
                out[k].extend([0.0] * n)
                continue
            seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF
            bits = (seed & 0x7FFFFF) | 0x3F800000
            rnd = struct.unpack("<f", struct.pack("<I", bits))[0] - 1.0
            x = last_cycle - c["shiftoffset"] - k * c["shiftstep"] / nc - c["phase"] \
                + rnd * c["randoffset"]
            for _ in range(n):
                m = int(np.floor(x))
                f = x - m
                if counts[k] < 0:
                    counts[k] = m
                pulse = 1 if m != counts[k] else 0
                if pulse:
                    zeroing[k] = 0
                counts[k] = m
                v = [f, pulse, np.sin(2 * np.pi * f), m, x][c["shape"]]
                out[k].append(0.0 if zeroing[k] else v)
                x += inc
        last_cycle = cyc
    return np.concatenate([np.array(o) for o in out])


def trs_matrix(trs, rot, t, r, s, p=(0.0, 0.0, 0.0)):
    """The row-vector 4 x 4 of translate t, rotate r (degrees) and scale s
    applied in the order's sequence about pivot p: codes 0 TRS, 1 TSR,
    2 RTS, 3 RST, 4 STR, 5 SRT (first applied first); rotation codes 0 xyz,
    1 xzy, 2 yxz, 3 yzx, 4 zxy, 5 zyx."""
    def move(v):
        m = np.eye(4)
        m[3, :3] = v
        return m

    def turn(axis, deg):
        m = np.eye(4)
        m[:3, :3] = Rotation.from_euler(axis, deg, degrees=True).as_matrix().T
        return m
    axes = ["xyz", "xzy", "yxz", "yzx", "zxy", "zyx"][rot]
    R = np.eye(4)
    for a in axes:
        R = R @ turn(a, r["xyz".index(a)])
    S = np.diag([s[0], s[1], s[2], 1.0])
    parts = {"T": move(t), "R": R, "S": S}
    m = move([-x for x in p])
    for letter in ["TRS", "TSR", "RTS", "RST", "STR", "SRT"][trs]:
        m = m @ parts[letter]
    return m @ move(p)


def transform(c):
    """Each sample's output channels make the matrix that the parameter
    and input transforms multiply to (row vectors); the maximum difference
    of the matrices, and the continuity of the rotations."""
    worst = 0.0
    M = trs_matrix(c["order"], c["rorder"], c["t"], c["r"], c["s"], c["p"])
    for got, inp in zip(c["got_sets"], c["in_sets"]):
        for gi, ii in zip(got, inp):
            Min = trs_matrix(c["inorder"], c["inrorder"], ii[0:3], ii[3:6], ii[6:9])
            want = M @ Min if c["matop"] == 0 else Min @ M
            have = trs_matrix(c["order"], c["rorder"], gi[0:3], gi[3:6], gi[6:9])
            worst = max(worst, float(np.max(np.abs(want - have))))
        rot = np.array([g[3:6] for g in got])
        if len(rot) > 1 and np.max(np.abs(np.diff(rot, axis=0))) > 180:
            worst = max(worst, 1.0)
    return np.array([worst])


def spline(c):
    """The output against the stored control points, each sample's Bezier
    parameter found by scipy's brentq (or the Hermite piece for Cubic),
    and against the input within the tolerance; "got" is the output."""
    xs, ys, x0 = np.array(c["cx"]), np.array(c["cy"]), c["start"]
    out = []
    seg = 0
    nseg = (len(xs) - 1) // 3
    for i in range(len(c["got"])):
        x = x0 + i
        while seg < nseg and xs[3 * seg + 3] < x:
            seg += 1
        if seg >= nseg:
            out.append(0.0)
            continue
        px, py = xs[3 * seg:3 * seg + 4], ys[3 * seg:3 * seg + 4]
        if c["type"] == 1:
            d = px[3] - px[0]
            m0 = (py[1] - py[0]) / (px[1] - px[0]) * d
            m1 = (py[3] - py[2]) / (px[3] - px[2]) * d
            D, t = py[3] - py[0], (x - px[0]) / d
            out.append(py[0] + m0 * t + (3 * D - 2 * m0 - m1) * t * t + (m0 + m1 - 2 * D) * t ** 3)
            continue
        bx = lambda u: ((1 - u) ** 3 * px[0] + 3 * u * (1 - u) ** 2 * px[1]
                        + 3 * u * u * (1 - u) * px[2] + u ** 3 * px[3] - x)
        u = 0.0 if abs(bx(0)) < 1e-9 else 1.0 if abs(bx(1)) < 1e-9 else brentq(bx, 0, 1)
        out.append((1 - u) ** 3 * py[0] + 3 * u * (1 - u) ** 2 * py[1]
                   + 3 * u * u * (1 - u) * py[2] + u ** 3 * py[3])
    out = np.array(out)
    dev = np.max(np.abs(np.array(c["got"]) - np.array(c["input"])))
    if dev > c["tolerance"] * 1.001:
        print("spline", c["what"], "leaves the tolerance by", dev)
        return np.full(len(out), np.inf)
    return out


def main(path):
    bad = 0
    for c in json.load(open(path)):
        got = np.array(c["got"], dtype=float)
        note = None
        if c["kind"] == "spring":
            want, note = spring(c)
        else:
            want = {"pulse": pulse, "slope": slope, "speed": speed,
                    "trigger": trigger, "timing": timing,
                    "transform": transform, "spline": spline}[c["kind"]](c)
        tol = c.get("tol", 1e-4)
        if note is not None:
            print(c["kind"], c.get("what", ""), note)
            bad = 1
        elif got.shape != want.shape:
            print(c["kind"], c.get("what", ""), "length", got.shape, "want", want.shape)
            bad = 1
        else:
            # Differences of float samples lose digits: "scaled" cases are
            # measured against the largest value.
            size = max(1.0, np.max(np.abs(want))) if c.get("scaled") and len(want) else 1.0
            err = (np.max(np.abs(got - want) / np.maximum(size, np.abs(want)))
                   if len(want) else 0)
            if err > tol:
                i = int(np.argmax(np.abs(got - want)))
                print(c["kind"], c.get("what", ""), f"off by {err} at {i}: got {got[i]} "
                      f"want {want[i]}")
                bad = 1
    sys.exit(bad)


if __name__ == "__main__":
    main(sys.argv[1])
