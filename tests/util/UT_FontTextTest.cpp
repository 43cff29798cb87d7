// Texts read as the characters a font of 256 (Latin-1) glyphs draws: whole
// UTF-8 sequences, and every other byte as itself.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/UT_FontText.h"

namespace {

struct Expected
{
    int glyph;
    size_t bytes;
};

struct Case
{
    const char *text;
    size_t size;
    std::vector<Expected> chars;
};

// Worked with Python's strict decoder: at each byte, a run of two to four
// bytes that bytes.decode('utf-8', 'strict') turns into one character is
// one sequence (drawn as that Latin-1 glyph below U+0100, else as '?');
// a byte that begins no such run stands alone.
const Case theCases[] = {
    {"\x70\x6c\x61\x69\x6e", 5, {{0x70, 1}, {0x6c, 1}, {0x61, 1}, {0x69, 1}, {0x6e, 1}}},
    {"\xc3\xa9", 2, {{0xe9, 2}}},
    {"\xe9", 1, {{0xe9, 1}}},
    {"\x63\x61\x66\xc3\xa9", 5, {{0x63, 1}, {0x61, 1}, {0x66, 1}, {0xe9, 2}}},
    {"\x63\x61\x66\xe9", 4, {{0x63, 1}, {0x61, 1}, {0x66, 1}, {0xe9, 1}}},
    {"\x64\x69\x72\x20\xc3\xbc\x2f\x62\x61\x64\x20\xc3\xa9", 13, {{0x64, 1}, {0x69, 1}, {0x72, 1}, {0x20, 1}, {0xfc, 2}, {0x2f, 1}, {0x62, 1}, {0x61, 1}, {0x64, 1}, {0x20, 1}, {0xe9, 2}}},
    {"\xc2\x80\xc2\xbf\xc3\xbf", 6, {{0x80, 2}, {0xbf, 2}, {0xff, 2}}},
    {"\xe2\x82\xac", 3, {{0x3f, 3}}},
    {"\xf0\x9f\x98\x80\x78", 5, {{0x3f, 4}, {0x78, 1}}},
    {"\xc0\xaf", 2, {{0xc0, 1}, {0xaf, 1}}},
    {"\xc1\xbf", 2, {{0xc1, 1}, {0xbf, 1}}},
    {"\xe0\x80\xaf", 3, {{0xe0, 1}, {0x80, 1}, {0xaf, 1}}},
    {"\xe0\x9f\xbf", 3, {{0xe0, 1}, {0x9f, 1}, {0xbf, 1}}},
    {"\xe0\xa0\x80", 3, {{0x3f, 3}}},
    {"\xed\x9f\xbf", 3, {{0x3f, 3}}},
    {"\xed\xa0\x80", 3, {{0xed, 1}, {0xa0, 1}, {0x80, 1}}},
    {"\xf0\x8f\xbf\xbf", 4, {{0xf0, 1}, {0x8f, 1}, {0xbf, 1}, {0xbf, 1}}},
    {"\xf4\x8f\xbf\xbf", 4, {{0x3f, 4}}},
    {"\xf4\x90\x80\x80", 4, {{0xf4, 1}, {0x90, 1}, {0x80, 1}, {0x80, 1}}},
    {"\xf5\x80\x80\x80", 4, {{0xf5, 1}, {0x80, 1}, {0x80, 1}, {0x80, 1}}},
    {"\xff\xfe", 2, {{0xff, 1}, {0xfe, 1}}},
    {"\xc3", 1, {{0xc3, 1}}},
    {"\x61\xc3", 2, {{0x61, 1}, {0xc3, 1}}},
    {"\xe2\x82", 2, {{0xe2, 1}, {0x82, 1}}},
    {"\xe2\x82\x78", 3, {{0xe2, 1}, {0x82, 1}, {0x78, 1}}},
    {"\xf0\x9f\x98", 3, {{0xf0, 1}, {0x9f, 1}, {0x98, 1}}},
    {"\xa9\xc3\xa9\xa9", 4, {{0xa9, 1}, {0xe9, 2}, {0xa9, 1}}},
    {"\xc3\xc3\xa9", 3, {{0xc3, 1}, {0xe9, 2}}},
    {"\x80\x80", 2, {{0x80, 1}, {0x80, 1}}},
    {"\xc3\xa9\xcc\x81", 4, {{0xe9, 2}, {0x3f, 2}}},
};

TEST(UT_FontTextTest, SplitsTextsAsTheStrictDecoderDoes)
{
    for (const Case &c : theCases)
    {
        const std::string text(c.text, c.size);
        SCOPED_TRACE(testing::PrintToString(text));
        size_t i = 0;
        for (const Expected &e : c.chars)
        {
            SCOPED_TRACE(i);
            ASSERT_LT(i, text.size());
            const UT_FontChar ch = UTfontCharAt(text, i);
            EXPECT_EQ(int(ch.glyph), e.glyph);
            EXPECT_EQ(ch.bytes, e.bytes);
            EXPECT_EQ(UTutf8SequenceAt(text.data(), text.size(), i),
                      e.bytes > 1 ? e.bytes : 0);
            i += e.bytes;
        }
        EXPECT_EQ(i, text.size());
        EXPECT_EQ(UTfontCharCount(text.data(), text.size()), c.chars.size());
    }
}

// Carets and cuts land only on the starts of characters: every byte of a
// character leads back to its start, forward to the next character and
// back to the one before.
TEST(UT_FontTextTest, StepsAndCutsKeepCharactersWhole)
{
    for (const Case &c : theCases)
    {
        const std::string text(c.text, c.size);
        SCOPED_TRACE(testing::PrintToString(text));
        std::vector<size_t> starts;
        size_t at = 0;
        for (const Expected &e : c.chars)
        {
            starts.push_back(at);
            at += e.bytes;
        }
        for (size_t k = 0; k < starts.size(); k++)
        {
            const size_t from = starts[k];
            const size_t to = k + 1 < starts.size() ? starts[k + 1] : c.size;
            const size_t before = k > 0 ? starts[k - 1] : 0;
            for (size_t i = from; i < to; i++)
            {
                SCOPED_TRACE(i);
                EXPECT_EQ(UTfontCharStart(text, i), from);
                EXPECT_EQ(UTfontCharNext(text, i), to);
                EXPECT_EQ(UTfontCharPrev(text, i), i == from ? before : from);
            }
        }
        EXPECT_EQ(UTfontCharStart(text, c.size), c.size);
        EXPECT_EQ(UTfontCharNext(text, c.size), c.size);
        EXPECT_EQ(UTfontCharPrev(text, c.size), starts.back());
        EXPECT_EQ(UTfontCharPrev(text, 0), 0u);
    }
}

} // namespace
