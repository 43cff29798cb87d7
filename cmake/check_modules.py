#!/usr/bin/python3
"""Fails when a module's build list and its includes disagree.

The top-level CMakeLists.txt lists the modules bottom layer first
(KV_MODULES); each module's CMakeLists.txt names the modules it depends on
(kv_module(<name> DEPS ...)). What a module uses is what its sources and
headers include: every include names its module's folder
("util/UT_String.h"). This check compares the two and reports, by module
and file:

- a module included but not in the module's DEPS (used but not listed);
- a module in DEPS that no file of the module includes (listed, never used);
- an include of a module that is not below the including one in KV_MODULES,
  and a DEPS entry that is not below it;
- an include without a module folder, or of a folder that is no module;
- a forward declaration of a class that only modules above define (the
  lower module then knows a type of a layer above it);
- a README layout table that does not hold one row per built module, in
  the order of KV_MODULES, with the module's library and its DEPS.

Usage: check_modules.py SOURCE_DIR [--fix-deps] [--fix-readme]
  --fix-deps   rewrites each module's DEPS to the modules its files include
               (after files moved between modules), top layer first;
  --fix-readme rewrites the "uses" column of the README's layout table from
               the build lists (rows must already be there, one per module).
What remains wrong after the rewrites is reported as usual.
"""

import os
import re
import sys

SOURCE_EXTENSIONS = (".h", ".hpp", ".c", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# "class Name;" / "struct Name;" at the start of a line.
FORWARD = re.compile(r"^\s*(?:class|struct)\s+(\w+)\s*;", re.M)
# A class, struct, union or enum defined with a body or base list.
DEFINITION = re.compile(
    r"^\s*(?:template\s*<[^;{]*?>\s*)?(?:class|struct|union|enum(?:\s+class)?)"
    r"\s+(?:\w+\s+)*?(\w+)\s*(?:final\s*)?[:{]", re.M)


def strip_cmake_comments(text):
    return "\n".join(line.split("#", 1)[0] for line in text.splitlines())


def read_layers(root):
    """KV_MODULES of the top-level CMakeLists.txt, bottom first."""
    text = strip_cmake_comments(open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8").read())
    m = re.search(r"set\(\s*KV_MODULES\s+([^)]*)\)", text)
    if not m:
        raise SystemExit("CMakeLists.txt: no set(KV_MODULES ...)")
    return m.group(1).split()


def read_deps(root, module):
    """The DEPS of kv_module(<module> ...); None when the folder makes no module."""
    path = os.path.join(root, module, "CMakeLists.txt")
    text = strip_cmake_comments(open(path, encoding="utf-8").read())
    m = re.search(r"kv_module\(\s*" + re.escape(module) + r"\b([^)]*)\)", text)
    if not m:
        return None
    words = m.group(1).split()
    deps, section = [], None
    for w in words:
        if w in ("DEPS", "LIBS", "INIT"):
            section = w
        elif section == "DEPS":
            deps.append(w)
    return deps


def write_deps(root, module, deps):
    """Rewrites the DEPS of kv_module(<module> ...), keeping LIBS and INIT."""
    path = os.path.join(root, module, "CMakeLists.txt")
    text = open(path, encoding="utf-8").read()
    m = re.search(r"kv_module\(\s*" + re.escape(module) + r"\b([^)]*)\)", text)
    sections, section = {"DEPS": [], "LIBS": [], "INIT": []}, None
    for w in m.group(1).split():
        if w in sections:
            section = w
        elif section:
            sections[section].append(w)
    sections["DEPS"] = deps
    call = "kv_module(" + " ".join(
        [module] + [w for s in ("DEPS", "LIBS", "INIT") if sections[s] for w in [s] + sections[s]]) + ")"
    with open(path, "w", encoding="utf-8") as f:
        f.write(text[:m.start()] + call + text[m.end():])


def module_files(root, module):
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, module)):
        dirnames.sort()
        for name in sorted(filenames):
            if name.endswith(SOURCE_EXTENSIONS):
                path = os.path.join(dirpath, name)
                yield os.path.relpath(path, root), path


def read_readme_rows(readme):
    """(line index, cells) of every row of the table under "## Layout"."""
    lines = open(readme, encoding="utf-8").read().split("\n")
    rows, inside = [], False
    for i, line in enumerate(lines):
        if line.startswith("## "):
            inside = line.strip() == "## Layout"
            continue
        if inside and line.startswith("|"):
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            rows.append((i, cells))
    return lines, rows


def uses_cell(deps, order):
    """The README's form of a DEPS list: top layer first."""
    known = [d for d in deps if d in order]
    return ", ".join("`%s`" % d for d in sorted(known, key=order.index, reverse=True))


def check(root, fix_readme=False, fix_deps=False):
    errors = []
    layers = read_layers(root)
    order = list(layers)
    seen = set()
    for m in layers:
        if m in seen:
            errors.append("CMakeLists.txt: %s is listed twice in KV_MODULES" % m)
        seen.add(m)
    built = [m for m in layers if os.path.isfile(os.path.join(root, m, "CMakeLists.txt"))]
    top_dirs = {d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d))}

    deps = {}
    for m in built:
        d = read_deps(root, m)
        if d is None:
            errors.append("%s/CMakeLists.txt: no kv_module(%s ...)" % (m, m))
            d = []
        for x in d:
            if x not in order:
                errors.append("%s/CMakeLists.txt: DEPS names %s, which is no module" % (m, x))
            elif order.index(x) >= order.index(m):
                errors.append("%s/CMakeLists.txt: DEPS names %s, which is not below %s in KV_MODULES"
                              % (m, x, m))
            if d.count(x) > 1:
                errors.append("%s/CMakeLists.txt: DEPS names %s twice" % (m, x))
        deps[m] = list(dict.fromkeys(d))

    # Where each class is defined (headers only: that is what others see).
    defined = {}
    texts = {}
    for m in built:
        for rel, path in module_files(root, m):
            text = open(path, encoding="utf-8", errors="replace").read()
            texts[rel] = (m, text)
            if rel.endswith((".h", ".hpp")):
                for name in DEFINITION.findall(text):
                    defined.setdefault(name, set()).add(m)

    used = {m: {} for m in built}
    for rel, (m, text) in texts.items():
        for n, line in enumerate(text.split("\n"), 1):
            inc = INCLUDE.match(line)
            if not inc:
                continue
            target = inc.group(1)
            where = "%s:%d" % (rel, n)
            if "/" not in target:
                errors.append('%s: #include "%s" names no module folder' % (where, target))
                continue
            other = target.split("/", 1)[0]
            if other not in order:
                if other in top_dirs:
                    errors.append('%s: #include "%s": %s/ is not a module' % (where, target, other))
                continue
            if other == m:
                continue
            used[m].setdefault(other, where)
            if order.index(other) > order.index(m):
                errors.append('%s: #include "%s": %s is above %s in KV_MODULES'
                              % (where, target, other, m))
        for name in FORWARD.findall(text):
            homes = defined.get(name)
            if homes and m not in homes and all(order.index(h) > order.index(m) for h in homes):
                errors.append("%s: forward declaration of %s, a class of %s above %s"
                              % (rel, name, "/".join(sorted(homes)), m))

    if fix_deps:
        for m in built:
            want = sorted(used[m], key=order.index, reverse=True)
            if set(want) != set(deps[m]) and all(order.index(x) < order.index(m) for x in want):
                write_deps(root, m, want)
                deps[m] = want
    for m in built:
        for other, where in sorted(used[m].items()):
            if other not in deps[m]:
                errors.append('%s: includes %s (first at %s), which %s/CMakeLists.txt does not list in DEPS'
                              % (m, other, where, m))
        for other in deps[m]:
            if other in order and other not in used[m]:
                errors.append("%s: %s/CMakeLists.txt lists %s in DEPS, but no file of %s includes it"
                              % (m, m, other, m))

    readme = os.path.join(root, "README.md")
    lines, rows = read_readme_rows(readme)
    module_rows = []
    for i, cells in rows:
        c = re.fullmatch(r"`(\w+)/`", cells[0]) if cells else None
        if c and c.group(1) in order:
            module_rows.append((i, c.group(1), cells))
    names = [name for _, name, _ in module_rows]
    for m in set(names):
        if names.count(m) > 1:
            errors.append("README.md: the layout table has %d rows for %s/" % (names.count(m), m))
    for m in built:
        if m not in names:
            errors.append("README.md: the layout table has no row for %s/" % m)
    for m in names:
        if m not in built:
            errors.append("README.md: the layout table has a row for %s/, which is not built" % m)
    listed = [m for m in names if m in built]
    if listed != [m for m in built if m in listed]:
        errors.append("README.md: the layout table's rows are not in the order of KV_MODULES: %s"
                      % " ".join(listed))
    header = rows[0][1] if rows else []
    if header[:4] != ["folder", "library", "uses", "what it holds"]:
        errors.append('README.md: the layout table\'s columns are not "folder | library | uses | what it holds"')
    else:
        for i, m, cells in module_rows:
            if m not in built or len(cells) < 4:
                continue
            if cells[1] != "`kv_%s`" % m:
                errors.append("README.md: the layout row of %s/ names library %s, not `kv_%s`"
                              % (m, cells[1], m))
            want = uses_cell(deps[m], order)
            if cells[2] != want:
                if fix_readme:
                    cells[2] = want
                    lines[i] = "| " + " | ".join(cells) + " |"
                else:
                    errors.append("README.md: the layout row of %s/ says it uses %s; %s/CMakeLists.txt lists %s"
                                  % (m, cells[2] or "nothing", m, want or "nothing"))
    if fix_readme:
        with open(readme, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
    return errors


def main(argv):
    if len(argv) < 2 or argv[1].startswith("-"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    errors = check(argv[1], fix_readme="--fix-readme" in argv[2:], fix_deps="--fix-deps" in argv[2:])
    for e in errors:
        print(e)
    if errors:
        print("%d disagreement(s) between the build lists, the includes and the README" % len(errors))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
