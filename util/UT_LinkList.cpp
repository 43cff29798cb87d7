/*
 * Links nodes through their own two fields into separate chains: the counted list between myHead
 * and myTail, and the reuse chain, which starts at myReuse. linkBefore, linkAfter and unlink carry
 * the pointer work next to existing nodes and keep the ends and the count right, without checking
 * that a node belongs to this list. Since both chains use the same fields, a node can be in only
 * one at a time and must leave one before it joins the other. A node taken out with remove is the
 * caller's until it is put back.
 */
#include "util/UT_LinkList.h"

#include <istream>
#include <new>

namespace {
// Reads one whitespace-delimited word of at most 1023 characters.
void
skipWord(std::istream &is)
{
    is >> std::ws;
    // A longer word is left partly read, and its rest is taken as the next word. The whitespace
    // that ends a word stays in the stream.
    for (int n = 0; n < 1023; ++n) {
        int c = is.peek();
        if (c == std::char_traits<char>::eof() || c == ' ' || c == '\t' ||
            c == '\n' || c == '\r' || c == '\v' || c == '\f')
            break;
        is.get();
    }
}
} // namespace

int
UT_LinkNode::load(std::istream &is)
{
    skipWord(is);
    // Clears the links without telling any list, so this must run before the node is linked, as in
    // UT_LinkList::load.
    myPrev = myNext = 0;
    return 0;
}

UT_LinkList::UT_LinkList() : myReuse(0), myHead(0), myTail(0), myCount(0) {}

UT_LinkList::~UT_LinkList()
{
    clear();
    deleteReusable();
}

void
UT_LinkList::linkBefore(UT_LinkNode *node, UT_LinkNode *before)
{
    node->myNext = before;
    node->myPrev = before->myPrev;
    if (before->myPrev)
        before->myPrev->myNext = node;
    else
        myHead = node;
    before->myPrev = node;
    ++myCount;
}

void
UT_LinkList::linkAfter(UT_LinkNode *node, UT_LinkNode *after)
{
    node->myPrev = after;
    node->myNext = after->myNext;
    if (after->myNext)
        after->myNext->myPrev = node;
    else
        myTail = node;
    after->myNext = node;
    ++myCount;
}

void
UT_LinkList::unlink(UT_LinkNode *node)
{
    if (node->myPrev)
        node->myPrev->myNext = node->myNext;
    else
        myHead = node->myNext;
    if (node->myNext)
        node->myNext->myPrev = node->myPrev;
    else
        myTail = node->myPrev;
    node->myPrev = node->myNext = 0;
    --myCount;
}

UT_LinkNode *
UT_LinkList::append(UT_LinkNode *node)
{
    if (!node)
        return 0;
    if (myTail) {
        linkAfter(node, myTail);
    } else {
        node->myPrev = node->myNext = 0;
        myHead = myTail = node;
        myCount = 1;
    }
    return node;
}

// An index at or past the end appends, so 7 in a list of 3 puts the node last. A negative index
// returns null and leaves the node untouched, still the caller's.
UT_LinkNode *
UT_LinkList::insertAt(UT_LinkNode *node, int index)
{
    if (!node)
        return 0;
    if (index >= myCount)
        return append(node);
    if (index < 0)
        return 0;
    linkBefore(node, nodeAt(index));
    return node;
}

void
UT_LinkList::insertBefore(UT_LinkNode *node, UT_LinkNode *before)
{
    if (!node)
        return;
    if (myHead && before) {
        if (before == myHead)
            insertAt(node, 0);
        else
            linkBefore(node, before);
    } else {
        append(node);
    }
}

void
UT_LinkList::insertAfter(UT_LinkNode *node, UT_LinkNode *after)
{
    if (!node)
        return;
    // A null after means the front, while a null before in insertBefore means the end.
    if (myHead && after != myTail) {
        if (!after)
            insertAt(node, 0);
        else
            linkAfter(node, after);
    } else {
        append(node);
    }
}

UT_LinkNode *
UT_LinkList::remove(UT_LinkNode *node)
{
    if (!myHead)
        return 0;
    // A non-null node must be linked in this list, since unlink lowers myCount and may move the
    // ends without checking.
    if (!node)
        node = myTail;
    unlink(node);
    return node;
}

UT_LinkNode *
UT_LinkList::removeIndex(int index)
{
    UT_LinkNode *node = nodeAt(index);
    // The test matters: remove(0) takes the tail, so without it a bad index would cost the last
    // node.
    return node ? remove(node) : 0;
}

void
UT_LinkList::destroy(UT_LinkNode *node)
{
    delete remove(node);
}

void
UT_LinkList::destroyIndex(int index)
{
    delete removeIndex(index);
}

UT_LinkNode *
UT_LinkList::park(UT_LinkNode *node)
{
    node = remove(node);
    if (!node)
        return 0;
    node->myPrev = 0;
    node->myNext = myReuse;
    if (myReuse)
        myReuse->myPrev = node;
    myReuse = node;
    return node;
}

UT_LinkNode *
UT_LinkList::parkIndex(int index)
{
    UT_LinkNode *node = nodeAt(index);
    return node ? park(node) : 0;
}

UT_LinkNode *
UT_LinkList::unpark(UT_LinkNode *node)
{
    if (!myReuse)
        return 0;
    if (!node)
        node = myReuse;
    if (node == myReuse) {
        myReuse = node->myNext;
        if (myReuse)
            myReuse->myPrev = 0;
    } else {
        // Only a node of this reuse chain may be taken off it; a node
        // linked elsewhere would leave both chains broken.
        UT_LinkNode *p = myReuse;
        while (p && p != node)
            p = p->myNext;
        if (!p)
            return 0;
        // node isn't the first of the chain here, so its prev is non-null.
        node->myPrev->myNext = node->myNext;
        if (node->myNext)
            node->myNext->myPrev = node->myPrev;
    }
    node->myPrev = node->myNext = 0;
    return node;
}

UT_LinkNode *
UT_LinkList::reuseAppend(UT_LinkNode *node)
{
    return append(unpark(node));
}

// Insertion of an unparked node is refused only for a negative index. The node then goes to the
// front of the reuse chain, whatever place it had before; unpark has already cleared its prev, as
// the first parked node needs.
UT_LinkNode *
UT_LinkList::reuseInsertAt(UT_LinkNode *node, int index)
{
    node = unpark(node);
    if (!node)
        return 0;
    if (!insertAt(node, index)) {
        // A refused index must not lose the node: it goes back.
        node->myNext = myReuse;
        if (myReuse)
            myReuse->myPrev = node;
        myReuse = node;
        return 0;
    }
    return node;
}

int
UT_LinkList::indexOf(const UT_LinkNode *node) const
{
    int i = 0;
    for (UT_LinkNode *n = myHead; n; n = n->myNext, ++i)
        if (n == node)
            return i;
    return -1;
}

UT_LinkNode *
UT_LinkList::nodeAt(int index) const
{
    if (index < 0 || index >= myCount)
        return 0;
    UT_LinkNode *n;
    // Walk from the nearer end.
    if (index <= myCount / 2) {
        n = myHead;
        for (int i = 0; i < index; ++i)
            n = n->myNext;
    } else {
        n = myTail;
        for (int i = myCount - 1; i > index; --i)
            n = n->myPrev;
    }
    return n;
}

int
UT_LinkList::contains(const UT_LinkNode *node) const
{
    return indexOf(node) >= 0 ? 1 : 0;
}

UT_LinkNode *
UT_LinkList::find(FindFn fn, void *data) const
{
    for (UT_LinkNode *n = myHead; n; n = n->myNext)
        if (!fn(n, data))
            return n;
    return 0;
}

void
UT_LinkList::reverse()
{
    // Swaps the two links of each node. next is saved first because the swap overwrites it, and
    // the ends are exchanged last. Parked nodes keep their order.
    for (UT_LinkNode *n = myHead; n;) {
        UT_LinkNode *next = n->myNext;
        n->myNext = n->myPrev;
        n->myPrev = next;
        n = next;
    }
    UT_LinkNode *t = myHead;
    myHead = myTail;
    myTail = t;
}

// Splices the linked nodes in constant time without copying any; only joining two reuse chains
// walks, to the end of ours.
void
UT_LinkList::steal(UT_LinkList &other)
{
    if (&other == this || !other.myHead)
        return;
    if (myTail) {
        myTail->myNext = other.myHead;
        other.myHead->myPrev = myTail;
    } else {
        myHead = other.myHead;
    }
    myTail = other.myTail;
    myCount += other.myCount;
    other.myHead = other.myTail = 0;
    other.myCount = 0;
    if (other.myReuse) {
        // The other list ends with no parked nodes. An empty list without
        // parked nodes of its own takes the other's chain as it is;
        // otherwise the other's parked nodes join the end of ours instead
        // of being dropped.
        if (!myReuse) {
            myReuse = other.myReuse;
        } else {
            UT_LinkNode *last = myReuse;
            while (last->myNext)
                last = last->myNext;
            last->myNext = other.myReuse;
            other.myReuse->myPrev = last;
        }
        other.myReuse = 0;
    }
}

void
UT_LinkList::clear()
{
    UT_LinkNode *n = myHead;
    // Detached before the deletes, so a node destructor that looks at the list finds it empty
    // rather than half freed.
    myHead = myTail = 0;
    myCount = 0;
    while (n) {
        UT_LinkNode *next = n->myNext;
        delete n;
        n = next;
    }
}

void
UT_LinkList::deleteReusable()
{
    UT_LinkNode *n = myReuse;
    myReuse = 0;
    while (n) {
        UT_LinkNode *next = n->myNext;
        delete n;
        n = next;
    }
}

// Appends to what the list already holds. From the text "x 2 a b" it skips x, reads 2 and adds two
// nodes. When it returns -1 partway, the nodes added so far stay in the list.
int
UT_LinkList::load(std::istream &is)
{
    skipWord(is);
    int n = 0;
    if (!(is >> n) || n < 0)
        return -1;
    for (int i = 0; i < n; ++i) {
        // Each node is at least one word; a stream that runs dry ends the
        // list rather than filling it with empty nodes.
        is >> std::ws;
        if (!is.good() || is.peek() == std::char_traits<char>::eof())
            return -1;
        UT_LinkNode *node = new (std::nothrow) UT_LinkNode;
        if (!node)
            return -1;
        node->load(is);
        append(node);
    }
    return n;
}
