#!/usr/bin/python3
# The per-axis bilinear inversion that a point's values could be taken by:
# from u = v = 0.5, each round solves u from the current v on each of the
# two projected axes, then v from the new u on each axis; of two candidates
# the value is their average when both lie in [0, 1], the one in [0, 1]
# when only one does, else their average. Rounds go on while u or v moved
# by more than 0.01, at most 51; when the limit ends them, a u or v
# outside [0, 1] becomes 0.5. Corners c0..c3 in the order collected; the
# position is (1-u)(1-v) c3 + (1-u) v c2 + u (1-v) c0 + u v c1.
#
# Run alone it shows why the boolean inverts the map by Newton steps on
# both axes instead: on quads that are no parallelograms, solving u from
# the axis that hardly depends on u gives a wild candidate that the
# average then follows.
import math
import random


def inside(x):
    return 0.0 <= x <= 1.0


def pick(a, b):
    if inside(a) and inside(b):
        return (a + b) / 2
    if inside(a):
        return a
    if inside(b):
        return b
    return (a + b) / 2


def ratio(n, d):
    if d == 0:
        return float('nan') if n == 0 else math.copysign(float('inf'), n)
    return n / d


def solve(c, p, t, for_u):
    # With the other parameter at t the position is linear in the one
    # sought: a + x b on each axis.
    near, far = (c[2], c[0]) if for_u else (c[0], c[2])
    cand = []
    for ax in range(2):
        a = (1 - t) * c[3][ax] + t * near[ax]
        b = (1 - t) * far[ax] + t * c[1][ax] - a
        cand.append(ratio(p[ax] - a, b))
    return pick(*cand)


def invert(c, p):
    u = v = 0.5
    rounds = 0
    while True:
        rounds += 1
        nu = solve(c, p, v, True)
        nv = solve(c, p, nu, False)
        moved = abs(nu - u) > 0.01 or abs(nv - v) > 0.01
        u, v = nu, nv
        if not moved:
            return u, v, rounds
        if rounds >= 51:
            return (u if inside(u) else 0.5), (v if inside(v) else 0.5), rounds


def position(c, u, v):
    return [(1 - u) * (1 - v) * c[3][k] + (1 - u) * v * c[2][k] +
            u * (1 - v) * c[0][k] + u * v * c[1][k] for k in range(2)]


def main():
    # The tilted quad of GQ_BooleanTest (projected on x and y), vertices
    # in polygon order; corners are collected from the last vertex.
    quad = [(0, 0), (1, 0), (1.2, 1), (0, 0.8)]
    c = quad[::-1]
    for p in [(0.5, 0.4), (0.9, 0.85)]:
        u, v, rounds = invert(c, p)
        print("tilted quad at", p, "-> position",
              [round(x, 4) for x in position(c, u, v)], "after", rounds, "rounds")
    random.seed(1)
    off = 0
    trials = 20000
    for _ in range(trials):
        sq = [(0, 0), (1, 0), (1, 1), (0, 1)]
        q = [(x + random.uniform(-.3, .3), y + random.uniform(-.3, .3)) for x, y in sq]
        c = q[::-1]
        u0, v0 = random.random(), random.random()
        u, v, _ = invert(c, position(c, u0, v0))
        off += max(abs(u - u0), abs(v - v0)) > 0.1
    print(off, "of", trials, "perturbed unit squares end more than 0.1 off in u or v")


if __name__ == "__main__":
    main()
