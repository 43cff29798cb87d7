"""Independent reference of the Image channel operator.

Each input line is a JSON case: the size, depth and frame of the test
generator's image, the operator's parameters, optionally the U and V
samples of its input, and the channels the operator made. The image is
rebuilt from the generator's rule (red = row, green = column, blue = frame,
alpha = 255, each mod 256; 16-bit pixels are the 8-bit ones x 257); the
edges are laid out with numpy.pad (Hold = "edge", Cycle = "wrap", Mirror =
"symmetric" above and, turned round, below, Default Color = a marker), the U and
V samples read through scipy.ndimage.map_coordinates (order 0 and 1).
Prints each mismatch; exit status 0 when all cases hold.
"""
import json
import math
import sys

import numpy as np
from scipy import ndimage

def index_map(size, low, high, pad):
    """Indices -pad .. size + pad - 1 mapped to pixels; -1 for Default Color.

    Each side is padded from the pixels alone. Mirror below 0 is the rule of
    the far side turned round: index -k reads what index size - 1 + k reads
    under "symmetric" (so -1 reads 1), while above it is "symmetric" itself
    (size reads size - 1).
    """
    idx = np.arange(size)

    def above(mode):
        if mode == 3:
            return np.full(pad, -1)
        return np.pad(idx, (0, pad), mode={0: "edge", 1: "wrap", 2: "symmetric"}[mode])[size:]

    def below(mode):
        if mode == 3:
            return np.full(pad, -1)
        if mode == 2:
            # -k for k = pad .. 1.
            return np.pad(idx, (0, pad + 1), mode="symmetric")[pad:0:-1]
        return np.pad(idx, (pad, 0), mode={0: "edge", 1: "wrap"}[mode])[:pad]

    return np.concatenate([below(low), idx, above(high)])


def image(case):
    w, h, f = case["w"], case["h"], case["frame"]
    img = np.zeros((h, w, 4), dtype=np.float64)
    img[:, :, 0] = (np.arange(h) % 256)[:, None]
    img[:, :, 1] = (np.arange(w) % 256)[None, :]
    img[:, :, 2] = f % 256
    img[:, :, 3] = 255
    if case["deep"]:
        img *= 257
    return img


def units(case):
    u = case["units"]
    if case["deep"]:
        scale = [1.0 / 65535, 1.0 / 256, 1.0][u]
    else:
        scale = [1.0 / 256, 1.0, 256.0][u]
    factor = [1.0, 255.0, 65536.0][u]
    return scale, np.array(case["defcolor"], dtype=np.float64) * factor


def padded(case, pad):
    """The image in the chosen units over -pad .. size + pad - 1 both ways."""
    img = image(case)
    scale, default = units(case)
    h, w = img.shape[:2]
    xs = index_map(w, case["left"], case["right"], pad)
    ys = index_map(h, case["bottom"], case["top"], pad)
    out = img[np.clip(ys, 0, None)][:, np.clip(xs, 0, None)] * scale
    out[ys < 0, :, :] = default
    out[:, xs < 0, :] = default
    return out


def pixel_index(v):
    return int(math.floor(v + 0.5))


def expect_crop(case):
    w, h = case["w"], case["h"]
    crop = case["crop"]
    us, vs = (w, h) if case["uv"] == 0 else (1, 1)
    if crop == 4:
        ul, uh, vl, vh, several, column = 0, w, 0, h, True, False
    else:
        ul = pixel_index(np.float32(case["ustart"]) * us)
        uh = pixel_index(np.float32(case["uend"]) * us)
        vl = pixel_index(np.float32(case["vstart"]) * vs)
        vh = pixel_index(np.float32(case["vend"]) * vs)
        several = column = False
        if crop == 0:
            uh, vh = ul + 1, vl + 1
        elif crop == 1:
            vh = vl + 1
        elif crop == 2:
            uh, column = ul + 1, True
        else:
            several = True
        if uh < ul:
            uh += w
        if vh < vl:
            vh += h
    pad = max(0, -ul, -vl, uh - w, vh - h) + 2
    img = padded(case, pad)
    names = case["names"]
    out = {}
    for n, v in enumerate(range(vl, vh)):
        if column and n > 0:
            break
        for k, name in enumerate(names):
            if not name:
                continue
            key = name + str(n) if several else name
            if column:
                out[key] = [img[pad + y, pad + ul, k] for y in range(vl, vh)]
            else:
                out[key] = [img[pad + v, pad + u, k] for u in range(ul, uh)]
    return out


def expect_input(case):
    w, h = case["w"], case["h"]
    us, vs = (w - 1, h - 1) if case["uv"] == 0 else (1, 1)
    u = np.array(case["u"], dtype=np.float32).astype(np.float64) * us
    v = np.array(case["v"], dtype=np.float32).astype(np.float64) * vs
    pad = int(max(0, -u.min(), -v.min(), u.max() - w, v.max() - h)) + 3
    img = padded(case, pad)
    if case["interp"] == 0:
        coords = [np.floor(v + 0.5) + pad, np.floor(u + 0.5) + pad]
        order = 0
    else:
        coords = [v + pad, u + pad]
        order = 1
    out = {}
    for k, name in enumerate(case["names"]):
        if name:
            out[name] = list(ndimage.map_coordinates(img[:, :, k], coords, order=order,
                                                     mode="nearest"))
    return out


def main():
    bad = 0
    with open(sys.argv[1]) as f:
        for line in f:
            if not line.strip():
                continue
            case = json.loads(line)
            want = expect_input(case) if "u" in case else expect_crop(case)
            got = case["got"]
            if list(want.keys()) != list(got.keys()):
                print(case["what"], "names", list(got.keys()), "want", list(want.keys()))
                bad += 1
                continue
            for name in want:
                a = np.array(got[name], dtype=np.float64)
                b = np.array(want[name], dtype=np.float64)
                if a.shape != b.shape or not np.allclose(a, b, rtol=1e-6, atol=1e-4):
                    print(case["what"], name, "got", a[:8].tolist(), "want", b[:8].tolist())
                    bad += 1
    print("image cases:", "bad" if bad else "ok")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
