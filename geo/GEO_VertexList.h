// The vertex list of a primitive that owns its vertices in one array
// (faces, fans and strips), and operations on such lists.
#pragma once

#include "geo/GB_Pool.h"
#include "geo/GEO_Primitive.h"
#include "util/UT_ArrayBlock.h"
#include "util/UT_ValArray.h"

#include <cstdint>
#include <cstring>
#include <new>

// The vertex records of one primitive, stored by value and contiguously in
// a block of the geometry pool (most primitives have a handful of vertices,
// and a detail has millions of them). It behaves as the value array does:
// records are relocated bitwise, never destroyed by the array, and records
// that come into use unwritten are zero-filled and default-constructed.
class GEO_VertexArray {
public:
    GEO_VertexArray() : myEntries(nullptr), myCapacity(0), myCount(0) {}
    ~GEO_VertexArray() { setCapacity(0); }
    GEO_VertexArray(const GEO_VertexArray &) = delete;
    GEO_VertexArray &operator=(const GEO_VertexArray &) = delete;

    unsigned count() const { return myCount; }
    unsigned capacity() const { return myCapacity; }
    GEO_Vertex *data() { return myEntries; }
    const GEO_Vertex *data() const { return myEntries; }
    GEO_Vertex &operator[](unsigned i) { return myEntries[i]; }
    const GEO_Vertex &operator[](unsigned i) const { return myEntries[i]; }

    // Sets the capacity (0 frees the block; the count is cut when
    // shrinking). Returns 1, or 0 when the array cannot grow (unchanged).
    int resize(unsigned capacity) { return setCapacity(capacity); }

    // Opens a record at index. Below the count the records from index up
    // move one place up (the capacity growing by 5 when full); otherwise the
    // array is resized to index + 5 when index is not below the capacity and
    // the count becomes index + 1. Returns index, or -1 when the array
    // cannot grow.
    int insertEmpty(unsigned index)
    {
        uint64_t need = index < myCount ? uint64_t(myCount) + 1 : uint64_t(index) + 1;
        if (need > UT_ArrayBlock::MAX_COUNT)
            return -1;
        uint64_t growTo = 0;
        if (index < myCount) {
            if (myCount >= myCapacity)
                growTo = uint64_t(myCapacity) + 5;
        } else if (index >= myCapacity) {
            growTo = uint64_t(index) + 5;
        }
        if (growTo > UT_ArrayBlock::MAX_COUNT)
            growTo = UT_ArrayBlock::MAX_COUNT;
        if (growTo && !setCapacity(growTo))
            return -1;
        const unsigned oldCount = myCount;
        void *p = myEntries;
        // The block has room: the shared block operation only moves and
        // clears records.
        int r = UT_ArrayBlock::openSlots(p, myCapacity, myCount, index, 1, 0,
                                         sizeof(GEO_Vertex));
        if (r >= 0) {
            if (index < oldCount)
                construct(index, index + 1);
            else
                construct(oldCount, index + 1);
        }
        return r;
    }

    // Removes the record at index (below the count; others are ignored)
    // without destroying it; later records move down. Returns index.
    int removeIndex(unsigned index)
    {
        UT_ArrayBlock::removeAt(myEntries, myCount, index, sizeof(GEO_Vertex));
        return int(index);
    }

    // Rotates the records n places towards higher indices.
    void cycle(int n) { UT_ArrayBlock::cycle(myEntries, myCount, n, sizeof(GEO_Vertex)); }

private:
    int setCapacity(uint64_t capacity)
    {
        if (capacity == myCapacity)
            return 1;
        const size_t rec = sizeof(GEO_Vertex);
        if (capacity == 0) {
            GBpoolFree(myEntries, size_t(myCapacity) * rec);
            myEntries = nullptr;
            myCapacity = myCount = 0;
            return 1;
        }
        if (capacity > UT_ArrayBlock::MAX_COUNT || capacity > SIZE_MAX / rec)
            return 0;
        auto *p = static_cast<GEO_Vertex *>(GBpoolAlloc(size_t(capacity) * rec));
        if (!p)
            return 0;
        const size_t keep = size_t(capacity < myCapacity ? capacity : myCapacity);
        if (keep)
            std::memcpy(static_cast<void *>(p), static_cast<const void *>(myEntries), keep * rec);
        // Slots past the old records read as zero.
        std::memset(static_cast<void *>(p + keep), 0, (size_t(capacity) - keep) * rec);
        GBpoolFree(myEntries, size_t(myCapacity) * rec);
        myEntries = p;
        myCapacity = unsigned(capacity);
        if (myCount > myCapacity)
            myCount = myCapacity;
        return 1;
    }

    // Default-constructs records [from, to) over zero-filled bytes.
    void construct(unsigned from, unsigned to)
    {
        for (unsigned i = from; i < to; ++i) {
            std::memset(static_cast<void *>(myEntries + i), 0, sizeof(GEO_Vertex));
            new (static_cast<void *>(myEntries + i)) GEO_Vertex;
        }
    }

    GEO_Vertex *myEntries;
    unsigned myCapacity;
    unsigned myCount;
};

// Clears and removes vertex i; -1 when there is no such vertex.
template <typename Array>
inline int
GEOdeleteVertex(Array &vertices, unsigned i)
{
    if (i >= vertices.count())
        return -1;
    vertices[i].clearData();
    vertices.removeIndex(i);
    return 0;
}

// The index of a vertex record of the list, or -1 when the record is not
// one of its own.
template <typename Array>
inline int
GEOvertexIndex(Array &vertices, const GEO_Vertex *record)
{
    if (!vertices.count() || record < vertices.data() ||
        record >= vertices.data() + vertices.count())
        return -1;
    return int(record - vertices.data());
}

// The last vertex that refers to pt, or -1.
template <typename Array>
inline int
GEOfindVertex(const Array &vertices, const GB_Element *pt)
{
    for (unsigned i = vertices.count(); i-- > 0;)
        if (vertices[i].getPt() == pt)
            return int(i);
    return -1;
}
