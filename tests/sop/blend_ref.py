#!/usr/bin/python3
"""Reference for the shape blends and the blend, sequence blend and force
operators, written from their descriptions with numpy.

Input: a JSON file holding a list of cases. Each case has a "name", a
"kind" and details; a detail is {"P": [[x, y, z, w], ...], "Cd": [[...]]
or absent, "N": ..., "uv": ..., "group": [point numbers] or absent,
"prims": [{"m": [9 floats] or null, "meta": weight or null}, ...]}.

Kinds:
- "two": blendWith of "base" toward "other" by "t" with the switches
  "pos", "clr", "nml", "uv".
- "many": blendDetails of "base" with "targets" (null allowed), "weights",
  the switches and the base's "group".
- "blend": the blend operator over "inputs" (input 0 first) with
  "weights" (one per input), "diff" and the switches; the group is read
  on input 0.
- "sblend": the sequence blend operator over "inputs" with "factor".
- "force": the force operator's primitive attributes over "prims" (a
  list of booleans: metaball or not) with its parameters.

Output: one line per point, "name P i x y z w" then "name Cd i r g b" etc.
for the blended attributes present, and "name M j m0 .. m8 meta" per
primitive; force cases print "name A j attribute values...", and "name W
warning" when the warning is given.
"""
import json
import sys

import numpy as np

MIN_W = np.float32(1.1920929e-7)
W_TOL = np.float32(1.1920928955078125e-6)
TRANSFORM = "m"
f32 = np.float32


def arr(d, key):
    v = d.get(key)
    return None if v is None else np.array(v, dtype=np.float32)


def load(d):
    if d is None:
        return None
    out = {"P": np.array(d["P"], dtype=np.float32).reshape(-1, 4)}
    for key in ("Cd", "N", "uv"):
        a = arr(d, key)
        out[key] = None if a is None else a.reshape(-1, 3)
    out["group"] = d.get("group")
    out["prims"] = [dict(p) for p in d.get("prims", [])]
    for p in out["prims"]:
        if p.get("m") is not None:
            p["m"] = np.array(p["m"], dtype=np.float32)
        if p.get("meta") is not None:
            p["meta"] = f32(p["meta"])
    return out


def blend_two(base, other, t, pos, clr, nml, uv):
    """P + t (Q - P) in the form t Q + (1 - t) P, float32 throughout."""
    t = f32(t)
    one_t = f32(1) - t
    n, m = len(base["P"]), len(other["P"])
    if n == 0 or m == 0:
        return base
    for i in range(n - 1, -1, -1):
        q = min(i, m - 1)
        if pos:
            P, Q = base["P"][i], other["P"][q]
            P[:3] = t * Q[:3] + one_t * P[:3]
            if P[3] == 0:
                P[3] = Q[3]
            elif Q[3] != P[3]:
                P[3] = t * Q[3] + one_t * P[3]
            if P[3] < MIN_W:
                P[3] = MIN_W
        for key, on in (("Cd", clr), ("N", nml), ("uv", uv)):
            if on and base[key] is not None and other[key] is not None:
                base[key][i] = t * other[key][q] + one_t * base[key][i]
    k = min(len(base["prims"]), len(other["prims"]))
    for j in range(k - 1, -1, -1):
        p, q = base["prims"][j], other["prims"][j]
        if p.get("m") is not None and q.get("m") is not None:
            p["m"] = t * q["m"] + one_t * p["m"]
        if p.get("meta") is not None and q.get("meta") is not None:
            p["meta"] = one_t * p["meta"] + t * q["meta"]
    return base


def blend_many(base, targets, weights, pos, clr, nml, uv):
    """The weighted sum. Phase 1: a point outside the base's group takes
    the first target's point (its last when shorter) whatever that
    target's weight: all of its position, and each enabled attribute, or
    (1, 1, 1) colour and zero normal and texture where the first target
    lacks it; any other point is cleared (position with pos, enabled
    attributes). Phase 2 sums the targets into the points of the group.
    Membership is read by number on the base, the group's own detail."""
    group = base["group"]
    on = {"Cd": clr and base["Cd"] is not None,
          "N": nml and base["N"] is not None,
          "uv": uv and base["uv"] is not None}
    first = targets[0] if targets else None
    defaults = {"Cd": 1.0, "N": 0.0, "uv": 0.0}
    for i in range(len(base["P"]) - 1, -1, -1):
        if first is not None and len(first["P"]) > 0 and \
                group is not None and i not in group:
            q = min(i, len(first["P"]) - 1)
            base["P"][i] = first["P"][q]
            for k in on:
                if on[k]:
                    base[k][i] = first[k][q] if first[k] is not None \
                        else np.full(3, defaults[k], np.float32)
            continue
        if pos:
            base["P"][i] = np.zeros(4, np.float32)
        for k in on:
            if on[k]:
                base[k][i] = np.zeros(3, np.float32)
    live = [(d, f32(w)) for d, w in zip(targets, weights)
            if d is not None and w != 0 and len(d["P"]) > 0]
    for i in range(len(base["P"]) - 1, -1, -1):
        if group is not None and i not in group:
            continue
        acc = np.zeros(4, dtype=np.float32)
        attr = {k: np.zeros(3, dtype=np.float32) for k in on}
        w0 = f32(-1)
        rational = False
        for d, w in reversed(live):
            Q = d["P"][min(i, len(d["P"]) - 1)]
            if w0 < 0:
                w0 = Q[3]
            if abs(f32(Q[3] - w0)) > W_TOL:
                rational = True
            if pos:
                acc += w * Q
            for k in on:
                if on[k] and d[k] is not None:
                    attr[k] += w * d[k][min(i, len(d["P"]) - 1)]
        if pos:
            if not rational:
                acc[3] = w0
            if acc[3] < MIN_W:
                acc[3] = MIN_W
            base["P"][i] = acc
        for k in on:
            if on[k]:
                base[k][i] = attr[k]
    if any(p.get("m") is not None for p in base["prims"]):
        plive = [(d, f32(w)) for d, w in zip(targets, weights)
                 if d is not None and w != 0 and len(d["prims"]) > 0]
        for j, p in enumerate(base["prims"]):
            if p.get("m") is None:
                continue
            m = np.zeros(9, dtype=np.float32)
            meta = f32(0)
            for d, w in plive:
                q = d["prims"][min(j, len(d["prims"]) - 1)]
                if q.get("m") is not None:
                    m += w * q["m"]
                if p.get("meta") is not None and q.get("meta") is not None:
                    meta += w * q["meta"]
            p["m"] = m
            if p.get("meta") is not None:
                p["meta"] = meta
    return base


def blend_op(case):
    """The blend operator: the pairs and weights, then the weighted sum."""
    inputs = [load(d) for d in case["inputs"]]
    weights = case["weights"]
    clr, nml, uv = case["clr"], case["nml"], case["uv"]
    for d in inputs:
        if d is None:
            continue
        clr = clr and d["Cd"] is not None
        nml = nml and d["N"] is not None
        uv = uv and d["uv"] is not None
    base = load(case["inputs"][0])
    for key, keep in (("Cd", clr), ("N", nml), ("uv", uv)):
        if keep and base[key] is None:
            base[key] = np.ones((len(base["P"]), 3), np.float32) \
                if key == "Cd" else np.zeros((len(base["P"]), 3), np.float32)
    targets, ws = [], []
    if case["diff"]:
        targets.append(inputs[0])
        ws.append(f32(0))
        s = f32(0)
        for k in range(1, len(inputs)):
            if weights[k] != 0 and inputs[k] is not None:
                targets.append(inputs[k])
                ws.append(f32(weights[k]))
                s += f32(weights[k])
        ws[0] = f32(1) - s
    else:
        s = f32(0)
        for k in range(len(inputs)):
            if weights[k] != 0 and inputs[k] is not None:
                targets.append(inputs[k])
                ws.append(f32(weights[k]))
                s += f32(weights[k])
        if targets and -0.001 < s < 0.001:
            ws[0] = f32(1) - f32(sum(ws[1:], f32(0)))
            s = f32(1)
        ws = [f32(w / s) for w in ws]
    return blend_many(base, targets, ws, case["pos"], clr, nml, uv)


def sblend_op(case):
    inputs = case["inputs"]
    n = len(inputs)
    f = f32(case["factor"])
    if f <= 0:
        return load(inputs[0])
    if f >= n - 1:
        return load(inputs[n - 1])
    i = int(np.floor(f))
    w = f32(f - f32(i))
    return blend_two(load(inputs[i]), load(inputs[i + 1]), w, case["pos"],
                     case["clr"], case["nml"], case["uv"])


def force_op(name, case, out):
    rows = []
    metaballs = 0
    for j, meta in enumerate(case["prims"]):
        vals = []
        if case["doradial"]:
            vals.append(case["radial"] if meta else 0.0)
        if case["doaxis"]:
            vals += list(case["dir"]) if meta else [0.0, 0.0, 1.0]
            vals += [case["axial"], case["vortex"], case["spiral"]] if meta \
                else [0.0, 0.0, 0.0]
        metaballs += meta
        rows.append(vals)
    for j, vals in enumerate(rows):
        out.append("%s A %d %s" % (name, j,
                                   " ".join("%.9g" % v for v in vals)))
    if (case["doradial"] or case["doaxis"]) and metaballs == 0:
        out.append("%s W warning" % name)


def emit(name, d, out):
    for i, p in enumerate(d["P"]):
        out.append("%s P %d %s" % (name, i, " ".join("%.9g" % v for v in p)))
    for key in ("Cd", "N", "uv"):
        if d[key] is None:
            continue
        for i, v in enumerate(d[key]):
            out.append("%s %s %d %s" % (name, key, i,
                                        " ".join("%.9g" % c for c in v)))
    for j, p in enumerate(d["prims"]):
        if p.get("m") is None:
            continue
        meta = p.get("meta")
        out.append("%s M %d %s %.9g" % (name, j,
                                        " ".join("%.9g" % c for c in p["m"]),
                                        -1.0 if meta is None else meta))


def main():
    with open(sys.argv[1]) as f:
        cases = json.load(f)
    out = []
    for case in cases:
        name, kind = case["name"], case["kind"]
        if kind == "two":
            d = blend_two(load(case["base"]), load(case["other"]), case["t"],
                          case["pos"], case["clr"], case["nml"], case["uv"])
        elif kind == "many":
            d = blend_many(load(case["base"]),
                           [load(t) for t in case["targets"]],
                           case["weights"], case["pos"], case["clr"],
                           case["nml"], case["uv"])
        elif kind == "blend":
            d = blend_op(case)
        elif kind == "sblend":
            d = sblend_op(case)
        elif kind == "force":
            force_op(name, case, out)
            continue
        else:
            raise SystemExit("unknown kind " + kind)
        emit(name, d, out)
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
