#!/usr/bin/python3
"""Checks check_modules.py on small trees of three modules: a tree that
agrees passes, and each kind of drift is reported with its module and file."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_modules  # noqa: E402

README = """# T

## Layout

| folder | library | uses | what it holds |
|---|---|---|---|
| `base/` | `kv_base` |  | the bottom |
| `mid/` | `kv_mid` | `base` | the middle |
| `top/` | `kv_top` | `mid`, `base` | the top |
| `data/` | | | files |

## Other

| folder | library | uses | what it holds |
|---|---|---|---|
| `top/` | `kv_top` | | a table outside the layout is not read |
"""

FILES = {
    "CMakeLists.txt": "set(KV_MODULES\n  base  # the bottom\n  mid\n  top)\n",
    "base/CMakeLists.txt": "kv_module(base LIBS z)\n",
    "base/B_Thing.h": "#pragma once\nclass B_Thing {\npublic:\n    int x;\n};\n",
    "mid/CMakeLists.txt": "# uses base\nkv_module(mid DEPS base)\n",
    "mid/M_Node.h": '#pragma once\n#include "base/B_Thing.h"\nclass M_Node : public B_Thing {};\n',
    "top/CMakeLists.txt": "kv_module(top DEPS mid base LIBS GL)\n",
    "top/T_Use.cpp": '#include "mid/M_Node.h"\n#include "base/B_Thing.h"\n#include <vector>\n',
    "top/T_Widget.h": "#pragma once\nstruct T_Widget {\n    int y;\n};\n",
    "data/readme.txt": "",
    "README.md": README,
}


# top/ grouped by topic: parts/ belongs to the core with the top level,
# then low/ and high/ above it.
TOPICS = {
    "top/CMakeLists.txt": "# topics, bottom first\nset(KV_TOPICS_CORE parts)\nset(KV_TOPICS low high)\n"
                          "kv_module(top DEPS mid base LIBS GL SUBDIRS ${KV_TOPICS_CORE} ${KV_TOPICS})\n",
    "top/T_Widget.h": '#pragma once\n#include "top/parts/T_Part.h"\nstruct T_Widget {\n    int y;\n};\n',
    "top/parts/T_Part.h": '#pragma once\nstruct T_Part;\n',
    "top/parts/T_Part.cpp": '#include "top/parts/T_Part.h"\n#include "top/T_Widget.h"\n',
    "top/low/T_Low.h": '#pragma once\n#include "top/T_Widget.h"\n#include "top/parts/T_Part.h"\n',
    "top/high/T_High.cpp": '#include "top/low/T_Low.h"\n#include "top/T_Widget.h"\n#include "mid/M_Node.h"\n',
    "top/tool/CMakeLists.txt": "add_executable(tool main.cpp)\n",
    "top/tool/main.cpp": '#include "top/high/T_High.h"\n',
}


class CheckModulesTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kv_check_modules_")
        self.fresh()

    def tearDown(self):
        shutil.rmtree(self.root)

    def fresh(self):
        """The agreeing tree, and nothing else, under self.root."""
        for entry in os.listdir(self.root):
            path = os.path.join(self.root, entry)
            if os.path.isdir(path):
                shutil.rmtree(path)
            else:
                os.remove(path)
        for rel, text in FILES.items():
            self.write(rel, text)

    def write(self, rel, text):
        path = os.path.join(self.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    def edit(self, rel, old, new):
        path = os.path.join(self.root, rel)
        text = open(path, encoding="utf-8").read()
        self.assertIn(old, text)
        self.write(rel, text.replace(old, new))

    def assert_reported(self, cases, prepare=lambda: None):
        """Each case (name, (file, old text, new text), message): the message
        is among the errors of the prepared tree so edited."""
        for name, (rel, old, new), expected in cases:
            with self.subTest(name):
                self.fresh()
                prepare()
                self.edit(rel, old, new)
                self.assertIn(expected, check_modules.check(self.root))

    def test_agreeing_tree_passes(self):
        self.assertEqual(check_modules.check(self.root), [])

    def test_each_drift_is_reported(self):
        # (what changes, the message expected among the errors)
        cases = [
            ("used but not listed", ("top/CMakeLists.txt", "DEPS mid base", "DEPS mid"),
             "top: includes base (first at top/T_Use.cpp:2), which top/CMakeLists.txt does not list in DEPS"),
            ("listed but never used", ("top/T_Use.cpp", '#include "base/B_Thing.h"\n', ""),
             "top: top/CMakeLists.txt lists base in DEPS, but no file of top includes it"),
            ("include up the layers", ("base/B_Thing.h", "#pragma once\n", '#pragma once\n#include "top/T_Widget.h"\n'),
             'base/B_Thing.h:2: #include "top/T_Widget.h": top is above base in KV_MODULES'),
            ("dependency up the layers", ("base/CMakeLists.txt", "kv_module(base", "kv_module(base DEPS top"),
             "base/CMakeLists.txt: DEPS names top, which is not below base in KV_MODULES"),
            ("dependency on no module", ("mid/CMakeLists.txt", "DEPS base", "DEPS base nosuch"),
             "mid/CMakeLists.txt: DEPS names nosuch, which is no module"),
            ("include without its folder", ("mid/M_Node.h", '#include "base/B_Thing.h"', '#include "B_Thing.h"'),
             'mid/M_Node.h:2: #include "B_Thing.h" names no module folder'),
            ("include of a folder that is no module", ("top/T_Use.cpp", "#include <vector>", '#include "data/x.h"'),
             'top/T_Use.cpp:3: #include "data/x.h": data/ is not a module'),
            ("forward declaration up the layers", ("mid/M_Node.h", "class M_Node", "class T_Widget;\nclass M_Node"),
             "mid/M_Node.h: forward declaration of T_Widget, a class of top above mid"),
            ("README row missing", ("README.md", "| `mid/` | `kv_mid` | `base` | the middle |\n", ""),
             "README.md: the layout table has no row for mid/"),
            ("README row twice", ("README.md", "| `data/`", "| `mid/` | `kv_mid` | `base` | again |\n| `data/`"),
             "README.md: the layout table has 2 rows for mid/"),
            ("README uses drift", ("README.md", "| `mid`, `base` |", "| `mid` |"),
             "README.md: the layout row of top/ says it uses `mid`; top/CMakeLists.txt lists `mid`, `base`"),
            ("README library drift", ("README.md", "`kv_mid`", "`kv_middle`"),
             "README.md: the layout row of mid/ names library `kv_middle`, not `kv_mid`"),
        ]
        self.assert_reported(cases)

    def topics(self):
        for rel, text in TOPICS.items():
            self.write(rel, text)

    def test_topics_in_order_pass(self):
        # Core folders include the top level and each other both ways, a
        # topic includes the core and the topics below it, and a program's
        # own folder is no topic.
        self.topics()
        self.assertEqual(check_modules.check(self.root), [])

    def test_topic_drift_is_reported(self):
        # (what changes, the message expected among the errors)
        cases = [
            ("include of a topic above", ("top/low/T_Low.h", "#pragma once\n", '#pragma once\n#include "top/high/T_High.h"\n'),
             'top/low/T_Low.h:2: #include "top/high/T_High.h": topic high is above low in top/CMakeLists.txt\'s KV_TOPICS'),
            ("the top level includes a topic", ("top/T_Widget.h", "#pragma once\n", '#pragma once\n#include "top/low/T_Low.h"\n'),
             'top/T_Widget.h:2: #include "top/low/T_Low.h": topic low is above the core in top/CMakeLists.txt\'s KV_TOPICS'),
            ("a core folder includes a topic", ("top/parts/T_Part.cpp", '#include "top/T_Widget.h"', '#include "top/high/T_High.h"'),
             'top/parts/T_Part.cpp:2: #include "top/high/T_High.h": topic high is above the core in top/CMakeLists.txt\'s KV_TOPICS'),
            ("topic left out of SUBDIRS", ("top/CMakeLists.txt", " ${KV_TOPICS})", ")"),
             "top/CMakeLists.txt: topic low is not in SUBDIRS, so its sources are not built"),
            ("topic that is no folder", ("top/CMakeLists.txt", "KV_TOPICS low high", "KV_TOPICS low high gone"),
             "top/CMakeLists.txt: topic gone is no sub-folder of top/"),
            ("topic listed twice", ("top/CMakeLists.txt", "KV_TOPICS_CORE parts", "KV_TOPICS_CORE parts low"),
             "top/CMakeLists.txt: topic low is listed twice"),
        ]
        self.assert_reported(cases, self.topics)

    def test_source_outside_the_topics_is_reported(self):
        self.topics()
        self.write("top/misc/T_Misc.h", "#pragma once\n")
        self.assertEqual(check_modules.check(self.root),
                         ["top/misc/T_Misc.h: top/misc/ is no topic of top (KV_TOPICS, KV_TOPICS_CORE in top/CMakeLists.txt)"])

    def test_fix_deps_keeps_the_topic_folders(self):
        self.topics()
        self.edit("top/high/T_High.cpp", '#include "mid/M_Node.h"\n', "")
        self.edit("top/T_Use.cpp", '#include "mid/M_Node.h"\n', "")
        self.assertEqual(check_modules.check(self.root, fix_deps=True, fix_readme=True), [])
        text = open(os.path.join(self.root, "top/CMakeLists.txt"), encoding="utf-8").read()
        self.assertIn("kv_module(top DEPS base LIBS GL SUBDIRS ${KV_TOPICS_CORE} ${KV_TOPICS})", text)
        self.assertEqual(check_modules.check(self.root), [])

    def test_rows_out_of_order_are_reported(self):
        self.edit("README.md", "| `base/` | `kv_base` |  | the bottom |\n", "")
        self.edit("README.md", "| `data/`", "| `base/` | `kv_base` |  | the bottom |\n| `data/`")
        self.assertEqual(check_modules.check(self.root),
                         ["README.md: the layout table's rows are not in the order of KV_MODULES: mid top base"])

    def test_fix_deps_rewrites_the_lists_after_a_move(self):
        # B_Thing moves up to mid: base is then used by nobody, and top
        # includes mid only.
        os.remove(os.path.join(self.root, "base/B_Thing.h"))
        self.write("mid/B_Thing.h", FILES["base/B_Thing.h"])
        self.edit("mid/M_Node.h", '"base/B_Thing.h"', '"mid/B_Thing.h"')
        self.edit("top/T_Use.cpp", '"base/B_Thing.h"', '"mid/B_Thing.h"')
        self.assertEqual(check_modules.check(self.root, fix_deps=True, fix_readme=True), [])
        self.assertEqual(check_modules.check(self.root), [])
        read = lambda rel: open(os.path.join(self.root, rel), encoding="utf-8").read()
        self.assertEqual(read("mid/CMakeLists.txt"), "# uses base\nkv_module(mid)\n")
        self.assertEqual(read("top/CMakeLists.txt"), "kv_module(top DEPS mid LIBS GL)\n")
        self.assertIn("| `top/` | `kv_top` | `mid` | the top |", read("README.md"))

    def test_fix_readme_rewrites_the_uses_column(self):
        self.edit("README.md", "| `mid`, `base` |", "| `base` |")
        self.assertEqual(check_modules.check(self.root, fix_readme=True), [])
        self.assertEqual(check_modules.check(self.root), [])
        text = open(os.path.join(self.root, "README.md"), encoding="utf-8").read()
        self.assertIn("| `top/` | `kv_top` | `mid`, `base` | the top |", text)
        self.assertTrue(text.endswith("not read |\n"))


if __name__ == "__main__":
    unittest.main()
