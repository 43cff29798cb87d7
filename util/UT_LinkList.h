// Intrusive doubly linked list.
//
// Nodes derive from UT_LinkNode; the list links them through their own
// prev and next fields and deletes them (through the virtual destructor)
// only in clear, the destroy operations and its destructor. Nodes taken
// out for a while can be parked on the list's reuse chain and put back
// later without reallocation; parked nodes are not counted.
#pragma once

#include <iosfwd>

class UT_LinkNode {
public:
    UT_LinkNode() : myPrev(0), myNext(0) {}
    virtual ~UT_LinkNode() {}
    virtual const char *className() const { return "UT_LinkNode"; }
    // Reads one word and ignores it; clears the links; returns 0.
    virtual int load(std::istream &is);

    UT_LinkNode *prev() const { return myPrev; }
    UT_LinkNode *next() const { return myNext; }

private:
    UT_LinkNode(const UT_LinkNode &);
    UT_LinkNode &operator=(const UT_LinkNode &);

    friend class UT_LinkList;
    UT_LinkNode *myPrev;
    UT_LinkNode *myNext;
};

class UT_LinkList {
public:
    typedef int (*FindFn)(UT_LinkNode *node, void *data);

    UT_LinkList();
    // Deletes the linked and the parked nodes.
    virtual ~UT_LinkList();
    virtual void reverse();
    virtual const char *className() const { return "UT_LinkList"; }
    // Reads one word (ignored) and a count n, then n plain nodes that are
    // appended. Returns n, or -1 on a bad count or a failed stream.
    virtual int load(std::istream &is);

    UT_LinkNode *head() const { return myHead; }
    UT_LinkNode *tail() const { return myTail; }
    UT_LinkNode *firstParked() const { return myReuse; }
    int entries() const { return myCount; }

    UT_LinkNode *append(UT_LinkNode *node);
    UT_LinkNode *insertAt(UT_LinkNode *node, int index);
    void insertBefore(UT_LinkNode *node, UT_LinkNode *before);
    void insertAfter(UT_LinkNode *node, UT_LinkNode *after);

    // Unlinks node (null: the tail) without deleting it.
    UT_LinkNode *remove(UT_LinkNode *node);
    UT_LinkNode *removeIndex(int index);
    void destroy(UT_LinkNode *node);
    void destroyIndex(int index);

    // Unlinks node (null: the tail) and parks it at the front of the reuse
    // chain.
    UT_LinkNode *park(UT_LinkNode *node);
    UT_LinkNode *parkIndex(int index);
    // Takes node (null: the first parked node) off the reuse chain; null
    // when nothing is parked or node is not parked here.
    UT_LinkNode *unpark(UT_LinkNode *node);
    UT_LinkNode *reuseAppend(UT_LinkNode *node);
    UT_LinkNode *reuseInsertAt(UT_LinkNode *node, int index);

    int indexOf(const UT_LinkNode *node) const;
    UT_LinkNode *nodeAt(int index) const;
    int contains(const UT_LinkNode *node) const;
    // The first node for which fn returns 0, or null.
    UT_LinkNode *find(FindFn fn, void *data) const;

    // Moves all of other's nodes to the end of this list.
    void steal(UT_LinkList &other);

    // Deletes every linked node (not the parked ones).
    void clear();
    // Deletes every parked node.
    void deleteReusable();

private:
    UT_LinkList(const UT_LinkList &);
    UT_LinkList &operator=(const UT_LinkList &);

    void linkBefore(UT_LinkNode *node, UT_LinkNode *before);
    void linkAfter(UT_LinkNode *node, UT_LinkNode *after);
    void unlink(UT_LinkNode *node);

    UT_LinkNode *myReuse;
    UT_LinkNode *myHead;
    UT_LinkNode *myTail;
    int myCount;
};
