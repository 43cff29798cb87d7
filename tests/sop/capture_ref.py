#!/usr/bin/python3
"""Reference capture weights and deformed positions, transcribed from the
description of the capture region, capture and deform operators with numpy
and scipy (row vectors: a point maps as p @ M, translation in the last row).

Input lines (whitespace separated):
  obj NAME PARENT TX TY TZ RZCAPT RZNOW     (PARENT "-" for none; rotation
                                             about Z in degrees at the
                                             capture and now)
  region OBJ ORIENT CX CY CZ TH BH TCX TCY TCZ BCX BCY BCZ WMAX WMIN R G B
  pt X Y Z                                  (positions at the capture)
  override POINT REGION WEIGHT              (sets a weight after the capture)
  nrm X Y Z                                 (the normal of the next point
                                             in order, optional)
  regionnow INDEX ...                       (the fields of "region" after
                                             OBJ ORIENT: region INDEX as it
                                             stands now)
Output lines:
  w POINT REGION WEIGHT     the point's pairs in stored order
  cd POINT R G B            colour by capture region
  p POINT X Y Z             the point deformed to "now"
  n POINT X Y Z             its normal deformed (with "nrm" input)
"""
import sys

import numpy as np
from scipy.spatial.transform import Rotation

EPS = 1e-5


def homog(rot3, trans):
    m = np.eye(4)
    m[:3, :3] = rot3
    m[3, :3] = trans
    return m


def object_local(tx, ty, tz, rz):
    # Scale, rotate, translate; a rotation as a row-vector matrix is the
    # transpose of scipy's column-vector one.
    r = Rotation.from_euler("z", rz, degrees=True).as_matrix().T
    return homog(r, [tx, ty, tz])


def world(objs, name, which):
    m = np.eye(4)
    while name != "-":
        o = objs[name]
        m = m @ object_local(o["t"][0], o["t"][1], o["t"][2], o[which])
        name = o["parent"]
    return m


def region_xform(reg):
    """The unit tube (y from -0.5 to 0.5, radius 1) placed by the region."""
    orient = reg["orient"]
    cx, cy, cz = reg["c"]
    th, bh = reg["th"], reg["bh"]
    along = {0: 0, 1: 1, 2: 2}[orient]
    r1 = {0: 1, 1: 0, 2: 0}[orient]
    r2 = {0: 2, 1: 2, 2: 1}[orient]
    b1 = max(reg["bcap"][r1], 1e-5)
    b2 = max(reg["bcap"][r2], 1e-5)
    h = max(th + bh, 1e-5)
    if orient == 2:
        turn = Rotation.from_euler("x", 90, degrees=True).as_matrix().T
        scale = np.diag([b1, b2, h])
        trans = [cx, cy, cz + (th - bh) / 2]
    elif orient == 1:
        turn = np.eye(3)
        scale = np.diag([b1, h, b2])
        trans = [cx, cy + (th - bh) / 2, cz]
    else:
        turn = Rotation.from_euler("z", 90, degrees=True).as_matrix().T
        scale = np.diag([h, b1, b2])
        trans = [cx + (bh - th) / 2, cy, cz]
    capt = [reg["bcap"][along] / h, reg["tcap"][along] / h,
            reg["tcap"][r1] / b1, reg["tcap"][r2] / b2,
            reg["w"][0], reg["w"][1]]
    return homog(turn @ scale, trans), capt


def tube_weight(p, c):
    x, y, z = p
    small = lambda v: -EPS < v < EPS
    if y + 0.5 < -EPS:
        if small(c[0]):
            return 0.0
        d = x * x + ((y + 0.5) / c[0]) ** 2 + z * z
    elif y - 0.5 > EPS:
        if small(c[2]) or small(c[3]) or small(c[1]):
            return 0.0
        d = (x / c[2]) ** 2 + ((y - 0.5) / c[1]) ** 2 + (z / c[3]) ** 2
    else:
        s = y + 0.5
        d = (x / (1 - (1 - c[2]) * s)) ** 2 + (z / (1 - (1 - c[3]) * s)) ** 2
    if d - 1 < -EPS:
        return c[5] + (c[4] - c[5]) * (1 - d)
    return 0.0


def main():
    objs, regions, pts, overrides, later, normals = {}, [], [], [], {}, []
    for line in open(sys.argv[1]):
        f = line.split()
        if not f:
            continue
        if f[0] == "obj":
            objs[f[1]] = {"parent": f[2], "t": [float(v) for v in f[3:6]],
                          "capt": float(f[6]), "now": float(f[7])}
        elif f[0] == "region":
            v = [float(x) for x in f[3:]]
            regions.append({"obj": f[1], "orient": int(f[2]), "c": v[0:3],
                            "th": v[3], "bh": v[4], "tcap": v[5:8],
                            "bcap": v[8:11], "w": v[11:13], "cd": v[13:16]})
        elif f[0] == "pt":
            pts.append([float(x) for x in f[1:4]])
        elif f[0] == "regionnow":
            v = [float(x) for x in f[2:]]
            later[int(f[1])] = {"c": v[0:3], "th": v[3], "bh": v[4],
                                "tcap": v[5:8], "bcap": v[8:11], "w": v[11:13]}
        elif f[0] == "nrm":
            normals.append([float(x) for x in f[1:4]])
        elif f[0] == "override":
            overrides.append((int(f[1]), int(f[2]), float(f[3])))

    inv_capt, now, capts, ratios = [], [], [], []
    for r, reg in enumerate(regions):
        t, capt = region_xform(reg)
        inv_capt.append(np.linalg.inv(t @ world(objs, reg["obj"], "capt")))
        cur = dict(reg)
        cur.update(later.get(r, {}))
        t_now, capt_now = region_xform(cur)
        now.append(t_now @ world(objs, reg["obj"], "now"))
        capts.append(capt)
        ratios.append([1.0 if -EPS < capt[k] < EPS else capt_now[k] / capt[k]
                       for k in range(4)])

    rows = {}
    def set_weight(i, r, w):
        row = rows.setdefault(i, [])
        for k, (rr, _) in enumerate(row):
            if rr == r:
                row[k] = (r, w)
                return
        row.append((r, w))

    for i, p in enumerate(pts):
        ph = np.array([p[0], p[1], p[2], 1.0])
        for r in reversed(range(len(regions))):
            local = ph @ inv_capt[r]
            w = tube_weight(local[:3] / local[3], capts[r])
            if not -EPS < w < EPS:
                set_weight(i, r, w)
    for i, r, w in overrides:
        if i < len(pts):
            set_weight(i, r, w)

    out = []
    for i, p in enumerate(pts):
        row = rows.get(i, [])
        for r, w in row:
            out.append("w %d %d %.9g" % (i, r, w))
        if row:
            cd = sum(np.array(regions[r]["cd"]) * w for r, w in row) / len(row)
        else:
            cd = np.array([1.0, 0.0, 0.0])
        out.append("cd %d %.9g %.9g %.9g" % (i, cd[0], cd[1], cd[2]))
        ph = np.array([p[0], p[1], p[2], 1.0])
        acc, wsum, used = np.zeros(3), 0.0, 0
        nacc = np.zeros(3)
        for r, w in row:
            if -EPS < w < EPS:
                continue
            m = inv_capt[r]
            rt = ratios[r]
            if any(not abs(x - 1) < EPS for x in rt):
                # The region stretches: scale in its capture frame by
                # the point's height there.
                y = (ph @ inv_capt[r])[1]
                sy = rt[1] if y > 0.5 + EPS else rt[0] if y < -0.5 - EPS else 1.0
                s = np.diag([1 - (1 - rt[2]) * (y + 0.5), sy,
                             1 - (1 - rt[3]) * (y + 0.5), 1.0])
                m = m @ s
            q = ph @ m @ now[r]
            if normals:
                full = (m @ now[r])[:3, :3]
                nacc += w * (np.array(normals[i]) @ np.linalg.inv(full).T)
            acc += w * q[:3]
            wsum += w
            used += 1
        moved = used and not -EPS < wsum < EPS
        q = acc / wsum if moved else np.array(p)
        out.append("p %d %.9g %.9g %.9g" % (i, q[0], q[1], q[2]))
        if normals:
            n = nacc / wsum if moved else np.array(normals[i])
            out.append("n %d %.9g %.9g %.9g" % (i, n[0], n[1], n[2]))
    print("\n".join(out))


if __name__ == "__main__":
    main()
