// The cooked-data cache of a node: data kept per cook context, newest last,
// the least recently used evicted beyond the maximum.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "op/OP_Context.h"
#include "util/UT_String.h"

class UT_Raster;

// Frees cached data the cache lets go; returns 1 when it freed it.
typedef int (*OP_CacheFree)(void *owner, void *data);
// The raster that cached image data is (null when it is none).
typedef const UT_Raster *(*OP_CacheRaster)(const void *data);

// What the images of a cache take: the image entries counted and the
// bytes of their pixels.
struct OP_CacheMemory {
    int count = 0;
    int64_t bytes = 0;
};

class OP_Cache {
public:
    OP_Cache();
    ~OP_Cache();
    OP_Cache(const OP_Cache &) = delete;
    OP_Cache &operator=(const OP_Cache &) = delete;

    void setOwner(void *owner, const char *ownerName, const char *cacheName,
                  OP_CacheFree freeFn);
    void *find(OP_Context &ctx);
    void add(void *data, const OP_Context &ctx);
    int contains(const void *data) const;
    void *remove(void *data);
    void clear();
    void setMaximum(int n);
    int getMaximum() const { return myMaximum; }
    int entries() const { return myCount; }
    void *getData(int i) const;
    const OP_Context *getContext(int i) const;
    // scorer (arg, data, context, score, exact)
    typedef void (*Scorer)(void *arg, void *data, const OP_Context &ctx,
                           float *score, int *exact);
    void *findBest(void *arg, Scorer scorer);
    void dump(FILE *fp) const;
    // Tells the cache how its image data is read, for imageMemory.
    void setRasterOf(OP_CacheRaster rasterOf) { myRasterOf = rasterOf; }
    // The memory of the cached images: over the entries cooked for an
    // image request, bytes per pixel times width times height. Nothing is
    // counted until the owner said how its images are read.
    OP_CacheMemory imageMemory() const;

private:
    struct Entry {
        void *data;
        OP_Context context;
        uint32_t stamp;
    };
    void release(void *data);

    std::vector<Entry> myEntries;
    void *myOwner = nullptr;
    UT_String myOwnerName;
    UT_String myCacheName;
    int16_t myCount = 0;
    int16_t myMaximum = 1;
    OP_CacheFree myFree = nullptr;
    OP_CacheRaster myRasterOf = nullptr;
};

// Two contexts match for the cache: times within 1e-4 (or either not time
// dependent) and, for image requests, the same image settings.
int OPcontextsMatch(const OP_Context &stored, const OP_Context &asked);
