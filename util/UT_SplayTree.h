// Self-adjusting binary search tree of untyped items.
//
// Items are ordered by a compare function (negative, 0, positive); equal
// items are stored once. Recently used items move to the root. An optional
// depth limit given to insert rebalances trees that are filled in sorted
// order. The tree never frees its items.
#pragma once

struct UT_SplayNode {
    UT_SplayNode *left;
    UT_SplayNode *right;
    UT_SplayNode *parent;
    void *data;
    // Levels of the subtree below this node (a leaf 0), kept current by
    // every change of the tree's shape: the search for nodes deeper than a
    // limit skips the subtrees that hold none, instead of walking the tree.
    int height;
};

class UT_SplayTree {
public:
    typedef int (*Compare)(const void *a, const void *b);
    typedef int (*VisitFn)(void *item);
    typedef int (*VisitWithFn)(void *item, void *arg);

    explicit UT_SplayTree(Compare compare);
    virtual ~UT_SplayTree();

    // Deletes every node (not the items), the spare ones too.
    void clear();
    // Empties the tree keeping its nodes as spares, which the next inserts
    // take before they allocate (a tree filled the same way again makes no
    // heap call).
    void clearKeepingNodes();

    int entries() const { return myCount; }
    UT_SplayNode *root() const { return myRoot; }

    // Stores item. An equal item already stored is replaced (its node
    // splayed to the root) and 0 is returned; otherwise a new root node
    // holds item and 1 is returned. Once more than limit inserts were made
    // since the last check, the tree is rebalanced with balance(limit)
    // (limit > 0 only).
    int insert(void *item, int limit);
    // As above without a limit; returns 1 also when an item is replaced.
    int insert(void *item);

    // Takes out the item equal to item (null: the root's item) and returns
    // the stored item, or null when not found. Its node is kept as a spare.
    void *remove(void *item);
    // The node of the equal item, splayed to the root; null when absent.
    UT_SplayNode *find(void *item);
    // The stored item equal to item, or null; the tree is not changed.
    void *lookup(void *item) const;

    // In-order walks; fn returning 0 stops the walk and the call returns 0,
    // else 1.
    int traverse(VisitFn fn) const;
    int traverseWith(VisitWithFn fn, void *arg) const;
    int reverseTraverse(VisitFn fn) const;
    int reverseTraverseWith(VisitWithFn fn, void *arg) const;

    // Inserts every item of other, ascending; equal items replace.
    void merge(const UT_SplayTree &other);
    // Removes every item equal to an item of other.
    void subtract(const UT_SplayTree &other);

    // Splays nodes deeper than limit / 2 to the root until none is left,
    // each time the first one depth first, left subtree first.
    // limit / 2 must be at least log2 of the item count. Every search for
    // the next one passes only subtrees that hold a node that deep, so a
    // pass costs the splays it makes, not a walk of the whole tree.
    void balance(int limit);

    // Depth of the deepest node (root at 0, empty tree -1).
    int maxDepth() const { return myRoot ? myRoot->height : -1; }

private:
    UT_SplayTree(const UT_SplayTree &);
    UT_SplayTree &operator=(const UT_SplayTree &);

    void splay(UT_SplayNode *node);
    void rotate(UT_SplayNode *node);
    UT_SplayNode *search(const void *item) const;
    UT_SplayNode *findDeep(int limitDepth) const;
    void deleteSpares();

    Compare myCompare;
    UT_SplayNode *myRoot;
    int myCount;
    int myInsertsSinceBalance;
    // Nodes kept by clearKeepingNodes, chained through their left links.
    UT_SplayNode *mySpare = nullptr;
};
