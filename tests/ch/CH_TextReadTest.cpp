// The channel text reads against the stream extractors they stand in for:
// on the same text, the same values (to the bit), the same stream state
// and the same characters left unread.
#include "ch/CH_TextRead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <locale>
#include <sstream>
#include <string>

namespace {

uint32_t
textReadBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

std::string
textReadRest(std::istream &is)
{
    is.clear();
    return std::string(std::istreambuf_iterator<char>(is),
                       std::istreambuf_iterator<char>());
}

// A stream buffer that hands out its text in chunks of a few characters,
// each copied over the last one in one small array (so a read that kept
// pointing into the buffer past a refill sees other characters), or, with
// chunks of 0, keeps no get area at all and gives one character per call.
class TextReadChunks : public std::streambuf {
public:
    TextReadChunks(const std::string &text, size_t chunk)
        : myText(text), myChunk(chunk)
    {
    }

protected:
    int_type underflow() override
    {
        if (myPos == myText.size())
            return traits_type::eof();
        if (myChunk == 0)
            return traits_type::to_int_type(myText[myPos]);
        size_t n = std::min(myChunk, myText.size() - myPos);
        std::memcpy(myArray, myText.data() + myPos, n);
        myPos += n;
        setg(myArray, myArray, myArray + n);
        return traits_type::to_int_type(*gptr());
    }
    int_type uflow() override
    {
        if (myChunk != 0)
            return std::streambuf::uflow();
        if (myPos == myText.size())
            return traits_type::eof();
        return traits_type::to_int_type(myText[myPos++]);
    }

private:
    std::string myText;
    size_t myChunk;
    size_t myPos = 0;
    char myArray[16];
};

// Reads text by a script of reads ('f' float, 'w' word), repeated until a
// read fails, both ways; everything seen must agree. With chunk set, our
// reads see the text through a TextReadChunks buffer of that chunk size.
void
compareTextReads(const std::string &text, const char *script, int chunk = -1)
{
    SCOPED_TRACE("text \"" + text + "\" script " + script + " chunk " +
                 std::to_string(chunk));
    std::istringstream given(text), theirs(text);
    TextReadChunks chunks(text, chunk < 0 ? 0 : (size_t)chunk);
    std::istream ours(chunk < 0 ? static_cast<std::streambuf *>(given.rdbuf())
                                : &chunks);
    theirs.imbue(std::locale::classic());
    for (int round = 0; round < 64; round++)
    {
        for (const char *op = script; *op; op++)
        {
            SCOPED_TRACE("read " + std::to_string(round) + *op);
            if (*op == 'f')
            {
                float a = 7.0f, b = 7.0f;
                bool okA = CHreadFloat(ours, a);
                bool okB = bool(theirs >> b);
                EXPECT_EQ(okA, okB);
                EXPECT_EQ(textReadBits(a), textReadBits(b)) << a << " vs " << b;
            }
            else if (*op == 'w')
            {
                std::string a = "x", b = "x";
                bool okA = CHreadWord(ours, a);
                bool okB = bool(theirs >> b);
                EXPECT_EQ(okA, okB);
                EXPECT_EQ(a, b);
            }
            else
            {
                // 't': the word held by a CH_TextWord.
                CH_TextWord a;
                std::string b;
                bool okA = CHreadWord(ours, a);
                bool okB = bool(theirs >> b);
                EXPECT_EQ(okA, okB);
                if (okA && okB)
                {
                    EXPECT_EQ(std::string(a.c_str(), a.size()), b);
                    EXPECT_TRUE(a == b.c_str() || b.find('\0') != std::string::npos);
                }
            }
            EXPECT_EQ(ours.rdstate(), theirs.rdstate());
            if (!ours || !theirs)
            {
                EXPECT_EQ(textReadRest(ours), textReadRest(theirs));
                return;
            }
        }
    }
    EXPECT_EQ(textReadRest(ours), textReadRest(theirs));
}

const char *const theTextReadNumbers[] = {
    "0", "-0", "+0", "1", "-1", "+1", "0.01", ".5", "-.5", "5.", "-5.e2",
    "1e5", "1E5", "1e+5", "1e-5", "1e", "1e+", "1e-", "1ee5", "1e5e5",
    "1.2.3", "--1", "+-1", "-+1", "-", "+", ".", "..", ".e5", "e5",
    "0x1A", "0x", "0X1p3", "1a", "12abc 3", "inf", "-inf", "infinity", "nan",
    "NaN", "-nan(0x1)", "1,5", "1,000.5",
    // Range edges: the largest float, past it, denormals, past them.
    "3.4028235e38", "3.4028236e38", "-3.4028236e38", "1e39", "-1e39",
    "1e400", "1e99999999999999999999", "1.17549435e-38", "1e-40", "1e-45",
    "7e-46", "8e-46", "-1e-50", "1e-400", "0.0001e42", "1000e-50",
    "0e999999", "-0e-999999",
    // Long digit runs: more digits than any float has.
    "0.000000000000000000000000000000000000000000000000000000000000000001",
    "00000000000000000000000000000000000000000000000000000000000000000007",
    "3.14159265358979323846264338327950288419716939937510582097494459230781",
    "123456789012345678901234567890123456789012345678901234567890",
    "16777217", "16777216.5000000000000000000000000000000000000000000001",
    "1.00000005960464477539062500000000000000000000000000000000000000001",
};

TEST(CH_TextRead, NumbersMatchTheStreamExtractor)
{
    for (const char *number : theTextReadNumbers)
    {
        std::string n = number;
        // Alone (ends at the end of the text), followed by white space and
        // another number, and with white space before it.
        compareTextReads(n, "f");
        compareTextReads(n, "ff");
        compareTextReads(n + " 2.5", "f");
        compareTextReads(" \t\n" + n + "\r\n", "ff");
        // What a failed or partial number leaves is read as a word.
        compareTextReads(n + "x y", "fw");
        // Refills inside the number and a buffer with no get area.
        for (int chunk : {0, 1, 2, 3, 7})
            compareTextReads(" " + n + " 2.5e1 x", "ffw", chunk);
    }
}

// Short decimals of every shape up to 9 digits (a point anywhere, signs,
// leading zeros), from a fixed random sequence: the same bits as the
// extractor, around the 7-digit limit of the reader's short path too.
TEST(CH_TextRead, ShortDecimalsMatchTheStreamExtractor)
{
    uint32_t state = 12345u;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int i = 0; i < 20000; i++)
    {
        std::string n;
        const uint32_t sign = next() % 4;
        if (sign == 1)
            n += '-';
        else if (sign == 2)
            n += '+';
        const int digits = 1 + int(next() % 9);
        const int point = int(next() % (uint32_t)(digits + 2)) - 1;
        for (int d = 0; d < digits; d++)
        {
            if (d == point)
                n += '.';
            n += char('0' + next() % 10);
        }
        if (point == digits)
            n += '.';
        compareTextReads(n + " ", "f");
    }
}

TEST(CH_TextRead, WordsAndMixedReadsMatchTheStreamExtractors)
{
    const char *const texts[] = {
        "", " ", "\t\n\v\f\r", "{", "{ }", "a b\tc\nd", "  lead", "trail  ",
        "segment { length = 0.01  value = 1 2  expr = linear() }",
        "value = 1.5e3 -2 }", "length = 1e39 value",
        "a_word_of_more_than_thirty_two_characters_then short",
    };
    for (const char *t : texts)
    {
        compareTextReads(t, "w");
        compareTextReads(t, "wf");
        compareTextReads(t, "wwf");
        compareTextReads(t, "wwff");
        for (int chunk : {0, 1, 3})
            compareTextReads(t, "wwff", chunk);
        for (int chunk : {-1, 0, 5})
            compareTextReads(t, "ttf", chunk);
    }
    std::string withNul("a\0b c", 5);
    compareTextReads(withNul, "w");
    compareTextReads(withNul, "t");
}

// A stream whose locale writes numbers with a decimal comma: the reads
// keep to the C locale's point, as the saved text does.
struct TextReadCommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(CH_TextRead, IgnoresTheStreamLocale)
{
    std::istringstream is("1.5 2,5");
    is.imbue(std::locale(std::locale::classic(), new TextReadCommaPoint));
    float a = 0.0f, b = 0.0f;
    EXPECT_TRUE(CHreadFloat(is, a));
    EXPECT_EQ(a, 1.5f);
    EXPECT_TRUE(CHreadFloat(is, b));
    EXPECT_EQ(b, 2.0f);
    std::string word;
    EXPECT_TRUE(CHreadWord(is, word));
    EXPECT_EQ(word, ",5");
}

} // namespace
