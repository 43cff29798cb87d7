/*
 * Keeps the bytes stored in each point, vertex, primitive or detail block in step with the list of
 * attributes that describes them. Adding, growing or destroying an attribute first changes the
 * list and the total size, then moves bytes in the blocks reached through forEachBlock, so the old
 * total has to be known when the bytes move. Point and vertex dictionaries are also linked: an
 * attribute added to one takes over the values of a matching attribute in the other, which then
 * loses it. Index attributes store positions in a string table, so a change to the table is
 * followed by a rewrite of the stored positions.
 */
#include "geo/GEO_AttribDict.h"
#include "geo/GEO_Primitive.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Two null names are equal, and a null name differs from any text, so strcmp never gets a null.
int namesEqual(const char *a, const char *b)
{
    if (!a || !b)
        return a == b;
    return std::strcmp(a, b) == 0;
}


// Adapts the C-style vertex callback to a std::function: data is the address of the caller's
// function object, which must outlive the traversal.
int visitVertex(GB_Vertex &v, void *data)
{
    auto *fn = static_cast<const std::function<void(GEO_Vertex &)> *>(data);
    (*fn)(static_cast<GEO_Vertex &>(v));
    return 0;
}

void forEachVertexOf(GB_ElementList *prims, const std::function<void(GEO_Vertex &)> &fn)
{
    // The test comes before the decrement, so an empty list runs no pass and the unsigned index
    // never wraps while in use.
    for (unsigned i = prims->entries(); i-- > 0;) {
        auto *p = static_cast<GEO_Primitive *>((*prims)(i));
        // The const is cast away only to pass through the void pointer; visitVertex casts back to
        // a const function.
        p->forEachVertex(visitVertex, const_cast<std::function<void(GEO_Vertex &)> *>(&fn));
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Element dictionaries

void
GEO_ElemAttribDict::reallocIfNeeded()
{
    // Blocks grow but never shrink here: after a removal the spare room stays and a later addition
    // can use it without reallocating.
    if (myDataSize <= myAllocSize)
        return;
    int size = myDataSize;
    forEachBlock([size](GB_AttributeData &b) { b.reallocate(size); });
    myAllocSize = size;
}

// Opens a gap for an attribute already in the list and fills it with the default. The blocks must
// already have room for the new total. With offset 12, size 4 and an old total of 20, bytes 12 to
// 19 move to 16 to 23, and the default lands in 12 to 15.
void
GEO_ElemAttribDict::openRange(int offset, const GB_Attribute &a)
{
    // The visitor holds one reference, which the function wrapper keeps
    // without a heap call.
    const struct {
        int offset, size, oldTotal;
        const void *def;
    } range{offset, a.getSize(), myDataSize - a.getSize(), a.getDefault()};
    forEachBlock([&range](GB_AttributeData &b) {
        if (!b.data())
            return;
        // The ranges may overlap, hence memmove; an attribute at the very end has no tail to move.
        if (range.oldTotal > range.offset)
            std::memmove(b.data() + range.offset + range.size, b.data() + range.offset,
                         size_t(range.oldTotal - range.offset));
        std::memcpy(b.data() + range.offset, range.def, size_t(range.size));
    });
}

// Closes the gap of a removed attribute. The oldTotal argument is the size before the removal,
// since myDataSize has already changed by then.
void
GEO_ElemAttribDict::closeRange(int offset, int size, int oldTotal)
{
    forEachBlock([&](GB_AttributeData &b) {
        if (b.data() && oldTotal > offset + size)
            std::memmove(b.data() + offset, b.data() + offset + size,
                         size_t(oldTotal - offset - size));
    });
}

// Returns the offset of the new attribute, or what the list reports as existing when it creates
// none. The order matters: room is made first, then the gap is opened and filled with the default,
// and only then may afterAdd overwrite that default with moved values.
int
GEO_ElemAttribDict::addAttribute(const char *name, int size, int type, const void *def)
{
    GB_Attribute *before = placeBefore();
    // Asking for the attribute that others are placed before gives its offset whatever size and
    // type were requested, as it cannot be inserted before itself.
    if (before && namesEqual(name, before->getName()))
        return offsetOf(before);
    int existing = -1;
    GB_Attribute *a = before ? insertAttribute(name, size, type, def, 1, before, &existing)
                             : appendAttribute(name, size, type, def, &existing);
    if (!a)
        return existing;
    reallocIfNeeded();
    int off = offsetOf(a);
    openRange(off, *a);
    afterAdd(a);
    return offsetOf(a);
}

void
GEO_ElemAttribDict::destroyAttribute(const char *name, int size, int type)
{
    int oldTotal = myDataSize;
    int off;
    GB_Attribute *a = removeAttribute(name, size, type, &off);
    if (!a)
        return;
    // The removed attribute still supplies its size here, so it is deleted last.
    closeRange(off, a->getSize(), oldTotal);
    delete a;
}

void
GEO_ElemAttribDict::destroyAttribute(const char *name, int type)
{
    destroyAttribute(name, -1, type);
}

// Widens an attribute by extra bytes in the list and in each block, returning its offset or -1.
// Growing 8 bytes at offset 4 by 4, with an old total of 20, moves bytes 12 to 19 to 16 to 23 and
// fills 12 to 15 from bytes 8 to 11 of the default.
int
GEO_ElemAttribDict::growAttribute(const char *name, int size, int type, int extra)
{
    if (!extra)
        return getOffset(name, size, type);
    int oldTotal = myDataSize;
    int off = -1;
    GB_Attribute *a = GB_AttributeDict::growAttribute(name, size, extra, type, &off);
    if (!a)
        return -1;
    int newSize = a->getSize();
    int oldSize = newSize - extra;
    reallocIfNeeded();
    const char *def = static_cast<const char *>(a->getDefault());
    forEachBlock([&](GB_AttributeData &b) {
        if (!b.data())
            return;
        if (oldTotal > off + oldSize)
            std::memmove(b.data() + off + newSize, b.data() + off + oldSize,
                         size_t(oldTotal - off - oldSize));
        std::memcpy(b.data() + off + oldSize, def + oldSize, size_t(newSize - oldSize));
    });
    return off;
}

// Clears the grown part in the default as well as in the blocks, so that both agree. It runs after
// growAttribute, when getSize already gives the new size.
void
GEO_ElemAttribDict::zeroGrownBytes(GB_Attribute &a, int offset, int oldSize)
{
    const int bytes = a.getSize() - oldSize;
    if (bytes <= 0 || oldSize < 0)
        return;
    std::memset(static_cast<char *>(a.getDefault()) + oldSize, 0, size_t(bytes));
    const int from = offset + oldSize;
    forEachBlock([from, bytes](GB_AttributeData &b) {
        if (b.data())
            std::memset(b.data() + from, 0, size_t(bytes));
    });
}

// First makes sure that this dictionary has the attributes of src, then reorders the blocks with a
// map built from src. The map is built after the additions, so it sees the final list.
void
GEO_ElemAttribDict::merge(const GB_AttributeDict &src)
{
    for (GB_Attribute *s = src.head(); s; s = s->nextAttrib()) {
        const char *n = s->getName();
        // These two are matched by name and type alone and widened when the source is larger; a
        // smaller source leaves the size as it is.
        if (namesEqual(n, "pCapt") || namesEqual(n, "uv")) {
            GB_Attribute *a = find(n, s->getType());
            if (!a)
                addAttribute(n, s->getSize(), s->getType(), s->getDefault());
            else if (a->getSize() < s->getSize()) {
                const int oldSize = a->getSize();
                const int off = growAttribute(n, oldSize, s->getType(), s->getSize() - oldSize);
                // New texture layers are zero; capture bytes repeat their
                // default of -1.
                if (off >= 0 && namesEqual(n, "uv"))
                    zeroGrownBytes(*a, off, oldSize);
            }
        } else if (!find(n, s->getSize(), s->getType())) {
            addAttribute(n, s->getSize(), s->getType(), s->getDefault());
        }
    }
    int newSize = 0;
    std::unique_ptr<GB_AttributeMap> map = buildMap(src, newSize);
    if (!map)
        return;
    // One buffer serves all blocks in turn, and it holds at least one byte even when newSize is
    // zero.
    std::vector<char> scratch(static_cast<size_t>(newSize > 0 ? newSize : 1));
    forEachBlock([&](GB_AttributeData &b) {
        GB_AttributeDict::applyMap(*map, b.data(), scratch.data());
    });
    // The list is relinked only after the blocks are rewritten, both from the same map.
    relink(*map);
}

// Replaces each stored position by its entry in map; a position outside the map becomes -1, as
// does one whose entry is -1.
void
GEO_ElemAttribDict::remapIndex(int offset, const std::vector<int> &map)
{
    forEachBlock([&](GB_AttributeData &b) {
        if (!b.data())
            return;
        int *v = b.intAt(offset);
        // The sign is tested before the cast, because a negative value would turn into a huge
        // size_t.
        if (*v >= 0 && size_t(*v) < map.size())
            *v = map[size_t(*v)];
        else
            *v = -1;
    });
}

void
GEO_ElemAttribDict::removeIndexString(const char *name, const char *s)
{
    GB_Attribute *a = find(name, 4, GB_ATTRIB_INDEX);
    if (!a)
        return;
    int pos = a->findIndexString(s);
    if (pos < 0)
        return;
    // Sized before the string goes. Removing position 1 of four gives the map 0, -1, 1, 2: users
    // of the removed string get -1 and later ones shift down.
    std::vector<int> map(static_cast<size_t>(a->getIndexSize()));
    for (size_t i = 0; i < map.size(); i++)
        map[i] = int(i) < pos ? int(i) : (int(i) == pos ? -1 : int(i) - 1);
    a->removeIndexString(pos);
    remapIndex(offsetOf(a), map);
}

// Drops the strings that no block refers to, in two passes: one marks the used positions, the
// other renumbers them in order. If only positions 0 and 2 of three are used, the map is 0, -1, 1.
void
GEO_ElemAttribDict::compactIndex(const char *name)
{
    GB_Attribute *a = find(name, 4, GB_ATTRIB_INDEX);
    if (!a)
        return;
    int off = offsetOf(a);
    int n = a->getIndexSize();
    std::vector<char> used(static_cast<size_t>(n), 0);
    forEachBlock([&](GB_AttributeData &b) {
        if (!b.data())
            return;
        int *v = b.intAt(off);
        // Stray values are set to -1 before they could index the used array.
        if (*v < 0 || *v >= n)
            *v = -1;
        else
            used[size_t(*v)] = 1;
    });
    std::vector<int> map(static_cast<size_t>(n));
    int next = 0;
    bool unused = false;
    for (int i = 0; i < n; i++) {
        map[size_t(i)] = used[size_t(i)] ? next++ : -1;
        unused = unused || !used[size_t(i)];
    }
    // With every string in use the map would change nothing.
    if (!unused)
        return;
    a->keepIndexStrings(used);
    remapIndex(off, map);
}

// Compacts each index attribute, then folds repeated strings into their first occurrence. For the
// table a, b, a, first is 0, 1, 0 and map is 0, 1, 0, so the third string's users move to the
// first.
void
GEO_ElemAttribDict::fixIndexAttributes()
{
    for (GB_Attribute *a = head(); a; a = a->nextAttrib()) {
        if (a->getType() != GB_ATTRIB_INDEX)
            continue;
        compactIndex(a->getName());
        // Read after the compaction, which may have shortened the table.
        int n = a->getIndexSize();
        // The first position of each text, as the table's own index
        // answers it: a file's string table may hold a great many.
        std::vector<int> first(static_cast<size_t>(n));
        bool dup = false;
        for (int i = 0; i < n; i++) {
            first[size_t(i)] = a->findIndexString(a->getIndexString(i));
            dup = dup || first[size_t(i)] != i;
        }
        if (!dup)
            continue;
        // New positions of the strings that stay, then each copy mapped to
        // the new position of its first occurrence.
        std::vector<int> pos(static_cast<size_t>(n), -1), map(static_cast<size_t>(n));
        std::vector<char> keep(static_cast<size_t>(n), 0);
        int next = 0;
        for (int i = 0; i < n; i++)
            if (first[size_t(i)] == i) {
                pos[size_t(i)] = next++;
                keep[size_t(i)] = 1;
            }
        for (int i = 0; i < n; i++)
            map[size_t(i)] = pos[size_t(first[size_t(i)])];
        a->keepIndexStrings(keep);
        remapIndex(offsetOf(a), map);
    }
}

// -- Point dictionary ----------------------------------------------------

void
GEO_PointAttribDict::forEachBlock(const std::function<void(GB_AttributeData &)> &fn) const
{
    GB_ElementList *pts = elements();
    for (unsigned i = pts->entries(); i-- > 0;)
        fn(static_cast<GEO_Point *>((*pts)(i))->getData());
}

// New point attributes go in front of this one, which therefore keeps its place behind them.
GB_Attribute *
GEO_PointAttribDict::placeBefore() const
{
    return find("pCapt", GB_ATTRIB_FLOAT);
}

// Pulls values from a vertex attribute of the same name, size and type into the new point
// attribute, then destroys the vertex one. Where several vertices share a point, the last one
// visited decides; a point used by no vertex keeps the default.
void
GEO_PointAttribDict::afterAdd(GB_Attribute *a)
{
    if (!myVertexDict || myMovingIn)
        return;
    int voff = myVertexDict->getOffset(a->getName(), a->getSize(), a->getType());
    if (voff < 0)
        return;
    // While the flag is set, a nested call returns at once.
    myMovingIn = true;
    int poff = offsetOf(a);
    int size = a->getSize();
    forEachVertexOf(myVertexDict->elements(), [&](GEO_Vertex &v) {
        GEO_Point *p = v.getPt();
        if (p && p->getData().data() && v.getData().data())
            std::memcpy(p->getData().data() + poff, v.getData().data() + voff, size_t(size));
    });
    // Destroyed only after the copy, which still reads the vertex bytes at voff.
    myVertexDict->destroyAttribute(a->getName(), a->getSize(), a->getType());
    myMovingIn = false;
}

// -- Vertex dictionary ---------------------------------------------------

void
GEO_VertexAttribDict::forEachBlock(const std::function<void(GB_AttributeData &)> &fn) const
{
    forEachVertexOf(elements(), [&](GEO_Vertex &v) { fn(v.getData()); });
}

// The reverse move: each vertex gets a copy of its point's value, so vertices sharing a point
// start out equal. A vertex without a point keeps the default.
void
GEO_VertexAttribDict::afterAdd(GB_Attribute *a)
{
    if (!myPointDict || myMovingIn)
        return;
    int poff = myPointDict->getOffset(a->getName(), a->getSize(), a->getType());
    if (poff < 0)
        return;
    myMovingIn = true;
    int voff = offsetOf(a);
    int size = a->getSize();
    forEachVertexOf(elements(), [&](GEO_Vertex &v) {
        GEO_Point *p = v.getPt();
        if (p && p->getData().data() && v.getData().data())
            std::memcpy(v.getData().data() + voff, p->getData().data() + poff, size_t(size));
    });
    myPointDict->destroyAttribute(a->getName(), a->getSize(), a->getType());
    myMovingIn = false;
}

// -- Primitive dictionary ---------------------------------------------------

void
GEO_PrimAttribDict::forEachBlock(const std::function<void(GB_AttributeData &)> &fn) const
{
    GB_ElementList *prims = elements();
    for (unsigned i = prims->entries(); i-- > 0;)
        fn(static_cast<GEO_Primitive *>((*prims)(i))->getData());
}

// ---------------------------------------------------------------------------
// Detail dictionary

int
GEO_DetailAttribDict::addAttribute(const char *name, int size, int type, const void *def)
{
    int existing = -1;
    // The attribute keeps the default, so that growing it repeats it.
    GB_Attribute *a = appendAttribute(name, size, type, def, &existing);
    if (!a)
        return existing;
    if (myDataSize > myAllocSize) {
        myData.reallocate(myDataSize);
        myAllocSize = myDataSize;
    }
    int asize = a->getSize();
    // The attribute was appended, so it occupies the last bytes and nothing has to move.
    int off = myDataSize - asize;
    char *dst = myData.data() + off;
    // The number of bytes read from def: never more than the attribute holds, and none for a
    // negative size.
    int given = size < 0 ? 0 : (size < asize ? size : asize);
    if (def && given > 0) {
        std::memcpy(dst, def, size_t(given));
        // Repeats the given bytes over the rest: with 4 given and 12 to fill, bytes 4 to 7 and 8
        // to 11 both copy 0 to 3.
        for (int i = given; i < asize; i++)
            dst[i] = dst[(i - given) % given];
    } else {
        std::memset(dst, 0, size_t(asize));
    }
    return off;
}

int
GEO_DetailAttribDict::growAttribute(const char *name, int size, int type, int extra)
{
    if (!extra)
        return getOffset(name, size, type);
    int oldTotal = myDataSize;
    int off = -1;
    GB_Attribute *a = GB_AttributeDict::growAttribute(name, size, extra, type, &off);
    if (!a)
        return -1;
    int newSize = a->getSize();
    int oldSize = newSize - extra;
    if (myDataSize > myAllocSize) {
        myData.reallocate(myDataSize);
        myAllocSize = myDataSize;
    }
    char *b = myData.data();
    if (!b)
        return off;
    // The tail must move before the new bytes are written, or they would overwrite the next
    // attribute.
    if (oldTotal > off + oldSize)
        std::memmove(b + off + newSize, b + off + oldSize, size_t(oldTotal - off - oldSize));
    const char *def = static_cast<const char *>(a->getDefault());
    // Unlike the element version, this repeats the default from its start: growing 12 bytes to 16
    // copies default bytes 0 to 3 into 12 to 15.
    for (int i = oldSize; i < newSize; i++)
        b[off + i] = oldSize > 0 ? def[(i - oldSize) % oldSize] : def[i];
    return off;
}

void
GEO_DetailAttribDict::destroyAttribute(const char *name, int size, int type)
{
    int oldTotal = myDataSize;
    int off;
    GB_Attribute *a = removeAttribute(name, size, type, &off);
    if (!a)
        return;
    int s = a->getSize();
    // Only the bytes behind the attribute move down; the allocation keeps its size.
    if (myData.data() && oldTotal > off + s)
        std::memmove(myData.data() + off, myData.data() + off + s, size_t(oldTotal - off - s));
    delete a;
}

void
GEO_DetailAttribDict::destroyAttribute(const char *name, int type)
{
    destroyAttribute(name, -1, type);
}

void
GEO_DetailAttribDict::clearAll()
{
    clearAttributes();
    myData.freeData();
}
