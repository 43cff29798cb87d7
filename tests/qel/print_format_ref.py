#!/usr/bin/python3
"""Independent reference for the printing ops' formatter.

Written from the formatter's description alone. Each input line holds the
format in hex, then the values, each as TYPE:DATA (i:int, f:float words
joined by ",", s:hex text; v, v4, m3 and m: a vector, vector4, matrix3 or
matrix of floats). For each line the expected text is printed in hex.

The choices this system makes where the description leaves them open: an
integer under the fixed conversion prints in decimal; a format that ends
right after "%", a width or "*" ends there; a conversion with no value left
prints nothing.
"""
import sys

COMPONENTS = {"f": 1, "v": 3, "v4": 4, "m3": 9, "m": 16}


def width_used(w):
    return 0 if w is None or w <= 0 else min(w, 500)


def number(conv, w, v, is_int):
    w = width_used(w)
    if is_int:
        if conv == "x":
            return "%*x" % (w, v & 0xFFFFFFFF)
        return "%*d" % (w, v)
    return ("%*f" if conv == "f" else "%*g") % (w, v)


def convert(conv, w, value):
    kind, data = value
    if kind == "i":
        return number(conv, w, data, True)
    if kind == "s":
        pad = w - len(data) if w is not None and w > len(data) else 0
        return " " * pad + data
    count = COMPONENTS[kind]
    if kind == "f":
        return number(conv, w, data[0], False)
    row = 3 if kind == "m3" else 4
    out = "{"
    for k in range(count):
        if k:
            out += " " if k % row == 0 else ","
        out += number(conv, w, data[k], False)
    return out + "}"


def format_text(fmt, values):
    n = len(values)
    out = ""
    a = 0
    i = 0
    while i < len(fmt):
        c = fmt[i]
        i += 1
        if c != "%":
            out += c
            continue
        advance = a < n - 1
        width = None
        conv = None
        ended = True
        while i < len(fmt):
            c = fmt[i]
            i += 1
            if c == "*":
                if a < n:
                    kind, data = values[a]
                    if kind == "f":
                        width = int(data[0])  # toward zero
                    elif kind == "i":
                        width = data
                a += 1
                continue
            if c.isdigit():
                d = int(c)
                width = d if width is None or width < 0 else width * 10 + d
                continue
            ended = False
            if c in "CDGPScdgps":
                conv = "g"
            elif c in "Ff":
                conv = "f"
            elif c in "Xx":
                conv = "x"
            else:
                out += c
            break
        if ended:
            break
        if conv:
            if a < n:
                out += convert(conv, width, values[a])
            if advance:
                a += 1
    return out


def parse(word):
    kind, data = word.split(":", 1)
    if kind == "i":
        return (kind, int(data))
    if kind == "s":
        return (kind, bytes.fromhex(data).decode("latin-1"))
    return (kind, [float(x) for x in data.split(",")])


def main():
    for line in open(sys.argv[1]):
        words = line.split()
        if not words:
            continue
        fmt = bytes.fromhex(words[0][1:]).decode("latin-1")
        values = [parse(w) for w in words[1:]]
        print(format_text(fmt, values).encode("latin-1").hex() or "-")


if __name__ == "__main__":
    main()
