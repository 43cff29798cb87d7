// Gadget items: layout flags and sizes from a description, the label, and
// the two directions of the value: node refreshes that are skipped after
// the user's own change or while the user's change is still queued, the
// node's correction of a value, the go-live record, and an answer that
// deletes the item; the panel area feel's hit test, press and fitted
// layout.
#include "tests/panels/PanelFixture.h"

#include "input/UT_MidiBeatChange.h"
#include "input/UT_MidiBeatState.h"
#include "panels/GAD_ChannelDesc.h"
#include "panels/GAD_Item.h"
#include "panels/GAD_Project.h"
#include "ch/CH_Manager.h"
#include "ui/UI_Event.h"
#include "ui/UI_Look.h"
#include "ui/UI_Text.h"
#include "ui/UI_Value.h"
#include "util/UT_Color.h"
#include "util/UT_InUse.h"

#include <cstring>
#include <string>

using namespace paneltest;

namespace {

class GAD_ItemTest : public PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        node = make("slider", 150.8f, 40.0f, 1);
        node->values = {0.25f, 0.5f};
        node->names = {"low", "high"};
        node->getGadgetInfo(&desc, 0);
    }
    // An item bound to channel 1 of the node through a value it owns.
    std::unique_ptr<GAD_Item> bound()
    {
        std::unique_ptr<GAD_Item> item(new GAD_Item);
        item->build(&desc, &feel, node, new UI_Value(0.0f), 1, nullptr);
        return item;
    }
    // The user moves the gadget: the value changes and its announcement
    // reaches the item through the queue.
    void userSets(GAD_Item &item, float v)
    {
        item.getValue()->setValue(v);
        item.getValue()->changed(nullptr);
        pump();
    }

    TestPanel *node = nullptr;
    GAD_Description desc;
    UI_HelpFeel feel;
};

TEST_F(GAD_ItemTest, LayoutModesGiveFeelFlags)
{
    struct Case
    {
        int mode;
        int flags;
    };
    for (const Case &c : {Case{-1, 0}, Case{0, 0x2}, Case{1, 0x1},
                          Case{2, 0x21}, Case{3, 0x11}, Case{4, 0x22},
                          Case{5, 0x12}, Case{6, 0x7}, Case{-2, 0x7}})
    {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(GADlayoutFlagsFor(c.mode, 0x7), c.flags);
    }
}

TEST_F(GAD_ItemTest, DescriptionSetsSizeMarginsAndStretch)
{
    desc.margin = 7.9f;
    desc.spacing = 3.0f;
    desc.placementX = GAD_PLACE_STRETCH;
    desc.layoutMode = 3;
    GAD_Item item;
    item.build(&desc, &feel, node, nullptr, -1, nullptr);
    // Pixels truncated, then divided by 3 pixels per unit.
    EXPECT_NEAR(feel.getUnitWidth(), 150.0f / 3, 1e-5);
    EXPECT_NEAR(feel.getUnitHeight(), 40.0f / 3, 1e-5);
    EXPECT_NEAR(feel.getMargin(), 7.0f / 3, 1e-5);
    EXPECT_NEAR(feel.getSpacing(), 1.0f, 1e-5);
    EXPECT_EQ(feel.getStretchX(), 1);
    EXPECT_EQ(feel.getStretchY(), 0);
    EXPECT_EQ(feel.getLayoutType(), 0x11);
    // Two channels, none chosen: no name; the label is a space.
    EXPECT_EQ(item.getName(), "");
    EXPECT_EQ(item.getLabel(), " ");
    // No channel: the node's full path and ":" alone.
    EXPECT_EQ(item.getHelp(), "/ch/panel/slider:");
}

// Sizes from a synth beyond what a window can show are held at the largest
// window extent, so the rest of the window still draws.
TEST_F(GAD_ItemTest, HugeSizesSaturateAtTheLargestWindow)
{
    const struct {
        float pixels;
        int whole;
    } cases[] = {{1e9f, 32767}, {2e6f, 32767}, {32767.9f, 32767}, {-1e9f, -32767},
                 {70000.0f, 32767}, {20000.5f, 20000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pixels);
        EXPECT_EQ(GADwholePixels(c.pixels), c.whole);
    }
}

TEST_F(GAD_ItemTest, BuildReadsTheChannelAndLabelsIt)
{
    auto item = bound();
    EXPECT_FLOAT_EQ(item->getValue()->getFloat(), 0.5f);
    EXPECT_EQ(item->getName(), "high");
    EXPECT_EQ(item->getLabel(), " high (0.5)");
    EXPECT_EQ(item->getHelp(), "/ch/panel/slider:high");
    EXPECT_EQ(item->getNode(), node);
}

// The label is a space and the channel's name, then " (", the node's text
// of the value and ")" when the item has a value, then four spaces and the
// channel's hot-key label when the node gives one.
TEST_F(GAD_ItemTest, LabelJoinsNameValueTextAndHotKey)
{
    const struct {
        int withValue;
        const char *hotKey;
        const char *label;
    } cases[] = {
        {1, "", " high (0.5)"},
        {0, "", " high"},
        {1, "Q", " high (0.5)    Q"},
        {0, "Shift+W", " high    Shift+W"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        node->hotKey = c.hotKey;
        UI_HelpFeel shown;
        GAD_Item item;
        item.build(&desc, &shown, node, c.withValue ? new UI_Value(0.0f) : nullptr, 1,
                   nullptr);
        EXPECT_EQ(item.getLabel(), c.label);
    }
    node->hotKey.clear();
}

// The frame number of a time: trunc(trunc(fps) x seconds + 0.5) + 1, the
// frame rate's fraction dropped first (29.97 counts as 29).
TEST_F(GAD_ItemTest, FrameTextNumbersFramesFromOne)
{
    CH_Manager *m = GADprojectChannels();
    ASSERT_NE(m, nullptr);
    const float kept = m->getFramesPerSecond();
    const struct {
        float fps, seconds;
        const char *text;
    } cases[] = {
        {24, 0, "1"},        {24, 1, "25"},      {24, 0.02f, "1"},
        {24, 0.0209f, "2"},  {29.97f, 1, "30"},  {29.97f, 2, "59"},
        {24, -1, "-22"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps, " << c.seconds << " s");
        m->setFramesPerSecond(c.fps);
        char out[32];
        GAD_Item::frameText(out, int(sizeof(out)), c.seconds);
        EXPECT_STREQ(out, c.text);
    }
    m->setFramesPerSecond(kept);
}

// The pop-up help names what the gadget drives: the node's full path, ":"
// and the channel's name, whatever help text or label the author wrote for
// the channel; the item's own children say the same.
TEST_F(GAD_ItemTest, HelpIsTheNodePathAndTheChannelName)
{
    const struct {
        const char *help, *label;
        int channel;
        const char *shown;
    } cases[] = {
        {"Loudness of the left side", "Left", 0, "/ch/panel/slider:low"},
        {"", "Right side", 1, "/ch/panel/slider:high"},
        {"", "", 1, "/ch/panel/slider:high"},
        {"Only", "", -1, "/ch/panel/slider:"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        GAD_ChannelDescList list;
        for (int i = 0; i < 2; i++) {
            std::unique_ptr<GAD_ChannelDesc> d = list.newDesc();
            d->help = c.help;
            d->label = c.label;
            list.append(std::move(d));
        }
        GAD_Description withWords = desc;
        withWords.channels = &list;
        UI_HelpFeel shown, childShown;
        GAD_Item item;
        item.build(&withWords, &shown, node,
                   c.channel >= 0 ? new UI_Value(0.0f) : nullptr, c.channel,
                   nullptr);
        EXPECT_EQ(item.getHelp(), c.shown);
        UI_DeviceState state;
        const char *feelHelp = shown.getHelp(state);
        EXPECT_EQ(std::string(feelHelp ? feelHelp : ""), c.shown);
        GAD_Item *child = item.addChild(&withWords, &childShown, node, nullptr,
                                        c.channel, nullptr);
        EXPECT_EQ(child->getHelp(), c.shown);
    }
    // Without a node there is no path to name: no pop-up help.
    UI_HelpFeel bare;
    GAD_Item item;
    item.build(&desc, &bare, nullptr, nullptr, -1, nullptr);
    EXPECT_EQ(item.getHelp(), "");
}

TEST_F(GAD_ItemTest, DisplayShowsTheValueInTheFormatsLookWithoutPilingUp)
{
    // Mode 1 shows the value's text, mode 2 the prefix too; a text format
    // gives the button a standard look of that text, format 7 an image
    // look. Each new value replaces the last value's look.
    struct Case
    {
        int format, mode;
        const char *shown;
        bool text;
    };
    for (const Case &c : {Case{0, 1, "0.5", true}, Case{3, 2, "gain: 0.5", true},
                          Case{7, 1, "0.5", false}})
    {
        SCOPED_TRACE(c.shown);
        std::unique_ptr<UI_Feel> button(GAD_Item::makeButton("b", 0));
        UI_Look *label = button->getLook();
        ASSERT_NE(label, nullptr);
        std::unique_ptr<GAD_ValueDisplay> display(new GAD_ValueDisplay);
        display->format = c.format;
        display->mode = c.mode;
        display->prefix = "gain";
        {
            GAD_Item item;
            item.build(&desc, button.get(), node, new UI_Value(0.0f), 1,
                       std::move(display));
            EXPECT_EQ(item.getDisplayText(), c.shown);
            UI_Look *shown = button->getLook();
            EXPECT_NE(shown, label);
            UI_Text *t = dynamic_cast<UI_Text *>(shown);
            EXPECT_EQ(t != nullptr, c.text);
            if (t)
            {
                EXPECT_STREQ(t->getText(), c.shown);
            }
            else
            {
                // The image look is on in grey 0.9 and off in grey 0.6.
                float r, g, b;
                shown->getForeground().getRGB(&r, &g, &b);
                EXPECT_FLOAT_EQ(r, 0.9f);
                EXPECT_FLOAT_EQ(g, 0.9f);
                EXPECT_FLOAT_EQ(b, 0.9f);
                shown->getBackground().getRGB(&r, &g, &b);
                EXPECT_FLOAT_EQ(r, 0.6f);
                EXPECT_FLOAT_EQ(g, 0.6f);
                EXPECT_FLOAT_EQ(b, 0.6f);
            }
            const int looks = item.getLookCount();
            for (float v : {0.1f, 0.2f, 0.3f})
            {
                node->values[1] = v;
                item.nodeChanged(nullptr, nullptr);
            }
            EXPECT_EQ(item.getLookCount(), looks);
            EXPECT_NE(item.getDisplayText(), c.shown);
            // The button's look goes with the item that made it.
            button->setLook(label);
        }
        node->values[1] = 0.5f;
    }
}

TEST_F(GAD_ItemTest, AnItemGoesAfterItsFeel)
{
    // The panel's order: the feel tree is destroyed, then the items; the
    // item's value, bound to the feel, goes with the item.
    UI_HelpFeel *f = new UI_HelpFeel;
    UI_Value *v = new UI_Value(0.0f);
    f->setValue(v);
    std::unique_ptr<GAD_Item> item(new GAD_Item);
    item->build(&desc, f, node, v, 1, nullptr);
    f->destroy();
    item.reset();
}

TEST_F(GAD_ItemTest, NodeRefreshesAfterTheUsersOwnChange)
{
    auto item = bound();
    pump();

    // A node change with the value already shown announces nothing.
    const int before = queue->getUnread();
    item->nodeChanged(node, queue.get());
    EXPECT_EQ(queue->getUnread(), before);

    // The user's change (answer 1) reaches the node; the first refresh
    // after it is swallowed, the next one refreshes.
    node->answer = 1;
    userSets(*item, 0.75f);
    EXPECT_FLOAT_EQ(node->values[1], 0.75f);
    EXPECT_EQ(item->getSkipRefresh(), 1);
    node->values[1] = 0.1f;
    item->nodeChanged(node, queue.get());
    EXPECT_FLOAT_EQ(item->getValue()->getFloat(), 0.75f);
    item->nodeChanged(node, queue.get());
    EXPECT_FLOAT_EQ(item->getValue()->getFloat(), 0.1f);
    EXPECT_EQ(item->getLabel(), " high (0.1)");

    // Another node's change leaves the item alone.
    TestPanel *other = make("other", 10, 10);
    node->values[1] = 0.2f;
    item->nodeChanged(other, queue.get());
    EXPECT_FLOAT_EQ(item->getValue()->getFloat(), 0.1f);
    item->nodeChanged(nullptr, queue.get());
    EXPECT_FLOAT_EQ(item->getValue()->getFloat(), 0.2f);

    // Answer 0: nothing is skipped.
    node->answer = 0;
    userSets(*item, 0.3f);
    EXPECT_EQ(item->getSkipRefresh(), 0);
}

TEST_F(GAD_ItemTest, QueuedUserChangeIsNotOverwritten)
{
    auto item = bound();
    pump();
    // The user's change is announced but not yet delivered.
    item->getValue()->setValue(0.9f);
    item->getValue()->changed(nullptr);
    node->values[1] = 0.4f;
    item->nodeChanged(node, queue.get());
    EXPECT_FLOAT_EQ(item->getValue()->getFloat(), 0.9f);
    pump();
    EXPECT_FLOAT_EQ(node->values[1], 0.9f);
}

TEST_F(GAD_ItemTest, NodeCorrectionIsShownAgain)
{
    auto item = bound();
    pump();
    node->answer = 2;
    node->clampTo = 0.6f;
    userSets(*item, 0.95f);
    EXPECT_FLOAT_EQ(item->getValue()->getFloat(), 0.6f);
    EXPECT_EQ(item->getLabel(), " high (0.6)");
    EXPECT_EQ(item->getSkipRefresh(), 1);
}

TEST_F(GAD_ItemTest, GoLiveSendsTheChangeRecordToOtherListeners)
{
    struct Heard
    {
        std::vector<UT_MidiBeatChange> records;
        static void fn(void *me, const void *event)
        {
            static_cast<Heard *>(me)->records.push_back(
                *static_cast<const UT_MidiBeatChange *>(event));
        }
    } heard;
    UT_MidiBeatState *state = UTgetMidiBeatState();
    state->addListener(&heard, Heard::fn);
    auto item = bound();
    pump();
    userSets(*item, 0.3f);
    EXPECT_TRUE(heard.records.empty()); // not live

    item->setGoLive(1);
    userSets(*item, 0.4f);
    state->removeListener(&heard, Heard::fn);
    ASSERT_EQ(heard.records.size(), 1u);
    const int32_t expect[10] = {-2, -2, -2, 0, 0, 0, 0, 1, 0, 0};
    EXPECT_EQ(std::memcmp(&heard.records[0], expect, sizeof(expect)), 0);
}

TEST_F(GAD_ItemTest, AnswerThatDeletesTheItemEndsTheHandler)
{
    auto item = bound();
    pump();
    GAD_Item *raw = item.get();
    node->answer = 2;
    node->onSet = [&item]() { item.reset(); };
    const unsigned generation = GAD_Item::getGeneration();
    // The value outlives the item here: the item does not own it.
    raw->setOwnsValue(0);
    UI_Value *value = raw->getValue();
    value->setValue(0.8f);
    value->changed(nullptr);
    pump();
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(GAD_Item::getGeneration(), generation + 1);
    delete value;
}

TEST_F(GAD_ItemTest, AnAnswerThatDeletesTheNodeEndsTheHandler)
{
    // The node's script deletes the node itself as it takes the user's
    // value; held by an evaluation it stays in memory, and what the item
    // asks of it afterwards is counted.
    auto item = bound();
    pump();
    node->answer = 2;
    node->onSet = [this]() { net->destroyNode(node); };
    UT_InUseScope evaluating;
    const int reads = node->reads;
    userSets(*item, 0.8f);
    EXPECT_EQ(net->findChild("slider"), nullptr);
    EXPECT_EQ(node->reads, reads);
}

// The panel area feel: a gadget that its offset moved outside its parent
// is still hit, a feel without a look lets the point through to what lies
// beneath, a press makes the feel's operator the current node, and a feel
// laid out again from its saved geometry is centred in its parent.
TEST_F(GAD_ItemTest, PanelFeelHitsStrayGadgetsAndTakesThePress)
{
    UI_Rectangle look(UT_Color(UT_Color::RGB, 0.5f, 0.5f, 0.5f));
    GAD_PanelFeel top(nullptr, nullptr);
    top.setSize(10, 10); // 30 pixels at 3 per unit
    auto *stray = new GAD_PanelFeel(node, &look);
    stray->setSize(5, 5);
    stray->setPosition(12, 0); // 36 to 50 pixels: right of the parent
    top.appendChild(stray);
    top.doOpen();
    UI_Event e(UI_BUTTON, &top, &top);
    struct Case
    {
        int x, y;
        bool topLook;
        UI_Feel *expect;
    };
    for (const Case &c : {Case{40, 5, false, stray}, Case{10, 20, false, nullptr},
                          Case{10, 20, true, &top}, Case{60, 5, true, nullptr}})
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        top.setLook(c.topLook ? &look : nullptr);
        e.state.x = int16_t(c.x);
        e.state.y = int16_t(c.y);
        EXPECT_EQ(top.findFeelAt(&e), c.expect);
        EXPECT_EQ(e.state.x, c.x); // the point is restored
    }
    top.setLook(nullptr);

    // Another node of the network is current before the press.
    make("other", 10, 10)->setCurrent(1);
    ASSERT_FALSE(node->getCurrent());
    e.state.x = 40;
    e.state.y = 5;
    stray->beginPress(&e);
    EXPECT_TRUE(node->getCurrent());

    // From saved geometry: only rescaled, and centred with the fit mode.
    GAD_PanelFeel host(nullptr, nullptr);
    host.setSize(30, 20);
    auto *fitted = new GAD_PanelFeel(nullptr, nullptr);
    fitted->setSize(10, 4);
    host.appendChild(fitted);
    for (int fit : {0, 1})
    {
        SCOPED_TRACE(fit);
        fitted->fitMode = fit;
        fitted->setPosition(1, 2);
        fitted->saveGeometry();
        fitted->layout(nullptr);
        EXPECT_NEAR(fitted->getUnitWidth(), 10.0f, 1e-5);
        EXPECT_NEAR(fitted->getUnitX(), fit ? 10.0f : 1.0f, 1e-5);
        EXPECT_NEAR(fitted->getUnitY(), fit ? 8.0f : 2.0f, 1e-5);
    }
    host.removeChild(fitted);
    fitted->destroy();
    top.removeChild(stray);
    stray->destroy();
}

// A panel area feel rescaled from its saved geometry (at (4, 6), 10 x 10
// units) with (2, 1) and the caller's offset (3, 3). The root takes the
// caller's offset; a feel that never takes one stays at its saved place; a
// nested feel takes its node's offset of (31.9, 9) pixels, whole pixels at
// 3 per unit (31/3, 3), as its own place when absolute or added to the
// caller's otherwise, and its node's scale (0.5, 2); the feel's own factors
// (1.5, 1) multiply last. The toolkit places it at (saved + offset) x scale.
TEST_F(GAD_ItemTest, PanelFeelRescaleTakesItsNodesOffsetAndScale)
{
    node->setFloat("offset", 31.9f, 0, 0);
    node->setFloat("offset", 9.0f, 1, 0);
    node->setFloat("scale", 0.5f, 0, 0);
    node->setFloat("scale", 2.0f, 1, 0);
    const struct {
        const char *what;
        int nested, absolute;
        float x, y, w, h;
    } cases[] = {
        // scale (1.5 x 2, 1 x 1): ((4 + 3) x 3, (6 + 3) x 1)
        {"root", GAD_NEST_ROOT, 1, 21.0f, 9.0f, 30.0f, 10.0f},
        // the offset forced to (0, 0): (4 x 3, 6 x 1)
        {"never offset", GAD_NEST_NEVER, 1, 12.0f, 6.0f, 30.0f, 10.0f},
        // scale (0.5 x 1.5 x 2, 2 x 1 x 1) = (1.5, 2): (31/3 x 1.5, 3 x 2)
        {"nested, absolute", GAD_NEST_CHILD, 1, 15.5f, 6.0f, 15.0f, 20.0f},
        // ((4 + 31/3 + 3) x 1.5, (6 + 3 + 3) x 2)
        {"nested, relative", GAD_NEST_CHILD, 0, 26.0f, 24.0f, 15.0f, 20.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        node->setInt("absoffset", c.absolute, 0, 0);
        GAD_PanelFeel feel(node, nullptr);
        feel.nested = c.nested;
        feel.scaleX = 1.5f;
        feel.setPosition(4, 6);
        feel.setSize(10, 10);
        feel.saveGeometry();
        feel.scaleGeometry(2, 1, 3, 3);
        EXPECT_NEAR(feel.getUnitX(), c.x, 1e-4);
        EXPECT_NEAR(feel.getUnitY(), c.y, 1e-4);
        EXPECT_NEAR(feel.getUnitWidth(), c.w, 1e-4);
        EXPECT_NEAR(feel.getUnitHeight(), c.h, 1e-4);
    }
}

// Fitting a full-screen panel resets every feel: saved geometry forgotten,
// position and margins 0, stretching both ways, through the whole subtree
// when asked. The stacking is kept on purpose: with every layout made free
// the reset feels, all at (0, 0) and all stretching, would each fill their
// parent and hide one another on the screen.
TEST_F(GAD_ItemTest, ResetLayoutClearsGeometryButKeepsTheStacking)
{
    for (int recursive : {0, 1})
    {
        SCOPED_TRACE(recursive);
        GAD_PanelFeel top(nullptr, nullptr);
        auto *child = new GAD_PanelFeel(nullptr, nullptr);
        top.appendChild(child);
        for (UI_Feel *f : {static_cast<UI_Feel *>(&top), static_cast<UI_Feel *>(child)})
        {
            f->setLayoutType(0x11);
            f->setPosition(4, 5);
            f->setMargins(2, 1);
            f->setStretch(0, 0);
            f->saveGeometry();
        }
        GAD_resetLayout(&top, recursive);
        EXPECT_FALSE(top.hasSavedGeometry());
        EXPECT_EQ(top.getUnitX(), 0.0f);
        EXPECT_EQ(top.getUnitY(), 0.0f);
        EXPECT_EQ(top.getMargin(), 0.0f);
        EXPECT_EQ(top.getSpacing(), 0.0f);
        EXPECT_EQ(top.getStretchX(), 1);
        EXPECT_EQ(top.getStretchY(), 1);
        EXPECT_EQ(top.getLayoutType(), 0x11);
        // The toolkit forgets saved geometry for a whole subtree; the rest
        // of the reset reaches the child only with recursion.
        EXPECT_FALSE(child->hasSavedGeometry());
        EXPECT_EQ(child->getUnitX(), recursive ? 0.0f : 4.0f);
        EXPECT_EQ(child->getStretchX(), recursive);
        EXPECT_EQ(child->getLayoutType(), 0x11);
        top.removeChild(child);
        child->destroy();
    }
}

} // namespace
