#include "si/SI_ColorChoosers.h"

#include "io/VFS_Install.h"
#include "tests/support/KvTestSupport.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_Value.h"
#include "util/UT_FileUtil.h"
#include "ui/UI_Look.h"
#include "sys/SYS_Env.h"
#include "si/SI_Look.h"
#include "util/UT_Env.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cstdio>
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
    // A line of n words: three channels and the name's words.
    auto wordsLine = [](int n) {
        std::string line = "4 5 6";
        for (int i = 3; i < n; i++)
            line += " w" + std::to_string(i);
        return line + "\n";
    };
    std::string name31;
    for (int i = 3; i < 31; i++)
        name31 += "w" + std::to_string(i);
    const Case cases[] = {
        {"255 0 0 red\n255 0 0 Red\n", {"red"}, {255, 0, 0}},
        {"240 248 255 alice blue\n240 248 255 AliceBlue\n", {"aliceblue"},
         {240, 248, 255}},
        {"1 2 3\n! 9 9 9 comment\n7 8 9 ok\n", {"ok"}, {7, 8, 9}},
        // Channels outside 0..255 are clamped where atoi alone would keep
        // them: the list sets a colour value of three floats 0 to 1, which
        // 300 / 255 or -5 / 255 would leave.
        {"300 -5 12abc Clamp Me\n", {"clampme"}, {255, 0, 12}},
        {"x y z bad numbers\n", {"badnumbers"}, {0, 0, 0}},
        // A line past 1023 characters is no line of the file: it is
        // skipped whole rather than read on as a second line.
        {longLine + "9 9 9 after\n", {"after"}, {9, 9, 9}},
        {"1 1 1 a\n2 2 2 b\n3 3 3 a\n", {"a", "b", "a"}, {1, 1, 1}},
        {"\t5\t6\t7\tTabbed\tName\r\n", {"tabbedname"}, {5, 6, 7}},
        // Lines split as command lines do, into at most 31 words: quotes
        // join words (the quoted space stays in the name), an escaped quote
        // is kept, and a line of more words does not split and is skipped.
        {"240 248 255 \"Alice Blue\"\n", {"alice blue"}, {240, 248, 255}},
        {"1 2 3 it\\'s\n", {"it's"}, {1, 2, 3}},
        {"1 2 '3 4' x\n", {"x"}, {1, 2, 3}},
        {"1 2 \"3 x\"\n", {}, {}},
        {wordsLine(31), {name31}, {4, 5, 6}},
        {wordsLine(32) + "7 8 9 next\n", {"next"}, {7, 8, 9}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text.substr(0, 40));
        std::vector<SI_ColorEntry> e = readText(c.text);
        ASSERT_EQ(e.size(), c.names.size());
        for (size_t i = 0; i < e.size(); i++)
            EXPECT_EQ(e[i].name, c.names[i]);
        if (e.empty())
            continue;
        EXPECT_EQ(e[0].red, c.first[0]);
        EXPECT_EQ(e[0].green, c.first[1]);
        EXPECT_EQ(e[0].blue, c.first[2]);
    }
}

TEST_F(SI_ColorChoosersTest, TheOrderOfTheList)
{
    struct Case
    {
        const char *name;
        const char *text;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        // Hue first (blue 240, green 120, red 0), greys last, lighter
        // first; a grey's digits compare as a number.
        {"hue, then greys by value",
         "255 255 255 white\n0 0 0 black\n128 128 128 grey50\n"
         "255 0 0 red\n0 0 255 blue\n0 255 0 green\n"
         "128 128 128 grey9\n250 250 252 almostwhite\n",
         {"blue", "green", "red", "white", "almostwhite", "grey9", "grey50",
          "black"}},
        // Hues 0.94 and 2.35 degrees: less than 2 apart, equal saturation
        // and value, so the names decide.
        {"hues less than 2 degrees apart",
         "255 10 0 b\n255 4 0 a\n", {"a", "b"}},
        // Hues 0 and 2.35 degrees: 2 or more apart, the higher first.
        {"hues 2 degrees apart", "255 0 0 a\n255 10 0 b\n", {"b", "a"}},
        // Saturations 1.0 and 0.992: less than 0.01 apart; values 255
        // and 254 decide.
        {"saturations less than 0.01 apart", "254 0 0 a\n255 2 2 b\n",
         {"b", "a"}},
        // Saturations below 0.05 count as hue 0 whatever their hue.
        {"nearly grey counts as hue 0", "200 200 210 a\n255 0 0 b\n",
         {"b", "a"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<SI_ColorEntry> e = readText(c.text);
        SIsortColorEntries(e);
        std::vector<std::string> names;
        for (const auto &x : e)
            names.push_back(x.name);
        EXPECT_EQ(names, c.want);
    }

    // Hues a degree apart in turn: the order is not transitive on such
    // chains, and the sort still keeps every entry once.
    std::vector<SI_ColorEntry> chain;
    for (int i = 0; i < 400; i++)
        chain.push_back({"c" + std::to_string(i), 255, float((i * 37) % 256),
                         float((i * 11) % 7)});
    std::vector<SI_ColorEntry> sorted = chain;
    SIsortColorEntries(sorted);
    ASSERT_EQ(sorted.size(), chain.size());
    std::vector<std::string> a, b;
    for (size_t i = 0; i < chain.size(); i++)
    {
        a.push_back(chain[i].name);
        b.push_back(sorted[i].name);
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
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

// The player ships no colour-name file of its own; a Debian system keeps
// the X11 colour table, in the very form the list reads, at
// /usr/share/X11/rgb.txt. Where the search path holds no "rgb.txt" that
// table is read, so that the list shows colours at all; where neither is
// there the list is empty, as a missing file leaves it.
TEST_F(SI_ColorChoosersTest, WithoutAColourFileOnThePathTheSystemTableIsRead)
{
    kvtest::ScratchDir dir;
    UTsetEnv("KELVO_PATH", dir.path().c_str());
    VFSinstall();
    EXPECT_EQ(SIfindColorNameFile(), "/usr/share/X11/rgb.txt");
    SI_ColorList list(nullptr);
    UTunsetEnv("KELVO_PATH");
    VFSinstall();
    std::string text;
    if (kvtest::readFile("/usr/share/X11/rgb.txt", text))
        EXPECT_EQ(list.getEntryCount(), int(readText(text).size()));
    else
        EXPECT_EQ(list.getEntryCount(), 0);
}

// The palette's grid at 100 pixels a unit, from its rules: columns are
// the whole cells across the width (never fewer than the minimum), a
// column the width shared by them, a row the height shared by the whole
// cells that fit.
TEST_F(SI_ColorChoosersTest, PaletteGridFromItsCellSize)
{
    SI_PaletteModel m(nullptr, nullptr);
    m.cellWidth = m.cellHeight = 0.15f;
    EXPECT_EQ(m.columnsFor(2.0f, 100), 13); // floor(200 / 15)
    EXPECT_EQ(m.columnsFor(1.0f, 100), 12); // the minimum
    EXPECT_FLOAT_EQ(m.columnWidth(2.0f, 100), 0.15f); // floor(200 / 13) px
    EXPECT_FLOAT_EQ(m.columnWidth(0, 100), 0.15f);
    EXPECT_FLOAT_EQ(m.rowHeight(0.45f, 100), 0.15f);
    EXPECT_FLOAT_EQ(m.rowHeight(0.50f, 100), 0.16f); // 50 / (50 / 15)
    EXPECT_FLOAT_EQ(m.rowHeight(0.10f, 100), 0.10f); // less than one cell

    // Before the chooser has a height (its first layout) the shared height
    // H / max(H / C, 1) with H = 0 would be 0 pixels: the chooser sizes
    // itself from its rows, so with rows of no height its first size holds
    // none of them and the palette does not get the three rows of swatches
    // it asks for (it is left with whatever fits beside its scroll bar).
    // Its rows are one cell high then, and the palette takes its rows.
    EXPECT_FLOAT_EQ(m.rowHeight(0, 100), 0.15f);
    SI_ColorPalette laid("palette.def", 0, 0.15f, 0.15f, 3, 12);
    laid.layout(nullptr);
    EXPECT_EQ(laid.getChooser().getRowHeight(), 15);
    EXPECT_EQ(laid.getChooser().getVisibleRows(), 3);
    EXPECT_GE(laid.getChooser().getUnitHeight(), 0.45f - 1e-6f);

    // A cell exists when column and row are not negative and row x columns
    // + column is below the count: 20 entries in rows of 12.
    m.count = 20;
    m.columns = 12;
    const struct { int column, row, exists; } cells[] = {
        {0, 0, 1}, {11, 0, 1}, {7, 1, 1}, {8, 1, 0}, {13, 0, 1},
        {19, 0, 1}, {20, 0, 0}, {0, 2, 0}, {-1, 1, 0}, {0, -1, 0},
        {0, 1 << 30, 0},
    };
    for (const auto &c : cells)
    {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " row " << c.row);
        EXPECT_EQ(m.cellExists(c.column, c.row), c.exists);
        m.select(c.column, c.row);
        EXPECT_EQ(m.isCellOn(c.column, c.row), c.exists);
    }
}

// The palette is a list chooser (rows beside a scroll bar) whose cells
// are the entries of a value palette: Alt-click appends the current
// colour, Shift-click stores it into the cell, a plain click makes the
// cell the current colour.
TEST_F(SI_ColorChoosersTest, PaletteIsAChooserOverAValuePalette)
{
    SI_ColorPalette p("palette.def", 0, 0.15f, 0.15f, 3, 12);
    SI_Chooser *chooser = &p;
    EXPECT_EQ(chooser->getChooser().getList(), &p.getModel());
    EXPECT_EQ(chooser->getChooser().getVisibleRows(), 3);
    ASSERT_NE(p.getPalette(), nullptr);
    const float red[3] = {1, 0, 0}, blue[3] = {0, 0, 1};
    UI_Value *current = new UI_Value(red, 3);
    p.setValue(current);
    EXPECT_EQ(p.getPalette()->getSource(), current);
    SI_PaletteModel &m = p.getModel();
    UI_Event alt, shift, plain;
    alt.state.modifiers = UI_MOD_ALT;
    shift.state.modifiers = UI_MOD_SHIFT;
    // Alt appends wherever it clicks.
    m.hover(5, 2);
    EXPECT_EQ(m.choose(5, &alt), 0);
    current->setValues(blue, 3);
    EXPECT_EQ(m.choose(0, &alt), 0);
    EXPECT_EQ(p.getEntryCount(), 2);
    EXPECT_EQ(m.getRowCount(), 1);
    EXPECT_TRUE(p.isModified());
    EXPECT_EQ(p.getEntry(0)[0], 1.0f);
    EXPECT_EQ(p.getEntry(1)[2], 1.0f);
    // The cells: the swatch for the two entries, nothing past them; the
    // swatch is handed the cell's entry to draw.
    EXPECT_EQ(m.getCellLook(0, 0), &p.getSwatch());
    EXPECT_EQ(m.getCellLook(2, 0), nullptr);
    m.getCellValue(1, 0);
    EXPECT_EQ(p.getSwatch().getValue(), p.getPalette()->entry(1));
    // A plain click on entry 0 makes it the current colour.
    m.hover(0, 0);
    EXPECT_TRUE(m.isCellOn(0, 0));
    EXPECT_EQ(m.choose(0, &plain), 0);
    EXPECT_FALSE(m.isCellOn(0, 0));
    for (int i = 0; i < 8; i++)
        queue->deliverPass();
    float c[3];
    current->getValues(c, 3);
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_EQ(c[2], 0.0f);
    // Shift on a cell past the count selects nothing and stores nothing.
    current->setValues(blue, 3);
    m.hover(5, 0);
    EXPECT_EQ(m.choose(5, &shift), -1);
    EXPECT_EQ(p.getEntryCount(), 2);
    EXPECT_EQ(p.getEntry(0)[2], 0.0f);
    // Shift on an entry stores the current colour there.
    m.hover(0, 0);
    m.choose(0, &shift);
    EXPECT_EQ(p.getEntry(0)[2], 1.0f);
    // The colour may go first: the palette forgets it.
    delete current;
    EXPECT_EQ(p.getPalette()->getSource(), nullptr);

    // Without a file name there is no palette: no cells, clicks do nothing.
    SI_ColorPalette none(nullptr, 0, 0.15f, 0.15f, 3, 12);
    EXPECT_EQ(none.getPalette(), nullptr);
    EXPECT_EQ(none.getModel().choose(0, &alt), -1);
    EXPECT_EQ(none.getModel().getRowCount(), 0);
}

// Closing writes a modified palette to its file in the palette form (the
// count, then the entries from the last down); opening reads it back. A
// dialog's palette keeps to the scratch folder.
TEST_F(SI_ColorChoosersTest, PaletteFileIsWrittenOnCloseAndReadOnOpen)
{
    const std::string name =
        "kv_palette_test_" + std::to_string(long(SYSgetProcessId())) + ".def";
    const char *scratch = UTgetTempDirectory();
    ASSERT_NE(scratch, nullptr);
    const std::string path = std::string(scratch) + "/" + name;
    const float red[3] = {1, 0, 0}, green[3] = {0, 1, 0};
    UI_Value current(red, 3);
    {
        SI_ColorPalette p(name.c_str(), 1, 0.15f, 0.15f, 3, 12);
        p.setValue(&current);
        p.doOpen();
        UI_Event alt;
        alt.state.modifiers = UI_MOD_ALT;
        p.getModel().choose(0, &alt);
        current.setValues(green, 3);
        p.getModel().choose(0, &alt);
        p.doClose();
        EXPECT_FALSE(p.isModified());
        p.setValue(nullptr);
    }
    std::string bytes;
    ASSERT_TRUE(kvtest::readFile(path, bytes));
    EXPECT_EQ(bytes.substr(0, 2), "2\n");
    SI_ColorPalette q(name.c_str(), 1, 0.15f, 0.15f, 3, 12);
    q.doOpen();
    ASSERT_EQ(q.getEntryCount(), 2);
    EXPECT_EQ(q.getEntry(0), (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(q.getEntry(1), (std::array<float, 3>{0, 1, 0}));
    EXPECT_EQ(q.getModel().getRowCount(), 1);
    q.doClose();
    std::remove(path.c_str());
}

// The colour list is a list chooser of two columns, a 0.4 unit swatch and
// a 1.5 unit name in the list-entry look, rows 0.23 high; only the name
// shows the selection; choosing a row sets the colour.
TEST_F(SI_ColorChoosersTest, ColourListIsAChooserOfSwatchesAndNames)
{
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("rgb.txt"),
                                  "255 0 0 red\n0 0 255 blue\n128 128 128 grey\n"));
    UTsetEnv("KELVO_PATH", dir.path().c_str());
    VFSinstall();
    SI_ColorList list(nullptr);
    UTunsetEnv("KELVO_PATH");
    SI_Chooser *chooser = &list;
    SI_ColorListModel &m = list.getModel();
    EXPECT_EQ(chooser->getChooser().getList(), &m);
    EXPECT_EQ(chooser->getChooser().getVisibleRows(), 10);
    ASSERT_EQ(m.getRowCount(), 3);
    // Higher hue first, greys last.
    EXPECT_EQ(list.getEntry(0).name, "blue");
    EXPECT_EQ(list.getEntry(1).name, "red");
    EXPECT_EQ(list.getEntry(2).name, "grey");
    EXPECT_EQ(m.getColumnCount(5), 2);
    EXPECT_FLOAT_EQ(m.getColumnWidth(0, 5), 0.4f);
    EXPECT_FLOAT_EQ(m.getColumnWidth(1, 5), 1.5f);
    EXPECT_FLOAT_EQ(m.getRowHeight(0, 5), 0.23f);
    EXPECT_EQ(m.getCellLook(1, 1), SIgetLook(24, nullptr));
    auto *swatch = dynamic_cast<UI_Rectangle *>(m.getCellLook(0, 1));
    ASSERT_NE(swatch, nullptr);
    float r, g, b;
    swatch->getBackground().getRGB(&r, &g, &b);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(swatch->getBorderStyle(), 3);
    ASSERT_NE(m.getCellValue(1, 1), nullptr);
    EXPECT_STREQ(m.getCellValue(1, 1)->getString(), "red");
    EXPECT_EQ(m.getCellLook(0, 3), nullptr);

    const float none[3] = {0, 0, 0};
    UI_Value colour(none, 3);
    list.setValue(&colour);
    EXPECT_EQ(list.getValue(), nullptr);
    m.hover(1, 1);
    EXPECT_TRUE(m.isCellOn(1, 1));
    EXPECT_FALSE(m.isCellOn(0, 1));
    UI_ChangeRecorder heard;
    colour.addDependent(&heard);
    EXPECT_EQ(m.choose(1, nullptr), 1);
    for (int i = 0; i < 8; i++)
        queue->deliverPass();
    float rgb[3];
    colour.getValues(rgb, 3);
    EXPECT_EQ(rgb[0], 1.0f);
    EXPECT_EQ(rgb[2], 0.0f);
    EXPECT_EQ(heard.phases, (std::vector<int>{1}));
    colour.removeDependent(&heard);
}
