/*
 * Checks UT_Color from text to arithmetic: hex, decimal and named colours, conversions between
 * RGB, HSV and HSL, operators, and loading from streams. Name lookups read "Kelvo.ini" through a
 * resource source shared by the whole process, so a test that replaces the source has to put the
 * usual one back. The conversion functions share state too: they remember the last hue and give it
 * to greys, which have none of their own. Tests of that memory therefore depend on the order of
 * their calls.
 */
#include "util/UT_Color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/KvTestSupport.h"
#include "io/VFS_Install.h"
#include "util/UT_Env.h"
#include "util/UT_Resource.h"

namespace {

// The default tolerance is far below one step of an 8-bit channel, 1/255 or about 0.0039, so a
// channel that is off by one is still caught.
void expectRGB(const UT_Color &c, float r, float g, float b, float eps = 1e-4f)
{
    float x, y, z;
    c.getRGB(&x, &y, &z);
    EXPECT_NEAR(x, r, eps);
    EXPECT_NEAR(y, g, eps);
    EXPECT_NEAR(z, b, eps);
}

// Looks names up in the project's shipped colour table.
class UT_ColorNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Points the lookup at the configuration directory of the source tree, where the shipped
        // Kelvo.ini lies.
        UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data/config").c_str());
        VFSinstall(); // resource files come through the archive layer
    }
    // Only the variable is withdrawn, so that later tests do not inherit the path; the installed
    // resource source stays.
    void TearDown() override { UTunsetEnv("KELVO_PATH"); }
};

} // namespace

TEST(UT_ColorTest, HexAndDecimalTexts)
{
    // Hex texts hold two digits per channel and decimal texts three: 80 in hex is 128, and 128/255
    // is 0.50196. Reading ends at the first channel that fails, so the valid 80 after "zz" counts
    // for nothing.
    struct Case {
        const char *text;
        float r, g, b;
    } cases[] = {
        {"#FF8000", 1.0f, 0.50196f, 0.0f},
        {"#ff8000", 1.0f, 0.50196f, 0.0f},
        {"%255128000", 1.0f, 0.50196f, 0.0f},
        {"#FF", 1.0f, 0.0f, 0.0f},      // missing channels are 0
        {"#zz8000", 0.0f, 0.0f, 0.0f},  // nothing parsed
        {"%", 0.0f, 0.0f, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The colour starts as a visible HSV one, so a call that left it alone would show: even a
        // text that cannot be read must give RGB black.
        UT_Color col(UT_Color::HSV, 10, 1, 1);
        col.setColorByName(c.text);
        EXPECT_EQ(col.getSpace(), UT_Color::RGB);
        expectRGB(col, c.r, c.g, c.b);
    }
    UT_Color col(UT_Color::HSV, 10, 1, 1);
    col.setColorByName(nullptr);
    EXPECT_EQ(col.getSpace(), UT_Color::RGB);
    expectRGB(col, 0, 0, 0);
}

TEST_F(UT_ColorNamesTest, ShippedTableSpellings)
{
    // Values are the table's bytes, divided by 255 below. Case matters: "ghostwhite" and
    // "GhostWhite" are both found, "GHOSTWHITE" is not. A row of zeros stands for a name that is
    // not found, since such a lookup gives black.
    struct Case {
        const char *name;
        float r, g, b;
    } cases[] = {
        {"snow", 255, 250, 250},       {"ghostwhite", 248, 248, 255},
        {"GhostWhite", 248, 248, 255}, {"GHOSTWHITE", 0, 0, 0},
        {"grey50", 127, 127, 127},     {"gray100", 255, 255, 255},
        {"Crimson", 220, 20, 60},      {"inputblue", 60, 60, 160},
        {"nosuchcolour", 0, 0, 0},     {"", 0, 0, 0},
        // The database's SGI additions, in both spellings.
        {"sgiverydarkgray", 40, 40, 40}, {"SGIVeryDarkGray", 40, 40, 40},
        {"sgigrey100", 255, 255, 255},  {"SGISalmon", 198, 113, 113},
        {"sgibeet", 142, 56, 142},      {"SGIVERYDARKGRAY", 0, 0, 0},
        {"DebianRed", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UT_Color col;
        col.setColorByName(c.name);
        expectRGB(col, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f);
    }
}

// The shipped table as stored: 898 lines of "name r g b " with the X11
// database first, its SGI additions on lines 753-894 and four colours of
// our own at the end.
TEST(UT_ColorTest, ShippedTableLayout)
{
    // The file is read directly, without UT_Color, so this test checks the data apart from the
    // lookup.
    std::ifstream in(kvtest::sourceDir() + "/data/config/Kelvo.ini");
    ASSERT_TRUE(in.good());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 898u);
    EXPECT_EQ(lines[0], "snow 255 250 250 ");
    EXPECT_EQ(lines[751], "LightGreen 144 238 144 ");
    EXPECT_EQ(lines[752], "sgigray0 0 0 0 ");
    EXPECT_EQ(lines[893], "SGIBrightGrey 197 193 170 ");
    EXPECT_EQ(lines[894], "Indigo 75 0 130 ");
    EXPECT_EQ(lines[897], "inputblue 60 60 160 ");
    for (size_t i = 0; i < lines.size(); i++) {
        SCOPED_TRACE(lines[i]);
        char name[64];
        int r = -1, g = -1, b = -1;
        // The width of 63 leaves room for the NUL in name, and the starting values of -1 lie
        // outside the accepted range.
        ASSERT_EQ(std::sscanf(lines[i].c_str(), " %63s %d %d %d ", name, &r, &g, &b), 4);
        EXPECT_TRUE(r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255);
        EXPECT_EQ(lines[i].back(), ' ');
        // Both sides are truth values that must agree: a name starts with "sgi" or "SGI" exactly
        // when its line is among the additions. A name without the prefix inside the block fails
        // as much as one with it outside.
        EXPECT_EQ(std::string(name).rfind("sgi", 0) == 0 ||
                      std::string(name).rfind("SGI", 0) == 0,
                  i >= 752 && i < 894);
    }
}

// Several colours looked up in one pass over the table get what each
// would get on its own: names found in any order, a repeated name, texts
// that are not names, and names the table lacks.
TEST_F(UT_ColorNamesTest, OnePassLookupAgreesWithSingleLookups)
{
    const char *names[] = {"inputblue", "#FF8000", nullptr, "nosuchcolour",
                           "snow",      "Crimson", "snow",  "",
                           "%000255000", "gray100"};
    const float want[][3] = {{60, 60, 160}, {255, 128, 0},  {0, 0, 0},
                             {0, 0, 0},     {255, 250, 250}, {220, 20, 60},
                             {255, 250, 250}, {0, 0, 0},    {0, 255, 0},
                             {255, 255, 255}};
    const int n = int(sizeof(names) / sizeof(names[0]));
    // Every entry starts as HSV, so one that the pass skipped, such as the null name, would keep
    // that space and fail below.
    std::vector<UT_Color> colors(size_t(n), UT_Color(UT_Color::HSV, 10, 1, 1));
    UT_Color::setColorsByName(colors.data(), names, n);
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(names[i] ? names[i] : "(null)");
        EXPECT_EQ(colors[size_t(i)].getSpace(), UT_Color::RGB);
        expectRGB(colors[size_t(i)], want[i][0] / 255.0f, want[i][1] / 255.0f,
                  want[i][2] / 255.0f);
    }
}

TEST(UT_ColorTest, TableFirstLineWinsAndBadLinesAreSkipped)
{
    // Three lines must be passed over before the first whole "red" line: one without numbers, one
    // with only two channels and one whose name has 300 characters. The last line must not replace
    // the match.
    std::istringstream table(std::string("bad line\n"
                                         "red 1 2\n") +
                             std::string(300, 'x') + " 1 2 3\n"
                             "red 255 0 0 \n"
                             "red 0 255 0\n");
    float rgb[3] = {-1, -1, -1};
    ASSERT_EQ(UT_Color::findColorInTable(table, "red", rgb), 1);
    // Table bytes are scaled by 1/255 written as a rounded constant, so 255 comes out as 1 within
    // float precision.
    EXPECT_FLOAT_EQ(rgb[0], 255 * 0.003921569f);
    EXPECT_FLOAT_EQ(rgb[1], 0.0f);

    std::istringstream again("red 255 0 0\n");
    // The lookup compares case exactly and reports a miss as 0.
    EXPECT_EQ(UT_Color::findColorInTable(again, "Red", rgb), 0);

    // The name is the line's first word, whatever white space surrounds
    // it; a longer word that starts with the name is another name.
    struct Case {
        const char *line, *name;
        int found;
        float red;
    } cases[] = {
        {"\t  red\t7 0 0\n", "red", 1, 7},
        {"redder 9 0 0\nred 8 0 0\n", "red", 1, 8},
        {"re 9 0 0\n", "red", 0, -1},
        {"red\n", "red", 0, -1},
        {"   \n1 2 3\n", "", 0, -1},
        {"red 1 2 x\nred 3 2 1\n", "red", 1, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        std::istringstream in(c.line);
        float got[3] = {-1, -1, -1};
        EXPECT_EQ(UT_Color::findColorInTable(in, c.name, got), c.found);
        // A miss must leave the output array as it was, which is why -1 is expected there.
        EXPECT_FLOAT_EQ(got[0], c.found ? c.red * 0.003921569f : -1.0f);
    }
}

namespace {

// A resource source that counts opens and closes and serves a small table,
// or nothing at all.
struct CountingTable {
    // These are static because open and close are handed over as plain functions with no object.
    // The test resets them before each case.
    static int opens, closes;
    static bool present;
    static std::string lastName;
    static std::istream *open(const char *name, void *&token)
    {
        opens++;
        lastName = name;
        // A missing table is counted as an open but yields no stream, so no close is expected for
        // it.
        if (!present)
            return nullptr;
        // The second "teal" line would turn the result red if a lookup ran on past its first
        // match. The stream doubles as its own token, which lets close check that the two come
        // back together.
        auto *is = new std::istringstream("teal 0 128 128\nteal 255 0 0\n");
        token = is;
        return is;
    }
    static void close(std::istream *stream, void *token)
    {
        closes++;
        EXPECT_EQ(static_cast<void *>(stream), token);
        // The stream was allocated by open and is freed here, so each successful open needs
        // exactly one close.
        delete stream;
    }
};
int CountingTable::opens = 0, CountingTable::closes = 0;
bool CountingTable::present = true;
std::string CountingTable::lastName;

} // namespace

// Every name lookup opens the table "Kelvo.ini" afresh and closes it again;
// hex and decimal texts never open it. Without a table the message goes to
// the error stream and the colour is black.
TEST(UT_ColorTest, EveryNameLookupOpensAndClosesTheTable)
{
    UTsetResourceSource(CountingTable::open, CountingTable::close);
    struct Case {
        const char *text;
        bool present;
        // Counts are for one lookup; the loop makes two and expects double.
        int opens, closes;
        float r, g, b;
        const char *error;
    } cases[] = {
        {"teal", true, 1, 1, 0, 128, 128, ""},
        {"nosuch", true, 1, 1, 0, 0, 0, ""},
        {"#102030", true, 0, 0, 16, 32, 48, ""},
        {"teal", false, 1, 0, 0, 0, 0, "Unable to load color table! \n\r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        CountingTable::opens = CountingTable::closes = 0;
        CountingTable::present = c.present;
        CountingTable::lastName.clear();
        UT_Color col(UT_Color::HSV, 10, 1, 1);
        testing::internal::CaptureStderr();
        col.setColorByName(c.text);
        // The second call proves that nothing is kept between lookups: the table is opened again,
        // and the message for a missing one is printed again.
        col.setColorByName(c.text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string(c.error) + c.error);
        EXPECT_EQ(CountingTable::opens, 2 * c.opens);
        EXPECT_EQ(CountingTable::closes, 2 * c.closes);
        if (c.opens) {
            EXPECT_EQ(CountingTable::lastName, "Kelvo.ini");
        }
        EXPECT_EQ(col.getSpace(), UT_Color::RGB);
        expectRGB(col, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f);
    }
    // Puts the usual resource source back; otherwise later name lookups in this process would read
    // the counting table.
    VFSinstall();
}

// Compares the conversions with Python's colorsys over a grid of colours.
// Greys are left out: they keep the previous hue here.
TEST(UT_ColorTest, ConversionsAgreeWithColorsys)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    std::string out;
    // The script scales hues from 0..1 to degrees and prints saturation before lightness, the
    // reverse of colorsys's own HLS order, to match the order of the functions tested.
    const char *script =
        "/usr/bin/python3 -c \"import colorsys\n"
        "v=[0,0.25,0.5,0.8,1]\n"
        "for r in v:\n"
        " for g in v:\n"
        "  for b in v:\n"
        "   if r==g==b: continue\n"
        "   h,s,vv=colorsys.rgb_to_hsv(r,g,b); hh,l,ss=colorsys.rgb_to_hls(r,g,b)\n"
        "   print(r,g,b,h*360,s,vv,hh*360,ss,l)\"";
    ASSERT_EQ(kvtest::runCommand(script, &out), 0);
    std::istringstream lines(out);
    int n = 0;
    float r, g, b, h, s, v, hl, sl, l;
    while (lines >> r >> g >> b >> h >> s >> v >> hl >> sl >> l) {
        SCOPED_TRACE(::testing::Message() << r << " " << g << " " << b);
        float x, y, z;
        UTrgbToHsv(r, g, b, &x, &y, &z);
        // Hue gets the widest tolerance because it runs to 360, while the other values stay within
        // 0 to 1.
        EXPECT_NEAR(x, h, 1e-3);
        EXPECT_NEAR(y, s, 1e-5);
        EXPECT_NEAR(z, v, 1e-6);
        float back[3];
        // Converting straight back must return the original colour, which tests both directions
        // against each other.
        UThsvToRgb(x, y, z, &back[0], &back[1], &back[2]);
        EXPECT_NEAR(back[0], r, 1e-5);
        EXPECT_NEAR(back[1], g, 1e-5);
        EXPECT_NEAR(back[2], b, 1e-5);

        UTrgbToHsl(r, g, b, &x, &y, &z);
        EXPECT_NEAR(x, hl, 1e-3);
        EXPECT_NEAR(y, sl, 1e-5);
        EXPECT_NEAR(z, l, 1e-6);
        UThslToRgb(x, y, z, &back[0], &back[1], &back[2]);
        EXPECT_NEAR(back[0], r, 1e-5);
        EXPECT_NEAR(back[1], g, 1e-5);
        EXPECT_NEAR(back[2], b, 1e-5);
        n++;
    }
    // Five levels for three channels make 125 colours, less 5 greys. The count also catches output
    // that was empty or broke off early, since the loop simply ends there.
    EXPECT_EQ(n, 120);
}

TEST(UT_ColorTest, GreysKeepTheLastHue)
{
    float h, s, v;
    UTrgbToHsv(0, 1, 0, &h, &s, &v);
    EXPECT_FLOAT_EQ(h, 120.0f);
    // Grey has no hue, so the 120 of the green just converted is reported again.
    UTrgbToHsv(0.5f, 0.5f, 0.5f, &h, &s, &v);
    EXPECT_FLOAT_EQ(h, 120.0f);
    EXPECT_FLOAT_EQ(s, 0.0f);
    EXPECT_FLOAT_EQ(v, 0.5f);

    UTrgbToHsl(1, 0, 1, &h, &s, &v);
    EXPECT_FLOAT_EQ(h, 300.0f);
    UTrgbToHsl(0.2f, 0.2f, 0.2f, &h, &s, &v);
    EXPECT_FLOAT_EQ(h, 300.0f);
    // Grey HSV to RGB records the hue it was given.
    float r, g, b;
    UThsvToRgb(42.0f, 0.0f, 0.3f, &r, &g, &b);
    EXPECT_FLOAT_EQ(r, 0.3f);
    // The hue 42 was recorded by an HSV function and is read back by an HSL one, so both families
    // share one memory.
    UTrgbToHsl(0.4f, 0.4f, 0.4f, &h, &s, &v);
    EXPECT_FLOAT_EQ(h, 42.0f);
}

TEST(UT_ColorTest, HsvHueWraps)
{
    float r, g, b, r2, g2, b2;
    // A full turn is the same as hue 0, pure red.
    UThsvToRgb(360.0f, 1, 1, &r, &g, &b);
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_FLOAT_EQ(g, 0.0f);
    EXPECT_FLOAT_EQ(b, 0.0f);
    UThsvToRgb(-30.0f, 1, 1, &r, &g, &b);
    UThsvToRgb(330.0f, 1, 1, &r2, &g2, &b2);
    EXPECT_FLOAT_EQ(r, r2);
    EXPECT_FLOAT_EQ(g, g2);
    EXPECT_FLOAT_EQ(b, b2);
    // Hues of several turns wrap all the way; a NaN hue gives grey. The
    // outputs are always set: after a single wrap such hues would reach no
    // sector and leave the outputs as they were, unset (or, converting in
    // place, the HSV values taken for RGB).
    UThsvToRgb(800.0f, 1, 1, &r, &g, &b);
    // 800 less two turns of 360 is 80.
    UThsvToRgb(80.0f, 1, 1, &r2, &g2, &b2);
    EXPECT_FLOAT_EQ(r, r2);
    EXPECT_FLOAT_EQ(g, g2);
    EXPECT_FLOAT_EQ(b, b2);
    // -1000 plus three turns is 80 as well.
    UThsvToRgb(-1000.0f, 1, 1, &r, &g, &b);
    UThsvToRgb(80.0f, 1, 1, &r2, &g2, &b2);
    EXPECT_NEAR(r, r2, 1e-5);
    EXPECT_NEAR(g, g2, 1e-5);
    EXPECT_NEAR(b, b2, 1e-5);
    // Each channel becomes the value 0.5, although the saturation passed is 1.
    UThsvToRgb(std::nanf(""), 1, 0.5f, &r, &g, &b);
    EXPECT_EQ(r, 0.5f);
    EXPECT_EQ(g, 0.5f);
    EXPECT_EQ(b, 0.5f);

    float v[3] = {0, 1, 1};
    // The second argument is the number of floats, and fewer than three cannot hold a colour.
    UThsvToRgbArray(v, 2); // too short: unchanged
    EXPECT_EQ(v[0], 0.0f);
    UThsvToRgbArray(v, 3);
    EXPECT_FLOAT_EQ(v[0], 1.0f);
    EXPECT_FLOAT_EQ(v[1], 0.0f);
    UTrgbToHsvArray(v, 3);
    EXPECT_FLOAT_EQ(v[0], 0.0f);
    EXPECT_FLOAT_EQ(v[1], 1.0f);
}

TEST(UT_ColorTest, SpacesAndArithmetic)
{
    // The largest channel is 1 and the smallest 0.5, so lightness is 0.75 and saturation 0.5 / (2
    // - 1.5) = 1, with red on top giving hue 0.
    UT_Color c(UT_Color::RGB, 1, 0.5f, 0.5f);
    c.toHSL();
    EXPECT_EQ(c.getSpace(), UT_Color::HSL);
    EXPECT_NEAR(c.getValue(0), 0.0f, 1e-5);
    EXPECT_NEAR(c.getValue(1), 1.0f, 1e-5);
    EXPECT_NEAR(c.getValue(2), 0.75f, 1e-5);
    c.setSpace(UT_Color::HSV);
    c.setSpace(7); // ignored
    EXPECT_EQ(c.getSpace(), UT_Color::HSV);
    c.toRGB();
    expectRGB(c, 1, 0.5f, 0.5f);

    // A bad tag is relabelled, not converted.
    UT_Color odd(9, 0.1f, 0.2f, 0.3f);
    odd.toHSV();
    EXPECT_EQ(odd.getSpace(), UT_Color::HSV);
    EXPECT_FLOAT_EQ(odd.getValue(0), 0.1f);

    // HSL plus RGB adds the RGB colour's HSL values.
    UT_Color hsl(UT_Color::HSL, 10, 0.1f, 0.1f);
    // The right side becomes (0, 1, 0.75) in HSL before adding. The saturation of 1.1 shows that
    // sums are not clamped.
    hsl += UT_Color(UT_Color::RGB, 1, 0.5f, 0.5f);
    EXPECT_NEAR(hsl.getValue(0), 10.0f, 1e-4);
    EXPECT_NEAR(hsl.getValue(1), 1.1f, 1e-5);
    EXPECT_NEAR(hsl.getValue(2), 0.85f, 1e-5);

    UT_Color rgb(UT_RED);
    rgb -= UT_Color(UT_Color::RGB, 0.5f, 0, 0);
    expectRGB(rgb, 0.5f, 0, 0);

    UT_Color hsv(UT_Color::HSV, 100, 0.5f, 0.5f);
    // Multiplying leaves the hue at 100 and doubles the value to 1. Division below does reach the
    // hue, taking 100 to 50, and a divisor of 0 changes nothing.
    hsv *= 2.0f;
    EXPECT_FLOAT_EQ(hsv.getValue(0), 100.0f);
    EXPECT_FLOAT_EQ(hsv.getValue(2), 1.0f);
    hsv /= 2.0f;
    EXPECT_FLOAT_EQ(hsv.getValue(0), 50.0f);
    hsv /= 0.0f;
    EXPECT_FLOAT_EQ(hsv.getValue(0), 50.0f);
    rgb = UT_GREY5;
    rgb += 0.25f;
    expectRGB(rgb, 0.75f, 0.75f, 0.75f);

    // Clamping treats the channels differently: hue wraps, so -30 becomes 330, while saturation
    // and value are cut to the range 0 to 1.
    UT_Color clamped(UT_Color::HSV, -30, 1.5f, -1);
    clamped.clamp();
    EXPECT_FLOAT_EQ(clamped.getValue(0), 330.0f);
    EXPECT_FLOAT_EQ(clamped.getValue(1), 1.0f);
    EXPECT_FLOAT_EQ(clamped.getValue(2), 0.0f);

    UT_Color wrapped(UT_Color::HSV, 400, 1, 1);
    float h, s, v;
    // Reading also wraps the hue, 400 to 40, without a clamp first.
    wrapped.getHSV(&h, &s, &v);
    EXPECT_FLOAT_EQ(h, 40.0f);

    UT_Color mix(UT_BLACK);
    // The target is red given in HSV; it is mixed as RGB, so a quarter of the way from black is
    // (0.25, 0, 0).
    mix.lerp(UT_Color(UT_Color::HSV, 0, 1, 1), 0.25f);
    expectRGB(mix, 0.25f, 0, 0);

    // Equality allows a small difference: 0.001 in a channel passes and 0.01 does not. Colours in
    // different spaces are compared by the colour they stand for, as the HSV red shows.
    EXPECT_TRUE(UT_Color(UT_Color::RGB, 0.5f, 0.5f, 0.5f) ==
                UT_Color(UT_Color::RGB, 0.501f, 0.5f, 0.5f));
    EXPECT_FALSE(UT_Color(UT_Color::RGB, 0.5f, 0.5f, 0.5f) ==
                 UT_Color(UT_Color::RGB, 0.51f, 0.5f, 0.5f));
    EXPECT_TRUE(UT_RED == UT_Color(UT_Color::HSV, 0, 1, 1));
}

TEST(UT_ColorTest, LoadTextAndBinary)
{
    // The text form is the class word, a space name and three numbers, parted by any white space.
    // Numbers are not checked for range, as HSL 1 2 3 loads.
    struct Case {
        const char *text;
        int result;
        int space;
    } cases[] = {
        {"UT_Color HSV 120 1 1\n", 0, UT_Color::HSV},
        {"  UT_Color\nRGB 0.5 0.25 1 \n", 0, UT_Color::RGB},
        {"UT_Color HSL 1 2 3\n", 0, UT_Color::HSL},
        {"UT_Color HSV 120 1 1", -1, -1}, // ends inside the last number
        {"UT_Color CMY 1 2 3\n", -1, -1},
        {"UT_Colour RGB 1 2 3\n", -1, -1},
        {"UT_Color RGB 1 x 3\n", -1, -1},
        {"", -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The 9s mark the old contents: a load that fails must not overwrite them, even when it
        // breaks off in the middle of the numbers.
        UT_Color col(UT_Color::RGB, 9, 9, 9);
        std::istringstream is(c.text);
        EXPECT_EQ(col.load(is, 0), c.result);
        if (c.result == 0)
            EXPECT_EQ(col.getSpace(), c.space);
        else
            EXPECT_FLOAT_EQ(col.getValue(0), 9.0f);
    }

    // The binary form is 24 bytes: the eight letters without a NUL, then the space as a 32-bit
    // integer and three 32-bit floats, all with the high byte first.
    const unsigned char good[] = {'U', 'T', '_', 'C', 'o', 'l', 'o', 'r',
                                  0, 0, 0, 1,                // HSV
                                  0x43, 0x70, 0, 0,          // 240
                                  0x3f, 0x80, 0, 0,          // 1
                                  0x3f, 0, 0, 0};            // 0.5
    std::string bytes(reinterpret_cast<const char *>(good), sizeof(good));
    UT_Color col;
    std::istringstream is(bytes);
    ASSERT_EQ(col.load(is, 1), 0);
    EXPECT_EQ(col.getSpace(), UT_Color::HSV);
    EXPECT_FLOAT_EQ(col.getValue(0), 240.0f);
    EXPECT_FLOAT_EQ(col.getValue(2), 0.5f);

    // Every shorter length, from 0 to 23 bytes, must be refused, wherever the cut falls.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        std::istringstream part(bytes.substr(0, cut));
        EXPECT_EQ(col.load(part, 1), -1) << cut;
    }
    // A tag outside the three spaces loads as it was stored; converting
    // such a colour relabels it and keeps its values.
    std::string oddSpace = bytes;
    // Bytes 8 to 11 hold the space, so byte 11 is its lowest and the stored tag becomes 5.
    oddSpace[11] = 5;
    std::istringstream bs(oddSpace);
    ASSERT_EQ(col.load(bs, 1), 0);
    EXPECT_EQ(col.getSpace(), 5);
    EXPECT_FLOAT_EQ(col.getValue(0), 240.0f);
    col.toRGB();
    EXPECT_EQ(col.getSpace(), UT_Color::RGB);
    EXPECT_FLOAT_EQ(col.getValue(0), 240.0f);
    EXPECT_STREQ(col.className(), "UT_Color");
}

TEST(UT_ColorTest, Constants)
{
    // The digit in a grey's name counts tenths: UT_GREY3 is 0.3, just as UT_GREY5 served as 0.5 in
    // the arithmetic above.
    expectRGB(UT_MAGENTA, 1, 0, 1);
    expectRGB(UT_GREY3, 0.3f, 0.3f, 0.3f);
    expectRGB(UT_WHITE, 1, 1, 1);
    EXPECT_EQ(UT_GREY9.getSpace(), UT_Color::RGB);
}
