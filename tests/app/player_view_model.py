#!/usr/bin/python3
# The default synth's viewer as a numpy model: where its box lands on the
# screen in each frame and the colour each visible face should have.
#
# The box (/obj/geo1/box1: size 1, centred on the origin) moves along x by
# the wave channel exported to /obj/geo1/tx: a sine of period 1.7 s,
# offset 0.5, amplitude 2, sampled 60 times a second from time 0, so that
# frame f (time (f - 1) / 30) reads sample 2 (f - 1):
#     tx = 2 (sin(2 pi 2 (f - 1) / 102) + 0.5).
# The camera /obj/cam1 sits at t = (4.5, 2.2, 9.5) turned by r = (-12.05,
# 22.83, 0) degrees (scale, rotate, translate; rotations about x, then y,
# then z), a pinhole of focal length 50 and aperture 41.42136 over a
# 640 x 480 picture. The viewer's projection takes the aperture across its
# region's width and the height from the region's own shape (base height =
# base width / (width / height)): the picture is scaled by width / 640 both
# ways and centred vertically in the region, which shows more or less of
# the scene above and below it than the picture when the region is not
# 4:3.
#
# The box is lit by the view's head light only: a light at infinity in
# the view-space direction (30, 30, 100), white, no ambient light. The box
# has no material, so the default one shades it: diffuse 0.8, specular 0.8
# with shininess 20, ambient and emission adding nothing. Faces take the
# fixed-function lighting of their four corners (local viewer) and are
# smoothly shaded between them; a face's expected colour is the mean of
# its corners'.
#
# Usage:
#   player_view_model.py rects LEFT TOP WIDTH HEIGHT [FIRST LAST]
#       one line per frame: "frame left top right bottom", the pixel
#       rectangle (window pixels, x right, y down, inclusive) covered by the
#       projection of the box's 8 corners when the view fills the region.
#   player_view_model.py faces LEFT TOP WIDTH HEIGHT FRAME
#       one line per visible face: "name x y r g b", the window pixel at
#       the projection of the face's centre and its expected colour 0..255.
#   player_view_model.py hit FRAME PX PY PZ QX QY QZ
#       where the ray from P through Q first meets the box of that frame
#       (world space, "x y z"), or "none"; P must lie on the camera's
#       pixel ray (its eye, P and Q in one line, within 1e-5).
#   player_view_model.py corners FRAME
#       the 8 corners in the 640 x 480 picture: "x y" per line (x right,
#       y down from the top left).
import math
import sys

import numpy as np

FPS = 30.0
RATE = 60.0
PERIOD = 1.7
OFFSET = 0.5
AMP = 2.0
CAM_T = np.array([4.5, 2.2, 9.5])
CAM_R = (-12.05, 22.83, 0.0)
FOCAL = 50.0
APERTURE = 41.42136
RES = (640.0, 480.0)
HEAD = np.array([30.0, 30.0, 100.0])
DIFFUSE = 0.8
SPECULAR = 0.8
SHININESS = 20.0

# Faces of the box: outward normal and the corners' signs along it.
FACES = {
    "front": np.array([0.0, 0.0, 1.0]),
    "back": np.array([0.0, 0.0, -1.0]),
    "right": np.array([1.0, 0.0, 0.0]),
    "left": np.array([-1.0, 0.0, 0.0]),
    "top": np.array([0.0, 1.0, 0.0]),
    "bottom": np.array([0.0, -1.0, 0.0]),
}


def tx(frame):
    sample = (frame - 1) / FPS * RATE
    period = PERIOD * RATE
    return AMP * (math.sin(2.0 * math.pi * sample / period) + OFFSET)


def rot(axis, degrees):
    # Row-vector rotation matrix about one axis.
    a = math.radians(degrees)
    c, s = math.cos(a), math.sin(a)
    if axis == 0:
        return np.array([[1, 0, 0], [0, c, s], [0, -s, c]])
    if axis == 1:
        return np.array([[c, 0, -s], [0, 1, 0], [s, 0, c]])
    return np.array([[c, s, 0], [-s, c, 0], [0, 0, 1]])


def camera_rotation():
    return rot(0, CAM_R[0]) @ rot(1, CAM_R[1]) @ rot(2, CAM_R[2])


def to_eye(world):
    # The camera's inverse world transform (row vectors).
    return (np.atleast_2d(world) - CAM_T) @ camera_rotation().T


def to_picture(eye):
    # Pinhole: x from -1 to 1 across the aperture, the picture's aspect
    # from the resolution; picture pixels from the top left.
    half = APERTURE / (2.0 * FOCAL)
    x = eye[:, 0] / -eye[:, 2] / half
    y = eye[:, 1] / -eye[:, 2] / (half * RES[1] / RES[0])
    return np.stack([(x + 1) * 0.5 * RES[0], (1 - y) * 0.5 * RES[1]], axis=1)


def corners(frame):
    signs = np.array([[sx, sy, sz] for sx in (-1, 1) for sy in (-1, 1)
                      for sz in (-1, 1)], dtype=float)
    return signs * 0.5 + np.array([tx(frame), 0.0, 0.0])


def to_window(picture, region):
    left, top, width, height = region
    scale = width / RES[0]
    return (picture - np.array([0.0, RES[1] / 2.0])) * scale + \
        np.array([left, top + height / 2.0])


def face_corners(frame, normal):
    centre = normal * 0.5 + np.array([tx(frame), 0.0, 0.0])
    a = np.roll(normal, 1) * 0.5
    b = np.roll(normal, 2) * 0.5
    return centre, np.array([centre + a + b, centre + a - b, centre - a - b,
                             centre - a + b])


def shade(eye_points, eye_normal):
    light = HEAD / np.linalg.norm(HEAD)
    out = []
    for p in eye_points:
        n_l = float(eye_normal @ light)
        if n_l <= 0:
            out.append(0.0)
            continue
        view = -p / np.linalg.norm(p)
        half = light + view
        half /= np.linalg.norm(half)
        n_h = max(float(eye_normal @ half), 0.0)
        out.append(DIFFUSE * n_l + SPECULAR * n_h ** SHININESS)
    return min(float(np.mean(np.minimum(out, 1.0))), 1.0)


def main():
    mode = sys.argv[1]
    if mode == "corners":
        for x, y in to_picture(to_eye(corners(int(sys.argv[2])))):
            print("%.3f %.3f" % (x, y))
        return
    if mode == "hit":
        frame = float(sys.argv[2])
        p = np.array([float(a) for a in sys.argv[3:6]])
        d = np.array([float(a) for a in sys.argv[6:9]]) - p
        along = (p - CAM_T) - d * float((p - CAM_T) @ d) / float(d @ d)
        if np.linalg.norm(along) > 1e-5:
            sys.exit("the ray misses the camera's eye by %g" % np.linalg.norm(along))
        lo = np.array([tx(frame) - 0.5, -0.5, -0.5])
        hi = lo + 1.0
        # Slabs: the ray's entry into the box is the latest of its entries
        # into the three slabs, if before the earliest exit.
        with np.errstate(divide="ignore"):
            t0 = (lo - p) / d
            t1 = (hi - p) / d
        near = np.minimum(t0, t1).max()
        far = np.maximum(t0, t1).min()
        if near > far or far < 0:
            print("none")
        else:
            print("%.6f %.6f %.6f" % tuple(p + d * max(near, 0.0)))
        return
    region = tuple(float(a) for a in sys.argv[2:6])
    if mode == "rects":
        first, last = (int(sys.argv[6]), int(sys.argv[7])) if len(sys.argv) > 7 else (1, 300)
        for f in range(first, last + 1):
            w = to_window(to_picture(to_eye(corners(f))), region)
            # A pixel is covered when its centre lies inside.
            lo = np.ceil(w.min(axis=0) - 0.5)
            hi = np.floor(w.max(axis=0) - 0.5)
            print("%d %d %d %d %d" % (f, lo[0], lo[1], hi[0], hi[1]))
        return
    if mode == "faces":
        frame = int(sys.argv[6])
        rotation = camera_rotation().T
        for name, normal in FACES.items():
            centre, quad = face_corners(frame, normal)
            eye_centre = to_eye(centre)[0]
            eye_normal = normal @ rotation
            # Faces turned away from the eye are not seen.
            if float(eye_normal @ -eye_centre) <= 0:
                continue
            level = shade(to_eye(quad), eye_normal)
            x, y = to_window(to_picture(to_eye(centre)), region)[0]
            v = int(math.floor(level * 255.0 + 0.5))
            print("%s %d %d %d %d %d" % (name, int(x), int(y), v, v, v))
        return
    sys.exit("unknown mode " + mode)


main()
