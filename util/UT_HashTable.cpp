#include "util/UT_HashTable.h"
#include "util/UT_BucketStats.h"

#include <climits>
#include <new>

UT_HashTable::UT_HashTable(int size)
    : mySize(size < 1 ? 509u : unsigned(size)), myBuckets(0), myCount(0)
{
    myBuckets = new (std::nothrow) UT_HashNode *[mySize]();
    if (!myBuckets)
        mySize = 0;
}

UT_HashTable::~UT_HashTable()
{
    freeNodes();
    delete[] myBuckets;
}

void
UT_HashTable::freeNodes()
{
    for (unsigned b = 0; myBuckets && b < mySize; ++b) {
        UT_HashNode *n = myBuckets[b];
        while (n) {
            UT_HashNode *next = n->next;
            delete n->key;
            delete n;
            n = next;
        }
        myBuckets[b] = 0;
    }
    myCount = 0;
}

void
UT_HashTable::clear()
{
    freeNodes();
}

UT_HashNode **
UT_HashTable::bucketOf(const UT_HashKey &key) const
{
    if (!myBuckets || !mySize)
        return 0;
    return &myBuckets[key.hash() % mySize];
}

int
UT_HashTable::add(const UT_HashKey &key, void *value)
{
    UT_HashNode **link = bucketOf(key);
    if (!link)
        return 0;
    for (; *link; link = &(*link)->next) {
        if ((*link)->key->compare(key) == 0) {
            (*link)->value = value;
            return 0;
        }
    }
    UT_HashKey *clone = key.clone();
    if (!clone)
        return 0;
    UT_HashNode *node = new (std::nothrow) UT_HashNode;
    if (!node) {
        delete clone;
        return 0;
    }
    node->value = value;
    node->key = clone;
    node->next = 0;
    *link = node;
    ++myCount;
    return 1;
}

int
UT_HashTable::find(const UT_HashKey &key, void *&value) const
{
    UT_HashNode **link = bucketOf(key);
    if (!link)
        return 0;
    for (UT_HashNode *n = *link; n; n = n->next) {
        if (n->key->compare(key) == 0) {
            value = n->value;
            return 1;
        }
    }
    return 0;
}

UT_HashNode *
UT_HashTable::getNode(const UT_HashKey &key)
{
    UT_HashNode **link = bucketOf(key);
    if (!link)
        return 0;
    for (; *link; link = &(*link)->next) {
        if ((*link)->key->compare(key) == 0)
            return *link;
    }
    UT_HashKey *clone = key.clone();
    if (!clone)
        return 0;
    UT_HashNode *node = new (std::nothrow) UT_HashNode;
    if (!node) {
        delete clone;
        return 0;
    }
    node->value = 0;
    node->key = clone;
    node->next = 0;
    *link = node;
    ++myCount;
    return node;
}

int
UT_HashTable::remove(const UT_HashKey &key)
{
    UT_HashNode **link = bucketOf(key);
    if (!link)
        return 0;
    int removed = 0;
    while (*link) {
        UT_HashNode *n = *link;
        if (n->key->compare(key) == 0) {
            *link = n->next;
            delete n->key;
            delete n;
            ++removed;
        } else {
            link = &n->next;
        }
    }
    myCount -= removed;
    return removed;
}

int
UT_HashTable::traverse(TraverseFn fn, void *data)
{
    if (!fn)
        return 1;
    for (unsigned b = 0; myBuckets && b < mySize; ++b) {
        UT_HashNode *n = myBuckets[b];
        while (n) {
            // Fetched first so that fn may remove n.
            UT_HashNode *next = n->next;
            if (!fn(n, n->key, data))
                return 0;
            n = next;
        }
    }
    return 1;
}

void
UT_HashTable::dumpStats(FILE *fp) const
{
    if (!fp)
        return;
    UT_BucketStats stats;
    stats.size = int(mySize);
    for (unsigned b = 0; myBuckets && b < mySize; ++b) {
        int len = 0;
        for (UT_HashNode *n = myBuckets[b]; n; n = n->next)
            ++len;
        stats.addBucket(len);
    }
    // An empty table keeps the starting shortest length (INT_MAX) and so
    // prints it, with a deviation of -1, as the symbol table does.
    stats.print(fp);
}

void
UT_HashTable::dumpBuckets(FILE *fp) const
{
    if (!fp)
        return;
    for (unsigned b = 0; myBuckets && b < mySize; ++b) {
        if (myBuckets[b])
            std::fprintf(fp, "[%3d]: ", int(b));
    }
}
