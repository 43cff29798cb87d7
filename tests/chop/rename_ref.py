#!/usr/bin/python3
"""Checks Rename's substitution against an independent oracle.

Input lines: "name from to result", tab-separated (result "-" when the channel kept its
name). A channel is renamed when fnmatch.fnmatchcase accepts its name for
the From word; the new name replaces, left to right, each "*" or "*(n)" of
the To word by the text regex group n of the From word's "*" groups
matched, and each "?" or "?(n)" by the n-th character its "?" matched;
each kind counts on from n + 1 on its own and stays at its last capture. Exits 1 on the first difference.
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
    kinds = [x for x in frm if x in "*?"]
    caps = {"*": [m.group(i + 1) for i, c in enumerate(kinds) if c == "*"],
            "?": [m.group(i + 1) for i, c in enumerate(kinds) if c == "?"]}
    # One counter for the "*" captures and one for the "?" captures.
    count = {"*": 0, "?": 0}
    out, i = "", 0
    while i < len(to):
        c = to[i]
        i += 1
        if c not in "*?":
            out += c
            continue
        if i < len(to) and to[i] == "(":
            j = to.index(")", i)
            count[c] = int(to[i + 1:j])
            i = j + 1
        got, k = caps[c], count[c]
        if 0 <= k < len(got):
            out += got[k]
            count[c] = min(k + 1, len(got) - 1)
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
