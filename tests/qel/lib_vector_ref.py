#!/usr/bin/python3
"""Reference values of the QEL vector geometry, matrix and colour functions,
written out again with numpy from their descriptions: refraction and
reflection, the distance to a segment, range fitting, smooth steps,
normalising, both Fresnel forms, clipping against a plane and a box, the
look-at and dihedral rotations, the in-place matrix builders (rotation
about an axis of any length, translation, scale), the determinants, transposes
and inverses, luminance, and the RGB and HSV conversions. Inputs are
random (seeded) float32 values with a few chosen degenerate ones.

Prints one case per line:

    <op> <input words...> = <output words...>

Words are hexadecimal float32 bit patterns (integers for the clip codes).
The inputs are the op's read arguments in order (for the in-place matrix
ops the matrix itself comes first); the outputs are its
written ones in order ("fresnel@VVFFF": kr, kt; "fresnel@VVFFFVV": kr, kt,
R, T; the clip ops: the code, then p0 and p1 as they are left). Matrices
are row-major, rows are vectors (p x M).
"""
import math
import struct
import sys

import numpy as np

f32 = np.float32
f64 = np.float64
TINY = f32(1.1754944e-38)


def fbits(x):
    return "%08x" % struct.unpack("<I", struct.pack("<f", float(f32(x))))[0]


def ibits(i):
    return "%08x" % (int(i) & 0xFFFFFFFF)


def words(vals):
    return " ".join(fbits(v) for v in vals)


def dot(a, b):
    return f64(a[0]) * f64(b[0]) + f64(a[1]) * f64(b[1]) + f64(a[2]) * f64(b[2])


def normalized(v):
    """v scaled to unit length when its squared length, as a float, is above
    the smallest normal float and not exactly 1; else v as it is."""
    v = [f64(c) for c in v]
    s = f32(dot(v, v))
    if s > TINY and s != f32(1):
        k = 1.0 / math.sqrt(f64(s))
        v = [k * c for c in v]
    return v


def refract(i, n, eta):
    c = -dot(n, i)
    k = 1.0 - (1.0 - c * c) * f64(eta) * f64(eta)
    if k < 0:
        return [0.0, 0.0, 0.0]
    return [f64(eta) * f64(i[j]) + (f64(eta) * c - math.sqrt(k)) * f64(n[j]) for j in range(3)]


def reflect(i, n):
    d = dot(n, i)
    return [f64(i[j]) - 2.0 * d * f64(n[j]) for j in range(3)]


def ptlined(a, b, q):
    d = [f64(b[j]) - f64(a[j]) for j in range(3)]
    w = [f64(q[j]) - f64(a[j]) for j in range(3)]
    dd = dot(d, d)
    if dd < 1e-12:
        return math.sqrt(dot(w, w))
    t = dot(w, d) / f64(f32(dd))
    if t < 0:
        return math.sqrt(dot(w, w))
    if f32(t) <= 1:
        tf = f64(f32(t))
        s = dot(w, w) - tf * tf * dd
        return 0.0 if s < 0 else math.sqrt(s)
    e = [f64(q[j]) - f64(b[j]) for j in range(3)]
    return math.sqrt(dot(e, e))


def fit(v, a, b, c, e):
    d = f32(f64(b) - f64(a))
    if -1e-5 <= d <= 1e-5:
        return (f64(e) + f64(c)) * 0.5
    if v < a:
        return c
    if v <= b:
        return (f64(v) - f64(a)) * (f64(e) - f64(c)) / f64(d) + f64(c)
    return e


def smooth(lo, hi, v):
    lo, hi, v = f64(lo), f64(hi), f64(v)
    if v < lo:
        return 0.0
    if v > hi:
        return 1.0
    d = hi - lo
    if abs(d) <= 1e-8:
        return 0.5
    t = (v - lo) / d
    return t * ((3 - (t + t)) * t)


def smooth_rolloff(lo, hi, v, r):
    if r <= 0:
        return 1.0
    s = smooth(lo, hi, v)
    if r >= 1:
        return s ** f64(r)
    return 1 - (1 - s) ** (1 / f64(r))


def fresnel(i, n, eta):
    p = dot(i, n)
    if p <= 0:
        c, e = -p, f64(eta)
    else:
        c, e = p, 1.0 / f64(eta)
    e2 = f64(f32(e * e))
    g2 = c * c + 1.0 / e2 - 1.0
    if g2 <= 0:
        return 1.0, 0.0
    g = math.sqrt(g2)
    a = f64(f32(g - c))
    b = g + c
    u = f64(f32(a * c + 1.0))
    kr = f64(f32(0.5 * a * a / (b * b)))
    kr = ((c * b - 1) ** 2 / (u * u) + 1) * kr
    kt = (1 - f64(f32(kr))) * e2
    return kr, kt


def fresnel_full(i, n, eta):
    c = -dot(i, n)
    t = [f64(x) for x in i]
    if f32(eta) == f32(1) or c == 0:
        kr, kt = 0.0, 1.0
        c = abs(c)
    else:
        if c < 0:
            c, e = -c, 1.0 / f64(eta)
        else:
            e = f64(eta)
        e2 = f64(f32(e * e))
        k = 1 - (1 - c * c) * e2
        if k <= 0:
            kr, kt = 1.0, 0.0
        else:
            g = math.sqrt(k)
            rs = (c - g * e) / (g * e + c)
            rp = (1 / c - e / g) / (1 / c + e / g)
            kr = 0.5 * rs * rs + 0.5 * rp * rp
            kt = (1 - f64(f32(kr))) * e2
            t = normalized([e * f64(i[j]) + (c * e - g) * f64(n[j]) for j in range(3)])
    r = [f64(i[j]) + 2 * c * f64(n[j]) for j in range(3)]
    return [kr, kt] + r + t


def plane_f(p, pl):
    return f64(pl[0]) * f64(p[0]) + f64(pl[1]) * f64(p[1]) + f64(pl[2]) * f64(p[2]) + f64(pl[3])


def clip_to_plane(m, o, pl):
    mn = f64(m[0]) * f64(pl[0]) + f64(m[1]) * f64(pl[1]) + f64(m[2]) * f64(pl[2])
    on = f64(o[0]) * f64(pl[0]) + f64(o[1]) * f64(pl[1]) + f64(o[2]) * f64(pl[2])
    den = f32(mn - on)
    num = f32(f64(pl[3]) + mn)
    if den <= 0:
        t = 1.0 if num < den else (f64(num) / f64(den) if num <= 0 else 0.0)
    else:
        t = 1.0 if num >= den else (0.0 if num < 0 else f64(num) / f64(den))
    return [f32((1 - t) * f64(m[k]) + t * f64(o[k])) for k in range(3)]


def clip_plane(p0, p1, pl):
    code = (1 if plane_f(p0, pl) < 0 else 0) | (2 if plane_f(p1, pl) < 0 else 0)
    if code == 0:
        return 0, p0, p1
    if code == 1:
        p1 = clip_to_plane(p1, p0, pl)
    elif code == 2:
        p0 = clip_to_plane(p0, p1, pl)
    return 1, p0, p1


def clip_box(p0, p1, lo, hi):
    planes = []
    for a in range(3):
        # eps and the planes are intermediate values: held at double.
        eps = (f64(hi[a]) - f64(lo[a])) * 1e-5
        lower = [0.0, 0.0, 0.0, f64(lo[a]) - eps]
        upper = [0.0, 0.0, 0.0, -f64(hi[a]) - eps]
        lower[a] = -1.0
        upper[a] = 1.0
        planes += [lower, upper]
    code = 1
    for pl in planes:
        code, p0, p1 = clip_plane(p0, p1, pl)
        if not code:
            break
    return code, p0, p1


def principal(axis, a):
    c, s = math.cos(a), math.sin(a)
    if axis == 0:
        return np.array([[1, 0, 0], [0, c, s], [0, -s, c]])
    if axis == 1:
        return np.array([[c, 0, -s], [0, 1, 0], [s, 0, c]])
    return np.array([[c, s, 0], [-s, c, 0], [0, 0, 1]])


def lookat_roll(frm, to, roll):
    d = [f64(to[j]) - f64(frm[j]) for j in range(3)]
    r = np.identity(3)
    if roll != 0:
        r = r @ principal(2, f64(roll) * f64(f32(0.0055555557)) * 3.141592653589793)
    s = d[0] ** 2 + d[1] ** 2 + d[2] ** 2
    if s <= 0:
        return r
    pitch = math.asin(max(-1.0, min(1.0, d[1] / math.sqrt(s))))
    if pitch != 0:
        r = r @ principal(0, pitch)
    q = d[0] ** 2 + d[2] ** 2
    if q <= 0:
        return r
    yaw = math.asin(max(-1.0, min(1.0, -d[0] / math.sqrt(q))))
    pi_f = f64(f32(3.1415927))
    if d[2] > 0:
        yaw = -pi_f - yaw if yaw <= 0 else pi_f - yaw
    if yaw != 0:
        r = r @ principal(1, yaw)
    return r


def lookat_up(frm, to, up):
    z = normalized([f64(frm[j]) - f64(to[j]) for j in range(3)])
    if z == [0, 0, 0]:
        return np.identity(3)
    uz = dot(up, z)
    y = normalized([f64(up[j]) - uz * z[j] for j in range(3)])
    if y == [0, 0, 0]:
        return np.identity(3)
    x = np.cross(y, z)
    return np.array([x, y, z])


def dihedral(frm, to):
    h = [f64(frm[j]) + f64(to[j]) for j in range(3)]
    h = np.array(normalized(h))
    f = np.array([f64(c) for c in frm])
    a = 2 * np.outer(f, f) - np.identity(3)
    b = 2 * np.outer(h, h) - np.identity(3)
    return a @ b


def axis_rotation(axis, a):
    # Built from the axis exactly as given (not normalised): a non-unit axis
    # gives no pure rotation.
    x, y, z = (f64(c) for c in axis)
    c, s = math.cos(f64(a)), math.sin(f64(a))
    t = 1 - c
    return np.array([[x * x * t + c, x * y * t + z * s, x * z * t - y * s],
                     [x * y * t - z * s, y * y * t + c, y * z * t + x * s],
                     [x * z * t + y * s, y * z * t - x * s, z * z * t + c]])


def rotate3(m, a, axis):
    return np.array(m, dtype=f64).reshape(3, 3) @ axis_rotation(axis, a)


def rotate4(m, a, axis):
    r = np.identity(4)
    r[:3, :3] = axis_rotation(axis, a)
    return np.array(m, dtype=f64).reshape(4, 4) @ r


def translate4(m, t):
    # M x T, T the identity with t in row 3.
    tm = np.identity(4)
    tm[3, :3] = [f64(c) for c in t[:3]]
    return np.array(m, dtype=f64).reshape(4, 4) @ tm


def scale4(m, s):
    return np.array(m, dtype=f64).reshape(4, 4) @ np.diag([f64(s[0]), f64(s[1]), f64(s[2]), 1.0])


def scale3(m, s):
    return np.array(m, dtype=f64).reshape(3, 3) @ np.diag([f64(c) for c in s])


def luminance(r, g, b):
    return f64(b) * f64(f32(0.114)) + f64(g) * f64(f32(0.587)) + f64(r) * f64(f32(0.299))


def rgb_to_hsv(r, g, b, last):
    r, g, b = f32(r), f32(g), f32(b)
    if g > b:
        mx = g if g > r else r
        mn = b if b < r else r
    else:
        mx = b if b > r else r
        mn = g if g < r else r
    v = mx
    s = f32(0) if mx <= 0 else f32((f64(mx) - f64(mn)) / f64(mx))
    if s < f32(0.0001):
        return [last, s, v], last
    inv = 1.0 / (f64(mx) - f64(mn))
    rc, gc, bc = (f64(mx) - f64(r)) * inv, (f64(mx) - f64(g)) * inv, (f64(mx) - f64(b)) * inv
    if mx == r:
        h = 5 + bc if mn == g else 1 - gc
    elif mx == g:
        h = 1 + rc if mn == b else 3 - bc
    else:
        h = 3 + gc if mn == r else 5 - rc
    h = f32(h * f64(f32(0.16666667)))
    if h == f32(1):
        h = f32(0)
    return [h, s, v], h


def bit_floor(x):
    # Floats of the test are finite and below 2^23: the floor of the value.
    return f32(math.floor(f64(f32(x))))


def hsv_to_rgb(h, s, v):
    h, s, v = f32(h), f32(s), f32(v)
    if s < f32(0.0001):
        return [v, v, v]
    x = f32(f64(h) + 1)
    f6 = f32((f64(x) - f64(bit_floor(x))) * 6)
    y = f32(f64(f6) + 1)
    i = int(bit_floor(y)) - 1
    f = f64(y) - f64(bit_floor(y))
    if s > 1:
        s = f32(1)
    p = (1 - f64(s)) * f64(v)
    q = (1 - f * f64(s)) * f64(v)
    t = (1 - (1 - f) * f64(s)) * f64(v)
    return [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i]


def main():
    rng = np.random.default_rng(2027)

    def vec(scale=2.0):
        return [f32(x) for x in rng.uniform(-scale, scale, 3)]

    def unit():
        v = np.array(rng.normal(size=3))
        return [f32(x) for x in v / np.linalg.norm(v)]

    out = []
    for _ in range(60):
        i, n = unit(), unit()
        eta = f32(rng.uniform(0.5, 2.0))
        out.append("refract@VVVF %s = %s" % (words(i + n + [eta]), words(refract(i, n, eta))))
        out.append("reflect@VVV %s = %s" % (words(i + n), words(reflect(i, n))))
        out.append("fresnel@VVFFF %s = %s" % (words(i + n + [eta]), words(fresnel(i, n, eta))))
        out.append("fresnel@VVFFFVV %s = %s" % (words(i + n + [eta]),
                                                words(fresnel_full(i, n, eta))))
        a, b, q = vec(), vec(), vec()
        out.append("ptlined@FVVV %s = %s" % (words(a + b + q), words([ptlined(a, b, q)])))
        v = vec(8)
        out.append("normalize@VV %s = %s" % (words(v), words(normalized(v))))
        fr, to, up = vec(), vec(), vec()
        roll = f32(rng.uniform(-180, 180))
        out.append("lookat@3VVF %s = %s" % (words(fr + to + [roll]),
                                            words(lookat_roll(fr, to, roll).ravel())))
        out.append("lookat@3VVV %s = %s" % (words(fr + to + up),
                                            words(lookat_up(fr, to, up).ravel())))
        u1, u2 = unit(), unit()
        out.append("dihedral@3VV %s = %s" % (words(u1 + u2), words(dihedral(u1, u2).ravel())))
        fv = [f32(x) for x in rng.uniform(-2, 12, 5)]
        out.append("fit@FFFFFF %s = %s" % (words(fv), words([fit(*fv)])))
        sv = sorted(f32(x) for x in rng.uniform(-1, 1, 2)) + [f32(rng.uniform(-1.5, 1.5))]
        out.append("smooth@FFFF %s = %s" % (words(sv), words([smooth(*sv)])))
        r = f32(rng.uniform(-0.5, 3))
        out.append("smooth@FFFFF %s = %s" % (words(sv + [r]),
                                             words([smooth_rolloff(*sv, r)])))
        pl = unit() + [f32(rng.uniform(-1, 1))]
        p0, p1 = vec(), vec()
        code, c0, c1 = clip_plane(p0, p1, pl)
        out.append("clip@IVVP %s = %s %s" % (words(p0 + p1 + pl), ibits(code), words(c0 + c1)))
        lo = [f32(x) for x in rng.uniform(-1, 0, 3)]
        hi = [f32(x) for x in rng.uniform(0, 1, 3)]
        code, c0, c1 = clip_box(p0, p1, lo, hi)
        out.append("clip@IVVVV %s = %s %s" % (words(p0 + p1 + lo + hi), ibits(code),
                                              words(c0 + c1)))
        m3 = [f32(x) for x in rng.uniform(-2, 2, 9)]
        m4 = [f32(x) for x in rng.uniform(-2, 2, 16)]
        ang = f32(rng.uniform(-7, 7))
        ax = vec(1.5)  # of any length
        out.append("rotate@3FV %s = %s" % (words(m3 + [ang] + ax),
                                           words(rotate3(m3, ang, ax).ravel())))
        out.append("rotate@4FV %s = %s" % (words(m4 + [ang] + ax),
                                           words(rotate4(m4, ang, ax).ravel())))
        tv = vec()
        out.append("translate@4V %s = %s" % (words(m4 + tv), words(translate4(m4, tv).ravel())))
        tp = tv + [f32(rng.uniform(-9, 9))]  # the w is not used
        out.append("translate@4P %s = %s" % (words(m4 + tp), words(translate4(m4, tp).ravel())))
        out.append("scale@4V %s = %s" % (words(m4 + tv), words(scale4(m4, tv).ravel())))
        out.append("scale@3V %s = %s" % (words(m3 + tv), words(scale3(m3, tv).ravel())))
        out.append("determinant@F4 %s = %s" % (
            words(m4), words([np.linalg.det(np.array(m4, dtype=f64).reshape(4, 4))])))
        out.append("determinant@F3 %s = %s" % (
            words(m3), words([np.linalg.det(np.array(m3, dtype=f64).reshape(3, 3))])))
        out.append("transpose@3 %s = %s" % (
            words(m3), words(np.array(m3, dtype=f64).reshape(3, 3).T.ravel())))
        out.append("transpose@4 %s = %s" % (
            words(m4), words(np.array(m4, dtype=f64).reshape(4, 4).T.ravel())))
        # Well-conditioned matrices (a dominant diagonal), so that the float
        # inversion stays within the comparison's tolerance.
        w3 = [f32(x) for x in (np.array(m3, dtype=f64) * 0.25 + np.identity(3).ravel() * 3)]
        w4 = [f32(x) for x in (np.array(m4, dtype=f64) * 0.25 + np.identity(4).ravel() * 3)]
        out.append("invert@33 %s = %s" % (
            words(w3), words(np.linalg.inv(np.array(w3, dtype=f64).reshape(3, 3)).ravel())))
        out.append("invert@44 %s = %s" % (
            words(w4), words(np.linalg.inv(np.array(w4, dtype=f64).reshape(4, 4)).ravel())))
        out.append("lookat@3VV %s = %s" % (words(fr + to),
                                           words(lookat_roll(fr, to, f32(0)).ravel())))
        c4 = [f32(x) for x in rng.uniform(0, 2, 4)]
        out.append("luminance@FFFF %s = %s" % (words(c4[:3]), words([luminance(*c4[:3])])))
        out.append("luminance@FP %s = %s" % (words(c4), words([luminance(*c4[:3])])))
        hsv = [f32(rng.uniform(-1.5, 2.5)), f32(rng.uniform(0, 1.3)), f32(rng.uniform(0, 2))]
        out.append("hsvtorgb@VV %s = %s" % (words(hsv), words(hsv_to_rgb(*hsv))))
        rgb = [f32(x) for x in rng.uniform(0, 2, 3)]
        res, _ = rgb_to_hsv(*rgb, f32(0))
        out.append("rgbtohsv@VV %s = %s" % (words(rgb), words(res)))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
