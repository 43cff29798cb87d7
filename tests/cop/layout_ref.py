#!/usr/bin/python3
"""Reference checks of the layout operators (crop, scale, mosaic, stretch).

The test writes images as KVRAW files: a text line "KVRAW width height
bytes-a-channel" and the RGBA pixels as the raster stores them (rows from
the bottom). Each command compares what the operator made with numpy,
Pillow or ImageMagick, prints what differs and exits 1 when anything does.

  wrap IN OUT dx dy          OUT[y][x] == IN[(y+dy) % h][(x+dx) % w], built
                             with numpy.roll and numpy.tile
  window IN OUT x0 y0        OUT == IN[y0:y0+oh, x0:x0+ow]
  boxresize IN OUT TOL       OUT == Pillow's BOX resize of IN, within TOL
  montage OUT TX TY MX MY F.. OUT == ImageMagick montage of the frames
                             (-tile TXxTY -geometry +MX+MY), transparent
                             background, premultiplied
  stretch CASES              each case of the JSON list: the stretch of a
                             generator's frames (transcribed below) equals
                             the image at "got"
"""
import json
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image


def read(path):
    with open(path, "rb") as f:
        head = f.readline().split()
        assert head[0] == b"KVRAW", path
        w, h, b = int(head[1]), int(head[2]), int(head[3])
        dt = np.uint8 if b == 1 else np.dtype("<u2")
        return np.frombuffer(f.read(), dtype=dt).reshape(h, w, 4)


def report(name, got, want):
    if got.shape != want.shape:
        print(f"{name}: shape {got.shape} != {want.shape}")
        return 1
    bad = np.argwhere(got != want)
    if len(bad):
        y, x, c = bad[0]
        print(f"{name}: {len(bad)} values differ, first at row {y} column {x}"
              f" channel {c}: {got[y, x, c]} != {want[y, x, c]}")
        return 1
    return 0


def wrap(args):
    src, out = read(args[0]), read(args[1])
    dx, dy = int(args[2]), int(args[3])
    h, w = src.shape[:2]
    oh, ow = out.shape[:2]
    rolled = np.roll(src, (-dy, -dx), axis=(0, 1))
    tiled = np.tile(rolled, (oh // h + 1, ow // w + 1, 1))
    return report("wrap", out, tiled[:oh, :ow])


def window(args):
    src, out = read(args[0]), read(args[1])
    x0, y0 = int(args[2]), int(args[3])
    oh, ow = out.shape[:2]
    return report("window", out, src[y0:y0 + oh, x0:x0 + ow])


def boxresize(args):
    src, out = read(args[0]), read(args[1])
    tol = int(args[2])
    oh, ow = out.shape[:2]
    img = Image.fromarray(np.ascontiguousarray(src[::-1]), "RGBA")
    want = np.asarray(img.resize((ow, oh), Image.BOX))[::-1].astype(int)
    diff = np.abs(out.astype(int) - want)
    if diff.max() > tol:
        y, x, c = np.argwhere(diff > tol)[0]
        print(f"boxresize: {int((diff > tol).sum())} values off by more than"
              f" {tol}, first at row {y} column {x} channel {c}:"
              f" {out[y, x, c]} != {want[y, x, c]}")
        return 1
    return 0


def write_pam(path, pixels):
    h, w = pixels.shape[:2]
    with open(path, "wb") as f:
        f.write(f"P7\nWIDTH {w}\nHEIGHT {h}\nDEPTH 4\nMAXVAL 255\n"
                f"TUPLTYPE RGB_ALPHA\nENDHDR\n".encode())
        f.write(np.ascontiguousarray(pixels[::-1]).tobytes())


def montage(args):
    out = read(args[0])
    tx, ty, mx, my = (int(a) for a in args[1:5])
    frames = [read(p) for p in args[5:]]
    with tempfile.TemporaryDirectory() as d:
        names = []
        for i, fr in enumerate(frames):
            names.append(os.path.join(d, f"f{i}.pam"))
            write_pam(names[-1], fr)
        raw = os.path.join(d, "out.rgba")
        subprocess.run(["/usr/bin/montage", *names, "-background", "none",
                        "-tile", f"{tx}x{ty}", "-geometry", f"+{mx}+{my}",
                        "-depth", "8", "RGBA:" + raw], check=True)
        oh, ow = out.shape[:2]
        data = np.fromfile(raw, dtype=np.uint8)
        if data.size != oh * ow * 4:
            print(f"montage: {data.size // 4} pixels, operator made {oh}x{ow}")
            return 1
        want = data.reshape(oh, ow, 4)[::-1].astype(np.uint32)
        # Transparent pixels carry no colour once premultiplied.
        want[..., :3] = (want[..., :3] * want[..., 3:4] + 127) // 255
        return report("montage", out.astype(np.uint32), want)


# The stretch operator, transcribed ------------------------------------------

def round_digits(v, digits=5):
    """CHroundToDigits: digits significant digits, never coarser than 1."""
    v = np.float32(v)
    if v == 0:
        return v
    mag = math.floor(math.log10(abs(float(v)))) + 1
    places = max(digits - mag, 0)
    return np.float32(round(float(v), places))


def kernel(n, shape, gain, offset):
    n = max(n, 1)
    sigma = np.float32((1 - n) / 2.0)
    div = np.float32(1) if sigma == 0 else sigma
    h = (n + 1) // 2
    w = []
    for i in range(n):
        x = np.float32((1 - n) / 2.0 + i)
        g = np.float32(2.0) ** np.float32(x * x / div)
        v = {1: min(i + 1, n - i) / h, 2: 1.0,
             3: g if x <= 0 else 0.0, 4: g if x >= 0 else 0.0,
             5: 1.0 if x <= 0 else 0.0, 6: 1.0 if x >= 0 else 0.0}.get(shape, g)
        w.append(np.float32(v))
    s = np.float32(sum(w))
    if s == 0:
        s = np.float32(1)
    return [np.float32(gain) * v / s + np.float32(offset) for v in w]


def loop_check(f, s, e, smode, emode):
    while True:
        if s <= f <= e:
            return f
        mode = emode if f > e else smode
        end = e if f > e else s
        if mode == 0:
            return end
        if mode == 3:
            return f
        if s == e:
            return s
        if mode == 1:
            f += -(e - s + 1) if f > e else (e - s + 1)
        else:
            f = 2 * end - f


def stretch_case(c):
    fps = np.float32(c["fps"])
    s_in, e_in = c["start"], c["end"]
    st = c["stretch"]
    # The end frame in the float precision of the stretch parameter.
    f32 = np.float32
    end = int(np.trunc(f32(f32(f32(st) * f32(e_in - s_in + 1)) + f32(s_in))
                       - f32(1)))
    out_frame = min(max(c["frame"], s_in), max(end, s_in))
    g = float(out_frame)
    centre = g / st if st != 0 else g
    t = np.float32((np.float32(centre) - np.float32(1)) / fps)
    F = round_digits(t * fps + np.float32(1))
    w = kernel(c["width"], c["shape"], c["gain"], c["offset"])
    n0 = len(w)
    half = np.float32((n0 - 1) / 2.0)
    lo, hi = np.float32(F - half), np.float32(F + half)
    first = math.floor(lo)
    n = math.ceil(hi) - first + 1
    frac = np.float32(lo - np.float32(first))
    weights = [np.float32(0)] * n
    for i in range(min(n, n0)):
        if np.float32(1) - frac >= np.float32(1 / 256):
            weights[i] += (np.float32(1) - frac) * w[i]
        if frac >= np.float32(1 / 256) and i < n - 1:
            weights[i + 1] += frac * w[i]
    frames = [loop_check(first + i, s_in, e_in, c["startmode"], c["endmode"])
              for i in range(n)]
    W, H = c["w"], c["h"]
    rows, cols = np.mgrid[0:H, 0:W]
    total = np.zeros((H, W, 4), dtype=np.int64)
    for fr, wt in zip(frames, weights):
        iw = math.trunc(float(wt) * 255 + 0.5)
        if wt == 0 or iw == 0:
            continue
        px = np.stack([rows & 255, cols & 255, np.full_like(rows, fr & 255),
                       np.full_like(rows, 255)], axis=-1).astype(np.int64)
        total += px * iw
    want = np.where(total <= 0, 0,
                    np.where(total >= 65025, 255,
                             (total * 65793 + 8388608) >> 24)).astype(np.uint8)
    return report(f"stretch {c['name']}", read(c["got"]), want)


def stretch(args):
    with open(args[0]) as f:
        cases = json.load(f)
    return max([stretch_case(c) for c in cases] + [0])


def main():
    cmd, args = sys.argv[1], sys.argv[2:]
    return {"wrap": wrap, "window": window, "boxresize": boxresize,
            "montage": montage, "stretch": stretch}[cmd](args)


if __name__ == "__main__":
    sys.exit(main())
