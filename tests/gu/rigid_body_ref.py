#!/usr/bin/python3
"""Reference for the rigid-body parameters of a detail.

Replays the sample generator (state' = state * 1664525 + 1013904223 mod 2^32,
seeded with 463431; a draw is the float 1.m with the low 23 state bits as
its mantissa, less 1) for a box that fills its own bounding box, where every
candidate is inside, and prints the first points drawn (which the sampler
stores from the end of its output down) and the inertia
tensor about the origin of N samples, in float32 positions and float64 sums
as GU_RigidBodyTest expects them. It also checks the Monte Carlo tensor of
the unit cube against the exact one: diag(1/6) about its centre, and the
parallel-axis form when the cube is moved off the origin.
"""
import numpy as np

SEED, MUL, INC = 463431, 1664525, 1013904223


def draws(n):
    state = SEED
    out = np.empty(n, dtype=np.float32)
    for i in range(n):
        state = (state * MUL + INC) & 0xFFFFFFFF
        bits = np.uint32(0x3F800000 | (state & 0x7FFFFF))
        out[i] = bits.view(np.float32) - np.float32(1.0)
    return out


def samples(lo, size, n):
    r = draws(3 * n).reshape(n, 3)
    lo = np.asarray(lo, dtype=np.float32)
    size = np.asarray(size, dtype=np.float32)
    # The k-th point drawn is stored at out[n - 1 - k].
    return (lo + size * r).astype(np.float32)[::-1]


def tensor(p):
    p = p.astype(np.float64)
    x, y, z = p[:, 0], p[:, 1], p[:, 2]
    w = 1.0 / len(p)
    t = np.zeros((3, 3))
    t[0, 0] = np.sum(y * y + z * z) * w
    t[1, 1] = np.sum(x * x + z * z) * w
    t[2, 2] = np.sum(x * x + y * y) * w
    t[0, 1] = t[1, 0] = -np.sum(x * y) * w
    t[0, 2] = t[2, 0] = -np.sum(x * z) * w
    t[1, 2] = t[2, 1] = -np.sum(y * z) * w
    return t


def exact(centre):
    c = np.asarray(centre, dtype=np.float64)
    return np.eye(3) / 6.0 + (np.dot(c, c) * np.eye(3) - np.outer(c, c))


if __name__ == "__main__":
    n = 4096
    for centre in ([0.0, 0.0, 0.0], [2.0, 1.0, 0.0]):
        lo = [c - 0.5 for c in centre]
        p = samples(lo, [1.0, 1.0, 1.0], n)
        t = tensor(p)
        print("centre", centre)
        print("first drawn (out[n-1], out[n-2], out[n-3])",
              [[float("%.7g" % v) for v in row] for row in p[::-1][:3]])
        print("tensor of %d samples" % n)
        print(np.array2string(t, precision=7))
        err = np.max(np.abs(t - exact(centre)))
        print("largest difference from the exact tensor %.4g" % err)
        # The Monte Carlo error grows with the distance from the origin.
        assert err < 0.01 * (1 + np.dot(centre, centre)), err
