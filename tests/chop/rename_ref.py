#!/usr/bin/python3
"""Checks Rename's substitution against an independent oracle.

Input lines: "name from to result", tab-separated (result "-" when the channel kept its
name). A channel is renamed when fnmatch.fnmatchcase accepts its name for
the From word; the new name replaces, left to right, each "*" or "*(n)" of
the To word by the text regex group n of the From word (each "*" a group
of its own, "?" one character) matched, counting on from n + 1 and staying
at the last group. Exits 1 on the first difference.
"""
import fnmatch
import re
import sys


def expected(name, frm, to):
    if not fnmatch.fnmatchcase(name, frm):
        return None
    if "*" not in to and "?" not in to:
        return to
    rx = "".join("(.*)" if c == "*" else "(.)" if c == "?" else re.escape(c) for c in frm)
    m = re.fullmatch(rx, name)
    stars = [m.group(i + 1) for i, c in enumerate(x for x in frm if x in "*?") if c == "*"]
    out, s, i = "", 0, 0
    while i < len(to):
        c = to[i]
        i += 1
        if c != "*":
            out += c
            continue
        if i < len(to) and to[i] == "(":
            j = to.index(")", i)
            s = int(to[i + 1:j])
            i = j + 1
        if 0 <= s < len(stars):
            out += stars[s]
            s = min(s + 1, len(stars) - 1)
    return out


def main():
    for line in open(sys.argv[1]):
        name, frm, to, got = line.rstrip("\n").split("\t")
        want = expected(name, frm, to)
        want = "-" if want is None else want
        if want != got:
            print("mismatch", name, frm, to, "got", got, "want", want)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
