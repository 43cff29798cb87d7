#include "input/UT_InputEvents.h"
#include "input/UT_KeyCodes.h"
#include "input/UT_PlayState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(UT_KeyCodesTest, Names)
{
    struct Case {
        int key;
        const char *longName;
        const char *shortName;
    } cases[] = {
        {0, "invalid", "invalid"},   {1, "0", "0"},
        {10, "9", "9"},              {11, "a", "a"},
        {36, "z", "z"},              {37, "comma", "comma"},
        {38, "period", "period"},    {39, "keypad 0", "p0"},
        {45, "keypad 6", "p6"},      {49, "keypad period", "pperiod"},
        {50, "", ""},                {-1, "", ""},
    };
    char buf[32];
    for (const Case &c : cases) {
        EXPECT_EQ(int(strlen(c.longName)), UTgetKeyName(buf, c.key, 1));
        EXPECT_STREQ(c.longName, buf);
        EXPECT_EQ(int(strlen(c.shortName)), UTgetKeyName(buf, c.key, 0));
        EXPECT_STREQ(c.shortName, buf);
    }
}

TEST(UT_KeyCodesTest, TablesHoldEveryKeyOnce)
{
    for (const int *table : {UTkeyboardRowOrder, UTkeyboardColumnOrder}) {
        std::vector<int> seen(UT_KEY_TABLE_SIZE, 0);
        for (int i = 0; i < UT_KEY_TABLE_SIZE; ++i) {
            ASSERT_GE(table[i], 0);
            ASSERT_LT(table[i], UT_KEY_TABLE_SIZE);
            seen[table[i]]++;
        }
        for (int k = 0; k < UT_KEY_TABLE_SIZE; ++k)
            EXPECT_EQ(1, seen[k]) << k;
    }
    // Spot checks of the orders: q follows 0 in rows, 1 q a z in columns.
    EXPECT_EQ(27, UTkeyboardRowOrder[11]);
    EXPECT_EQ((std::vector<int>{2, 27, 11, 36}),
              std::vector<int>(UTkeyboardColumnOrder + 1, UTkeyboardColumnOrder + 5));
}

// Both orders in full, spelled from the keyboard's layout: digits 1-9 and 0
// are codes 1-10 (0 first), letters a-z 11-36, comma 37, full stop 38,
// keypad digits 39-48 and the keypad full stop 49 (written '_' here).
TEST(UT_KeyCodesTest, TablesFollowTheKeyboardLayout)
{
    auto code = [](char ch, bool pad) {
        if (pad)
            return ch == '_' ? 49 : 39 + (ch - '0');
        if (ch >= '0' && ch <= '9')
            return 1 + (ch - '0');
        if (ch == ',')
            return 37;
        if (ch == '.')
            return 38;
        return 11 + (ch - 'a');
    };
    auto spell = [&](const char *main, const char *pad) {
        std::vector<int> out{0};
        for (const char *c = main; *c; ++c)
            out.push_back(code(*c, false));
        for (const char *c = pad; *c; ++c)
            out.push_back(code(*c, true));
        return out;
    };
    const std::vector<int> rows =
        spell("1234567890qwertyuiopasdfghjklzxcvbnm,.", "0_123456789");
    const std::vector<int> columns =
        spell("1qaz2wsx3edc4rfv5tgb6yhn7ujm8ik,9ol.0p", "7410852963_");
    EXPECT_EQ(rows, std::vector<int>(UTkeyboardRowOrder,
                                     UTkeyboardRowOrder + UT_KEY_TABLE_SIZE));
    EXPECT_EQ(columns,
              std::vector<int>(UTkeyboardColumnOrder,
                               UTkeyboardColumnOrder + UT_KEY_TABLE_SIZE));
}

TEST(UT_KeyCodesTest, MapKeyStepsThroughTheTable)
{
    EXPECT_EQ(3, UTmapKey(UTkeyboardRowOrder, 1, 2, nullptr));
    EXPECT_EQ(0, UTmapKey(UTkeyboardRowOrder, 1, 48, nullptr));
    EXPECT_EQ(2, UTmapKey(UTkeyboardRowOrder, 1, 99, nullptr)); // unknown key: from position 0
    EXPECT_EQ(0, UTmapKey(UTkeyboardRowOrder, -5, 2, nullptr)); // never read before the table's start

    // A run of keys from 'o' with one shared index: o p a s, then the end.
    int index = -1;
    std::vector<int> keys;
    for (int i = 0; i < 4; ++i)
        keys.push_back(UTmapKey(UTkeyboardRowOrder, i, 25, &index));
    EXPECT_EQ((std::vector<int>{25, 26, 11, 29}), keys);
    EXPECT_EQ(19, index);
    EXPECT_EQ(0, UTmapKey(UTkeyboardRowOrder, 31, 25, &index));
    index = 1000;
    EXPECT_EQ(0, UTmapKey(UTkeyboardRowOrder, 0, 25, &index));
}
