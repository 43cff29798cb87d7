#!/usr/bin/python3
"""Reference values of the QEL math functions.

numpy in float64, rounded to float32 where the functions round; the
bit-pattern floor and ceiling, the guards and the rounding rules written
out again from the functions' description. Prints one case per line:

    <op> <input words...> = <result words...>

every word the hexadecimal bit pattern of a float32 (or of an int32 for
integer operands and results).
"""
import math
import struct
import sys

import numpy as np

f32 = np.float32
f64 = np.float64


def fbits(x):
    return "%08x" % struct.unpack("<I", struct.pack("<f", float(f32(x))))[0]


def ibits(i):
    return "%08x" % (int(i) & 0xFFFFFFFF)


def exponent(x):
    return (struct.unpack("<I", struct.pack("<f", float(f32(x))))[0] >> 23) & 0xFF


def ref_floor(x):
    x = f32(x)
    if exponent(x) == 0:
        return f32(0.0)
    if not np.isfinite(x):
        return x
    return f32(np.floor(f64(x)))


def ref_ceil(x):
    x = f32(x)
    if exponent(x) == 0 or (x < 0 and x > -1):
        return f32(0.0)
    if not np.isfinite(x):
        return x
    return f32(np.ceil(f64(x)))


def guarded_log(fn):
    return lambda x: f32(fn(f64(x))) if x > 0 else f32(0.0)


def clamp_unit(x):
    if not (x >= -1):
        return f64(-1.0)
    return f64(min(f64(x), 1.0))


def frac_f(x):
    t = f64(x) + 1.0
    return f32(t - f64(ref_floor(f32(t))))


def frac_v(x):
    t = f32(f64(x) + 1.0)
    return f32(f64(t) - f64(ref_floor(t)))


UNARY = {
    "sin": lambda x: f32(np.sin(f64(x))),
    "cos": lambda x: f32(np.cos(f64(x))),
    "tan": lambda x: f32(np.tan(f64(x))),
    "asin": lambda x: f32(np.arcsin(clamp_unit(x))),
    "acos": lambda x: f32(np.arccos(clamp_unit(x))),
    "atan": lambda x: f32(np.arctan2(f64(x), 1.0)),
    "sinh": lambda x: f32(np.sinh(f64(x))),
    "cosh": lambda x: f32(np.cosh(f64(x))),
    "tanh": lambda x: f32(np.tanh(f64(x))),
    "sqrt": guarded_log(np.sqrt),
    "exp": lambda x: f32(np.exp(f64(x))),
    "log": guarded_log(np.log),
    "log10": guarded_log(np.log10),
    "abs": lambda x: f32(np.abs(f32(x))),
    "neg": lambda x: f32(-f32(x)),
    "int": lambda x: f32(np.floor(f64(x))),
    "rint": lambda x: f32(np.floor(f64(x) + 0.5)),
    "floor": ref_floor,
    "ceil": ref_ceil,
    "radians": lambda x: f32(f64(x) * f64(f32(1.0 / 180.0)) * math.pi),
    "degrees": lambda x: f32(f64(x) * (180.0 / math.pi)),
}

INPUTS = [-1e30, -1000.5, -3.25, -2.5, -2.0, -1.5, -1.0, -0.5, -2.0 ** -26, -0.0, 0.0,
          2.0 ** -26, 1e-45, -1e-45, 0.2, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 180.0, 1000.0,
          8388607.5, 1e30, float("inf"), float("-inf"), float("nan")]


def random_inputs(rng, n):
    out = []
    for _ in range(n):
        out.append(float(f32(rng.uniform(-10.0, 10.0))))
        out.append(float(f32(rng.uniform(-1.2, 1.2))))
    return out


def pow_ref(a, b):
    a = f64(f32(a))
    b = f64(f32(b))
    with np.errstate(all="ignore"):
        if a >= 0:
            return f32(np.power(a, b))
        return f32(np.power(a, np.floor(b + 0.5)))


def atten_ref(a, b):
    with np.errstate(all="ignore"):
        return f32(f64(f32(a)) / (f64(f32(b)) + f64(f32(a))))


def imod(a, b):
    if b == 0 or b == -1:
        return 0
    return int(math.fmod(a, b))


def main():
    rng = np.random.default_rng(1964)
    out = []
    inputs = INPUTS + random_inputs(rng, 12)
    with np.errstate(all="ignore"):
        for name, fn in UNARY.items():
            for x in inputs:
                x = f32(x)
                out.append("%s@FF %s = %s" % (name, fbits(x), fbits(fn(x))))
            # The vector and point forms apply the same function to each
            # component (the fourth too).
            for k in range(0, len(inputs) - 3, 3):
                xs = [f32(v) for v in inputs[k:k + 4]]
                out.append("%s@PP %s = %s" % (name, " ".join(fbits(v) for v in xs),
                                             " ".join(fbits(fn(v)) for v in xs)))
        for x in inputs:
            x = f32(x)
            out.append("frac@FF %s = %s" % (fbits(x), fbits(frac_f(x))))
            out.append("frac@VV %s %s %s = %s %s %s" % (
                fbits(x), fbits(x), fbits(x), fbits(frac_v(x)), fbits(frac_v(x)),
                fbits(frac_v(x))))
            fl = ref_floor(x)
            iv = 0
            if np.isfinite(fl) and abs(f64(fl)) < 2.0 ** 63:
                iv = int(fl) & 0xFFFFFFFF
            out.append("floor@IF %s = %s" % (fbits(x), ibits(iv)))
        pairs = [(a, b) for a in inputs[::3] for b in inputs[1::4]]
        pairs += [(1, 0), (0, -1), (-1, 0), (-2, 3), (-2, 2.5), (-2, -2.5), (-2, 1.4), (4, 0.5),
                  (1, 3), (-7.5, 2), (2, 0), (1, -1)]
        for a, b in pairs:
            a, b = f32(a), f32(b)
            out.append("atan2@FFF %s %s = %s" % (fbits(a), fbits(b),
                                                fbits(np.arctan2(f64(a), f64(b)))))
            out.append("pow@FFF %s %s = %s" % (fbits(a), fbits(b), fbits(pow_ref(a, b))))
            out.append("atten@FFF %s %s = %s" % (fbits(a), fbits(b), fbits(atten_ref(a, b))))
            out.append("mod@FFF %s %s = %s" % (fbits(a), fbits(b),
                                              fbits(np.fmod(f64(a), f64(b)))))
            t = f32(rng.uniform(-1, 2))
            out.append("lerp@FFFF %s %s %s = %s" % (
                fbits(a), fbits(b), fbits(t),
                fbits(f64(a) * (1.0 - f64(t)) + f64(b) * f64(t))))
        ints = [-7, 7, 3, -3, 0, 5, 1, -1, 2 ** 31 - 1, -2 ** 31, 123456789, -98765]
        for a in ints:
            for b in ints:
                out.append("mod@III %s %s = %s" % (ibits(a), ibits(b), ibits(imod(a, b))))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
