#include "util/UT_Endian.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <functional>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string
bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s += char(b);
    return s;
}

// Everything written to a stdio file, read back as one string.
std::string
fileContents(FILE *fp)
{
    std::string out;
    std::rewind(fp);
    int c;
    while ((c = std::fgetc(fp)) != EOF)
        out += char(c);
    return out;
}

// A stream buffer over a string that counts the bulk transfer calls made
// on it, to see that an operation is one read or one write.
class CountingBuf : public std::streambuf {
public:
    explicit CountingBuf(std::string input = std::string())
        : myInput(std::move(input))
    {
        char *b = &myInput[0];
        setg(b, b, b + myInput.size());
    }
    std::string written;
    int readCalls = 0;
    int writeCalls = 0;

protected:
    std::streamsize xsputn(const char *s, std::streamsize n) override
    {
        ++writeCalls;
        written.append(s, size_t(n));
        return n;
    }
    int_type overflow(int_type c) override
    {
        ++writeCalls;
        if (c != traits_type::eof())
            written += char(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsgetn(char *s, std::streamsize n) override
    {
        ++readCalls;
        return std::streambuf::xsgetn(s, n);
    }

private:
    std::string myInput;
};

} // namespace

// The byte layout of every typed operation, on streams and on stdio files,
// and the values read back from those bytes.
TEST(UTEndianTest, WordsInByteBlocks)
{
    const unsigned char bytes[4] = {0x80, 0x01, 0xFE, 0x7F};
    EXPECT_EQ(0x8001FE7Fu, UTgetBigEndian32(bytes));
    unsigned char out[4];
    UTputBigEndian32(out, 0xFFFFFFFEu);
    EXPECT_EQ(0xFF, out[0]);
    EXPECT_EQ(0xFE, out[3]);
    EXPECT_EQ(-2, (int32_t)UTgetBigEndian32(out));
}

TEST(UTEndianTest, TypedValuesHaveBigEndianLayout)
{
    const short s = 0x1234;
    const unsigned short us = 0xFEDC;
    const int i = 1;
    const int neg = -2;
    const unsigned int u = 0x01020304u;
    const float f = 1.0f;
    const double d = 1.0;
    const char c = 'A';
    const unsigned char uc = 0xFF;

    // One stream and one file receive all values in a known sequence.
    std::ostringstream os;
    UTwrite(os, &s, 1);
    UTwrite(os, &us, 1);
    UTwrite(os, &i, 1);
    UTwrite(os, &neg, 1);
    UTwrite(os, &u, 1);
    UTwrite(os, &f, 1);
    UTwrite(os, &d, 1);
    UTwrite(os, &c, 1);
    UTwrite(os, &uc, 1);
    ASSERT_TRUE(os.good());

    const std::string expect =
        bytes({0x12, 0x34}) + bytes({0xFE, 0xDC}) + bytes({0, 0, 0, 1}) +
        bytes({0xFF, 0xFF, 0xFF, 0xFE}) + bytes({1, 2, 3, 4}) +
        bytes({0x3F, 0x80, 0, 0}) + bytes({0x3F, 0xF0, 0, 0, 0, 0, 0, 0}) +
        "A" + bytes({0xFF});
    EXPECT_EQ(os.str(), expect);

    FILE *fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(UTfwrite(fp, &s, 1), 1);
    EXPECT_EQ(UTfwrite(fp, &us, 1), 1);
    EXPECT_EQ(UTfwrite(fp, &i, 1), 1);
    EXPECT_EQ(UTfwrite(fp, &neg, 1), 1);
    EXPECT_EQ(UTfwrite(fp, &u, 1), 1);
    EXPECT_EQ(UTfwrite(fp, &f, 1), 1);
    EXPECT_EQ(UTfwrite(fp, &d, 1), 1);
    EXPECT_EQ(UTfwrite(fp, &c, 1), 1);
    EXPECT_EQ(UTfwrite(fp, &uc, 1), 1);
    EXPECT_EQ(fileContents(fp), expect);

    // Reading the same bytes gives the values back, from both sources.
    std::istringstream is(expect);
    std::rewind(fp);
    for (int pass = 0; pass < 2; ++pass) {
        short s2 = 0;
        unsigned short us2 = 0;
        int i2 = 0, neg2 = 0;
        unsigned int u2 = 0;
        float f2 = 0;
        double d2 = 0;
        char c2 = 0;
        unsigned char uc2 = 0;
        if (pass == 0) {
            UTread(is, &s2, 1);
            UTread(is, &us2, 1);
            UTread(is, &i2, 1);
            UTread(is, &neg2, 1);
            UTread(is, &u2, 1);
            UTread(is, &f2, 1);
            UTread(is, &d2, 1);
            UTread(is, &c2, 1);
            UTread(is, &uc2, 1);
            EXPECT_TRUE(is.good());
        } else {
            EXPECT_EQ(UTfread(fp, &s2, 1), 1);
            EXPECT_EQ(UTfread(fp, &us2, 1), 1);
            EXPECT_EQ(UTfread(fp, &i2, 1), 1);
            EXPECT_EQ(UTfread(fp, &neg2, 1), 1);
            EXPECT_EQ(UTfread(fp, &u2, 1), 1);
            EXPECT_EQ(UTfread(fp, &f2, 1), 1);
            EXPECT_EQ(UTfread(fp, &d2, 1), 1);
            EXPECT_EQ(UTfread(fp, &c2, 1), 1);
            EXPECT_EQ(UTfread(fp, &uc2, 1), 1);
        }
        SCOPED_TRACE(pass == 0 ? "istream" : "FILE*");
        EXPECT_EQ(s2, s);
        EXPECT_EQ(us2, us);
        EXPECT_EQ(i2, i);
        EXPECT_EQ(neg2, neg);
        EXPECT_EQ(u2, u);
        EXPECT_EQ(f2, f);
        EXPECT_EQ(d2, d);
        EXPECT_EQ(c2, c);
        EXPECT_EQ(uc2, uc);
    }
    std::fclose(fp);
}

// Each element of an array is reversed on its own (not the array as a whole,
// nor in 16-bit halves); the caller's array is left as it was.
TEST(UTEndianTest, ArraysReverseEachElementAndKeepTheSource)
{
    const unsigned int words[3] = {0x00010203u, 0x04050607u, 0x08090A0Bu};
    const unsigned int copy[3] = {words[0], words[1], words[2]};
    std::ostringstream os;
    UTwrite(os, words, 3);
    EXPECT_EQ(os.str(), bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(std::memcmp(words, copy, sizeof words), 0);

    const double values[2] = {-0.0, 3.5e300};
    FILE *fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(UTfwrite(fp, values, 2), 2);
    std::rewind(fp);
    double back[2] = {1, 1};
    EXPECT_EQ(UTfread(fp, back, 2), 2);
    EXPECT_EQ(std::memcmp(values, back, sizeof values), 0);
    std::fclose(fp);
}

// Large transfers after small ones (the scratch space grows) and small ones
// after large ones (it is reused) both round-trip exactly.
TEST(UTEndianTest, RoundTripsOfChangingSizes)
{
    std::vector<float> big(100000);
    for (size_t k = 0; k < big.size(); ++k)
        big[k] = float(k) * 0.37f - 1000.0f;
    const short few[3] = {-1, 0x7F00, 2};

    std::stringstream ss;
    UTwrite(ss, few, 3);
    UTwrite(ss, big.data(), int(big.size()));
    UTwrite(ss, few, 3);
    ASSERT_TRUE(ss.good());
    EXPECT_EQ(ss.str().size(), 6 + big.size() * 4 + 6);

    short a[3], b[3];
    std::vector<float> back(big.size());
    UTread(ss, a, 3);
    UTread(ss, back.data(), int(back.size()));
    UTread(ss, b, 3);
    ASSERT_TRUE(ss.good());
    EXPECT_EQ(std::memcmp(a, few, sizeof few), 0);
    EXPECT_EQ(std::memcmp(b, few, sizeof few), 0);
    EXPECT_EQ(back, big);
}

TEST(UTEndianTest, OneStreamCallPerOperation)
{
    int values[500];
    for (int k = 0; k < 500; ++k)
        values[k] = k * 7919;

    CountingBuf out;
    std::ostream os(&out);
    UTwrite(os, values, 500);
    EXPECT_EQ(out.writeCalls, 1);
    ASSERT_EQ(out.written.size(), 2000u);

    CountingBuf in(out.written);
    std::istream is(&in);
    int back[500];
    UTread(is, back, 500);
    EXPECT_EQ(in.readCalls, 1);
    EXPECT_TRUE(is.good());
    EXPECT_EQ(std::memcmp(values, back, sizeof values), 0);
}

// Counts of zero or less touch nothing, not even a stream already at its end.
TEST(UTEndianTest, NonPositiveCountsTransferNothing)
{
    int value = 42;
    for (int count : {0, -1, -100}) {
        SCOPED_TRACE(count);
        std::ostringstream os;
        UTwrite(os, &value, count);
        EXPECT_TRUE(os.good());
        EXPECT_TRUE(os.str().empty());

        std::istringstream is("");
        UTread(is, &value, count);
        EXPECT_TRUE(is.good());
        EXPECT_EQ(value, 42);

        FILE *fp = std::tmpfile();
        ASSERT_NE(fp, nullptr);
        EXPECT_EQ(UTfwrite(fp, &value, count), 0);
        EXPECT_EQ(fileContents(fp), "");
        EXPECT_EQ(UTfread(fp, &value, count), 0);
        EXPECT_EQ(value, 42);
        std::fclose(fp);
    }
}

// A short read leaves the stream failed and at its end; stdio reports the
// whole elements that arrived, which hold the right values.
TEST(UTEndianTest, ShortReadsAreReported)
{
    const std::string data = bytes({0, 0, 0, 7, 0, 0, 0, 9, 0xAB});
    std::istringstream is(data);
    int v[3] = {0, 0, 0};
    UTread(is, v, 3);
    EXPECT_TRUE(is.fail());
    EXPECT_TRUE(is.eof());

    FILE *fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    std::fwrite(data.data(), 1, data.size(), fp);
    std::rewind(fp);
    int w[3] = {0, 0, 0};
    EXPECT_EQ(UTfread(fp, w, 3), 2);
    EXPECT_EQ(w[0], 7);
    EXPECT_EQ(w[1], 9);
    std::fclose(fp);
}

// The bytes the heap holds for the program (small blocks and mapped ones).
size_t
heapHeld()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// A transfer of a count a file claims (16 MB here) frees its converted
// bytes once done: by every road, nothing near that size stays held after
// the call beyond the caller's own arrays.
TEST(UTEndianTest, ALargeTransferLeavesNoBufferHeld)
{
    const int count = 4 << 20;
    const size_t size = size_t(count) * 4;
    const std::string in(size, '\1');
    std::vector<int> values(size_t(count), 0);
    FILE *fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    std::fwrite(in.data(), 1, in.size(), fp);
    struct Road {
        const char *what;
        std::function<bool()> run;
    } roads[] = {
        {"stream read",
         [&] {
             std::istringstream is(in);
             const size_t before = heapHeld();
             const bool ok = bool(UTread(is, values.data(), count));
             return ok && heapHeld() < before + size / 4;
         }},
        {"stream write",
         [&] {
             // A stream that keeps nothing of what it is given.
             struct Sink : std::streambuf {
                 std::streamsize xsputn(const char *, std::streamsize n) override { return n; }
             } sink;
             std::ostream os(&sink);
             const size_t before = heapHeld();
             UTwrite(os, values.data(), count);
             return bool(os) && heapHeld() < before + size / 4;
         }},
        {"stdio read",
         [&] {
             std::rewind(fp);
             const size_t before = heapHeld();
             const bool ok = UTfread(fp, values.data(), count) == count;
             return ok && heapHeld() < before + size / 4;
         }},
        {"stdio write",
         [&] {
             std::rewind(fp);
             const size_t before = heapHeld();
             const bool ok = UTfwrite(fp, values.data(), count) == count;
             return ok && heapHeld() < before + size / 4;
         }},
    };
    for (const Road &r : roads) {
        SCOPED_TRACE(r.what);
        EXPECT_TRUE(r.run());
    }
    EXPECT_EQ(values[0], 0x01010101);
    std::fclose(fp);
}

// Widths other than 1, 2, 4 and 8 transfer nothing; on a stream this shows
// as a failure.
TEST(UTEndianTest, UnsupportedWidthsTransferNothing)
{
    const char data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (int width : {0, 3, 5, 16, -4}) {
        SCOPED_TRACE(width);
        std::ostringstream os;
        UTwriteBigEndian(os, data, 2, width);
        EXPECT_TRUE(os.str().empty());
        EXPECT_TRUE(os.fail());

        std::istringstream is(std::string(data, sizeof data));
        char in[12] = {};
        UTreadBigEndian(is, in, 2, width);
        EXPECT_TRUE(is.fail());
        EXPECT_EQ(in[0], 0);

        FILE *fp = std::tmpfile();
        ASSERT_NE(fp, nullptr);
        EXPECT_EQ(UTfwriteBigEndian(fp, data, 2, width), 0);
        EXPECT_EQ(fileContents(fp), "");
        std::fclose(fp);
    }
}

// Conversions on two threads at once each keep their own values: the
// scratch buffer they swap through is the thread's own.
TEST(UTEndianTest, ThreadsConvertIndependently)
{
    constexpr int kCount = 20000;
    auto run = [](uint32_t seed, bool &ok) {
        std::string bytes;
        for (int i = 0; i < kCount; ++i) {
            uint32_t v = seed + uint32_t(i);
            const char be[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
            bytes.append(be, 4);
        }
        ok = true;
        for (int round = 0; round < 20 && ok; ++round) {
            std::istringstream is(bytes);
            std::vector<uint32_t> out(kCount);
            UTread(is, out.data(), kCount);
            for (int i = 0; i < kCount && ok; ++i)
                ok = out[size_t(i)] == seed + uint32_t(i);
        }
    };
    bool a = false, b = false;
    std::thread t1(run, 0x01000000u, std::ref(a));
    std::thread t2(run, 0x7f000000u, std::ref(b));
    t1.join();
    t2.join();
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
}
