"""The loop of the reference scripts that read one JSON case per line.

run(check) reads the file named by the first argument; check(case) answers
None when the case holds, else a text saying what is off (printed with the
case's "what"). Exits 1 when a case is off or when there was none.
"""
import json
import sys


def run(check):
    bad = count = 0
    with open(sys.argv[1]) as f:
        for line in f:
            if not line.strip():
                continue
            case = json.loads(line)
            count += 1
            msg = check(case)
            if msg:
                print(case.get("what", case.get("kind")), msg)
                bad += 1
    print("%d cases, %d bad" % (count, bad))
    sys.exit(1 if bad or count == 0 else 0)
