#!/usr/bin/python3
"""References of the image tracer's tests, from independent tools.

  trace_ref.py fixture NAME OUT
      Draws the named fixture with ImageMagick (white shapes on black, no
      antialiasing), writes it as "W H\\n" followed by the grey bytes, row 0
      first, to OUT, and prints "potrace OUTLINES HOLES" (potrace's GeoJSON:
      a polygon per outline, its further rings are holes) and "opencv
      OUTLINES HOLES" (findContours with the two-level hierarchy).
  trace_ref.py crossings RAW THRESHOLD
      Prints the points where scikit-image's find_contours crosses the
      threshold, one "x y" line per distinct point, x the column and y the
      row measured from the pixels' lower left corner (pixel centres at
      +0.5). The border pixels first take the value of pixel (0, 0), as the
      tracer makes them.
"""
import json
import subprocess
import sys

import numpy as np

FIXTURES = {
    # A square with a square hole, a disc and a ring.
    "shapes": (80, 60, ["-fill", "white", "-draw", "rectangle 5,5 30,30",
                        "-fill", "black", "-draw", "rectangle 12,12 20,20",
                        "-fill", "white", "-draw", "circle 55,18 62,18",
                        "-fill", "none", "-stroke", "white",
                        "-strokewidth", "3", "-draw", "circle 55,44 62,44"]),
    # A square with a hole holding an island, and two separate bars.
    "nested": (64, 64, ["-fill", "white", "-draw", "rectangle 4,4 40,40",
                        "-fill", "black", "-draw", "rectangle 10,10 34,34",
                        "-fill", "white", "-draw", "rectangle 18,18 26,26",
                        "-fill", "white", "-draw", "rectangle 48,4 54,58",
                        "-fill", "white", "-draw", "rectangle 58,10 61,20"]),
}


def fixture(name, out):
    w, h, draw = FIXTURES[name]
    cmd = (["convert", "-size", "%dx%d" % (w, h), "xc:black", "+antialias"]
           + draw + ["-depth", "8", "gray:-"])
    data = subprocess.run(cmd, check=True, capture_output=True).stdout
    img = np.frombuffer(data, dtype=np.uint8).reshape(h, w)
    with open(out, "wb") as f:
        f.write(b"%d %d\n" % (w, h))
        f.write(img.tobytes())

    # potrace traces dark pixels: the image inverted, no speckle removal.
    pgm = b"P5 %d %d 255\n" % (w, h) + (255 - img).tobytes()
    geo = subprocess.run(["potrace", "-b", "geojson", "-t", "0", "-o", "-"],
                         input=pgm, check=True, capture_output=True).stdout
    features = json.loads(geo)["features"]
    outlines = len(features)
    holes = sum(len(f["geometry"]["coordinates"]) - 1 for f in features)
    print("potrace", outlines, holes)

    import cv2
    binary = (img >= 128).astype(np.uint8)
    found = cv2.findContours(binary, cv2.RETR_CCOMP, cv2.CHAIN_APPROX_NONE)
    contours, hierarchy = found[-2], found[-1]
    parents = hierarchy[0][:, 3] if hierarchy is not None else []
    print("opencv", int(sum(1 for p in parents if p < 0)),
          int(sum(1 for p in parents if p >= 0)))


def crossings(raw, threshold):
    from skimage import measure
    with open(raw, "rb") as f:
        head = f.readline().split()
        w, h = int(head[0]), int(head[1])
        img = np.frombuffer(f.read(w * h), dtype=np.uint8).reshape(h, w)
    a = img.astype(float).copy()
    edge = a[0, 0]
    a[0, :] = a[-1, :] = edge
    a[:, 0] = a[:, -1] = edge
    if np.any(a == threshold):
        sys.exit("a pixel equals the threshold: the crossing is ambiguous")
    seen = set()
    for c in measure.find_contours(a, threshold):
        for r, col in c:
            key = (round(col + 0.5, 4), round(r + 0.5, 4))
            if key not in seen:
                seen.add(key)
                print("%.6f %.6f" % key)


if __name__ == "__main__":
    if sys.argv[1] == "fixture":
        fixture(sys.argv[2], sys.argv[3])
    else:
        crossings(sys.argv[2], float(sys.argv[3]))
