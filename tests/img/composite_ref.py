#!/usr/bin/python3
# Premultiplied Porter-Duff and blend references for the compositing tests.
# Input: int32 pixel count n, then n RGBA8 destination pixels and n RGBA8
# source pixels. Output: for every operation name of OPS in turn, n RGBA8
# result pixels (rounded to nearest).
import sys
import numpy as np

OPS = ["over", "under", "atop", "dest_in", "dest_out", "add", "subtract",
       "difference", "multiply", "in", "out", "minus", "replace"]


def main():
    data = open(sys.argv[1], "rb").read()
    n = int(np.frombuffer(data[:4], dtype=np.int32)[0])
    px = np.frombuffer(data[4:4 + 8 * n], dtype=np.uint8).astype(np.float64)
    d = px[:4 * n].reshape(n, 4) / 255.0
    s = px[4 * n:].reshape(n, 4) / 255.0
    ad = d[:, 3:4]
    as_ = s[:, 3:4]
    res = {
        "over": s + d * (1 - as_),
        "under": d + s * (1 - ad),
        "atop": s * ad + d * (1 - as_),
        "dest_in": d * as_,
        "dest_out": d * (1 - as_),
        "add": np.minimum(1.0, d + s),
        "subtract": np.maximum(0.0, d - s),
        "difference": np.abs(d - s),
        "multiply": d * s,
        "in": s * ad,
        "out": s * (1 - ad),
        "minus": np.maximum(0.0, s - d),
        "replace": s,
    }
    out = bytearray()
    for name in OPS:
        v = np.clip(np.floor(res[name] * 255.0 + 0.5), 0, 255).astype(np.uint8)
        out += v.tobytes()
    open(sys.argv[2], "wb").write(bytes(out))


main()
