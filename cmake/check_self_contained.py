#!/usr/bin/python3
"""Checks that source files compile on their own, outside their unity batch.

In a unity build a file sees every header the files before it in its batch
included, so a missing #include goes unnoticed until the file moves to
another batch or the tree is built with -DKV_UNITY_BUILD=OFF. This script
compiles sources one by one with -fsyntax-only, with the flags the build
gives them (read from the build folder's compile_commands.json; a source of
a unity batch takes the batch's command).

Checking every source takes long, so a run checks:
  - the sources changed since the commit before HEAD (commits and the work
    tree), up to --changed-limit of them;
  - one slice of the others in rotation: the sources are dealt into slices of
    about --slice-size files, each slice spanning every module, and the
    commit picks the slice, so that successive commits cover the whole tree.
--all checks every source; --files checks the named ones.

usage: check_self_contained.py BUILD_DIR SOURCE_DIR [--all] [--files F ...]
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

UNITY_INCLUDE = re.compile(r'^#include\s+"([^"]+)"', re.M)
# Flags that only concern writing the object file or the precompiled header.
DROPPED = {"-c", "-fpch-preprocess", "-Winvalid-pch"}


def source_commands(build_dir, source_dir):
    """Maps each source (relative to source_dir) to its compile arguments
    (compiler first, source last) and working folder."""
    with open(os.path.join(build_dir, "compile_commands.json")) as f:
        entries = json.load(f)
    build_abs = os.path.realpath(build_dir) + os.sep
    source_abs = os.path.realpath(source_dir) + os.sep
    out = {}
    for e in entries:
        args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        path = os.path.realpath(os.path.join(e["directory"], e["file"]))
        if path.startswith(build_abs):
            if os.sep + "Unity" + os.sep not in path:
                continue  # generated sources
            with open(path) as f:
                members = UNITY_INCLUDE.findall(f.read())
        else:
            members = [path]
        for m in members:
            m = os.path.realpath(m)
            if not m.startswith(source_abs):
                continue
            rel = m[len(source_abs):]
            out[rel] = (compile_args(args, e["file"], m), e["directory"])
    return out


def compile_args(args, listed_file, source):
    """The build's arguments turned into a syntax check of source."""
    res = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a in DROPPED:
            continue
        if a == listed_file:
            continue
        res.append(a)
    return res + ["-fsyntax-only", source]


def git(source_dir, *args):
    try:
        p = subprocess.run(["git", "-C", source_dir] + list(args),
                           capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        return None
    return p.stdout if p.returncode == 0 else None


def changed_sources(source_dir, known):
    """Sources changed since the commit before HEAD, in the work tree too."""
    names = git(source_dir, "diff", "--name-only", "HEAD~1")
    if names is None:
        names = git(source_dir, "diff", "--name-only", "HEAD") or ""
    return sorted(n for n in set(names.split()) if n in known)


def rotation_slice(sources, slice_size, key):
    """The slice of sources that key picks. Sources are dealt out in sorted
    order, so each slice takes files of every module."""
    n = max(1, (len(sources) + slice_size - 1) // slice_size)
    k = int(hashlib.sha1(key.encode()).hexdigest(), 16) % n
    return sorted(sources)[k::n], k, n


def check(items, jobs):
    """Compiles each (source, args, folder); returns the failures in order."""
    def run(item):
        rel, args, cwd = item
        p = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
        return rel, p.returncode, p.stderr
    failed = []
    with concurrent.futures.ThreadPoolExecutor(jobs) as ex:
        for rel, rc, err in ex.map(run, items):
            if rc != 0:
                failed.append((rel, err or "compiler exit status %d\n" % rc))
    return failed


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("build_dir")
    ap.add_argument("source_dir")
    ap.add_argument("--all", action="store_true", help="check every source")
    ap.add_argument("--files", nargs="*", default=[], help="sources to check")
    ap.add_argument("--slice-size", type=int, default=12)
    ap.add_argument("--changed-limit", type=int, default=12)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--key", help="picks the slice (default: the HEAD commit)")
    a = ap.parse_args(argv)

    commands = source_commands(a.build_dir, a.source_dir)
    if not commands:
        print("no sources in %s/compile_commands.json" % a.build_dir)
        return 1
    if a.all:
        chosen = sorted(commands)
    elif a.files:
        unknown = [f for f in a.files if f not in commands]
        if unknown:
            print("not sources of this build: " + " ".join(unknown))
            return 1
        chosen = a.files
    else:
        changed = changed_sources(a.source_dir, commands)
        if len(changed) > a.changed_limit:
            print("%d changed sources, checking the first %d (--all for every one)"
                  % (len(changed), a.changed_limit))
            changed = changed[:a.changed_limit]
        key = a.key or (git(a.source_dir, "rev-parse", "HEAD") or "").strip()
        rest = [s for s in commands if s not in set(changed)]
        part, k, n = rotation_slice(rest, a.slice_size, key)
        print("changed: %d, rotation slice %d of %d: %d sources"
              % (len(changed), k + 1, n, len(part)))
        chosen = changed + part

    items = [(s,) + commands[s] for s in chosen]
    failed = check(items, a.jobs)
    for rel, err in failed:
        print("== %s does not compile on its own:\n%s" % (rel, err))
    print("%d of %d sources compile on their own" % (len(items) - len(failed), len(items)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
