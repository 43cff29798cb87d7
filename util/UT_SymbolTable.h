// String-keyed hash table of untyped pointer values. Keys are copied into
// the table; values are never freed by it.
//
// The bucket of a key is the sum of its bytes taken as signed 8-bit values,
// reduced to 0 .. size-1. Each bucket is a linked list of entries that is
// walked in ascending byte order of its keys (strcmp order): traversal goes
// bucket by bucket and, within a bucket, in key order.
//
// Beside the buckets, the table keeps an index of all its entries under a
// keyed hash (UTkeyedStringHash32), so that lookups do not walk the
// buckets, which the additive bucket rule crowds (numbered names share a
// handful of sums), and names that content crafts cannot crowd the index.
// New keys are put at the front of their bucket, and a bucket that this
// leaves out of order is sorted before it is next walked (traversal, dump);
// keys added while a traversal runs go straight to their sorted place.
#pragma once

#include <cstdio>

struct UT_SymbolEntry {
    void *value;
    char *key;             // the table's own copy, freed with the entry
    UT_SymbolEntry *next;
    // Kept by the table.
    UT_SymbolEntry *prev;
    unsigned hash;
};

class UT_SymbolTable {
public:
    typedef int (*TraverseFn)(UT_SymbolEntry *entry, const char *key,
                              void *data);

    // size buckets; size <= 0 means 512.
    explicit UT_SymbolTable(int size = 512);
    // Frees every entry and key copy and the buckets (not the values).
    virtual ~UT_SymbolTable();

    UT_SymbolTable(const UT_SymbolTable &) = delete;
    UT_SymbolTable &operator=(const UT_SymbolTable &) = delete;

    // Frees every entry, leaving empty buckets of the same size.
    void clear();

    int size() const { return mySize; }

    // An existing key gets the new value; otherwise a new entry holding a
    // copy of key is inserted. Returns value.
    void *addSymbol(const char *key, void *value);
    // 1 and the stored value when key is present; 0 otherwise (value left
    // unchanged).
    int findSymbol(const char *key, void *&value) const;
    // The entry of key, inserted with value 0 when missing; null only when
    // memory cannot be had.
    UT_SymbolEntry *getSymbolEntry(const char *key);
    // The table's own copy of key (inserted with value 0 when missing).
    const char *intern(const char *key);
    // Removes the entry of key; nothing when absent.
    void deleteSymbol(const char *key);

    // Calls fn for every entry, bucket 0 first, each bucket in key order.
    // Returns 0 as soon as fn returns 0, else 1. fn may delete the entry it
    // receives.
    int traverse(TraverseFn fn, void *data);

    int entries() const { return myCount; }
    int isEmpty() const;

    // A new malloc'd name (the caller frees it): name without its trailing
    // digits followed by one more than the largest number among the keys
    // made of that base followed by a digit (1 when there is none).
    char *uniqueName(const char *name) const;

    void dumpStats(FILE *fp) const;
    void dumpEntries(FILE *fp) const;

private:
    struct IndexSlot {
        UT_SymbolEntry *entry;
        unsigned hash;
    };

    int bucketOf(const char *key) const;
    // Walks the (sorted) bucket of key.
    UT_SymbolEntry *locate(const char *key) const;
    UT_SymbolEntry *lookup(const char *key, unsigned hash) const;
    void linkSorted(int bucket, UT_SymbolEntry *e);
    void linkFront(int bucket, UT_SymbolEntry *e);
    void unlink(int bucket, UT_SymbolEntry *e);
    void sortBucket(int bucket) const;
    void sortAll() const;
    static void indexPut(IndexSlot *index, unsigned mask, UT_SymbolEntry *e,
                         unsigned hash);
    void indexRemove(UT_SymbolEntry *e);
    int indexGrow();
    void dropIndex();
    void freeEntries();

    int mySize;
    UT_SymbolEntry **myBuckets;
    // One flag per bucket: set when the bucket is out of key order. Null
    // when it could not be allocated (every insert is then sorted).
    unsigned char *myUnsorted;
    int myCount;
    int myTraversals;
    // Open-addressing index (linear probing) of every entry with its hash;
    // null when it could not be allocated, in which case lookups walk the
    // buckets.
    IndexSlot *myIndex;
    unsigned myIndexMask;
};
