#include "io/VFS_Install.h"
#include "tests/support/KvTestSupport.h"
#include "ui/UI_Looks.h"
#include "util/UT_Env.h"

#include <gtest/gtest.h>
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

TEST_F(UI_LooksTest, OverlongLineReadAsSeveral)
{
    std::string text(9000, 'x');
    text += " 1 0 0\n";
    EXPECT_EQ(UI_Looks::parseMiscColors(text.data(), text.size()), 2);
}
