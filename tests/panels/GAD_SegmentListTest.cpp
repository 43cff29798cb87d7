// The segment list component of a Segment panel operator: its rows in
// the edit and compact looks, picking and renaming entries, the pop-up
// menu's actions, loading preset lists through the file dialog, the LEDs
// of a controller's buttons, and a pick whose event pass closes the panel.
#include "tests/panels/PanelFixture.h"

#include "chop/CHOP_MidiInMap.h"
#include "clip/CL_Clip.h"
#include "cmd/CMD_Manager.h"
#include "input/UT_MidiBeatState.h"
#include "input/UT_PlayState.h"
#include "panels/chop/CHOP_SegmentPanel.h"
#include "panels/chop/CHOP_SegmentState.h"
#include "panels/GAD_Commands.h"
#include "panels/GAD_SegmentList.h"
#include "panels/GAD_Transport.h"
#include "render/RE_Cursor.h"
#include "si/SI_Button.h"
#include "si/SI_Confirm.h"
#include "si/SI_Look.h"
#include "sys/SYS_Dialog.h"
#include "tests/support/KvTestSupport.h"
#include "ui/UI_Event.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Text.h"
#include "ui/UI_Window.h"
#include "util/UT_InUse.h"

#include <cstring>
#include <array>
#include <functional>
#include <memory>

using namespace paneltest;

namespace {

std::string theDialogAnswer; // empty: cancelled
std::string theDialogTitle;

int answerDialog(const char *title, char *buf, size_t size, const char *, int,
                 void *)
{
    theDialogTitle = title ? title : "";
    if (theDialogAnswer.empty())
        return SYS_DIALOG_CANCELLED;
    std::snprintf(buf, size, "%s", theDialogAnswer.c_str());
    return SYS_DIALOG_OK;
}

// A test object that runs a function when a value it watches changes.
class Watcher : public UI_Object
{
public:
    const char *className() const override { return "Watcher"; }
    void changed(UI_Event *) { if (fn) fn(); }
    std::function<void()> fn;
};

class GAD_SegmentListTest : public PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        SYSsetFileDialogHook(answerDialog);
        theDialogAnswer.clear();
        GADtransportModeValue().setValue(0);
    }
    void TearDown() override
    {
        panel.reset();
        SYSsetFileDialogHook(nullptr);
        PanelFixture::TearDown();
    }
    // A Segment operator of w x h pixels whose list holds the entries
    // (name, in, length, sequence, preset).
    struct Entry
    {
        const char *name;
        float in, length;
        int sequence, preset;
    };
    CHOP_SegmentPanel *segments(const std::vector<Entry> &entries,
                                float w = 300, float h = 200)
    {
        auto *s = dynamic_cast<CHOP_SegmentPanel *>(net->createNode("segment", "seg"));
        EXPECT_NE(s, nullptr);
        s->setFloat("size", w, 0, 0);
        s->setFloat("size", h, 1, 0);
        for (const Entry &e : entries)
        {
            CHOP_Segment *x = s->getList().addEntry();
            x->name = e.name;
            x->inTime = x->homeTime = e.in;
            x->length = e.length;
            x->sequence = e.sequence;
            x->preset = e.preset;
        }
        return s;
    }
    GAD_SegmentListItem *open(CHOP_SegmentPanel *s, UI_Feel *host = nullptr)
    {
        panel = GAD_Panel::openInHost(s, host);
        for (int i = 0; i < panel->getItemCount(); i++)
            if (auto *g = dynamic_cast<GAD_SegmentListItem *>(panel->getItem(i)))
                return g;
        ADD_FAILURE() << "no segment list gadget";
        return nullptr;
    }
    float now() { return manager->findValue("TIME", 1)->getFloat(); }
    std::vector<std::string> names(CHOP_SegmentList &l)
    {
        std::vector<std::string> out;
        for (int i = 0; i < l.entries(); i++)
            out.push_back(l.getEntry(i)->name);
        return out;
    }
    // Picks row r as a click on its select toggle does.
    void setAndNotifyRow(GAD_SegmentListItem *g, int r)
    {
        g->getRow(r)->select.setValue(1);
        g->getRow(r)->select.changed(nullptr);
    }
    std::unique_ptr<GAD_Panel> panel;
};

TEST_F(GAD_SegmentListTest, EditLookHasAColumnPerFieldAndANewEntryRow)
{
    CHOP_SegmentPanel *s = segments({{"a", 0, 2, 1, 0}, {"b", 2, 3, 0, 0}});
    s->getList().setCurrent(1);
    GAD_SegmentListItem *g = open(s);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(GAD_SegmentListItem::getCurrent(), g);
    ASSERT_EQ(g->getRowCount(), 3);
    EXPECT_EQ(g->getRow(2)->index, -1);
    // Five columns, each a title and one cell per row.
    ASSERT_EQ(g->getHeader()->getChildCount(), 5);
    for (int c = 0; c < 5; c++)
        EXPECT_EQ(g->getHeader()->getChild(c)->getChildCount(), 4) << c;
    EXPECT_EQ(g->getWidgetCount(), 15);
    // The rows follow the list: only the current entry is picked, the
    // names and sequence flags are the entries'; the new-entry row is in
    // sequence and its time buttons are off.
    const int picked[3] = {0, 1, 0};
    const int seq[3] = {1, 0, 1};
    const char *rowNames[3] = {"a", "b", ""};
    for (int r = 0; r < 3; r++)
    {
        SCOPED_TRACE(r);
        EXPECT_EQ(g->getRow(r)->select.getInt(), picked[r]);
        EXPECT_EQ(g->getRow(r)->sequence.getInt(), seq[r]);
        EXPECT_STREQ(g->getRow(r)->name.getString(), rowNames[r]);
    }
    EXPECT_TRUE(g->getWidget(2 * 5 + 2)->isEnabled() == 0 ||
                g->getWidgetEntry(12) != -1);
    for (int w = 10; w < 15; w++)
    {
        EXPECT_EQ(g->getWidgetEntry(w), -1);
        const bool timeButton = w == 12 || w == 13;
        EXPECT_EQ(g->getWidget(w)->isEnabled(), timeButton ? 0 : 1) << w;
    }
    EXPECT_EQ(CHOP_SegmentState::getInstance().getSegment(),
              s->getList().getEntry(1));
}

TEST_F(GAD_SegmentListTest, CompactLookPlacesPresetsThenSegmentsInCells)
{
    // Panel 300 x 150 pixels at 3 pixels per unit: 100 x 50 units; cells
    // 0.25 high from the top.
    struct Case
    {
        int presetsRow, segmentsRow;
        // x, y, width of each button in list order of presets then segments
        std::vector<std::array<float, 3>> cells;
    } cases[] = {
        {0, 0, {{0, 49.75f, 100}, {0, 49.5f, 100}, {0, 49.25f, 100}, {0, 49.0f, 100}}},
        {2, 1, {{0, 49.75f, 50}, {50, 49.75f, 50}, {0, 49.5f, 100}, {0, 49.25f, 100}}},
        {3, 4, {{0, 49.75f, 100.0f / 3}, {100.0f / 3, 49.75f, 100.0f / 3},
                {0, 49.5f, 25}, {25, 49.5f, 25}}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.presetsRow * 10 + c.segmentsRow);
        panel.reset();
        if (OP_Node *old = net->findNode("seg"))
            net->destroyNode(old);
        // Segments and presets interleaved: the presets come first.
        CHOP_SegmentPanel *s = segments({{"s1", 0, 1, 1, 0}, {"p1", 0, 1, 0, 1},
                                         {"s2", 1, 1, 1, 0}, {"p2", 0, 1, 0, 1}},
                                        300, 150);
        s->setInt("look", 1, 0, 0);
        s->setInt("presetsrow", c.presetsRow, 0, 0);
        s->setInt("segmentsrow", c.segmentsRow, 0, 0);
        GAD_SegmentListItem *g = open(s);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->isEditLook(), 0);
        ASSERT_EQ(g->getWidgetCount(), 4);
        const int order[4] = {1, 3, 0, 2};
        for (int i = 0; i < 4; i++)
        {
            SCOPED_TRACE(i);
            UI_Feel *b = g->getWidget(i);
            EXPECT_EQ(g->getWidgetEntry(i), order[i]);
            EXPECT_NEAR(b->getUnitX(), c.cells[size_t(i)][0], 1e-4);
            EXPECT_NEAR(b->getUnitY(), c.cells[size_t(i)][1], 1e-4);
            EXPECT_NEAR(b->getUnitWidth(), c.cells[size_t(i)][2], 1e-4);
            // Each button reads its entry's name, on grey for a preset
            // and on the entry's colour for a segment.
            auto *button = dynamic_cast<SI_Button *>(b);
            ASSERT_NE(button, nullptr);
            auto *text = dynamic_cast<UI_Text *>(button->getLook());
            ASSERT_NE(text, nullptr);
            const CHOP_Segment *e = s->getList().getEntry(order[i]);
            EXPECT_EQ(std::string(text->getText()), e->name);
            float rgb[3], want[3] = {0.5f, 0.5f, 0.5f};
            text->getBackground().getRGB(&rgb[0], &rgb[1], &rgb[2]);
            if (!e->preset)
                e->color.getRGB(&want[0], &want[1], &want[2]);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(rgb[k], want[k], 1e-6) << k;
        }
    }
}

TEST_F(GAD_SegmentListTest, MenuActionsEditTheListAndIgnoreMissingEntries)
{
    CHOP_SegmentPanel *s = segments({{"a", 0, 1, 1, 0}, {"b", 1, 1, 1, 0}});
    GAD_SegmentListItem *g = open(s);
    ASSERT_NE(g, nullptr);
    CHOP_SegmentList &l = s->getList();
    struct Step
    {
        int choice, entry;
        std::vector<std::string> names;
    } steps[] = {
        {GAD_SegmentMenuValue::MOVE_UP, 0, {"a", "b"}},   // the first stays
        {GAD_SegmentMenuValue::MOVE_UP, 1, {"b", "a"}},
        {GAD_SegmentMenuValue::DUPLICATE, 0, {"b", "b1", "a"}},
        {GAD_SegmentMenuValue::REMOVE, 2, {"b", "b1"}},
        {GAD_SegmentMenuValue::REMOVE, -1, {"b", "b1"}},  // no entry
        {GAD_SegmentMenuValue::REMOVE, 7, {"b", "b1"}},   // outside the list
        {GAD_SegmentMenuValue::SAVE, 0, {"b", "b1"}},     // no writer
    };
    for (const Step &st : steps)
    {
        SCOPED_TRACE(st.choice * 100 + st.entry);
        g->doMenuAction(st.choice, st.entry);
        EXPECT_EQ(names(l), st.names);
        // The rows are rebuilt after every action: one per entry and one
        // new-entry row.
        EXPECT_EQ(g->getRowCount(), l.entries() + 1);
    }
    g->doMenuAction(GAD_SegmentMenuValue::TO_PRESET, 1);
    EXPECT_EQ(l.getEntry(1)->preset, 1);
    g->doMenuAction(GAD_SegmentMenuValue::TO_SEGMENT, 1);
    EXPECT_EQ(l.getEntry(1)->preset, 0);
    g->doMenuAction(GAD_SegmentMenuValue::TOGGLE_LOOK, -1);
    EXPECT_EQ(g->isEditLook(), 0);
    EXPECT_EQ(g->getRowCount(), 2);

    GAD_SegmentMenuValue menu;
    const int enabledWithout[11] = {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1};
    for (int i = 0; i < 11; i++)
    {
        menu.clickedEntry = -1;
        EXPECT_EQ(menu.isEntryEnabled(i), enabledWithout[i]) << i;
        menu.clickedEntry = 0;
        EXPECT_EQ(menu.isEntryEnabled(i), i <= 4 ? 1 : enabledWithout[i]) << i;
    }
    EXPECT_STREQ(menu.getEntryLabel(6), "Save List...");
    // Items 5 and 9 are separator lines, the others read their texts.
    for (int i = 0; i < 11; i++)
    {
        UI_Look *look = menu.getEntryLook(i);
        if (i == 5 || i == 9)
        {
            ASSERT_NE(look, nullptr) << i;
            EXPECT_TRUE(SIisSharedLook(look)) << i;
            EXPECT_EQ(look->getBorderStyle(), 14) << i;
        }
        else
            EXPECT_EQ(look, nullptr) << i;
    }
}

TEST_F(GAD_SegmentListTest, RenamingTheNewEntryRowAddsASegmentAfterTheLast)
{
    CH_Manager *ch = OPgetRootManager();
    ch->setRange(0.0f, 10.0f);
    CHOP_SegmentPanel *s = segments({{"seg", 1, 3, 1, 0}});
    GAD_SegmentListItem *g = open(s);
    ASSERT_NE(g, nullptr);
    GAD_SegmentRow *add = g->getRow(1);
    ASSERT_EQ(add->index, -1);
    add->name.setValue("seg");
    add->name.changed(nullptr);
    pump();
    CHOP_SegmentList &l = s->getList();
    ASSERT_EQ(l.entries(), 2);
    const CHOP_Segment *e = l.getEntry(1);
    EXPECT_EQ(e->name, "seg1");
    EXPECT_FLOAT_EQ(e->inTime, 4.0f); // where "seg" ends
    EXPECT_NEAR(e->getOutTime(), 10.0f, 1e-3);
    EXPECT_EQ(e->sequence, 1);
    EXPECT_EQ(e->preset, 0);
    EXPECT_EQ(l.getCurrent(), 1);
    EXPECT_EQ(GADtransportModeValue().getInt(), GAD_TRANSPORT_SEGMENT);
    // Renaming an existing entry renames it and picks it.
    g->getRow(0)->name.setValue("first");
    g->getRow(0)->name.changed(nullptr);
    pump();
    EXPECT_EQ(l.getEntry(0)->name, "first");
    EXPECT_EQ(l.getCurrent(), 0);
}

// A committed name of the new-entry row adds an entry whatever the text,
// an empty one included: an unnamed entry is a legal entry (the compact
// look labels it "?"), so the empty commit must not be dropped.
TEST_F(GAD_SegmentListTest, AnEmptyNameInTheNewEntryRowStillAddsAnEntry)
{
    CH_Manager *ch = OPgetRootManager();
    ch->setRange(0.0f, 8.0f);
    CHOP_SegmentPanel *s = segments({{"a", 0, 2, 1, 0}});
    GAD_SegmentListItem *g = open(s);
    ASSERT_NE(g, nullptr);
    GAD_SegmentRow *add = g->getRow(1);
    ASSERT_EQ(add->index, -1);
    add->name.setValue("");
    add->name.changed(nullptr);
    pump();
    CHOP_SegmentList &l = s->getList();
    ASSERT_EQ(l.entries(), 2);
    EXPECT_EQ(l.getEntry(1)->name, "");
    EXPECT_FLOAT_EQ(l.getEntry(1)->inTime, 2.0f); // where "a" ends
    // Out at the global end, as the channel manager holds it.
    EXPECT_NEAR(l.getEntry(1)->getOutTime(), ch->getGlobalEnd(), 1e-4);
    EXPECT_EQ(l.getCurrent(), 1);
    EXPECT_EQ(GADtransportModeValue().getInt(), GAD_TRANSPORT_SEGMENT);
}

// After an activation the rows' select values follow the current entry:
// 1 for it, 0 for every other row and for the new-entry row. They change
// without a change notification to the gadget, on purpose: every change of
// a select value activates its row's entry, so a notified 0 would activate
// the entries the LED update just switched off and the last row handled,
// not the picked one, would end up current.
TEST_F(GAD_SegmentListTest, RowsFollowTheCurrentEntryWithoutPickingAnother)
{
    CHOP_SegmentPanel *s = segments({{"a", 0, 1, 1, 0}, {"b", 1, 1, 1, 0},
                                     {"c", 2, 1, 1, 0}});
    GAD_SegmentListItem *g = open(s);
    ASSERT_NE(g, nullptr);
    CHOP_SegmentList &l = s->getList();
    for (int pick : {2, 0, 1})
    {
        SCOPED_TRACE(pick);
        setAndNotifyRow(g, pick);
        pump();
        EXPECT_EQ(l.getCurrent(), pick);
        ASSERT_EQ(g->getRowCount(), 4);
        for (int r = 0; r < g->getRowCount(); r++)
            EXPECT_EQ(g->getRow(r)->select.getInt(), r == pick ? 1 : 0) << r;
    }
}

TEST_F(GAD_SegmentListTest, TheSegmentCommandJumpsToAnEntryAndLoopsIt)
{
    CHOP_SegmentPanel *s = segments({{"a", 0, 2, 1, 0}, {"b", 3, 2, 1, 0}});
    GAD_SegmentListItem *g = open(s);
    ASSERT_NE(g, nullptr);
    manager->findValue("TIME", 1)->setValue(0.5f);
    CMD_Manager *cmd = CMDgetManager();
    ASSERT_NE(cmd, nullptr);
    GADinstallCommandsOn(*cmd);
    cmd->execute("segment -j -i 1");
    pump();
    CHOP_SegmentList &l = s->getList();
    EXPECT_EQ(l.getCurrent(), 1);
    EXPECT_FLOAT_EQ(now(), 3.0f); // the home time
    EXPECT_FLOAT_EQ(l.getEntry(1)->inTime, 3.0f);
    EXPECT_EQ(g->getRow(1)->pending, 0);
    // Without jump the entry starts where the time is.
    manager->findValue("TIME", 1)->setValue(7.0f);
    cmd->execute("segment -i 0");
    pump();
    EXPECT_EQ(l.getCurrent(), 0);
    EXPECT_FLOAT_EQ(l.getEntry(0)->inTime, 7.0f);
    // An index no row has does nothing.
    cmd->execute("segment -i 9");
    pump();
    EXPECT_EQ(l.getCurrent(), 0);
}

TEST_F(GAD_SegmentListTest, LoadAndMergeReadPresetFilesThroughTheDialog)
{
    const std::string dir = kvtest::sourceDir() + "/tests/panels/presets/";
    CHOP_SegmentPanel *s = segments({{"old", 0, 1, 1, 0}});
    GAD_SegmentListItem *g = open(s);
    ASSERT_NE(g, nullptr);
    CHOP_SegmentList &l = s->getList();
    struct Case
    {
        const char *file;
        int choice;
        int entries;
        const char *message; // null: none shown
    } cases[] = {
        {nullptr, GAD_SegmentMenuValue::LOAD, 1, nullptr}, // cancelled
        {"version1", GAD_SegmentMenuValue::MERGE, 3, nullptr},
        {"version1", GAD_SegmentMenuValue::LOAD, 2, nullptr},
        {"version0", GAD_SegmentMenuValue::LOAD, 0, nullptr},
        {"entry_versions", GAD_SegmentMenuValue::LOAD, 5, nullptr},
        {"bad_word", GAD_SegmentMenuValue::LOAD, -1, "Error Loading"},
        {"bad_word", GAD_SegmentMenuValue::MERGE, -1, "Error Merging"},
        {"missing", GAD_SegmentMenuValue::LOAD, -1, "Error opening input"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.file ? c.file : "cancel") +
                     std::to_string(c.choice));
        const int before = l.entries();
        theDialogAnswer = c.file ? dir + c.file + ".presets" : "";
        g->doMenuAction(c.choice, -1);
        EXPECT_EQ(theDialogTitle, "Load List");
        if (c.entries >= 0) {
            EXPECT_EQ(l.entries(), c.entries);
        }
        EXPECT_EQ(g->getRowCount(), l.entries() + 1);
        if (c.message)
        {
            ASSERT_NE(g->getMessageBox(), nullptr);
            EXPECT_STREQ(g->getMessageBox()->getMessage(), c.message);
        }
        else if (c.entries >= 0 && c.file) {
            EXPECT_EQ(g->getFileName(), theDialogAnswer);
        }
        (void)before;
    }
}

TEST_F(GAD_SegmentListTest, LoadingLightsTheButtonOfTheCurrentEntry)
{
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    beat->setMapMode(1);
    CHOP_SegmentPanel *s = segments({{"a", 0, 1, 1, 0}, {"b", 1, 1, 1, 0},
                                     {"c", 2, 1, 1, 0}});
    s->setInt("updateleds", 1, 0, 0);
    s->setInt("buttonrange", 3, 0, 0);
    s->setInt("buttonrange", 5, 1, 0);
    for (int k = 0; k < 8; k++)
        beat->setButtonValue(k, 7.0f);
    // A MIDI In Map of the eight buttons, cooked before the LEDs change.
    auto *map = dynamic_cast<CHOP_MidiInMap *>(net->createNode("midiinmap", "map"));
    ASSERT_NE(map, nullptr);
    map->setString(UT_String(""), "sliders", 0, 0.0f);
    map->setString(UT_String("b[1-8]"), "buttons", 0, 0.0f);
    OP_Context ctx(0);
    const CL_Clip *clip = map->getCookedClip(&ctx);
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getNumTracks(), 8);
    EXPECT_EQ((*clip->getTrack(0))(0), 7.0f);
    s->getList().setCurrent(1);
    GAD_SegmentListItem *g = open(s);
    ASSERT_NE(g, nullptr);
    // Buttons 3 to 5 (2 to 4 from 0) light for entries 0 to 2; the others
    // are not touched. The MIDI In Map hears each LED and shows it.
    const float expected[8] = {7, 7, 0, 1, 0, 7, 7, 7};
    clip = map->getCookedClip(&ctx);
    ASSERT_NE(clip, nullptr);
    for (int k = 0; k < 8; k++)
    {
        float v = -1;
        beat->getButtonValue(k, &v);
        EXPECT_EQ(v, expected[k]) << k;
        EXPECT_EQ((*clip->getTrack(k))(0), expected[k]) << k;
    }
    beat->setMapMode(0);
}

TEST_F(GAD_SegmentListTest, APickWhoseEventPassDeletesTheGadgetGoesOnSafely)
{
    // Leaving Live for Play Segment runs the queue once; an interest in
    // the mode meanwhile closes the panel or rebuilds it, deleting the
    // gadget. A closed panel ends the pick once the entry is current; a
    // rebuilt one goes on with the new gadget over the same list.
    for (const bool rebuild : {false, true})
    {
        SCOPED_TRACE(rebuild);
        panel.reset();
        if (OP_Node *old = net->findNode("seg"))
            net->destroyNode(old);
        GADtransportModeValue().setValue(0);
        CHOP_SegmentState::getInstance().setMode(0);
        CHOP_SegmentPanel *s = segments({{"a", 2, 2, 1, 0}, {"b", 5, 2, 1, 0}});
        GAD_SegmentListItem *g = open(s);
        ASSERT_NE(g, nullptr);
        manager->findValue("TIME", 1)->setValue(9.0f);
        Watcher w;
        w.fn = [&] {
            if (rebuild)
                panel->setPanelOp(s);
            else
                panel.reset();
        };
        GADtransportModeValue().addInterest(
            &w, static_cast<UI_EventMethod>(&Watcher::changed));
        const unsigned serial = g->getSerial();
        g->getRow(1)->select.setValue(1);
        g->getRow(1)->select.changed(nullptr);
        pump();
        GADtransportModeValue().removeInterest(&w);
        EXPECT_EQ(GAD_SegmentListItem::findBySerial(serial), nullptr);
        EXPECT_EQ(s->getList().getCurrent(), 1);
        EXPECT_FLOAT_EQ(s->getList().getEntry(1)->inTime, rebuild ? 9.0f : 5.0f);
        EXPECT_EQ(panel == nullptr, !rebuild);
    }
}

// A window without a screen that keeps the cursors it is asked to show.
class CursorWindow : public UI_Window
{
public:
    CursorWindow() { setNative(79); }
    std::string top() const
    {
        RE_Cursor *c = getCursorDepth() > 0 ? getCursorAt(getCursorDepth()) : nullptr;
        return c ? c->getName() : "";
    }

protected:
    void placeNative() override {}
    void showCursor(RE_Cursor *) override {}
};

// A press of the second button starts a scroll under the up-down arrow;
// the cursor goes when the press ends. Other presses leave it alone.
TEST_F(GAD_SegmentListTest, ARowChangeQueuedBeforeItsOperatorWasDeletedFindsNoList)
{
    // The user renames an entry and ticks its sequence box; before the
    // changes are handled a script deletes the Segment operator, a child
    // of the panel. They reach the gadget before the panel is built anew
    // without it: the operator's list is neither read nor changed. Held by
    // an evaluation the deleted operator's list stays in memory and is
    // checked; freed, the sanitizer build sees any read of it.
    for (const bool held : {true, false})
    {
        SCOPED_TRACE(held ? "held" : "freed");
        TestPanel *root = make("root", 400, 300);
        CHOP_SegmentPanel *s = segments({{"a", 0, 2, 0, 0}, {"b", 3, 2, 0, 0}});
        root->setInput(0, s);
        panel = GAD_Panel::openInHost(root, nullptr);
        pump();
        GAD_SegmentListItem *g = nullptr;
        for (int i = 0; i < panel->getItemCount() && !g; i++)
            g = dynamic_cast<GAD_SegmentListItem *>(panel->getItem(i));
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->getList(), &s->getList());
        ASSERT_GE(g->getRowCount(), 2);

        std::unique_ptr<UT_InUseScope> evaluating(held ? new UT_InUseScope : nullptr);
        GAD_SegmentRow *row = g->getRow(0);
        row->name.setValue("renamed");
        row->name.changed(nullptr);
        row->sequence.setValue(1);
        row->sequence.changed(nullptr);
        const CHOP_SegmentList *list = &s->getList();
        net->destroyNode(s);
        EXPECT_EQ(g->getList(), nullptr);
        pump();
        if (held)
        {
            EXPECT_EQ(list->getEntry(0)->name, "a");
            EXPECT_EQ(list->getEntry(0)->sequence, 0);
            EXPECT_EQ(list->entries(), 2);
        }
        for (int i = 0; i < panel->getItemCount(); i++)
            EXPECT_EQ(dynamic_cast<GAD_SegmentListItem *>(panel->getItem(i)), nullptr);
        panel.reset();
        evaluating.reset();
        net->destroyNode(root);
    }
}

TEST_F(GAD_SegmentListTest, AScrollShowsTheUpDownArrowWhileItLasts)
{
    CursorWindow win;
    CHOP_SegmentPanel *s = segments({{"a", 0, 1, 1, 0}});
    GAD_SegmentListItem *g = open(s, &win);
    ASSERT_NE(g, nullptr);
    GAD_SegmentListFeel *list = g->getListFeel();
    ASSERT_NE(list, nullptr);
    const struct
    {
        uint16_t buttons;
        const char *during;
    } cases[] = {{UI_BUTTON_MIDDLE, "arrowUpDown"}, {UI_BUTTON_LEFT, ""}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.buttons);
        UI_Event press;
        press.state.buttons = c.buttons;
        list->beginPress(&press);
        EXPECT_EQ(win.top(), c.during);
        UI_Event release;
        list->endLocate(&release);
        EXPECT_EQ(win.getCursorDepth(), 0);
    }
    win.removeChild(panel->getGadget());
    panel.reset();
}

} // namespace

namespace {

// The in-time and out-time buttons of an edit row give the entry the
// current time as one end and keep the other; the smaller time is always
// the in time, the home time follows it, and the entry becomes current.
TEST_F(GAD_SegmentListTest, TimeButtonsSetTheOrderedRangeAtTheCurrentTime)
{
    CHOP_SegmentPanel *s = segments({{"x", 9, 1, 1, 0}, {"a", 2, 3, 1, 0}});
    GAD_SegmentListItem *g = open(s);
    ASSERT_NE(g, nullptr);
    CHOP_SegmentList &l = s->getList();
    struct Step
    {
        const char *what;
        float time;
        bool inButton;
        float in, out;
    } steps[] = {
        {"in inside the range", 4, true, 4, 5},
        {"out before the in time", 1, false, 1, 4},
        {"in after the out time", 6, true, 4, 6},
        {"out after the in time", 8, false, 4, 8},
    };
    for (const Step &st : steps)
    {
        SCOPED_TRACE(st.what);
        manager->findValue("TIME", 1)->setValue(st.time);
        GAD_SegmentRow *row = g->getRow(1);
        ASSERT_EQ(row->index, 1);
        UI_Value &button = st.inButton ? row->inTrigger : row->outTrigger;
        button.setValue(1);
        button.changed(nullptr);
        pump();
        const CHOP_Segment *e = l.getEntry(1);
        EXPECT_FLOAT_EQ(e->inTime, st.in);
        EXPECT_FLOAT_EQ(e->homeTime, st.in);
        EXPECT_FLOAT_EQ(e->length, st.out - st.in);
        EXPECT_EQ(l.getCurrent(), 1);
        EXPECT_EQ(g->getRowCount(), 3);
    }
}

// A time step past the playing segment's end (by 0.1 s) once playback has
// used the state ends it: its in time goes home and nothing plays. With
// "livebetween", a time outside the current segment while playing goes back
// to Live from Play Segment; a time inside it, or a stopped playback, stays.
TEST_F(GAD_SegmentListTest, TimeStepsEndThePlayingSegmentAndGoLiveBetween)
{
    CHOP_SegmentPanel *s = segments({{"a", 2, 2, 1, 0}});
    s->setInt("livebetween", 1, 0, 0);
    GAD_SegmentListItem *g = open(s);
    ASSERT_NE(g, nullptr);
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    CHOP_Segment *a = s->getList().getEntry(0);
    UI_Value *time = manager->findValue("TIME", 1);

    struct Step
    {
        const char *what;
        bool applied;
        float time;
        bool ended;
    } ends[] = {
        // In at 2.5 s for 2 s: the end is 4.5 s.
        {"before the end and margin", true, 4.55f, false},
        {"past the margin, not applied", false, 4.8f, false},
        {"past the margin", true, 4.65f, true},
    };
    for (const Step &st : ends)
    {
        SCOPED_TRACE(st.what);
        time->setValue(3.0f);
        pump();
        a->inTime = 2.5f;
        state.setPlayingSegment(a);
        if (st.applied)
            state.applyToPanel(nullptr, 3.0f);
        time->setValue(st.time);
        time->changed(nullptr);
        pump();
        EXPECT_EQ(state.getPlayingSegment(), st.ended ? nullptr : a);
        EXPECT_FLOAT_EQ(a->inTime, st.ended ? 2.0f : 2.5f);
    }
    state.setPlayingSegment(nullptr);

    s->getList().setCurrent(0);
    state.setSegment(a);
    state.setMode(CHOP_SegmentState::MODE_PLAY);
    const int played = UTgetPlayState()->getState();
    struct Live
    {
        const char *what;
        int play;
        float time;
        bool live;
    } lives[] = {
        {"inside the segment", UT_PlayState::PLAY_FORWARD, 3.0f, false},
        {"within the margin past its end", UT_PlayState::PLAY_FORWARD,
         4.0f + 0.5f / 60.0f, false},
        {"stopped outside", UT_PlayState::STOPPED, 6.0f, false},
        {"playing outside", UT_PlayState::PLAY_FORWARD, 6.0f, true},
    };
    for (const Live &st : lives)
    {
        SCOPED_TRACE(st.what);
        GADtransportModeValue().setValue(int(GAD_TRANSPORT_SEGMENT));
        UTgetPlayState()->setState(st.play);
        time->setValue(st.time);
        time->changed(nullptr);
        pump();
        EXPECT_EQ(GADtransportModeValue().getInt(),
                  st.live ? int(GAD_TRANSPORT_LIVE) : int(GAD_TRANSPORT_SEGMENT));
    }
    UTgetPlayState()->setState(played);
    state.setMode(0);
}

// While recording and playing, picking an entry that is not the current one
// starts it at the current time as the playing segment and resets its
// toggle; the reset is a change of the toggle as well, which activates it.
TEST_F(GAD_SegmentListTest, APickWhileRecordingStartsTheEntryAsThePlayingSegment)
{
    CHOP_SegmentPanel *s = segments({{"a", 0, 2, 1, 0}, {"b", 3, 2, 1, 0}});
    s->getList().setCurrent(0);
    GAD_SegmentListItem *g = open(s);
    ASSERT_NE(g, nullptr);
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    const int played = UTgetPlayState()->getState();
    state.setMode(CHOP_SegmentState::MODE_RECORD);
    UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    manager->findValue("TIME", 1)->setValue(7.5f);
    setAndNotifyRow(g, 1);
    pump();
    CHOP_SegmentList &l = s->getList();
    EXPECT_EQ(state.getPlayingSegment(), l.getEntry(1));
    EXPECT_FLOAT_EQ(l.getEntry(1)->inTime, 7.5f);
    EXPECT_FLOAT_EQ(l.getEntry(1)->homeTime, 3.0f);
    EXPECT_EQ(l.getCurrent(), 1);
    UTgetPlayState()->setState(played);
    state.setPlayingSegment(nullptr);
    state.setMode(0);
}

} // namespace

