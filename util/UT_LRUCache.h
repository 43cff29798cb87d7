// Capacity-limited cache of named objects that evicts the least recently
// used one. Every payload that leaves the cache is handed to release().
#pragma once

#include "util/UT_SymbolTable.h"

class UT_LRUCache {
public:
    // A negative capacity counts as 0 (nothing is ever stored).
    explicit UT_LRUCache(int capacity);
    // Evicts every entry, least recently used first, then frees the table.
    // Only UT_LRUCache::release runs here: a class that overrides release
    // must call flush() in its own destructor.
    virtual ~UT_LRUCache();

    UT_LRUCache(const UT_LRUCache &) = delete;
    UT_LRUCache &operator=(const UT_LRUCache &) = delete;

    // Called for every payload that leaves the cache; does nothing here.
    virtual void release(void *payload);

    // The payload of key (marked as just used), or 0.
    void *find(const char *key);
    // Adds payload under key, evicting the least recently used entry first
    // when the cache is full. A key already held gets the new payload (the
    // old one is released when it differs).
    void insert(const char *key, void *payload);
    // Evicts the least recently used entry, if any.
    void evictOne();
    // Evicts the entry of key, if it is held.
    void evict(const char *key);
    // Evicts every entry and sets the capacity to 0.
    void flush();

    int entries() const { return myTable.entries(); }
    int capacity() const { return myCapacity; }

private:
    void evictAll();
    // Releases one entry's payload and forgets the entry.
    void drop(void *record);

    int myCapacity;
    UT_SymbolTable myTable;
    long long myClock;
};
