#!/usr/bin/python3
"""Sequence collapsing of a file name listing, written step by step from
the description of the file chooser's collapser: each remaining name in
listing order takes the later names of its prefix, digit run and suffix as
members, and is replaced by one pattern entry when it found any.

Usage: sequence_collapse_ref.py < names (one a line); prints the result.
"""
import sys


def split(name):
    dot = name.rfind('.')
    end = dot if dot >= 0 else len(name)
    i = end
    while i > 0 and not name[i - 1].isdigit():
        i -= 1
    if i == 0:
        return None
    run_end = i
    while i > 0 and name[i - 1].isdigit():
        i -= 1
    return name[:i], name[i:run_end], name[run_end:]


def collapse(names):
    names = list(names)
    k = 0
    while k < len(names):
        parts = split(names[k])
        # A run past nine digits does not fit the frame's int: such names
        # stay as they are and join no sequence.
        if parts is None or len(parts[1]) > 9:
            k += 1
            continue
        prefix, run, suffix = parts
        first = int(run)
        start = end = first
        least = greatest = len(run)
        padded = run.startswith('0')
        step = 2147483647
        found = False
        j = k + 1
        while j < len(names):
            m = names[j]
            mid = m[len(prefix):len(m) - len(suffix)] if len(suffix) else m[len(prefix):]
            if (len(m) > len(prefix) + len(suffix) and m.startswith(prefix)
                    and m.endswith(suffix) and mid.isdigit() and mid.isascii()
                    and len(mid) <= 9):
                n = int(mid)
                if n < start:
                    start = n
                elif n > end:
                    end = n
                if len(mid) < least:
                    least = len(mid)
                elif len(mid) > greatest:
                    greatest = len(mid)
                if mid.startswith('0'):
                    padded = True
                d = abs(n - first)
                if 1 <= d < step:
                    step = d
                del names[j]
                found = True
                continue
            j += 1
        if found:
            # Members that all repeat the first number (img01, img1) give no
            # distance; the range is then one frame, not "by 2147483647".
            if step == 2147483647:
                step = 1
            var = 'F'
            if least == greatest and padded and 2 <= least <= 9:
                var += str(least)
            if step > 1:
                rng = '(%d-%d by %d)' % (start, end, step)
            else:
                rng = '(%d-%d)' % (start, end)
            if suffix and suffix[0].isascii() and suffix[0].isalnum():
                names[k] = '%s${%s}%s %s' % (prefix, var, suffix, rng)
            else:
                names[k] = '%s$%s%s %s' % (prefix, var, suffix, rng)
        k += 1
    return names


if __name__ == '__main__':
    for line in collapse(l.rstrip('\n') for l in sys.stdin):
        print(line)
