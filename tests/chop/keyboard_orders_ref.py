#!/usr/bin/python3
"""Independent reference of the Keyboard operator's channel names.

Reads a JSON list of cases: each gives the key order ("qwerty",
"alphabetic" or "1qaz"), the first key (a key-menu label such as "1", "m"
or "Keypad 9"), the number of keys and the channel names the operator
made ("got"). The names are worked out here from the keyboard as it is
laid out (rows left to right, columns top to bottom, then the keypad),
written from the layout rather than from the operator's tables. Exit
status 1 with a message on the first mismatch."""
import json
import sys

DIGITS = "0123456789"
LETTERS = "abcdefghijklmnopqrstuvwxyz"


def short_name(key):
    """The key's channel-name part for a key label."""
    if key is None:
        return "invalid"
    if key.startswith("Keypad "):
        rest = key[len("Keypad "):]
        return "pperiod" if rest == "Period" else "p" + rest
    return {",": "comma", ".": "period"}.get(key, key.lower())


# The keys in code order (code 1 is "0"): digits, letters, comma, full
# stop, the keypad digits and the keypad full stop.
CODES = ([d for d in DIGITS] + [c.upper() for c in LETTERS] + [",", "."] +
         ["Keypad " + d for d in DIGITS] + ["Keypad Period"])

ROWS = (list("1234567890") + list("QWERTYUIOP") + list("ASDFGHJKL") +
        list("ZXCVBNM") + [",", ".", "Keypad 0", "Keypad Period"] +
        ["Keypad %d" % d for d in range(1, 10)])

# Columns top to bottom, left to right; the ninth ends with the full
# stop, the tenth has only 0 and P; then the keypad by its columns.
COLUMNS = (list("1QAZ2WSX3EDC4RFV5TGB6YHN7UJM8IK,9OL.0P") +
           ["Keypad 7", "Keypad 4", "Keypad 1", "Keypad 0",
            "Keypad 8", "Keypad 5", "Keypad 2",
            "Keypad 9", "Keypad 6", "Keypad 3", "Keypad Period"])


def keys(order, first, n):
    n = min(n, 50)
    if order == "alphabetic":
        start = CODES.index(first)
        return [CODES[start + i] if start + i < len(CODES) else None
                for i in range(n)]
    table = ROWS if order == "qwerty" else COLUMNS
    start = table.index(first) if first in table else -1
    return [table[start + i] if 0 <= start + i < len(table) else None
            for i in range(n)]


def main():
    assert len(ROWS) == 49 and len(set(ROWS)) == 49
    assert len(COLUMNS) == 49 and len(set(COLUMNS)) == 49
    cases = json.load(open(sys.argv[1]))
    for case in cases:
        want = []
        for k in keys(case["order"], case["first"], case["n"]):
            # Track names of a clip are unique: a name taken already gets
            # the first free number after it.
            name, n = "k" + short_name(k), 1
            base = name
            while name in want:
                name = base + str(n)
                n += 1
            want.append(name)
        if case["got"] != want:
            sys.exit(f"{case['what']}: got {case['got']} want {want}")
    print(f"{len(cases)} cases match")


main()
