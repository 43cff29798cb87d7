#!/usr/bin/python3
"""Fails when the build read a system file that the Makefile would not install.

Every header that ninja recorded as read by a compile, and every library on
a link line of build.ninja (absolute paths and -l names looked up on the
linker's search path), that lies under /usr must belong to a Debian package
that the Makefile's package lists install: a package of a list or one that a
listed package depends on, as installed on this machine. The libraries,
tests and programs may use only PACKAGES; the benchmark programs may also
use BENCH_PACKAGES and the fuzz targets FUZZ_PACKAGES.

A machine that happens to have a package installed by hand builds and tests
green without it; on a fresh machine the same build stops. This check makes
the first machine fail too.

Usage: check_packages.py BUILD_DIR MAKEFILE
"""

import os
import re
import shlex
import subprocess
import sys

# The Makefile's lists, and which of them each kind of target may use.
LISTS = ("PACKAGES", "BENCH_PACKAGES", "FUZZ_PACKAGES")
ALLOWED = {
    "core": ("PACKAGES",),
    "bench": ("PACKAGES", "BENCH_PACKAGES"),
    "fuzz": ("PACKAGES", "FUZZ_PACKAGES"),
}


def read_lists(makefile):
    """The package names of each list (continued lines joined)."""
    text = open(makefile, encoding="utf-8").read().replace("\\\n", " ")
    lists = {}
    for line in text.splitlines():
        m = re.match(r"^([A-Z_]+)\s*[:?]?=\s*(.*)$", line)
        if m and m.group(1) in LISTS:
            lists[m.group(1)] = m.group(2).split()
    missing = [n for n in LISTS if n not in lists]
    if missing:
        sys.exit("check_packages: %s defines no %s" % (makefile, ", ".join(missing)))
    return lists


def kind_of(output):
    """The kind of target a build output (object or program) belongs to."""
    first = output.split("/", 1)[0]
    base = os.path.basename(output)
    if first == "bench" or base.startswith("bench_"):
        return "bench"
    if first == "fuzz" or base.startswith("fuzz_"):
        return "fuzz"
    return "core"


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          universal_newlines=True, **kw)


def header_uses(build):
    """{system file: set of kinds} from ninja's dependency records."""
    p = run(["ninja", "-C", build, "-t", "deps"])
    if p.returncode != 0:
        sys.exit("check_packages: ninja -t deps failed:\n" + p.stderr)
    uses = {}
    kind = "core"
    for line in p.stdout.splitlines():
        if not line.strip():
            continue
        if not line[0].isspace():
            kind = kind_of(line.split(":", 1)[0])
            continue
        path = line.strip()
        if path.startswith("/usr/"):
            uses.setdefault(os.path.normpath(path), set()).add(kind)
    return uses


def linker_dirs(build):
    """The compiler's library search path, in its order."""
    cxx = "c++"
    cache = os.path.join(build, "CMakeCache.txt")
    if os.path.exists(cache):
        for line in open(cache, encoding="utf-8", errors="replace"):
            if line.startswith("CMAKE_CXX_COMPILER:"):
                cxx = line.split("=", 1)[1].strip() or cxx
    p = run([cxx, "-print-search-dirs"])
    dirs = []
    for line in p.stdout.splitlines():
        if line.startswith("libraries:"):
            for d in line.split("=", 1)[1].split(":"):
                d = os.path.normpath(d)
                if d and d not in dirs:
                    dirs.append(d)
    return dirs


def find_library(name, dirs):
    """The file the linker takes for -l NAME (shared before static)."""
    files = [name[1:]] if name.startswith(":") else ["lib%s.so" % name, "lib%s.a" % name]
    for d in dirs:
        for f in files:
            path = os.path.join(d, f)
            if os.path.exists(path):
                return path
    return None


def library_uses(build, problems):
    """{system file: set of kinds} from the link lines of build.ninja."""
    default_dirs = linker_dirs(build)
    uses = {}
    output = None
    kind = "core"
    lines = open(os.path.join(build, "build.ninja"), encoding="utf-8").read().split("\n")
    # Variables of one link statement: its indented lines after "build".
    links = []
    for line in lines:
        if line.startswith("build ") and "_LINKER__" in line:
            output = line[6:].split(":", 1)[0].strip().replace("$ ", " ")
            links.append([output, {}])
        elif line.startswith("  ") and links and output is not None and "=" in line:
            key, value = line.strip().split("=", 1)
            links[-1][1][key.strip()] = value.strip()
        elif not line.startswith("  "):
            output = None
    for output, var in links:
        kind = kind_of(output)
        words = shlex.split(var.get("LINK_LIBRARIES", "")) + \
            shlex.split(var.get("LINK_FLAGS", ""))
        dirs = []
        for w in shlex.split(var.get("LINK_PATH", "")) + words:
            if w.startswith("-L"):
                dirs.append(os.path.normpath(w[2:]))
        dirs += default_dirs
        for w in words:
            path = None
            if w.startswith("-l"):
                path = find_library(w[2:], dirs)
                if path is None:
                    problems.append("%s: the linker finds no library for %s" % (output, w))
                    continue
            elif w.startswith("/"):
                path = w
            if path and os.path.normpath(path).startswith("/usr/"):
                uses.setdefault(os.path.normpath(path), set()).add(kind)
    return uses


def owners(paths):
    """{path: set of packages} from dpkg; a path no package owns is absent.

    With the merged /usr a package may list the /lib form of a /usr/lib
    file, or the file under a folder reached by a link: each path is also
    asked for in those forms."""
    forms = {}
    for p in paths:
        alt = {p, os.path.realpath(p)}
        for a in list(alt):
            for top in ("/usr/lib/", "/usr/bin/", "/usr/sbin/"):
                if a.startswith(top):
                    alt.add(a[4:])
        for a in alt:
            forms.setdefault(a, set()).add(p)
    found = {}
    names = sorted(forms)
    for i in range(0, len(names), 500):
        p = run(["dpkg-query", "-S"] + names[i:i + 500])
        for line in p.stdout.splitlines():
            if line.startswith("diversion ") or ": " not in line:
                continue
            pkgs, path = line.rsplit(": ", 1)
            for orig in forms.get(path, ()):
                for pkg in pkgs.split(","):
                    found.setdefault(orig, set()).add(pkg.strip().split(":")[0])
    return found


def installed_graph():
    """{package: set of packages it depends on} over the installed packages,
    each dependency resolved to the installed package that meets it (any
    installed alternative, any installed provider of a virtual name)."""
    p = run(["dpkg-query", "-W", "-f",
             "${db:Status-Abbrev}\t${Package}\t${Pre-Depends}\t${Depends}\t${Provides}\n"])
    rows = []
    providers = {}
    for line in p.stdout.splitlines():
        f = line.split("\t")
        if len(f) < 5 or not f[0].startswith("ii"):
            continue
        rows.append(f)
        providers.setdefault(f[1], set()).add(f[1])
        for prov in f[4].split(","):
            prov = prov.strip().split(" ")[0].split(":")[0]
            if prov:
                providers.setdefault(prov, set()).add(f[1])
    graph = {}
    for f in rows:
        deps = graph.setdefault(f[1], set())
        for clause in (f[2] + "," + f[3]).split(","):
            for alt in clause.split("|"):
                name = alt.strip().split(" ")[0].split(":")[0]
                if name:
                    deps |= providers.get(name, set())
    return graph


def closure(graph, roots):
    seen = set()
    todo = [r for r in roots if r in graph]
    while todo:
        p = todo.pop()
        if p in seen:
            continue
        seen.add(p)
        todo.extend(graph.get(p, ()))
    return seen


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build, makefile = sys.argv[1], sys.argv[2]
    if not os.path.exists(os.path.join(build, "build.ninja")):
        sys.exit("check_packages: %s has no build.ninja; build first" % build)
    lists = read_lists(makefile)
    problems = []
    uses = header_uses(build)
    for path, kinds in library_uses(build, problems).items():
        uses.setdefault(path, set()).update(kinds)

    graph = installed_graph()
    # The benchmark and fuzz lists are installed only by their own targets.
    not_installed = sorted(p for p in lists["PACKAGES"] if p not in graph)
    covered = {kind: closure(graph, [p for n in names for p in lists[n]])
               for kind, names in ALLOWED.items()}
    owner = owners(sorted(uses))

    # Missing packages, each with the files that need it.
    wanted = {}
    for path in sorted(uses):
        pkgs = owner.get(path)
        if not pkgs:
            problems.append("%s belongs to no Debian package" % path)
            continue
        for kind in sorted(uses[path]):
            if not pkgs & covered[kind]:
                key = (sorted(pkgs)[0], kind)
                wanted.setdefault(key, []).append(path)
    for (pkg, kind), paths in sorted(wanted.items()):
        where = {"core": "PACKAGES", "bench": "BENCH_PACKAGES",
                 "fuzz": "FUZZ_PACKAGES"}[kind]
        shown = ", ".join(paths[:3]) + (" ..." if len(paths) > 3 else "")
        problems.append("%s (%s targets read %s) is missing from the Makefile's %s"
                        % (pkg, kind, shown, where))
    if not_installed:
        problems.append("listed but not installed (run make deps): " + " ".join(not_installed))

    if problems:
        print("Package check of %s failed:" % build)
        for p in problems:
            print("  " + p)
        return 1
    print("Package check: %d system files read by the build, all from listed packages"
          % len(uses))
    return 0


if __name__ == "__main__":
    sys.exit(main())
