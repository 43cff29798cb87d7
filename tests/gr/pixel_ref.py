#!/usr/bin/python3
# The pixels a shape covers in a 128 x 128 image under a known camera:
# a perspective of 45 degrees (aspect 1, near 1, far 100) from the eye at
# (0, 0, 6) looking at the origin with +y up. The shape's points are
# projected with numpy and filled or stroked with Pillow's ImageDraw.
# The first input line names the shape, the lines after it hold its data:
#   mesh rows cols       rows * cols points "x y z", filled as quadrilaterals
#   sphere cx cy cz r    its silhouette
#   fan n / strip n      n points; the triangles the vertex order implies
#   tube taper           a 3 x 4 matrix (three axis rows, then the centre):
#                        the capped solid between the rings of radius 1 at
#                        y = -0.5 and taper at y = 0.5, placed by the matrix
#   ball cx cy cz r w    a metaball of the first falloff kernel and weight w:
#                        the sphere where the density meets 1
#   trimmed              "ox oy oz", "ax ay az", "bx by bz" (the flat patch
#                        o + u a + v b), then the trim loop's "u v" points:
#                        the part of the unit domain inside the loop
#   trimmedout           the same, the part of the unit domain outside it
#   curve order          the knots, then the control points: the curve
#                        stroked (sampled densely)
#   trimcurve order      "ox oy oz", "ax ay az", "bx by bz" (the flat patch
#                        o + u a + v b over the unit domain), then the
#                        control points "u v" of a closed curve of that
#                        order with evenly spaced knots (the periodic
#                        B-spline through its control points in turn): the
#                        curve stroked on the patch
#   parts blur           points "x y z vx vy vz": a streak from the tail
#                        (position - blur * velocity) to the position, a
#                        dot for a particle at rest
#   safe x0 x1 y0 y1     the safe-area rectangles of a viewport given by its
#                        pixel bounds (screen space), stroked
#   hidden               two flat quadrilaterals of four points each, the
#                        first behind the second: both outlines stroked,
#                        the first's left out where the second's filled
#                        picture covers it (hidden-line removal)
# Prints 128 lines of 0 and 1, the bottom image row first (as OpenGL reads).
import math
import sys

import numpy as np
from PIL import Image, ImageDraw
from scipy.interpolate import BSpline

N = 128
EYE = np.array([0.0, 0.0, 6.0])
F = 1.0 / math.tan(math.radians(45.0) / 2)
# Filled shapes are drawn S times finer and read at the centres of the
# picture's pixels, as OpenGL decides coverage; strokes are drawn one
# pixel wide at the picture's own size.
S = 8


def project(p):
    # Camera space: looking down -z from EYE; then the perspective divide
    # and the viewport.
    q = np.asarray(p, float) - EYE
    x, y = F * q[..., 0] / -q[..., 2], F * q[..., 1] / -q[..., 2]
    return (x + 1) * N / 2, (y + 1) * N / 2


def to_img(px, py, scale):
    # Pillow's y runs down; pixel centres sit at half coordinates.
    return [(scale * float(a) - (0.5 if scale == 1 else 0),
             scale * (N - float(b)) - (0.5 if scale == 1 else 0)) for a, b in zip(px, py)]


def silhouette(c, rad):
    # The circle where the view cone touches the sphere, sampled finely.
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
    return c - back * w + ring * (np.outer(np.cos(t), u) + np.outer(np.sin(t), v))


def wyvill(r):
    # The first falloff kernel over the squared normalised distance.
    r = np.clip(r, 0, None)
    return np.where(r > 1, 0.0, ((17 / 9 - 4 / 9 * r) * r - 22 / 9) * r + 1)


def main():
    with open(sys.argv[1]) as f:
        head = f.readline().split()
        lines = [[float(v) for v in line.split()] for line in f if line.strip()]
    kind = head[0]
    # Rows of one width: the curve's after its knots, the trimmed patch's
    # three points before its loop.
    if kind == "curve":
        data = np.array(lines[1:], float)
    elif kind in ("trimmed", "trimmedout", "trimcurve"):
        data = np.array([v[:2] for v in lines[3:]], float)
    else:
        data = np.array(lines, float)
    stroke = kind in ("curve", "parts", "safe", "hidden", "trimcurve")
    scale = 1 if stroke else S
    img = Image.new("L", (N * scale, N * scale), 0)
    draw = ImageDraw.Draw(img)

    def fill(pts):
        px, py = project(pts)
        draw.polygon(to_img(px, py, scale), fill=1)

    if kind == "mesh":
        rows, cols = int(head[1]), int(head[2])
        pts = data.reshape(rows, cols, 3)
        for r in range(rows - 1):
            for c in range(cols - 1):
                fill(np.array([pts[r, c], pts[r, c + 1], pts[r + 1, c + 1], pts[r + 1, c]]))
    elif kind in ("fan", "strip"):
        n = int(head[1])
        for i in range(2, n):
            tri = [0, i - 1, i] if kind == "fan" else [i - 2, i - 1, i]
            fill(data[tri])
    elif kind == "sphere":
        fill(silhouette(np.array([float(v) for v in head[1:4]]), float(head[4])))
    elif kind == "ball":
        c = np.array([float(v) for v in head[1:4]])
        rad, weight = float(head[4]), float(head[5])
        # Density weight * k(|p - c|^2 / rad^2) meets 1: bisect on the
        # squared normalised distance (the kernel falls monotonically).
        lo, hi = 0.0, 1.0
        for _ in range(100):
            mid = 0.5 * (lo + hi)
            if weight * wyvill(mid) >= 1:
                lo = mid
            else:
                hi = mid
        fill(silhouette(c, rad * math.sqrt(lo)))
    elif kind == "tube":
        taper = float(head[1])
        axes, centre = data[:3], data[3]
        t = np.linspace(0, 2 * math.pi, 360, endpoint=False)
        local = lambda radius, y: np.stack(
            [radius * np.cos(t), np.full_like(t, y), radius * np.sin(t)], axis=1)
        bottom = local(1.0, -0.5) @ axes + centre
        top = local(taper, 0.5) @ axes + centre
        fill(bottom)
        fill(top)
        for i in range(len(t)):
            j = (i + 1) % len(t)
            fill(np.array([bottom[i], bottom[j], top[j], top[i]]))
    elif kind in ("trimmed", "trimmedout"):
        o, a, b = (np.array(v, float) for v in lines[:3])
        loop = data
        # Material: inside the loop and inside the unit domain; the patch
        # is flat, so its map from the domain is affine and keeps straight
        # edges straight. Clip each fine pixel centre against both.
        fine = Image.new("L", (N * scale, N * scale), 0)
        ImageDraw.Draw(fine).polygon(
            to_img(*project(o + np.outer(loop[:, 0], a) + np.outer(loop[:, 1], b)), scale), fill=1)
        square = np.array([[0, 0], [1, 0], [1, 1], [0, 1]], float)
        ImageDraw.Draw(img).polygon(
            to_img(*project(o + np.outer(square[:, 0], a) + np.outer(square[:, 1], b)), scale),
            fill=1)
        keep = np.array(fine) if kind == "trimmed" else 1 - np.array(fine)
        img = Image.fromarray(np.array(img) & keep.astype(np.uint8))
    elif kind == "curve":
        order = int(head[1])
        knots, cvs = np.array(lines[0]), data
        k = order - 1
        spline = BSpline(knots, cvs, k)
        u = np.linspace(knots[k], knots[len(cvs)], 2000)
        px, py = project(spline(u))
        draw.line(to_img(px, py, 1), fill=1, width=1)
    elif kind == "trimcurve":
        o, a, b = (np.array(v, float) for v in lines[:3])
        order = int(head[1])
        k, n = order - 1, len(data)
        # A closed curve: the first order - 1 control points again after
        # the last, over n + 2 order - 1 even knots; its own part runs
        # from knot k to knot n + k.
        knots = np.linspace(0, 1, n + 2 * order - 1)
        spline = BSpline(knots, np.vstack([data, data[:k]]), k)
        uv = spline(np.linspace(knots[k], knots[n + k], 4000))
        px, py = project(o + np.outer(uv[:, 0], a) + np.outer(uv[:, 1], b))
        draw.line(to_img(px, py, 1), fill=1, width=1)
    elif kind == "parts":
        blur = float(head[1])
        for row in data:
            p, v = row[:3], row[3:6]
            if np.all(np.abs(v) < 0.00001):
                px, py = project(p)
                draw.point(to_img([px], [py], 1), fill=1)
            else:
                px, py = project(np.array([p - blur * v, p]))
                draw.line(to_img(px, py, 1), fill=1, width=1)
    elif kind == "safe":
        x0, x1, y0, y1 = (float(v) for v in head[1:5])
        W, H = x1 - x0 + 1, y1 - y0 + 1
        if H / W <= 0.75:
            a = H * 1.333333 / W
            m = (1 - a) * 0.5
            rects = [(m + e * a, e, 1 - m - e * a, 1 - e) for e in (0, 0.05, 0.1)]
        else:
            a = W * 0.75 / H
            m = (1 - a) * 0.5
            rects = [(e, m + e * a, 1 - e, 1 - m - e * a) for e in (0, 0.05, 0.1)]
        for (l, b, r, t) in rects:
            # Normalised viewport coordinates to window pixels.
            xs = [x0 + l * W, x0 + r * W, x0 + r * W, x0 + l * W, x0 + l * W]
            ys = [y0 + b * H, y0 + b * H, y0 + t * H, y0 + t * H, y0 + b * H]
            draw.line(to_img(xs, ys, 1), fill=1, width=1)
    elif kind == "hidden":
        back, front = data[:4], data[4:8]

        def outline(pts):
            px, py = project(np.vstack([pts, pts[:1]]))
            layer = Image.new("L", (N, N), 0)
            ImageDraw.Draw(layer).line(to_img(px, py, 1), fill=1, width=1)
            return np.array(layer)

        # The front surface's cover, decided at the pixel centres.
        cover = Image.new("L", (N * S, N * S), 0)
        px, py = project(front)
        ImageDraw.Draw(cover).polygon(to_img(px, py, S), fill=1)
        covered = np.array(cover)[S // 2::S, S // 2::S]
        img = Image.fromarray((outline(back) & (1 - covered)) | outline(front))
    else:
        sys.exit("unknown shape " + kind)
    a = np.array(img)
    if scale > 1:
        a = a[scale // 2::scale, scale // 2::scale]
    for row in a[::-1]:
        print("".join(str(int(x)) for x in row))


main()
