#include "io/VFS_Install.h"
#include "tests/support/KvShippedData.h"
#include "tests/support/KvTestSupport.h"
#include "tests/ui/UI_TestManager.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Object.h"
#include "util/UT_Color.h"
#include "util/UT_Env.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <string>

namespace {

class UI_LooksTest : public ::testing::Test
{
protected:
    // Colour names come from the project's shipped colour table.
    void SetUp() override
    {
        UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data/config").c_str());
        VFSinstall();
        UI_Looks::resetState();
    }
    void TearDown() override
    {
        UI_Looks::resetState();
        UTunsetEnv("KELVO_PATH");
    }
};

float red(const UT_Color &c)
{
    float r, g, b;
    c.getRGB(&r, &g, &b);
    return r;
}

} // namespace

TEST_F(UI_LooksTest, StandardColoursByIndexAndName)
{
    // Without a manager the built-in defaults apply: grey50 and black.
    EXPECT_NEAR(red(UI_Looks::getColor(UI_BACKGROUND_COLOR)), 127 / 255.0f,
                0.01f);
    EXPECT_EQ(&UI_Looks::getColor("backgroundcolor"),
              &UI_Looks::getColor(UI_BACKGROUND_COLOR));
    EXPECT_EQ(&UI_Looks::getColor("LINECOLOR"),
              &UI_Looks::getColor(UI_LINE_COLOR));
    EXPECT_EQ(red(UI_Looks::getColor("NoSuchColor")), 0.0f);
    EXPECT_EQ(red(UI_Looks::getColor(20)), 0.0f);
    EXPECT_STREQ(UI_Looks::getColorName(18), "OverrideColor");
}

// Without a resource file every standard colour is its built-in default
// colour name, row by row of the resource table.
TEST_F(UI_LooksTest, BuiltInDefaultsWhereNoResourceIsGiven)
{
    static const char *const defaults[UI_STANDARD_COLOR_COUNT] = {
        "black",  "grey50", "grey90", "grey70",  "grey50", "grey75", "grey60",
        "grey75", "grey70", "grey70", "grey60",  "grey75", "grey75", "grey40",
        "grey20", "grey30", "black",  "black",   "orange3", "grey50"};
    for (int i = 0; i < UI_STANDARD_COLOR_COUNT; i++)
    {
        SCOPED_TRACE(defaults[i]);
        UT_Color want;
        want.setColorByName(defaults[i]);
        float wr, wg, wb, r, g, b;
        want.getRGB(&wr, &wg, &wb);
        UI_Looks::getColor(i).getRGB(&r, &g, &b);
        EXPECT_EQ(r, wr);
        EXPECT_EQ(g, wg);
        EXPECT_EQ(b, wb);
    }
    // orange3 is not a grey: the table's name, not a neighbour's, is used.
    float r, g, b;
    UI_Looks::getColor(18).getRGB(&r, &g, &b);
    EXPECT_NEAR(r, 205 / 255.0f, 0.01f);
    EXPECT_NEAR(g, 133 / 255.0f, 0.01f);
    EXPECT_NEAR(b, 0.0f, 0.01f);
}

TEST_F(UI_LooksTest, MiscColorsLines)
{
    const std::string text =
        "# comment line\n"
        "Accent: #ff0000\n"
        "Accent 0.25 0.5 0.75\n"  // later line wins
        "Kept 0.1 0.2 0.3\n"
        "Kept 0.9 0.9\n"          // three words: unchanged
        "\"Quoted Name\" 0.5 0 0\n"
        "Single\n"
        "backgroundcolor 1 1 1\n"
        "Many a b c d e f g h i j k l m n o p q r s t u v w x y z 1 2 3 4 5\n";
    UI_Looks::parseMiscColors(text.data(), text.size());
    const UT_Color fb(UT_Color::RGB, 0.3f, 0.3f, 0.3f);
    EXPECT_NEAR(red(UI_Looks::getMiscColor("Accent", nullptr)), 0.25f, 1e-6);
    EXPECT_NEAR(red(UI_Looks::getMiscColor("Kept", nullptr)), 0.1f, 1e-6);
    EXPECT_NEAR(red(UI_Looks::getMiscColor("Quoted Name", nullptr)), 0.5f,
                1e-6);
    EXPECT_EQ(&UI_Looks::getMiscColor("Single", &fb), &fb);
    EXPECT_EQ(&UI_Looks::getMiscColor("Many", &fb), &fb);
    // Exact case answers the standard colour; other cases the table.
    EXPECT_EQ(&UI_Looks::getMiscColor("BackgroundColor", nullptr),
              &UI_Looks::getColor(UI_BACKGROUND_COLOR));
    EXPECT_NEAR(red(UI_Looks::getMiscColor("backgroundcolor", nullptr)), 1.0f,
                1e-6);
    EXPECT_EQ(red(UI_Looks::getMiscColor("Missing", nullptr)), 0.0f);
}

// Every "MiscColors" file of a "config" folder along the configuration
// search path is read, in the path's order: a name in two files keeps the
// later file's colour, and the path of the kind comes before the general
// one.
TEST_F(UI_LooksTest, MiscColorsFilesAlongTheSearchPath)
{
    kvtest::ScratchDir first, second, general;
    for (const kvtest::ScratchDir *d : {&first, &second, &general})
        ASSERT_EQ(kvtest::runCommand("mkdir -p '" + d->path() + "/config'"), 0);
    ASSERT_TRUE(kvtest::writeFile(first.file("config/MiscColors"),
                                  "Both: 0.1 0.1 0.1\nOnlyFirst 0.25 0 0\n"));
    ASSERT_TRUE(kvtest::writeFile(second.file("config/MiscColors"),
                                  "Both 0.5 0.5 0.5\nOnlySecond 0.75 0 0"));
    ASSERT_TRUE(kvtest::writeFile(general.file("config/MiscColors"),
                                  "General 1 0 0\n"));
    UTsetEnv("KELVO_SEARCH_PATH", general.path().c_str());
    UTsetEnv("KELVO_CFG_PATH",
             (first.path() + ";" + second.path()).c_str());
    const UT_Color fb(UT_Color::RGB, 0.3f, 0.3f, 0.3f);
    EXPECT_NEAR(red(UI_Looks::getMiscColor("Both", nullptr)), 0.5f, 1e-6);
    EXPECT_NEAR(red(UI_Looks::getMiscColor("OnlyFirst", nullptr)), 0.25f, 1e-6);
    EXPECT_NEAR(red(UI_Looks::getMiscColor("OnlySecond", nullptr)), 0.75f,
                1e-6);
    EXPECT_EQ(&UI_Looks::getMiscColor("General", &fb), &fb);

    // Without a path of the kind, the general search path.
    UI_Looks::resetState();
    UTunsetEnv("KELVO_CFG_PATH");
    EXPECT_NEAR(red(UI_Looks::getMiscColor("General", nullptr)), 1.0f, 1e-6);
    EXPECT_EQ(&UI_Looks::getMiscColor("Both", &fb), &fb);
    UTunsetEnv("KELVO_SEARCH_PATH");
}

// A line of 31 words is used, one of 32 skipped.
TEST_F(UI_LooksTest, MostWordsOfALine)
{
    std::string used = "Used 0.5 0 0", skipped = "Skipped 0.5 0 0";
    for (int i = 4; i < 31; i++)
        used += " x";
    for (int i = 4; i < 32; i++)
        skipped += " x";
    const std::string text = used + "\n" + skipped + "\n";
    UI_Looks::parseMiscColors(text.data(), text.size());
    const UT_Color fb(UT_Color::RGB, 0.3f, 0.3f, 0.3f);
    EXPECT_NEAR(red(UI_Looks::getMiscColor("Used", &fb)), 0.5f, 1e-6);
    EXPECT_EQ(&UI_Looks::getMiscColor("Skipped", &fb), &fb);
}

// The table keeps at most 4096 names: the colour files are outside text,
// and without a bound every distinct name would cost an entry for the
// program's life. Names past the bound are not kept; known names still
// take later values.
TEST_F(UI_LooksTest, TableKeepsABoundedNumberOfNames)
{
    std::string text;
    for (int i = 0; i < 4097; i++)
        text += "name" + std::to_string(i) + " 0.5 0 0\n";
    text += "name0 0.25 0 0\n";
    UI_Looks::parseMiscColors(text.data(), text.size());
    const UT_Color fb(UT_Color::RGB, 0.3f, 0.3f, 0.3f);
    EXPECT_NEAR(red(UI_Looks::getMiscColor("name4095", &fb)), 0.5f, 1e-6);
    EXPECT_EQ(&UI_Looks::getMiscColor("name4096", &fb), &fb);
    EXPECT_NEAR(red(UI_Looks::getMiscColor("name0", &fb)), 0.25f, 1e-6);
}

TEST_F(UI_LooksTest, OverlongLineReadAsSeveral)
{
    std::string text(9000, 'x');
    text += " 1 0 0\n";
    EXPECT_EQ(UI_Looks::parseMiscColors(text.data(), text.size()), 2);
}

TEST_F(UI_LooksTest, ShippedResourcesGiveTheStandardColours)
{
    // The player's resource file sets all twenty standard colours; the
    // built-in defaults serve only where a resource is missing.
    kvtest::useShippedData();
    std::unique_ptr<UI_Manager> manager = UItestManager(nullptr, nullptr);
    UI_Looks::resetState();
    // Index order; the 8-bit values are those of the colour-name table.
    static const struct {
        const char *resource, *value;
        int r, g, b;
    } shipped[20] = {
        {"ForegroundColor", "grey10", 26, 26, 26},
        {"BackgroundColor", "grey60", 153, 153, 153},
        {"PaperColor", "grey90", 229, 229, 229},
        {"ListTitleColor", "grey75", 191, 191, 191},
        {"ListEntryColor", "grey60", 153, 153, 153},
        {"ButtonColor", "grey72", 184, 184, 184},
        {"ButtonStripColor", "grey70", 179, 179, 179},
        {"MenuBarColor", "grey70", 179, 179, 179},
        {"MenuColor", "grey70", 179, 179, 179},
        {"InputColor", "grey60", 153, 153, 153},
        {"SliderColor", "grey70", 179, 179, 179},
        {"ScrollbarBGColor", "grey35", 89, 89, 89},
        {"SliderThumbColor", "grey50", 127, 127, 127},
        {"RadioColor", "grey75", 191, 191, 191},
        {"FieldUnderbarColor", "inputblue", 60, 60, 160},
        {"OffArrowColor", "black", 0, 0, 0},
        {"OnArrowColor", "grey85", 217, 217, 217},
        {"LocateArrowColor", "grey70", 179, 179, 179},
        {"OverrideColor", "skyblue", 135, 206, 235},
        {"LineColor", "grey45", 115, 115, 115}};
    for (int i = 0; i < 20; i++)
    {
        const auto &c = shipped[i];
        SCOPED_TRACE(c.resource);
        EXPECT_STREQ(UI_Looks::getColorName(i), c.resource);
        EXPECT_STREQ(manager->getResource(c.resource, "(none)"), c.value);
        for (const UT_Color *got :
             {&UI_Looks::getColor(i), &UI_Looks::getColor(c.resource)})
        {
            float r, g, b;
            got->getRGB(&r, &g, &b);
            EXPECT_NEAR(r * 255, c.r, 0.01);
            EXPECT_NEAR(g * 255, c.g, 0.01);
            EXPECT_NEAR(b * 255, c.b, 0.01);
        }
    }
    manager.reset();
    UI_Object::setGlobals(nullptr, nullptr, nullptr);
}
