#!/usr/bin/python3
# References of the corner pin, texture map and transform operators. Reads
# one JSON case on standard input and prints the output's channels, pixel
# after pixel, rows from the bottom.
#
# "pin" and "map" are transcriptions of the two engines in single-precision
# arithmetic (numpy.float32, operation by operation). "affine" warps with
# OpenCV's warpAffine (nearest, inverse map) for a matrix that takes output
# pixel corners to input positions: nearest rounds, so the matrix is moved
# half a pixel to make it floor. "mask" prints 1 for the output pixels of a
# pin whose whole square lies inside one input pixel of an affine pin.
# "xform" is the transform's one-sample resampler written from its rules:
# the matrix built slot by slot about the pivot (row vectors, rotations
# turning x toward y), the four corners of the input frame, the inverse of
# the parallelogram they span, the tile region, mirroring and the nearest
# pixel of the input repeated once per unit, in single precision.
import json
import math
import sys

import numpy as np

f32 = np.float32


def convert(v, inmax, outmax):
    if inmax == outmax:
        return v
    return v * 257 if outmax == 65535 else v >> 8


def pin(c):
    W, H, OW, OH = c["w"], c["h"], c["ow"], c["oh"]
    px = c["pixels"]
    inmax, outmax = c["inmax"], c["outmax"]
    n = c["n"]
    k = [f32(v) for v in c["corners"]]  # x1 y1 x2 y2 x4 y4 x3 y3
    C1 = (k[0] * f32(OW), k[1] * f32(OH))
    C2 = (k[2] * f32(OW), k[3] * f32(OH))
    C4 = (k[4] * f32(OW), k[5] * f32(OH))
    C3 = (k[6] * f32(OW), k[7] * f32(OH))
    out = [[0, 0, 0, 0] for _ in range(OW * OH)]
    s = f32(1) / f32(n)
    offs = [(f32(i) + f32(0.5)) * s for i in range(n)]
    invW, invH = f32(1) / f32(W), f32(1) / f32(H)

    def lerp(a, b, t):
        return (a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]))

    def edge(a, b):
        A = a[1] - b[1]
        B = b[0] - a[0]
        C = -(B * a[1] + A * a[0])
        return [A, B, C]

    def at(e, x, y):
        return e[0] * x + e[1] * y + e[2]

    def face(e, p):
        if at(e, p[0], p[1]) < 0:
            e[0], e[1], e[2] = -e[0], -e[1], -e[2]

    def inside(e, x, y):
        return (at(e[0], x, y) >= 0 and at(e[1], x, y) > 0 and
                at(e[2], x, y) >= 0 and at(e[3], x, y) > 0)

    for j in range(H):
        va, vb = f32(j) * invH, f32(j + 1) * invH
        La, Ra = lerp(C1, C4, va), lerp(C2, C3, va)
        Lb, Rb = lerp(C1, C4, vb), lerp(C2, C3, vb)
        for i in range(W):
            ua, ub = f32(i) * invW, f32(i + 1) * invW
            q00, q10 = lerp(La, Ra, ua), lerp(La, Ra, ub)
            q01, q11 = lerp(Lb, Rb, ua), lerp(Lb, Rb, ub)
            e = [edge(q00, q10), edge(q01, q11), edge(q00, q01),
                 edge(q10, q11)]
            face(e[0], q11)
            if at(e[0], *q01) < 0:
                continue
            face(e[1], q10)
            if at(e[1], *q00) < 0:
                continue
            face(e[2], q11)
            if at(e[2], *q10) < 0:
                continue
            face(e[3], q01)
            if at(e[3], *q00) < 0:
                continue
            xs = [q00[0], q10[0], q01[0], q11[0]]
            ys = [q00[1], q10[1], q01[1], q11[1]]
            x0, x1 = math.floor(min(xs)), math.ceil(max(xs))
            y0, y1 = math.floor(min(ys)), math.ceil(max(ys))
            if y0 >= OH or y1 < 0 or x0 >= OW or x1 < 0:
                continue
            x0, y0 = max(x0, 0), max(y0, 0)
            x1, y1 = min(x1, OW - 1), min(y1, OH - 1)
            p = [convert(v, inmax, outmax) for v in px[j * W + i]]
            for y in range(y0, y1 + 1):
                fy, fy1 = f32(y), f32(y + 1)
                for x in range(x0, x1 + 1):
                    fx, fx1 = f32(x), f32(x + 1)
                    o = out[y * OW + x]
                    if all(inside(e, a, b) for a, b in
                           ((fx, fy), (fx, fy1), (fx1, fy), (fx1, fy1))):
                        # Clamped here too: where quadrilaterals of a folded
                        # patch overlap, a plain add would wrap the channel.
                        for ch in range(4):
                            o[ch] = min(outmax, o[ch] + p[ch])
                        continue
                    cnt = 0
                    for sy in range(n):
                        for sx in range(n):
                            if inside(e, fx + offs[sx], fy + offs[sy]):
                                cnt += 1
                    if cnt:
                        for ch in range(4):
                            o[ch] = min(outmax, o[ch] + p[ch] * cnt // (n * n))
    return out


def unit_steps(lo, hi):
    # The samples of a box side: from lo while <= hi, in steps of 1.0 added
    # in single precision.
    out, s = [], lo
    while s <= hi:
        out.append(s)
        s = f32(s + f32(1))
    return out


def mapping(c):
    W, H, OW, OH = c["w"], c["h"], c["ow"], c["oh"]
    px = c["pixels"]
    inmax, outmax = c["inmax"], c["outmax"]
    x1, y1, x2, y2, x4, y4, x3, y3 = c["corners"]  # input pixels
    invOH, invOW = f32(1) / f32(OH), f32(1) / f32(OW)

    def row(j):
        L = (f32(x1) + f32((x4 - x1) * j) * invOH,
             f32(y1) + f32((y4 - y1) * j) * invOH)
        R = (f32(x2) + f32((x3 - x2) * j) * invOH,
             f32(y2) + f32((y3 - y2) * j) * invOH)
        return L, ((R[0] - L[0]) * invOW, (R[1] - L[1]) * invOW)

    def get(x, y):
        if 0 <= x < W and 0 <= y < H:
            return px[y * W + x]
        return (0, 0, 0, 0)

    out = []
    for j in range(OH):
        X, D = row(j)
        Xn, Dn = row(j + 1)
        for i in range(OW):
            if not c["filter"]:
                x, y = math.floor(X[0]), math.floor(X[1])
                out.append([convert(v, inmax, outmax) for v in get(x, y)])
                X = (X[0] + D[0], X[1] + D[1])
                continue
            up = (Xn[0] + Dn[0], Xn[1] + Dn[1])
            xmin, xmax = min(X[0], up[0]), max(X[0], up[0])
            ymin, ymax = min(X[1], Xn[1]), max(X[1], Xn[1])
            xs, ys = unit_steps(xmin, xmax), unit_steps(ymin, ymax)
            nx, ny = len(xs), len(ys)
            tot = [0, 0, 0, 0]
            for sy in ys:
                iy = math.floor(sy)
                fy = f32(sy - f32(iy))
                iy1 = iy if iy == H - 1 else iy + 1
                for sx in xs:
                    ix = math.floor(sx)
                    fx = f32(sx - f32(ix))
                    ix1 = ix if ix == W - 1 else ix + 1
                    p00, p10 = get(ix, iy), get(ix1, iy)
                    p01, p11 = get(ix, iy1), get(ix1, iy1)
                    for ch in range(4):
                        a = f32(p00[ch]) + f32(p10[ch] - p00[ch]) * fx
                        b = f32(p01[ch]) + f32(p11[ch] - p01[ch]) * fx
                        tot[ch] += int(a + (b - a) * fy)
            out.append([convert(v // (nx * ny), inmax, outmax) for v in tot])
            X = (X[0] + D[0], X[1] + D[1])
            Xn = up
    return out


def affine(c):
    import cv2
    W, H, OW, OH = c["w"], c["h"], c["ow"], c["oh"]
    img = np.array(c["pixels"], dtype=np.uint16 if c["inmax"] > 255
                   else np.uint8).reshape(H, W, 4)
    # Output (x, y) -> input: M @ (x, y, 1); floor through rounding.
    M = np.array(c["matrix"], dtype=np.float64).reshape(2, 3)
    if c.get("centre"):  # sampled at pixel centres
        M = M.copy()
        M[:, 2] += M[:, 0] * 0.5 + M[:, 1] * 0.5
    M = M.copy()
    M[:, 2] -= 0.5
    border = {"constant": cv2.BORDER_CONSTANT, "wrap": cv2.BORDER_WRAP,
              "reflect": cv2.BORDER_REFLECT}[c.get("border", "constant")]
    got = cv2.warpAffine(img, M, (OW, OH),
                         flags=cv2.INTER_NEAREST | cv2.WARP_INVERSE_MAP,
                         borderMode=border, borderValue=(0, 0, 0, 0))
    return got.reshape(-1, 4).tolist()


def xform(c):
    W, H, OW, OH = c["w"], c["h"], c["ow"], c["oh"]
    px = c["pixels"]
    aspect = f32(W) / f32(H)
    tx, ty = c["translate"]
    sx, sy = c["scale"]
    px0, py0 = c["pivot"]
    sx, sy = (sx if sx != 0 else 1.0), (sy if sy != 0 else 1.0)
    px0, py0 = px0 + 0.5, py0 + 0.5
    a = math.radians(c["rotate"])
    T = np.array([[1, 0, 0], [0, 1, 0], [tx * aspect, ty, 1]], dtype=np.float64)
    S = np.diag([sx, sy, 1.0])
    R = np.array([[math.cos(a), math.sin(a), 0], [-math.sin(a), math.cos(a), 0],
                  [0, 0, 1]])
    piv = np.array([px0 * aspect, py0])
    Pm = np.array([[1, 0, 0], [0, 1, 0], [-piv[0], -piv[1], 1]])
    Pp = np.array([[1, 0, 0], [0, 1, 0], [piv[0], piv[1], 1]])
    parts = {"t": T, "r": R, "s": S}
    M = Pm
    for letter in c["order"]:
        M = M @ parts[letter]
    M = M @ Pp

    def corner(x, y):
        v = np.array([x, y, 1.0]) @ M
        return (f32(v[0]), f32(v[1]))
    c0, c1, c2 = corner(0, 0), corner(0, 1), corner(float(aspect), 0)
    e1 = (c2[0] - c0[0], c2[1] - c0[1])
    e2 = (c1[0] - c0[0], c1[1] - c0[1])
    inv = f32(1) / (e1[0] * e2[1] - e2[0] * e1[1])
    xmin, ymin, xmax, ymax = (f32(v) for v in c["tile"])
    step = f32(1) / f32(OH)
    out = []
    for row in range(OH):
        for col in range(OW):
            qx, qy = f32(col) * step, f32(row) * step
            dx, dy = qx - c0[0], qy - c0[1]
            s = (dx * e2[1] - dy * e2[0]) * inv
            t = (dy * e1[0] - dx * e1[1]) * inv
            if not (xmin <= s <= xmax and ymin <= t <= ymax):
                out.append([0, 0, 0, 0])
                continue
            fs, ft = math.floor(s), math.floor(t)
            if c.get("reflectx") and fs % 2:
                s = f32(fs + 1) - (s - f32(fs))
                fs = math.floor(s)
            if c.get("reflecty") and ft % 2:
                t = f32(ft + 1) - (t - f32(ft))
                ft = math.floor(t)
            ix = min(int((s - f32(fs)) * f32(W)), W - 1)
            iy = min(int((t - f32(ft)) * f32(H)), H - 1)
            out.append(list(px[iy * W + ix]))
    return out


def mask(c):
    # Output pixels whose four corners map into one input pixel, away from
    # its sides, under the output -> input matrix.
    OW, OH = c["ow"], c["oh"]
    M = np.array(c["matrix"], dtype=np.float64).reshape(2, 3)
    out = []
    for y in range(OH):
        for x in range(OW):
            cells = set()
            ok = True
            for a, b in ((x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1)):
                u = M[0, 0] * a + M[0, 1] * b + M[0, 2]
                v = M[1, 0] * a + M[1, 1] * b + M[1, 2]
                if abs(u - round(u)) < 1e-3 or abs(v - round(v)) < 1e-3:
                    ok = False
                cells.add((math.floor(u), math.floor(v)))
            u0, v0 = next(iter(cells))
            ok = (ok and len(cells) == 1 and 0 <= u0 < c["w"] and
                  0 <= v0 < c["h"])
            out.append([1 if ok else 0] * 4)
    return out


def main():
    c = json.load(sys.stdin)
    out = {"pin": pin, "map": mapping, "affine": affine, "mask": mask,
           "xform": xform}[c["op"]](c)
    for p in out:
        print(" ".join(str(int(v)) for v in p))


if __name__ == "__main__":
    main()
