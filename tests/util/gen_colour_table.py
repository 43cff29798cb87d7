#!/usr/bin/python3
"""Writes data/config/Kelvo.ini from the X11 colour database.

Each entry becomes "name r g b " (one space between fields, one before the
line end). Names of several words are written run together, so "ghost white"
gives "ghostwhite"; the capitalised spelling is in the database already.
"DebianRed", which the distribution adds to its copy of the database, is left
out. The database's SGI additions (tests/util/sgi_colours.txt, already in the
table's form) follow it, then four colours of our own.
"""
import sys

src = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/X11/rgb.txt"
dst = sys.argv[2] if len(sys.argv) > 2 else "data/config/Kelvo.ini"
sgi = sys.argv[3] if len(sys.argv) > 3 else "tests/util/sgi_colours.txt"

lines = []
with open(src, encoding="latin-1") as f:
    for raw in f:
        if raw.startswith("!") or not raw.strip():
            continue
        parts = raw.split()
        r, g, b = (int(x) for x in parts[:3])
        name = "".join(parts[3:])
        if name == "DebianRed":
            continue
        lines.append("%s %d %d %d " % (name, r, g, b))

with open(sgi, encoding="ascii") as f:
    lines += [raw.rstrip("\n") for raw in f if raw.strip()]

lines += ["Indigo 75 0 130 ", "Indigo2 33 136 104 ", "Crimson 220 20 60 ",
          "inputblue 60 60 160 "]

with open(dst, "w", newline="\n") as f:
    f.write("\n".join(lines) + "\n")
