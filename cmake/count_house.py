#!/usr/bin/env python3
"""Counts how tangled and how long the tree's module code is.

    python3 cmake/count_house.py [ROOT] [--list long|knot|ACCESSOR]

Reads the .cpp and .h files of the module folders (tests, fuzz targets and
benchmarks left out) and prints:

  accessors    for each process-wide accessor, the number of files that
               name it (a word match, as `grep -lw` would);
  long         the functions whose definition, from the first line of its
               head to its closing brace, spans more than 300 lines;
  knot         the size of the largest strongly connected component of the
               file graph: a node is a file; a file points at every header
               it includes by its module path, and a header points at its
               .cpp of the same stem and at every .cpp that defines members
               of a class the header declares (Class::name( at the start
               of an unindented line, so that calls of static members
               inside function bodies do not count as definitions).

The rules are textual, so the figures are for comparing one tree with
another counted the same way. --list prints the places behind one figure.
"""
import os
import re
import sys

MODULES = ["sys", "util", "io", "input", "math", "expr", "ch", "cmd", "prm",
           "op", "geo", "gu", "img", "render", "qel", "gr", "clip", "mov",
           "kin", "sop", "obj", "chop", "cop", "ui", "si", "viewer", "panels",
           "app", "plugins", "uninstaller"]

ACCESSORS = ["UTgetInterrupt", "OPgetRootManager", "OPgetRootNetwork",
             "CHOPgetGlobalTime", "getEvaluateTime", "CMD_Manager::getContext"]

LONG_LINES = 300
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+/[^"]+)\.h"')
TRANSPARENT = re.compile(r'^\s*(namespace\b|extern\s+"C"|(template\s*<[^>]*>\s*)?'
                         r'(class|struct|union)\b)')
CLASS_DECL = re.compile(r"^(?:class|struct)\s+(?:\w+_API\s+)?([A-Za-z_]\w*)\b[^;]*$", re.M)
MEMBER_DEF = re.compile(r"^(?![ \t])(?!return\b)[\w:<>\*&, ]*?\b([A-Za-z_]\w*)::~?\w+\s*\(", re.M)
NOT_A_FUNCTION = re.compile(r'^\s*(enum\b|typedef\b|using\b)|=\s*$|=\s*\{?$')


def module_files(root):
    for module in MODULES:
        top = os.path.join(root, module)
        for folder, _, names in os.walk(top):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    yield os.path.relpath(os.path.join(folder, name), root)


def strip_code(text):
    """The text with comments, strings and character literals blanked,
    line breaks kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == "/" and i + 1 < n and text[i + 1] == "/":
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif c == "/" and i + 1 < n and text[i + 1] == "*":
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            k = text.find("(", i)
            delim = ")" + text[i + 2:k] + '"'
            j = text.find(delim, k)
            j = n if j < 0 else j + len(delim)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(" " * (j - i))
            i = j
        elif c == "#" and (i == 0 or text[i - 1] == "\n"):
            j = i
            while True:
                e = text.find("\n", j)
                if e < 0:
                    e = n
                    break
                if text[e - 1] != "\\":
                    break
                j = e + 1
            out.append(re.sub(r"[^\n]", " ", text[i:e]))
            i = e
        else:
            out.append(c)
            i += 1
    return "".join(out)


def long_functions(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        code = strip_code(f.read())
    found = []
    stack = []          # kinds: "t" transparent, "f" function, "b" other
    head_start = 0
    line = 1
    head_line = 1
    starts = []
    for i, c in enumerate(code):
        if c == "\n":
            line += 1
        elif c in ";{}":
            if c == "{":
                head = code[head_start:i]
                in_function = "f" in stack
                if in_function:
                    kind = "b"
                elif TRANSPARENT.match(head):
                    kind = "t"
                elif "(" in head and not NOT_A_FUNCTION.search(head):
                    kind = "f"
                else:
                    kind = "b"
                stack.append(kind)
                starts.append((head_line, head))
            elif c == "}" and stack:
                kind = stack.pop()
                first, head = starts.pop()
                if kind == "f" and line - first + 1 > LONG_LINES:
                    name = re.findall(r"([\w:~]+)\s*\(", head)
                    found.append((path, first, line - first + 1,
                                  name[0] if name else "?"))
            head_start = i + 1
            # the head of the next declaration starts on the next non-blank
            j = i + 1
            head_line = line
            while j < len(code) and code[j] in " \t\n":
                if code[j] == "\n":
                    head_line += 1
                j += 1
    return found


def knot(root, files):
    nodes = set(files)
    edges = {n: set() for n in nodes}
    owner = {}
    texts = {}
    for path in files:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            texts[path] = f.read()
    for path in files:
        if path.endswith(".h"):
            for name in CLASS_DECL.findall(texts[path]):
                owner.setdefault(name, path)
            mate = path[:-2] + ".cpp"
            if mate in nodes:
                edges[path].add(mate)
    for path in files:
        for text in texts[path].splitlines():
            m = INCLUDE.match(text)
            if m and m.group(1) + ".h" in nodes:
                edges[path].add(m.group(1) + ".h")
        if path.endswith(".cpp"):
            for name in set(MEMBER_DEF.findall(texts[path])):
                header = owner.get(name)
                if header:
                    edges[header].add(path)
    # Tarjan's algorithm, iterative.
    index, low, on, st, comps = {}, {}, set(), [], []
    counter = [0]
    for start in sorted(nodes):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        st.append(start)
        on.add(start)
        while work:
            v, it = work[-1]
            w = next(it, None)
            if w is not None:
                if w not in index:
                    index[w] = low[w] = counter[0]
                    counter[0] += 1
                    st.append(w)
                    on.add(w)
                    work.append((w, iter(sorted(edges[w]))))
                elif w in on:
                    low[v] = min(low[v], index[w])
            else:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[v])
                if low[v] == index[v]:
                    comp = []
                    while True:
                        w = st.pop()
                        on.discard(w)
                        comp.append(w)
                        if w == v:
                            break
                    comps.append(comp)
    comps.sort(key=len, reverse=True)
    return comps[0] if comps else [], len(nodes)


def main(argv):
    args = [a for a in argv[1:]]
    listing = None
    if "--list" in args:
        k = args.index("--list")
        listing = args[k + 1]
        del args[k:k + 2]
    root = args[0] if args else os.getcwd()
    files = list(module_files(root))
    counts = {a: [] for a in ACCESSORS}
    for path in files:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for a in ACCESSORS:
            if re.search(r"(?<![\w])" + re.escape(a) + r"(?![\w])", text):
                counts[a].append(path)
    longs = []
    for path in files:
        if path.endswith(".cpp"):
            longs.extend(long_functions(root, path))
    comp, total = knot(root, files)
    if listing == "long":
        for path, first, length, name in sorted(longs):
            print("%s:%d %s %d lines" % (path, first, name, length))
        return 0
    if listing == "knot":
        for n in sorted(comp):
            print(n)
        return 0
    if listing in counts:
        for p in counts[listing]:
            print(p)
        return 0
    print("accessors (files naming each):")
    for a in ACCESSORS:
        print("  %-26s %d" % (a, len(counts[a])))
    print("functions over %d lines: %d" % (LONG_LINES, len(longs)))
    for path, first, length, name in sorted(longs):
        print("  %s:%d %s %d" % (path, first, name, length))
    print("largest knot of the file graph: %d of %d nodes" % (len(comp), total))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
