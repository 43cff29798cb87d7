#!/usr/bin/python3
"""Fails when module code breaks a house rule that a text search can see.

    check_house_rules.py SOURCE_DIR

Reads the .cpp and .h files of the module folders (tests, fuzz targets and
benchmarks lie outside them) with comments and strings left out, and lists
each line that breaks one of the rules below; exits with 1 when there is
any.

threads    The modules run their threads through the thread class
           (util/UT_Thread.h: UT_SystemThread, UT_ThreadSet, UTbeginThread,
           UTgetThreadId), which starts its workers with the priority asked
           for, ends them cooperatively, waits for them when it goes and
           tells when no thread could be made. Only the platform layer
           (sys/, below the thread class) and the thread class's own files
           name std::thread, std::jthread, std::async or pthread_create.
severity   A severity read from an error manager (getSeverity(),
           severity(), UTgetErrorSeverity()) is compared with the names of
           UT_ErrorSeverity (UT_SEVERITY_ERROR, ...), never with a bare
           number.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from count_house import module_files, strip_code  # noqa: E402

THREAD_FILES = ("util/UT_Thread.h", "util/UT_Thread.cpp")
COMPARISON = r"(?:==|!=|<=|>=|<|>)"
SEVERITY_CALL = r"\b(?:getSeverity|severity|UTgetErrorSeverity)\s*\(\s*\)"

# (name, pattern, whether a file may break the rule, what is wrong).
RULES = [
    ("threads",
     re.compile(r"\bstd::(?:thread|jthread|async)\b|\bpthread_create\b"),
     lambda rel: rel.startswith("sys" + os.sep) or rel in THREAD_FILES,
     "a thread used past the thread class"),
    ("severity",
     re.compile(SEVERITY_CALL + r"\s*" + COMPARISON + r"\s*\d|\d\s*" +
                COMPARISON + r"\s*" + SEVERITY_CALL),
     lambda rel: False,
     "a severity compared with a bare number"),
]


def offenders(root):
    """(rule, file, line, text) of each break, in file order."""
    found = []
    for rel in module_files(root):
        rules = [r for r in RULES if not r[2](rel)]
        if not rules:
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        lines = text.splitlines()
        for number, line in enumerate(strip_code(text).splitlines(), 1):
            for name, pattern, _, _ in rules:
                if pattern.search(line):
                    found.append((name, rel, number, lines[number - 1].strip()))
    return found


def main(argv):
    if len(argv) != 2:
        print("usage: check_house_rules.py SOURCE_DIR", file=sys.stderr)
        return 2
    found = offenders(argv[1])
    what = {name: message for name, _, _, message in RULES}
    for name, rel, number, text in found:
        print("%s:%d: %s: %s" % (rel, number, what[name], text))
    print("%d lines break a house rule" % len(found))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
