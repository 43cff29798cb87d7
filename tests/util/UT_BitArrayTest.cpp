#include "util/UT_BitArray.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

typedef std::vector<int> Bits;

Bits bits(const UT_BitArray &a)
{
    Bits v;
    for (int i = 0; i < a.size(); ++i)
        v.push_back(a.getBit(i));
    return v;
}

UT_BitArray fromBits(const Bits &v)
{
    UT_BitArray a(int(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        a.setBit(int(i), v[i]);
    return a;
}

std::string be32(int v)
{
    unsigned u = unsigned(v);
    return std::string{char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
}

TEST(UT_BitArrayTest, SingleBits)
{
    UT_BitArray a(40);
    EXPECT_EQ(40, a.size());
    EXPECT_EQ(2, a.wordCount());
    EXPECT_EQ(1, a.allZeros());
    EXPECT_EQ(0, a.setBit(33, 1));
    EXPECT_EQ(1, a.setBit(33, 5));
    EXPECT_EQ(1u << 1, a.words()[1]);
    EXPECT_EQ(1, a.getBit(33));
    EXPECT_EQ(1, a.toggleBit(33));
    EXPECT_EQ(0, a.getBit(33));
    // Out of range: 0 and no change.
    for (int i : {-1, 40, 1 << 30}) {
        EXPECT_EQ(0, a.setBit(i, 1));
        EXPECT_EQ(0, a.toggleBit(i));
        EXPECT_EQ(0, a.getBit(i));
    }
    EXPECT_EQ(1, a.allZeros());

    UT_BitArray empty;
    EXPECT_EQ(1, empty.allZeros());
    EXPECT_EQ(1, empty.allOnes());
    EXPECT_EQ(1, empty == UT_BitArray());
    int idx = 7;
    EXPECT_EQ(-1, empty.findFirst(idx));
    EXPECT_EQ(-1, idx);
}

TEST(UT_BitArrayTest, ResizeClearsGrownBitsAndIgnoresPadding)
{
    UT_BitArray a(40);
    a.setAll(1);
    EXPECT_EQ(1, a.allOnes());
    EXPECT_EQ(40, a.numBitsSet()); // padding is all ones but not counted
    a.resize(50);
    EXPECT_EQ(40, a.numBitsSet());
    EXPECT_EQ(10, a.numBitsClear());
    for (int i = 40; i < 50; ++i)
        EXPECT_EQ(0, a.getBit(i)) << i;

    // Shrinking and growing again must not bring back old bits.
    a.setAll(1);
    a.resize(3);
    EXPECT_EQ(1, a.wordCount());
    a.resize(100);
    EXPECT_EQ(3, a.numBitsSet());
    a.resize(0);
    EXPECT_EQ(0, a.size());
    EXPECT_EQ(0, a.wordCount());
    a.resize(-5);
    EXPECT_EQ(0, a.size());
}

TEST(UT_BitArrayTest, Ranges)
{
    struct Case {
        int size, start, n;
        Bits set; // expected set bits
    } cases[] = {
        {20, -5, 10, {0, 1, 2, 3, 4}},
        {20, 18, 10, {18, 19}},
        {20, 20, 1, {}},
        {20, 3, -1, {}},
        {20, -30, 10, {}},
        {100, 30, 40, {}}, // filled below from start..start+n
    };
    for (Case &c : cases) {
        if (c.size == 100)
            for (int i = 30; i < 70; ++i)
                c.set.push_back(i);
        UT_BitArray a(c.size);
        a.setRange(c.start, c.n, 1);
        Bits got;
        for (int i = 0; i < a.size(); ++i)
            if (a.getBit(i))
                got.push_back(i);
        EXPECT_EQ(c.set, got) << c.size << " " << c.start << " " << c.n;
        // Toggling the same range undoes it; clearing undoes it as well.
        UT_BitArray t(a);
        t.toggleRange(c.start, c.n);
        EXPECT_EQ(1, t.allZeros());
        a.setRange(c.start, c.n, 0);
        EXPECT_EQ(1, a.allZeros());
    }
}

TEST(UT_BitArrayTest, InsertAndRemoveBits)
{
    UT_BitArray a(32);
    a.setBit(31, 1);
    a.setBit(5, 1);
    a.insertBit(0, 1);
    EXPECT_EQ(33, a.size());
    EXPECT_EQ(2, a.wordCount());
    EXPECT_EQ(1, a.getBit(0));
    EXPECT_EQ(1, a.getBit(6));
    EXPECT_EQ(1, a.getBit(32));
    EXPECT_EQ(3, a.numBitsSet());
    a.insertBit(34, 1); // beyond the size: nothing
    EXPECT_EQ(33, a.size());
    a.insertBit(33, 1); // at the size: appended
    EXPECT_EQ(34, a.size());
    EXPECT_EQ(1, a.getBit(33));

    a.removeBit(0);
    EXPECT_EQ(33, a.size());
    EXPECT_EQ(2, a.wordCount());
    EXPECT_EQ(1, a.getBit(5));
    EXPECT_EQ(1, a.getBit(31));
    EXPECT_EQ(1, a.getBit(32));
    a.removeBit(33);
    a.removeBit(-1);
    EXPECT_EQ(33, a.size());
}

TEST(UT_BitArrayTest, FindAndCombine)
{
    UT_BitArray a(200);
    for (int i : {3, 64, 65, 199})
        a.setBit(i, 1);
    int first;
    EXPECT_EQ(3, a.findFirst(first));
    EXPECT_EQ(3, first);
    EXPECT_EQ(64, a.findNext(3));
    EXPECT_EQ(65, a.findNext(64));
    EXPECT_EQ(199, a.findNext(65));
    EXPECT_EQ(-1, a.findNext(199));
    // Padding bits past the size are not found.
    UT_BitArray p(33);
    p.setAll(1);
    p.setRange(0, 33, 0);
    EXPECT_EQ(-1, p.findNext(-1));
    EXPECT_EQ(1, p.allZeros());

    // Operations touch only bits below the second operand's size.
    struct Case {
        void (UT_BitArray::*op)(const UT_BitArray &);
        int bit0, bit1; // results for a=1,b=1 at bit 0 and a=1,b=0 at bit 1
    } ops[] = {
        {&UT_BitArray::andEqual, 1, 0},
        {&UT_BitArray::orEqual, 1, 1},
        {&UT_BitArray::xorEqual, 0, 1},
        {&UT_BitArray::andNotEqual, 0, 1},
    };
    for (const Case &c : ops) {
        UT_BitArray x(64), y(10);
        x.setAll(1);
        y.setAll(1);  // padding of y is all ones
        y.setBit(1, 0);
        (x.*c.op)(y);
        EXPECT_EQ(c.bit0, x.getBit(0));
        EXPECT_EQ(c.bit1, x.getBit(1));
        for (int i = 10; i < 64; ++i)
            ASSERT_EQ(1, x.getBit(i)) << i;
    }
}

TEST(UT_BitArrayTest, CopyAndCompare)
{
    UT_BitArray a(70), b;
    a.setBit(69, 1);
    b = a;
    EXPECT_EQ(1, b == a);
    b.setBit(0, 1);
    EXPECT_EQ(0, b == a);
    UT_BitArray c(a);
    EXPECT_EQ(1, c == a);
    UT_BitArray &same = c;
    c = same; // assignment to itself
    EXPECT_EQ(1, c == a);
    // Equal bits, different padding.
    UT_BitArray d(5), e(5);
    d.setAll(1);
    d.setRange(0, 5, 0);
    EXPECT_EQ(1, d == e);
    EXPECT_EQ(0, UT_BitArray(5) == UT_BitArray(6));
}

TEST(UT_BitArrayTest, LoadAscii)
{
    struct Case {
        const char *text;
        int result;
        Bits bits;
        const char *after; // what the stream holds next
    } cases[] = {
        {"4\n1 0 1 1\nnext", 0, {1, 0, 1, 1}, "next"},
        {"4 1011 junk\r\nnext", 0, {1, 0, 1, 1}, "\nnext"},
        {"3\r\n1\r\n0\n1", 0, {1, 0, 1}, ""},
        {"0\nnext", 0, {}, "next"},
        {"4\n1 2 1 1\n", -1, {1, 0, 0, 0}, nullptr},
        {"4\n1\t0 1 1\n", -1, {1, 0, 0, 0}, nullptr},
        {"4\n1 0", -1, {1, 0, 0, 0}, nullptr},
        // A negative count is damaged data: sizing the array to nothing
        // and reporting success would hide that the stored group is lost.
        {"-3 1", -1, {}, nullptr},
        {"x", -1, {}, nullptr},
        // Counts past the largest stored form fail before the array is
        // sized to them: two billion bits would take 250 MB for one bit.
        {"99999999999", -1, {}, nullptr},
        {"2000000000 1", -1, {}, nullptr},
    };
    for (const Case &c : cases) {
        UT_BitArray a;
        std::istringstream is(c.text);
        EXPECT_EQ(c.result, a.load(is, 0)) << c.text;
        if (c.result == 0 || !c.bits.empty()) {
            EXPECT_EQ(c.bits, bits(a)) << c.text;
        }
        if (c.after) {
            std::string rest((std::istreambuf_iterator<char>(is)),
                             std::istreambuf_iterator<char>());
            EXPECT_EQ(c.after, rest) << c.text;
        }
    }

    // A stream that has already failed is refused.
    std::istringstream bad("4 1111");
    bad.setstate(std::ios::failbit);
    UT_BitArray a(2);
    EXPECT_EQ(-1, a.load(bad, 0));
    EXPECT_EQ(2, a.size());
}

TEST(UT_BitArrayTest, LoadBinary)
{
    {
        // Bit 40 of the last word is padding and is not counted.
        std::string data = be32(40) + be32(int(0x80000001u)) + be32(0x1ff);
        std::istringstream is(data);
        UT_BitArray a;
        EXPECT_EQ(0, a.load(is, 1));
        EXPECT_EQ(40, a.size());
        EXPECT_EQ(10, a.numBitsSet());
        EXPECT_EQ(1, a.getBit(0));
        EXPECT_EQ(1, a.getBit(31));
        EXPECT_EQ(1, a.getBit(39));
    }
    {
        std::istringstream is(be32(0));
        UT_BitArray a(9);
        EXPECT_EQ(0, a.load(is, 1));
        EXPECT_EQ(0, a.size());
    }
    // Counts the data cannot back, negative or absurd counts, and short
    // streams all fail before anything large is allocated. A negative count
    // fails rather than loading an empty array as a success: it can only
    // come from damaged data.
    for (const std::string &data :
         {be32(64) + be32(1), be32(-1), be32(0x7fffffff) + be32(1),
          be32(1 << 27) + be32(1), std::string("\0\0", 2)}) {
        std::istringstream is(data);
        UT_BitArray a;
        EXPECT_EQ(-1, a.load(is, 1));
        EXPECT_LE(a.size(), 64);
    }
}

// A stream buffer over memory that cannot seek, so the reader cannot learn
// how much data is left.
class ForwardBuf : public std::streambuf {
public:
    explicit ForwardBuf(std::string &data)
    {
        setg(&data[0], &data[0], &data[0] + data.size());
    }
};

TEST(UT_BitArrayTest, LoadFromStreamsOfUnknownLength)
{
    const int count = 300000; // several growth steps
    std::string words;
    for (int w = 0; w < (count + 31) / 32; ++w)
        words += be32(w % 3 == 0 ? 1 : 0);
    std::string ascii = std::to_string(count) + "\n";
    for (int i = 0; i < count; ++i)
        ascii += (i % 96 == 0) ? '1' : '0';
    ascii += "\n";
    struct Case {
        int binary;
        std::string data;
        int result;
    } cases[] = {
        {1, be32(count) + words, 0},
        {1, be32(count) + words.substr(0, 4000), -1},
        {1, be32(1 << 28), -1},
        {0, ascii, 0},
        {0, ascii.substr(0, 5000), -1},
        {0, std::to_string(1 << 28) + " 1", -1},
    };
    for (Case &c : cases) {
        ForwardBuf buf(c.data);
        std::istream is(&buf);
        UT_BitArray a;
        EXPECT_EQ(c.result, a.load(is, c.binary)) << c.binary << " " << c.data.size();
        if (c.result == 0) {
            EXPECT_EQ(count, a.size());
            EXPECT_EQ((count + 95) / 96, a.numBitsSet());
            EXPECT_EQ(1, a.getBit(96 * 3000));
            EXPECT_EQ(0, a.getBit(96 * 3000 + 1));
        } else {
            // Only what arrived was allocated for.
            EXPECT_LE(a.size(), 1 << 17);
        }
    }
}

TEST(UT_BitArrayTest, RandomOperationsMatchVector)
{
    std::mt19937 rng(5);
    UT_BitArray a;
    Bits ref;
    for (int i = 0; i < 100000; ++i) {
        int n = int(ref.size());
        switch (rng() % 8) {
        case 0: {
            int idx = int(rng() % (n + 1));
            int v = int(rng() & 1);
            a.insertBit(idx, v);
            ref.insert(ref.begin() + idx, v);
            break;
        }
        case 1:
            if (n) {
                int idx = int(rng() % n);
                a.removeBit(idx);
                ref.erase(ref.begin() + idx);
            }
            break;
        case 2:
            if (n) {
                int idx = int(rng() % n);
                int v = int(rng() & 1);
                ASSERT_EQ(ref[idx], a.setBit(idx, v));
                ref[idx] = v;
            }
            break;
        case 3: {
            int start = int(rng() % (n + 20)) - 10;
            int len = int(rng() % 80) - 5;
            int v = int(rng() % 3);
            if (v == 2)
                a.toggleRange(start, len);
            else
                a.setRange(start, len, v);
            if (start < 0) {
                len += start;
                start = 0;
            }
            for (int k = start; len >= 0 && k < start + len && k < n; ++k)
                ref[k] = v == 2 ? !ref[k] : v;
            break;
        }
        case 4: {
            int size = int(rng() % 300);
            a.resize(size);
            ref.resize(size, 0);
            break;
        }
        case 5: {
            int after = int(rng() % (n + 2)) - 1;
            int want = -1;
            for (int k = after + 1; k < n; ++k)
                if (ref[k]) {
                    want = k;
                    break;
                }
            ASSERT_EQ(want, a.findNext(after));
            break;
        }
        case 6: {
            int set = 0;
            for (int b : ref)
                set += b;
            ASSERT_EQ(set, a.numBitsSet());
            ASSERT_EQ(set == 0 ? 1 : 0, a.allZeros());
            ASSERT_EQ(set == n ? 1 : 0, a.allOnes());
            break;
        }
        default: {
            UT_BitArray b = fromBits(ref);
            ASSERT_EQ(1, a == b);
        }
        }
        ASSERT_EQ(int(ref.size()), a.size());
    }
    EXPECT_EQ(ref, bits(a));
}

} // namespace
