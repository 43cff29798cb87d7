// Lists a detail lends to the edits of its primitives (knot insertion and
// subdivision work on copies of the control values), kept from one edit to
// the next with their blocks and records: a detail refined every frame
// then allocates nothing once warm. Lists are lent and given back in
// nested order, so an edit that calls another takes a list of its own
// from the same lender. A list is lent as it was left: the borrower sets
// what it reads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "geo/GB_Attribute.h"
#include "geo/GB_Pool.h"
#include "math/UT_Vector4.h"

// A control value of a spline edit: the homogeneous position and copies of
// the point and vertex value blocks.
struct GEO_ControlValue {
    UT_Vector4 p;
    GB_AttributeData pa, va;
};

template <typename T>
class GEO_ScratchLender {
public:
    GEO_ScratchLender() = default;
    GEO_ScratchLender(const GEO_ScratchLender &) = delete;
    GEO_ScratchLender &operator=(const GEO_ScratchLender &) = delete;

    std::vector<T> *take()
    {
        if (myFree.empty())
            return new std::vector<T>;
        std::vector<T> *v = myFree.back().release();
        myFree.pop_back();
        return v;
    }
    void giveBack(std::vector<T> *v) { myFree.emplace_back(v); }

private:
    std::vector<std::unique_ptr<std::vector<T>>> myFree;
};

// One list lent for the life of the holder; a null lender (a primitive
// outside a detail) gives a list of the holder's own.
template <typename T>
class GEO_ScratchList {
public:
    explicit GEO_ScratchList(GEO_ScratchLender<T> *lender)
        : myLender(lender), myList(lender ? lender->take() : &myOwn)
    {
    }
    ~GEO_ScratchList()
    {
        if (myLender)
            myLender->giveBack(myList);
    }
    GEO_ScratchList(const GEO_ScratchList &) = delete;
    GEO_ScratchList &operator=(const GEO_ScratchList &) = delete;

    std::vector<T> &operator*() { return *myList; }
    std::vector<T> *operator->() { return myList; }

private:
    GEO_ScratchLender<T> *myLender;
    std::vector<T> myOwn;
    std::vector<T> *myList;
};

// At least n records in the list: a list shorter than n is replaced by n
// fresh records (records cannot be moved, so the list does not grow).
template <typename T>
std::vector<T> &GEOscratchRecords(GEO_ScratchList<T> &held, size_t n)
{
    if (held->size() < n) {
        std::vector<T> fresh(n);
        held->swap(fresh);
    }
    return *held;
}

// At least n value blocks in the list, every block of the list holding at
// least size bytes. The record count and the common block size only grow: a list lent for
// smaller values keeps its larger blocks, and records added when the list
// grows get blocks of the largest size the list held before, so values of
// different dictionaries taking turns resize nothing. The blocks beyond
// the n asked for (and the larger common size) are given only while the
// whole list stays within GEOscratchListBytes: the counts and sizes of
// different files are never multiplied together. Null when memory is
// out: a block left shorter than size is never handed out to be filled
// with size bytes.
const size_t GEOscratchListBytes = size_t(16) << 20;

inline std::vector<GB_AttributeData> *GEOscratchBlocks(GEO_ScratchList<GB_AttributeData> &held,
                                                       size_t n, int size)
{
    size_t common = 0;
    if (held->size() < n)
        for (const GB_AttributeData &b : *held)
            if (b.data())
                common = std::max(common, GBpoolCapacity(b.data()));
    std::vector<GB_AttributeData> &blocks = GEOscratchRecords(held, n);
    if (size_t(std::max(size, 0)) < common && common <= size_t(INT32_MAX) &&
        common <= GEOscratchListBytes / std::max(n, size_t(1)))
        size = int(common);
    if (size <= 0)
        return &blocks;
    // Every record of the list takes the common size, also those beyond n,
    // while the list's bytes stay within the bound.
    const size_t count =
        size_t(size) <= GEOscratchListBytes / std::max(blocks.size(), size_t(1))
            ? blocks.size()
            : n;
    for (size_t i = 0; i < count; i++) {
        GB_AttributeData &b = blocks[i];
        if (b.data() && GBpoolCapacity(b.data()) >= size_t(size))
            continue;
        b.reallocate(size);
        if (!b.data() || GBpoolCapacity(b.data()) < size_t(size))
            return nullptr;
    }
    return &blocks;
}
