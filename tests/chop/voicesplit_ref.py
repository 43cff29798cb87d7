#!/usr/bin/python3
"""Reference for the Voice Split operator.

Input lines "split LEVEL P W NCH LEN|input channels one after another|out"
where out is the output's track length, its track count, then each track's
samples. A numpy transcription: each channel is scanned with the open
word's length c and the quiet run s; a quiet run reaching P samples closes
the word (k - c .. k - s) when c - s >= W; the channel's end closes it
(L - c .. L - 1 - s) when c - s - 1 >= W. Word channels start at sample 0;
the output is as long as the longest word, a channel shorter than a later
word repeats its last sample, one longer than an earlier word is padded
with zeros. Exit status 0 when every line holds.
"""
import sys

import numpy as np


def split(chans, level, P, W):
    words = []
    for x in chans:
        L = len(x)
        c = s = 0
        for k in range(L):
            if abs(x[k]) >= level:
                c += 1
                s = 0
                continue
            s += 1
            if s < P:
                c += 1
                continue
            if c - s >= W:
                words.append(x[k - c:k - s + 1])
            c = 0
        if (L - 1 - s) - (L - c) >= W:
            words.append(x[L - c:L - s])
    length = 1
    out = []
    for w in words:
        if len(w) > length:
            out = [np.concatenate([o, np.full(len(w) - length, o[-1])]) for o in out]
            length = len(w)
        out.append(np.concatenate([w, np.zeros(length - len(w))]))
    return length, out


def main():
    bad = 0
    lines = [l for l in open(sys.argv[1]) if l.strip()]
    for line in lines:
        head, a, b = line.split("|")
        h = head.split()
        level, P, W, nch, L = float(h[1]), int(h[2]), int(h[3]), int(h[4]), int(h[5])
        x = np.array([float(v) for v in a.split()])
        chans = [x[i * L:(i + 1) * L] for i in range(nch)]
        got = [float(v) for v in b.split()]
        length, out = split(chans, level, P, W)
        want = [length, len(out)] + [v for o in out for v in o]
        if len(want) != len(got) or np.abs(np.array(want) - np.array(got)).max() > 1e-6:
            bad += 1
            print("MISMATCH", head, "want", want[:12], "got", got[:12])
    print("%d lines, %d mismatches" % (len(lines), bad))
    sys.exit(1 if bad else 0)


main()
