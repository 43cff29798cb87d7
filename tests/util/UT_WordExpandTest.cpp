// The word engine in its two styles: where command lines and
// UT_String::parse agree and where they differ.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "util/UT_WordExpand.h"

namespace {

typedef std::vector<std::string> Words;

// Known variables give their value; an unknown name comes back in brackets
// so that the name the engine looked up shows in the words.
class TableLookup : public UT_WordLookup {
public:
    explicit TableLookup(bool commands) : myCommands(commands) {}
    bool hasVariables() const override { return true; }
    bool hasCommands() const override { return myCommands; }
    void variable(const char *name, std::string &value) override
    {
        static const char *const table[][2] = {
            {"HOME", "/home/u"}, {"SP", "a b"},  {"Q", "it's \"q\" \\"},
            {"X", "ME"},        {"EMPTY", ""},   {"HOME_ME", "both"},
        };
        for (const auto &e : table)
            if (std::strcmp(name, e[0]) == 0) {
                value = e[1];
                return;
            }
        value = std::string("[") + name + "]";
    }
    void command(const char *text, std::string &value) override
    {
        ran.push_back(text);
        if (std::strcmp(text, "two") == 0)
            value = "w1  w2\n";
        else if (std::strcmp(text, "name") == 0)
            value = "HOME";
        else
            value = "";
    }
    Words ran;

private:
    bool myCommands;
};

Words
commandWords(const std::string &text, bool commands = true)
{
    TableLookup lookup(commands);
    Words words;
    bool tooLong = false;
    UTexpandWords(text.c_str(), UT_COMMAND_WORDS, lookup, 64, words,
                  &tooLong);
    EXPECT_FALSE(tooLong);
    return words;
}

Words
stringWords(const std::string &text, bool commands = true)
{
    TableLookup lookup(commands);
    bool overflow = false;
    std::string all =
        UTexpandWordText(text.c_str(), UT_STRING_WORDS, lookup, '\x01',
                         &overflow);
    EXPECT_FALSE(overflow);
    Words words;
    size_t start = 0;
    for (size_t end; (end = all.find('\x01', start)) != std::string::npos;
         start = end + 1)
        words.push_back(all.substr(start, end - start));
    EXPECT_EQ(start, all.size()) << "text after the last word end";
    return words;
}

struct StyleCase {
    const char *text;
    bool commands;
    Words command; // the words of a command line
    Words string;  // the words of UT_String::parse
};

TEST(UT_WordExpandTest, StylesAgreeAndDiffer)
{
    const StyleCase cases[] = {
        // Both styles.
        {"$HOME/x ${HOME}y", true, {"/home/u/x", "/home/uy"},
         {"/home/u/x", "/home/uy"}},
        {"'$HOME' \"$HOME y\"", true, {"$HOME", "/home/u y"},
         {"$HOME", "/home/u y"}},
        {"$EMPTY `none` a$EMPTY", true, {"", "", "a"}, {"", "", "a"}},
        {"${HOME_${X}} ${`name`}", true, {"both", "/home/u"},
         {"both", "/home/u"}},
        {"x `two` \"`two`\"", true, {"x", "w1", "w2", "w1  w2\n"},
         {"x", "w1", "w2", "w1  w2\n"}},
        {"a\\tb \\$HOME \"a\\$b\" \"a\\xb\" $ $-", true,
         {"a\tb", "$HOME", "a$b", "a\\xb", "$", "$-"},
         {"a\tb", "$HOME", "a$b", "a\\xb", "$", "$-"}},
        {"'a\\'b' \"\" ${HO", true, {"a'b", "", "[HO]"},
         {"a'b", "", "[HO]"}},

        // A value's blanks split words in a command line only.
        {"$SP", true, {"a", "b"}, {"a b"}},
        {"$Q", true, {"it's", "\"q\"", "\\"}, {"it's \"q\" \\"}},
        // Inside braces a backslash stays only in the string style.
        {"${a\\}b}", true, {"[a}b]"}, {"[a\\}b]"}},
        // An unclosed back quote runs the rest in the string style only.
        {"x `two", true, {"x", "`two"}, {"x", "w1", "w2"}},
        // (the command is the rest of the text, closing quote or brace
        // included)
        {"\"`two\"", true, {"`two"}, {""}},
        {"${`two}", true, {"[`two]"}, {"[]"}},
        // Without commands the string style keeps back-quoted text whole.
        {"`a b` \"`c  d`\"", false, {"`a", "b`", "`c  d`"},
         {"`a b`", "`c  d`"}},
        {"`$HOME`", false, {"`/home/u`"}, {"`$HOME`"}},
        // In single quotes only the string style pairs a backslash with
        // any character, so only there "\\" leaves the quote to close.
        {"'a\\\\' b", true, {"a\\' b"}, {"a\\\\", "b"}},
        // A backslash that ends the text.
        {"x\\", true, {"x"}, {"x\\"}},
    };
    for (const StyleCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(commandWords(c.text, c.commands), c.command);
        EXPECT_EQ(stringWords(c.text, c.commands), c.string);
    }
}

TEST(UT_WordExpandTest, NestingDepth)
{
    // Each level looks up the name the level inside it gave: "${X}" is
    // "ME", then "[ME]", "[[ME]]" and so on.
    auto text = [](int levels) {
        std::string t;
        for (int k = 0; k < levels; ++k)
            t += "${";
        t += "X";
        t += std::string(size_t(levels), '}');
        return t;
    };
    auto expanded = [](int levels) {
        return std::string(size_t(levels - 1), '[') + "ME" +
               std::string(size_t(levels - 1), ']');
    };
    EXPECT_EQ(commandWords(text(32)), Words{expanded(32)});
    EXPECT_EQ(stringWords(text(32)), Words{expanded(32)});
    EXPECT_EQ(stringWords(text(33)), Words{expanded(33)});
    // One level more than a command line expands stays text there.
    EXPECT_NE(commandWords(text(33)), Words{expanded(33)});
}

TEST(UT_WordExpandTest, Limits)
{
    TableLookup lookup(true);
    // A command line's first pass holds at most 8190 characters: reaching
    // 8191 drops the whole text.
    std::string fits(UT_WORD_EXPAND_LIMIT - 1, 'a');
    Words words;
    bool tooLong = true;
    UTexpandWords(fits.c_str(), UT_COMMAND_WORDS, lookup, 4, words, &tooLong);
    EXPECT_EQ(words, Words{fits});
    EXPECT_FALSE(tooLong);
    for (size_t n : {size_t(UT_WORD_EXPAND_LIMIT), size_t(UT_WORD_EXPAND_LIMIT) + 1}) {
        SCOPED_TRACE(n);
        const std::string over(n, 'a');
        UTexpandWords(over.c_str(), UT_COMMAND_WORDS, lookup, 4, words, &tooLong);
        EXPECT_EQ(words, Words{});
        EXPECT_TRUE(tooLong);
    }

    // Values that grow past the limit drop the whole text as well.
    std::string many;
    for (int k = 0; k < 2000; ++k)
        many += "$HOME ";
    UTexpandWords(many.c_str(), UT_COMMAND_WORDS, lookup, 4, words, &tooLong);
    EXPECT_EQ(words, Words{});
    EXPECT_TRUE(tooLong);
    bool overflow = false;
    EXPECT_EQ(UTexpandWordText(many.c_str(), UT_STRING_WORDS, lookup, ' ',
                               &overflow),
              "");
    EXPECT_TRUE(overflow);

    // The table keeps maxWords - 1 words.
    UTexpandWords("a b c d", UT_COMMAND_WORDS, lookup, 3, words, &tooLong);
    EXPECT_EQ(words, (Words{"a", "b"}));
}

} // namespace
