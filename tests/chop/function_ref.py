#!/usr/bin/python3
"""Checks the Function operator's outputs against numpy.

Usage: function_ref.py FILE. Each line: "FUNC UNIT BASE EXPO DOMVAL DIVVAL|x...|y...|out...",
FUNC the menu token, UNIT 0 degrees, 1 radians, 2 cycles (the angle
factors in single precision), samples outside a function's domain taking
DOMVAL and zero to a negative power DIVVAL (the Replace policy). Exits 1 on the first line that differs by more
than float precision.
"""
import sys

import numpy as np

U = [np.float64(np.float32(np.pi / 180)), 1.0, np.float64(np.float32(2 * np.pi))]


def expected(fn, u, base, expo, dom, div, x, y):
    with np.errstate(all="ignore"):
        if fn == "sqrt":
            r = np.where(x < 0, dom, np.sqrt(np.abs(x)))
        elif fn == "abs":
            r = np.abs(x)
        elif fn == "sign":
            r = np.where(np.abs(x) <= 1e-5, 0.0, np.sign(x))
        elif fn == "cos":
            r = np.cos(u * x)
        elif fn == "sin":
            r = np.sin(u * x)
        elif fn == "tan":
            r = np.tan(np.fmod(u * x, np.float64(np.float32(2 * np.pi))))
        elif fn in ("acos", "asin"):
            f = np.arccos if fn == "acos" else np.arcsin
            r = np.where(np.abs(x) > 1, dom, f(np.clip(x, -1, 1)) / u)
        elif fn == "atan":
            r = np.arctan(x) / u
        elif fn == "atan2":
            r = np.arctan2(x, y) / u
        elif fn == "cosh":
            r = np.cosh(u * x)
        elif fn == "sinh":
            r = np.sinh(u * x)
        elif fn == "tanh":
            r = np.tanh(u * x)
        elif fn in ("log", "logb", "ln"):
            if fn == "log":
                v = np.log10(np.abs(x))
            elif fn == "ln":
                v = np.log(np.abs(x))
            else:
                b = -base if base < 0 else (10.0 if base == 0 else (1.0001 if base == 1 else base))
                v = np.log(np.abs(x)) / np.log(b)
            r = np.where(x <= 0, dom, v)
        elif fn == "pow10":
            r = np.power(10.0, x)
        elif fn == "exp":
            r = np.exp(x)
        elif fn == "powe":
            r = np.zeros_like(x) if base == 0 else np.sign(base) * np.power(abs(base), x)
        elif fn == "powb":
            r = np.sign(x) * np.power(np.abs(x), expo)
        elif fn == "pow":
            r = np.where(x == 0, np.where(y < 0, div, 0.0), np.sign(x) * np.power(np.abs(x), y))
        else:
            raise SystemExit(f"unknown function {fn}")
    return r


def main(path):
    n = 0
    for line in open(path):
        if not line.strip():
            continue
        head, xs, ys, outs = line.split("|")
        fn, unit, base, expo, dom, div = head.split()
        x = np.array(xs.split(), dtype=np.float32).astype(np.float64)
        y = np.array(ys.split(), dtype=np.float32).astype(np.float64) if ys.strip() else None
        got = np.array(outs.split(), dtype=np.float64)
        want = expected(fn, U[int(unit)], float(np.float32(base)), float(np.float32(expo)),
                        float(dom), float(div), x, y).astype(np.float32).astype(np.float64)
        tol = 2e-6 * np.maximum(1.0, np.abs(want))
        bad = np.abs(got - want) > tol
        if got.shape != want.shape or bad.any():
            print(f"{fn} unit {unit}: got {got[bad]} want {want[bad]} at x {x[bad]}")
            sys.exit(1)
        n += 1
    print(f"{n} lines")


if __name__ == "__main__":
    main(sys.argv[1])
