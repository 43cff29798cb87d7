#include "si/SI_MemoryButtons.h"

#include "si/SI_Button.h"
#include "si/SI_MemoryPages.h"
#include "si/SI_MenuButton.h"
#include "si/SI_TextChoice.h"
#include "render/RE_OGLFont.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Look.h"
#include "ui/UI_MenuButton.h"
#include "ui/UI_Switcher.h"
#include "tests/si/SI_MemoryTestCollection.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Env.h"
#include "tests/ui/UI_DisplayFixture.h"

#include <gtest/gtest.h>

namespace {

// A memory strip in a window of the project's X server, clicked through
// XTest: its buttons store, recall and swap through the collection.
class SI_MemoryDisplayTest : public UI_DisplayFixture
{
protected:
    void clickOn(UI_Feel *f)
    {
        int x = 0, y = 0;
        for (UI_Feel *p = f; p && p != win.get(); p = p->getParentFeel())
        {
            x += p->getX();
            y += p->getY();
        }
        int ox = 0, oy = 0;
        SYStranslatePoint(d, win->getNativeWindow(), 0, 0, 0, &ox, &oy);
        const int px = x + f->getWidth() / 2;
        const int py = win->getHeight() - (y + f->getHeight() / 2);
        ASSERT_TRUE(SYSfakeMotion(d, ox + px, oy + py));
        pump(60);
        SYSfakeButton(d, 1, 1);
        pump(80);
        SYSfakeButton(d, 1, 0);
        pump(150);
    }
};

} // namespace

TEST_F(SI_MemoryDisplayTest, ClicksStoreRecallAndSwap)
{
    const float ppu = float(UIpixelsPerUnit(render.get()));
    // The program's own font files, so that the page menu is measured in
    // real glyphs.
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
    TextOwner owner;
    TextCollection views;
    win.reset(new NT_Window("memories"));
    win->setPosition(50 / ppu, 50 / ppu);
    win->setSize(500 / ppu, 60 / ppu);
    // As in a viewer: the strip is the page of a tool in the memory list.
    SI_MemoryButtons strip(0, 1, 0, 0, 9, 10);
    strip.attach(&views, &owner);
    SI_MemoryPages pages;
    pages.setPosition(10 / ppu, 10 / ppu);
    pages.addPage("view", &strip);
    win->appendChild(&pages);
    win->doOpen();
    ASSERT_NE(win->getNativeWindow(), 0u);
    pump(200);
    ASSERT_TRUE(strip.hasParts());
    ASSERT_GT(strip.getSlotButton(2)->getWidth(), 0);
    // Every label and the name field in the strip's narrow font.
    for (RE_OGLFont *f : {strip.getSlotButton(2)->currentPicture()->getFont(),
                          strip.getStoreButton()->currentPicture()->getFont(),
                          strip.getPreviousButton()->currentPicture()->getFont(),
                          strip.getNameMenu()->getLook()->getFont(),
                          strip.getNameField()->getFont(render.get())})
    {
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->getFace(), "Helvetica-Narrow");
        EXPECT_EQ(f->getPoints(), 12.0f);
    }
    // The page menu comes first, sized to its font, the strip after it.
    ASSERT_GT(pages.getMenuButton()->getWidth(), 0);
    // Its face reads in 9-point Helvetica.
    RE_OGLFont *menuFont = pages.getMenuButton()->getLook()->getFont();
    ASSERT_NE(menuFont, nullptr);
    EXPECT_STREQ(menuFont->getFace(), "Helvetica");
    EXPECT_EQ(menuFont->getPoints(), 9.0f);
    // Its width is 1.7 times the pixel width of "cplane" in that font, in
    // UI units, to the nearest pixel the layout places it on.
    const int cplane = menuFont->getStringWidth("cplane");
    ASSERT_GT(cplane, 0);
    EXPECT_NEAR(pages.getMenuButton()->getUnitWidth(), 1.7f * float(cplane) / ppu,
                0.5f / ppu + 1e-5f);
    EXPECT_GE(pages.getSwitcher()->getX(), pages.getMenuButton()->getX() +
                                pages.getMenuButton()->getWidth());

    // "M", then "3": the state goes into memory 3.
    owner.state = "first";
    clickOn(strip.getStoreButton());
    EXPECT_EQ(strip.storeValue().getInt(), 1);
    clickOn(strip.getSlotButton(2));
    EXPECT_EQ(views.text("3"), "first");
    EXPECT_EQ(strip.storeValue().getInt(), 0);
    EXPECT_TRUE(strip.getSlotButton(2)->isEnabled());
    EXPECT_FALSE(strip.getSlotButton(3)->isEnabled());

    // "3" recalls, each time; "P" swaps back and forth.
    for (const char *moved : {"moved", "moved again"})
    {
        SCOPED_TRACE(moved);
        owner.state = moved;
        clickOn(strip.getSlotButton(2));
        EXPECT_EQ(owner.state, "first");
    }
    // "0" holds the state before the last recall.
    const char *const swaps[] = {"moved again", "first", "moved again"};
    for (const char *expected : swaps)
    {
        SCOPED_TRACE(expected);
        clickOn(strip.getPreviousButton());
        EXPECT_EQ(owner.state, expected);
    }
    EXPECT_EQ(views.findMemory(SI_MEMORY_SWAP), nullptr);
    win->removeChild(&pages);
    win->doClose();
    UTunsetEnv("KELVO_PATH");
}
