// Hash table keyed by objects that hash, compare and copy themselves.
//
// Users derive their key classes from UT_HashKey. The table keeps its own
// clone of every key and deletes the clones; the values are untyped
// pointers that the table never frees. A bucket is a singly linked list in
// insertion order.
#pragma once

#include <cstdio>

class UT_HashKey {
public:
    virtual ~UT_HashKey() {}
    // 0 when the two keys are equal.
    virtual int compare(const UT_HashKey &other) const = 0;
    virtual unsigned hash() const = 0;
    // A new heap copy of this key.
    virtual UT_HashKey *clone() const = 0;
};

struct UT_HashNode {
    void *value;
    UT_HashKey *key; // the table's own clone
    UT_HashNode *next;
};

class UT_HashTable {
public:
    typedef int (*TraverseFn)(UT_HashNode *node, UT_HashKey *key, void *data);

    // size buckets; a size below 1 gives 509.
    explicit UT_HashTable(int size = 509);
    virtual ~UT_HashTable();

    // Deletes every node and key clone; the table is left empty with fresh
    // buckets.
    void clear();

    unsigned size() const { return mySize; }
    int entries() const { return myCount; }

    // Replaces the value of an equal key and returns 0, or stores a clone
    // of key with value and returns 1.
    int add(const UT_HashKey &key, void *value);
    // 1 and the value when key is present, else 0 (value untouched).
    int find(const UT_HashKey &key, void *&value) const;
    // The node of key; a node with a null value is added when missing.
    // Null only when the clone cannot be made.
    UT_HashNode *getNode(const UT_HashKey &key);
    // Deletes every node of key; returns how many.
    int remove(const UT_HashKey &key);

    // Calls fn for every node, bucket by bucket; fn returning 0 stops the
    // walk and the result is 0, else 1. fn may remove the node it is given.
    int traverse(TraverseFn fn, void *data);

    void dumpStats(FILE *fp) const;
    void dumpBuckets(FILE *fp) const;

private:
    UT_HashTable(const UT_HashTable &);
    UT_HashTable &operator=(const UT_HashTable &);

    void freeNodes();
    UT_HashNode **bucketOf(const UT_HashKey &key) const;

    unsigned mySize;
    UT_HashNode **myBuckets;
    int myCount;
};
