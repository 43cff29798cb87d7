#!/usr/bin/python3
# Where the particles synth's cloud shows in the player's window once it is
# steady: the particle operator's steps transcribed with numpy (Euler steps
# of 1/30 s; force (wind - v) * drag + mass * external with drag 1, mass 1,
# wind 0 and external (0, 2, 0); 100 births a second without jitter, taken
# in turn from the twelve points of a unit circle in the XY plane, at rest;
# life 2 s), each particle projected through the synth's camera (at
# (0, 0, 12) looking down -z, aperture 41.42136 over focal 50 across the
# viewer's width) onto the pixels it lights: a particle is drawn as a
# streak from its tail (position - blur * velocity, blur 1/30 s) to its
# position. For every step after the first
# particles have died it takes the mean of the distinct pixels lit, and
# prints "cloud XMIN YMIN XMAX YMAX" (the range of those means), then
# "source X Y" (the mean of the circle's own pixels: a cloud that does not
# move stays there). Usage: particle_cloud_ref.py LEFT TOP WIDTH HEIGHT
import sys

import numpy as np

left, top, width, height = map(int, sys.argv[1:5])
EYE_Z = 12.0
HALF_TAN = 41.42136 / 50.0 / 2.0
focal_px = (width / 2.0) / HALF_TAN
f32 = np.float32
DT = f32(1.0 / 30.0)
LIFE = f32(2.0)
EXTERNAL = np.array([0, 2, 0], f32)
RATE = f32(100.0)
BLUR = f32(1.0 / 30.0)
angles = 2 * np.pi * np.arange(12) / 12
source = np.stack([np.cos(angles), np.sin(angles), 0 * angles], 1).astype(f32)


def pixels(p):
    depth = EYE_Z - p[:, 2]
    x = np.floor(left + width / 2.0 + focal_px * p[:, 0] / depth)
    y = np.floor(top + height / 2.0 - focal_px * p[:, 1] / depth)
    return np.unique(np.stack([x, y], 1), axis=0)


pos = np.zeros((0, 3), f32)
vel = np.zeros((0, 3), f32)
age = np.zeros(0, f32)
acc = f32(0)
index = 0
means = []
for step in range(240):
    age = (age + DT).astype(f32)
    alive = age < LIFE
    pos, vel, age = pos[alive], vel[alive], age[alive]
    vel = (vel + ((-vel) + EXTERNAL) * DT).astype(f32)
    pos = (pos + vel * DT).astype(f32)
    acc = f32(acc + RATE * DT)
    while acc > 0.5:
        pos = np.vstack([pos, source[index % 12]])
        vel = np.vstack([vel, np.zeros(3, f32)])
        age = np.append(age, f32(0))
        index += 1
        acc = f32(acc - 1)
    if step > 90:
        k = np.linspace(0, 1, 9, dtype=f32)[:, None, None]
        streaks = (pos[None] - (1 - k) * vel[None] * BLUR).reshape(-1, 3)
        means.append(pixels(streaks).mean(0))
means = np.array(means)
lo, hi = means.min(0), means.max(0)
print("cloud %.2f %.2f %.2f %.2f" % (lo[0], lo[1], hi[0], hi[1]))
s = pixels(source).mean(0)
print("source %.2f %.2f" % (s[0], s[1]))
