/*
 * Keeps payloads by name in a symbol table and orders them by a counter rather than a list: a find
 * that hits and an insert that stores put the next clock value in the record, and the smallest
 * stamp is the least recently used. Evicting one entry by age therefore scans the whole table.
 * Evictions end in drop, which hands the payload to release before the record goes. Lookups and
 * traversals treat an entry with a null value as absent.
 */
#include "util/UT_LRUCache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

struct Record {
    void *payload;
    // The record's own copy of the name, so an entry found by a traversal can be deleted without a
    // caller's key.
    char *key;
    long long stamp;
};

struct Oldest {
    UT_SymbolEntry *entry;
    long long stamp;
};

int
findOldest(UT_SymbolEntry *e, const char *, void *data)
{
    Oldest *o = static_cast<Oldest *>(data);
    Record *r = static_cast<Record *>(e->value);
    // Strictly smaller: the first found wins among equal stamps.
    if (r && (!o->entry || r->stamp < o->stamp)) {
        o->entry = e;
        o->stamp = r->stamp;
    }
    return 1;
}

int
collect(UT_SymbolEntry *e, const char *, void *data)
{
    if (e->value)
        static_cast<std::vector<Record *> *>(data)->push_back(
            static_cast<Record *>(e->value));
    return 1;
}

} // namespace

UT_LRUCache::UT_LRUCache(int capacity)
    : myCapacity(capacity < 0 ? 0 : capacity), myTable(512), myClock(0)
{
}

UT_LRUCache::~UT_LRUCache()
{
    evictAll();
}

void
UT_LRUCache::release(void *)
{
}

void *
UT_LRUCache::find(const char *key)
{
    void *v = nullptr;
    if (!key || !myTable.findSymbol(key, v) || !v)
        return nullptr;
    Record *r = static_cast<Record *>(v);
    r->stamp = myClock++;
    return r->payload;
}

void
UT_LRUCache::insert(const char *key, void *payload)
{
    if (!key)
        return;
    void *v = nullptr;
    if (myTable.findSymbol(key, v) && v) {
        // Replacing the payload of a held key: the old one leaves the cache.
        Record *r = static_cast<Record *>(v);
        void *old = r->payload;
        r->payload = payload;
        r->stamp = myClock++;
        if (old != payload)
            release(old);
        return;
    }
    // With capacity 2, inserting a and b stamps them 0 and 1; finding a restamps it 2, so
    // inserting c evicts b.
    if (myCapacity > 0 && myTable.entries() >= myCapacity)
        evictOne();
    // At capacity 0 this always holds: nothing is stored, and release isn't called for the refused
    // payload.
    if (myTable.entries() >= myCapacity)
        return;
    Record *r = new (std::nothrow) Record;
    if (!r)
        return;
    size_t n = std::strlen(key) + 1;
    r->key = static_cast<char *>(std::malloc(n));
    if (!r->key) {
        delete r;
        return;
    }
    std::memcpy(r->key, key, n);
    r->payload = payload;
    r->stamp = myClock++;
    UT_SymbolEntry *e = myTable.getSymbolEntry(key);
    if (!e) {
        std::free(r->key);
        delete r;
        return;
    }
    e->value = r;
}

void
UT_LRUCache::evictOne()
{
    Oldest o = {nullptr, 0};
    myTable.traverse(findOldest, &o);
    if (!o.entry)
        return;
    drop(static_cast<Record *>(o.entry->value));
}

void
UT_LRUCache::evict(const char *key)
{
    void *v = nullptr;
    if (key && myTable.findSymbol(key, v) && v)
        drop(static_cast<Record *>(v));
}

void
UT_LRUCache::drop(void *record)
{
    Record *r = static_cast<Record *>(record);
    release(r->payload);
    // The key is an argument here, so it is freed only afterwards.
    myTable.deleteSymbol(r->key);
    std::free(r->key);
    delete r;
}

void
UT_LRUCache::evictAll()
{
    // Least recently used first, as repeated evictOne would, in one pass.
    std::vector<Record *> all;
    // Collected first, so that drop never deletes from the table in the middle of a traversal.
    myTable.traverse(collect, &all);
    std::stable_sort(all.begin(), all.end(), [](const Record *a, const Record *b) {
        return a->stamp < b->stamp;
    });
    for (Record *r : all)
        drop(r);
    myTable.clear();
}

void
UT_LRUCache::flush()
{
    evictAll();
    myCapacity = 0;
}
