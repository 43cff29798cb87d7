#!/usr/bin/python3
# Span walk of the spline polygon, transcribed from its rules: the control
# sequence of a face (each end vertex counted firstCount / lastCount
# times, an index past the end wrapping once), the per-basis stopping and
# closing rules, and the counting pass (1 + S per accepted span, one less
# when the closing flag was set).
#
# Input lines: "walk ID BASIS N CLOSED FIRST LAST S" (BASIS 0..6 as the
# record's basis numbers, N the face's vertex count).
# Output lines: "ID SPANS CLOSING COUNT".
import sys

STEP = {0: 3, 1: 3, 2: 2, 3: 2, 4: 1, 5: 1, 6: 1}


def vertex(k, n, F, L):
    size = n + F + L - 2 if n > 0 else 0
    if size <= 0 or k < 0:
        return None
    if k >= size:
        k -= size
    if k >= size:
        return None
    if k < F:
        return 0
    j = k + 1 - F
    if j < n - 1:
        return j
    if j - n + 1 >= L:
        return None
    return n - 1


def next_segment(basis, n, closed, F, L, S, i, state):
    size = n + F + L - 2
    p = [vertex(i + q, n, F, L) for q in range(4)]
    H = vertex(0, n, F, L)
    opn = not closed
    accept = 0 if S >= 2 else 1
    if basis in (0, 1):
        if size - i < 3 or p[1] is None or p[2] is None or p[3] is None:
            return 1
        if i + 3 >= F and opn and p[3] == H:
            return 1
        if i + 3 >= F and closed and p[3] == H:
            state["closing"] = 1
    elif basis == 2:
        if p[1] is None or p[2] is None or p[3] is None:
            return 1
        if i + 1 >= F and p[1] == H:
            return 1
        if i + 2 >= F and ((opn and p[2] == H) or (i + 3 >= F and p[3] == H)):
            return 1
        if i + 2 >= F and closed and p[2] == H:
            state["closing"] = 1
    elif basis == 3:
        if size - i < 2 or p[1] is None or p[2] is None:
            return 1
        if i + 2 >= F and opn and p[2] == H:
            return 1
        if i + 2 >= F and closed and p[2] == H:
            state["closing"] = 1
    elif basis in (4, 5):
        if p[1] is None or p[2] is None or p[3] is None:
            return 1
        if i + 3 >= F and opn and p[3] == H:
            return 1
        if i + 3 >= F and closed and p[3] == H:
            state["closing"] = 1
    else:
        if p[1] is None:
            return 1
        if i + 1 >= F and opn and p[1] == H:
            return 1
        if i + 1 >= F and closed and p[1] == H:
            state["closing"] = 1
        accept = 0 if S >= 1 else 1
    return accept


def main():
    out = []
    for line in open(sys.argv[1]):
        w = line.split()
        if not w or w[0] != "walk":
            continue
        rid = w[1]
        basis, n, closed, F, L, S = (int(x) for x in w[2:8])
        size = n + F + L - 2
        state = {"closing": 0}
        spans = 0
        i = 0
        while i < size:
            if next_segment(basis, n, bool(closed), F, L, S, i, state):
                break
            spans += 1
            i += STEP[basis]
        count = 1 + S * spans - state["closing"]
        out.append("%s %d %d %d" % (rid, spans, state["closing"], count))
    open(sys.argv[2], "w").write("\n".join(out) + "\n")


main()
