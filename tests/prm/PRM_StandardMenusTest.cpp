#include "prm/PRM_StandardMenus.h"

#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Color.h"
#include "util/UT_Env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string str(const char *s)
{
    return s ? s : "<null>";
}

// Each test starts with empty lists and a search path of its own.
class PRM_StandardMenusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PRMresetStandardMenus();
        UTsetEnv("KELVO_PATH", myDir.path().c_str());
    }
    void TearDown() override
    {
        PRMresetStandardMenus();
        UTunsetEnv("KELVO_PATH");
    }

    kvtest::ScratchDir myDir;
};

} // namespace

TEST_F(PRM_StandardMenusTest, ResolutionMenuFromFiles)
{
    // No file: an empty menu, and the accessor finds nothing.
    PRM_Name items[16];
    PRMresolutionMenu(nullptr, items, 16);
    EXPECT_EQ(items[0].getToken(), nullptr);
    EXPECT_EQ(PRMgetResolutionItem(0), nullptr);
    PRMresetStandardMenus();

    // Two folders on the path, read in path order.
    kvtest::ScratchDir second;
    ASSERT_TRUE(kvtest::writeFile(
        myDir.file("FBres"),
        "640   480  1 NTSC # a comment 1 2 3\n"
        "a b c\n"
        "1 2 3 4 5\n"
        "   # only a comment\n"
        "720 486 0.9 \"NTSC D1\"\n"));
    ASSERT_TRUE(kvtest::writeFile(second.file("FBres"), "800 600 1 SVGA\n"));
    UTsetEnv("KELVO_PATH", (myDir.path() + ";" + second.path()).c_str());

    EXPECT_EQ(PRMgetResolutionItem(0), nullptr);  // not filled yet
    PRMresolutionMenu(nullptr, items, 16);
    struct Case { const char *token, *label; } expect[] = {
        {"640 480 1", "NTSC"},
        {"_separator_", "_separator_"},
        {"720 486 0.9", "NTSC D1"},
        {"800 600 1", "SVGA"},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(str(items[i].getToken()), expect[i].token);
        EXPECT_EQ(str(items[i].getLabel()), expect[i].label);
        ASSERT_NE(PRMgetResolutionItem(i), nullptr);
        EXPECT_EQ(str(PRMgetResolutionItem(i)->getToken()), expect[i].token);
    }
    EXPECT_EQ(items[4].getToken(), nullptr);
    EXPECT_EQ(PRMgetResolutionItem(4), nullptr);
    EXPECT_EQ(PRMgetResolutionItem(-1), nullptr);

    // The list is kept: later file changes are not seen.
    ASSERT_TRUE(kvtest::writeFile(second.file("FBres"), "1 1 1 X\n2 2 2 Y\n"));
    PRMresolutionMenu(nullptr, items, 16);
    EXPECT_EQ(str(items[3].getToken()), "800 600 1");
    EXPECT_EQ(items[4].getToken(), nullptr);

    // A caller array of room 3 gets two items and an end.
    PRM_Name small[3];
    PRMresolutionMenu(nullptr, small, 3);
    EXPECT_EQ(str(small[1].getToken()), "_separator_");
    EXPECT_EQ(small[2].getToken(), nullptr);
}

TEST_F(PRM_StandardMenusTest, ColourMenuBuiltInsThenFile)
{
    ASSERT_TRUE(kvtest::writeFile(myDir.file("RGBcolors"),
                                  "128 0 128 dark purple # comment\n"
                                  "1 2 3\n"
                                  "10 20 30 \"sea  green\" x\n"));
    PRM_Name items[32];
    PRMcolorMenu(nullptr, items, 32);
    struct Case { const char *token, *label; } expect[] = {
        {"255 255 255", "White"}, {"255   0   0", "Red"},
        {"  0 255   0", "Green"}, {"  0   0 255", "Blue"},
        {"255 255   0", "Yellow"}, {"255   0 255", "Magenta"},
        {"  0 255 255", "Cyan"}, {"  0   0   0", "Black"},
        {"128 0 128", "dark purple"}, {"10 20 30", "sea  green x"},
    };
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(str(items[i].getToken()), expect[i].token);
        EXPECT_EQ(str(items[i].getLabel()), expect[i].label);
    }
    EXPECT_EQ(items[10].getToken(), nullptr);

    // Room for four: three items and an empty fourth.
    PRM_Name four[4];
    PRMcolorMenu(nullptr, four, 4);
    EXPECT_EQ(str(four[2].getLabel()), "Green");
    EXPECT_EQ(four[3].getToken(), nullptr);
    EXPECT_EQ(four[3].getLabel(), nullptr);
}

TEST_F(PRM_StandardMenusTest, ColourMenuWithoutFileHasTheBuiltIns)
{
    PRM_Name items[16];
    PRMcolorMenu(nullptr, items, 16);
    EXPECT_EQ(str(items[7].getLabel()), "Black");
    EXPECT_EQ(items[8].getToken(), nullptr);
    EXPECT_EQ(str(PRMgetColorItem(0)->getToken()), "255 255 255");
    EXPECT_EQ(PRMgetColorItem(8), nullptr);
}

// A line of up to 31 words is an item; one of 32 words counts as no words
// and is dropped, whatever it holds.
TEST_F(PRM_StandardMenusTest, ColourLinesOfTooManyWordsAreIgnored)
{
    auto wordsLine = [](int n) {
        std::string line = "1 2 3";
        for (int i = 3; i < n; ++i)
            line += " w" + std::to_string(i);
        return line + "\n";
    };
    ASSERT_TRUE(kvtest::writeFile(myDir.file("RGBcolors"),
                                  wordsLine(32) + wordsLine(31)));
    PRM_Name items[16];
    PRMcolorMenu(nullptr, items, 16);
    ASSERT_NE(items[8].getToken(), nullptr);
    EXPECT_EQ(str(items[8].getToken()), "1 2 3");
    std::string label = "w3";
    for (int i = 4; i < 31; ++i)
        label += " w" + std::to_string(i);
    EXPECT_EQ(str(items[8].getLabel()), label);
    EXPECT_EQ(items[9].getToken(), nullptr);
}

// The shipped colour file is the X11 colour database that colour names
// are looked up in: every item after the built-ins names a colour of that
// table with the same values.
TEST_F(PRM_StandardMenusTest, ShippedColoursAgreeWithTheColourTable)
{
    std::string config = kvtest::sourceDir() + "/data/config";
    UTsetEnv("KELVO_PATH", config.c_str());
    std::vector<PRM_Name> items(PRM_CHOICELIST_BUFFER_SIZE);
    PRMcolorMenu(nullptr, items.data(), (int)items.size());
    int checked = 0;
    for (int i = 8; items[i].getToken(); ++i) {
        SCOPED_TRACE(items[i].getLabel());
        std::ifstream table(config + "/Kelvo.ini");
        float rgb[3];
        ASSERT_TRUE(UT_Color::findColorInTable(table, items[i].getLabel(), rgb));
        int r, g, b;
        ASSERT_EQ(std::sscanf(items[i].getToken(), "%d %d %d", &r, &g, &b), 3);
        EXPECT_EQ(r, (int)std::lround(rgb[0] * 255));
        EXPECT_EQ(g, (int)std::lround(rgb[1] * 255));
        EXPECT_EQ(b, (int)std::lround(rgb[2] * 255));
        ++checked;
    }
    EXPECT_GT(checked, 500);
    // Known entries of the database.
    bool sawGhostWhite = false;
    for (int i = 8; items[i].getToken(); ++i)
        if (str(items[i].getLabel()) == "GhostWhite")
            sawGhostWhite = str(items[i].getToken()) == "248 248 255";
    EXPECT_TRUE(sawGhostWhite);
}

TEST_F(PRM_StandardMenusTest, FilterMenu)
{
    PRM_Name items[16];
    EXPECT_EQ(PRMgetFilterItem(0), nullptr);
    PRMfilterMenu(nullptr, items, 16);
    const char *tokens[] = {"point", "box", "gauss", "bartlett",
                            "sinc", "catrom", "hanning", "blackman"};
    const char *labels[] = {"Point", "Box", "Gaussian", "Bartlett",
                            "Sinc", "Catmull-Rom", "Hanning", "Blackman"};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(str(items[i].getToken()), tokens[i]);
        EXPECT_EQ(str(items[i].getLabel()), labels[i]);
        EXPECT_EQ(str(PRMgetFilterItem(i)->getLabel()), labels[i]);
    }
    EXPECT_EQ(items[8].getToken(), nullptr);
    EXPECT_EQ(PRMgetFilterItem(8), nullptr);
}

// Menus are generated into the one shared buffer over and over; each build
// frees what the previous one held there (a leak shows under the address
// sanitizer) and the items stay valid after the lists are reset.
TEST_F(PRM_StandardMenusTest, RepeatedBuildsReuseTheBuffer)
{
    ASSERT_TRUE(kvtest::writeFile(myDir.file("FBres"),
                                  "640 480 1 NTSC\n800 600 1 SVGA\n"));
    PRM_ChoiceList colours(PRM_CHOICELIST_REPLACE, PRMcolorMenuGenerator);
    PRM_ChoiceList res(PRM_CHOICELIST_REPLACE, PRMresolutionMenuGenerator);
    PRM_ChoiceList filters(PRM_CHOICELIST_REPLACE, PRMfilterMenuGenerator);
    PRM_Name *out = nullptr;
    for (int pass = 0; pass < 50; ++pass) {
        colours.getChoiceNames(out);
        EXPECT_EQ(str(out[1].getLabel()), "Red");
        filters.getChoiceNames(out);
        EXPECT_EQ(str(out[2].getToken()), "gauss");
        res.getChoiceNames(out);
        EXPECT_EQ(str(out[1].getToken()), "800 600 1");
        EXPECT_EQ(out[2].getToken(), nullptr);
    }
    PRMresetStandardMenus();
    EXPECT_EQ(str(out[0].getLabel()), "NTSC");  // the buffer owns its copies
}

TEST(PRM_StandardMenusTokenTest, ResolutionTokenParsing)
{
    struct Case { const char *token; int ok, x, y; } cases[] = {
        {"640 480 1", 1, 640, 480},
        {"  800\t600\n1 ", 1, 800, 600},
        {"_separator_", 0, 0, 0},
        {"1 2", 0, 0, 0},
        {"1 2 3 4", 0, 0, 0},
        {nullptr, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(str(c.token));
        int x = 0, y = 0;
        EXPECT_EQ(PRMparseResolutionToken(c.token, &x, &y), c.ok);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}
