#!/usr/bin/python3
"""Checks how count_state.py tells process-wide setters from setters of the
record they are handed, on a small tree of one module and its tests."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import count_state  # noqa: E402

HEADER = """#pragma once
#include <cstdint>
#include <iosfwd>
struct UT_Record;
void UTsetStream(std::istream *stream);
void UTsetLimit(int n);
void UTsetRecordRate(UT_Record *record, int ignored, float rate);
void UTsetRecordName(UT_Record &record,
                     const char *name);
void UTsetLabel(const char *text, UT_Record *record);
void UTsetHook(void (*hook)(UT_Record *r), int flags);
class UT_Globals {
public:
    static void setGlobals(UT_Record *a, UT_Record *b);
};
struct UT_Block {
    static int setCapacity(void *&data, unsigned &capacity, unsigned &count,
                           uint64_t newCapacity, size_t elemSize);
};
"""

SOURCE = """#include "util/UT_Things.h"
void use(UT_Record *r)
{
    UTsetStream(nullptr);
    UTsetRecordRate(r, 0, 1.0f);
    UTsetLabel("x", r);
    UTsetHook(nullptr, 0);
    UT_Globals::setGlobals(r, r);
}
"""

TEST = """#include "util/UT_Things.h"
void t(UT_Record &r)
{
    UTsetLimit(1);
    UTsetRecordName(r, "n");
}
"""


class CountStateSettersTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kv_count_state_")
        for rel, text in (("util/UT_Things.h", HEADER),
                          ("util/UT_Things.cpp", SOURCE),
                          ("tests/util/UT_ThingsTest.cpp", TEST)):
            path = os.path.join(self.root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        count_state._TEXTS.clear()

    def tearDown(self):
        shutil.rmtree(self.root)

    def names(self, kind):
        return sorted((owner + "::" if owner else "") + name
                      for _, _, name, owner in
                      count_state.count(self.root)[kind])

    def test_record_setters_are_told_apart(self):
        # Process-wide: a single value or pointer kept, a const first
        # parameter, a callback, and a static member handed only pointers.
        self.assertEqual(self.names("setters"),
                         ["UT_Globals::setGlobals", "UTsetHook", "UTsetLabel",
                          "UTsetLimit", "UTsetStream"])
        # The record comes first, the value after it; the parameter list
        # may go on over several lines.
        self.assertEqual(self.names("record-setters"),
                         ["UT_Block::setCapacity", "UTsetRecordName",
                          "UTsetRecordRate"])

    def test_setters_only_tests_call(self):
        found = count_state.count(self.root)
        only_tests = []
        for _, _, name, owner in found["setters"]:
            modules, tests = count_state.callers(self.root, name, owner)
            if modules == 0 and tests > 0:
                only_tests.append(name)
        self.assertEqual(only_tests, ["UTsetLimit"])


if __name__ == "__main__":
    unittest.main()
