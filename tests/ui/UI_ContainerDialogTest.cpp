/*
 * Parses a small dialog description holding one of each container and resizer-field kind, then
 * looks the built objects up by name in the symbol table. What the parser printed to stderr is
 * captured first, so a "plain feel" warning fails the test with its full text. The later checks go
 * past class names to what the description configured: field types, the scroll pair and the
 * stretch directions.
 */
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_FloaterInputField.h"
#include "ui/UI_Resizer.h"
#include "ui/UI_ScrollRegion.h"
#include "ui/UI_ScrollValue2D.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_WidgetFactory.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

class UI_ContainerDialogTest : public UI_GadgetFixture
{
protected:
    void TearDown() override
    {
        // Runs before the base teardown, so the factory is reset while the fixture's own objects
        // still exist.
        UIresetWidgetFactory();
        UI_GadgetFixture::TearDown();
    }
};

} // namespace

TEST_F(UI_ContainerDialogTest, EachKindBuildsItsClassWithoutAPlainFeelWarning)
{
    std::istringstream in(R"(
        holder = {
            LAYOUT(vertical)
            { SIZE(2, 1) }
            cut = SPLIT SIZE(2, 0.1);
            { SIZE(2, 1) }
            twoPanes = SPLITPARENT { LAYOUT(horizontal) { } { } }
            view = SCROLLREGION { SCROLLVALUE(sh, sv) { SIZE(1, 3) } }
            sizer = RESIZER { STRETCH(1, 0) }
            through = PASSTHROUGH { }
            fText = RESIZERFIELD string;
            fFloat = RESIZERFIELD float;
            fInt = RESIZERFIELD integer;
        }
    )");
    UI_SymbolTables app("containers");
    testing::internal::CaptureStderr();
    ASSERT_EQ(app.readUIStream(&in, "containers.ui"), 1);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("plain feel"), std::string::npos) << errors;
    // PASSTHROUGH is the one kind expected to be a bare UI_Feel; the others must report a class of
    // their own.
    const char *const kinds[][2] = {
        {"cut", "UI_Split"},          {"twoPanes", "UI_SplitParent"},
        {"view", "UI_ScrollRegion"},  {"sizer", "UI_Resizer"},
        {"through", "UI_Feel"},       {"fText", "UI_FloaterInputField"},
        {"fFloat", "UI_FloaterInputField"}, {"fInt", "UI_FloaterInputField"}};
    for (const auto &k : kinds)
    {
        SCOPED_TRACE(k[0]);
        // Null covers both a name that was never defined and an object that is no feel.
        auto *f = dynamic_cast<UI_Feel *>(app.getObjectSymbol(k[0]));
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->className(), k[1]);
    }
    // The middle button opens the ladder on numbers only.
    const struct
    {
        const char *name;
        int type;
        bool ladder;
    } fields[] = {{"fText", UI_INPUT_TEXT, false},
                  {"fFloat", UI_INPUT_FLOAT, true},
                  {"fInt", UI_INPUT_INTEGER, true}};
    for (const auto &c : fields)
    {
        SCOPED_TRACE(c.name);
        auto *f = static_cast<UI_FloaterInputField *>(
            app.getObjectSymbol(c.name));
        EXPECT_EQ(f->getFieldType(), c.type);
        EXPECT_EQ((f->fieldOptions & UI_INPUT_MIDDLE_LADDER) != 0, c.ladder);
        EXPECT_EQ(f->drawFlags & 0x1, 0u);
    }
    // The region scrolls with the pair SCROLLVALUE made.
    auto *view = static_cast<UI_ScrollRegion *>(app.getObjectSymbol("view"));
    auto *pair = dynamic_cast<UI_ScrollValue2D *>(view->getValue());
    ASSERT_NE(pair, nullptr);
    // Compares pointers: the region must share the pair's own two values, since equal numbers in
    // separate objects would not scroll together.
    EXPECT_EQ(view->getHValue(), pair->getXScroll());
    EXPECT_EQ(view->getVValue(), pair->getYScroll());
    // STRETCH(1, 0) should set the H bit and leave V clear; the mask keeps other resize bits out
    // of the comparison.
    EXPECT_EQ(static_cast<UI_Resizer *>(app.getObjectSymbol("sizer"))
                      ->getResizeBits() &
                  (UI_RESIZE_ALLOW_H | UI_RESIZE_ALLOW_V),
              uint32_t(UI_RESIZE_ALLOW_H));
    EXPECT_FALSE(UIisPlaceholderKind(UI_GADGET_SPLIT));
    EXPECT_FALSE(UIisPlaceholderKind(UI_GADGET_SCROLL_REGION));
}
