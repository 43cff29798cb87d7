#!/usr/bin/python3
"""Checks check_self_contained.py on a small tree: members of a unity batch
take the batch's command, the rotation covers every source once, and a
source that leans on its batch-mate's include is reported."""

import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_self_contained as csc  # noqa: E402

FILES = {
    # Uses std::vector without including it: fine after A_Vec.cpp in a batch.
    "mod/A_Vec.cpp": "#include <vector>\nstd::vector<int> a;\n",
    "mod/B_Lean.cpp": "std::vector<int> b;\n",
    "mod/C_Own.cpp": "#include <string>\nstd::string c;\n",
}


class CheckSelfContainedTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kv_self_contained_")
        for rel, text in FILES.items():
            path = os.path.join(self.root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        self.build = os.path.join(self.root, "build")
        unity = os.path.join(self.build, "mod", "Unity", "unity_0_cxx.cxx")
        os.makedirs(os.path.dirname(unity))
        with open(unity, "w") as f:
            f.write("/* generated */\n\n#include \"%s\"\n\n#include \"%s\"\n"
                    % (os.path.join(self.root, "mod/A_Vec.cpp"),
                       os.path.join(self.root, "mod/B_Lean.cpp")))
        own = os.path.join(self.root, "mod/C_Own.cpp")
        entries = [
            {"directory": self.build, "file": unity,
             "command": "c++ -DBATCH -std=c++17 -o mod/u0.o -c " + unity},
            {"directory": self.build, "file": own,
             "command": "c++ -DOWN -std=c++17 -o mod/c.o -c " + own},
            # A generated source in the build folder is not checked.
            {"directory": self.build, "file": os.path.join(self.build, "gen.cpp"),
             "command": "c++ -o gen.o -c gen.cpp"},
        ]
        with open(os.path.join(self.build, "compile_commands.json"), "w") as f:
            json.dump(entries, f)

    def tearDown(self):
        shutil.rmtree(self.root)

    def test_batch_members_take_the_batch_command(self):
        cmds = csc.source_commands(self.build, self.root)
        self.assertEqual(sorted(cmds), ["mod/A_Vec.cpp", "mod/B_Lean.cpp", "mod/C_Own.cpp"])
        args, cwd = cmds["mod/B_Lean.cpp"]
        self.assertEqual(cwd, self.build)
        self.assertEqual(args, ["c++", "-DBATCH", "-std=c++17", "-fsyntax-only",
                                os.path.join(os.path.realpath(self.root), "mod/B_Lean.cpp")])
        self.assertIn("-DOWN", cmds["mod/C_Own.cpp"][0])

    def test_rotation_covers_every_source_once(self):
        sources = ["m%d/F%d.cpp" % (i % 3, i) for i in range(25)]
        seen = []
        for key in range(200):
            part, k, n = csc.rotation_slice(sources, 4, str(key))
            self.assertEqual(n, 7)
            self.assertLessEqual(len(part), 4)
            seen.append((k, tuple(part)))
        slices = dict(seen)
        self.assertEqual(len(slices), 7)  # 200 keys reach every slice
        flat = [s for part in slices.values() for s in part]
        self.assertEqual(sorted(flat), sorted(sources))

    def test_leaning_source_is_reported(self):
        out = csc.main([self.build, self.root, "--all", "--jobs", "1"])
        self.assertEqual(out, 1)
        cmds = csc.source_commands(self.build, self.root)
        failed = csc.check([(s,) + cmds[s] for s in sorted(cmds)], 1)
        self.assertEqual([f for f, _ in failed], ["mod/B_Lean.cpp"])
        self.assertIn("vector", failed[0][1])

    def test_unknown_file_is_an_error(self):
        self.assertEqual(csc.main([self.build, self.root, "--files", "mod/Z.cpp"]), 1)


if __name__ == "__main__":
    unittest.main()
