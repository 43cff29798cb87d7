#!/usr/bin/python3
# The colour a gallery synth's animated texture has at each frame, worked
# out with numpy from the synth's own expressions (independently of the
# program):
#
#   texture_model.py phong FIRST LAST
#       the phong synth's colour COP: red 0.5 + 0.5 sin(12 F degrees),
#       green and blue 1, stored in 8 bits; prints the least and the
#       greatest red of the frames FIRST to LAST and the red of each
#       frame, one a line, as "frame red".
import sys

import numpy as np


def phong_red(frames):
    red = 0.5 + 0.5 * np.sin(np.radians(12.0 * frames))
    return np.floor(np.clip(red, 0.0, 1.0) * 255.0 + 0.5) / 255.0


def main():
    if len(sys.argv) != 4 or sys.argv[1] != "phong":
        raise SystemExit("usage: texture_model.py phong FIRST LAST")
    frames = np.arange(int(sys.argv[2]), int(sys.argv[3]) + 1, dtype=float)
    red = phong_red(frames)
    print("%.4f %.4f" % (red.min(), red.max()))
    for f, r in zip(frames, red):
        print("%d %.4f" % (f, r))


if __name__ == "__main__":
    main()
