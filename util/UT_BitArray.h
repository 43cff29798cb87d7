// Resizable array of bits.
//
// Bit i is bit (i & 31) of word i >> 5, least significant bit first. Bits
// past the size in the last word may hold anything: counting and
// comparison ignore them.
#pragma once

#include <iosfwd>

class UT_BitArray {
public:
    UT_BitArray();
    explicit UT_BitArray(int size);
    UT_BitArray(const UT_BitArray &src);
    ~UT_BitArray();

    int size() const { return mySize; }
    int wordCount() const { return myWordCount; }
    const unsigned *words() const { return myWords; }

    // size < 1 frees the words. Growing clears the new bits. Returns 1, or
    // 0 when the words cannot be allocated (unchanged).
    int resize(int size);

    int getBit(int i) const;
    int setBit(int i, int value);
    int toggleBit(int i);
    void setAll(int value);
    void toggleAll();
    void setRange(int start, int n, int value);
    void toggleRange(int start, int n);

    // Opens bit index (0 <= index <= size) with value; later bits move up.
    void insertBit(int index, int value);
    // Removes bit index; later bits move down.
    void removeBit(int index);

    // First set bit, or -1, in index; returns index.
    int findFirst(int &index) const;
    // First set bit after after, or -1.
    int findNext(int after) const;

    int numBitsSet() const;
    int numBitsClear() const;
    int allZeros() const;
    int allOnes() const;

    // Combine with the bits of b; bits at or beyond b's size are unchanged.
    void andEqual(const UT_BitArray &b);
    void orEqual(const UT_BitArray &b);
    void xorEqual(const UT_BitArray &b);
    void andNotEqual(const UT_BitArray &b);

    UT_BitArray &operator=(const UT_BitArray &b);
    int operator==(const UT_BitArray &b) const;

    // Reads the binary (big-endian) or ASCII stored form. 0 on success, -1
    // on a failed stream or bad data; the array keeps what was read.
    int load(std::istream &is, int binary);

    // The largest bit count a stored form may give. The count comes first
    // in the stream and the array is sized to it: a damaged or hostile
    // count of two billion would take a quarter of a gigabyte before the
    // missing bits show the stream is short.
    static const int theMaxLoadSize = 1 << 28;
    // Bits allocated at once while reading a stream that cannot tell how
    // much data it holds.
    static const int theLoadChunk = 1 << 16;

private:
    unsigned *myWords;
    int mySize;
    int myWordCount;
};
