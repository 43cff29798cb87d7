#!/usr/bin/python3
"""Writes data/config/Kelvo.ini from the X11 colour database.

Each entry becomes "name r g b " (one space between fields, one before the
line end). Names of several words are written run together, so "ghost white"
gives "ghostwhite"; the capitalised spelling is in the database already. Four
colours of our own follow the database.
"""
import sys

src = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/X11/rgb.txt"
dst = sys.argv[2] if len(sys.argv) > 2 else "data/config/Kelvo.ini"

lines = []
with open(src, encoding="latin-1") as f:
    for raw in f:
        if raw.startswith("!") or not raw.strip():
            continue
        parts = raw.split()
        r, g, b = (int(x) for x in parts[:3])
        name = "".join(parts[3:])
        lines.append("%s %d %d %d " % (name, r, g, b))

lines += ["Indigo 75 0 130 ", "Indigo2 33 136 104 ", "Crimson 220 20 60 ",
          "inputblue 60 60 160 "]

with open(dst, "w", newline="\n") as f:
    f.write("\n".join(lines) + "\n")
