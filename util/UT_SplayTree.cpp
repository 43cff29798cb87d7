#include "util/UT_SplayTree.h"

#include <new>

namespace {
// In-order neighbours through the parent links, so that walks need no
// recursion however deep the tree is.
UT_SplayNode *
leftmost(UT_SplayNode *n)
{
    while (n && n->left)
        n = n->left;
    return n;
}

UT_SplayNode *
rightmost(UT_SplayNode *n)
{
    while (n && n->right)
        n = n->right;
    return n;
}

UT_SplayNode *
successor(UT_SplayNode *n)
{
    if (n->right)
        return leftmost(n->right);
    UT_SplayNode *p = n->parent;
    while (p && n == p->right) {
        n = p;
        p = p->parent;
    }
    return p;
}

UT_SplayNode *
predecessor(UT_SplayNode *n)
{
    if (n->left)
        return rightmost(n->left);
    UT_SplayNode *p = n->parent;
    while (p && n == p->left) {
        n = p;
        p = p->parent;
    }
    return p;
}

int
heightOf(const UT_SplayNode *n)
{
    return n ? n->height : -1;
}

// The height of n from its children's.
void
fixHeight(UT_SplayNode *n)
{
    int l = heightOf(n->left), r = heightOf(n->right);
    n->height = 1 + (l > r ? l : r);
}

// Takes the subtree at n apart (left subtree, right subtree, then the
// node), handing each node to drop.
template <typename Drop>
void
dropSubtree(UT_SplayNode *n, Drop drop)
{
    while (n) {
        if (n->left) {
            n = n->left;
        } else if (n->right) {
            n = n->right;
        } else {
            UT_SplayNode *p = n->parent;
            if (p) {
                if (p->left == n)
                    p->left = 0;
                else
                    p->right = 0;
            }
            drop(n);
            n = p;
        }
    }
}

void
deleteSubtree(UT_SplayNode *n)
{
    dropSubtree(n, [](UT_SplayNode *x) { delete x; });
}
} // namespace

UT_SplayTree::UT_SplayTree(Compare compare)
    : myCompare(compare), myRoot(0), myCount(0), myInsertsSinceBalance(0)
{
}

UT_SplayTree::~UT_SplayTree()
{
    clear();
}

void
UT_SplayTree::clear()
{
    deleteSubtree(myRoot);
    myRoot = 0;
    myCount = 0;
    deleteSpares();
}

void
UT_SplayTree::clearKeepingNodes()
{
    UT_SplayNode *&spare = mySpare;
    dropSubtree(myRoot, [&spare](UT_SplayNode *x) {
        x->left = spare;
        spare = x;
    });
    myRoot = 0;
    myCount = 0;
}

void
UT_SplayTree::deleteSpares()
{
    while (mySpare) {
        UT_SplayNode *n = mySpare;
        mySpare = n->left;
        delete n;
    }
}

UT_SplayNode *
UT_SplayTree::search(const void *item) const
{
    UT_SplayNode *n = myRoot;
    while (n) {
        int c = myCompare(item, n->data);
        if (c == 0)
            return n;
        n = c < 0 ? n->left : n->right;
    }
    return 0;
}

// One rotation that lifts node above its parent.
void
UT_SplayTree::rotate(UT_SplayNode *node)
{
    UT_SplayNode *p = node->parent;
    UT_SplayNode *g = p->parent;
    if (p->left == node) {
        p->left = node->right;
        if (node->right)
            node->right->parent = p;
        node->right = p;
    } else {
        p->right = node->left;
        if (node->left)
            node->left->parent = p;
        node->left = p;
    }
    p->parent = node;
    node->parent = g;
    // Both subtrees that moved kept their shape: the two nodes' heights
    // follow from them. The ancestors' are set by the rotations above,
    // which the splay goes on with up to the root.
    fixHeight(p);
    fixHeight(node);
    if (!g)
        myRoot = node;
    else if (g->left == p)
        g->left = node;
    else
        g->right = node;
}

void
UT_SplayTree::splay(UT_SplayNode *node)
{
    while (node->parent) {
        UT_SplayNode *p = node->parent;
        UT_SplayNode *g = p->parent;
        if (!g) {
            rotate(node);
        } else if ((g->left == p) == (p->left == node)) {
            rotate(p); // zig-zig
            rotate(node);
        } else {
            rotate(node); // zig-zag
            rotate(node);
        }
    }
}

int
UT_SplayTree::insert(void *item, int limit)
{
    int result;
    UT_SplayNode *found = search(item);
    if (found) {
        splay(found);
        found->data = item;
        result = 0;
    } else {
        UT_SplayNode *node = mySpare;
        if (node)
            mySpare = node->left;
        else
            node = new (std::nothrow) UT_SplayNode;
        if (!node)
            return 0;
        node->left = node->right = node->parent = 0;
        node->data = item;
        node->height = 0;
        // Split the old tree around item: items that compare less than or
        // equal go to the new node's left, the larger ones to its right.
        UT_SplayNode **lhook = &node->left, **rhook = &node->right;
        UT_SplayNode *lparent = node, *rparent = node;
        UT_SplayNode *t = myRoot;
        while (t) {
            if (myCompare(item, t->data) < 0) {
                *rhook = t;
                t->parent = rparent;
                rparent = t;
                rhook = &t->left;
                t = t->left;
            } else {
                *lhook = t;
                t->parent = lparent;
                lparent = t;
                lhook = &t->right;
                t = t->right;
            }
        }
        *lhook = 0;
        *rhook = 0;
        // The split changed only one child of each node it passed: the
        // heights are set again up each side's chain, from its end.
        for (UT_SplayNode *x = lparent; x != node; x = x->parent)
            fixHeight(x);
        for (UT_SplayNode *x = rparent; x != node; x = x->parent)
            fixHeight(x);
        fixHeight(node);
        myRoot = node;
        ++myCount;
        result = 1;
    }
    if (++myInsertsSinceBalance > limit) {
        myInsertsSinceBalance = 0;
        if (limit > 0)
            balance(limit);
    }
    return result;
}

int
UT_SplayTree::insert(void *item)
{
    insert(item, 0);
    return 1;
}

void *
UT_SplayTree::remove(void *item)
{
    UT_SplayNode *node = item ? search(item) : myRoot;
    if (!node)
        return 0;
    splay(node);
    UT_SplayNode *left = node->left, *right = node->right;
    UT_SplayNode *newRoot;
    if (right) {
        UT_SplayNode *min = leftmost(right);
        if (min != right) {
            min->parent->left = min->right;
            if (min->right)
                min->right->parent = min->parent;
            // The chain from the minimum's place up to the right child
            // lost a level at most.
            for (UT_SplayNode *x = min->parent;; x = x->parent) {
                fixHeight(x);
                if (x == right)
                    break;
            }
            min->right = right;
            right->parent = min;
        }
        min->left = left;
        if (left)
            left->parent = min;
        fixHeight(min);
        newRoot = min;
    } else {
        newRoot = left;
    }
    if (newRoot)
        newRoot->parent = 0;
    myRoot = newRoot;
    void *data = node->data;
    // The node is kept as a spare for the next insert.
    node->left = mySpare;
    mySpare = node;
    --myCount;
    return data;
}

UT_SplayNode *
UT_SplayTree::find(void *item)
{
    UT_SplayNode *n = search(item);
    if (n)
        splay(n);
    return n;
}

void *
UT_SplayTree::lookup(void *item) const
{
    UT_SplayNode *n = search(item);
    return n ? n->data : 0;
}

int
UT_SplayTree::traverse(VisitFn fn) const
{
    for (UT_SplayNode *n = leftmost(myRoot); n; n = successor(n))
        if (!fn(n->data))
            return 0;
    return 1;
}

int
UT_SplayTree::traverseWith(VisitWithFn fn, void *arg) const
{
    for (UT_SplayNode *n = leftmost(myRoot); n; n = successor(n))
        if (!fn(n->data, arg))
            return 0;
    return 1;
}

int
UT_SplayTree::reverseTraverse(VisitFn fn) const
{
    for (UT_SplayNode *n = rightmost(myRoot); n; n = predecessor(n))
        if (!fn(n->data))
            return 0;
    return 1;
}

int
UT_SplayTree::reverseTraverseWith(VisitWithFn fn, void *arg) const
{
    for (UT_SplayNode *n = rightmost(myRoot); n; n = predecessor(n))
        if (!fn(n->data, arg))
            return 0;
    return 1;
}

void
UT_SplayTree::merge(const UT_SplayTree &other)
{
    if (&other == this)
        return;
    for (UT_SplayNode *n = leftmost(other.myRoot); n; n = successor(n))
        insert(n->data);
}

void
UT_SplayTree::subtract(const UT_SplayTree &other)
{
    if (&other == this)
        return;
    for (UT_SplayNode *n = leftmost(other.myRoot); n; n = successor(n)) {
        // Looked up first: a null item given to remove would mean the
        // root's item rather than the item equal to null.
        UT_SplayNode *mine = search(n->data);
        if (mine) {
            splay(mine);
            remove(0);
        }
    }
}

// The first node, depth first and left subtree first, deeper than depth.
// A subtree at depth d holds such a node exactly when d plus its height
// passes depth: the walk goes down into the first subtree that does and
// never into one that does not, so it is one path long.
UT_SplayNode *
UT_SplayTree::findDeep(int depth) const
{
    UT_SplayNode *n = myRoot;
    if (!n || n->height <= depth)
        return 0;
    int d = 0;
    while (d <= depth) {
        ++d;
        n = n->left && d + n->left->height > depth ? n->left : n->right;
    }
    return n;
}

void
UT_SplayTree::balance(int limit)
{
    if (limit <= 0)
        return;
    int depth = limit / 2;
    // A tree whose nodes all lie within depth holds at most
    // 2^(depth + 1) - 1 of them; with more items the search for deep nodes
    // would never run dry, so such a limit is not acted on.
    if (depth < 30 && myCount > (1 << (depth + 1)) - 1)
        return;
    // Each splay of a deep node roughly halves the depth of its path; the
    // bound only guards against a compare function that is not an order.
    long guard = 64L * myCount + 64;
    for (UT_SplayNode *n; guard > 0 && (n = findDeep(depth)); --guard)
        splay(n);
}
