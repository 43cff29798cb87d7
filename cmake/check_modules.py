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
- in a module that groups its files by topic in sub-folders (see below), an
  include of a topic that is not below the including file's own, a topic
  that is not a sub-folder listed in SUBDIRS, and a source in a sub-folder
  that is no topic;
- a README layout table that does not hold one row per built module, in
  the order of KV_MODULES, with the module's library and its DEPS.

Usage: check_modules.py SOURCE_DIR [--fix-deps] [--fix-readme]
  --fix-deps   rewrites each module's DEPS to the modules its files include
               (after files moved between modules), top layer first;
  --fix-readme rewrites the "uses" column of the README's layout table from
               the build lists (rows must already be there, one per module).
What remains wrong after the rewrites is reported as usual.

Topics: a module's CMakeLists.txt may order its sub-folders, bottom first,
with set(KV_TOPICS dir ...), and name with set(KV_TOPICS_CORE dir ...) the
sub-folders that form one core with the module's top level (files that
refer to one another both ways). The core is the lowest topic; a file
includes files of its own topic and of the topics below it. Both lists go
into kv_module(... SUBDIRS ${KV_TOPICS_CORE} ${KV_TOPICS}).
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


SECTIONS = ("DEPS", "LIBS", "INIT", "SUBDIRS")


def read_sets(text):
    """The words of every set(NAME word ...) of a CMake text without comments."""
    return {m.group(1): m.group(2).split()
            for m in re.finditer(r"\bset\(\s*(\w+)\s+([^)]*)\)", text)}


def read_module_call(root, module):
    """The sections of kv_module(<module> ...), ${NAME} of the file's set()
    lists expanded, and those set() lists; None when the folder makes no
    module."""
    path = os.path.join(root, module, "CMakeLists.txt")
    text = strip_cmake_comments(open(path, encoding="utf-8").read())
    m = re.search(r"kv_module\(\s*" + re.escape(module) + r"\b([^)]*)\)", text)
    if not m:
        return None, {}
    sets = read_sets(text)
    sections, section = {s: [] for s in SECTIONS}, None
    for w in m.group(1).split():
        var = re.fullmatch(r"\$\{(\w+)\}", w)
        for word in sets.get(var.group(1), []) if var else [w]:
            if word in sections:
                section = word
            elif section:
                sections[section].append(word)
    return sections, sets


def read_deps(root, module):
    """The DEPS of kv_module(<module> ...); None when the folder makes no module."""
    sections, _ = read_module_call(root, module)
    return None if sections is None else sections["DEPS"]


def write_deps(root, module, deps):
    """Rewrites the DEPS of kv_module(<module> ...), keeping LIBS, INIT and SUBDIRS."""
    path = os.path.join(root, module, "CMakeLists.txt")
    text = open(path, encoding="utf-8").read()
    m = re.search(r"kv_module\(\s*" + re.escape(module) + r"\b([^)]*)\)", text)
    sections, section = {s: [] for s in SECTIONS}, None
    for w in m.group(1).split():
        if w in sections:
            section = w
        elif section:
            sections[section].append(w)
    sections["DEPS"] = deps
    call = "kv_module(" + " ".join(
        [module] + [w for s in SECTIONS if sections[s] for w in [s] + sections[s]]) + ")"
    with open(path, "w", encoding="utf-8") as f:
        f.write(text[:m.start()] + call + text[m.end():])


def read_topics(root, module, errors):
    """The rank of each topic folder of a module that orders its topics
    (0 for the top level and the core's folders, then 1, 2, ... up
    KV_TOPICS); None when the module orders none."""
    sections, sets = read_module_call(root, module)
    core, layered = sets.get("KV_TOPICS_CORE", []), sets.get("KV_TOPICS", [])
    if sections is None or not (core or layered):
        return None
    rank = {"": 0}
    where = "%s/CMakeLists.txt" % module
    for i, topic in enumerate(core + layered):
        if topic in rank:
            errors.append("%s: topic %s is listed twice" % (where, topic))
            continue
        rank[topic] = 0 if i < len(core) else i - len(core) + 1
        if not os.path.isdir(os.path.join(root, module, topic)):
            errors.append("%s: topic %s is no sub-folder of %s/" % (where, topic, module))
        elif topic not in sections["SUBDIRS"]:
            errors.append("%s: topic %s is not in SUBDIRS, so its sources are not built" % (where, topic))
    return rank


def topic_of(rel):
    """The sub-folder of its module that holds a path ("" at the top level)."""
    parts = rel.split("/")
    return parts[1] if len(parts) > 2 else ""


def topic_name(rank, topic):
    return topic if rank[topic] else "the core"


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

    topics = {m: read_topics(root, m, errors) for m in built}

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
        rank = topics[m]
        own = topic_of(rel)
        if rank is not None and own not in rank:
            if not os.path.isfile(os.path.join(root, m, own, "CMakeLists.txt")):
                errors.append("%s: %s/%s/ is no topic of %s (KV_TOPICS, KV_TOPICS_CORE in %s/CMakeLists.txt)"
                              % (rel, m, own, m, m))
            rank = None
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
                theirs = topic_of(target)
                if rank is not None and theirs in rank and rank[theirs] > rank[own]:
                    errors.append('%s: #include "%s": topic %s is above %s in %s/CMakeLists.txt\'s KV_TOPICS'
                                  % (where, target, theirs, topic_name(rank, own), m))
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
