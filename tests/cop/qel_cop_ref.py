#!/usr/bin/python3
"""References of the QEL image tests (tests/cop/COP_QelTest.cpp).

The test image of W x H pixels has channel c of pixel (x, y) (row 0 at the
bottom) equal to (x * 37 + y * 91 + c * 53) % 256 for 8-bit images; 16-bit
images hold that value times 257. Every command prints floats separated by
spaces.

  hsv R G B                 hue in degrees, saturation, value (colorsys)
  bilinear MODE W H DEEP u v [u v ...]
                            scipy map_coordinates(order=1) at (H v, W u):
                            MODE 0 'grid-wrap', 1 'nearest'; range values
  color UW VW W H DEEP BORDER4 x y [x y ...]
                            colour by pixel, transcribed: 0 repeat, 1 clamp,
                            2 border (border colour times the range)
  coloruv UW VW W H DEEP BORDER4 u v [u v ...]
                            colour by coordinate, transcribed
  filtered STATE W H DEEP N c0u c0v c1u c1v c2u c2v c3u c3v
                            the jittered filtered lookup in repeat mode,
                            transcribed in float32: four normalised values
                            then the generator's state after the lookup
  grid N [N ...]            the filtered lookup's grid side
  gain GAIN R G B A         the project test's program on one 8-bit pixel:
                            R and G times GAIN, B the HSV value, stored
                            8-bit (times 255, truncated, clamped)
"""
import colorsys
import sys

import numpy as np
from scipy import ndimage

F = np.float32
INSIDE = F(0.99999)


def image(w, h, deep):
    img = np.zeros((h, w, 4), dtype=np.float64)
    for y in range(h):
        for x in range(w):
            for c in range(4):
                v = (x * 37 + y * 91 + c * 53) % 256
                img[y, x, c] = v * 257 if deep else v
    return img


def wrap_index(i, size, mode):
    if mode == 1:
        return min(max(i, 0), size - 1)
    if mode == 2:
        return i if 0 <= i < size else None
    return i % size


def wrap_coord(u, mode):
    u = F(u)
    if mode == 1:
        return F(0) if u < 0 else (INSIDE if u > INSIDE else u)
    if mode == 2:
        return u if F(0) <= u <= INSIDE else None
    return F(u - np.floor(u))


def pixel_of(u, size):
    return min(int(F(size) * F(u)), size - 1)


def bilinear32(img, u, v, uw=0, vw=0):
    h, w = img.shape[:2]
    u = wrap_coord(u, uw)
    v = wrap_coord(v, vw)
    fx, fy = F(w) * u, F(h) * v
    x0, y0 = pixel_of(u, w), pixel_of(v, h)
    ax, ay = F(fx - F(x0)), F(fy - F(y0))
    x1, y1 = x0 + 1, y0 + 1
    if x1 == w:
        x1 = 0 if uw == 0 else x0
    if y1 == h:
        y1 = 0 if vw == 0 else y0
    out = []
    for c in range(4):
        a, b = F(img[y0, x0, c]), F(img[y0, x1, c])
        cc, d = F(img[y1, x0, c]), F(img[y1, x1, c])
        r0 = F(a + F(F(b - a) * ax))
        r1 = F(cc + F(F(d - cc) * ax))
        out.append(F(r0 + F(F(r1 - r0) * ay)))
    return out


def grid(n):
    if n < 1:
        return 1
    if n >= 50:
        return 8
    return int(np.floor(np.sqrt(n) + 0.5))


def draw(state):
    state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
    bits = np.array([0x3F800000 | (state & 0x7FFFFF)], dtype=np.uint32)
    return state, F(bits.view(np.float32)[0] - F(1))


def main(argv):
    cmd, args = argv[0], argv[1:]
    out = []
    if cmd == 'hsv':
        r, g, b = (float(a) for a in args)
        h, s, v = colorsys.rgb_to_hsv(r, g, b)
        out = [h * 360.0, s, v]
    elif cmd == 'bilinear':
        mode, w, h, deep = (int(a) for a in args[:4])
        img = image(w, h, deep)
        pts = [float(a) for a in args[4:]]
        name = 'grid-wrap' if mode == 0 else 'nearest'
        for k in range(0, len(pts), 2):
            u, v = pts[k], pts[k + 1]
            for c in range(4):
                out.append(ndimage.map_coordinates(
                    img[:, :, c], [[h * v], [w * u]], order=1, mode=name)[0])
    elif cmd in ('color', 'coloruv'):
        uw, vw, w, h, deep = (int(a) for a in args[:5])
        border = [float(a) for a in args[5:9]]
        full = 65535.0 if deep else 255.0
        img = image(w, h, deep)
        pts = args[9:]
        for k in range(0, len(pts), 2):
            if cmd == 'color':
                x = wrap_index(int(pts[k]), w, uw)
                y = wrap_index(int(pts[k + 1]), h, vw)
            else:
                u = wrap_coord(float(pts[k]), uw)
                v = wrap_coord(float(pts[k + 1]), vw)
                x = None if u is None else pixel_of(u, w)
                y = None if v is None else pixel_of(v, h)
            if x is None or y is None:
                out += [float(F(b) * F(full)) for b in border]
            else:
                out += list(img[y, x, :])
    elif cmd == 'filtered':
        state = int(args[0])
        w, h, deep, n = (int(a) for a in args[1:5])
        c = [F(a) for a in args[5:13]]
        corners = [(c[0], c[1]), (c[2], c[3]), (c[4], c[5]), (c[6], c[7])]
        img = image(w, h, deep)
        g = grid(n)
        total = [F(0)] * 4
        for i in range(g):
            for j in range(g):
                state, f1 = draw(state)
                state, f2 = draw(state)
                s = F(F(F(i) + f1) / F(g))
                t = F(F(F(j) + f2) / F(g))
                p = []
                for k in range(2):
                    a = F(corners[0][k] + F(s * F(corners[1][k] - corners[0][k])))
                    b = F(corners[3][k] + F(s * F(corners[2][k] - corners[3][k])))
                    p.append(F(a + F(t * F(b - a))))
                sample = bilinear32(img, p[0], p[1])
                total = [F(total[k] + sample[k]) for k in range(4)]
        scale = F(1.0 / 65535.0) if deep else F(1.0 / 255.0)
        out = [float(F(F(total[k] * scale) / F(g * g))) for k in range(4)]
        out.append(state)
    elif cmd == 'gain':
        gain = np.float32(args[0])
        px = np.array([int(a) for a in args[1:5]], dtype=np.float32) / np.float32(255)
        value = colorsys.rgb_to_hsv(*(float(x) for x in px[:3]))[2]
        res = np.array([px[0] * gain, px[1] * gain, value, px[3]], dtype=np.float32)
        out = list(np.floor(np.clip(res * np.float32(255), 0, 255)))
    elif cmd == 'grid':
        out = [grid(int(a)) for a in args]
    print(' '.join(repr(float(x)) for x in out))


if __name__ == '__main__':
    main(sys.argv[1:])
