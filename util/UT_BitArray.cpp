/*
 * Keeps bits packed in 32-bit words, with the bit count and the number of allocated words tracked
 * separately. The two can drift apart, since removeBit lowers the size without giving words back,
 * so loops over live bits take their bound from wordsFor(mySize). Padding in the last word is not
 * kept clean by writers such as setAll and toggleAll; readers mask it with lastMask, and resize
 * clears it before it becomes live. Assignment and load both size the array through resize, then
 * fill the words.
 */
#include "util/UT_BitArray.h"

#include "util/UT_Endian.h"

#include <cstdlib>
#include <cstring>
#include <istream>

namespace {
const unsigned char theNibbleBits[16] = {0, 1, 1, 2, 1, 2, 2, 3,
                                         1, 2, 2, 3, 2, 3, 3, 4};

// Adds up table counts four bits at a time and stops once no set bits remain: 0x1F gives 4 + 1 =
// 5.
int
bitsIn(unsigned w)
{
    int n = 0;
    for (; w; w >>= 4)
        n += theNibbleBits[w & 15];
    return n;
}

// Words needed for n bits.
int
wordsFor(int n)
{
    // The sum is done in 64 bits because n + 31 would overflow an int near its maximum. 32 bits
    // need 1 word, 33 need 2.
    return n > 0 ? int(((long long)n + 31) / 32) : 0;
}

// Mask of the bits of the last word that lie below size (all ones for a
// size that fills its last word).
unsigned
lastMask(int size)
{
    // Size 35 leaves r = 3 and mask 7. With r = 0 the shift formula would give 0 and hide a full
    // word, so that case is separate.
    int r = size & 31;
    return r ? (1u << r) - 1 : ~0u;
}

// Bytes left in the stream from its position, or -1 when the stream cannot
// tell (not seekable). The position and state are restored.
long long
bytesLeft(std::istream &is)
{
    std::istream::pos_type here = is.tellg();
    if (here == std::istream::pos_type(-1))
        return -1;
    std::ios::iostate state = is.rdstate();
    is.seekg(0, std::ios::end);
    std::istream::pos_type end = is.tellg();
    // A failed seek to the end would make the seek back fail as well, so the state is reset before
    // it and once more after it.
    is.clear(state);
    is.seekg(here);
    is.clear(state);
    if (end == std::istream::pos_type(-1))
        return -1;
    return (long long)(end - here);
}
} // namespace

UT_BitArray::UT_BitArray() : myWords(0), mySize(0), myWordCount(0) {}

// If the allocation fails the array stays empty, which size() shows.
UT_BitArray::UT_BitArray(int size) : myWords(0), mySize(0), myWordCount(0)
{
    resize(size);
}

// The fields are zeroed first because the assignment calls resize, which hands myWords to realloc
// or free.
UT_BitArray::UT_BitArray(const UT_BitArray &src)
    : myWords(0), mySize(0), myWordCount(0)
{
    *this = src;
}

UT_BitArray::~UT_BitArray()
{
    resize(0);
}

int
UT_BitArray::resize(int size)
{
    if (size < 1) {
        std::free(myWords);
        myWords = 0;
        mySize = myWordCount = 0;
        return 1;
    }
    int words = wordsFor(size);
    // Sizes that need the same number of words reuse the block, so going from 33 to 60 bits
    // allocates nothing.
    if (words != myWordCount) {
        void *p = std::realloc(myWords, size_t(words) * sizeof(unsigned));
        if (!p)
            return 0;
        myWords = static_cast<unsigned *>(p);
        if (words > myWordCount)
            std::memset(myWords + myWordCount, 0,
                        size_t(words - myWordCount) * sizeof(unsigned));
        myWordCount = words;
    }
    if (size > mySize && mySize > 0) {
        // Clear the padding of the old last word that now holds bits.
        int w = (mySize - 1) >> 5;
        // Growing from 35 to 40 bits keeps bits 0 to 2 of word 1 and clears the rest, so bits 35
        // to 39 read as 0.
        myWords[w] &= lastMask(mySize);
        // Whole words between the old and new end were zeroed when they
        // were added, but words kept from an earlier, larger size were not.
        for (int i = w + 1; i < wordsFor(size); ++i)
            myWords[i] = 0;
    } else if (size > mySize) {
        // Size 0 can still have words, after removeBit took the last bit. There is no old last
        // word to mask then, so all of them are cleared.
        std::memset(myWords, 0, size_t(myWordCount) * sizeof(unsigned));
    }
    mySize = size;
    return 1;
}

int
UT_BitArray::getBit(int i) const
{
    if (i < 0 || i >= mySize)
        return 0;
    return (myWords[i >> 5] >> (i & 31)) & 1;
}

// Returns the previous value of the bit. An index out of range changes nothing and returns 0, the
// same result as for a clear bit.
int
UT_BitArray::setBit(int i, int value)
{
    if (i < 0 || i >= mySize)
        return 0;
    unsigned &w = myWords[i >> 5];
    unsigned bit = 1u << (i & 31);
    int old = (w & bit) ? 1 : 0;
    if (value)
        w |= bit;
    else
        w &= ~bit;
    return old;
}

int
UT_BitArray::toggleBit(int i)
{
    if (i < 0 || i >= mySize)
        return 0;
    unsigned &w = myWords[i >> 5];
    unsigned bit = 1u << (i & 31);
    int old = (w & bit) ? 1 : 0;
    w ^= bit;
    return old;
}

// Fills whole allocated words, padding included.
void
UT_BitArray::setAll(int value)
{
    for (int i = 0; i < myWordCount; ++i)
        myWords[i] = value ? ~0u : 0u;
}

void
UT_BitArray::toggleAll()
{
    for (int i = 0; i < myWordCount; ++i)
        myWords[i] = ~myWords[i];
}

// op: 0 clear, 1 set, 2 flip.
static void
applyRange(unsigned *words, int size, int start, int n, int op)
{
    // A negative start cuts off the part before bit 0: start -3 with n 5 becomes start 0 with n 2.
    if (start < 0) {
        n += start;
        start = 0;
    }
    if (start >= size || n < 0)
        return;
    if ((long long)start + n > size)
        n = size - start;
    int end = start + n; // exclusive
    while (start < end) {
        int w = start >> 5;
        int lo = start & 31;
        int hi = (end - (w << 5)) >= 32 ? 32 : end - (w << 5);
        // The mask covers bits lo up to but not including hi of word w. For start 30 and n 4, word
        // 0 gets bits 30 and 31, then word 1 gets bits 0 and 1. hi = 32 is handled apart because
        // shifting a 32-bit value by 32 is undefined.
        unsigned mask = (hi == 32 ? ~0u : ((1u << hi) - 1)) & ~((1u << lo) - 1);
        if (op == 0)
            words[w] &= ~mask;
        else if (op == 1)
            words[w] |= mask;
        else
            words[w] ^= mask;
        start = (w + 1) << 5;
    }
}

void
UT_BitArray::setRange(int start, int n, int value)
{
    applyRange(myWords, mySize, start, n, value ? 1 : 0);
}

void
UT_BitArray::toggleRange(int start, int n)
{
    applyRange(myWords, mySize, start, n, 2);
}

void
UT_BitArray::insertBit(int index, int value)
{
    // An index equal to the size appends. The largest int size is refused because adding one would
    // overflow.
    if (index < 0 || index > mySize || mySize == 0x7fffffff)
        return;
    int newSize = mySize + 1;
    int words = wordsFor(newSize);
    if (words > myWordCount) {
        void *p = std::realloc(myWords, size_t(words) * sizeof(unsigned));
        if (!p)
            return;
        myWords = static_cast<unsigned *>(p);
        std::memset(myWords + myWordCount, 0,
                    size_t(words - myWordCount) * sizeof(unsigned));
        myWordCount = words;
    }
    int wi = index >> 5;
    int last = (newSize - 1) >> 5;
    // Runs from the last word down, so each word takes the top bit of its lower neighbour before
    // that neighbour is shifted.
    for (int w = last; w > wi; --w)
        myWords[w] = (myWords[w] << 1) | (myWords[w - 1] >> 31);
    unsigned low = (1u << (index & 31)) - 1;
    unsigned x = myWords[wi];
    // Bits below index stay and the others move up one. The top bit lost here was already carried
    // into the next word by the loop.
    myWords[wi] = (x & low) | ((x & ~low) << 1);
    mySize = newSize;
    // Must follow the size update: when appending, setBit would otherwise reject the index as out
    // of range.
    setBit(index, value);
}

void
UT_BitArray::removeBit(int index)
{
    if (index < 0 || index >= mySize)
        return;
    int wi = index >> 5;
    int last = (mySize - 1) >> 5;
    unsigned low = (1u << (index & 31)) - 1;
    unsigned x = myWords[wi];
    // Bits below index stay and those above move down over it. This leaves bit 31 clear, ready for
    // the carry from the next word.
    myWords[wi] = (x & low) | ((x >> 1) & ~low);
    for (int w = wi; w < last; ++w) {
        // Each following word hands over its lowest bit before it is shifted, so the loop has to
        // run upwards.
        myWords[w] |= (myWords[w + 1] & 1u) << 31;
        if (w + 1 <= last)
            myWords[w + 1] >>= 1;
    }
    --mySize;
}

int
UT_BitArray::findNext(int after) const
{
    int i = after < 0 ? 0 : after + 1;
    if (after == 0x7fffffff || i >= mySize)
        return -1;
    int w = i >> 5;
    // Drops the bits below i in the first word only; later words are examined from bit 0.
    unsigned x = myWords[w] & ~((1u << (i & 31)) - 1);
    int words = wordsFor(mySize);
    for (;;) {
        if (w == words - 1)
            x &= lastMask(mySize);
        if (x) {
            int b = 0;
            // x is nonzero here, so the loop ends, with b as the position of the lowest set bit.
            while (!(x & 1u)) {
                x >>= 1;
                ++b;
            }
            return (w << 5) + b;
        }
        if (++w >= words)
            return -1;
        x = myWords[w];
    }
}

int
UT_BitArray::findFirst(int &index) const
{
    index = findNext(-1);
    return index;
}

// Counts only the words the size needs, with the last one masked, so neither padding nor spare
// words add to the result.
int
UT_BitArray::numBitsSet() const
{
    int words = wordsFor(mySize);
    int n = 0;
    for (int i = 0; i < words; ++i)
        n += bitsIn(i == words - 1 ? myWords[i] & lastMask(mySize)
                                   : myWords[i]);
    return n;
}

int
UT_BitArray::numBitsClear() const
{
    return mySize - numBitsSet();
}

// An empty array has no words to check and returns 1, as it does in allOnes.
int
UT_BitArray::allZeros() const
{
    int words = wordsFor(mySize);
    for (int i = 0; i < words; ++i) {
        unsigned m = i == words - 1 ? lastMask(mySize) : ~0u;
        if (myWords[i] & m)
            return 0;
    }
    return 1;
}

int
UT_BitArray::allOnes() const
{
    int words = wordsFor(mySize);
    for (int i = 0; i < words; ++i) {
        unsigned m = i == words - 1 ? lastMask(mySize) : ~0u;
        if ((myWords[i] & m) != m)
            return 0;
    }
    return 1;
}

// op: 0 and, 1 or, 2 xor, 3 and-not. Only b's last partial word is
// masked, so this array's bits at or beyond b's size keep their values.
static void
combine(unsigned *words, int wordCount, const UT_BitArray &b, int op)
{
    int bw = wordsFor(b.size());
    // Stops at the shorter of the two arrays. The words of this array past that point are left
    // alone, for the and operation too.
    int n = bw < wordCount ? bw : wordCount;
    const unsigned *src = b.words();
    for (int i = 0; i < n; ++i) {
        unsigned m = i == bw - 1 ? lastMask(b.size()) : ~0u;
        unsigned v = src[i] & m;
        switch (op) {
        // Adding ~m keeps this array's bits beyond b's size, which a plain and with v would clear.
        case 0: words[i] &= v | ~m; break;
        case 1: words[i] |= v; break;
        case 2: words[i] ^= v; break;
        default: words[i] &= ~v; break;
        }
    }
}

void
UT_BitArray::andEqual(const UT_BitArray &b)
{
    combine(myWords, myWordCount, b, 0);
}

void
UT_BitArray::orEqual(const UT_BitArray &b)
{
    combine(myWords, myWordCount, b, 1);
}

void
UT_BitArray::xorEqual(const UT_BitArray &b)
{
    combine(myWords, myWordCount, b, 2);
}

void
UT_BitArray::andNotEqual(const UT_BitArray &b)
{
    combine(myWords, myWordCount, b, 3);
}

UT_BitArray &
UT_BitArray::operator=(const UT_BitArray &b)
{
    if (&b == this)
        return *this;
    // When the words cannot be allocated, this array keeps its old size and bits; the caller gets
    // no error result.
    if (!resize(b.mySize))
        return *this;
    int words = wordsFor(b.mySize);
    if (words)
        std::memcpy(myWords, b.myWords, size_t(words) * sizeof(unsigned));
    return *this;
}

int
UT_BitArray::operator==(const UT_BitArray &b) const
{
    if (mySize != b.mySize)
        return 0;
    int words = wordsFor(mySize);
    for (int i = 0; i < words; ++i) {
        unsigned m = i == words - 1 ? lastMask(mySize) : ~0u;
        // The xor marks differing bits and the mask drops those in the padding, so arrays that
        // differ only there are equal.
        if ((myWords[i] ^ b.myWords[i]) & m)
            return 0;
    }
    return 1;
}

int
UT_BitArray::load(std::istream &is, int binary)
{
    if (is.fail())
        return -1;
    if (binary) {
        int count = 0;
        if (!UTread(is, &count, 1))
            return -1;
        // The count comes from the file: it must be sane and the stream
        // must hold its words before anything is allocated.
        if (count < 0 || count > theMaxLoadSize)
            return -1;
        int words = wordsFor(count);
        long long left = bytesLeft(is);
        // Each word takes 4 bytes in the stream: a count of 100 needs 4 words, so at least 16
        // bytes must remain.
        if (left >= 0 && left < (long long)words * 4)
            return -1;
        if (left >= 0 || count <= theLoadChunk) {
            if (!resize(count))
                return -1;
            if (count == 0)
                return 0;
            if (!UTread(is, myWords, words))
                return -1;
            return 0;
        }
        // A stream that cannot tell its length: the array grows with the
        // data that actually arrives instead of trusting the count.
        if (!resize(theLoadChunk))
            return -1;
        for (int done = 0; done < words;) {
            int bits = mySize;
            // Reads only the words added by the last growth. Starting from 65536 bits that is 2048
            // words, then up to 2048 more after doubling to 131072 bits.
            int want = wordsFor(bits) - done;
            if (!UTread(is, myWords + done, want))
                return -1;
            done += want;
            if (done < words) {
                long long next = (long long)bits * 2;
                if (!resize(next > count ? count : int(next)))
                    return -1;
            }
        }
        if (!resize(count))
            return -1;
        return 0;
    }

    int count = 0;
    if (!(is >> count))
        return -1;
    if (count < 0 || count > theMaxLoadSize)
        return -1;
    long long left = bytesLeft(is);
    // Every bit takes at least one character, so fewer bytes than count cannot hold them all.
    if (left >= 0 && left < count)
        return -1;
    // With a stream that cannot tell its length, the array grows with the
    // bits that actually arrive instead of trusting the count.
    int first = (left >= 0 || count <= theLoadChunk) ? count : theLoadChunk;
    if (first != mySize && !resize(first))
        return -1;
    for (int i = 0; i < count;) {
        int c = is.get();
        if (c == std::char_traits<char>::eof())
            return -1;
        // Spaces and line ends may separate digits and do not advance i. Any other character, a
        // tab included, fails the load.
        if (c == ' ' || c == '\n' || c == '\r')
            continue;
        if (c != '0' && c != '1')
            return -1;
        // Reached only when the array started at theLoadChunk bits. It must grow before setBit,
        // which ignores an index past the size.
        if (i >= mySize) {
            long long next = (long long)mySize * 2;
            if (!resize(next > count ? count : int(next)))
                return -1;
        }
        setBit(i, c == '1');
        ++i;
    }
    // The rest of the line, up to and including its end.
    for (;;) {
        // The stream ending here is not an error, since all the bits have been read.
        int c = is.get();
        if (c == std::char_traits<char>::eof() || c == '\n' || c == '\r')
            break;
    }
    return 0;
}
