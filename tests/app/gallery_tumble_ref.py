#!/usr/bin/python3
"""The gallery viewer's drag, written out from the descriptions of the
camera, the view transform and the tumble (scipy's rotations): the view looked
through /obj/cam1 (t = (4.5, 2.2, 9.5), r = (-12.05, 22.83, 0) degrees, pivot
parameter 0; transform order scale, rotate, translate with rotations about
x, then y, then z), then a left drag of n one-pixel moves to the left in a
pane W pixels wide, turned by the tumble from the start of a drag (the
press and the first drag event move nothing; the later n events each
tumble by their own movement, the last one with reset).

For each pivot (the camera's eye, where its null pivot parameter puts it;
the viewport's own pivot, the origin of a view never moved) it prints the
view-space position of the box centre (the origin) and of the box corner
(0.5, 0.5, 0.5), and where they land across the pane (x pixels from the
pane's left edge: aperture 41.4214 over focal 50 spans the width), then
the bounds of the box's corners over the whole wave of its x move.

Usage: gallery_tumble_ref.py [W [N [H]]]   (the tests: 640 80 459)"""
import math, sys
import numpy as np
from scipy.spatial.transform import Rotation

W = int(sys.argv[1]) if len(sys.argv) > 1 else 640
N = int(sys.argv[2]) if len(sys.argv) > 2 else 80

def axis_turn(axis, angle):
    """Row-vector matrix of a right-handed turn by angle about axis."""
    a = np.asarray(axis, float)
    if angle == 0 or not a.any():
        return np.eye(3)
    return Rotation.from_rotvec(a / np.linalg.norm(a) * angle).as_matrix().T

# Camera world transform (row vectors): rotate x, then y, then z, then move.
Rcam = Rotation.from_euler("xyz", [-12.05, 22.83, 0], degrees=True).as_matrix().T
eye = np.array([4.5, 2.2, 9.5])
# Its inverse, world to view: x -> (x - eye) Rcam^T.
view_rot = Rcam.T
view_off = -eye @ view_rot

def block_for(pivot):
    # The view block: x -> (x - p) rot + p - t must equal x view_rot + view_off.
    p = np.asarray(pivot, float)
    t = p - p @ view_rot - view_off
    return p, t

def tumble_drag(rot, moves):
    k = 2 * math.pi / W
    ax = ay = 0.0
    for i, (dx, dy) in enumerate(moves):
        rot = rot @ axis_turn((ay * k, -ax * k, 0), math.hypot(ax * k, ay * k) * math.pi / 3)
        ax += dx; ay += dy
        rot = rot @ axis_turn((-ay * k, ax * k, 0), math.hypot(ax * k, ay * k) * math.pi / 3)
        if i == len(moves) - 1:
            ax = ay = 0.0
    return rot

def to_view(x, p, t, rot):
    return (np.asarray(x, float) - p) @ rot + p - t

def pane_x(v):
    half = 0.5 * 41.4214 / 50.0
    return (1 + (v[0] / -v[2]) / half) * W / 2

moves = [(-1, 0)] * N
for name, pivot in (("eye", eye), ("own", (0, 0, 0))):
    p, t = block_for(pivot)
    rot = tumble_drag(view_rot.copy(), moves)
    for label, x in (("centre", (0, 0, 0)), ("corner", (0.5, 0.5, 0.5))):
        b = to_view(x, p, t, view_rot)
        a = to_view(x, p, t, rot)
        print(f"pivot {name} {label}: before {np.round(b, 6).tolist()} x {pane_x(b):.1f}"
              f" | after {N}px {np.round(a, 6).tolist()} x {pane_x(a):.1f}")
print("rotation after:", np.round(tumble_drag(view_rot.copy(), moves), 6).tolist())

# The box (size 1 about (tx, 0, 0)) moves along x with the synth's wave,
# tx from -1 to 3: where its corners land after the drag, in a pane of
# W x H pixels (the height from the pane's own shape), for each pivot.
H = int(sys.argv[3]) if len(sys.argv) > 3 else 459
def pane_xy(v):
    half = 0.5 * 41.4214 / 50.0
    sx = (v[0] / -v[2]) / half
    sy = (v[1] / -v[2]) / (half * H / W)
    return (1 + sx) * W / 2, (1 - sy) * H / 2
for name, pivot in (("eye", eye), ("own", (0, 0, 0))):
    p, t = block_for(pivot)
    rot = tumble_drag(view_rot.copy(), moves)
    xs, ys = [], []
    for tx in np.linspace(-1, 3, 41):
        for c in np.array(np.meshgrid([-.5, .5], [-.5, .5], [-.5, .5])).T.reshape(-1, 3):
            v = to_view(c + (tx, 0, 0), p, t, rot)
            x, y = pane_xy(v)
            xs.append(x); ys.append(y)
    print(f"pivot {name}: box corners over the wave after {N}px: x {min(xs):.0f}..{max(xs):.0f}, "
          f"y {min(ys):.0f}..{max(ys):.0f} (pane 0..{W - 1} x 0..{H - 1})")

# A camera that pivots at the box: its pivot parameter is the box centre in
# the camera's own space, and its translate is chosen so that the object
# transform (order srt with a pivot: x -> (x - p) R + t + p) keeps the eye
# and the turn of the camera above. The looked-through pivot (p times the
# camera's world transform) is then the box centre, and the drag turns the
# view as the "own" pivot above.
p_cam = (np.zeros(3) - eye) @ view_rot
t_cam = eye + p_cam @ Rcam - p_cam
def cam_world(x):
    return (np.asarray(x, float) - p_cam) @ Rcam + t_cam + p_cam
print("camera pivoting at the box: t", np.round(t_cam, 6).tolist(), "p", np.round(p_cam, 6).tolist())
print("  its eye", np.round(cam_world((0, 0, 0)), 6).tolist(), "its pivot in the world",
      np.round(cam_world(p_cam), 6).tolist())
