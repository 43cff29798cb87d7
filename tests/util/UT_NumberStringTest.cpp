#include <gtest/gtest.h>

#include "util/UT_DebugTrace.h"
#include "util/UT_NumberString.h"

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

TEST(UTdebugHooksTest, DoNothingAndNoSource)
{
    UTdebugTrace(nullptr, "newMetaKernel", 1, 2);
    UTdebugNote("newIMGFormat", nullptr, 3);
    EXPECT_EQ(UTgetRegistrationSource(), nullptr);
}
