# Pixel model of the picture and shape looks, from the written rules and
# not from the C++ code. Prints the sample tables UI_ShapeLooksTest holds:
#   python3 tests/ui/data/look_pixels.py
# Coordinates are window pixels, y upward; a sample is "in" when its pixel
# centre lies inside the shape the rule draws.
import colorsys
import math


def in_triangle(p, a, b, c):
    def side(p, q, r):
        return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])
    d1, d2, d3 = side(p, a, b), side(p, b, c), side(p, c, a)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


# Icon: a full-square icon (0..101) in a look at (10, 20, 30, 25), border
# style 0: the inner rectangle is x + b .. x + w - b - 1 on each axis.
x, y, w, h, b = 10, 20, 30, 25, 0
inner = (x + b, y + b, x + w - b - 1, y + h - b - 1)
print("icon inner", inner)
for px, py in [(10, 20), (39, 44), (25, 30), (9, 30), (40, 30), (25, 19),
               (25, 45)]:
    inside = inner[0] <= px <= inner[2] and inner[1] <= py <= inner[3]
    print("icon", px, py, int(inside))

# Bevel arrow at (30, 30, 41, 41), fraction 1, angle -90 (as 270): n = 41,
# m = 40; triangle (0,0) (0,m) (m,m//2) moved by -m/2, rotated, moved to
# the centre (x + (w-1)/2, y + (h-1)/2).
x, y, w, h = 30, 30, 41, 41
m = 40
cx, cy = x + (w - 1) / 2, y + (h - 1) / 2
ang = math.radians(270)
tri = []
for px, py in [(0, 0), (0, m), (m, m // 2)]:
    px, py = px - m / 2, py - m / 2
    tri.append((cx + px * math.cos(ang) - py * math.sin(ang),
                cy + px * math.sin(ang) + py * math.cos(ang)))
print("arrow triangle", [(round(a, 3), round(b, 3)) for a, b in tri])
for px, py in [(50, 35), (50, 65), (35, 66), (35, 35), (65, 35), (50, 75)]:
    print("arrow", px, py, int(in_triangle((px + .5, py + .5), *tri)))

# Angle dial at (20, 20, 61, 61), border style 0: centre 50, r = 30,
# i = int(0.6 r) = 18. Shown angle: beyond two turns folded (800 -> 440).
def shown(a):
    if abs(a) >= 720:
        a = math.fmod(a, 360)
        a = a + 360 if a >= 0 else a - 360
    return a


def dial_filled(a, deg, rad):
    a = shown(a)
    i = 18
    R = i
    filled = False
    if abs(a) >= 360:
        filled = rad < i
        R = i + 3
    span = a - 360 * int(a / 360) if abs(a) >= 360 else a
    if rad < R and a not in (0, 360, -360):
        lo, hi = (0, span) if span > 0 else (span, 0)
        d = deg
        while d > hi:
            d -= 360
        while d < lo:
            d += 360
        filled = filled or (lo <= d <= hi)
    return filled


for a, deg, rad in [(-90, -45, 10), (-90, 45, 10), (450, 45, 20),
                    (450, 135, 20), (450, 135, 10), (800, 60, 20),
                    (800, 85, 20), (0, 45, 10)]:
    print("angle", a, deg, rad, int(dial_filled(a, deg, rad)))

# Stepped ramp HSV (0,1,1) -> HSV (360,1,1) at (5, 5, 90, 20), border 0:
# w > h, so 90 upright lines; line k has hue 360 k / 90.
for k in [0, 15, 30, 45, 60, 75]:
    r, g, bb = colorsys.hsv_to_rgb((360.0 * k / 90) / 360.0 % 1.0, 1, 1)
    print("ramp", 5 + k, round(r * 255), round(g * 255), round(bb * 255))

# Hue wheel at (0, 0, 100, 100), border 0: the hue at an angle is the
# angle (samples at radius 40 from the centre (50, 50)).
for deg in [0, 45, 90, 180, 270]:
    px = 50 + 40 * math.cos(math.radians(deg))
    py = 50 + 40 * math.sin(math.radians(deg))
    print("hue", deg, int(px), int(py))
