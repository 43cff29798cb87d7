# The palette file of the palette tests, written from the record rules with
# Python: the count, then the entries from the highest index down; floats
# as '%g' of the single-precision number. Prints what UI_ValuePaletteTest
# holds.
import struct


def g(v):
    return "%g" % struct.unpack("<f", struct.pack("<f", v))[0]


entries = [("f", 0.5), ('"', "red"), ("I", [1, 2, 3])]
out = "%d\n" % len(entries)
for kind, v in reversed(entries):
    if kind == "f":
        out += "f" + g(v) + "\n"
    elif kind == '"':
        out += '"' + v + "\n"
    else:
        out += "I%d" % len(v) + "".join(" %d" % x for x in v) + "\n"
print(repr(out))
for v in [0.5, 0.1, 1e8, 123456789.0, 1.5e-7, -3.25, 100000.0, 1e6, 0.0001]:
    print(repr(v), repr("f" + g(v) + "\n"))
