"""Independent transcription of the angle jack's pointer angle and of the
arc range's angle normalisation, with numpy's arctan2, used to write the
tables of tests/ui/UI_AngleJackTest.cpp and tests/ui/UI_ArcRangeTest.cpp.
Run it to print them."""
import math

import numpy as np


def pointer_angle(dx, dy, stored, snap, lo, hi):
    if dx == 0 and dy == 0:
        a = stored
    else:
        a = float(np.degrees(np.arctan2(np.float32(dy), np.float32(dx))))
        if a < 0:
            a += 360
    a = math.floor(a * 1000 + 0.5) * 0.001
    a = min(max(a, lo), hi)
    if snap:
        s = math.copysign(2.5, a) if a != 0 else 0.0
        a = (a + s) - math.fmod(a + s, 5.0)
    return a


def turn_towards(v, a):
    w = math.fmod(v, 360.0)
    if w < 0:
        w += 360
    d = a - w
    if d < -180:
        d += 360
    elif d > 180:
        d -= 360
    return v + d


def set_angles(a0, a1):
    def wrap(a):
        while a < 0:
            a += 360
        while a >= 360:
            a -= 360
        return math.floor(a * 10 + 0.5) * 0.1
    a0, a1 = wrap(a0), wrap(a1)
    if a0 < a1:
        return a0, a1
    if a1 == 0:
        return a0, a1 + 360
    return a0 - 360, a1


if __name__ == "__main__":
    for deg, snap in [(47.4, 1), (47.6, 1), (47.4, 0), (-30.0, 1),
                      (182.5, 1), (357.6, 1), (135.0, 1)]:
        r = math.radians(deg)
        dx, dy = 100 * math.cos(r), 100 * math.sin(r)
        print("pointer", deg, snap, "%.9g %.9g" % (dx, dy),
              round(pointer_angle(np.float32(dx), np.float32(dy), 0, snap,
                                  0, 360), 6))
    print("range 0..90 at 135:", pointer_angle(-1, 1, 0, 1, 0, 90))
    for v, a in [(350, 10), (10, 350), (-20, 90), (725, 0)]:
        print("turn", v, a, turn_towards(v, a))
    for a0, a1 in [(350, 10), (10, 350), (30, 0), (-30, 30), (720.04, 5)]:
        print("setAngles", a0, a1, set_angles(a0, a1))


def cartesian_to_polar(x, y, z):
    r = math.sqrt(x * x + y * y + z * z)
    az = 0.0 if abs(z) < 1e-7 and abs(x) < 1e-7 else float(
        np.degrees(np.arctan2(z, x)))
    el = 0.0 if abs(r) < 1e-7 else float(
        np.degrees(np.arcsin(np.clip(y / r, -1, 1))))
    return r, az, el


def polar_to_cartesian(r, az, el):
    a, e = math.radians(az), math.radians(el)
    v = (r * math.cos(e) * math.cos(a), r * math.sin(e),
         r * math.cos(e) * math.sin(a))
    return tuple(math.floor(c * 1000 + 0.5) * 0.001 for c in v)


if __name__ == "__main__":
    for v in [(1, 0, 0), (0, 0, 1), (1, 1, 1), (-2, 0.5, -1), (0, -3, 0),
              (0, 0, 0)]:
        print("polar", v, [round(c, 5) for c in cartesian_to_polar(*v)])
    for p in [(1, 90, 0), (2, 45, 30), (1, 200, -60)]:
        print("cartesian", p, polar_to_cartesian(*p))
