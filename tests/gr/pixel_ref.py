#!/usr/bin/python3
# The pixels a shape covers in a 128 x 128 image under a known camera:
# a perspective of 45 degrees (aspect 1, near 1, far 100) from the eye at
# (0, 0, 6) looking at the origin with +y up. The shape's points are
# projected with numpy and filled with Pillow's ImageDraw.
# Input lines: "mesh rows cols" then rows * cols points "x y z" (filled as
# quadrilaterals), or "sphere cx cy cz radius" (its silhouette). Prints 128
# lines of 0 and 1, the bottom image row first (as OpenGL reads).
import math
import sys

import numpy as np
from PIL import Image, ImageDraw

N = 128
EYE = np.array([0.0, 0.0, 6.0])
F = 1.0 / math.tan(math.radians(45.0) / 2)


def project(p):
    # Camera space: looking down -z from EYE; then the perspective divide
    # and the viewport.
    q = np.asarray(p, float) - EYE
    x, y = F * q[..., 0] / -q[..., 2], F * q[..., 1] / -q[..., 2]
    return (x + 1) * N / 2, (y + 1) * N / 2


with open(sys.argv[1]) as f:
    head = f.readline().split()
    # Drawn S times finer and read at the centres of the picture's pixels,
    # as OpenGL decides coverage; Pillow's outline then adds no more than
    # a fine pixel. Pillow's y runs down: flipped, so that the bottom row
    # is printed first.
    S = 8
    img = Image.new("L", (N * S, N * S), 0)
    draw = ImageDraw.Draw(img)
    to_img = lambda px, py: [(S * float(a), S * (N - float(b))) for a, b in zip(px, py)]
    if head[0] == "mesh":
        rows, cols = int(head[1]), int(head[2])
        pts = np.loadtxt(f, ndmin=2).reshape(rows, cols, 3)
        px, py = project(pts)
        for r in range(rows - 1):
            for c in range(cols - 1):
                idx = [(r, c), (r, c + 1), (r + 1, c + 1), (r + 1, c)]
                draw.polygon(to_img([px[i] for i in idx], [py[i] for i in idx]), fill=1)
    else:
        c = np.array([float(v) for v in head[1:4]])
        rad = float(head[4])
        # The silhouette: the circle where the view cone touches the
        # sphere, sampled finely.
        d = c - EYE
        dist = np.linalg.norm(d)
        w = d / dist
        u = np.cross(w, [0, 1, 0])
        if np.linalg.norm(u) < 1e-9:
            u = np.cross(w, [1, 0, 0])
        u /= np.linalg.norm(u)
        v = np.cross(u, w)
        back = rad * rad / dist
        ring = math.sqrt(rad * rad - back * back)
        t = np.linspace(0, 2 * math.pi, 720, endpoint=False)
        circ = c - back * w + ring * (np.outer(np.cos(t), u) + np.outer(np.sin(t), v))
        px, py = project(circ)
        draw.polygon(to_img(px, py), fill=1)
    a = np.array(img)[S // 2::S, S // 2::S][::-1]
    for row in a:
        print("".join(str(int(x)) for x in row))
