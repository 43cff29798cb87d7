#include "si/SI_ColorChoosers.h"

#include "io/VFS_Install.h"
#include "tests/support/KvTestSupport.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_Value.h"
#include "util/UT_Env.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace {

class SI_ColorChoosersTest : public UI_GadgetFixture
{
protected:
    // At 100 pixels a unit, as the palette's sizes are given for.
    SI_ColorChoosersTest() : UI_GadgetFixture(100) {}

    static std::vector<SI_ColorEntry> readText(const std::string &text)
    {
        std::istringstream in(text);
        std::vector<SI_ColorEntry> out;
        SIreadColorNames(in, out);
        return out;
    }
};

} // namespace

TEST_F(SI_ColorChoosersTest, ColourNameLines)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> names;
        std::vector<float> first; // channels of the first entry
    };
    const std::string longLine = "1 2 3 " + std::string(1100, 'x') + "\n";
    std::string manyWords = "4 5 6";
    for (int i = 0; i < 40; i++)
        manyWords += " w" + std::to_string(i);
    const Case cases[] = {
        {"255 0 0 red\n255 0 0 Red\n", {"red"}, {255, 0, 0}},
        {"240 248 255 alice blue\n240 248 255 AliceBlue\n", {"aliceblue"},
         {240, 248, 255}},
        {"1 2 3\n! 9 9 9 comment\n7 8 9 ok\n", {"ok"}, {7, 8, 9}},
        {"300 -5 12abc Clamp Me\n", {"clampme"}, {255, 0, 12}},
        {"x y z bad numbers\n", {"badnumbers"}, {0, 0, 0}},
        {longLine + "9 9 9 after\n", {"after"}, {9, 9, 9}},
        {"1 1 1 a\n2 2 2 b\n3 3 3 a\n", {"a", "b", "a"}, {1, 1, 1}},
        {"\t5\t6\t7\tTabbed\tName\r\n", {"tabbedname"}, {5, 6, 7}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text.substr(0, 40));
        std::vector<SI_ColorEntry> e = readText(c.text);
        ASSERT_EQ(e.size(), c.names.size());
        for (size_t i = 0; i < e.size(); i++)
            EXPECT_EQ(e[i].name, c.names[i]);
        EXPECT_EQ(e[0].red, c.first[0]);
        EXPECT_EQ(e[0].green, c.first[1]);
        EXPECT_EQ(e[0].blue, c.first[2]);
    }
    // At most 31 words: the name keeps words 4 to 31.
    std::vector<SI_ColorEntry> e = readText(manyWords);
    ASSERT_EQ(e.size(), 1u);
    std::string want;
    for (int i = 0; i < 28; i++)
        want += "w" + std::to_string(i);
    EXPECT_EQ(e[0].name, want);
}

TEST_F(SI_ColorChoosersTest, TheOrderIsAStrictWeakOrder)
{
    std::vector<SI_ColorEntry> e =
        readText("255 255 255 white\n0 0 0 black\n128 128 128 grey50\n"
                 "255 0 0 red\n0 0 255 blue\n0 255 0 green\n"
                 "128 128 128 grey9\n250 250 252 almostwhite\n");
    SIsortColorEntries(e);
    std::vector<std::string> names;
    for (const auto &x : e)
        names.push_back(x.name);
    // Hue first (blue 240, green 120, red 0), greys last, lighter first;
    // a grey's digits compare as a number.
    EXPECT_EQ(names, (std::vector<std::string>{"blue", "green", "red",
                                               "white", "almostwhite",
                                               "grey9", "grey50", "black"}));

    // Colours a step apart in turn: the old threshold order was not
    // transitive on such chains; the keys always are.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> ch(0, 255);
    std::vector<SI_ColorEntry> many;
    for (int i = 0; i < 400; i++)
        many.push_back({"c" + std::to_string(i), float(ch(rng)), float(ch(rng)),
                        float(ch(rng))});
    SIsortColorEntries(many);
    auto less = [](const SI_ColorEntry &a, const SI_ColorEntry &b) {
        SI_ColorKey x = SIcolorSortKey(a), y = SIcolorSortKey(b);
        if (x.hue2 != y.hue2)
            return x.hue2 > y.hue2;
        if (x.saturation != y.saturation)
            return x.saturation > y.saturation;
        if (x.value != y.value)
            return x.value > y.value;
        return SIcolorNameCompare(a.name, b.name) < 0;
    };
    for (size_t i = 1; i < many.size(); i++)
        EXPECT_FALSE(less(many[i], many[i - 1])) << i;
}

TEST_F(SI_ColorChoosersTest, TheSystemColourNamesAgreeWithAPythonReader)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // Found on the search path, as the player finds it.
    UTsetEnv("KELVO_PATH", "/usr/share/X11");
    VFSinstall();
    const std::string path = SIfindColorNameFile();
    if (path != "/usr/share/X11/rgb.txt")
    {
        UTunsetEnv("KELVO_PATH");
        GTEST_SKIP() << "no /usr/share/X11/rgb.txt (x11-common)";
    }
    SI_ColorList list(nullptr);
    UTunsetEnv("KELVO_PATH");
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/si/color_names_ref.py' "
                                     "/usr/share/X11/rgb.txt",
                                 &out),
              0);
    std::istringstream lines(out);
    std::string line;
    int i = 0;
    while (std::getline(lines, line))
    {
        ASSERT_LT(i, list.getEntryCount());
        const SI_ColorEntry &e = list.getEntry(i);
        std::ostringstream mine;
        mine << e.name << ' ' << int(e.red) << ' ' << int(e.green) << ' '
             << int(e.blue);
        ASSERT_EQ(mine.str(), line) << "entry " << i;
        i++;
    }
    EXPECT_EQ(i, list.getEntryCount());
    EXPECT_GT(i, 500);

    // Choosing a row sets the colour.
    const float none[3] = {0, 0, 0};
    UI_Value colour(none, 3);
    list.setValue(&colour);
    EXPECT_EQ(list.getValue(), nullptr);
    list.select(0);
    list.activate();
    float rgb[3];
    colour.getValues(rgb, 3);
    EXPECT_FLOAT_EQ(rgb[0], list.getEntry(0).red / 255.0f);
    EXPECT_FLOAT_EQ(rgb[1], list.getEntry(0).green / 255.0f);
    EXPECT_FLOAT_EQ(rgb[2], list.getEntry(0).blue / 255.0f);
    list.setValue(nullptr);
}

TEST_F(SI_ColorChoosersTest, PaletteCellsAndClicks)
{
    SI_PaletteModel m;
    m.cellWidth = m.cellHeight = 0.15f;
    EXPECT_EQ(m.columnsFor(2.0f, 100), 13); // floor(200 / 15)
    EXPECT_EQ(m.columnsFor(1.0f, 100), 12); // the minimum
    EXPECT_FLOAT_EQ(m.rowHeight(0.45f, 100), 0.15f);

    SI_ColorPalette p("palette.def", 0, 0.15f, 0.15f, 3, 12);
    const float red[3] = {1, 0, 0}, blue[3] = {0, 0, 1};
    UI_Value current(red, 3);
    p.setValue(&current);
    // Alt appends wherever it clicks.
    EXPECT_EQ(p.activate(UI_MOD_ALT), 0);
    current.setValues(blue, 3);
    EXPECT_EQ(p.activate(UI_MOD_ALT), 0);
    EXPECT_EQ(p.getEntryCount(), 2);
    EXPECT_TRUE(p.isModified());
    // A plain click recalls the entry.
    p.getModel().select(0, 0);
    EXPECT_EQ(p.activate(0), 0);
    float c[3];
    current.getValues(c, 3);
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_EQ(c[2], 0.0f);
    // Shift on a cell past the count selects nothing and stores nothing.
    current.setValues(blue, 3);
    p.getModel().select(5, 0);
    EXPECT_EQ(p.getModel().selectedRow, -1);
    EXPECT_EQ(p.activate(UI_MOD_SHIFT), -1);
    EXPECT_EQ(p.getEntryCount(), 2);
    EXPECT_EQ(p.getEntry(0)[2], 0.0f);
    // Shift on an entry stores the current colour there.
    p.getModel().select(0, 0);
    p.activate(UI_MOD_SHIFT);
    EXPECT_EQ(p.getEntry(0)[2], 1.0f);
    p.setValue(nullptr);
}
