#include <gtest/gtest.h>

#include <string>

#include "util/UT_DebugTrace.h"
#include "util/UT_NumberString.h"
#include "util/UT_String.h"

TEST(UTisIntegerStringTest, Cases)
{
    struct Case {
        const char *text;
        bool want;
    } cases[] = {
        {" -42 ", true}, {"+7", true}, {"0012", true}, {"", true},
        {"   ", true},   {"4.2", false}, {"x", false}, {"12a", false},
        {"--1", false},  {"1 2", false}, {"\t9\n", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UTisIntegerString(c.text), c.want) << "'" << c.text << "'";
    EXPECT_FALSE(UTisIntegerString(nullptr));
}

TEST(UTisFloatStringTest, Cases)
{
    struct Case {
        const char *text;
        bool want;
    } cases[] = {
        {"1.5e-3", true}, {" -2.5 ", true}, {".5", true}, {"5.", true},
        {"e5", true},     {"1E+10", true},  {"42", true},
        {"1e", false},    {"1e+", false},   {"1.2.3", false},
        {"1e5.0", false}, {"1e2e3", false}, {"abc", false},
        {"1.5x", false},  {"1 .5", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UTisFloatString(c.text), c.want) << "'" << c.text << "'";
    EXPECT_FALSE(UTisFloatString(nullptr));
}

// Only the decimal number a text begins with: the words and hexadecimal
// forms strtod also reads give 0, as does text that begins with no digit.
TEST(UTleadingDecimalTest, Cases)
{
    struct Case {
        const char *text;
        double want;
    } cases[] = {
        {"nan", 0},      {"-inf", 0},      {"infinity", 0}, {"0x8", 0},
        {"-2.5e0x", -2.5}, {" 7.25abc", 7.25}, {".5", 0.5}, {"1e", 1},
        {"1e+", 1},      {"+4.", 4},       {"-.", 0},       {"3e-1", 0.3},
        {"", 0},         {"e5", 0},        {"\t12 34", 12},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(UTleadingDecimal(c.text), c.want) << "'" << c.text << "'";
    EXPECT_EQ(UTleadingDecimal(nullptr), 0.0);
}

// Integer text as atoi reads it, but digits past an int's reach stop at
// the bound of their sign (worked by hand: 2^31 - 1 and -2^31) instead of
// wrapping: a synth's file or command may give any run of digits. Text
// read as a string's integer goes the same way.
TEST(UTleadingIntTest, LongDigitRunsStopAtTheIntBounds)
{
    struct Case {
        const char *text;
        int want;
    } cases[] = {
        {"42", 42},
        {"  -17abc", -17},
        {"+8", 8},
        {"\t 0012 34", 12},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"99999999999", 2147483647},
        {"000000000000000000000000000000000009", 9},
        {"123456789012345678901234567890", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", -2147483647 - 1},
        {"-99999999999999999999", -2147483647 - 1},
        {" + 5", 0},
        {"-", 0},
        {"", 0},
        {"   ", 0},
        {"x12", 0},
        {"--3", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        EXPECT_EQ(UTleadingInt(c.text), c.want);
        EXPECT_EQ(UT_String(c.text).toInt(), c.want);
    }
    EXPECT_EQ(UTleadingInt(nullptr), 0);
}

TEST(UTdebugHooksTest, DoNothingAndNoSource)
{
    UTdebugTrace(nullptr, "newMetaKernel", 1, 2);
    UTdebugNote("newIMGFormat", nullptr, 3);
    EXPECT_EQ(UTgetRegistrationSource(), nullptr);
}
