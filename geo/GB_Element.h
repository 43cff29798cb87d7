// Elements of a detail: the base of every point and primitive. An element
// knows its number (its index in its list) and carries one membership bit
// for every group of its list, kept in a small array of 32-bit mask words.
#pragma once

#include "geo/GB_Pool.h"

#include <cstddef>
#include <cstring>
#include <new>

// The membership words of one element. The word count is not stored: the
// caller passes the count of its group list every time. The words are a
// value block of the geometry pool.
class GB_GroupMask {
public:
    // Most elements have no words: no call for them.
    explicit GB_GroupMask(unsigned n = 0) : myWords(nullptr)
    {
        if (n)
            resize(n, 0);
    }
    ~GB_GroupMask()
    {
        if (myWords)
            GBpoolRelease(myWords);
    }
    GB_GroupMask(const GB_GroupMask &) = delete;
    GB_GroupMask &operator=(const GB_GroupMask &) = delete;

    unsigned *words() { return myWords; }
    const unsigned *words() const { return myWords; }

    // n = 0 frees the words. Existing words (the first old ones) are kept;
    // words past them start clear, so that no stale bits show up as
    // memberships.
    void resize(unsigned n, unsigned old)
    {
        if (!n) {
            GBpoolRelease(myWords);
            myWords = nullptr;
            return;
        }
        if (!myWords)
            old = 0;
        unsigned *w = static_cast<unsigned *>(GBpoolResize(myWords, n * sizeof(unsigned)));
        if (!w)
            return;
        myWords = w;
        for (unsigned i = old; i < n; i++)
            myWords[i] = 0;
    }
    void clear(unsigned n)
    {
        if (myWords)
            std::memset(myWords, 0, n * sizeof(unsigned));
    }
    void setAll(unsigned n)
    {
        if (myWords)
            std::memset(myWords, 0xFF, n * sizeof(unsigned));
    }
    int anySet(unsigned n) const
    {
        if (!myWords)
            return 0;
        for (unsigned i = 0; i < n; i++)
            if (myWords[i])
                return 1;
        return 0;
    }
    void copy(const GB_GroupMask &o, unsigned n)
    {
        if (myWords && o.myWords)
            std::memcpy(myWords, o.myWords, n * sizeof(unsigned));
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
        for (unsigned i = 0; myWords && i < n; i++)
            myWords[i] &= o.word(i);
    }
    void orWith(const GB_GroupMask &o, unsigned n)
    {
        for (unsigned i = 0; myWords && i < n; i++)
            myWords[i] |= o.word(i);
    }
    void xorWith(const GB_GroupMask &o, unsigned n)
    {
        for (unsigned i = 0; myWords && i < n; i++)
            myWords[i] ^= o.word(i);
    }
    void andNotWith(const GB_GroupMask &o, unsigned n)
    {
        for (unsigned i = 0; myWords && i < n; i++)
            myWords[i] &= ~o.word(i);
    }

    unsigned word(unsigned i) const { return myWords ? myWords[i] : 0u; }

private:
    unsigned *myWords;
};

class GB_Element {
public:
    explicit GB_Element(unsigned maskWords = 0) : myMask(maskWords), myNum(0), myBits(0) {}
    virtual ~GB_Element() {}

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

    GB_GroupMask &mask() { return myMask; }
    const GB_GroupMask &mask() const { return myMask; }

    // Group membership bit tests on the element's own words; the caller
    // keeps word below the list's word count.
    int hasBit(int word, unsigned bit) const { return (myMask.word(unsigned(word)) & bit) != 0; }
    void setBit(int word, unsigned bit)
    {
        if (myMask.words())
            myMask.words()[word] |= bit;
    }
    void clearBit(int word, unsigned bit)
    {
        if (myMask.words())
            myMask.words()[word] &= ~bit;
    }
    void toggleBit(int word, unsigned bit)
    {
        if (myMask.words())
            myMask.words()[word] ^= bit;
    }

protected:
    // Flag bits of the derived classes (a face's closed flag). They fill
    // the room the alignment leaves after the number, so a flag costs no
    // bytes in an element.
    unsigned &elementBits() { return myBits; }
    unsigned elementBits() const { return myBits; }

private:
    GB_Element(const GB_Element &) = delete;
    GB_Element &operator=(const GB_Element &) = delete;

    GB_GroupMask myMask;
    int myNum;
    unsigned myBits;
};
