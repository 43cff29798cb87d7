// Elements of a detail: the base of every point and primitive. An element
// knows its number (its index in its list) and carries one membership bit
// for every group of its list, kept in a small array of 32-bit mask words.
//
// A detail holds millions of elements, most of them in no group and many
// without values, so an element keeps only its number and a word of flags
// itself: its mask words and its value block are held beside it, in a
// record of its slab (GB_Pool.h) that is made when the element first gets
// either, and the flags say whether there is one.
#pragma once

#include "geo/GB_Attribute.h"
#include "geo/GB_Pool.h"

#include <cstddef>
#include <cstring>
#include <new>

class GB_Element;

// The membership words of one element. The word count is not stored: the
// caller passes the count of its group list every time. A mask of one word
// (up to 32 groups, most details) holds it in place, beside a tag; more
// words are a value block of the geometry pool, whose address (16-byte
// aligned) never has the tag bit. Only the element sizes them
// (GB_Element::sizeMask), so that the empty mask of an element without
// words, which is shared, never gets any.
class GB_GroupMask {
public:
    GB_GroupMask() : myRaw{0u, 0u} {}
    ~GB_GroupMask()
    {
        if (unsigned *b = block())
            GBpoolRelease(b);
    }
    GB_GroupMask(const GB_GroupMask &) = delete;
    GB_GroupMask &operator=(const GB_GroupMask &) = delete;

    unsigned *words() { return isInline() ? &myRaw[1] : block(); }
    const unsigned *words() const { return isInline() ? &myRaw[1] : block(); }

    void clear(unsigned n)
    {
        if (unsigned *w = words())
            std::memset(w, 0, n * sizeof(unsigned));
    }
    void setAll(unsigned n)
    {
        if (unsigned *w = words())
            std::memset(w, 0xFF, n * sizeof(unsigned));
    }
    int anySet(unsigned n) const
    {
        for (unsigned i = 0; i < n; i++)
            if (word(i))
                return 1;
        return 0;
    }
    void copy(const GB_GroupMask &o, unsigned n)
    {
        unsigned *w = words();
        const unsigned *v = o.words();
        if (w && v)
            std::memcpy(w, v, n * sizeof(unsigned));
    }
    int equal(const GB_GroupMask &o, unsigned n) const
    {
        for (unsigned i = 0; i < n; i++)
            if (word(i) != o.word(i))
                return 0;
        return 1;
    }
    int intersects(const GB_GroupMask &o, unsigned n) const
    {
        for (unsigned i = 0; i < n; i++)
            if (word(i) & o.word(i))
                return 1;
        return 0;
    }
    void andWith(const GB_GroupMask &o, unsigned n)
    {
        unsigned *w = words();
        for (unsigned i = 0; w && i < n; i++)
            w[i] &= o.word(i);
    }
    void orWith(const GB_GroupMask &o, unsigned n)
    {
        unsigned *w = words();
        for (unsigned i = 0; w && i < n; i++)
            w[i] |= o.word(i);
    }
    void xorWith(const GB_GroupMask &o, unsigned n)
    {
        unsigned *w = words();
        for (unsigned i = 0; w && i < n; i++)
            w[i] ^= o.word(i);
    }
    void andNotWith(const GB_GroupMask &o, unsigned n)
    {
        unsigned *w = words();
        for (unsigned i = 0; w && i < n; i++)
            w[i] &= ~o.word(i);
    }

    unsigned word(unsigned i) const
    {
        if (isInline())
            return i ? 0u : myRaw[1];
        const unsigned *b = block();
        return b ? b[i] : 0u;
    }

private:
    friend class GB_Element;

    // The first of the raw words is the low half of the block's address
    // (the tag bit clear) or the tag itself.
    static constexpr unsigned theInlineTag = 1u;
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
                  "the tag shares its word with the low half of the block's address");

    bool isInline() const { return (myRaw[0] & theInlineTag) != 0; }
    unsigned *block() const
    {
        if (isInline())
            return nullptr;
        unsigned *b;
        std::memcpy(&b, myRaw, sizeof(b));
        return b;
    }
    void setBlock(unsigned *b) { std::memcpy(myRaw, &b, sizeof(b)); }

    // n = 0 frees the words. Existing words (the first old ones) are kept;
    // words past them start clear, so that no stale bits show up as
    // memberships. 0 when the memory cannot be had (unchanged).
    int resize(unsigned n, unsigned old)
    {
        unsigned *b = block();
        if (!b && !isInline())
            old = 0;
        else if (isInline() && old > 1)
            old = 1;
        if (n <= 1) {
            const unsigned first = (n && old) ? word(0) : 0u;
            if (b)
                GBpoolRelease(b);
            myRaw[0] = n ? theInlineTag : 0u;
            myRaw[1] = n ? first : 0u;
            return 1;
        }
        if (isInline()) {
            unsigned *w = static_cast<unsigned *>(GBpoolResize(nullptr, n * sizeof(unsigned)));
            if (!w)
                return 0;
            w[0] = old ? myRaw[1] : 0u;
            setBlock(w);
        } else {
            unsigned *w = static_cast<unsigned *>(GBpoolResize(b, n * sizeof(unsigned)));
            if (!w)
                return 0;
            setBlock(w);
        }
        unsigned *w = block();
        for (unsigned i = old; i < n; i++)
            w[i] = 0;
        return 1;
    }

    alignas(unsigned *) unsigned myRaw[2];
};

// What an element keeps beside itself: its mask words and its values.
struct GB_ElementExtras {
    GB_GroupMask mask;
    GB_AttributeData values;
};
static_assert(sizeof(GB_ElementExtras) == 16, "the record of a slab's first side array");

class GB_Element {
public:
    explicit GB_Element(unsigned maskWords = 0) : myNum(0), myBits(0)
    {
        if (maskWords)
            sizeMask(maskWords, 0);
    }
    virtual ~GB_Element()
    {
        if (myBits & (theSlabExtras | theLooseExtras | theExtension))
            releaseExtras();
    }

    // Points and primitives live in the geometry pool: a detail makes and
    // destroys them by the million. The sized delete gets the size of the
    // most derived class through the virtual destructor, and gives the slot
    // back when a constructor throws. There is no nothrow form: its matching
    // delete would not know the size, so a throwing constructor would leak
    // the slot. Callers that want a null catch std::bad_alloc.
    static void *operator new(size_t n)
    {
        void *p = GBpoolAlloc(n);
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    static void *operator new(size_t, void *where) noexcept { return where; }
    static void operator delete(void *p, size_t n) noexcept { GBpoolFree(p, n); }
    static void operator delete(void *, void *) noexcept {}

    // 1 for the points and primitives of the 3D detail, 0 for those of the
    // trim-domain detail.
    virtual int isElement3D() const = 0;
    virtual GB_Element *subElement(int) const { return nullptr; }
    virtual int numSubElements() const { return 0; }

    int getNum() const { return myNum; }
    void setNum(int n) { myNum = n; }

    // The mask words, none (a shared empty mask) until sizeMask gives the
    // element some.
    GB_GroupMask &mask()
    {
        GB_ElementExtras *e = findExtras();
        return e ? e->mask : theNoMask;
    }
    const GB_GroupMask &mask() const
    {
        const GB_ElementExtras *e = findExtras();
        return e ? e->mask : theNoMask;
    }
    // Resizes the mask to n words (the first old ones kept, the others
    // clear); n = 0 frees them. An element without words and asked for
    // none is left alone.
    void sizeMask(unsigned n, unsigned old)
    {
        if (GB_ElementExtras *e = n ? extras() : findExtras())
            e->mask.resize(n, old);
    }
    void clearMask(unsigned n)
    {
        if (GB_ElementExtras *e = findExtras())
            e->mask.clear(n);
    }

    // Group membership bit tests on the element's own words; the caller
    // keeps word below the list's word count.
    int hasBit(int word, unsigned bit) const
    {
        const GB_ElementExtras *e = findExtras();
        return e && (e->mask.word(unsigned(word)) & bit) != 0;
    }
    void setBit(int word, unsigned bit)
    {
        if (unsigned *w = mask().words())
            w[word] |= bit;
    }
    // setBit with one look for the words: 1 when the bit was clear before
    // (an element without words, which keeps no bit, answers 1 as hasBit
    // answers 0).
    int addBit(int word, unsigned bit)
    {
        unsigned *w = mask().words();
        if (!w)
            return 1;
        const int was = (w[word] & bit) == 0;
        w[word] |= bit;
        return was;
    }
    void clearBit(int word, unsigned bit)
    {
        if (unsigned *w = mask().words())
            w[word] &= ~bit;
    }
    void toggleBit(int word, unsigned bit)
    {
        if (unsigned *w = mask().words())
            w[word] ^= bit;
    }

    // The element's value block (points and primitives give it as
    // getData): none (a shared empty block) until the element is given
    // one. The writable block is made on first use, so callers that only
    // read take the constant one; std::bad_alloc when the memory for it
    // cannot be had, as for a new element.
    GB_AttributeData &values()
    {
        GB_ElementExtras *e = extras();
        if (!e)
            throw std::bad_alloc();
        return e->values;
    }
    const GB_AttributeData &values() const
    {
        const GB_ElementExtras *e = findExtras();
        return e ? e->values : theNoValues;
    }
    // Whether the element holds a value block.
    bool hasValues() const
    {
        const GB_ElementExtras *e = findExtras();
        return e && e->values.data();
    }
    // Copies size bytes of src into the element's values: nothing when it
    // has no block (as GB_AttributeData::copy), and then no block is made.
    void copyValuesFrom(const GB_AttributeData &src, int size)
    {
        if (size > 0 && hasValues())
            values().copy(src, size);
    }
    // The same from another element's values, read without making any.
    void copyValuesFrom(const GB_Element *src, int size)
    {
        if (size > 0 && src && hasValues())
            values().copy(src->values(), size);
    }
    // Frees the value block (nothing when there is none).
    void freeValues()
    {
        if (GB_ElementExtras *e = findExtras())
            e->values.freeData();
    }

    // Asks for the memory of the record that holds the element's mask
    // words and values, knowing only where the element is: for walks over
    // many elements, which ask for it as early as for the element itself.
    static void askForExtras(const GB_Element *e) { GBpoolAskSideRecord(e, GB_SIDE_EXTRAS); }
    // The value block of an element of the pool found from where it is
    // alone, without reading the element: its record in its slab's side
    // array holds no block unless the element has one (an element of the
    // pool keeps its extras there, and a record is left empty when its
    // element lets go of it). Whether the element lies in the pool: block
    // is then its value block, or null for none; else values() serve. For
    // walks over many elements that write values already there.
    static bool valueBlockInPool(GB_Element *e, char *&block)
    {
        if (!GBpoolRefOf(e))
            return false;
        auto *x = static_cast<GB_ElementExtras *>(GBpoolFindSideRecord(e, GB_SIDE_EXTRAS));
        block = x ? x->values.data() : nullptr;
        return true;
    }
    // The value block of any element (null for none): from its record
    // where it lies in the pool, else from its values. Never makes one, so
    // walks that write values already there leave elements without alone.
    static char *valueBlockOf(GB_Element *e)
    {
        char *block;
        if (valueBlockInPool(e, block))
            return block;
        return const_cast<char *>(static_cast<const GB_Element *>(e)->values().data());
    }

    // Whether the element keeps anything beside itself (mask words or
    // values in a record, or an extension): one without has nothing to
    // size, clear or tell when a detail takes it back for reuse.
    bool keepsAnythingBeside() const
    {
        return (myBits & (theSlabExtras | theLooseExtras | theExtension)) != 0;
    }

    // One pointer a library above may hang on the element (null until
    // set); the library frees what it points to before the element goes.
    void *extension() const { return (myBits & theExtension) ? findExtension() : nullptr; }
    void setExtension(void *p);

    // The empty mask and value block of the elements that have none. The
    // mask is never given words (only an element sizes its own), so that
    // handing it out writable changes nothing.
    static GB_GroupMask theNoMask;
    static const GB_AttributeData theNoValues;

protected:
    // Flag bits of the derived classes (a face's vertex count and closed
    // flag): the bits below theElementBits. They fill the room the
    // alignment leaves after the number, so a flag costs no bytes in an
    // element.
    static constexpr unsigned theElementBits = 1u << 29;
    unsigned elementBits() const { return myBits & (theElementBits - 1); }
    void setElementBits(unsigned b)
    {
        myBits = (myBits & ~(theElementBits - 1)) | (b & (theElementBits - 1));
    }

private:
    GB_Element(const GB_Element &) = delete;
    GB_Element &operator=(const GB_Element &) = delete;

    // The flags of the element itself: its extras are in its slab's side
    // array, or (an element outside the pool, as one on the stack) in a
    // table of the program; it has an extension.
    static constexpr unsigned theSlabExtras = 1u << 31;
    static constexpr unsigned theLooseExtras = 1u << 30;
    static constexpr unsigned theExtension = 1u << 29;
    static_assert((theElementBits & (theSlabExtras | theLooseExtras)) == 0 &&
                      theExtension == theElementBits,
                  "the element's own flags lie above those of its classes");

    // The extras, or null when the element has none.
    GB_ElementExtras *findExtras() const
    {
        if (myBits & theSlabExtras)
            return static_cast<GB_ElementExtras *>(GBpoolKnownSideRecord(this, GB_SIDE_EXTRAS));
        return (myBits & theLooseExtras) ? findLooseExtras() : nullptr;
    }
    // The extras, made when missing; null only when memory is out.
    GB_ElementExtras *extras()
    {
        return (myBits & (theSlabExtras | theLooseExtras)) ? findExtras() : makeExtras();
    }
    GB_ElementExtras *makeExtras();
    GB_ElementExtras *findLooseExtras() const;
    void *findExtension() const;
    void releaseExtras();

    int myNum;
    unsigned myBits;
};
static_assert(sizeof(GB_Element) == 16, "an element is its table pointer, number and flags");
