#!/usr/bin/python3
"""Reference reading of group patterns, written from the pattern grammar
alone (the numeric words read by the numeric range pattern grammar: tokens
with a "*" are all-ends, others are read with atoi), for the group parser
tests.

Input (argv[1]), one record a line:
  count <kind> <n>                    element count of kind p (points) or r
  group <kind> <name> <internal> <member>...
  case <id> <kind> <allowNumbers> <hex of the pattern bytes>
Output (argv[2]), one line per case: "<id> null", "<id> skip" (vertex
words, not modelled here) or "<id> <member>..." with the members sorted.
"""
import re
import sys

NUMERIC = set("0123456789.*:,!-^")
SPACES = " \t\r\n"
MAX_PATTERN = 8191


def wildcard(name, pat):
    """'*' any run, '?' one character, '[...]' one of the listed characters
    (a '[' without a ']' after it matches nothing); case-sensitive."""
    rx = ""
    i = 0
    while i < len(pat):
        c = pat[i]
        if c == "*":
            rx += ".*"
        elif c == "?":
            rx += "."
        elif c == "[":
            close = pat.find("]", i + 1)
            if close < 0:
                rx += "(?!)"
            else:
                chars = pat[i + 1:close]
                rx += "[" + "".join(re.escape(x) for x in chars) + "]" if chars else "(?!)"
                i = close
        else:
            rx += re.escape(c)
        i += 1
    return re.fullmatch(rx, name, re.S) is not None


def multi_match(name, text):
    result = False
    for piece in text.split():
        if piece.startswith("^"):
            if result and wildcard(name, piece[1:]):
                result = False
        elif not result and wildcard(name, piece):
            result = True
    return result


def atoi(tok):
    """C atoi of a token: optional sign, then the leading digits (0 if none)."""
    m = re.match(r"[ \t]*([+-]?)(\d*)", tok)
    v = int(m.group(2)) if m.group(2) else 0
    return -v if m.group(1) == "-" else v


def take_token(text, i, stops):
    j = i
    while j < len(text) and text[j] not in stops:
        j += 1
    return text[i:j], j


def parse_end(text, i):
    """end: primary, optionally '.' and a secondary. A token holding '*' is an
    all-end, any other is read with atoi and must not be empty. Returns
    (all, value, has_secondary, i) or None."""
    tok, i = take_token(text, i, ".-:")
    if not tok:
        return None
    has_sec = False
    if i < len(text) and text[i] == ".":
        sec, i = take_token(text, i + 1, "-:")
        if not sec:
            return None
        has_sec = True
    return ("*" in tok, 0 if "*" in tok else atoi(tok), has_sec, i)


def selected(body, count):
    """Element numbers a one-level word selects, "vertex" for a two-level
    word, or None when the numeric pattern grammar rejects its form."""
    if count == 0:
        return None
    i = 0
    comp = body.startswith("!")
    if comp:
        i = 1
    first = parse_end(body, i)
    if first is None:
        return None
    i = first[3]
    last = first
    if i < len(body) and body[i] == "-":
        last = parse_end(body, i + 1)
        if last is None or last[0] != first[0] or last[2] != first[2]:
            return None
        i = last[3]
    take, every = 1, 1
    if i < len(body) and body[i] == ":":
        a, i = take_token(body, i + 1, ",")
        if not a:
            return None
        if i < len(body) and body[i] == ",":
            b, i = take_token(body, i + 1, "")
            if not b:
                return None
            take, every = atoi(a), atoi(b)
        else:
            every = atoi(a)
        if take < 1 or every < 1:
            return None
    if i != len(body):
        return None
    if first[2]:
        return "vertex"
    if first[0]:
        start, end = 0, count - 1
    else:
        start, end = first[1], last[1]
        if start < 0 or end < 0:
            return None
        start, end = min(start, count - 1), min(end, count - 1)
    step = 1 if end >= start else -1
    walked = list(range(start, end + step, step))
    kept = [p for i, p in enumerate(walked) if i % every < take]
    if comp:
        inside = set(kept)
        return [p for p in range(count) if p not in inside]
    return kept


def parse(pattern, kind, allow, counts, groups):
    work = pattern[:MAX_PATTERN]
    count = counts[kind]
    mine = [g for g in groups if g[0] == kind]
    names = {g[1] for g in mine}
    result = None
    if allow:
        all_numeric = True
        out = list(work)
        for m in re.finditer(r"[^ \t\r\n]+", work):
            w = m.group(0)
            if not set(w) <= NUMERIC:
                all_numeric = False
                continue
            if w == "*" or w.startswith("^*") or w in names:
                all_numeric = False
                continue
            remove = w.startswith("^")
            body = w[1:] if remove else w
            sel = selected(body, count)
            if sel == "vertex":
                if kind == "r":
                    return "skip"
                # Points have no vertices: the form is rejected.
                sel = None
            if sel is None:
                continue
            for p in sel:
                if remove:
                    if result is not None:
                        result.discard(p)
                elif result is None:
                    result = {p}
                else:
                    result.add(p)
            for i in range(m.start(), m.end()):
                out[i] = " "
        work = "".join(out)
        if all_numeric:
            return result
    if any(c in work for c in SPACES + "?*["):
        for _, name, internal, members in mine:
            if internal or not multi_match(name, work):
                continue
            if result is None:
                result = set()
            result |= set(members)
        return result
    for _, name, internal, members in mine:
        if name == work and not internal:
            return set(members)
    return None


def main():
    counts = {}
    groups = []
    out = []
    for line in open(sys.argv[1], encoding="latin-1"):
        f = line.split()
        if not f:
            continue
        if f[0] == "count":
            counts[f[1]] = int(f[2])
        elif f[0] == "group":
            groups.append((f[1], f[2], f[3] == "1", [int(x) for x in f[4:]]))
        elif f[0] == "case":
            pattern = bytes.fromhex(f[4]).decode("latin-1") if len(f) > 4 else ""
            r = parse(pattern, f[2], f[3] == "1", counts, groups)
            if r == "skip":
                out.append(f[1] + " skip")
            elif r is None:
                out.append(f[1] + " null")
            else:
                out.append(" ".join([f[1]] + [str(x) for x in sorted(r)]))
    with open(sys.argv[2], "w") as fh:
        fh.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
