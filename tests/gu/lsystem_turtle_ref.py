#!/usr/bin/python3
"""Reference for the L-system turtle's skeleton: a transcription of the
turtle's moves and turns and of tropism ("T" bends with its negated
parameter), written from the rules rather than from the code.

argv[1]: one string a line as tokens: "F" (draw one default step of 0.1),
"F:len", "+:deg", "-:deg", "&:deg", "^:deg", "\\:deg", "/:deg", "T:p",
"~:rb:a" (the random turn, roll and pitch of a symbol with random byte rb
and angle a).
Output: one line a string, the polyline's points as "x,y,z" separated by
spaces, starting at the origin with H (0,1,0), L (-1,0,0), U (0,0,-1).

A line "path tension rows x,y,z x,y,z ..." instead gives the smooth path of
a tube through those branch points: one "x,y,z tx,ty,tz" line a row (the
path point and its tangent at t = row / (rows - 1)), then "--".
"""
import math, sys
import numpy as np

D2R = np.float32(0.0055555557) * math.pi

def rot(a, b, deg):
    r = deg * D2R
    c, s = math.cos(r), math.sin(r)
    return a * c - b * s, b * c + a * s

def path(tension, rows, P):
    n = len(P)
    out = []
    tan = np.array([0.0, 0.0, 0.0])
    for r in range(rows):
        t = min(max(r / (rows - 1), 0.0), 1.0)
        s = t * (n - 1)
        i = int(s)
        f = s - i
        at = lambda k: P[min(max(k, 0), n - 1)]
        # a zero difference (at the ends) stays zero; h is 0 there anyway
        unit = lambda v: v / np.linalg.norm(v) if np.linalg.norm(v) > 0 else v
        t1 = unit(at(i + 1) - at(i - 1))
        t2 = unit(at(i) - at(i + 2))
        h = np.linalg.norm(at(i + 1) - at(i)) / tension
        b = [at(i), at(i) + t1 * h, at(i + 1) + t2 * h, at(i + 1)]
        # de Casteljau for the point; the first differential for the tangent
        pts = list(b)
        while len(pts) > 1:
            pts = [pts[k] + (pts[k + 1] - pts[k]) * f for k in range(len(pts) - 1)]
        g = 1 - f
        if h <= 0.001:  # the tangent of the previous row stays
            out.append("%.9g,%.9g,%.9g %.9g,%.9g,%.9g" % (tuple(pts[0]) + tuple(tan)))
            continue
        tan = 3 * g * g * (b[1] - b[0]) + 6 * g * f * (b[2] - b[1]) + 3 * f * f * (b[3] - b[2])
        out.append("%.9g,%.9g,%.9g %.9g,%.9g,%.9g" % (tuple(pts[0]) + tuple(tan)))
    print("\n".join(out))
    print("--")


def main():
    for line in open(sys.argv[1]):
        toks = line.split()
        if not toks:
            continue
        if toks[0] == 'path':
            path(float(toks[1]), int(toks[2]),
                 [np.array(list(map(float, w.split(',')))) for w in toks[3:]])
            continue
        P = np.zeros(3); H = np.array([0., 1, 0]); L = np.array([-1., 0, 0]); U = np.array([0., 0, -1])
        pts = [P.copy()]
        for t in toks:
            c, _, v = t.partition(':')
            if c == '~':
                rb, a = v.split(':')
                seed, a, q = int(rb), float(a), []
                for _ in range(3):
                    seed = (seed * 1664525 + 1013904223) % 2 ** 32
                    q.append((seed & 0x7fffff) / float(1 << 23))
                H, L = rot(H, L, 2 * (q[0] - 0.5) * a)
                r = 2 * (q[1] - 0.5) * a * D2R
                cc, s = math.cos(r), math.sin(r); L, U = L * cc + U * s, U * cc - L * s
                r = 2 * (q[2] - 0.5) * a * D2R
                cc, s = math.cos(r), math.sin(r); H, U = H * cc + U * s, U * cc - H * s
                continue
            v = float(v) if v else None
            if c == 'F':
                P = P + H * (0.1 if v is None else v); pts.append(P.copy())
            elif c == '+': H, L = rot(H, L, v)
            elif c == '-': H, L = rot(H, L, -v)
            elif c == '&':  # H' = H c + U s, U' = U c - H s
                r = v * D2R; cc, s = math.cos(r), math.sin(r); H, U = H * cc + U * s, U * cc - H * s
            elif c == '^':
                r = -v * D2R; cc, s = math.cos(r), math.sin(r); H, U = H * cc + U * s, U * cc - H * s
            elif c == '\\':
                r = v * D2R; cc, s = math.cos(r), math.sin(r); L, U = L * cc + U * s, U * cc - L * s
            elif c == '/':
                r = -v * D2R; cc, s = math.cos(r), math.sin(r); L, U = L * cc + U * s, U * cc - L * s
            elif c == 'T':
                w = -v
                if w == 0 or (abs(H[0]) < 1e-4 and abs(H[2]) < 1e-4):
                    continue
                n = np.linalg.norm(H)
                a = math.acos(min(1, abs(H[1]) / n))
                phi = a * (w * math.pi / 180)
                th = math.acos(max(-1, min(1, H[1] / n)))
                if (w > 0 and th < phi) or (w < 0 and th > phi + math.pi):
                    H = np.array([0, n if w > 0 else -n, 0.])
                    L[1] = 0; U[1] = 0
                    L = L / np.linalg.norm(L); U = U / np.linalg.norm(U)
                    continue
                # rotate in the vertical plane holding H, towards +Y for w > 0
                hor = np.array([H[0], 0, H[2]]); hor /= np.linalg.norm(hor)
                y = np.array([0., 1, 0])
                def r3(e):
                    x = e @ hor; yy = e[1]; rest = e - x * hor - yy * y
                    x2 = x * math.cos(phi) - yy * math.sin(phi)
                    y2 = x * math.sin(phi) + yy * math.cos(phi)
                    return x2 * hor + y2 * y + rest
                H, L, U = r3(H), r3(L), r3(U)
        print(" ".join("%.9g,%.9g,%.9g" % tuple(p) for p in pts))

main()
