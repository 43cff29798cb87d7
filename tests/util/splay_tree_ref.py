"""Self-adjusting search tree of integers, written from the container's
description alone: insert by splitting the tree around the new item, the
equal item splayed and replaced, removal through the splayed node, and the
rebalancing pass that splays the first node deeper than limit / 2 (depth
first, left subtree first) to the root until none is left, searching the
whole tree every time.

Reads operations, one a line, from the file named by the first argument:
  insert ITEM LIMIT | remove ITEM | find ITEM | shape ID
and for every "shape" prints "shape ID" followed by the items of the tree
in preorder, each with its depth."""

import sys


class Node:
    __slots__ = ("item", "left", "right", "parent")

    def __init__(self, item):
        self.item = item
        self.left = self.right = self.parent = None


def hang(node, chain, first, then):
    """Links the nodes of chain below node: the first as its child on side
    first, each next as the child on side then of the one before, the
    last one's child on that side cleared."""
    prev = node
    for i, t in enumerate(chain):
        setattr(prev, first if i == 0 else then, t)
        t.parent = prev
        prev = t
    if chain:
        setattr(chain[-1], then, None)


class Tree:
    def __init__(self):
        self.root = None
        self.count = 0
        self.since = 0

    def search(self, item):
        n = self.root
        while n is not None and n.item != item:
            n = n.left if item < n.item else n.right
        return n

    def rotate(self, x):
        p = x.parent
        g = p.parent
        if p.left is x:
            p.left = x.right
            if x.right is not None:
                x.right.parent = p
            x.right = p
        else:
            p.right = x.left
            if x.left is not None:
                x.left.parent = p
            x.left = p
        p.parent = x
        x.parent = g
        if g is None:
            self.root = x
        elif g.left is p:
            g.left = x
        else:
            g.right = x

    def splay(self, x):
        while x.parent is not None:
            p = x.parent
            g = p.parent
            if g is None:
                self.rotate(x)
            elif (g.left is p) == (p.left is x):
                self.rotate(p)
                self.rotate(x)
            else:
                self.rotate(x)
                self.rotate(x)

    def insert(self, item, limit):
        found = self.search(item)
        if found is not None:
            self.splay(found)
        else:
            node = Node(item)
            # Items less than or equal go left, the larger ones right.
            lows, highs = [], []
            t = self.root
            while t is not None:
                if item < t.item:
                    highs.append(t)
                    t = t.left
                else:
                    lows.append(t)
                    t = t.right
            hang(node, lows, "left", "right")
            hang(node, highs, "right", "left")
            self.root = node
            self.count += 1
        self.since += 1
        if self.since > limit:
            self.since = 0
            if limit > 0:
                self.balance(limit)

    def remove(self, item):
        node = self.search(item)
        if node is None:
            return
        self.splay(node)
        left, right = node.left, node.right
        if right is not None:
            m = right
            while m.left is not None:
                m = m.left
            if m is not right:
                m.parent.left = m.right
                if m.right is not None:
                    m.right.parent = m.parent
                m.right = right
                right.parent = m
            m.left = left
            if left is not None:
                left.parent = m
            new_root = m
        else:
            new_root = left
        if new_root is not None:
            new_root.parent = None
        self.root = new_root
        self.count -= 1

    def find(self, item):
        n = self.search(item)
        if n is not None:
            self.splay(n)

    def first_deeper(self, depth):
        stack = [(self.root, 0)] if self.root is not None else []
        while stack:
            n, d = stack.pop()
            if d > depth:
                return n
            if n.right is not None:
                stack.append((n.right, d + 1))
            if n.left is not None:
                stack.append((n.left, d + 1))
        return None

    def balance(self, limit):
        depth = limit // 2
        while True:
            n = self.first_deeper(depth)
            if n is None:
                return
            self.splay(n)

    def preorder(self):
        out = []
        stack = [(self.root, 0)] if self.root is not None else []
        while stack:
            n, d = stack.pop()
            out.append((n.item, d))
            if n.right is not None:
                stack.append((n.right, d + 1))
            if n.left is not None:
                stack.append((n.left, d + 1))
        return out


def main():
    tree = Tree()
    with open(sys.argv[1]) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "insert":
                tree.insert(int(w[1]), int(w[2]))
            elif w[0] == "remove":
                tree.remove(int(w[1]))
            elif w[0] == "find":
                tree.find(int(w[1]))
            elif w[0] == "shape":
                cells = " ".join("%d %d" % p for p in tree.preorder())
                print("shape %s %s" % (w[1], cells))


main()
