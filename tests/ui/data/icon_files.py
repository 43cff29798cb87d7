# Writes the icon test files with Python's struct ('<i' count, '<h' code,
# '<f' arguments), independently of the C++ reader:
#   icon_files.py <folder>
# BINICON files (one per case), and icon libraries (an index and a data
# file per case, in a folder of the case's name).
import os
import struct
import sys

COLOR, MOVE, DRAW, PMV, PDR, BCLOS = 8, 15, 9, 18, 17, 2


def cmd(code, *args):
    return struct.pack("<h", code) + b"".join(struct.pack("<f", a) for a in args)


def binicon(count, body):
    return b"BINICON\n" + struct.pack("<i", count) + body


triangle = binicon(4, cmd(PMV, 10, 10) + cmd(PDR, 90, 10) + cmd(PDR, 50, 90)
                   + cmd(BCLOS, -10001))
files = {
    # color -9, an unknown code 25, move, draw
    "skip25.bicon": binicon(4, cmd(COLOR, -9) + struct.pack("<h", 25)
                            + cmd(MOVE, 1, 2) + cmd(DRAW, 3, 4)),
    # the third command cut inside its arguments
    "cut.bicon": binicon(3, cmd(COLOR, -9) + cmd(MOVE, 5, 6)
                         + struct.pack("<h", DRAW) + struct.pack("<f", 7)),
    # a count far beyond the bytes that follow
    "hugecount.bicon": binicon(0x7fffffff, cmd(COLOR, 3)),
    "zerocount.bicon": binicon(0, cmd(COLOR, 3)),
    "negativecode.bicon": binicon(2, struct.pack("<h", -1) + cmd(MOVE, 8, 9)),
    "triangle.bicon": triangle,
    # what saveBinary must write for the text icon of the round trip test
    "roundtrip.expected": binicon(3, cmd(COLOR, -10000) + cmd(MOVE, 1.5, 2)
                                  + cmd(14)),
}
out = sys.argv[1]
for name, data in files.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)

a = binicon(1, cmd(COLOR, 2))
b = binicon(2, cmd(MOVE, 1, 1) + cmd(DRAW, 2, 2))
square = binicon(6, cmd(COLOR, -34) + cmd(PMV, 0, 0) + cmd(PDR, 101, 0)
                 + cmd(PDR, 101, 101) + cmd(PDR, 0, 101) + cmd(16))
red = binicon(6, cmd(COLOR, -17) + cmd(PMV, 0, 0) + cmd(PDR, 101, 0)
              + cmd(PDR, 101, 101) + cmd(PDR, 0, 101) + cmd(16))
libraries = {
    "square": ("sq.bicon %d\n" % len(square), square),
    # a green and a red full square, for the two states of a toggle
    "toggle": ("green.bicon %d\nred.bicon %d\n" % (len(square), len(red)),
               square + red),
    "good": ("a.bicon %d\nb.bicon %d\n" % (len(a), len(b)), a + b),
    "empty": ("", a + b),
    "zerosizes": ("a.bicon 0\nb.bicon 0\n", a + b),
    # b's offset would be past the data: the index ends before it
    "pastdata": ("a.bicon %d\nb.bicon %d\n" % (len(a), 100000), a + b),
    "negative": ("a.bicon %d\nb.bicon -5\n" % len(a), a + b),
    "overflow": ("a.bicon %d\nb.bicon 99999999999999999999\n" % len(a), a + b),
    # a name listed twice: the later entry (b's data) replaces the earlier
    "repeated": ("a.bicon %d\na.bicon %d\n" % (len(a), len(b)), a + b),
}
for name, (index, data) in libraries.items():
    d = os.path.join(out, name)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "Icons.index"), "w") as f:
        f.write(index)
    with open(os.path.join(d, "Icons.data"), "wb") as f:
        f.write(data)
