#include "io/UT_IMemStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

TEST(IMemStreamTest, SeeksStayInsideTheBlock)
{
    const std::string data = "0123456789";
    struct Case {
        long long off;
        std::ios_base::seekdir dir;
        long long expect; // -1: the seek fails
    } cases[] = {
        {0, std::ios_base::beg, 0},   {10, std::ios_base::beg, 10},
        {11, std::ios_base::beg, -1}, {-1, std::ios_base::beg, -1},
        {-3, std::ios_base::end, 7},  {1, std::ios_base::end, -1},
        {-10, std::ios_base::end, 0}, {-11, std::ios_base::end, -1},
        {2, std::ios_base::cur, 6},   {-4, std::ios_base::cur, 0},
        {-5, std::ios_base::cur, -1}, {7, std::ios_base::cur, -1},
        {(long long)1 << 62, std::ios_base::cur, -1},
        {-((long long)1 << 62), std::ios_base::cur, -1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.off << " from " << int(c.dir));
        UT_IMemStream is(data.data(), data.size());
        is.seekg(4);
        is.seekg(std::streamoff(c.off), c.dir);
        if (c.expect < 0)
        {
            EXPECT_TRUE(is.fail());
            continue;
        }
        ASSERT_FALSE(is.fail());
        EXPECT_EQ((long long)is.tellg(), c.expect);
        EXPECT_EQ(UTstreamBytesLeft(is), 10 - c.expect);
        std::string rest((std::istreambuf_iterator<char>(is)),
                         std::istreambuf_iterator<char>());
        EXPECT_EQ(rest, data.substr(size_t(c.expect)));
    }
}

TEST(IMemStreamTest, ReadsStopAtTheEndOfTheBlock)
{
    UT_IMemStream is("abcdef", 4);
    char buf[8] = {};
    is.read(buf, 8);
    EXPECT_EQ(is.gcount(), 4);
    EXPECT_TRUE(is.eof() && is.fail());
    EXPECT_EQ(std::string(buf), "abcd");

    UT_IMemStream empty(nullptr, 0);
    EXPECT_EQ(empty.peek(), EOF);
}

// A source that delivers its bytes in small pieces and cannot seek, like a
// pipe.
class TrickleBuf : public std::streambuf {
public:
    explicit TrickleBuf(const std::string &data) : myData(data) {}

protected:
    int_type underflow() override
    {
        if (myPos >= myData.size())
            return traits_type::eof();
        size_t n = std::min<size_t>(7, myData.size() - myPos);
        setg(&myData[myPos], &myData[myPos], &myData[myPos] + n);
        myPos += n;
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string myData;
    size_t myPos = 0;
};

TEST(IMemStreamTest, ReadBlockTakesExactlyTheBytesAnnounced)
{
    std::string data(2500000, 'x');
    for (size_t i = 0; i < data.size(); i += 997)
        data[i] = char(i);
    struct Case {
        size_t size;
        bool ok;
    } cases[] = {{0, true},       {1, true},      {1 << 20, true},
                 {2500000, true}, {2500001, false}, {(size_t)1 << 40, false}};
    for (int seekable = 0; seekable < 2; seekable++)
        for (const Case &c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.size << " seekable "
                                            << seekable);
            TrickleBuf trickle(data);
            std::istringstream sstream(data);
            std::istream pipe(&trickle);
            std::istream &is = seekable ? (std::istream &)sstream : pipe;
            if (!seekable) {
                EXPECT_EQ(UTstreamBytesLeft(is), -1);
            }
            char *block = UTreadBlock(is, c.size, 2);
            if (!c.ok)
            {
                EXPECT_EQ(block, nullptr);
                EXPECT_TRUE(is.fail());
                EXPECT_TRUE(is.eof());
                continue;
            }
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(is.good());
            EXPECT_EQ(std::string(block, c.size), data.substr(0, c.size));
            EXPECT_EQ(block[c.size], '\0');
            EXPECT_EQ(block[c.size + 1], '\0');
            std::free(block);
            // The next byte is the one after the block.
            if (c.size < data.size()) {
                EXPECT_EQ(is.peek(), (unsigned char)data[c.size]);
            }
        }
}

} // namespace
