#!/usr/bin/python3
"""Checks the channels a Delete node kept against fnmatch.fnmatchcase.

Usage: delete_ref.py FILE. Each line: "MODE|PATTERNS|NAMES|KEPT", MODE
"scoped" (selected channels go) or "nonscoped" (only they stay), names
separated by blanks. A channel is selected by the pattern words (split at
commas and blanks) taken in turn: a word selects it when the whole name
matches, a word starting with "^" unselects it when the name matches the
rest. Exits 1 on the first line whose kept channels differ.
"""
import re
import sys
from fnmatch import fnmatchcase


def selected(name, patterns):
    result = False
    for word in re.split(r"[, ]+", patterns.strip()):
        if not word:
            continue
        if word.startswith("^"):
            if fnmatchcase(name, word[1:]):
                result = False
        elif fnmatchcase(name, word):
            result = True
    return result


def main(path):
    for line in open(path):
        if not line.strip():
            continue
        mode, patterns, names, kept = line.rstrip("\n").split("|")
        names = names.split()
        want = [n for n in names if selected(n, patterns) == (mode == "nonscoped")]
        if want != kept.split():
            print(f"{patterns!r} on {names}: kept {kept.split()}, expected {want}")
            sys.exit(1)


if __name__ == "__main__":
    main(sys.argv[1])
