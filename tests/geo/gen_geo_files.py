#!/usr/bin/python3
"""Writes geometry files in the text form and the two binary forms.

Written from the file layout alone (header, dictionary sections, point
records, primitive runs, detail record, group records, extra section), so
that the C++ reader is checked against an independent writer.

    gen_geo_files.py fixtures OUTDIR     the committed test fixtures
    gen_geo_files.py bench OUTDIR N      N points and N quads, text and binary
    gen_geo_files.py seeds OUTDIR        small seeds for the fuzz target
    gen_geo_files.py random OUTDIR SEED N VALUES
                                         random.kvg/.bgeo/.bkvg: N random
                                         points, random polygons in runs and
                                         singles, two NURB curves and groups;
                                         VALUES 1 adds point, vertex and
                                         primitive values
"""
import random
import struct
import sys
import os

# Constants of the scrambled binary point positions.
SCRAMBLE_START = 0x5A
SCRAMBLE_MUL = 0x6D
SCRAMBLE_ADD = 0x3B

TYPE_IDS = {"Poly": 0x1, "NURBCurve": 0x2, "Mesh": 0x10, "BezierMesh": 0x40, "NURBMesh": 0x20, "Circle": 0x1000, "Sphere": 0x2000, "Tube": 0x4000,
            "MetaBall": 0x100000, "MetaSQuad": 0x200000,
            "Part": 0x8000, "TriFan": 0x10000000, "TriStrip": 0x20000000}


class Attr:
    def __init__(self, name, kind, count, default=None, strings=None):
        self.name, self.kind, self.count = name, kind, count
        self.default = default if default is not None else []
        self.strings = strings or []


class Geo:
    def __init__(self):
        self.points = []          # (x, y, z, w)
        self.point_values = []    # per point: list of values per attribute
        self.point_attribs = []
        self.vertex_attribs = []
        self.prim_attribs = []
        self.detail_attribs = []
        self.detail_values = []
        self.runs = []            # (type, [(closed, [pt], [vtx values], prim values)])
        self.point_groups = []    # (name, ordered, bits, entries)
        self.prim_groups = []
        # Records of other primitive types, one each, after the runs:
        # (type name, body writer(binary, index format) -> str or bytes).
        self.others = []
        # Particle render settings of the extra section:
        # (primitive index, flags, size, blur, type, text block).
        self.prender = []

    def nprims(self):
        return sum(len(r[1]) for r in self.runs) + len(self.others)


def fmt(v):
    if isinstance(v, float):
        return repr(v)
    return str(v)


def quote(s):
    if s and all(c not in s for c in ' \t\n"\\'):
        return s
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


# ---------------------------------------------------------------- text form

def text_values(attribs, values):
    if not attribs:
        return ""
    parts = []
    for a, v in zip(attribs, values):
        if a.kind == "char":
            parts.append(quote(v))
        elif a.kind == "index":
            parts.append(str(v))
        else:
            parts.extend(fmt(x) for x in v)
    return "(" + " ".join(parts) + ")"


def text_dict(title, attribs):
    out = [title + "\n"]
    for a in attribs:
        line = "%s %d %s" % (a.name, a.count, a.kind)
        if a.kind == "index":
            line += " %d %s" % (len(a.strings), " ".join(quote(s) for s in a.strings))
        elif a.kind == "char":
            line += " " + quote(a.default)
        else:
            line += " " + " ".join(fmt(x) for x in a.default)
        out.append(line + "\n")
    return "".join(out)


def text_group(name, ordered, bits, entries):
    s = "%s %s\n%d %s\n" % (quote(name), "ordered" if ordered else "unordered", len(bits),
                           "".join("1" if b else "0" for b in bits))
    if ordered:
        s += "%d %s\n" % (len(entries), " ".join(str(e) for e in entries))
    return s


def write_text(g):
    out = ["PGEO V5\n",
           "NPoints %d NPrims %d\n" % (len(g.points), g.nprims()),
           "NPointGroups %d NPrimGroups %d\n" % (len(g.point_groups), len(g.prim_groups)),
           "NPointAttrib %d NVertexAttrib %d NPrimAttrib %d NAttrib %d\n" %
           (len(g.point_attribs), len(g.vertex_attribs), len(g.prim_attribs),
            len(g.detail_attribs))]
    if g.point_attribs:
        out.append(text_dict("PointAttrib", g.point_attribs))
    for i, p in enumerate(g.points):
        vals = g.point_values[i] if g.point_values else []
        out.append("%s %s\n" % (" ".join(fmt(x) for x in p),
                                text_values(g.point_attribs, vals)))
    if g.vertex_attribs:
        out.append(text_dict("VertexAttrib", g.vertex_attribs))
    if g.prim_attribs:
        out.append(text_dict("PrimitiveAttrib", g.prim_attribs))
    for kind, recs in g.runs:
        if len(recs) > 1:
            out.append("Run %d %s\n" % (len(recs), kind))
        for closed, pts, vvals, pvals in recs:
            head = "" if len(recs) > 1 else kind + " "
            vs = []
            for k, pt in enumerate(pts):
                vv = text_values(g.vertex_attribs, vvals[k]) if g.vertex_attribs else ""
                vs.append(str(pt) + ((" " + vv) if vv else ""))
            line = "%s%d %s %s" % (head, len(pts), "<" if closed else ":", " ".join(vs))
            if g.prim_attribs:
                line += " " + text_values(g.prim_attribs, pvals)
            out.append(line + "\n")
    for kind, body in g.others:
        out.append("%s %s\n" % (kind, body(False, None)))
    if g.detail_attribs:
        out.append(text_dict("DetailAttrib", g.detail_attribs))
        out.append(text_values(g.detail_attribs, g.detail_values) + "\n")
    for grp in g.point_groups + g.prim_groups:
        out.append(text_group(*grp))
    out.append("beginExtra\n")
    for index, _f, _s, _b, _t, block in g.prender:
        out.append("prender %d %s\n" % (index, block))
    out.append("endExtra\n")
    return "".join(out).encode()


# ---------------------------------------------------------------- binary forms

KIND_CODE = {"float": 0, "int": 1, "char": 2, "index": 4, "vector": 5}


def bstr(s):
    b = s.encode()
    return struct.pack(">H", len(b)) + b


def bin_values(attribs, values):
    out = b""
    for a, v in zip(attribs, values):
        if a.kind in ("float", "vector"):
            out += struct.pack(">%df" % a.count, *v)
        elif a.kind == "int":
            out += struct.pack(">%di" % a.count, *v)
        elif a.kind == "index":
            out += struct.pack(">i", v)
        else:
            raw = v.encode()
            out += raw + b"\0" * (a.count - len(raw))
    return out


def bin_dict(attribs):
    out = b""
    for a in attribs:
        out += bstr(a.name) + struct.pack(">hi", a.count, KIND_CODE[a.kind])
        if a.kind == "index":
            out += struct.pack(">i", len(a.strings)) + b"".join(bstr(s) for s in a.strings)
        else:
            out += bin_values([a], [a.default])
    return out


def bin_group(name, ordered, bits, entries):
    out = (b"\x01" if ordered else b"") + bstr(name) + struct.pack(">i", len(bits))
    words = [0] * ((len(bits) + 31) // 32)
    for i, b in enumerate(bits):
        if b:
            words[i // 32] |= 1 << (i % 32)
    out += b"".join(struct.pack(">I", w) for w in words)
    if ordered:
        out += struct.pack(">i", len(entries))
        for e in entries:
            out += struct.pack(">i", e)
    return out


def scramble(pos_bytes, key):
    """Scrambles the 16 position bytes; returns (bytes, key)."""
    b = bytearray(pos_bytes)
    for f in (3, 2, 1, 0):
        for j in range(4):
            c = b[4 * f + j]
            b[4 * f + j] = c ^ key
            key = (c * SCRAMBLE_MUL + SCRAMBLE_ADD) & 0xFF
    return bytes(b), key


def write_binary(g, scrambled=False):
    out = [b"Bkvg" if scrambled else b"Bgeo", b"V", struct.pack(">i", 5),
           struct.pack(">8i", len(g.points), g.nprims(), len(g.point_groups),
                       len(g.prim_groups), len(g.point_attribs), len(g.vertex_attribs),
                       len(g.prim_attribs), len(g.detail_attribs))]
    out.append(bin_dict(g.point_attribs))
    key = SCRAMBLE_START
    for i, p in enumerate(g.points):
        pos = struct.pack(">4f", *p)
        if scrambled:
            pos, key = scramble(pos, key)
        vals = g.point_values[i] if g.point_values else []
        out.append(pos + bin_values(g.point_attribs, vals))
    out.append(bin_dict(g.vertex_attribs))
    out.append(bin_dict(g.prim_attribs))
    idx = ">H" if len(g.points) < 65536 else ">I"
    for kind, recs in g.runs:
        if len(recs) > 1:
            out.append(struct.pack(">IHI", 0xFFFFFFFF, len(recs), TYPE_IDS[kind]))
        for closed, pts, vvals, pvals in recs:
            rec = b"" if len(recs) > 1 else struct.pack(">I", TYPE_IDS[kind])
            rec += struct.pack(">i", len(pts)) + (b"<" if closed else b":")
            for k, pt in enumerate(pts):
                rec += struct.pack(idx, pt)
                if g.vertex_attribs:
                    rec += bin_values(g.vertex_attribs, vvals[k])
            if g.prim_attribs:
                rec += bin_values(g.prim_attribs, pvals)
            out.append(rec)
    for kind, body in g.others:
        out.append(struct.pack(">I", TYPE_IDS[kind]) + body(True, idx))
    if g.detail_attribs:
        out.append(bin_dict(g.detail_attribs))
        out.append(bin_values(g.detail_attribs, g.detail_values))
    for grp in g.point_groups + g.prim_groups:
        out.append(bin_group(*grp))
    out.append(b"\x00")
    for index, flags, size, blur, rtype, _block in g.prender:
        body = struct.pack(">iiffi", index, flags, size, blur, rtype)
        out.append(b"\x80" + struct.pack(">ihh", 8 + len(body), 1, 1) + body)
    out.append(b"\xff")
    return b"".join(out)


# ---------------------------------------------------------------- fixtures

HULL_TYPES = ["rows", "cols", "rowcol", "tri", "quad", "atri"]


def hull_body(cols, rows, wrapu, wrapv, ctype, refs, vvals=None, vattribs=None):
    """The hull record: counts, wrap words or flags, connectivity, vertices."""
    def body(binary, idx):
        if binary:
            flags = (0x80000000 if wrapu else 0) | (0x40000000 if wrapv else 0)
            out = struct.pack(">iiIi", cols, rows, flags, HULL_TYPES.index(ctype))
            for k, pt in enumerate(refs):
                out += struct.pack(idx, pt)
                if vattribs:
                    out += bin_values(vattribs, vvals[k])
            return out
        words = [str(cols), str(rows), "wrap" if wrapu else "open",
                 "wrap" if wrapv else "open", ctype]
        for k, pt in enumerate(refs):
            words.append(str(pt))
            if vattribs:
                words.append(text_values(vattribs, vvals[k]))
        return " ".join(words)
    return body


def nurb_body(cols, rows, uorder, vorder, uknots, vknots, refs, profiles=None):
    """An open NURB surface record: the hull header, the U and V basis
    records (order, end interpolation, the stored knots), the vertices and
    the profile section ("none", or raw words / bytes given as profiles)."""
    def body(binary, idx):
        if binary:
            out = struct.pack(">iiIi", cols, rows, 0, HULL_TYPES.index("quad"))
            for order, knots in ((uorder, uknots), (vorder, vknots)):
                out += struct.pack(">IHH", order, 1, 0) + struct.pack(">%df" % len(knots), *knots)
            for pt in refs:
                out += struct.pack(idx, pt)
            return out + (profiles if profiles is not None else struct.pack(">i", 0))
        words = [str(cols), str(rows), "open", "open", "quad"]
        for order, knots in ((uorder, uknots), (vorder, vknots)):
            words += ["NURB", str(order), "end"] + [fmt(k) for k in knots]
        words += [str(pt) for pt in refs]
        return " ".join(words) + "\nProfiles: " + (profiles if profiles is not None else "none")
    return body


def nurbs_fixture():
    """A 4 x 4 bicubic with one interior-free span in each direction."""
    g = Geo()
    g.points = [(float(c), float(r), 0.25 * ((c * 7 + r * 3) % 5), 1.0)
                for r in range(4) for c in range(4)]
    g.others = [("NURBMesh", nurb_body(4, 4, 4, 4, [0.0, 1.0], [0.0, 2.0], list(range(16))))]
    return g


def bezier_body(cols, rows, wrapu, uorder, vorder, ubreaks, vbreaks, refs):
    """A Bezier surface record: the hull header, the U and V basis records
    (order, then "use" and the stored breakpoints, or the default 0, 1, ...
    when breaks is None; a wrapped direction stores all but the closing
    one), the vertices and an empty profile section."""
    def body(binary, idx):
        if binary:
            out = struct.pack(">iiIi", cols, rows, 0x80000000 if wrapu else 0,
                              HULL_TYPES.index("quad"))
            for order, breaks in ((uorder, ubreaks), (vorder, vbreaks)):
                out += struct.pack(">IB", order, 1 if breaks is not None else 0)
                if breaks is not None:
                    out += struct.pack(">%df" % len(breaks), *breaks)
            for pt in refs:
                out += struct.pack(idx, pt)
            return out + struct.pack(">i", 0)
        words = [str(cols), str(rows), "wrap" if wrapu else "open", "open", "quad"]
        for order, breaks in ((uorder, ubreaks), (vorder, vbreaks)):
            words += ["Bezier", str(order)]
            if breaks is not None:
                words += ["use"] + [fmt(b) for b in breaks]
        words += [str(pt) for pt in refs]
        return " ".join(words) + "\nProfiles: none"
    return body


def bezier_fixture():
    """An open surface of orders 4 x 3 with breakpoints {0, 0.5, 2} x {0, 1}
    (7 x 3 control vertices), and a quadratic x linear one wrapped in U
    with the default breakpoints (4 x 2)."""
    g = Geo()
    g.points = [(float(c), float(r), 0.25 * ((c * 7 + r * 3) % 5), 1.0 + 0.5 * (c == 3 and r == 1))
                for r in range(3) for c in range(7)]
    g.others = [("BezierMesh", bezier_body(7, 3, False, 4, 3, [0.0, 0.5, 2.0], [0.0, 1.0],
                                           list(range(21)))),
                ("BezierMesh", bezier_body(4, 2, True, 3, 2, None, None,
                                           [0, 1, 2, 3, 7, 8, 9, 10]))]
    return g


def nurbs_trimmed_fixture():
    """The surface of nurbs_fixture with a profile section: the trim block of
    gen_trim_blocks.py (the unit square less a circle of radius 0.25 about
    (0.5, 0.5)), after a nonzero flag in the binary forms."""
    import gen_trim_blocks
    g = nurbs_fixture()
    text = gen_trim_blocks.text().decode().rstrip("\n")
    binary = struct.pack(">i", 1) + gen_trim_blocks.binary()
    plain = nurb_body(4, 4, 4, 4, [0.0, 1.0], [0.0, 2.0], list(range(16)), text)
    packed = nurb_body(4, 4, 4, 4, [0.0, 1.0], [0.0, 2.0], list(range(16)), binary)
    g.others = [("NURBMesh", lambda b, idx: (packed if b else plain)(b, idx))]
    return g


def meta_body(pt, matrix, kernel, weight, exps=None):
    """A metaball (or, with exponents, meta superquadric) record."""
    def body(binary, idx):
        if binary:
            out = struct.pack(idx, pt)
            if exps:
                out += struct.pack(">2f", *exps)
            out += kernel[:1].encode() + struct.pack(">f", weight)
            return out + struct.pack(">9f", *matrix)
        words = [str(pt)] + ([fmt(e) for e in exps] if exps else []) + [kernel, fmt(weight)]
        return " ".join(words + [fmt(float(x)) for x in matrix])
    return body


def xform_body(pt, matrix, tube=None):
    """A circle, sphere or tube record: centre point, tube fields, matrix."""
    def body(binary, idx):
        if binary:
            out = struct.pack(idx, pt)
            if tube is not None:
                out += struct.pack(">fB", tube[0], 1 if tube[1] else 0)
            return out + struct.pack(">9f", *matrix)
        words = [str(pt)]
        if tube is not None:
            words += [fmt(tube[0]), "closed" if tube[1] else "open"]
        return " ".join(words + [fmt(float(x)) for x in matrix])
    return body


def xform_fixture():
    """A sphere of diag(2) at (1, 0, 0), a circle and two tubes."""
    g = Geo()
    g.points = [(1.0, 0.0, 0.0, 1.0), (0.0, 0.0, 0.0, 1.0), (0.0, 5.0, 0.0, 1.0)]
    g.others = [("Sphere", xform_body(0, [2, 0, 0, 0, 2, 0, 0, 0, 2])),
                ("Circle", xform_body(1, [1, 0, 0, 0, 1, 0, 0, 0, 1])),
                ("Tube", xform_body(2, [0.22, 0, 0, 0, 0, 0.5, 0, -0.22, 0], (0.0625, False))),
                ("Tube", xform_body(1, [1, 0, 0, 0, 1, 0, 0, 0, 1], (0.5, True))),
                ("MetaBall", meta_body(0, [1, 0, 0, 0, 1, 0, 0, 0, 1], "blinn", 1.5)),
                ("MetaSQuad", meta_body(2, [1, 0, 0, 0, 2, 0, 0, 0, 1], "links", -0.5,
                                        (0.0005, 4.0))),
                ("MetaBall", meta_body(1, [1, 0, 0, 0, 1, 0, 0, 0, 1], "zz", 2.0))]
    return g


def tri_body(refs, vvals, vattribs):
    """A triangle fan or strip record: the count, then the vertices."""
    def body(binary, idx):
        if binary:
            out = struct.pack(">i", len(refs))
            for k, pt in enumerate(refs):
                out += struct.pack(idx, pt) + bin_values(vattribs, vvals[k])
            return out
        words = [str(len(refs))]
        for k, pt in enumerate(refs):
            words += [str(pt), text_values(vattribs, vvals[k])]
        return " ".join(words)
    return body


def tri_fixture():
    """A fan and a strip on the same three points, an empty fan."""
    g = Geo()
    g.points = [(0.0, 0.0, 0.0, 1.0), (1.0, 0.0, 0.0, 1.0), (0.0, 1.0, 0.0, 1.0),
                (1.0, 1.0, 0.0, 1.0)]
    g.vertex_attribs = [Attr("vq", "float", 1, [0.0])]
    g.others = [("TriFan", tri_body([0, 1, 2], [[[1.0]], [[2.0]], [[3.0]]], g.vertex_attribs)),
                ("TriStrip", tri_body([0, 1, 2, 3], [[[float(k)]] for k in range(4)],
                                      g.vertex_attribs)),
                ("TriFan", tri_body([], [], g.vertex_attribs))]
    return g


def curve_body(count, closed, order, end, knots, refs):
    """A NURB curve record: vertex count and closed mark, the basis (order,
    end interpolation, the stored knots), then the vertices."""
    def body(binary, idx):
        if binary:
            out = struct.pack(">iB", count, ord("<" if closed else ":"))
            out += struct.pack(">IHH", order, 1 if end else 0, 0)
            out += struct.pack(">%df" % len(knots), *knots)
            for pt in refs:
                out += struct.pack(idx, pt)
            return out
        words = [str(count), "<" if closed else ":", "basis", str(order),
                 "end" if end else "noend"] + [fmt(k) for k in knots] + [str(pt) for pt in refs]
        return " ".join(words)
    return body


def curve_fixture():
    """An open end-interpolated cubic of five points and a closed periodic
    quadratic of four."""
    g = Geo()
    g.points = [(float(i), float(i % 2), 0.0, 1.0 + 0.5 * (i == 2)) for i in range(5)]
    g.others = [("NURBCurve", curve_body(5, False, 4, True, [0.0, 1.0, 2.0], list(range(5)))),
                ("NURBCurve", curve_body(4, True, 3, False, [1.0, 2.0, 3.0, 4.0, 5.0],
                                         [0, 1, 2, 3]))]
    return g


def part_fixture():
    """A particle system of three particles with render settings, and an
    empty one."""
    g = Geo()
    g.points = [(float(i), 0.0, 0.0, 1.0) for i in range(3)]
    g.vertex_attribs = [Attr("age", "float", 1, [0.0])]
    g.others = [("Part", tri_body([2, 0, 1], [[[0.5]], [[1.5]], [[2.5]]], g.vertex_attribs)),
                ("Part", tri_body([], [], g.vertex_attribs))]
    g.prender = [(0, 1, 0.25, 0.033333335, 3, "{ size 0.25 type tube blur on }")]
    return g


def mesh_fixture():
    """An open 3 x 2 quad mesh and a U-wrapped 2 x 2 triangle mesh."""
    g = Geo()
    g.points = [(float(i % 3), float(i // 3), 0.5 * i, 1.0 + (i == 4)) for i in range(6)]
    g.vertex_attribs = [Attr("vq", "float", 1, [0.0])]
    refs = [0, 1, 2, 3, 4, 5]
    g.others = [("Mesh", hull_body(3, 2, False, False, "quad", refs,
                                   [[[0.25 * k]] for k in range(6)], g.vertex_attribs)),
                ("Mesh", hull_body(2, 2, True, False, "tri", [0, 1, 3, 4],
                                   [[[1.0]] for _ in range(4)], g.vertex_attribs))]
    return g

def newell(ps):
    n = [0.0, 0.0, 0.0]
    for k in range(len(ps)):
        a, b = ps[k], ps[(k + 1) % len(ps)]
        n[0] += (a[2] + b[2]) * (b[1] - a[1])
        n[1] += (a[0] + b[0]) * (b[2] - a[2])
        n[2] += (a[1] + b[1]) * (b[0] - a[0])
    l = sum(x * x for x in n) ** 0.5
    return [x / l for x in n]


def groups_fixture():
    g = Geo()
    g.points = [(float(i), float(i % 3), -float(i) / 2, 1.0) for i in range(8)]
    g.points[5] = (5.0, 2.0, -2.5, 0.0)   # a zero weight is raised to 1e-5
    g.point_attribs = [Attr("Cd", "float", 3, [1.0, 1.0, 1.0])]
    g.point_values = [[[i / 8.0, 1.0 - i / 8.0, 0.5]] for i in range(8)]
    g.detail_attribs = [Attr("mat", "index", 1, strings=["steel", "wood"])]
    g.detail_values = [1]
    g.runs = [("Poly", [(True, [0, 1, 2, 3], None, None), (False, [4, 5, 6], None, None)])]
    g.point_groups = [("evens", False, [i % 2 == 0 for i in range(8)], []),
                      ("picked", True, [i in (1, 6, 3) for i in range(8)], [6, 1, 3])]
    return g


def box_fixture():
    g = Geo()
    g.points = [(float(x), float(y), float(z), 1.0)
                for z in (0, 1) for y in (0, 1) for x in (0, 1)]
    # Each face is clockwise seen from outside, so that the Newell normal
    # (which points to -z for a counter-clockwise loop seen from +z) points
    # outwards.
    faces = [[1, 3, 2, 0], [6, 7, 5, 4], [4, 5, 1, 0], [3, 7, 6, 2], [2, 6, 4, 0],
             [5, 7, 3, 1]]
    g.runs = [("Poly", [(True, f, None, None) for f in faces])]
    normals = [newell([g.points[i] for i in f]) for f in faces]
    return g, normals


def bench_geo(n):
    g = Geo()
    side = int(n ** 0.5) + 1
    g.points = [(float(i % side) * 0.5, float(i // side) * 0.25, float(i % 7), 1.0)
                for i in range(n)]
    recs = []
    for i in range(n):
        a = i
        recs.append((True, [a, (a + 1) % n, (a + side + 1) % n, (a + side) % n], None, None))
    # Runs hold at most 65535 records each.
    g.runs = [("Poly", recs[k:k + 65535]) for k in range(0, n, 65535)]
    return g


def f32(x):
    return struct.unpack(">f", struct.pack(">f", x))[0]


def random_geo(seed, n, values):
    rnd = random.Random(seed)
    g = Geo()
    g.points = [(f32(rnd.uniform(-1e3, 1e3)), f32(rnd.uniform(-1, 1)), f32(rnd.gauss(0, 1e-3)),
                 1.0 if rnd.random() < 0.8 else f32(rnd.uniform(0.1, 4)))
                for _ in range(n)]
    if values:
        g.point_attribs = [Attr("Cd", "float", 3, [1.0, 1.0, 1.0]), Attr("id", "int", 1, [-1])]
        g.point_values = [[[f32(rnd.random()) for _ in range(3)], [rnd.randrange(-9, 9)]]
                          for _ in range(n)]
        g.vertex_attribs = [Attr("uv", "float", 2, [0.0, 0.0])]
        g.prim_attribs = [Attr("mat", "index", 1, strings=["a", "b", "c"])]

    def record():
        pts = [rnd.randrange(n) for _ in range(rnd.choice((0, 1, 2, 3, 3, 4, 4, 4, 5, 9)))]
        vv = [[[f32(rnd.random()), f32(rnd.random())]] for _ in pts] if values else None
        pv = [rnd.randrange(3)] if values else None
        return (rnd.random() < 0.7, pts, vv, pv)

    left = rnd.randrange(1, min(2 * n, 3000))
    while left > 0:
        k = min(left, rnd.choice((1, 1, 2, 7, 300)))
        g.runs.append(("Poly", [record() for _ in range(k)]))
        left -= k
    nprims = g.nprims()
    if not values:
        g.others = [("NURBCurve", curve_body(5, False, 4, True, [0.0, 1.0, 2.0],
                                             [rnd.randrange(n) for _ in range(5)])),
                    ("NURBCurve", curve_body(4, True, 3, False, [1.0, 2.0, 3.0, 4.0, 5.0],
                                             [rnd.randrange(n) for _ in range(4)]))]
        nprims += 2
    for name, count, groups in (("pa", n, g.point_groups), ("pb", n, g.point_groups),
                                ("qa", nprims, g.prim_groups)):
        bits = [rnd.random() < 0.3 for _ in range(count)]
        ordered = name != "pa"
        entries = [i for i, b in enumerate(bits) if b]
        rnd.shuffle(entries)
        groups.append((name, ordered, bits, entries))
    return g


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    what, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    if what == "fixtures":
        g = groups_fixture()
        write(os.path.join(out, "groups.kvg"), write_text(g))
        write(os.path.join(out, "groups.bgeo"), write_binary(g))
        write(os.path.join(out, "groups.bkvg"), write_binary(g, True))
        b, normals = box_fixture()
        write(os.path.join(out, "box.kvg"), write_text(b))
        write(os.path.join(out, "box.bgeo"), write_binary(b))
        x = xform_fixture()
        write(os.path.join(out, "xform.kvg"), write_text(x))
        write(os.path.join(out, "xform.bgeo"), write_binary(x))
        t = tri_fixture()
        write(os.path.join(out, "tri.kvg"), write_text(t))
        write(os.path.join(out, "tri.bgeo"), write_binary(t))
        cv = curve_fixture()
        write(os.path.join(out, "curve.kvg"), write_text(cv))
        write(os.path.join(out, "curve.bgeo"), write_binary(cv))
        write(os.path.join(out, "curve.bkvg"), write_binary(cv, True))
        pp = part_fixture()
        write(os.path.join(out, "part.kvg"), write_text(pp))
        write(os.path.join(out, "part.bgeo"), write_binary(pp))
        nb = nurbs_fixture()
        write(os.path.join(out, "nurbs.kvg"), write_text(nb))
        write(os.path.join(out, "nurbs.bgeo"), write_binary(nb))
        write(os.path.join(out, "nurbs.bkvg"), write_binary(nb, True))
        bz = bezier_fixture()
        write(os.path.join(out, "bezier.kvg"), write_text(bz))
        write(os.path.join(out, "bezier.bgeo"), write_binary(bz))
        write(os.path.join(out, "bezier.bkvg"), write_binary(bz, True))
        m = mesh_fixture()
        write(os.path.join(out, "mesh.kvg"), write_text(m))
        write(os.path.join(out, "mesh.bgeo"), write_binary(m))
        nt = nurbs_trimmed_fixture()
        write(os.path.join(out, "nurbs_trimmed.kvg"), write_text(nt))
        write(os.path.join(out, "nurbs_trimmed.bgeo"), write_binary(nt))
        write(os.path.join(out, "nurbs_trimmed.bkvg"), write_binary(nt, True))
        with open(os.path.join(out, "box_normals.txt"), "w") as f:
            for n in normals:
                f.write("normal %r %r %r\n" % tuple(n))
    elif what == "bench":
        n = int(sys.argv[3]) if len(sys.argv) > 3 else 1000000
        g = bench_geo(n)
        write(os.path.join(out, "bench.kvg"), write_text(g))
        write(os.path.join(out, "bench.bgeo"), write_binary(g))
    elif what == "random":
        g = random_geo(int(sys.argv[3]), int(sys.argv[4]), sys.argv[5] == "1")
        write(os.path.join(out, "random.kvg"), write_text(g))
        write(os.path.join(out, "random.bgeo"), write_binary(g))
        write(os.path.join(out, "random.bkvg"), write_binary(g, True))
    elif what == "seeds":
        g = groups_fixture()
        b, _ = box_fixture()
        for name, data in (("groups_text", write_text(g)), ("groups_bin", write_binary(g)),
                           ("groups_scr", write_binary(g, True)), ("box_text", write_text(b)),
                           ("box_bin", write_binary(b)),
                           ("mesh_text", write_text(mesh_fixture())),
                           ("nurbs_text", write_text(nurbs_fixture())),
                           ("nurbs_bin", write_binary(nurbs_fixture())),
                           ("nurbs_scr", write_binary(nurbs_fixture(), True)),
                           ("mesh_bin", write_binary(mesh_fixture())),
                           ("xform_text", write_text(xform_fixture())),
                           ("xform_bin", write_binary(xform_fixture())),
                           ("tri_text", write_text(tri_fixture())),
                           ("tri_bin", write_binary(tri_fixture())),
                           ("curve_text", write_text(curve_fixture())),
                           ("curve_bin", write_binary(curve_fixture())),
                           ("curve_scr", write_binary(curve_fixture(), True)),
                           ("bezmesh_text", write_text(bezier_fixture())),
                           ("bezmesh_bin", write_binary(bezier_fixture())),
                           ("bezmesh_scr", write_binary(bezier_fixture(), True)),
                           ("part_text", write_text(part_fixture())),
                           ("part_bin", write_binary(part_fixture())),
                           ("nurbs_trimmed_text", write_text(nurbs_trimmed_fixture())),
                           ("nurbs_trimmed_bin", write_binary(nurbs_trimmed_fixture())),
                           ("nurbs_trimmed_scr", write_binary(nurbs_trimmed_fixture(), True))):
            write(os.path.join(out, name), data)
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
