#!/usr/bin/python3
"""Reference clusters of point consolidation.

Reads "dist D" and "point x y z" lines. Points are close when every
coordinate differs by at most D (a cube). Prints, one line each, the
clusters as ";"-separated lists of point indices (ascending inside a
cluster, clusters in the order they are made):

  plain       a point and the close points after it along the sort axis not
              taken yet (the sweep, transcribed)
  transitive  the same, where every point that joins scans on from its own
              place in the order for the close points not taken yet
  fast        like plain, the survivor (first in the order) listed first
  components  connected components of scipy cKDTree.query_pairs(p=inf)
              joined by union-find (no order): every transitive cluster
              lies within one of them
"""
import sys

import numpy as np
from scipy.spatial import cKDTree


def sort_order(P):
    ext = P.max(axis=0) - P.min(axis=0)
    ex, ey, ez = (np.float32(v) for v in ext)
    axis = 0 if (ex >= ey and ex >= ez) else (1 if ey >= ez else 2)
    return list(np.argsort(P[:, axis], kind="stable")), axis


def close(P, a, b, d):
    return bool(np.all(np.abs(P[a] - P[b]) <= d))


def sweep(P, d, transitive):
    order, _ = sort_order(P)
    rank = {p: i for i, p in enumerate(order)}
    taken = set()
    clusters = []
    for i, p in enumerate(order):
        if p in taken:
            continue
        taken.add(p)
        members = [p]
        work = [i]
        while work:
            k = work.pop()
            # A joined point scans on from its own place k in the order;
            # the points before it are not searched from it again. The
            # plain search scans only from the seed k = i.
            for j in range(k + 1, len(order)):
                q = order[j]
                if q in taken or not close(P, order[k], q, d):
                    continue
                taken.add(q)
                members.append(q)
                if transitive:
                    work.append(j)
        clusters.append(members)
    return clusters, rank


def components(P, d):
    parent = list(range(len(P)))

    def find(a):
        while parent[a] != a:
            parent[a] = parent[parent[a]]
            a = parent[a]
        return a

    for a, b in cKDTree(P).query_pairs(r=d, p=np.inf):
        parent[find(a)] = find(b)
    groups = {}
    for i in range(len(P)):
        groups.setdefault(find(i), []).append(i)
    return sorted(sorted(g) for g in groups.values())


def show(clusters):
    return ";".join(" ".join(str(int(i)) for i in c) for c in clusters)


def main():
    d = 0.0
    pts = []
    with open(sys.argv[1]) as f:
        for line in f:
            w = line.split()
            if w and w[0] == "dist":
                d = float(w[1])
            elif w and w[0] == "point":
                pts.append([float(v) for v in w[1:4]])
    P = np.array(pts, dtype=np.float32).astype(np.float64)
    plain, _ = sweep(P, d, False)
    trans, _ = sweep(P, d, True)
    print("plain", show([sorted(c) for c in plain]))
    print("transitive", show([sorted(c) for c in trans]))
    print("fast", show([[c[0]] + sorted(c[1:]) for c in plain]))
    print("components", show(components(P, d)))


if __name__ == "__main__":
    main()
