// Display options: defaults, the scene colour scheme (against the X11
// colour names its comments give), the stored form (fixtures written with
// Python's struct packing for the flag bytes), copying, comparison, hidden
// lines and display modes.
#include "gr/GR_DisplayOption.h"
#include "gr/GR_Install.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Env.h"
#include "util/UT_SymbolTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// The colours the shipped scheme gives the construction plane.
const std::map<std::string, std::vector<float>> thePlaneColours = {
    {"CplaneColor", {0.00f, 0.50f, 0.50f}},
    {"SelectedCplaneColor", {1.00f, 0.51f, 0.80f}},
    {"GridColor", {0.35f, 0.35f, 0.35f}},
    {"AxesColor", {1.00f, 0.00f, 0.00f}},
    {"HeightVectorColor", {1.00f, 0.50f, 0.50f}},
};

class GR_DisplayOptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
        UTunsetEnv("KELVO_LOD");
        GRresetState();
    }
    void TearDown() override
    {
        UTunsetEnv("KELVO_LOD");
        GRresetState();
    }
    static bool sameRGB(const UT_Color &c, float r, float g, float b)
    {
        return std::fabs(c.getValue(0) - r) < 1e-5f &&
               std::fabs(c.getValue(1) - g) < 1e-5f &&
               std::fabs(c.getValue(2) - b) < 1e-5f;
    }
    // The stored form's text up to (not including) its sections, from a
    // fresh object's colours.
    static std::string storedHead(unsigned stride = 3, unsigned count = 2)
    {
        std::ostringstream s;
        s << "GR_DisplayOption 7 1 0 " << stride << " " << count
          << " 4294967295 5 0.5 2.5\n";
        for (int i = 0; i < GR_SCENE_COLOR_COUNT; i++)
            s << "UT_Color RGB " << (i / 20.0) << " 0.25 0.75\n";
        return s.str();
    }
};

TEST_F(GR_DisplayOptionTest, DefaultsAndTheSchemeColours)
{
    GR_DisplayOption d;
    EXPECT_EQ(d.wordA & GR_A_RESTRICT, 3u);
    EXPECT_EQ(d.getDecoration(GR_A_PROFILES), 3);
    EXPECT_EQ(d.getDecoration(GR_A_POINT_NUMBERS), 0);
    EXPECT_TRUE(d.wordA & GR_A_GUIDE_ORIGIN);
    EXPECT_EQ(d.getDisplayMode(), 2);
    EXPECT_TRUE(d.wordB & GR_B_TEXTURES);
    EXPECT_TRUE(d.wordB & GR_B_SMOOTH_LINES);
    EXPECT_FALSE(d.wordB & GR_B_HIDDEN_WIRE);
    EXPECT_EQ(d.furtherFlags, 2u);
    EXPECT_EQ(d.primMask, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(d.normalScale, 0.2f);
    EXPECT_FLOAT_EQ(d.lod, 1.0f);
    EXPECT_EQ(d.cullStride, 1u);
    EXPECT_EQ(d.transparentPass, 1);
    EXPECT_EQ(d.spare, -1);
    // The whole stored words, as the default columns of the two bit tables
    // give them: word A restrict 3, profiles 3 (bits 25-26), origin and
    // view axes (bits 29, 30); word B bits 4-6, textures, transparency,
    // bit 12, shaded mode (2 at bits 15-16), hidden lines of displayed
    // geometry and of the third kind, smooth lines.
    EXPECT_EQ(d.modeThree, 0);
    EXPECT_EQ(d.wordA, 0x66000003u);
    EXPECT_EQ(d.wordB, 0x04491670u);
    EXPECT_EQ(d.pickMask, 0u);
    EXPECT_FLOAT_EQ(d.hiddenLine[0], 2.0f);
    EXPECT_FLOAT_EQ(d.hiddenLine[1], 2.0f);
    EXPECT_EQ(d.cullCount, 1u);
    EXPECT_FLOAT_EQ(d.wireWidth, 1.0f);
    EXPECT_EQ(d.group, nullptr);
    EXPECT_EQ(d.fillOnly, 0);
    EXPECT_EQ(d.viewMoving, 0);
    EXPECT_EQ(d.isAuxSelected(), 0);
    // The shipped scheme: background grey40.
    EXPECT_TRUE(sameRGB(d.color(GR_BACKGROUND), 0.4f, 0.4f, 0.4f));
    for (const auto &c : thePlaneColours) {
        SCOPED_TRACE(c.first);
        EXPECT_TRUE(sameRGB(GRgetSceneColor(c.first.c_str(), 0, 0, 0), c.second[0],
                            c.second[1], c.second[2]));
    }
    // An unknown name is added with the asked default.
    const UT_Color &odd = GRgetSceneColor("NoSuchColor", 0.1f, 0.2f, 0.3f);
    EXPECT_TRUE(sameRGB(odd, 0.1f, 0.2f, 0.3f));
    void *v = nullptr;
    EXPECT_TRUE(GRgetSceneColorTable()->findSymbol("NoSuchColor", v));
}

TEST_F(GR_DisplayOptionTest, ShippedSchemeMatchesTheX11Names)
{
    std::map<std::string, std::vector<int>> x11;
    std::ifstream rgb("/usr/share/X11/rgb.txt");
    if (!rgb)
        GTEST_SKIP() << "no rgb.txt";
    std::string line;
    while (std::getline(rgb, line)) {
        if (line.empty() || line[0] == '!')
            continue;
        std::istringstream in(line);
        int r, g, b;
        if (!(in >> r >> g >> b))
            continue;
        std::string name, word;
        while (in >> word)
            name += (name.empty() ? "" : " ") + word;
        for (char &c : name)
            c = (char)std::tolower((unsigned char)c);
        x11[name] = {r, g, b};
    }
    std::ifstream scheme(kvtest::sourceDir() + "/data/config/3DSceneColors");
    ASSERT_TRUE(scheme);
    int lines = 0;
    GRloadSceneColors();
    while (std::getline(scheme, line)) {
        std::istringstream in(line);
        std::string key, hash, name;
        float r, g, b;
        ASSERT_TRUE(in >> key >> r >> g >> b >> hash >> name) << line;
        for (char &c : name)
            c = (char)std::tolower((unsigned char)c);
        SCOPED_TRACE(key + " " + name);
        key.pop_back(); // the colon
        // The construction plane's colours are given as numbers, not
        // by name.
        auto plane = thePlaneColours.find(key);
        if (plane != thePlaneColours.end()) {
            EXPECT_FLOAT_EQ(r, plane->second[0]);
            EXPECT_FLOAT_EQ(g, plane->second[1]);
            EXPECT_FLOAT_EQ(b, plane->second[2]);
        } else {
            ASSERT_TRUE(x11.count(name));
            EXPECT_NEAR(r, x11[name][0] / 255.0, 0.005);
            EXPECT_NEAR(g, x11[name][1] / 255.0, 0.005);
            EXPECT_NEAR(b, x11[name][2] / 255.0, 0.005);
        }
        EXPECT_TRUE(sameRGB(GRgetSceneColor(key.c_str(), -1, -1, -1), r, g,
                            b));
        lines++;
    }
    EXPECT_EQ(lines, 29);
}

TEST_F(GR_DisplayOptionTest, SchemeLinesByWordCount)
{
    GRloadSceneColors(); // the shipped file first
    std::istringstream in(
        "GridColor:\t0.35 0.35 0.35\t# two words\n"
        "PointColor \"#ff0000\"\n"
        "AxesColor 0.5 0.5\n"
        "Brand 0.5 0.5\n"
        "TooMany 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 "
        "23 24 25 26 27 28 29 30 31\n"
        "Lonely\n"
        "Later 0.1 0.2 0.3\n"
        "Later: 0.4 x 0.6\n"
        "Decimal 0x1 nan 0.25e1\n"
        "Guide2Color: 0.1 0.1 0.1 \n");
    GRreadSceneColors(in);
    EXPECT_TRUE(sameRGB(GRgetSceneColor("GridColor", 0, 0, 0), 0.35f, 0.35f,
                        0.35f));
    EXPECT_TRUE(sameRGB(GRgetSceneColor("PointColor", 0, 0, 0), 1, 0, 0));
    // Three words: an existing entry stays, a new one is white.
    EXPECT_TRUE(sameRGB(GRgetSceneColor("AxesColor", 0, 0, 0), 1, 0, 0));
    EXPECT_TRUE(sameRGB(GRgetSceneColor("Brand", 0, 0, 0), 1, 1, 1));
    void *v = nullptr;
    EXPECT_FALSE(GRgetSceneColorTable()->findSymbol("TooMany", v));
    EXPECT_FALSE(GRgetSceneColorTable()->findSymbol("Lonely", v));
    EXPECT_TRUE(sameRGB(GRgetSceneColor("Later", 0, 0, 0), 0.4f, 0, 0.6f));
    // The numbers are decimal: "0x1" is its leading 0, "nan" no number.
    EXPECT_TRUE(sameRGB(GRgetSceneColor("Decimal", 0, 0, 0), 0, 0, 2.5f));
    // A line far longer than the line buffer is read in pieces, safely.
    std::istringstream longLine("Huge " + std::string(20000, '7') +
                                "\nAfter 0.2 0.2 0.2\n");
    GRreadSceneColors(longLine);
    EXPECT_TRUE(sameRGB(GRgetSceneColor("After", 0, 0, 0), 0.2f, 0.2f, 0.2f));
}

TEST_F(GR_DisplayOptionTest, MissingSchemeColourBecomesWhite)
{
    // A scheme without Guide2Color (and no file on the path).
    UTsetEnv("KELVO_PATH", "/nonexistent");
    GRloadSceneColors();
    std::istringstream in("Guide1Color: 0.5 0.5 0.5 # half\n");
    GRreadSceneColors(in);
    GR_DisplayOption d;
    EXPECT_TRUE(sameRGB(d.color(GR_GUIDE1), 0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(sameRGB(d.color(GR_GUIDE2), 1, 1, 1));
    void *v = nullptr;
    EXPECT_TRUE(GRgetSceneColorTable()->findSymbol("Guide2Color", v));
}

TEST_F(GR_DisplayOptionTest, LevelOfDetailComesFromTheEnvironmentOnce)
{
    struct Case {
        const char *value;
        float lod;
    };
    // Read as a decimal number: the hexadecimal form and the words strtod
    // also takes are no decimal text and give 0 ("0x2" is its leading 0).
    const Case cases[] = {{"0.5", 0.5f}, {"-2", 1.0f}, {nullptr, 1.0f},
                          {"text", 0.0f}, {"0x2", 0.0f}, {"nan", 0.0f},
                          {"inf", 0.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        GR_DisplayOption::resetProcessLevel();
        if (c.value)
            UTsetEnv("KELVO_LOD", c.value);
        else
            UTunsetEnv("KELVO_LOD");
        GR_DisplayOption a;
        EXPECT_FLOAT_EQ(a.lod, c.lod);
        // Read once: a later change is not seen.
        UTsetEnv("KELVO_LOD", "7");
        GR_DisplayOption b;
        EXPECT_FLOAT_EQ(b.lod, c.lod);
    }
}

TEST_F(GR_DisplayOptionTest, StoredFormRoundTripsTheFlagBytes)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // The flag record as Python packs it: three little-endian words.
    kvtest::ScratchDir dir;
    const std::string out = dir.file("flags.txt");
    ASSERT_EQ(kvtest::runCommand(
                  "/usr/bin/python3 -c \"import struct,sys; "
                  "b=struct.pack('<iII', 1, 0xDEADBEEF, 0x80402010); "
                  "open(sys.argv[1],'w').write(' '.join(str(x) for x in b))\" '" +
                  out + "'"),
              0);
    std::string bytes;
    ASSERT_TRUE(kvtest::readFile(out, bytes));
    GR_DisplayOption d;
    std::istringstream in(storedHead() + "H 3.5 4.5\nA UT_Color RGB 0.1 0.2 0.3\n"
                          "F 12 " + bytes + "\nN\n");
    ASSERT_EQ(d.load(in), 0);
    EXPECT_EQ(d.modeThree, 1);
    EXPECT_EQ(d.wordA, 0xDEADBEEFu);
    EXPECT_EQ(d.wordB, 0x80402010u);
    EXPECT_EQ(d.furtherFlags, 1u);
    EXPECT_EQ(d.cullStride, 3u);
    EXPECT_EQ(d.cullCount, 2u);
    EXPECT_EQ(d.pickMask, 5u);
    EXPECT_FLOAT_EQ(d.lod, 2.5f);
    EXPECT_FLOAT_EQ(d.hiddenLine[1], 4.5f);
    EXPECT_TRUE(sameRGB(d.color(GR_AUX_GEO), 0.1f, 0.2f, 0.3f));
    EXPECT_TRUE(sameRGB(d.color(GR_GUIDE2), 0.95f, 0.25f, 0.75f));
}

TEST_F(GR_DisplayOptionTest, BadStoredFormsFail)
{
    struct Case {
        const char *name;
        std::string text;
    };
    const std::string head = storedHead();
    const Case cases[] = {
        {"wrong first word", "GR_Display 1 2 3"},
        {"short numbers", "GR_DisplayOption 1 2 x"},
        {"a bad colour", "GR_DisplayOption 0 0 1 1 1 0 0 0.2 1 UT_Colour RGB 1 1 1"},
        {"no end tag", head},
        {"count above 128", head + "F 200 1 2 3\nN\n"},
        {"too few bytes", head + "F 12 1 2 3\n"},
        {"bad hidden-line floats", head + "H x\nN\n"},
        {"a bad group record", head + "P ???\nN\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GR_DisplayOption d;
        std::istringstream in(c.text);
        EXPECT_EQ(d.load(in), -1);
    }
    // A failed load keeps what it read before the failure: the numbers
    // before a bad one have their new values, the rest their old ones.
    {
        GR_DisplayOption d;
        std::istringstream in("GR_DisplayOption 7 1 1 5 6 x 9 0.5 2.5");
        EXPECT_EQ(d.load(in), -1);
        EXPECT_EQ(d.furtherFlags, 3u);
        EXPECT_EQ(d.cullStride, 5u);
        EXPECT_EQ(d.cullCount, 6u);
        EXPECT_EQ(d.primMask, 0xFFFFFFFFu);
        EXPECT_EQ(d.pickMask, 0u);
        EXPECT_FLOAT_EQ(d.normalScale, 0.2f);
        EXPECT_FLOAT_EQ(d.lod, 1.0f);
    }
    {
        GR_DisplayOption d;
        std::istringstream in("GR_DisplayOption 7 1 0 5 6 0 9 0.5 oops");
        EXPECT_EQ(d.load(in), -1);
        EXPECT_EQ(d.furtherFlags, 1u);
        EXPECT_EQ(d.primMask, 0u);
        EXPECT_EQ(d.pickMask, 9u);
        EXPECT_FLOAT_EQ(d.normalScale, 0.5f);
        EXPECT_FLOAT_EQ(d.lod, 1.0f);
    }
    // Unknown tags are skipped; a count of 128 is allowed.
    std::string many = head + "Z F 128";
    for (int i = 0; i < 128; i++)
        many += " 255";
    GR_DisplayOption d;
    std::istringstream in(many + " N");
    EXPECT_EQ(d.load(in), 0);
    EXPECT_EQ(d.wordB, 0xFFFFFFFFu);
}

TEST_F(GR_DisplayOptionTest, AssignmentKeepsTheAuxiliaryChoice)
{
    GR_DisplayOption a;
    a.setAuxSelected(1);
    a.color(GR_SELECTED_AUX_GEO).setValue(0.1f, 0.2f, 0.3f);
    a.wordA = 0x1234;
    a.cullStride = 9;
    GR_DisplayOption b;
    b = a;
    EXPECT_TRUE(b.isAuxSelected());
    EXPECT_TRUE(sameRGB(b.auxColor(), 0.1f, 0.2f, 0.3f));
    EXPECT_EQ(&b.auxColor(), &b.color(GR_SELECTED_AUX_GEO));
    EXPECT_EQ(b.wordA, 0x1234u);
    EXPECT_EQ(b.cullStride, 9u);
    const GR_DisplayOption &same = b;
    b = same;
    EXPECT_EQ(b.wordA, 0x1234u);
    GR_DisplayOption c(a);
    EXPECT_TRUE(c.sameDisplay(a));
}

TEST_F(GR_DisplayOptionTest, SameDisplayIgnoresGuidesAndRestrict)
{
    GR_DisplayOption a, b;
    EXPECT_TRUE(a.sameDisplay(b));
    b.wordA ^= GR_A_GUIDE_ORIGIN | 1u;
    b.wordB ^= GR_B_GRID_XY | GR_B_SAFE_AREA;
    b.transparentPass = 2;
    EXPECT_TRUE(a.sameDisplay(b));
    struct Change {
        const char *name;
        void (*apply)(GR_DisplayOption &);
    };
    const Change changes[] = {
        {"point numbers",
         [](GR_DisplayOption &d) { d.setDecoration(GR_A_POINT_NUMBERS, 1); }},
        {"textures", [](GR_DisplayOption &d) { d.wordB ^= GR_B_TEXTURES; }},
        {"display mode", [](GR_DisplayOption &d) { d.setDisplayMode(1); }},
        {"cull count", [](GR_DisplayOption &d) { d.cullCount = 4; }},
        {"wire width", [](GR_DisplayOption &d) { d.wireWidth = 2; }},
        {"lod", [](GR_DisplayOption &d) { d.lod = 0.3f; }},
        {"hidden-line value", [](GR_DisplayOption &d) { d.hiddenLine[0] = 1; }},
        {"mode three", [](GR_DisplayOption &d) { d.modeThree = 1; }},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.name);
        GR_DisplayOption x;
        c.apply(x);
        EXPECT_FALSE(a.sameDisplay(x));
    }
    // Bit by bit: word A counts from bit 2 to bit 28; word B counts bits
    // 9-13, 15-16 and 18-24; every other bit draws the same.
    const std::vector<int> countedB = {9, 10, 11, 12, 13, 15, 16, 18, 19, 20, 21, 22, 23, 24};
    for (int word = 0; word < 2; word++)
        for (int bit = 0; bit < 32; bit++) {
            SCOPED_TRACE(testing::Message() << (word ? "word B bit " : "word A bit ") << bit);
            const bool counted =
                word ? std::find(countedB.begin(), countedB.end(), bit) != countedB.end()
                     : bit >= 2 && bit <= 28;
            GR_DisplayOption x;
            (word ? x.wordB : x.wordA) ^= 1u << bit;
            EXPECT_EQ(a.sameDisplay(x), counted ? 0 : 1);
        }
}

TEST_F(GR_DisplayOptionTest, DisplayModesAndHiddenLines)
{
    GR_DisplayOption d;
    d.setDisplayMode(6);
    EXPECT_EQ(d.getDisplayMode(), 2);
    d.setDisplayMode(1);
    EXPECT_EQ(d.getDisplayMode(), 1);
    d.modeThree = 1;
    d.setDisplayMode(1);
    EXPECT_EQ(d.getDisplayMode(), 3);
    d.modeThree = 0;

    EXPECT_EQ(d.useHiddenLine(1), 0); // bit 18 clear
    d.wordB |= GR_B_HIDDEN_WIRE;
    d.setDisplayMode(1);
    EXPECT_EQ(d.useHiddenLine(1), 1);
    EXPECT_EQ(d.useHiddenLine(2), 0);
    EXPECT_EQ(d.useHiddenLine(8), 1); // the third kind, on by default
    d.wordB |= GR_B_HIDDEN_TEMPLATE;
    EXPECT_EQ(d.useHiddenLine(2), 1);
    // While the view moves in wireframe only the moving bit decides.
    d.wordB |= GR_B_MOVE_WIRE;
    d.viewMoving = 1;
    EXPECT_EQ(d.useHiddenLine(1), 0);
    EXPECT_EQ(d.useHiddenLine(5), 0);
    d.wordB |= GR_B_HIDDEN_MOVING;
    EXPECT_EQ(d.useHiddenLine(5), 1);
    EXPECT_EQ(d.useHiddenLine(4 | 8), 1);
    d.setDisplayMode(2);
    d.viewMoving = 0;
    EXPECT_EQ(d.useHiddenLine(1), 0); // shaded
}

} // namespace
