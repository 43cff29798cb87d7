/*
 * Keeps data pointers keyed by cook context, up to a maximum count, and drops the least recently
 * used entry when a new one would exceed it. Lookups by context and additions take a fresh stamp
 * from one counter shared by all caches, and eviction picks the lowest stamp in its own cache.
 * Data that is replaced, evicted or cleared goes to the free function given to setOwner; without
 * one, nothing is freed.
 */
#include "op/OP_Cache.h"

#include "math/UT_Raster.h"

#include <atomic>
#include <cmath>
#include <cstdint>

namespace {
// The order of use across every cache, for dropping the least recently
// used entry: caches of nodes cooking on different threads share it.
std::atomic<uint32_t> theStamp{0};

uint32_t nextStamp()
{
    return theStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}
}

int OPcontextsMatch(const OP_Context &s, const OP_Context &a)
{
    return s.matches(a);
}

OP_Cache::OP_Cache() = default;

OP_Cache::~OP_Cache() { clear(); }

void OP_Cache::setOwner(void *owner, const char *ownerName,
                        const char *cacheName, OP_CacheFree freeFn)
{
    myOwner = owner;
    myOwnerName.assign(ownerName);
    myCacheName.assign(cacheName);
    myFree = freeFn;
}

void OP_Cache::release(void *data)
{
    if (data && myFree)
        myFree(myOwner, data);
}

// A hit also writes the stored version into the caller's context and renews the entry's stamp, so
// it is evicted later.
void *OP_Cache::find(OP_Context &ctx)
{
    for (size_t i = myEntries.size(); i-- > 0;) {
        Entry &e = myEntries[i];
        if (e.data && OPcontextsMatch(e.context, ctx)) {
            ctx.version = e.context.version;
            e.stamp = nextStamp();
            return e.data;
        }
    }
    return nullptr;
}

void OP_Cache::add(void *data, const OP_Context &ctx)
{
    // Data refused here is neither stored nor released, so it stays with the caller.
    if (myMaximum <= 0 || !data)
        return;
    OP_Context asked(ctx);
    asked.copyDataFrom(ctx);
    for (size_t i = myEntries.size(); i-- > 0;) {
        Entry &e = myEntries[i];
        if (!e.data || !OPcontextsMatch(e.context, asked))
            continue;
        e.stamp = nextStamp();
        if (e.data == data) {
            e.context = ctx;
            return;
        }
        void *old = e.data;
        myEntries.erase(myEntries.begin() + i);
        myCount--;
        release(old);
        break;
    }
    // The same pointer may already be stored under another context. That entry goes without a
    // release, because the data is stored again below and a second entry would free it twice.
    for (size_t i = myEntries.size(); i-- > 0;)
        if (myEntries[i].data == data) {
            myEntries.erase(myEntries.begin() + i);
            myCount--;
            break;
        }
    myCount++;
    // myCount already includes the new entry. With a maximum of 2 and stamps 5 and 3 stored, the
    // count is 3, so the entry stamped 3 is dropped before the new one is appended.
    if (myCount > myMaximum && !myEntries.empty()) {
        size_t victim = myEntries.size() - 1;
        for (size_t i = myEntries.size(); i-- > 0;)
            if (myEntries[i].stamp < myEntries[victim].stamp)
                victim = i;
        void *old = myEntries[victim].data;
        myEntries.erase(myEntries.begin() + victim);
        myCount--;
        release(old);
    }
    myEntries.push_back(Entry{data, ctx, nextStamp()});
}

int OP_Cache::contains(const void *data) const
{
    for (const Entry &e : myEntries)
        if (e.data == data)
            return 1;
    return 0;
}

// Hands the data back without calling the free function, unlike clear.
void *OP_Cache::remove(void *data)
{
    for (size_t i = 0; i < myEntries.size(); i++)
        if (myEntries[i].data == data) {
            myEntries.erase(myEntries.begin() + i);
            myCount--;
            return data;
        }
    return nullptr;
}

void OP_Cache::clear()
{
    while (!myEntries.empty()) {
        // The entry leaves the list before its data is freed, so the free function never finds it
        // still cached.
        void *data = myEntries.back().data;
        myEntries.pop_back();
        release(data);
    }
    myCount = 0;
}

void OP_Cache::setMaximum(int n)
{
    if (n < 0)
        n = 0;
    if (n > 32767)
        n = 32767;
    // Any reduction empties the whole cache, even when the entries would fit the new maximum.
    if (n < myMaximum)
        clear();
    myMaximum = (int16_t)n;
}

// Indexes shift down when an earlier entry is erased, so they do not identify an entry for long.
void *OP_Cache::getData(int i) const
{
    return (i >= 0 && i < (int)myEntries.size()) ? myEntries[i].data : nullptr;
}

const OP_Context *OP_Cache::getContext(int i) const
{
    return (i >= 0 && i < (int)myEntries.size()) ? &myEntries[i].context
                                                 : nullptr;
}

void *OP_Cache::findBest(void *arg, Scorer scorer)
{
    void *best = nullptr;
    float bestScore = 0;
    bool have = false;
    for (size_t i = myEntries.size(); i-- > 0;) {
        Entry &e = myEntries[i];
        if (!e.data)
            continue;
        float score = 0;
        int exact = 0;
        scorer(arg, e.data, e.context, &score, &exact);
        if (exact)
            return e.data;
        // The first candidate is taken whatever its score, so negative scores can win. On a tie
        // the later entry in the list stays, as it was visited first.
        if (!have || score > bestScore) {
            best = e.data;
            bestScore = score;
            have = true;
        }
    }
    return best;
}

OP_CacheMemory OP_Cache::imageMemory() const
{
    OP_CacheMemory m;
    if (!myRasterOf)
        return m;
    for (const Entry &e : myEntries) {
        if (!e.data || e.context.type != OP_DATA_IMAGE)
            continue;
        const UT_Raster *r = myRasterOf(e.data);
        if (!r)
            continue;
        m.count++;
        // Widening first keeps the product in 64 bits: 4 bytes at 32768 by 32768 is already 2^32.
        m.bytes += int64_t(r->getBytesPerPixel()) * r->getXres() * r->getYres();
    }
    return m;
}

void OP_Cache::dump(FILE *fp) const
{
    fprintf(fp, "%s-%s: maximum size = %d, current size = %d\n",
            myOwnerName.buffer() ? myOwnerName.buffer() : "",
            myCacheName.buffer() ? myCacheName.buffer() : "", myMaximum,
            myCount);
    for (size_t i = 0; i < myEntries.size(); i++) {
        if (myEntries[i].data) {
            fprintf(fp, "%d: data=0x%08llX ", (int)i,
                    (unsigned long long)(uintptr_t)myEntries[i].data);
            myEntries[i].context.dump(fp);
        } else {
            fprintf(fp, "%d: No cache entry\n", (int)i);
        }
    }
}
