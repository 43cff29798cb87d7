#!/usr/bin/python3
# Reference of the emboss lighting and the cross dissolve, transcribed
# from the compositing engine's description with numpy: emboss in single
# precision with the slope factor -1/32768 and t = (l . (nx, ny, 1)) /
# |(nx, ny, 1)|; cross of 8-bit channels in the engine's 24-bit fixed point
# (f = nearest(c x 16777215) = floor(c x 16777215 + 0.5), B faded by
# 16777215 - f, A added faded by f,
# each rounded by + 0x800000 >> 24), of 16-bit ones as B (1 - c) + A c.
# Reads one JSON case on standard input; prints the channels of B after
# the operation, pixel after pixel.
import json
import sys

import numpy as np

F = np.float32


def emboss(c):
    light = np.array(c["light"], dtype=np.float64)
    n = np.sqrt((light ** 2).sum())
    lx, ly, lz = (F(v) for v in (light / n if n > 0 else light * 0))
    a = int(np.trunc(F(c["ambient"]) * F(255)))
    d = F(c["diffuse"]) * F(255)
    s = F(c["specular"]) * F(255)
    k = F(c["scale"]) * F(50)
    power = [F(np.power(F(i) * F(1.0 / 255.0), F(c["shiny"]))) for i in range(256)]
    full = 65535 if c.get("deep") else 255
    out = []
    for (gx, gy), b in zip(c["slopes"], c["b"]):
        nx = F(gx) * k * F(-1.0 / 32768.0)
        ny = F(gy) * k * F(-1.0 / 32768.0)
        t = F(lx * nx + ly * ny + lz) / F(np.sqrt(nx * nx + ny * ny + F(1)))
        if not t > 0:
            t = F(0)
        idx = min(int(t * F(255) + F(0.5)), 255)
        light_v = a + int(np.trunc(d * t))
        hl = int(np.trunc(power[idx] * s))
        px = []
        for ch in range(3):
            if full == 255:
                v = ((b[ch] * light_v) >> 8) + hl
            else:
                v = ((b[ch] * light_v + 128) >> 8) + hl * 257
            px.append(min(max(v, 0), full))
        px.append(b[3])
        out.extend(px)
    return out


def cross(c):
    f = float(c["cross"])
    a = np.array(c["a"], dtype=np.float64)
    b = np.array(c["b"], dtype=np.float64)
    full = 65535 if c.get("deep") else 255
    if full == 255:
        k = int(np.floor(f * 16777215 + 0.5))
        out = []
        for bv, av in zip(b.reshape(-1).astype(int), a.reshape(-1).astype(int)):
            v = ((bv * (16777215 - k) + 0x800000) >> 24) + ((av * k + 0x800000) >> 24)
            out.append(min(v, 255))
        return out
    mix = np.clip(np.floor(b * (1 - f) + 0.5) + np.floor(a * f + 0.5), 0, full)
    return [int(v) for v in mix.reshape(-1)]


def main():
    case = json.load(sys.stdin)
    out = {"emboss": emboss, "cross": cross}[case["op"]](case)
    print(" ".join(str(int(v)) for v in out))


if __name__ == "__main__":
    main()
