// Per-sample attribute value blocks of the display caches: one block of the
// point or vertex value size for every cached sample, holding the colour,
// alpha and texture coordinates evaluated with the sample's position.
#pragma once

#include "geo/GB_Attribute.h"

#include <cstddef>
#include <cstring>
#include <memory>

class GU_CacheAttribs {
public:
    // Largest amount of attribute data one cache keeps; a detail whose
    // value blocks would need more is drawn without cached attributes.
    static constexpr size_t theMaxBytes = size_t(1) << 28;

    // n blocks of size bytes each, zero-filled where new. Answers 0 (and
    // holds nothing) when size is not positive or the total would be too
    // large.
    int resize(size_t n, int size)
    {
        if (size <= 0 || (n && size_t(size) > theMaxBytes / n)) {
            clear();
            return 0;
        }
        if (size != mySize) {
            clear();
            mySize = size;
        }
        if (n > myCapacity) {
            size_t cap = n > 2 * myCapacity ? n : 2 * myCapacity;
            if (size_t(size) > theMaxBytes / cap)
                cap = n;
            std::unique_ptr<GB_AttributeData[]> grown(new GB_AttributeData[cap]);
            for (size_t i = 0; i < myCount; i++)
                grown[i].swap(myBlocks[i]);
            myBlocks.swap(grown);
            myCapacity = cap;
        }
        for (size_t i = myCount; i < n; i++) {
            if (!myBlocks[i].data())
                myBlocks[i].reallocate(size);
            if (!myBlocks[i].data()) {
                clear();
                return 0;
            }
            std::memset(myBlocks[i].data(), 0, size_t(size));
        }
        myCount = n;
        return 1;
    }
    // Appends one zero-filled block; 0 when there is no block size yet or
    // the data would grow too large.
    int append() { return mySize > 0 && resize(myCount + 1, mySize); }
    void clear()
    {
        myBlocks.reset();
        myCount = myCapacity = 0;
        mySize = -1;
    }

    size_t entries() const { return myCount; }
    // Bytes per block, -1 when there are none.
    int blockSize() const { return mySize; }
    GB_AttributeData *block(size_t i) { return i < myCount ? &myBlocks[i] : nullptr; }
    const GB_AttributeData *block(size_t i) const { return i < myCount ? &myBlocks[i] : nullptr; }
    GB_AttributeData *blocks() { return myBlocks.get(); }

private:
    std::unique_ptr<GB_AttributeData[]> myBlocks;
    size_t myCount = 0;
    size_t myCapacity = 0;
    int mySize = -1;
};
