#!/usr/bin/python3
# Packs the program's text icons (data/icons/*.icon) into the icon library:
# every icon is turned into the binary BINICON form and the results are
# written back to back into "Icons.data", with "Icons.index" listing each
# icon's name (".bicon") and byte size in the same order.
#
#   pack_icons.py <folder of .icon files> <output folder>
#
# The binary form: "BINICON\n", int32 command count, then per command an
# int16 code (the command's place in the sorted table) and its float32
# arguments, all little-endian.
import os
import re
import struct
import sys

# name: (argument count, 1-based place of a colour argument or 0)
COMMANDS = {
    "arc": (5, 0), "arcf": (5, 0), "bclos": (1, 1), "bgnclosedline": (0, 0),
    "bgnline": (0, 0), "bgnoutlinepolygon": (0, 0), "bgnpoint": (0, 0),
    "bgnpolygon": (0, 0), "color": (1, 1), "draw": (2, 0),
    "endclosedline": (0, 0), "endline": (0, 0), "endoutlinepolygon": (1, 1),
    "endpoint": (0, 0), "endpolygon": (0, 0), "move": (2, 0), "pclos": (0, 0),
    "pdr": (2, 0), "pmv": (2, 0), "print": (0, 0), "vertex": (2, 0),
}
CODES = {name: i for i, name in enumerate(sorted(COMMANDS))}
NAMED = {"iconcolor": -10000.0, "outlinecolor": -10001.0,
         "shadowcolor": -10002.0}


def parse_text(text, name):
    commands = []
    for number, line in enumerate(text.split("\n"), 1):
        words = [w for w in re.split(r"[\r\n\t ;(,)]+", line) if w]
        if not words or words[0].startswith("#"):
            continue
        if words[0] not in COMMANDS:
            raise SystemExit("%s (line %d): Unrecognized keyword %s"
                             % (name, number, words[0]))
        count, colour = COMMANDS[words[0]]
        args = []
        for k, w in enumerate(words[1:1 + count], 1):
            args.append(NAMED[w] if k == colour and w in NAMED else float(w))
        if len(args) < count:
            raise SystemExit("%s (line %d): Wrong number of arguments for %s"
                             % (name, number, words[0]))
        commands.append((CODES[words[0]], args))
    return commands


def binicon(commands):
    out = b"BINICON\n" + struct.pack("<i", len(commands))
    for code, args in commands:
        out += struct.pack("<h", code)
        for a in args:
            out += struct.pack("<f", a)
    return out


def main():
    src, dst = sys.argv[1], sys.argv[2]
    names = sorted(f for f in os.listdir(src) if f.endswith(".icon"))
    index, data = "", b""
    for f in names:
        with open(os.path.join(src, f)) as fh:
            blob = binicon(parse_text(fh.read(), f))
        index += "%s %d\n" % (f[:-len(".icon")] + ".bicon", len(blob))
        data += blob
    with open(os.path.join(dst, "Icons.index"), "w") as fh:
        fh.write(index)
    with open(os.path.join(dst, "Icons.data"), "wb") as fh:
        fh.write(data)


if __name__ == "__main__":
    main()
