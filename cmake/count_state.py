#!/usr/bin/env python3
"""Counts the process-wide state of the tree's modules from their sources.

    python3 cmake/count_state.py [ROOT] [--list KIND]

Reads the .cpp and .h files of the module folders (tests, fuzz targets and
benchmarks left out) and prints four figures:

  file-scope   mutable variables at namespace scope (column 0, also inside
               an anonymous or named namespace): not const or constexpr, not
               extern declarations, not functions;
  local-static function-local static or thread_local variables that are
               not const or constexpr (inside function bodies of .cpp
               files);
  scratch      char arrays among the two above (file-scope and function
               level apart);
  setters      process-wide setters: free functions or static member
               functions whose name holds "set" right after the module
               prefix (XXsetSomething, static void setSomething), and, for
               each, whether only tests call it. A setter whose first
               parameter is a non-const pointer or reference followed by
               a value (CLsetAudioRate(CL_AudioFile *file, int, float),
               setCapacity(void *&data, unsigned &capacity, ...)) changes
               the record it is handed, not process-wide state, and is not
               counted; --list record-setters shows them.

The rules are textual, so the figures are for comparing one tree with
another counted the same way, not exact counts of what the compiler sees.
--list KIND prints the places counted for one kind.
"""
import os
import re
import sys

MODULES = ["sys", "util", "io", "input", "math", "expr", "ch", "cmd", "prm",
           "op", "geo", "gu", "img", "render", "qel", "gr", "clip", "mov",
           "kin", "sop", "obj", "chop", "cop", "ui", "si", "viewer", "panels",
           "app", "plugins", "uninstaller"]

NOT_A_VARIABLE = re.compile(
    r"^(const|constexpr|extern|typedef|using|return|struct|class|enum|union|"
    r"namespace|template|friend|public|private|protected|case|default|if|"
    r"else|for|while|do|switch|goto|break|continue|delete|new|throw|"
    r"static_assert|inline|operator)\b")
DECLARATION = re.compile(
    r"^(?:alignas\([^)]*\)\s*)?(?:static\s+|thread_local\s+)*"
    r"(?P<type>[A-Za-z_][\w:<>,\s\*&]*?)[\s\*&]+(?P<name>[A-Za-z_]\w*)"
    r"(?P<array>(\s*\[[^\]]*\])*)\s*(=[^;]*|\{[^;]*\})?;\s*(//.*)?$")
LOCAL_STATIC = re.compile(
    r"^\s+(static|thread_local)\s+(?!const\b|constexpr\b|_assert|_cast|inline\b)"
    r"(?:thread_local\s+|static\s+)?(?P<rest>.*)$")
SETTER_FREE = re.compile(r"^\s*(?:[\w:<>\*&]+\s+)+\**&?(?P<name>[A-Z]{2,}[0-9]*set[A-Z]\w*)\s*\(")
SETTER_STATIC = re.compile(r"^\s*static\s+[\w:<>\*&\s]+?\b(?P<name>set[A-Z]\w*)\s*\(")
CLASS_HEAD = re.compile(r"^(?:class|struct)\s+(?P<name>[A-Za-z_]\w*)\b[^;]*$")


def parameters(lines, index, column):
    """The parameters of the declaration whose "(" is at lines[index][column]
    (the lines following when the list goes on), split at the commas outside
    nested brackets."""
    params, current, depth = [], "", 0
    for line in lines[index:index + 20]:
        for ch in line[column:]:
            if ch in "(<[":
                depth += 1
                if depth == 1 and ch == "(":
                    continue
            elif ch in ")>]":
                depth -= 1
                if depth == 0:
                    params.append(current.strip())
                    return [p for p in params if p and p != "void"]
            elif ch == "," and depth == 1:
                params.append(current.strip())
                current = ""
                continue
            current += ch
        current += " "
        column = 0
    return []


def changes_its_argument(params):
    """A first parameter that is a non-const pointer or reference, with a
    value (a plain or const parameter) to store after it: the setter
    changes what it is handed. A setter handed only non-const pointers
    (UI_Object::setGlobals(manager, queue, renderer)) keeps them."""
    def is_handle(param):
        return ("*" in param or "&" in param) and "(" not in param and \
            not re.match(r"(?:const\b|[\w:<>]+\s+const\b)", param)
    return len(params) >= 2 and is_handle(params[0]) and \
        any(not is_handle(p) for p in params[1:])


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text,
                  flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def source_files(root):
    for module in MODULES:
        folder = os.path.join(root, module)
        if not os.path.isdir(folder):
            continue
        for dirpath, _, names in os.walk(folder):
            for n in sorted(names):
                if n.endswith((".cpp", ".h")):
                    yield os.path.join(dirpath, n)


def count(root):
    found = {"file-scope": [], "local-static": [], "scratch-file": [],
             "scratch-local": [], "setters": [], "record-setters": []}
    for path in source_files(root):
        rel = os.path.relpath(path, root)
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = strip_comments(f.read()).split("\n")
        depth = 0          # brace depth, namespaces not counted
        stack = []         # per open brace: counts toward depth
        statement = ""
        current_class = None
        for number, line in enumerate(lines, 1):
            stripped = line.strip()
            if depth == 0 and stripped and not stripped.startswith("#"):
                statement = (statement + " " + stripped).strip() \
                    if statement else stripped
                if statement.endswith(";") or statement.endswith("{") or \
                        statement.endswith("}"):
                    s = statement
                    statement = ""
                    m = DECLARATION.match(s)
                    if (m and not NOT_A_VARIABLE.match(s) and
                            "(" not in s.split("=")[0] and
                            not m.group("type").strip().startswith("const ") and
                            " const " not in " " + m.group("type") + " " and
                            m.group("type").strip() not in ("", "return")):
                        found["file-scope"].append((rel, number, s))
                        if re.search(r"\bchar\b", m.group("type")) and m.group("array"):
                            found["scratch-file"].append((rel, number, s))
            elif depth > 0 and path.endswith(".cpp"):
                m = LOCAL_STATIC.match(line)
                if m and "(" not in m.group("rest").split("=")[0]:
                    rest = m.group("rest")
                    if not rest.startswith("const ") and " const " not in rest.split("=")[0]:
                        found["local-static"].append((rel, number, stripped))
                        if re.match(r"(?:unsigned\s+)?char\s+\w+\s*\[", rest):
                            found["scratch-local"].append((rel, number, stripped))
            klass = CLASS_HEAD.match(line)
            if klass and path.endswith(".h"):
                current_class = klass.group("name")
            for m, owner in ((SETTER_FREE.match(line), None),
                             (SETTER_STATIC.match(line), current_class)):
                if m and path.endswith(".h"):
                    kind = "setters"
                    if changes_its_argument(parameters(lines, number - 1,
                                                       m.end() - 1)):
                        kind = "record-setters"
                    found[kind].append((rel, number, m.group("name"), owner))
            # Track braces; a namespace's brace does not count as depth.
            for ch_index, ch in enumerate(line):
                if ch == "{":
                    opener = line[:ch_index]
                    is_ns = re.search(r"\bnamespace\b[^;]*$", opener) is not None or \
                        re.search(r'extern\s+"C"', opener) is not None
                    stack.append(0 if is_ns else 1)
                    depth += stack[-1]
                elif ch == "}" and stack:
                    depth -= stack.pop()
    # De-duplicate setters by name.
    for kind in ("setters", "record-setters"):
        seen = {}
        for rel, number, name, owner in found[kind]:
            seen.setdefault((owner, name), (rel, number, name, owner))
        found[kind] = sorted(seen.values(), key=lambda x: x[2])
    return found


_TEXTS = {}


def texts(root):
    """The comment-free lines of every module and test file, by top folder."""
    if root not in _TEXTS:
        out = []
        for top in MODULES + ["tests"]:
            folder = os.path.join(root, top)
            if not os.path.isdir(folder):
                continue
            for dirpath, _, names in os.walk(folder):
                for n in names:
                    if n.endswith((".cpp", ".h")):
                        with open(os.path.join(dirpath, n), encoding="utf-8",
                                  errors="replace") as f:
                            out.append((top, strip_comments(f.read())))
        _TEXTS[root] = out
    return _TEXTS[root]


def callers(root, name, owner=None):
    """Uses of name that are not its declaration or definition: (in modules,
    in tests). A use is a call or the function handed on as a callback. A
    static member (owner: its class) counts where its class names it, and
    unqualified in the class's own files."""
    use = re.compile(r"\b" + re.escape(name) + r"\b")
    qualified = re.compile(r"\b" + re.escape(owner) + r"::" + re.escape(name) +
                           r"\b") if owner else None
    declaration = re.compile(
        r"^\s*(?!return\b)(?:static\s+)?(?:inline\s+)?(?:const\s+)?[\w:<>\*&]+"
        r"\s+[\*&]*(?:\w+::)?" + re.escape(name) + r"\s*\(")
    definition_start = re.compile(r"^(?:\w+::)?" + re.escape(name) + r"\s*\(")
    module_calls, test_calls = 0, 0
    for top, text in texts(root):
        if name not in text:
            continue
        own_file = owner is not None and (owner + "::") in text
        for line in text.split("\n"):
            if not use.search(line) or declaration.match(line) or \
                    definition_start.match(line):
                continue
            if owner and top != "tests" and not qualified.search(line) and \
                    not own_file:
                continue
            if owner and qualified is not None and not qualified.search(line) \
                    and not own_file and top == "tests":
                # Another class's member of the same name.
                if not re.search(r"[.>]" + re.escape(name) + r"\s*\(", line) \
                        and not re.search(r"^\s*" + re.escape(name), line):
                    continue
            if top == "tests":
                test_calls += 1
            else:
                module_calls += 1
    return module_calls, test_calls


def main():
    args = sys.argv[1:]
    listing = None
    if "--list" in args:
        i = args.index("--list")
        listing = args[i + 1]
        del args[i:i + 2]
    root = args[0] if args else "."
    found = count(root)
    tests_only, unused = [], []
    for rel, number, name, owner in found["setters"]:
        module_calls, test_calls = callers(root, name, owner)
        shown = owner + "::" + name if owner else name
        if module_calls == 0 and test_calls > 0:
            tests_only.append(shown)
        elif module_calls == 0:
            unused.append(shown)
    print("file-scope mutable variables: %d" % len(found["file-scope"]))
    print("function-local statics:       %d" % len(found["local-static"]))
    print("scratch buffers:              %d file-scope, %d function-level" %
          (len(found["scratch-file"]), len(found["scratch-local"])))
    print("process-wide setters:         %d (set only by tests: %s; by nothing: %s)" %
          (len(found["setters"]), ", ".join(tests_only) or "none",
           ", ".join(unused) or "none"))
    if listing:
        for entry in found.get(listing, []):
            rel, number, text = entry[0], entry[1], entry[2]
            if len(entry) > 3 and entry[3]:
                text = entry[3] + "::" + text
            print("%s:%d: %s" % (rel, number, text))


if __name__ == "__main__":
    main()
