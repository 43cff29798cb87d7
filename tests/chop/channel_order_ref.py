#!/usr/bin/python3
"""Checks Reorder and Shuffle results against Python.

Usage: channel_order_ref.py FILE. FILE holds a JSON list of cases, each
with "kind" ("reorder" or "shuffle"), "what" (a label), the input channel
"names" and, for Shuffle, their samples "x" (hold extend rules); the
operator's settings; and "got": the output channel names and, for
Shuffle, their samples. Reorder is checked with fnmatch and natural-key
sorting, Shuffle with numpy reshapes. Exits 1 when any case differs,
printing it.
"""
import json
import re
import sys
from fnmatch import fnmatchcase

import numpy as np


def base(name):
    return re.sub(r"\d+$", "", name)


def suffix(name):
    m = re.search(r"(\d+)$", name)
    return int(m.group(1)) if m else 0


def number(name):
    """The trailing number of a name, -1 without one."""
    m = re.search(r"(\d+)$", name)
    return int(m.group(1)) if m else -1


def steps(group, names):
    """Sequence by name: as many steps as channels, each taking the channel
    with the smallest number above the previous step's (above -2 at the
    first), the previous one again when none is left."""
    out, last = [], -2
    for _ in group:
        above = [i for i in group if number(names[i]) > last]
        if above:
            pick = min(above, key=lambda i: number(names[i]))
            last = number(names[pick])
            out.append(pick)
        else:
            out.append(out[-1])
    return out


def natural(name):
    return [int(t) if t.isdigit() else t for t in re.split(r"(\d+)", name)]


def numbers(word, n):
    """Channel numbers of one numeric pattern word: *, a, a-b, a-b:step."""
    if word == "*":
        return list(range(n))
    m = re.fullmatch(r"(\d+)(?:-(\d+))?(?::(\d+))?", word)
    # Ends past the last channel are brought back to it, downward ranges
    # walk down, and the step counts from the first end.
    a = min(int(m.group(1)), n - 1)
    b = min(int(m.group(2)), n - 1) if m.group(2) else a
    step = int(m.group(3)) if m.group(3) else 1
    d = -1 if a > b else 1
    return list(range(a, b + d, d * step))


def reorder(c):
    names = c["names"]
    n = len(names)
    used = [False] * n
    picked = []
    method = c["method"]
    if "order" in c:
        for want in c["order"]:
            for i, name in enumerate(names):
                if name == want:
                    picked.append(i)
                    used[i] = True
                    break
    elif method == "numeric":
        order = []
        for word in c["pattern"].split():
            for k in numbers(word, n):
                if k not in order:
                    order.append(k)
        for k in order:
            picked.append(k)
            used[k] = True
    elif method == "character":
        for word in c["pattern"].split():
            for i, name in enumerate(names):
                if not used[i] and fnmatchcase(name, word):
                    picked.append(i)
                    used[i] = True
    else:
        key = ((lambda i: (base(names[i]), suffix(names[i]))) if method == "basename"
               else (lambda i: (suffix(names[i]), base(names[i]))))
        picked = sorted(range(n), key=key)
        used = [True] * n
    rest = [i for i in range(n) if not used[i]]
    if c["remorder"] == "alpha":
        rest = sorted(rest, key=lambda i: natural(names[i]))
    order = rest + picked if c["rempos"] == "begin" else picked + rest
    return [names[i] for i in order], None


def extended(x, length):
    """x held past its end to length samples."""
    return np.concatenate([x, np.full(max(length - len(x), 0), x[-1])])[:length]


def shuffle(c):
    names = c["names"]
    x = np.asarray(c["x"], dtype=float)
    C, L = x.shape
    N = c["n"]
    m = c["method"]
    if m == "swap":
        b = base(names[0])
        return [b + str(i) for i in range(L)], x.T
    if m == "seqall":
        return [names[0]], x.reshape(1, -1)
    if m == "seqn":
        groups = [list(range(g, min(g + N, C))) for g in range(0, C, N)]
        width = N * L
    elif m == "seqeveryn":
        groups = [list(range(g, C, N)) for g in range(min(N, C))]
        width = ((C - 1) // N + 1) * L
    elif m == "seqname":
        bases = []
        for name in names:
            if base(name) not in bases:
                bases.append(base(name))
        groups = [steps([i for i in range(C) if base(names[i]) == b], names)
                  for b in bases]
        width = max(len(g) for g in groups) * L
        out = np.zeros((len(groups), width))
        for k, g in enumerate(groups):
            joined = np.concatenate([x[i] for i in g])
            out[k, :len(joined)] = joined
        return bases, out
    if m in ("seqn", "seqeveryn"):
        out = np.zeros((len(groups), width))
        for k, g in enumerate(groups):
            joined = np.concatenate([x[i] for i in g])
            out[k, :len(joined)] = joined
        return [names[g[0]] for g in groups], out
    if m == "splitall":
        return [n + str(p) for n in names for p in range(L)], x.reshape(-1, 1)
    if m == "splitn":
        pieces = -(-L // N)
        held = np.array([extended(r, pieces * N) for r in x])
        return ([n + str(p) for n in names for p in range(pieces)],
                held.reshape(C * pieces, N))
    if m == "spliteveryn":
        per = (L - 1) // N + 1
        held = np.array([extended(r, per * N) for r in x])
        out = held.reshape(C, per, N).transpose(0, 2, 1).reshape(C * N, per)
        return [n + str(p) for n in names for p in range(N)], out
    return list(names), x


def main(path):
    failed = 0
    for c in json.load(open(path)):
        names, data = (reorder if c["kind"] == "reorder" else shuffle)(c)
        got = c["got"]
        ok = got["names"] == names
        if ok and data is not None:
            g = np.asarray(got["data"], dtype=float)
            ok = g.shape == data.shape and np.allclose(g, data, atol=1e-5, rtol=0)
        if not ok:
            failed = 1
            print("%s %s:\n got  %s\n want %s" % (c["kind"], c["what"], got, (names, data)))
    return failed


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
