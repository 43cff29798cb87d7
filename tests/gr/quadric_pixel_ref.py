#!/usr/bin/python3
# The pixels a circle or a superquadric glyph covers in a 128 x 128 image
# under the pixel tests' camera: a perspective of 45 degrees (aspect 1)
# from the eye at (0, 0, 6) looking at the origin with +y up. The shape is
# placed by a 3 x 4 matrix (three axis rows, then the centre row), its
# points projected with numpy and filled or stroked with Pillow's
# ImageDraw. The first input line names the shape, four matrix lines follow:
#   disc          the unit disc of the XY plane, filled
#   ring          the unit circle of the XY plane, stroked
#   squad exy ez  the superquadric glyph in Barr's signed-power form: the
#                 ring in XY of 30 points, the XZ and YZ profiles of 30
#                 (15 from the top down one side, 15 back up the other),
#                 each stroked closed
#   gnomon W H    the view-axes gnomon of a W x H viewport: from the origin
#                 to half of each of the first three matrix rows (the axes
#                 as the view turns them), under the orthographic window
#                 -0.6 .. 0.028 (W - 1) across and -0.6 .. 0.028 (H - 1) up;
#                 after the picture, one "end x y" line a segment: its end
#                 in pixels (where the axis letter is written)
# Prints 128 lines of 0 and 1, the bottom image row first (as OpenGL reads).
import math
import sys

import numpy as np
from PIL import Image, ImageDraw

N = 128
EYE = np.array([0.0, 0.0, 6.0])
F = 1.0 / math.tan(math.radians(45.0) / 2)
# Fills are drawn S times finer and read at the pixel centres.
S = 8


def project(p):
    q = np.asarray(p, float) - EYE
    x, y = F * q[..., 0] / -q[..., 2], F * q[..., 1] / -q[..., 2]
    return (x + 1) * N / 2, (y + 1) * N / 2


def to_img(px, py, scale):
    return [(scale * float(a) - (0.5 if scale == 1 else 0),
             scale * (N - float(b)) - (0.5 if scale == 1 else 0)) for a, b in zip(px, py)]


def spow(u, e):
    return np.sign(u) * np.abs(u) ** e


def main():
    with open(sys.argv[1]) as f:
        head = f.readline().split()
        m = np.array([[float(v) for v in f.readline().split()] for _ in range(4)])
    axes, centre = m[:3], m[3]
    place = lambda local: np.asarray(local) @ axes + centre
    kind = head[0]
    ends = []
    if kind == "gnomon":
        # The whole window is the viewport here.
        global N
        N = int(head[1])
    scale = S if kind == "disc" else 1
    img = Image.new("L", (N * scale, N * scale), 0)
    draw = ImageDraw.Draw(img)
    t = np.linspace(0, 2 * math.pi, 720, endpoint=False)
    circle = np.stack([np.cos(t), np.sin(t), 0 * t], 1)
    if kind == "disc":
        draw.polygon(to_img(*project(place(circle)), scale), fill=1)
    elif kind == "ring":
        loop = place(np.concatenate([circle, circle[:1]]))
        draw.line(to_img(*project(loop), 1), fill=1, width=1)
    elif kind == "squad":
        exy, ez = float(head[1]), float(head[2])
        a = -np.pi + np.arange(30) * 2 * np.pi / 29
        ring = np.stack([spow(np.cos(a), exy), spow(np.sin(a), exy), 0 * a], 1)
        b = np.pi / 2 + np.arange(15) * np.pi / 14
        hx, hz = spow(np.cos(b), ez), spow(np.sin(b), ez)
        zero = np.zeros(15)
        xz = np.concatenate([np.stack([hx, zero, hz], 1),
                             np.stack([-hx[::-1], zero, hz[::-1]], 1)])
        yz = np.concatenate([np.stack([zero, -hx, hz], 1),
                             np.stack([zero, hx[::-1], hz[::-1]], 1)])
        for line in (ring, xz, yz):
            loop = place(np.concatenate([line, line[:1]]))
            draw.line(to_img(*project(loop), 1), fill=1, width=1)
    elif kind == "gnomon":
        w, h = int(head[1]), int(head[2])
        right, top = 0.028 * (w - 1), 0.028 * (h - 1)
        for k in range(3):
            v = axes[k] / np.linalg.norm(axes[k])
            xs = (np.array([0.0, 0.5 * v[0]]) + 0.6) / (right + 0.6) * w
            ys = (np.array([0.0, 0.5 * v[1]]) + 0.6) / (top + 0.6) * h
            draw.line(to_img(xs, ys, 1), fill=1, width=1)
            ends.append((xs[1], ys[1]))
    else:
        sys.exit("unknown shape " + kind)
    pic = np.array(img)
    if scale > 1:
        pic = pic[scale // 2::scale, scale // 2::scale]
    for row in pic[::-1]:
        print("".join(str(int(x)) for x in row))
    for x, y in ends:
        print("end %.3f %.3f" % (x, y))


main()
