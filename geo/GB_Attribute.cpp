/*
 * Keeps the named attributes of a geometry dictionary as an ordered list of records, and reads,
 * blends and rearranges the value blocks that follow that list. A block stores no layout of its
 * own: an attribute's offset is the sum of the sizes of the records before it, so a change to the
 * list changes what existing blocks mean. An index attribute holds in the block a four-byte
 * position into its record's string table, with -1 for no string. To merge dictionaries,
 * buildMap() works out the new order, applyMap() converts a block and relink() puts the list in
 * the same order. Offset lists gathered once from a dictionary let the blending methods run over
 * many blocks without walking the records.
 */
#include "geo/GB_Attribute.h"
#include "geo/GB_Pool.h"
#include "geo/GB_Read.h"

#include "math/UT_Matrix3.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_KeyedHash.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <string>

namespace {

// The copy comes from malloc(), so it has to be released with free(). A null name stays null.
char *dupName(const char *s)
{
    return s ? strdup(s) : nullptr;
}

// Two null names are equal, but a null name differs from an empty one.
int namesEqual(const char *a, const char *b)
{
    if (!a || !b)
        return a == b;
    return std::strcmp(a, b) == 0;
}

// Fills dst[from, to) by repeating src[0, n) from its start.
void repeatFill(char *dst, int from, int to, const char *src, int n)
{
    // With five bytes to fill from "abc" this writes "abcab"; with nothing to repeat it writes
    // zeros.
    for (int i = from; i < to; i++)
        dst[i] = n > 0 ? src[(i - from) % n] : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// GB_Attribute

GB_Attribute::GB_Attribute(const char *name, int size, int type, const void *def)
    : myName(dupName(name)), mySize(storedSize(size, type)), myType(type), myDefault(nullptr),
      myFileSize(0)
{
    // At least one byte is asked for, so a null default means that the allocation failed and not
    // that the attribute is empty. renew() relies on this.
    myDefault = static_cast<char *>(std::malloc(size_t(mySize ? mySize : 1)));
    renew(size, def);
}

// Gives the bytes an attribute takes in a block, which may differ from the size asked for: an
// index takes 4 and a vector takes 12 whatever the caller says, and a negative size counts as
// none.
int
GB_Attribute::storedSize(int size, int type)
{
    if (type == GB_ATTRIB_INDEX)
        return 4;
    int rounded = type == GB_ATTRIB_VECTOR ? 12 : size < 0 ? 0 : size;
    return roundSize(rounded);
}

// Gives the record fresh strings, default and file size but leaves its name, type and stored size
// alone. A parked record can therefore be reused only where those three already match, as
// insertAttribute() checks.
void
GB_Attribute::renew(int size, const void *def)
{
    clearIndexStrings();
    if (!myDefault)
        return;
    if (myType == GB_ATTRIB_INDEX) {
        myFileSize = 4;
        // A new element refers to no string, which is the same -1 that findIndexString() gives for
        // an unknown text.
        int none = -1;
        std::memcpy(myDefault, &none, 4);
        return;
    }
    myFileSize = size;
    std::memset(myDefault, 0, size_t(mySize ? mySize : 1));
    int given = size < 0 ? 0 : size;
    if (def && given > 0) {
        // When fewer bytes are given than the block holds, they repeat to fill it. A vector given
        // the 8 bytes of (1, 2) has a stored size of 12 and gets the default (1, 2, 1), while its
        // file size stays 8.
        int n = given < mySize ? given : mySize;
        std::memcpy(myDefault, def, size_t(n));
        repeatFill(myDefault, n, mySize, static_cast<const char *>(def), n);
    }
}

GB_Attribute::~GB_Attribute()
{
    std::free(myName);
    std::free(myDefault);
}

void
GB_Attribute::setName(const char *name)
{
    // The copy is made before the old name is freed, so the argument may point into the current
    // name.
    char *n = dupName(name);
    std::free(myName);
    myName = n;
}

// Adds room at the end of the default and fills it by repeating the old one: floats (1, 2, 3)
// grown by 4 bytes become (1, 2, 3, 1).
void
GB_Attribute::growDefault(int extra)
{
    if (!extra)
        return;
    int old = mySize;
    int size = old + extra;
    if (size < 0)
        size = 0;
    roundSize(size);
    char *d = static_cast<char *>(std::realloc(myDefault, size_t(size ? size : 1)));
    if (!d)
        return;
    myDefault = d;
    // Source and target are the same block here. That works because the bytes read all lie below
    // old and the bytes written start at old.
    if (size > old)
        repeatFill(myDefault, old, size, myDefault, old);
    mySize = size;
    // A char attribute's file size may be less than its padded block, so it grows by the added
    // bytes alone: 5 characters in a block of 8, grown by 4, give a file size of 9 in a block of
    // 12.
    if (myType != GB_ATTRIB_CHAR)
        myFileSize = size;
    else
        myFileSize += extra;
}

uint32_t
GB_Attribute::hashOf(std::string_view s)
{
    // Keyed: the strings come from synths and their geometry files.
    return UTkeyedStringHash32(s);
}

// Probes one slot after another from the hash and returns the string's position, or -1. In slot it
// leaves the match or the first free slot, which is where enter() may store a new entry. The
// search ends because enter() keeps at least half the slots free. With 16 slots, hash 35 starts at
// slot 3 and goes on to 4 if another text is there.
int
GB_Attribute::lookup(std::string_view s, uint32_t hash, size_t &slot) const
{
    slot = 0;
    if (myIndex.empty())
        return -1;
    const size_t mask = myIndex.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const IndexSlot &e = myIndex[i];
        if (e.at < 0 || (e.hash == hash && myStrings[size_t(e.at)] == s)) {
            slot = i;
            return e.at;
        }
    }
}

// Keeps the number of slots a power of two, so that masking a hash gives a slot, and at least
// twice the wanted entries. Eight entries fit in 16 slots; nine need 32.
void
GB_Attribute::growIndex(size_t wanted)
{
    size_t n = myIndex.empty() ? 16 : myIndex.size();
    while (n < 2 * wanted)
        n *= 2;
    if (n == myIndex.size())
        return;
    std::vector<IndexSlot> old(n, IndexSlot{-1, 0});
    // After the swap, old holds the previous slots and myIndex the larger, empty set.
    old.swap(myIndex);
    const size_t mask = n - 1;
    for (const IndexSlot &e : old) {
        if (e.at < 0)
            continue;
        // The entries are known to differ, so each needs only a free slot, found from its stored
        // hash without comparing texts.
        size_t i = e.hash & mask;
        while (myIndex[i].at >= 0)
            i = (i + 1) & mask;
        myIndex[i] = e;
    }
}

// Expects the slot that lookup() gave for this hash, with the text already in myStrings but not
// yet in the index.
void
GB_Attribute::enter(int at, uint32_t hash, size_t slot)
{
    if (2 * (myIndexed + 1) > myIndex.size()) {
        growIndex(myIndexed + 1);
        // Growing moves the entries, so the slot found earlier no longer holds and is looked up
        // again. This also covers the first entry, when there were no slots at all.
        lookup(myStrings[size_t(at)], hash, slot);
    }
    myIndex[slot] = IndexSlot{at, hash};
    myIndexed++;
}

// Enters a text only if no equal one is there yet. A later duplicate keeps its place in myStrings
// but not in the index, so a search gives the lowest position.
void
GB_Attribute::indexString(size_t at)
{
    const uint32_t hash = hashOf(myStrings[at]);
    size_t slot;
    if (lookup(myStrings[at], hash, slot) < 0)
        enter(int(at), hash, slot);
}

void
GB_Attribute::reindex()
{
    // The slots are emptied but their number is kept. Strings are then entered in order, so that
    // the first copy of a text is the one found.
    std::fill(myIndex.begin(), myIndex.end(), IndexSlot{-1, 0});
    myIndexed = 0;
    myTextBytes = 0;
    for (const std::string &t : myStrings)
        myTextBytes += textBytes(t);
    if (myStrings.empty())
        return;
    growIndex(myStrings.size());
    for (size_t k = 0; k < myStrings.size(); k++)
        indexString(k);
}

// Returns the position of an equal string if there is one, and otherwise adds the text. The result
// is -1 for a null text or when the memory budget refuses.
int
GB_Attribute::addIndexString(const char *s)
{
    if (!s)
        return -1;
    const uint32_t hash = hashOf(s);
    size_t slot;
    const int found = lookup(s, hash, slot);
    if (found >= 0)
        return found;
    // The budget is asked before anything changes, so a refusal leaves the table and its index as
    // they were.
    if (!UT_MemoryBudget::allows(indexBytesWith(s)))
        return -1;
    myStrings.emplace_back(s);
    myTextBytes += textBytes(myStrings.back());
    const int at = int(myStrings.size()) - 1;
    enter(at, hash, slot);
    return at;
}

// A null text also gives -1 but is no error, so only a refusal by the budget is reported.
int
GB_Attribute::addIndexStringOrReport(const char *s)
{
    const int at = addIndexString(s);
    if (at < 0 && s)
        UTaddError("Common", UT_ERR_TEXT, UT_MemoryBudget::refusal(indexBytesWith(s)).c_str());
    return at;
}

// Estimates the memory the table would take with s added. It works in doubles, so a huge count
// cannot overflow. If an empty std::string has a capacity of 15, a text of 20 characters adds 21
// bytes and one of 10 adds nothing beyond its record.
double
GB_Attribute::indexBytesWith(const char *s) const
{
    const std::string_view text = s ? s : "";
    const double own = text.size() > std::string().capacity() ? double(text.size()) + 1.0 : 0.0;
    return indexTableBytes(double(myStrings.size()) + 1.0) + double(myTextBytes) + own;
}

size_t
GB_Attribute::textBytes(const std::string &s)
{
    // Texts up to the record's own room are held inside it.
    return s.size() > std::string().capacity() ? s.size() + 1 : 0;
}

size_t
GB_Attribute::longestIndexRun() const
{
    // The index is circular: a run may wrap from the last slot to the first.
    const size_t n = myIndex.size();
    // Two turns are made so that a run across the end is counted whole: in 16 slots, with 14, 15,
    // 0 and 1 taken, the second turn sees a run of 4. A full index would count twice its size,
    // hence the limit to n.
    size_t best = 0, run = 0;
    for (size_t k = 0; k < 2 * n; k++) {
        run = myIndex[k % n].at >= 0 ? run + 1 : 0;
        best = std::max(best, std::min(run, n));
    }
    return best;
}

// Unlike addIndexString(), adds an entry even for a text already present, and an empty one for
// null, so the new string's position is the old count.
void
GB_Attribute::appendIndexString(const char *s)
{
    myStrings.emplace_back(s ? s : "");
    myTextBytes += textBytes(myStrings.back());
    indexString(myStrings.size() - 1);
}

int
GB_Attribute::findIndexString(const char *s) const
{
    if (!s)
        return -1;
    size_t slot;
    return lookup(s, hashOf(s), slot);
}

// Moves later strings down by one but does not touch the positions stored in value blocks: a block
// that held i + 1 has to be changed to i by the caller. The argument is returned even when it was
// out of range.
int
GB_Attribute::removeIndexString(int i)
{
    if (i >= 0 && size_t(i) < myStrings.size()) {
        myStrings.erase(myStrings.begin() + i);
        // The later strings move down, and a later copy of the removed
        // text becomes its first: the index is made again.
        reindex();
    }
    return i;
}

// Keeps the marked strings in their order and closes the gaps. From a, b, c with marks 1, 0, 1
// remain a and c, and c moves from position 2 to 1. Strings past the end of the marks are dropped.
void
GB_Attribute::keepIndexStrings(const std::vector<char> &keep)
{
    size_t out = 0;
    for (size_t i = 0; i < myStrings.size(); i++)
        if (i < keep.size() && keep[i]) {
            // A string already in place is left alone, because moving it onto itself could lose
            // its text.
            if (out != i)
                myStrings[out] = std::move(myStrings[i]);
            out++;
        }
    myStrings.resize(out);
    reindex();
}

void
GB_Attribute::clearIndexStrings()
{
    myStrings.clear();
    reindex();
}

// Puts the other table's strings in front, so its positions hold here unchanged, and returns how
// far this attribute's own positions have moved up. Duplicates are kept; merging them would make
// that single shift wrong.
int
GB_Attribute::prependIndexStrings(const GB_Attribute &src)
{
    if (src.myStrings.empty())
        return 0;
    myStrings.insert(myStrings.begin(), src.myStrings.begin(), src.myStrings.end());
    reindex();
    return int(src.myStrings.size());
}

double
GB_Attribute::indexTableBytes(double count)
{
    // Held, a string takes its record and two slots of the index whatever
    // its length (and its text past the record's own room).
    return count * double(sizeof(std::string) + 2 * sizeof(IndexSlot));
}

// Replaces the table by the stored one and returns 0, or -1 on failure, when the strings read so
// far may remain. Duplicates keep their places, since stored values refer to strings by position.
int
GB_Attribute::loadIndexStrings(std::istream &is, int binary)
{
    clearIndexStrings();
    int count;
    if (binary) {
        int32_t n;
        if (!GBreadI32(is, n))
            return -1;
        count = n;
    } else if (!GBreadInt(is, count)) {
        return -1;
    }
    // Every stored string takes at least two bytes.
    if (!GBcanHold(is, count, 2)) {
        is.setstate(std::ios::failbit);
        return -1;
    }
    // The table is asked of the memory budget before any string is made.
    if (!UT_MemoryBudget::allows(indexTableBytes(double(count)))) {
        is.setstate(std::ios::failbit);
        return -1;
    }
    if (count > 0) {
        // Both checks on the count have passed, so the room for strings and slots is made at once
        // and the index need not grow while reading.
        myStrings.reserve(size_t(count));
        growIndex(size_t(count));
    }
    std::string s;
    for (int i = 0; i < count; i++) {
        if (!GBreadString(is, s, binary))
            return -1;
        myStrings.push_back(s);
        myTextBytes += textBytes(myStrings.back());
        indexString(myStrings.size() - 1);
    }
    return is ? 0 : -1;
}

// ---------------------------------------------------------------------------
// GB_AttribOffsetList

GB_AttribOffsetList::GB_AttribOffsetList(GB_DictClass dictClass, int capacity)
    : myKind(dictClass == GB_DICT_POINT    ? short(GB_OFFSETS_POINT)
             : dictClass == GB_DICT_VERTEX ? short(GB_OFFSETS_VERTEX)
                                           : short(GB_OFFSETS_PRIMITIVE))
{
    reserve(capacity);
}

// ---------------------------------------------------------------------------
// GB_AttributeData

void
GB_AttributeData::reallocate(int size)
{
    // A size of zero or less releases the block, so data() may be null for an empty layout.
    if (size <= 0) {
        freeData();
        return;
    }
    // Value blocks come from the geometry pool, which keeps each block's
    // size in front of it.
    char *d = static_cast<char *>(GBpoolResize(myData, size_t(size)));
    // If no block comes back, the old one stays in use at its old size.
    if (d)
        myData = d;
}

// Takes a as the head of the list, since the offsets start at the beginning of the block, and both
// blocks must have that layout. Values of other than float type stay as they are in this block.
void
GB_AttributeData::addScaledFloats(const GB_AttributeData &src, const GB_Attribute *a, float w)
{
    int off = 0;
    for (; a; off += a->getSize(), a = a->nextAttrib()) {
        if (!a->isFloatType())
            continue;
        float *f = floatAt(off);
        const float *s = src.floatAt(off);
        for (int i = 0, n = a->getSize() / 4; i < n; i++)
            f[i] = f[i] + w * s[i];
    }
}

void
GB_AttributeData::addFloats(const GB_AttributeData &src, const GB_Attribute *a)
{
    int off = 0;
    for (; a; off += a->getSize(), a = a->nextAttrib()) {
        if (!a->isFloatType())
            continue;
        float *f = floatAt(off);
        const float *s = src.floatAt(off);
        for (int i = 0, n = a->getSize() / 4; i < n; i++)
            f[i] = f[i] + s[i];
    }
}

void
GB_AttributeData::scaleAllFloats(const GB_Attribute *a, float x)
{
    int off = 0;
    for (; a; off += a->getSize(), a = a->nextAttrib()) {
        if (!a->isFloatType())
            continue;
        float *f = floatAt(off);
        for (int i = 0, n = a->getSize() / 4; i < n; i++)
            f[i] = x * f[i];
    }
}

// The list gives the byte offset of one float per entry, and both blocks must follow the layout it
// was gathered from. The entries do not depend on each other, so running backwards changes nothing
// in the result.
void
GB_AttributeData::add(const GB_AttributeData &src, const GB_AttribOffsetList &l)
{
    for (int i = l.entries(); i-- > 0;)
        *floatAt(l(i)) += *src.floatAt(l(i));
}

void
GB_AttributeData::addScaled(const GB_AttributeData &src, const GB_AttribOffsetList &l, float w)
{
    for (int i = l.entries(); i-- > 0;)
        *floatAt(l(i)) += w * *src.floatAt(l(i));
}

// Gives a at t = 0 and b at t = 1, and goes beyond them for other t. With a = 2, b = 6 and t =
// 0.25 the result is 3. This block may itself be a or b, because each float is read before it is
// written.
void
GB_AttributeData::lerp(const GB_AttributeData &a, const GB_AttributeData &b,
                       const GB_AttribOffsetList &l, float t)
{
    for (int i = l.entries(); i-- > 0;)
        *floatAt(l(i)) = *a.floatAt(l(i)) * (1 - t) + *b.floatAt(l(i)) * t;
}

void
GB_AttributeData::setFloats(float v, const GB_AttribOffsetList &l)
{
    for (int i = l.entries(); i-- > 0;)
        *floatAt(l(i)) = v;
}

void
GB_AttributeData::addConstant(float c, const GB_AttribOffsetList &l)
{
    for (int i = l.entries(); i-- > 0;)
        *floatAt(l(i)) += c;
}

void
GB_AttributeData::subConstant(float c, const GB_AttribOffsetList &l)
{
    for (int i = l.entries(); i-- > 0;)
        *floatAt(l(i)) -= c;
}

void
GB_AttributeData::scaleFloats(float x, const GB_AttribOffsetList &l)
{
    for (int i = l.entries(); i-- > 0;)
        *floatAt(l(i)) *= x;
}

void
GB_AttributeData::divideFloats(float d, const GB_AttribOffsetList &l)
{
    // One division serves all the entries; the products may differ in the last bit from dividing
    // each float.
    float r = 1.0f / d;
    for (int i = l.entries(); i-- > 0;)
        *floatAt(l(i)) *= r;
}

void
GB_AttributeData::scaleVectors(float x, const GB_AttribOffsetList &l)
{
    // The list has to consist of whole triples; otherwise no vector is changed.
    int n = l.entries();
    if (n < 3 || n % 3)
        return;
    for (int i = 0; i < n; i += 3) {
        // The first entry of each triple says where the vector starts, and the other two
        // components are reached from there.
        float *v = floatAt(l(i));
        v[0] *= x;
        v[1] *= x;
        v[2] *= x;
    }
}

// Multiplies each vector as a row by the matrix. With keepLength the result gets its old length
// back: (1, 0, 0) under a scale of 2 has squared lengths 1 and 4, so it is multiplied by 0.5 and
// ends as (1, 0, 0).
void
GB_AttributeData::transformVectors(const UT_Matrix3 &m, const GB_AttribOffsetList &l,
                                   int keepLength)
{
    int n = l.entries();
    if (n < 3 || n % 3)
        return;
    for (int i = 0; i < n; i += 3) {
        float *v = floatAt(l(i));
        float x = v[0], y = v[1], z = v[2];
        float old2 = x * x + y * y + z * z;
        float nx = x * m(0, 0) + y * m(1, 0) + z * m(2, 0);
        float ny = x * m(0, 1) + y * m(1, 1) + z * m(2, 1);
        float nz = x * m(0, 2) + y * m(1, 2) + z * m(2, 2);
        if (keepLength) {
            float new2 = nx * nx + ny * ny + nz * nz;
            // A vector that became zero has no direction to scale and would divide by zero. A tiny
            // change of the squared length is left, which spares the square root for plain
            // rotations.
            if (new2 > 0 && std::fabs(new2 - old2) > 1e-5f) {
                float s = std::sqrt(old2 / new2);
                nx *= s;
                ny *= s;
                nz *= s;
            }
        }
        v[0] = nx;
        v[1] = ny;
        v[2] = nz;
    }
}

void
GB_AttributeData::copy(const GB_AttributeData &src, int size)
{
    if (size <= 0 || !myData || !src.myData)
        return;
    // The size is the caller's word and both blocks must hold that many bytes; memmove() allows
    // them to overlap.
    std::memmove(myData, src.myData, size_t(size));
}

// ---------------------------------------------------------------------------
// GB_AttributeDict

GB_AttributeDict::~GB_AttributeDict() {}

void
GB_AttributeDict::clearAttributes()
{
    clear();
    deleteReusable();
    myDataSize = 0;
    myAllocSize = 0;
}

// Empties the dictionary but parks its records for insertAttribute() to take back. Only one
// generation is kept: those parked earlier are deleted first, since doing it afterwards would
// delete the new ones too.
void
GB_AttributeDict::retireAttributes()
{
    deleteReusable();
    while (GB_Attribute *a = head()) {
        // The strings go at once, so a parked record does not hold on to their memory.
        a->clearIndexStrings();
        park(a);
    }
    myDataSize = 0;
    myAllocSize = 0;
}

// Returns the first match in list order. A negative size matches any size; another is rounded
// first, because records hold rounded sizes.
GB_Attribute *
GB_AttributeDict::find(const char *name, int size, int type) const
{
    int want = size;
    if (want >= 0)
        GB_Attribute::roundSize(want);
    for (GB_Attribute *a = head(); a; a = a->nextAttrib())
        if (a->getType() == type && (want < 0 || a->getSize() == want) &&
            namesEqual(a->getName(), name))
            return a;
    return nullptr;
}

GB_Attribute *
GB_AttributeDict::find(const char *name, int type) const
{
    return find(name, -1, type);
}

// Adds up the sizes of the records in front: after attributes of 12 and 4 bytes, the third starts
// at 16. A record not in this list gives -1.
int
GB_AttributeDict::offsetOf(const GB_Attribute *x) const
{
    int off = 0;
    for (GB_Attribute *a = head(); a; a = a->nextAttrib()) {
        if (a == x)
            return off;
        off += a->getSize();
    }
    return -1;
}

// Matches as find() does but adds up the offset on the way, so one walk gives the answer.
int
GB_AttributeDict::getOffset(const char *name, int size, int type) const
{
    int want = size;
    if (want >= 0)
        GB_Attribute::roundSize(want);
    int off = 0;
    for (GB_Attribute *a = head(); a; a = a->nextAttrib()) {
        if (a->getType() == type && (want < 0 || a->getSize() == want) &&
            namesEqual(a->getName(), name))
            return off;
        off += a->getSize();
    }
    return -1;
}

int
GB_AttributeDict::getOffset(const char *name, int type, int *size) const
{
    int off = 0;
    for (GB_Attribute *a = head(); a; a = a->nextAttrib()) {
        if (a->getType() == type && namesEqual(a->getName(), name)) {
            // The size is written only on a match, so the caller's variable keeps its value when
            // -1 is returned.
            if (size)
                *size = a->getSize();
            return off;
        }
        off += a->getSize();
    }
    return -1;
}

// Internal attributes are not counted, though they do take room in the block, so this number does
// not tell how many records a walk meets.
int
GB_AttributeDict::entries() const
{
    int n = 0;
    for (GB_Attribute *a = head(); a; a = a->nextAttrib())
        if (a->getType() != GB_ATTRIB_INTERNAL)
            n++;
    return n;
}

// Starts a walk that nextFloat() continues. When nothing is found, offset has run to the end of
// the layout and names no attribute.
GB_Attribute *
GB_AttributeDict::firstFloat(int &offset) const
{
    offset = 0;
    for (GB_Attribute *a = head(); a; offset += a->getSize(), a = a->nextAttrib())
        if (a->isFloatType())
            return a;
    return nullptr;
}

// Needs offset to be that of cur, as the previous call left it, and moves it on to the attribute
// returned.
GB_Attribute *
GB_AttributeDict::nextFloat(int &offset, const GB_Attribute *cur) const
{
    if (!cur)
        return nullptr;
    offset += cur->getSize();
    for (GB_Attribute *a = cur->nextAttrib(); a; offset += a->getSize(), a = a->nextAttrib())
        if (a->isFloatType())
            return a;
    return nullptr;
}

GB_Attribute *
GB_AttributeDict::firstVector(int &offset) const
{
    offset = 0;
    for (GB_Attribute *a = head(); a; offset += a->getSize(), a = a->nextAttrib())
        if (a->getType() == GB_ATTRIB_VECTOR)
            return a;
    return nullptr;
}

GB_Attribute *
GB_AttributeDict::nextVector(int &offset, const GB_Attribute *cur) const
{
    if (!cur)
        return nullptr;
    offset += cur->getSize();
    for (GB_Attribute *a = cur->nextAttrib(); a; offset += a->getSize(), a = a->nextAttrib())
        if (a->getType() == GB_ATTRIB_VECTOR)
            return a;
    return nullptr;
}

// Returns null when such an attribute is already there and writes its offset then; for a new
// attribute *offset is left untouched.
GB_Attribute *
GB_AttributeDict::appendAttribute(const char *name, int size, int type, const void *def,
                                  int *offset)
{
    return insertAttribute(name, size, type, def, 1, nullptr, offset);
}

GB_Attribute *
GB_AttributeDict::insertAttribute(const char *name, int size, int type, const void *def,
                                  int checkExisting, GB_Attribute *before, int *offset)
{
    if (checkExisting) {
        int off = getOffset(name, size, type);
        if (off >= 0) {
            if (offset)
                *offset = off;
            return nullptr;
        }
    }
    // A detail rebuilt every cook adds the attributes it had again: their
    // records are taken back from those the last clearing retired.
    GB_Attribute *a = nullptr;
    // Parked records are compared by stored size, since the size asked for may be smaller than the
    // room it takes.
    const int stored = GB_Attribute::storedSize(size, type);
    for (UT_LinkNode *n = firstParked(); n && !a; n = n->next()) {
        auto *parked = static_cast<GB_Attribute *>(n);
        if (parked->getType() == type && parked->getSize() == stored &&
            namesEqual(parked->getName(), name))
            a = parked;
    }
    if (a) {
        // The record leaves the parked list before it joins the attributes, because its links can
        // serve one list at a time.
        unpark(a);
        a->renew(size, def);
    } else {
        a = new GB_Attribute(name, size, type, def);
    }
    if (!before || !head())
        append(a);
    else
        insertBefore(a, before);
    // Only the dictionary's count grows. Existing blocks are not changed, and an insertion ahead
    // of others moves the offsets of those behind it.
    myDataSize += a->getSize();
    return a;
}

GB_Attribute *
GB_AttributeDict::growAttribute(const char *name, int size, int &extra, int type, int *offset)
{
    // A vector's block is fixed at three floats, so it cannot grow.
    if (type == GB_ATTRIB_VECTOR)
        return nullptr;
    // Attributes only grow, and the blocks stay within the value budget.
    if (extra < 0 || int64_t(myDataSize) + ((int64_t(extra) + 3) & ~int64_t(3)) > theMaxDataSize)
        return nullptr;
    GB_Attribute *a = find(name, size, type);
    if (!a)
        return nullptr;
    if (offset)
        *offset = offsetOf(a);
    // The rounded amount goes back to the caller through extra, since the blocks must grow by the
    // same: 5 more bytes become 8, and attributes behind this one move by 8.
    GB_Attribute::roundSize(extra);
    myDataSize += extra;
    if (extra)
        a->growDefault(extra);
    return a;
}

GB_Attribute *
GB_AttributeDict::removeAttribute(const char *name, int size, int type, int *offset)
{
    GB_Attribute *a = find(name, size, type);
    if (!a)
        return nullptr;
    // The offset has to be taken while the record is still linked; after the removal offsetOf()
    // would give -1.
    if (offset)
        *offset = offsetOf(a);
    remove(a);
    myDataSize -= a->getSize();
    // The record is handed to the caller, as the list no longer links it. Existing blocks still
    // contain its bytes.
    return a;
}

GB_Attribute *
GB_AttributeDict::removeAttribute(const char *name, int type, int *offset)
{
    return removeAttribute(name, -1, type, offset);
}

// Writes every default at its offset, internal attributes included. Without reallocate the block
// must already have room for the whole layout; with it, the block gets myAllocSize bytes, which
// therefore must cover the sizes of all the records.
void
GB_AttributeDict::fillDefaults(GB_AttributeData &block, int reallocate) const
{
    if (reallocate)
        block.reallocate(myAllocSize);
    if (!block.data())
        return;
    int off = 0;
    for (GB_Attribute *a = head(); a; a = a->nextAttrib()) {
        std::memcpy(block.data() + off, a->getDefault(), size_t(a->getSize()));
        off += a->getSize();
    }
}

int
GB_AttributeDict::isSameLayout(const GB_AttributeDict &other) const
{
    GB_Attribute *a = head(), *b = other.head();
    for (; a && b; a = a->nextAttrib(), b = b->nextAttrib())
        if (a->getSize() != b->getSize() || a->getType() != b->getType() ||
            !namesEqual(a->getName(), b->getName()))
            return 0;
    return !a && !b;
}

// Tells whether a block of this layout starts with a whole block of the prefix's. Index attributes
// in the prefix rule it out, because equal positions may name different strings in the two tables.
int
GB_AttributeDict::beginsWithLayout(const GB_AttributeDict &prefix) const
{
    const GB_Attribute *a = head(), *b = prefix.head();
    for (; a && b; a = a->nextAttrib(), b = b->nextAttrib())
        if (a->getSize() != b->getSize() || a->getType() != b->getType() ||
            b->getType() == GB_ATTRIB_INDEX || !namesEqual(a->getName(), b->getName()))
            return 0;
    return !b && myDataSize >= prefix.myDataSize;
}

// Plans an order with the attributes shared with other first, in other's order, and the rest
// behind. Null means that blocks can stay as they are; otherwise they need applyMap() and the list
// needs relink(). String tables are extended here already, so a returned map must not be dropped.
// Attributes that only other has are not added.
std::unique_ptr<GB_AttributeMap>
GB_AttributeDict::buildMap(const GB_AttributeDict &other, int &newSize)
{
    // The common case of repeated merges costs nothing: this dictionary
    // already begins with the other's attributes, in order and whole (index
    // attributes may need strings prepended: they take the long way).
    {
        const GB_Attribute *a = head();
        const GB_Attribute *b = other.head();
        for (; a && b; a = a->nextAttrib(), b = b->nextAttrib())
            if (a->getType() != b->getType() || a->getSize() != b->getSize() ||
                a->getType() == GB_ATTRIB_INDEX || !namesEqual(a->getName(), b->getName()))
                break;
        if (!b) {
            newSize = myDataSize;
            return nullptr;
        }
    }
    auto map = std::make_unique<GB_AttributeMap>();
    bool changed = false;
    std::vector<GB_Attribute *> used;
    for (GB_Attribute *b = other.head(); b; b = b->nextAttrib()) {
        // An attribute of the same size is preferred; failing that, one of the same name and type
        // but another size is taken.
        GB_Attribute *a = find(b->getName(), b->getSize(), b->getType());
        if (!a)
            a = find(b->getName(), b->getType());
        if (!a)
            continue;
        // Two attributes of other can fall on the same one here through the looser match. It may
        // enter the map once only, or its bytes would be copied twice.
        bool seen = false;
        for (GB_Attribute *u : used)
            seen = seen || u == a;
        if (seen)
            continue;
        used.push_back(a);
        GB_AttributeMapEntry e;
        e.srcOffset = offsetOf(a);
        // The record covers this dictionary's attribute whole, also when it
        // is larger than the other's (a grown "uv" or capture attribute).
        e.size = a->getSize();
        e.isIndex = a->getType() == GB_ATTRIB_INDEX;
        e.shift = 0;
        e.attrib = a;
        if (e.isIndex) {
            e.shift = a->prependIndexStrings(*b);
            if (e.shift > 0)
                changed = true;
        }
        map->entries.push_back(e);
    }
    // What other does not have follows in its present order, so the map covers every attribute of
    // this dictionary.
    int off = 0;
    for (GB_Attribute *a = head(); a; off += a->getSize(), a = a->nextAttrib()) {
        bool seen = false;
        for (GB_Attribute *u : used)
            seen = seen || u == a;
        if (seen)
            continue;
        map->entries.push_back({off, a->getSize(), 0, 0, a});
    }
    // An entry whose old offset differs from its new one means that bytes move. With Cd at 0 and N
    // at 12, and other holding only N, N goes to 0 and Cd to 12, so a map is needed.
    int out = 0;
    for (const GB_AttributeMapEntry &e : map->entries) {
        if (e.srcOffset != out)
            changed = true;
        out += e.size;
    }
    newSize = out;
    map->newSize = out;
    if (!changed)
        return nullptr;
    return map;
}

// Rearranges one block through scratch, which must hold map.newSize bytes. Working in place would
// overwrite values not yet moved.
void
GB_AttributeDict::applyMap(const GB_AttributeMap &map, char *block, char *scratch)
{
    if (!block)
        return;
    int out = 0;
    for (const GB_AttributeMapEntry &e : map.entries) {
        if (e.isIndex) {
            int v;
            std::memcpy(&v, block + e.srcOffset, 4);
            // A position moves up by the strings put in front: with a shift of 3, 2 becomes 5. A
            // negative one means no string and must not be shifted into a real position.
            v = v < 0 ? -1 : v + e.shift;
            std::memcpy(scratch + out, &v, 4);
        } else {
            std::memcpy(scratch + out, block + e.srcOffset, size_t(e.size));
        }
        out += e.size;
    }
    std::memcpy(block, scratch, size_t(out));
}

// Puts the records in the order applyMap() gives the blocks. Until both are done, offsets from the
// list do not fit the blocks.
void
GB_AttributeDict::relink(const GB_AttributeMap &map)
{
    for (const GB_AttributeMapEntry &e : map.entries)
        remove(e.attrib);
    for (const GB_AttributeMapEntry &e : map.entries)
        append(e.attrib);
}

void
GB_AttributeDict::swapAttributes(GB_AttributeDict &other)
{
    // The lists change places through a temporary one, and the two sizes must go with them because
    // they describe those lists.
    UT_LinkList tmp;
    tmp.steal(*this);
    steal(other);
    other.steal(tmp);
    std::swap(myDataSize, other.myDataSize);
    std::swap(myAllocSize, other.myAllocSize);
}

// -- Offset lists -----------------------------------------------------------

int
GB_AttributeDict::getFloatOffsets(GB_AttribOffsetList &list, const GB_Attribute *start,
                                  int startOffset) const
{
    list.clear();
    // One entry per four allocated bytes is room enough when the allocation covers the layout.
    list.reserve(myAllocSize / 4 + 1);
    int off = startOffset;
    const GB_Attribute *a = start;
    // Without a start the walk begins at the first float attribute and startOffset is replaced.
    // With one, startOffset must be that attribute's own offset, as all later ones are counted
    // from it.
    if (!a)
        a = firstFloat(off);
    for (; a; off += a->getSize(), a = a->nextAttrib()) {
        if (!a->isFloatType())
            continue;
        for (int i = 0, n = a->getSize() / 4; i < n; i++)
            list.append(off + 4 * i);
    }
    return list.entries();
}

int
GB_AttributeDict::getVectorOffsets(GB_AttribOffsetList &list, const GB_Attribute *start,
                                   int startOffset) const
{
    list.clear();
    list.reserve(myAllocSize / 4 + 1);
    int off = startOffset;
    const GB_Attribute *a = start;
    if (!a)
        a = firstVector(off);
    for (; a; off += a->getSize(), a = a->nextAttrib()) {
        if (a->getType() != GB_ATTRIB_VECTOR)
            continue;
        list.append(off);
        list.append(off + 1);
        list.append(off + 2);
    }
    return list.entries();
}

// The names are an array ended by a null pointer; a null array gives an empty list.
int
GB_AttributeDict::getNamedFloatOffsets(GB_AttribOffsetList &list, const char **names) const
{
    list.clear();
    list.reserve(myAllocSize / 4 + 1);
    int off = 0;
    for (GB_Attribute *a = head(); a; off += a->getSize(), a = a->nextAttrib()) {
        if (!a->isFloatType() || !names)
            continue;
        bool named = false;
        for (const char **n = names; *n && !named; n++)
            named = namesEqual(*n, a->getName());
        if (!named)
            continue;
        for (int i = 0, n = a->getSize() / 4; i < n; i++)
            list.append(off + 4 * i);
    }
    return list.entries();
}

// Leaves "uv" and "N" out of the list and reports their offsets, or -1, so the caller can treat
// them apart. Only those of three floats are set aside; a "uv" of another size stays among the
// plain floats.
int
GB_AttributeDict::getFloatOffsetsNoUVN(GB_AttribOffsetList &list, int &uvOffset,
                                       int &nOffset) const
{
    list.clear();
    list.reserve(myAllocSize / 4 + 1);
    uvOffset = -1;
    nOffset = -1;
    int off = 0;
    for (GB_Attribute *a = head(); a; off += a->getSize(), a = a->nextAttrib()) {
        if (!a->isFloatType())
            continue;
        if (a->getSize() == 12 && namesEqual(a->getName(), "uv")) {
            uvOffset = off;
            continue;
        }
        if (a->getSize() == 12 && namesEqual(a->getName(), "N")) {
            nOffset = off;
            continue;
        }
        for (int i = 0, n = a->getSize() / 4; i < n; i++)
            list.append(off + 4 * i);
    }
    return list.entries();
}

// Here "uv" stays in the list and only a three-float "N" is set apart.
int
GB_AttributeDict::getFloatOffsetsNoN(GB_AttribOffsetList &list, int &nOffset) const
{
    list.clear();
    list.reserve(myAllocSize / 4 + 1);
    nOffset = -1;
    int off = 0;
    for (GB_Attribute *a = head(); a; off += a->getSize(), a = a->nextAttrib()) {
        if (!a->isFloatType())
            continue;
        if (a->getSize() == 12 && namesEqual(a->getName(), "N")) {
            nOffset = off;
            continue;
        }
        for (int i = 0, n = a->getSize() / 4; i < n; i++)
            list.append(off + 4 * i);
    }
    return list.entries();
}

// -- Stored forms -----------------------------------------------------------

namespace {

// An unknown word gives -1, which load() refuses along with types out of range.
int typeFromWord(const std::string &w)
{
    if (w == "float")
        return GB_ATTRIB_FLOAT;
    if (w == "int")
        return GB_ATTRIB_INT;
    if (w == "char")
        return GB_ATTRIB_CHAR;
    if (w == "index")
        return GB_ATTRIB_INDEX;
    if (w == "vector")
        return GB_ATTRIB_VECTOR;
    return -1;
}

// The largest component count of one attribute.
const int theMaxComponents = 32767;

} // namespace

// Replaces the dictionary by a stored one and returns 1, or 0 on failure. A bad record empties the
// dictionary again, so no partly read layout is left in use.
int
GB_AttributeDict::load(std::istream &is, int count, int binary)
{
    clearAttributes();
    // A binary attribute takes at least 8 bytes: two for the name's length, two for the component
    // count and four for the type. A count the stream cannot hold is refused before any record is
    // made.
    if (count < 0 || !GBcanHold(is, count, binary ? 8 : 6))
        return 0;
    if (!binary) {
        // The section title: the first line of two characters or more.
        std::string line;
        for (;;) {
            if (!GBreadLine(is, line, 254))
                return 0;
            if (line.size() >= 2)
                break;
        }
    }
    std::string name, word;
    std::vector<char> def;
    int total = 0;
    for (int i = 0; i < count; i++) {
        int comps, type;
        if (binary) {
            int16_t len, n;
            int32_t t;
            if (!GBreadI16(is, len) || len < 0 || len > 255) {
                clearAttributes();
                return 0;
            }
            name.assign(size_t(len), '\0');
            if ((len && !GBreadBytes(is, &name[0], size_t(len))) || !GBreadI16(is, n) ||
                !GBreadI32(is, t)) {
                clearAttributes();
                return 0;
            }
            comps = n;
            type = t;
        } else {
            if (!GBreadWord(is, name, 255) || !GBreadInt(is, comps) ||
                !GBreadWord(is, word, 64)) {
                clearAttributes();
                return 0;
            }
            type = typeFromWord(word);
        }
        if (type < 0 || type == GB_ATTRIB_INTERNAL || type > GB_ATTRIB_VECTOR ||
            comps < 1 || comps > theMaxComponents ||
            (type == GB_ATTRIB_INDEX && comps != 1) ||
            (type == GB_ATTRIB_VECTOR && comps > 3)) {
            clearAttributes();
            return 0;
        }
        // A vector's block holds three floats whatever the file gives: a
        // vector of more would not fit it (refused above), one of fewer
        // reads its own floats and keeps its default's in the rest.
        int bytes = type == GB_ATTRIB_CHAR ? comps : comps * 4;
        int rounded = bytes;
        GB_Attribute::roundSize(rounded);
        const int stored = type == GB_ATTRIB_VECTOR ? 12 : rounded;
        // The sum is made in 64 bits and checked before the default is allocated, so total stays
        // within the limit for a block.
        if (int64_t(total) + stored > theMaxDataSize) {
            clearAttributes();
            return 0;
        }
        // The padding is zeroed, so bytes between the file's size and the rounded one have a known
        // value.
        def.assign(size_t(rounded), 0);
        bool ok = true;
        switch (type) {
        case GB_ATTRIB_FLOAT:
        case GB_ATTRIB_VECTOR:
            if (binary)
                ok = GBreadF32s(is, reinterpret_cast<float *>(def.data()), comps);
            else
                for (int c = 0; c < comps && ok; c++)
                    ok = GBreadFloat(is, reinterpret_cast<float *>(def.data())[c]);
            break;
        case GB_ATTRIB_INT:
            if (binary)
                ok = GBreadI32s(is, reinterpret_cast<int32_t *>(def.data()), comps);
            else
                for (int c = 0; c < comps && ok; c++)
                    ok = GBreadInt(is, reinterpret_cast<int *>(def.data())[c]);
            break;
        case GB_ATTRIB_CHAR:
            if (binary) {
                ok = GBreadBytes(is, def.data(), size_t(comps));
            } else {
                // The text may have one character fewer than the components, which leaves room for
                // the closing zero copied with it.
                ok = GBreadString(is, word, 0, size_t(comps - 1));
                if (ok)
                    std::memcpy(def.data(), word.c_str(), word.size() + 1);
            }
            break;
        default:
            break;
        }
        if (!ok) {
            clearAttributes();
            return 0;
        }
        GB_Attribute *a;
        if (type == GB_ATTRIB_INDEX) {
            a = new GB_Attribute(name.c_str(), 4, type, nullptr);
            // The record joins the list before its strings are read, so that clearAttributes()
            // also disposes of it if they fail.
            append(a);
            if (a->loadIndexStrings(is, binary) < 0) {
                clearAttributes();
                return 0;
            }
        } else {
            // The default block is the rounded size, zero padded; a vector
            // of fewer than three floats repeats them to fill its block.
            a = new GB_Attribute(name.c_str(), rounded, type, def.data());
            // The constructor was given the rounded size, so the file's own is set afterwards: a
            // char attribute of 5 has a block of 8, but loadValue() must read 5 bytes in binary.
            a->setFileSize(bytes);
            append(a);
        }
        total += a->getSize();
    }
    myDataSize = total;
    myAllocSize = total;
    return is ? 1 : 0;
}

// Reads one attribute's value at buffer and returns the size of its block, or -1. Types not stored
// in the file read nothing and leave the buffer alone.
int
GB_AttributeDict::loadValue(std::istream &is, void *buffer, const GB_Attribute &a,
                            int binary) const
{
    int size = a.getSize();
    char *out = static_cast<char *>(buffer);
    switch (a.getType()) {
    case GB_ATTRIB_FLOAT:
    case GB_ATTRIB_VECTOR: {
        // The file holds the floats of the attribute's component count (a
        // vector may have fewer than its block's three).
        int n = size / 4;
        // A vector stored with two floats has a file size of 8, so two are read and the third
        // keeps what the buffer held. Reading three would take the next attribute's first number.
        if (a.getType() == GB_ATTRIB_VECTOR && a.getFileSize() > 0 && a.getFileSize() < size)
            n = a.getFileSize() / 4;
        if (binary) {
            if (!GBreadF32s(is, reinterpret_cast<float *>(out), n))
                return -1;
        } else {
            for (int c = 0; c < n; c++)
                if (!GBreadFloat(is, reinterpret_cast<float *>(out)[c]))
                    return -1;
        }
        return size;
    }
    case GB_ATTRIB_INT:
    case GB_ATTRIB_INDEX:
        if (binary) {
            if (!GBreadI32s(is, reinterpret_cast<int32_t *>(out), size / 4))
                return -1;
        } else {
            for (int c = 0; c < size / 4; c++)
                if (!GBreadInt(is, reinterpret_cast<int *>(out)[c]))
                    return -1;
        }
        return size;
    case GB_ATTRIB_CHAR: {
        // Clearing first leaves zeros behind a text shorter than its block.
        std::memset(out, 0, size_t(size));
        if (binary) {
            int n = a.getFileSize();
            // The file size may not run past the block, whatever it was set to.
            if (n > size)
                n = size;
            if (n < 0 || !GBreadBytes(is, out, size_t(n)))
                return -1;
            // The stored bytes need not end in a zero; the last byte of the
            // block always does, so that the value reads as a text (a block
            // of no bytes has none).
            if (size > 0)
                out[size - 1] = 0;
            return size;
        }
        // Read straight into the block: no string in between.
        if (!GBreadText(is, out, size_t(size)))
            return -1;
        return size;
    }
    default:
        return size;
    }
}

// Fills a block that must already be allocated for this layout. A dictionary without attributes
// succeeds without reading anything, not even brackets.
int
GB_AttributeDict::loadValues(std::istream &is, GB_AttributeData &data, int binary) const
{
    if (!head())
        return 0;
    if (!data.data())
        return -1;
    char close = 0;
    if (!binary) {
        // Text before the opening bracket is skipped, and the kind of bracket found decides which
        // one closes the values.
        for (;;) {
            int c = GBget(is);
            if (c == EOF)
                return -1;
            if (c == '(' || c == '[' || c == '{') {
                close = c == '(' ? ')' : (c == '[' ? ']' : '}');
                break;
            }
        }
    }
    int off = 0;
    for (GB_Attribute *a = head(); a; a = a->nextAttrib()) {
        if (loadValue(is, data.data() + off, *a, binary) < 0)
            return -1;
        off += a->getSize();
    }
    if (!binary) {
        // Whatever stands between the last value and the matching bracket is skipped, so the
        // stream is left just behind the bracket.
        for (;;) {
            int c = GBget(is);
            if (c == EOF)
                return -1;
            if (c == close)
                break;
        }
    }
    return is ? 0 : -1;
}
