// The vertex list of a primitive that owns its vertices in one array
// (faces, fans and strips), and operations on such lists.
#pragma once

#include "geo/GB_Group.h"
#include "geo/GB_Pool.h"
#include "geo/GEO_Primitive.h"
#include "util/UT_ArrayBlock.h"
#include "util/UT_ValArray.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>

class GEO_Detail;

// The vertex records of one primitive, stored by value and contiguously in
// a block of the geometry pool (most primitives have a handful of vertices,
// and a detail has millions of them); it behaves as the value array does.
using GEO_VertexArray = UT_ValArrayBase<GEO_Vertex, GB_PoolBlock>;

// The vertex records of a face: up to theInline of them inside the array
// itself, more in a block of the geometry pool. Most faces are triangles
// and quads, and a detail holds millions of them: kept inline, their
// records cost no pool block and sit next to the rest of the face. The
// array keeps only the records: the count, and whether they are in a
// block, are the state word the face keeps among its flags and passes to
// every call, so that a quad's face takes no byte more than its records.
// The meaning is the value array's (slots past the count read as zero,
// records are relocated bitwise, never destroyed by the array), except
// that the capacity never reads below theInline, and a pool block holds as
// many records as its slot has room for.
class GEO_FaceVertexArray {
public:
    static constexpr unsigned theInline = 4;
    // The state word: the count in the low bits, then the block flag.
    static constexpr unsigned theCountBits = 27;
    static constexpr unsigned theMaxCount = (1u << theCountBits) - 1;
    static constexpr unsigned theInBlock = 1u << theCountBits;
    static constexpr unsigned theStateBits = theInBlock | theMaxCount;

    GEO_FaceVertexArray() { std::memset(myBytes, 0, sizeof(myBytes)); }
    GEO_FaceVertexArray(const GEO_FaceVertexArray &) = delete;
    GEO_FaceVertexArray &operator=(const GEO_FaceVertexArray &) = delete;
    // Gives the block back (the face's destructor: the state is not kept).
    void release(unsigned state)
    {
        if (state & theInBlock)
            GBpoolFree(block().records, size_t(block().capacity) * sizeof(GEO_Vertex));
    }

    static unsigned count(unsigned state) { return state & theMaxCount; }
    unsigned capacity(unsigned state) const
    {
        return (state & theInBlock) ? block().capacity : theInline;
    }
    static bool recordsInline(unsigned state) { return !(state & theInBlock); }
    GEO_Vertex *data(unsigned state)
    {
        return (state & theInBlock) ? block().records : reinterpret_cast<GEO_Vertex *>(myBytes);
    }
    const GEO_Vertex *data(unsigned state) const
    {
        return (state & theInBlock) ? block().records
                                    : reinterpret_cast<const GEO_Vertex *>(myBytes);
    }
    // The records of a state that keeps them inline (recordsInline).
    GEO_Vertex *inlineRecords() { return reinterpret_cast<GEO_Vertex *>(myBytes); }
    const GEO_Vertex *inlineRecords() const { return reinterpret_cast<const GEO_Vertex *>(myBytes); }

    // Sets the capacity: up to theInline the records move inline (0 frees
    // the block as well), else into a pool block; the count is cut when
    // shrinking. Returns 1, or 0 when the memory cannot be had (unchanged).
    int resize(unsigned &state, uint64_t capacity) { return setCapacity(state, capacity); }

    // Opens a record at index, as the value array does (the capacity
    // growing by 5 when full, or to index + 5 past the end). Returns index,
    // or -1 when the array cannot grow.
    int insertEmpty(unsigned &state, unsigned index)
    {
        const unsigned n = count(state);
        if (index >= theMaxCount || (index < n && n >= theMaxCount))
            return -1;
        const int64_t growTo = UT_ArrayBlock::insertGrowth(index, n, capacity(state));
        if (growTo < 0 || (growTo && !setCapacity(state, uint64_t(growTo))))
            return -1;
        // There is room now: records from index up move one place, or the
        // count reaches index + 1.
        GEO_Vertex *v = data(state);
        unsigned from = index, now;
        if (index < n) {
            std::memmove(static_cast<void *>(v + index + 1), static_cast<const void *>(v + index),
                         size_t(n - index) * sizeof(GEO_Vertex));
            now = n + 1;
        } else {
            from = n;
            now = index + 1;
        }
        for (unsigned i = from; i <= index; i++)
            new (static_cast<void *>(v + i)) GEO_Vertex;
        state = (state & ~theMaxCount) | now;
        return int(index);
    }

    // Sets the count of an array whose records are inline to n (at most
    // theInline) without writing them: the records past the old count
    // read as zero already, which is what a new record holds.
    static void setInlineCount(unsigned &state, unsigned n) { state = (state & ~theMaxCount) | n; }

    // Removes the record at index (below the count) without destroying it;
    // later records move down.
    int removeIndex(unsigned &state, unsigned index)
    {
        unsigned n = count(state);
        UT_ArrayBlock::removeAt(data(state), n, index, sizeof(GEO_Vertex));
        state = (state & ~theMaxCount) | n;
        return int(index);
    }

    // Keeps the records below the count that keep answers true for, in
    // their order, without destroying the others (the caller releases
    // them); the slots past the kept read as zero again. Returns how many
    // records went. One pass, however many go.
    template <typename Keep>
    unsigned keepIf(unsigned &state, Keep &&keep)
    {
        const unsigned n = count(state);
        GEO_Vertex *v = data(state);
        unsigned w = 0;
        for (unsigned i = 0; i < n; i++) {
            if (!keep(v[i]))
                continue;
            if (w != i)
                std::memcpy(static_cast<void *>(v + w), static_cast<const void *>(v + i),
                            sizeof(GEO_Vertex));
            w++;
        }
        if (w < n)
            std::memset(static_cast<void *>(v + w), 0, size_t(n - w) * sizeof(GEO_Vertex));
        state = (state & ~theMaxCount) | w;
        return n - w;
    }

    // Rotates the records n places towards higher indices.
    void cycle(unsigned state, int n)
    {
        UT_ArrayBlock::cycle(data(state), count(state), n, sizeof(GEO_Vertex));
    }

private:
    struct Spilled {
        GEO_Vertex *records;
        unsigned capacity;
    };
    Spilled &block() { return *reinterpret_cast<Spilled *>(myBytes); }
    const Spilled &block() const { return *reinterpret_cast<const Spilled *>(myBytes); }

    // The records a pool block for n records holds: its slot rounded up
    // (slots above 512 bytes come in steps of 128).
    static uint64_t slotRecords(uint64_t n)
    {
        const uint64_t bytes = n * sizeof(GEO_Vertex);
        if (bytes <= 512 || bytes > theGBpoolMaxSlot)
            return n;
        return (bytes + 127) / 128 * 128 / sizeof(GEO_Vertex);
    }

    int setCapacity(unsigned &state, uint64_t capacity)
    {
        const size_t rec = sizeof(GEO_Vertex);
        const unsigned n = count(state);
        const bool inBlock = (state & theInBlock) != 0;
        if (capacity <= theInline) {
            const unsigned keep = unsigned(n < capacity ? n : capacity);
            if (inBlock) {
                Spilled old = block();
                std::memset(myBytes, 0, sizeof(myBytes));
                std::memcpy(myBytes, static_cast<const void *>(old.records), keep * rec);
                GBpoolFree(old.records, size_t(old.capacity) * rec);
            } else if (keep < n) {
                std::memset(myBytes + keep * rec, 0, (n - keep) * rec);
            }
            state = (state & ~theStateBits) | keep;
            return 1;
        }
        if (capacity > theMaxCount)
            return 0;
        // The count is cut to the capacity asked for, even where the slot
        // holds more.
        const unsigned keep = unsigned(n < capacity ? n : capacity);
        capacity = slotRecords(capacity);
        if (inBlock && capacity == block().capacity) {
            std::memset(static_cast<void *>(block().records + keep), 0, size_t(n - keep) * rec);
            state = (state & ~theMaxCount) | keep;
            return 1;
        }
        void *p = GBpoolAlloc(size_t(capacity) * rec);
        if (!p)
            return 0;
        std::memcpy(p, static_cast<const void *>(data(state)), keep * rec);
        std::memset(static_cast<char *>(p) + keep * rec, 0, size_t(capacity - keep) * rec);
        if (inBlock)
            GBpoolFree(block().records, size_t(block().capacity) * rec);
        block().records = static_cast<GEO_Vertex *>(p);
        block().capacity = unsigned(capacity);
        state = (state & ~theStateBits) | theInBlock | keep;
        return 1;
    }

    alignas(GEO_Vertex *) unsigned char myBytes[theInline * sizeof(GEO_Vertex)];
};
static_assert(sizeof(GEO_FaceVertexArray) == 16, "four inline records or a block and its size");

// Clears and removes vertex i; -1 when there is no such vertex.
template <typename Array>
inline int
GEOdeleteVertex(Array &&vertices, unsigned i)
{
    if (i >= vertices.count())
        return -1;
    vertices[i].release();
    vertices.removeIndex(i);
    return 0;
}

// The index of a vertex record of the list, or -1 when the record is not
// one of its own.
template <typename Array>
inline int
GEOvertexIndex(Array &&vertices, const GEO_Vertex *record)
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

// Points the list refers to a by b.
template <typename Array>
inline void
GEOreplacePoint(Array &&vertices, const GB_Element *a, GB_Element *b)
{
    for (unsigned i = 0; i < vertices.count(); i++)
        if (vertices[i].getBasePt() == a)
            vertices[i].setBasePt(b);
}

// What deleting pt does to the primitive: 0 it does not refer to pt, 1 it
// keeps three or more vertices, 2 it keeps two, 3 one or none.
template <typename Array>
inline int
GEOpointDeletionTest(const Array &vertices, const GB_Element *pt)
{
    if (GEOfindVertex(vertices, pt) < 0)
        return 0;
    unsigned n = vertices.count();
    return n > 2 ? 1 : (n == 2 ? 2 : 3);
}

// Removes the vertices that refer to pt through remove(record), which
// returns -1 when it fails: the last one only, or with all set every one,
// last first. 0 when one was removed, -1 when none was or a removal failed.
template <typename Array, typename Remove>
inline int
GEOdeletePointRefs(Array &&vertices, const GB_Element *pt, int all,
                   Remove remove)
{
    int deleted = 0;
    for (unsigned i = vertices.count(); i-- > 0;) {
        if (vertices[i].getBasePt() != pt)
            continue;
        if (remove(&vertices[i]) < 0)
            return -1;
        deleted = 1;
        if (!all)
            break;
    }
    return deleted ? 0 : -1;
}

// Removes the vertices whose points are in grp, last first, through
// remove(record). -1 when a removal failed, -2 when no vertex is left,
// else 0.
template <typename Array, typename Remove>
inline int
GEOdeletePointGroupRefs(Array &&vertices, const GB_PointGroup &grp,
                        Remove remove)
{
    for (unsigned i = vertices.count(); i-- > 0;)
        if (grp.contains(vertices[i].getBasePt()) &&
            remove(&vertices[i]) < 0)
            return -1;
    return vertices.count() ? 0 : -2;
}

// Calls fn on each vertex in order until it returns other than 0; returns
// that value, or 0.
template <typename Array, typename Fn>
inline int
GEOforEachVertex(Array &&vertices, Fn fn)
{
    for (unsigned i = 0; i < vertices.count(); i++)
        if (int r = fn(vertices[i]))
            return r;
    return 0;
}

// Makes the points of a copied primitive: each a new point of the detail
// with the position and the attributes of its source point. With
// preserveShared a point the source refers to several times is copied
// once and the copies share it.
class GEO_PointCopier {
public:
    GEO_PointCopier(GEO_Detail &detail, int preserveShared);

    // The copy of src, or null for null.
    GEO_Point *copyOf(const GEO_Point *src);

private:
    GEO_Detail &myDetail;
    int myShared;
    int mySize;
    std::unordered_map<const GEO_Point *, GEO_Point *> myMade;
};
