#include "tests/support/KvTestSupport.h"
#include "ui/UI_Lexer.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Tok
{
    int code;
    std::string text;
    float number;
};

std::vector<Tok> lex(const std::string &in, std::string *error = nullptr)
{
    UI_Lexer lexer(in.data(), in.size());
    std::vector<Tok> out;
    for (int i = 0; i < 10000; i++)
    {
        UI_Token t = lexer.next();
        if (t.code == UI_TOKEN_END)
            break;
        out.push_back({t.code, t.text,
                       t.code == UI_TOKEN_CHAR ? float(t.character)
                                               : t.number});
    }
    if (error)
        *error = lexer.getError();
    return out;
}

void expectTokens(const std::vector<Tok> &got, const std::vector<Tok> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].code, want[i].code);
        EXPECT_EQ(got[i].text, want[i].text);
        EXPECT_FLOAT_EQ(got[i].number, want[i].number);
    }
}

const int S = UI_TOKEN_STRING, I = UI_TOKEN_IDENT, N = UI_TOKEN_NUMBER,
          C = UI_TOKEN_CHAR;

} // namespace

TEST(UI_Lexer, TextTokens)
{
    struct Case
    {
        const char *in;
        std::vector<Tok> want;
    };
    const Case cases[] = {
        {"a.b/c", {{I, "a.b/c", 0}}},
        {"a-b", {{I, "a", 0}, {'-', "", 0}, {I, "b", 0}}},
        {"5.", {{N, "", 5}}},
        {".5", {{N, "", 0.5f}}},
        {".", {{'.', "", 0}}},
        {"8-2", {{N, "", 8}, {N, "", -2}}},
        {"8 - 2", {{N, "", 8}, {'-', "", 0}, {N, "", 2}}},
        {"-.25", {{N, "", -0.25f}}},
        {"- x", {{'-', "", 0}, {I, "x", 0}}},
        {"MENU menu horizontal!", {{463, "", 0}, {463, "", 0}, {394, "", 0}}},
        {"name := 3;", {{I, "name", 0}, {UI_TOKEN_ASSIGN, "", 0},
                         {N, "", 3}, {';', "", 0}}},
        {": x", {{':', "", 0}, {I, "x", 0}}},
        {"\"\\\"word\\\"\"", {{S, "word", 0}}},
        {"\"two\nlines\"", {{S, "twolines", 0}}},
        {"\"a\\\nb\"", {{S, "a\nb", 0}}},
        {"'o' '\\'' 'ab", {{C, "", 'o'}, {C, "", '\''}, {'\'', "", 0},
                          {I, "ab", 0}}},
        {"x # comment without newline", {{I, "x", 0}}},
        {"\r", {{'\r', "", 0}}},
        {"\"unterminated", {{S, "unterminated", 0}}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.in);
        expectTokens(lex(c.in), c.want);
    }
}

TEST(UI_Lexer, BinaryForm)
{
    // name = BUTTON push ; with a number and a character after it.
    std::string in = "~";
    auto code = [&](int v) {
        in += char((v >> 8) & 0xff);
        in += char(v & 0xff);
    };
    code(258);
    code(4);
    in += "name";
    code('=');
    code(280);
    code(453);
    code(';');
    code(259);
    in += std::string("\x3f\xc0\x00\x00", 4); // 1.5
    code(260);
    in += char(-3);
    expectTokens(lex(in), {{I, "name", 0},
                           {'=', "", 0},
                           {280, "", 0},
                           {453, "", 0},
                           {';', "", 0},
                           {N, "", 1.5f},
                           {C, "", -3}});
}

TEST(UI_Lexer, BoundsAndErrors)
{
    std::string error;
    // An identifier past the limit ends the input with an error.
    lex(std::string(3000, 'a'), &error);
    EXPECT_NE(error.find("identifier longer than 2047"), std::string::npos);
    // A string past the limit keeps its first 2047 characters.
    std::vector<Tok> t = lex("\"" + std::string(5000, 's') + "\" x");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text.size(), 2047u);
    // A binary text is as long as its 16-bit length says, past the text
    // form's reading buffer too.
    std::string longText = std::string("~\x01\x01\x0b\xb8", 5) +
                           std::string(3000, 'h') + std::string("\x00;", 2);
    t = lex(longText, &error);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].code, UI_TOKEN_STRING);
    EXPECT_EQ(t[0].text, std::string(3000, 'h'));
    EXPECT_EQ(t[1].code, ';');
    // Binary lengths beyond the data. The lexer otherwise reports nothing
    // and lets the grammar meet unexpected tokens, but a dialog can come
    // from a synth: a length that runs past the bytes cannot be honoured
    // without reading beyond them, so the stream ends there and the
    // reader is told why instead of being handed a cut text or number.
    struct Case
    {
        std::string in;
        const char *message;
    };
    const Case cases[] = {
        {std::string("~\x01\x02\x00\x10" "ab", 7), "ends inside a text"},
        {std::string("~\x01\x02\xff\xff", 5), "ends inside a text"},
        {std::string("~\x01\x03\x3f", 4), "ends inside a number"},
        {std::string("~\x01", 2), "ends inside a token code"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.message);
        lex(c.in, &error);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(UI_Lexer, KeywordTableOrderMatchesSort)
{
    // The table's names in byte order, as LC_ALL=C sort put them.
    std::ifstream is(kvtest::sourceDir() + "/tests/ui/data/ui_keywords.sorted");
    ASSERT_TRUE(is.good());
    std::vector<std::string> sorted;
    for (std::string line; std::getline(is, line);)
        sorted.push_back(line);
    ASSERT_EQ(int(sorted.size()), UI_Lexer::keywordCount());
    for (int i = 0; i < UI_Lexer::keywordCount(); i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(UI_Lexer::keywordName(i), sorted[size_t(i)]);
        EXPECT_EQ(UI_Lexer::keywordCode(sorted[size_t(i)].c_str()),
                  UI_Lexer::keywordCodeAt(i));
    }
    EXPECT_EQ(UI_Lexer::keywordCode("BUTTON"), 280);
    EXPECT_EQ(UI_Lexer::keywordCode("button"), 0);
    EXPECT_EQ(UI_Lexer::keywordCode("PROCESS"), 496);
}

// The token code of every keyword, by code: the codes are the binary
// dialog form, so each one is pinned.
TEST(UI_Lexer, KeywordCodesOfTheBinaryForm)
{
    std::ifstream is(kvtest::sourceDir() + "/tests/ui/data/ui_keyword_codes.txt");
    ASSERT_TRUE(is.good());
    int count = 0;
    std::string name;
    int code;
    while (is >> name >> code)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(UI_Lexer::keywordCode(name.c_str()), code);
        count++;
    }
    EXPECT_EQ(count, 231);
    EXPECT_EQ(UI_Lexer::keywordCount(), 231);
}

namespace {

// The tokens of the text form as tests/ui/ui_lexer_ref.py prints them.
std::string describe(const std::string &in)
{
    UI_Lexer lexer(in.data(), in.size());
    std::string out;
    for (int i = 0; i < 100000; i++)
    {
        UI_Token t = lexer.next();
        if (t.code == UI_TOKEN_END)
            break;
        if (!out.empty())
            out += ' ';
        out += std::to_string(t.code);
        if (t.code == UI_TOKEN_STRING || t.code == UI_TOKEN_IDENT)
        {
            out += ':';
            for (unsigned char c : t.text)
            {
                char hex[3];
                snprintf(hex, sizeof hex, "%02x", c);
                out += hex;
            }
        }
        else if (t.code == UI_TOKEN_NUMBER)
        {
            char num[32];
            snprintf(num, sizeof num, ":%.9g", double(t.number));
            out += num;
        }
        else if (t.code == UI_TOKEN_CHAR)
            out += ":" + std::to_string(t.character);
    }
    return out;
}

} // namespace

// Random texts over the characters the rules single out, against a
// transcription of the text form's rules written in Python.
TEST(UI_Lexer, TextFormMatchesTheTranscription)
{
    const std::string alphabet[] = {
        " ", "\t", "\n", "\r", "#", "a", "Z", "_", "$", "7", "0", ".", "/",
        "!", "%", ">", "\"", "\\", "'", ":", "=", "+", "-", "{", ";",
        "\xff", "\x80", "MENU", "horizontal", "menu.open", "12.5", "x"};
    const size_t n = sizeof alphabet / sizeof alphabet[0];
    std::vector<std::string> inputs = {
        "\"\\\"word\\\"\"", "'\\", "'a", "-.", "+.x", "5.5.5", "8-2",
        "\"a\\\nb\nc\"", "x # c", "''' '\\''", "0.1 3.14159 -273.15 .0625"};
    uint32_t seed = 1357;
    for (int k = 0; k < 400; k++)
    {
        std::string in;
        const int len = int(seed % 24) + 1;
        for (int i = 0; i < len; i++)
        {
            seed = seed * 1664525u + 1013904223u;
            in += alphabet[(seed >> 8) % n];
        }
        inputs.push_back(in);
    }
    kvtest::ScratchDir dir;
    std::string all;
    for (const std::string &in : inputs)
        all += in + std::string("\0--\0\n", 5);
    ASSERT_TRUE(kvtest::writeFile(dir.file("in.bin"), all));
    std::string want;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/ui/ui_lexer_ref.py' '" +
                                     dir.file("in.bin") + "' '" +
                                     kvtest::sourceDir() +
                                     "/tests/ui/data/ui_keyword_codes.txt'",
                                 &want),
              0);
    std::istringstream lines(want);
    for (const std::string &in : inputs)
    {
        SCOPED_TRACE(in);
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(describe(in), line);
    }
}
