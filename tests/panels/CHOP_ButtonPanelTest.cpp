// The button, menu and beat panel operators in a wired project: hot keys,
// the scripts each change runs (golden transcripts of the command output),
// radio groups, the MIDI mirror of b<N> channels, the menu's stepping and
// the beat state's values and texts.
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_MidiInMap.h"
#include "chop/CHOP_Node.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "cmd/CMD_Manager.h"
#include "input/UT_InputEvents.h"
#include "input/UT_KeyCodes.h"
#include "input/UT_MidiBeatState.h"
#include "op/CHOPNET_Node.h"
#include "op/OP_Director.h"
#include "op/OP_NodeFlags.h"
#include "op/OP_OperatorType.h"
#include "op/OP_RootNetwork.h"
#include "panels/chop/CHOP_Beat.h"
#include "panels/chop/CHOP_ButtonPanel.h"
#include "panels/chop/CHOP_MenuPanel.h"
#include "panels/chop/CHOP_Panel.h"
#include "panels/GAD_Description.h"
#include "panels/GAD_ImageLook.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "ui/UI_Queue.h"
#include "util/UT_String.h"

namespace {

struct Chan {
    const char *name;
    int type;
    const char *group;
};

class CHOP_ButtonPanelTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        ASSERT_NE(net, nullptr);
        cmd = CMDgetManager();
        ASSERT_NE(cmd, nullptr);
        oldOut = cmd->setOutputStream(&out);
        UT_MidiBeatState *beat = UTgetMidiBeatState();
        beat->setMapMode(0);
    }
    void TearDown() override
    {
        cmd->setOutputStream(oldOut);
        kvtest::WiredTree::TearDown();
    }
    // A panel of type with one description per channel, cooked so that
    // it has its channels.
    template <typename T>
    T *panel(const char *type, const std::vector<Chan> &chans)
    {
        auto *p = dynamic_cast<T *>(net->createNode(type, type));
        EXPECT_NE(p, nullptr);
        GAD_ChannelDescList &list = *p->getGadgetList();
        for (const Chan &c : chans) {
            auto d = list.newDesc();
            d->name = c.name;
            d->buttonType = c.type;
            d->group = c.group ? c.group : "";
            list.append(std::move(d));
        }
        OP_Context ctx(0);
        p->getCookedClip(&ctx);
        return p;
    }
    // What the scripts printed since the last call.
    std::string transcript()
    {
        std::string s = out.str();
        out.str("");
        return s;
    }
    static int key(int k, int down)
    {
        UI_HubRecord rec = {};
        rec.kind = k;
        rec.flags = down ? 4 : 0;
        return UTgetInputEvents()->dispatch(&rec, 0);
    }

    OP_Network *net = nullptr;
    CMD_Manager *cmd = nullptr;
    std::ostringstream out;
    std::ostream *oldOut = nullptr;
};

const int keyQ = UT_KEY_A + ('q' - 'a');

} // namespace

TEST_F(CHOP_ButtonPanelTest, HotKeysFollowTheKeyboardRowsFromTheHotKey)
{
    auto *b = panel<CHOP_ButtonPanel>(
        "button", {{"a", 0, nullptr}, {"b", 0, nullptr}, {"c", 0, nullptr},
                   {"d", 0, nullptr}});
    UT_String label;
    EXPECT_EQ(b->getItemLabel(0, label), 0); // "None"
    const struct {
        int hotkey;
        // "" for a channel past the end of the keyboard order: it has key
        // code 0, whose name is "invalid", so its label answers 0 rather
        // than showing "invalid" beside the button.
        std::vector<std::string> labels;
    } cases[] = {
        {keyQ, {"q", "w", "e", "r"}},
        {UT_KEY_PAD0 + 9, {"keypad 9", "", "", ""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hotkey);
        b->setInt("hotkey", c.hotkey, 0, 0.0f);
        for (int i = 0; i < 4; i++) {
            UT_String l;
            const int has = b->getItemLabel(i, l);
            EXPECT_EQ(has, c.labels[(size_t)i].empty() ? 0 : 1) << i;
            if (has) {
                EXPECT_STREQ(l.buffer(), c.labels[(size_t)i].c_str());
            }
        }
    }
}

TEST_F(CHOP_ButtonPanelTest, HeldKeyPressesOnceAndScriptsRunPerChange)
{
    auto *b = panel<CHOP_ButtonPanel>("button", {{"m", CHOP_BUTTON_MOMENTARY, nullptr},
                                                 {"t", CHOP_BUTTON_TOGGLE, nullptr}});
    b->setString(UT_String("echo on $I"), "onscript", 0, 0.0f);
    b->setString(UT_String("echo off $I"), "offscript", 0, 0.0f);
    b->setInt("hotkey", keyQ, 0, 0.0f);
    transcript();

    // q (momentary): repeats of the held key press once, the release once.
    EXPECT_EQ(key(keyQ, 1), 1);
    EXPECT_EQ(key(keyQ, 1), 1);
    EXPECT_EQ(key(keyQ, 1), 1);
    EXPECT_EQ(b->getChannelValue(0), 1.0f);
    EXPECT_EQ(key(keyQ, 0), 1);
    EXPECT_EQ(b->getChannelValue(0), 0.0f);
    EXPECT_EQ(transcript(), "on 0\noff 0\n");

    // w (toggle) pressed twice: on, then off; releases do nothing.
    const int keyW = UT_KEY_A + ('w' - 'a');
    key(keyW, 1);
    key(keyW, 0);
    EXPECT_EQ(b->getChannelValue(1), 1.0f);
    key(keyW, 1);
    key(keyW, 0);
    EXPECT_EQ(b->getChannelValue(1), 0.0f);
    EXPECT_EQ(transcript(), "on 1\noff 1\n");

    // A key of no channel is not handled; "None" handles nothing.
    EXPECT_EQ(key(UT_KEY_A + ('z' - 'a'), 1), 0);
    b->setInt("hotkey", 0, 0, 0.0f);
    EXPECT_EQ(key(keyQ, 1), 0);
}

// A locked bank leaves its hot keys alone: the key is not handled and no
// value changes until the lock is cleared.
TEST_F(CHOP_ButtonPanelTest, LockedBanksIgnoreTheirHotKeys)
{
    auto *b = panel<CHOP_ButtonPanel>("button", {{"t", CHOP_BUTTON_TOGGLE, nullptr}});
    auto *m = panel<CHOP_MenuPanel>("menu", {{"m1", 0, nullptr}});
    const struct {
        CHOP_Panel *node;
        int key;
    } banks[] = {{b, keyQ}, {m, UT_KEY_A + ('a' - 'a')}};
    for (const auto &c : banks) {
        SCOPED_TRACE(c.node->getName().buffer());
        c.node->setInt("hotkey", c.key, 0, 0.0f);
        c.node->setLock(OP_HARD_LOCK);
        EXPECT_EQ(key(c.key, 1), 0);
        EXPECT_EQ(key(c.key, 0), 0);
        EXPECT_EQ(c.node->getChannelValue(0), 0.0f);
        c.node->setLock(OP_UNLOCKED);
        EXPECT_EQ(key(c.key, 1), 1);
        EXPECT_EQ(key(c.key, 0), 1);
        EXPECT_EQ(c.node->getChannelValue(0), 1.0f);
    }
}

TEST_F(CHOP_ButtonPanelTest, FirstFillRunsEachScriptOnce)
{
    auto *b = panel<CHOP_ButtonPanel>("button", {{"x", 1, nullptr}, {"y", 1, nullptr}});
    b->setString(UT_String("echo on $I"), "onscript", 0, 0.0f);
    b->setString(UT_String("echo off $I"), "offscript", 0, 0.0f);
    b->setChannelValue(1, 1.0f, CHOP_SET_QUIET);
    transcript();
    GAD_Description d;
    ASSERT_EQ(b->getGadgetInfo(&d, 0), 1);
    EXPECT_EQ(d.type, GAD_TYPE_BUTTON);
    EXPECT_EQ(d.button.look, 11);
    EXPECT_EQ(d.button.offImage.source, 3);
    EXPECT_FLOAT_EQ(d.button.focusColor[1], 0.6f);
    EXPECT_EQ(transcript(), "off 0\non 1\n");
    GAD_Description again;
    b->getGadgetInfo(&again, 0);
    EXPECT_EQ(transcript(), "");
}

TEST_F(CHOP_ButtonPanelTest, RadioGroupsStayExclusive)
{
    auto *b = panel<CHOP_ButtonPanel>(
        "button", {{"g1", 2, "g"}, {"g2", 2, "g"}, {"g3", 2, "g"},
                   {"h1", 2, "h"}});
    b->setString(UT_String("echo off $I"), "offscript", 0, 0.0f);
    b->setChannelValue(0, 1, CHOP_SET_QUIET);
    b->setChannelValue(3, 1, CHOP_SET_QUIET);
    transcript();
    OP_Context ctx(0);
    EXPECT_EQ(b->trigger(ctx, 1, CHOP_TRIGGER_PRESS), 1);
    EXPECT_EQ(b->getChannelValue(0), 0.0f);
    EXPECT_EQ(b->getChannelValue(1), 1.0f);
    EXPECT_EQ(b->getChannelValue(3), 1.0f);
    EXPECT_EQ(transcript(), "off 0\n");
    EXPECT_EQ(b->trigger(ctx, 1, CHOP_TRIGGER_RELEASE), 0);
}

TEST_F(CHOP_ButtonPanelTest, BNumberChannelsMirrorToMidiInMapModes)
{
    auto *b = panel<CHOP_ButtonPanel>("button", {{"b12", 1, nullptr}, {"b12x", 1, nullptr}});
    // A MIDI In Map of button 12 reads the mirrored value.
    auto *map = dynamic_cast<CHOP_MidiInMap *>(net->createNode("midiinmap", "map"));
    ASSERT_NE(map, nullptr);
    map->setString(UT_String(""), "sliders", 0, 0.0f);
    map->setString(UT_String("b12"), "buttons", 0, 0.0f);
    OP_Context ctx(0);
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    for (int mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        beat->setMapMode(mode);
        beat->setMappedValue(11, 0.0f);
        map->opChanged(OP_PARM_CHANGED);
        const CL_Clip *clip = map->getCookedClip(&ctx);
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->getNumTracks(), 1);
        EXPECT_EQ((*clip->getTrack(0))(0), 0.0f);
        b->setChannelValue(0, 1.0f, CHOP_SET_QUIET);
        b->setChannelValue(1, 1.0f, CHOP_SET_QUIET);
        float v = -1;
        beat->getMappedValue(11, &v);
        const float want = mode == 1 || mode == 2 ? 1.0f : 0.0f;
        EXPECT_EQ(v, want);
        // The panel's notice is passed over: the map shows the value at
        // its next cook.
        EXPECT_EQ((*map->getCookedClip(&ctx)->getTrack(0))(0), 0.0f);
        map->opChanged(OP_PARM_CHANGED);
        EXPECT_EQ((*map->getCookedClip(&ctx)->getTrack(0))(0), want);
    }
}

// A channel mirrors when its name is b and decimal digits only, however
// many digits: b000000012 is button 12 (slot 11); b and b1x are not.
TEST_F(CHOP_ButtonPanelTest, BNumberNamesAreReadWholeWithLeadingZeros)
{
    auto *b = panel<CHOP_ButtonPanel>(
        "button", {{"b000000012", 1, nullptr}, {"b", 1, nullptr},
                   {"b3x", 1, nullptr}, {"b00000000000000000000005", 1, nullptr}});
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    beat->setMapMode(1);
    const struct {
        int channel;
        int slot; // -1: mirrors to no slot
    } cases[] = {{0, 11}, {1, -1}, {2, -1}, {3, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.channel);
        for (int s = 0; s < 12; s++)
            beat->setMappedValue(s, 0.0f);
        b->setChannelValue(c.channel, 1.0f, CHOP_SET_QUIET);
        for (int s = 0; s < 12; s++) {
            float v = -1;
            beat->getMappedValue(s, &v);
            EXPECT_EQ(v, s == c.slot ? 1.0f : 0.0f) << s;
        }
        b->setChannelValue(c.channel, 0.0f, CHOP_SET_QUIET);
    }
    beat->setMapMode(0);
}

TEST_F(CHOP_ButtonPanelTest, MenuStepsOnReleaseAndRunsItsScript)
{
    auto *m = panel<CHOP_MenuPanel>("menu", {{"m1", 0, nullptr}});
    m->setString(UT_String("echo picked $V"), "script", 0, 0.0f);
    // The text is the item of the value truncated toward zero.
    const struct {
        float value;
        const char *text; // null: no text
    } items[] = {{1.0f, "second"}, {1.9f, "second"}, {-0.5f, "first"},
                 {2.99f, "third"}, {3.0f, nullptr},  {-1.0f, nullptr}};
    for (const auto &c : items) {
        SCOPED_TRACE(c.value);
        UT_String text;
        EXPECT_EQ(m->formatChannelValue(text, c.value, 0), c.text ? 1 : 0);
        if (c.text) {
            EXPECT_STREQ(text.buffer(), c.text);
        }
    }

    m->setChannelValue(0, 2.0f, CHOP_SET_QUIET);
    transcript();
    OP_Context ctx(0);
    EXPECT_EQ(m->trigger(ctx, 0, CHOP_TRIGGER_PRESS), 0);
    EXPECT_EQ(m->trigger(ctx, 0, CHOP_TRIGGER_RELEASE), 1);
    EXPECT_EQ(m->getChannelValue(0), 0.0f);
    EXPECT_EQ(transcript(), "picked 0\n");
    // A value far outside the items comes back within them in one step: a
    // single subtraction of the item count would leave it outside (with no
    // text) for many more releases, while a stray value is to be brought
    // back into range by the step.
    m->setChannelValue(0, 1e6f, CHOP_SET_QUIET);
    m->trigger(ctx, 0, CHOP_TRIGGER_RELEASE);
    EXPECT_LT(m->getChannelValue(0), 3.0f);
    EXPECT_GE(m->getChannelValue(0), 0.0f);

    // Hot keys step on every release.
    m->setInt("hotkey", keyQ, 0, 0.0f);
    m->setChannelValue(0, 0.0f, CHOP_SET_QUIET);
    key(keyQ, 1);
    key(keyQ, 0);
    EXPECT_EQ(m->getChannelValue(0), 1.0f);
    EXPECT_EQ(m->getHotKey(), keyQ);
}

TEST_F(CHOP_ButtonPanelTest, BeatShowsTheBeatState)
{
    auto *b = dynamic_cast<CHOP_Beat *>(net->createNode("beat", "beat1"));
    ASSERT_NE(b, nullptr);
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    beat->setBeat(-5.5f, 0.0f);
    beat->setPhase(0.12345f);
    // floor(-5.5) = -6 -> 2; floor(-5.5 / 4) = -2 -> 2; ramp -1.375 - -2.
    EXPECT_EQ(b->getChannelValue(CHOP_BEAT_QUARTERBEATS), 2.0f);
    EXPECT_EQ(b->getChannelValue(CHOP_BEAT_BEATS), 2.0f);
    EXPECT_FLOAT_EQ(b->getChannelValue(CHOP_BEAT_RAMP), 0.625f);

    const struct {
        int index;
        float value;
        const char *text;
    } texts[] = {{CHOP_BEAT_QUARTERBEATS, 3, "4/4"},
                 {CHOP_BEAT_BPM, 120.04f, "120 bpm"},
                 {CHOP_BEAT_TAP, 1, "on"},
                 {CHOP_BEAT_LISTEN, 0, "off"},
                 {CHOP_BEAT_PHASE, 0, "12.3%"}};
    for (const auto &c : texts) {
        SCOPED_TRACE(c.text);
        UT_String s;
        ASSERT_EQ(b->formatChannelValue(s, c.value, c.index), 1);
        EXPECT_STREQ(s.buffer(), c.text);
    }
    UT_String none;
    EXPECT_EQ(b->formatChannelValue(none, 0, 7), 0);

    // The tap and listen labels name the beat state's keyboard keys (long
    // keypad names), not the MIDI controllers those switches also answer.
    beat->setTapController(64);
    beat->setListenController(65);
    beat->setTapKey(11);
    beat->setListenKey(45);
    UT_String tapLabel, listenLabel, other;
    ASSERT_EQ(b->getItemLabel(CHOP_BEAT_TAP, tapLabel), 1);
    ASSERT_EQ(b->getItemLabel(CHOP_BEAT_LISTEN, listenLabel), 1);
    EXPECT_STREQ(tapLabel.buffer(), "a");
    EXPECT_STREQ(listenLabel.buffer(), "keypad 6");
    EXPECT_EQ(b->getItemLabel(CHOP_BEAT_BPM, other), 0);

    b->setChannelValue(CHOP_BEAT_BPM, 90.0f, CHOP_SET_QUIET);
    EXPECT_FLOAT_EQ(beat->getBeatsPerMinute(), 90.0f);
    b->setChannelValue(CHOP_BEAT_TAP, 1.0f, CHOP_SET_QUIET);
    EXPECT_EQ(beat->getTap(), 1);
    EXPECT_EQ(b->findChannelIndex("bpm"), CHOP_BEAT_BPM);
    EXPECT_EQ(b->findChannelIndex("nope"), -1);
    EXPECT_STREQ(b->getChannelName(CHOP_BEAT_RAMP), "ramp");

    GAD_Description d;
    ASSERT_EQ(b->getGadgetInfo(&d, 0), 1);
    EXPECT_EQ(d.type, GAD_TYPE_BEAT);
    EXPECT_FLOAT_EQ(d.beat.backColor[2], 0.4f);
    OP_Context ctx(0);
    const CL_Clip *clip = b->getCookedClip(&ctx);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getTrackLength(), 1);
}

TEST_F(CHOP_ButtonPanelTest, ScriptThatDeletesItsNodeStopsThere)
{
    // A synth's script may delete its own node: nothing of it is touched
    // afterwards (the sanitizers would see it).
    auto *b = panel<CHOP_ButtonPanel>(
        "button", {{"g1", 2, "g"}, {"g2", 2, "g"}, {"g3", 2, "g"}});
    b->setChannelValue(0, 1, CHOP_SET_QUIET);
    b->setChannelValue(2, 1, CHOP_SET_QUIET);
    b->setString(UT_String("oprm /ch/ch1/button"), "offscript", 0, 0.0f);
    OP_Context ctx(0);
    std::ostringstream err;
    std::ostream *oldErr = cmd->setErrorStream(&err);
    b->trigger(ctx, 1, CHOP_TRIGGER_PRESS);
    cmd->setErrorStream(oldErr);
    EXPECT_EQ(net->findChild("button"), nullptr) << err.str() << transcript();
}

TEST_F(CHOP_ButtonPanelTest, InputPressesStopAtAScriptThatDeletesItsNode)
{
    // Both input channels rise in one cook; the first button's script
    // deletes the node, so the second is not pressed and its script does
    // not run.
    auto *b = panel<CHOP_ButtonPanel>("button", {{"p", CHOP_BUTTON_MOMENTARY, nullptr},
                                                 {"q", CHOP_BUTTON_MOMENTARY, nullptr}});
    b->setString(UT_String("echo on $I; oprm /ch/ch1/button"), "onscript", 0, 0.0f);
    auto *in = dynamic_cast<CHOP_Node *>(net->createNode("constant", "in"));
    ASSERT_NE(in, nullptr);
    for (int i = 0; i < 2; i++) {
        const std::string n = std::to_string(i);
        in->setString(UT_String(i ? "b" : "a"), ("name" + n).c_str(), 0, 0.0f);
        in->setFloat(("value" + n).c_str(), 1.0f, 0, 0.0f);
    }
    b->setInput(0, in);
    transcript();
    std::ostringstream err;
    std::ostream *oldErr = cmd->setErrorStream(&err);
    OP_Context ctx(0);
    b->getCookedClip(&ctx);
    cmd->setErrorStream(oldErr);
    EXPECT_EQ(net->findChild("button"), nullptr) << err.str();
    EXPECT_EQ(transcript(), "on 0\n") << err.str();
}

TEST_F(CHOP_ButtonPanelTest, ScriptsFromASynthRunAsTheSynth)
{
    // The same script made by the user runs; made while a synth's content
    // loads it runs at the synth level, where the command is refused.
    for (bool untrusted : {false, true}) {
        SCOPED_TRACE(untrusted);
        auto *b = panel<CHOP_ButtonPanel>("button", {{"x", 1, nullptr}});
        {
            CMD_ContentScope content(*cmd, untrusted);
            b->setString(UT_String("dsreload"), "onscript", 0, 0.0f);
        }
        std::ostringstream err;
        std::ostream *oldErr = cmd->setErrorStream(&err);
        OP_Context ctx(0);
        b->trigger(ctx, 0, CHOP_TRIGGER_PRESS);
        cmd->setErrorStream(oldErr);
        EXPECT_EQ(err.str().find("synth") != std::string::npos, untrusted)
            << err.str();
        net->destroyNode(b);
    }
}

TEST_F(CHOP_ButtonPanelTest, PictureNamesFromASynthReadOnlyItsArchive)
{
    // The same file read for the user and for a synth's parameter: the
    // synth reaches only its own archive, so a disk file is refused.
    kvtest::ScratchDir dir;
    const std::string path = dir.file("pic.tif");
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 -c \"from PIL import Image; "
                                 "Image.new('RGB', (4, 4)).save('" + path + "')\""),
              0);
    GAD_ImageLook look;
    EXPECT_EQ(look.setImage(path.c_str(), 0), 1);
    EXPECT_EQ(look.setImage(path.c_str(), 1), 0);
    GADresetImageCache();
}

namespace {

// One parameter as a saved synth stores it: token, type word, components,
// defaults (numbers, or texts for strings), menu tokens separated by ';'
// (null: not checked) and the export level.
struct PanelParmRow {
    const char *token;
    unsigned word;
    int size;
    std::vector<const char *> defaults;
    const char *menu = nullptr;
    int exportLevel = 0;
};

} // namespace

// Each member's own page, after the folder switcher of its tab, the
// "Panels" tab (14) and the "Common" tab (9), as the operator tables
// give them: tokens, type words, sizes, defaults, menus, image folders
// and export levels, then the common panel parameters.
TEST_F(CHOP_ButtonPanelTest, MemberPagesMatchTheirTables)
{
    const char *kt = "$KT/Map/default.tif";
    const std::vector<PanelParmRow> button = {
        {"btype", 0x1, 1, {"1"}, "momentary;toggle;radio"},
        {"onscript", 0x3, 1, {""}},
        {"offscript", 0x3, 1, {""}},
        {"hotkey", 0x1, 1, {"0"}},
        {"blook", 0x1, 1, {"11"},
         "stepup;stepdown;stepleft;stepright;bevelup;bevel2up;beveldown;"
         "jumpup;popup;popdown;enter;push;radio;check;bevelcheck;custom"},
        {"imgswitcher", 0x409, 3, {"4", "5", "7"}},
        {"onimagesrc", 0x1, 1, {"0"}, "off;usedisk;usecop"},
        {"onicename", 0x3, 1, {""}},
        {"oncopname", 0x3, 1, {""}},
        {"onfilename", 0x70203, 1, {kt}, nullptr, 8},
        {"offimagesrc", 0x1, 1, {"3"}, "off;usedisk;usecop;copyon"},
        {"officename", 0x3, 1, {""}},
        {"offcopname", 0x3, 1, {""}},
        {"offfilename", 0x70203, 1, {kt}, nullptr, 8},
        {"offdimmer", 0x202, 1, {"0.4"}},
        {"imageaspect", 0x101, 1, {"0"}},
        {"labelpos", 0x1, 1, {"0"}, "none;overlay;left;right;bottom;top"},
        {"labelsize", 0x202, 1, {"0.5"}},
        {"labelopaque", 0x101, 1, {"0"}, nullptr, 1},
        {"labelcolor", 0x202, 3, {"0.6", "0.6", "0.6"}},
        {"focustype", 0x1, 1, {"3"}, "none;border;brighten;both"},
        {"focuscolor", 0x202, 3, {"0.4", "0.6", "0.3"}},
    };
    const std::vector<PanelParmRow> menu = {
        {"menuitems", 0x3, 1, {"first second third"}},
        {"menulook", 0x1, 1, {"6"},
         "pulldown;selector;jumpup;popup;popdown;enter;push;custom"},
        {"menuformat", 0x1, 1, {"2"}, "label;item;labelitem"},
        {"script", 0x3, 1, {""}},
        {"hotkey", 0x1, 1, {"0"}},
    };
    const std::vector<PanelParmRow> knob = {
        {"dir", 0x1, 1, {"1"}, "horizontal;vertical"},
        {"range", 0x262, 2, {"0", "1"}},
        {"clower", 0x101, 1, {"0"}, nullptr, 1},
        {"clowerv", 0x202, 1, {"0"}},
        {"cupper", 0x101, 1, {"0"}, nullptr, 1},
        {"cupperv", 0x202, 1, {"1"}},
        {"labellen", 0x202, 1, {"1"}},
        {"valuelen", 0x202, 1, {"0.9"}},
        {"precision", 0x302, 2, {"2", "2"}},
        {"innercol", 0x232, 3, {"0.32", "0.35", "0.4"}},
        {"notchcol", 0x232, 3, {"0.95", "0.95", "0"}},
        {"hashcol", 0x232, 3, {"0", "0", "0"}},
        {"script", 0x3, 1, {""}},
        {"hotkey", 0x1, 1, {"0"}},
        {"keymouse", 0x1, 1, {"2"}, "allx;ally;allxy"},
        {"look", 0x1, 1, {"0"}, "knob;wheel;image"},
        {"imgswitcher", 0x409, 2, {"4", "5"}},
        {"baseimage", 0x1, 1, {"0"}, "off;usedisk;usecop"},
        {"basenet", 0x3, 1, {""}},
        {"basenode", 0x3, 1, {""}},
        {"basefile", 0x70203, 1, {kt}, nullptr, 8},
        {"thumbimage", 0x1, 1, {"0"}, "off;usedisk;usecop"},
        {"thumbnet", 0x3, 1, {""}},
        {"thumbnode", 0x3, 1, {""}},
        {"thumbfile", 0x70203, 1, {kt}, nullptr, 8},
        {"thumbalpha", 0x101, 1, {"1"}},
    };
    const std::vector<PanelParmRow> beat = {
        {"dir", 0x1, 1, {"1"}, "horizontal;vertical"},
        {"backcol", 0x232, 3, {"0.32", "0.35", "0.4"}},
    };
    const struct {
        const char *type;
        int tab;
        int maxInputs;
        const std::vector<PanelParmRow> *rows;
    } types[] = {{"button", 6, 1, &button},
                 {"menu", 5, 1, &menu},
                 {"knob", 17, 2, &knob},
                 {"beat", 2, 0, &beat}};
    for (const auto &ty : types) {
        SCOPED_TRACE(ty.type);
        OP_OperatorType *op =
            CHOPNET_Node::getChildTable()->getOperatorType(ty.type);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->getMinInputs(), 0);
        EXPECT_EQ(op->getMaxInputs(), ty.maxInputs);
        EXPECT_EQ(op->getFlags(), 2u);
        EXPECT_NE(op->getVariable("V"), nullptr);
        EXPECT_NE(op->getVariable("I"), nullptr);
        const PRM_Template *t = op->getTemplates();
        ASSERT_STREQ(t[0].getToken(), "stdswitcher");
        ASSERT_EQ(t[0].getVectorSize(), 3);
        EXPECT_EQ((int)t[0].getDefault(0)->getFloat(), ty.tab);
        EXPECT_EQ((int)t[0].getDefault(1)->getFloat(), 14);
        EXPECT_STREQ(t[0].getDefault(1)->getString(), "Panels");
        EXPECT_EQ((int)t[0].getDefault(2)->getFloat(), 9);
        EXPECT_STREQ(t[0].getDefault(2)->getString(), "Common");
        const std::vector<PanelParmRow> &rows = *ty.rows;
        for (size_t i = 0; i < rows.size(); i++) {
            const PanelParmRow &r = rows[i];
            const PRM_Template &p = t[i + 1];
            SCOPED_TRACE(r.token);
            ASSERT_NE(p.getType(), 0u);
            EXPECT_STREQ(p.getToken(), r.token);
            EXPECT_EQ(p.getType(), r.word);
            EXPECT_EQ(p.getVectorSize(), r.size);
            EXPECT_EQ(p.getExtendedType(), r.exportLevel);
            const bool text = (r.word & 0xf) == 0x3;
            for (size_t k = 0; k < r.defaults.size(); k++) {
                const PRM_Default *d = p.getDefault((int)k);
                ASSERT_NE(d, nullptr);
                if (text) {
                    EXPECT_STREQ(d->getString() ? d->getString() : "",
                                 r.defaults[k]);
                } else {
                    EXPECT_FLOAT_EQ(d->getFloat(), std::stof(r.defaults[k]));
                }
            }
            if (r.menu) {
                EXPECT_EQ(kvtest::chopMenuItems(p), r.menu);
            }
        }
        // The hot-key menu: "none", then the 49 keys.
        for (size_t i = 0; i < rows.size(); i++)
            if (!std::strcmp(rows[i].token, "hotkey")) {
                const PRM_Name *items =
                    t[i + 1].getChoiceListPtr()->getItems();
                ASSERT_NE(items, nullptr);
                int n = 0;
                while (items[n].getToken())
                    n++;
                EXPECT_EQ(n, 50);
                EXPECT_STREQ(items[0].getToken(), "none");
                EXPECT_STREQ(items[1].getToken(), "key0");
                EXPECT_STREQ(items[49].getToken(), "keypadperiod");
            }
        // The common panel parameters follow the member's own.
        EXPECT_NE(t[rows.size() + 1].getType(), 0u);
    }
    // The image folders of the button and the knob.
    const PRM_Template *bt =
        CHOPNET_Node::getChildTable()->getOperatorType("button")->getTemplates();
    EXPECT_STREQ(bt[6].getDefault(0)->getString(), "On Image");
    EXPECT_STREQ(bt[6].getDefault(1)->getString(), "Off Image");
    EXPECT_STREQ(bt[6].getDefault(2)->getString(), "Common");
    // Label proportion 0 to 1 and precision 0 to 10 as their kinds say.
    const PRM_Range *labelSize = bt[18].getRangePtr();
    ASSERT_NE(labelSize, nullptr);
    EXPECT_EQ(labelSize->getMinFlags(), 3);
    EXPECT_EQ(labelSize->getMaxFlags(), 3);
    EXPECT_DOUBLE_EQ(labelSize->getMax(), 1.0);
    const PRM_Template *kt2 =
        CHOPNET_Node::getChildTable()->getOperatorType("knob")->getTemplates();
    EXPECT_STREQ(kt2[17].getDefault(0)->getString(), "Base Image");
    EXPECT_STREQ(kt2[17].getDefault(1)->getString(), "Thumb Image");
    const PRM_Range *precision = kt2[9].getRangePtr();
    ASSERT_NE(precision, nullptr);
    EXPECT_EQ(precision->getMinFlags(), 3);
    EXPECT_EQ(precision->getMaxFlags(), 1);
    EXPECT_DOUBLE_EQ(precision->getMax(), 10.0);
}

namespace {

// The change records the beat state's listeners heard, with the tap,
// listen and tempo the state held when each record came.
struct HeardRecords {
    std::vector<std::vector<int>> records;
    std::vector<std::vector<float>> states;
    static void hear(void *self, const void *event)
    {
        const int *w = static_cast<const int *>(event);
        auto *h = static_cast<HeardRecords *>(self);
        h->records.emplace_back(w, w + 10);
        const UT_MidiBeatState *b = UTgetMidiBeatState();
        h->states.push_back({float(b->getTap()), float(b->getListen()),
                             b->getBeatsPerMinute()});
    }
};

} // namespace

// Setting the beat's tap, listen and tempo values tells the other
// listeners which switch changed, once per real change, and the state
// already holds the new value when they hear it (the device mapper times
// its tap tempo from the state's tap); the phase is set without a record;
// the description carries the background colour.
// Dimmer Value starts from the channel operators' shared default 0.4, not a
// copy of its own.
TEST_F(CHOP_ButtonPanelTest, DimmerUsesTheSharedDefault)
{
    const PRM_Template *found = nullptr;
    for (const PRM_Template *t = CHOPgetButtonPanelTemplates(); t->getType() != 0; t++)
        if (t->getToken() && std::strcmp(t->getToken(), "offdimmer") == 0)
            found = t;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getDefaults(), &CHOPpointFourDefault());
}

TEST_F(CHOP_ButtonPanelTest, BeatChangesSendOneRecordEach)
{
    auto *b = dynamic_cast<CHOP_Beat *>(net->createNode("beat", "beat1"));
    ASSERT_NE(b, nullptr);
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    beat->setTap(0);
    beat->setListen(0);
    beat->setBeatsPerMinute(120.0f);
    HeardRecords heard;
    beat->addListener(&heard, HeardRecords::hear);
    const struct {
        int index;
        float value;
        std::vector<int> record; // empty: none sent
        std::vector<float> state; // tap, listen, tempo as the record is heard
    } cases[] = {
        {CHOP_BEAT_TAP, 1.7f, {-2, -2, -2, 0, 0, 1, 0, 0, 1, 0}, {1, 0, 120}},
        {CHOP_BEAT_TAP, 1.0f, {}, {}},
        {CHOP_BEAT_LISTEN, 1.0f, {-2, -2, -2, 0, 1, 0, 0, 0, 1, 0}, {1, 1, 120}},
        {CHOP_BEAT_LISTEN, 1.0f, {}, {}},
        {CHOP_BEAT_BPM, 96.5f, {-2, -2, -2, 0, 0, 0, 1, 0, 1, 0}, {1, 1, 96.5f}},
        {CHOP_BEAT_BPM, 96.5f, {}, {}},
        {CHOP_BEAT_PHASE, 0.25f, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.index << " " << c.value);
        heard.records.clear();
        heard.states.clear();
        b->setChannelValue(c.index, c.value, CHOP_SET_QUIET);
        if (c.record.empty()) {
            EXPECT_TRUE(heard.records.empty());
        } else {
            ASSERT_EQ(heard.records.size(), 1u);
            EXPECT_EQ(heard.records[0], c.record);
            EXPECT_EQ(heard.states[0], c.state);
        }
    }
    beat->removeListener(&heard, HeardRecords::hear);
    EXPECT_EQ(beat->getTap(), 1);
    EXPECT_EQ(beat->getListen(), 1);
    EXPECT_FLOAT_EQ(beat->getBeatsPerMinute(), 96.5f);
    EXPECT_FLOAT_EQ(beat->getPhase(), 0.25f);

    // The beat gadget picks its row or column layout from the description's
    // direction word, so the word carries "Direction" (Horizontal 0,
    // Vertical 1) rather than a constant 0 that would leave the menu
    // without effect.
    GAD_Description d;
    for (int dir : {0, 1}) {
        SCOPED_TRACE(dir);
        b->setInt("dir", dir, 0, 0.0f);
        ASSERT_EQ(b->getGadgetInfo(&d, 0), 1);
        EXPECT_EQ(d.type, GAD_TYPE_BEAT);
        EXPECT_EQ(d.beat.word, dir);
    }
}

namespace {

// Which of each member's own parameters rebuild the gadget (1) and which
// change nothing shown (0), row by row as the member tables give them.
TEST_F(CHOP_ButtonPanelTest, OwnParametersRebuildAsTheirTablesSay)
{
    const struct {
        const char *type;
        const char *rebuild;  // tokens answering 1
        const char *nothing;  // tokens answering 0
    } members[] = {
        {"button",
         "hotkey blook onimagesrc onicename oncopname onfilename offimagesrc officename "
         "offcopname offfilename offdimmer imageaspect labelpos labelsize labelopaque "
         "labelcolor focustype focuscolor",
         "btype onscript offscript imgswitcher"},
        {"menu", "menuitems menulook menuformat hotkey", "script"},
        {"knob",
         "dir labellen valuelen innercol notchcol hashcol look hotkey baseimage basenet "
         "basenode basefile thumbimage thumbnet thumbnode thumbfile thumbalpha",
         "range clower clowerv cupper cupperv precision script keymouse imgswitcher"},
        {"beat", "dir backcol", ""},
    };
    for (const auto &m : members) {
        SCOPED_TRACE(m.type);
        auto *p = dynamic_cast<CHOP_Panel *>(net->createNode(m.type, m.type));
        ASSERT_NE(p, nullptr);
        for (int want : {1, 0}) {
            std::istringstream words(want ? m.rebuild : m.nothing);
            std::string token;
            while (words >> token) {
                SCOPED_TRACE(token);
                const int index = p->getParmList()->getParmIndex(token.c_str());
                ASSERT_GE(index, 0);
                EXPECT_EQ(p->getParmClass(index), want);
            }
        }
    }
}

} // namespace

namespace {

// The beat position split into quarter beats (floor(b) mod 4), the ramp
// through a bar (b/4 - floor(b/4)) and the bar's beat (floor(b/4) mod 4),
// the remainders made non-negative; values worked by hand. Then the
// colour's read time and the ramp's text.
TEST_F(CHOP_ButtonPanelTest, BeatSplitsThePositionIntoQuartersRampAndBeats)
{
    auto *b = dynamic_cast<CHOP_Beat *>(net->createNode("beat", "beat1"));
    ASSERT_NE(b, nullptr);
    const struct {
        float position, quarter, ramp, beats;
    } cases[] = {
        {0.0f, 0, 0.0f, 0},       {3.5f, 3, 0.875f, 0},      {4.0f, 0, 0.0f, 1},
        {7.5f, 3, 0.875f, 1},     {17.25f, 1, 0.3125f, 0},   {-0.25f, 3, 0.9375f, 3},
        {-4.0f, 0, 0.0f, 3},      {-16.5f, 3, 0.875f, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.position);
        UTgetMidiBeatState()->setBeat(c.position, 0.0f);
        EXPECT_EQ(b->getChannelValue(CHOP_BEAT_QUARTERBEATS), c.quarter);
        EXPECT_FLOAT_EQ(b->getChannelValue(CHOP_BEAT_RAMP), c.ramp);
        EXPECT_EQ(b->getChannelValue(CHOP_BEAT_BEATS), c.beats);
    }
    // The background colour is read at the time the panel is filled at.
    cmd->execute("chadd /ch/ch1/beat1 backcolr ; "
                 "chkey -t 0 -F '$T' /ch/ch1/beat1/backcolr");
    GAD_Description d;
    ASSERT_EQ(b->getGadgetInfo(&d, 2.0f), 1);
    EXPECT_FLOAT_EQ(d.beat.backColor[0], 2.0f);
    ASSERT_EQ(b->getGadgetInfo(&d, 0.5f), 1);
    EXPECT_FLOAT_EQ(d.beat.backColor[0], 0.5f);

    // The ramp's text shows the beat state's phase, not the ramp value:
    // 0.4567 x 1000 truncated is 456, x 0.1 is 45.6.
    UTgetMidiBeatState()->setPhase(0.4567f);
    UT_String text;
    ASSERT_EQ(b->formatChannelValue(text, 0.9f, CHOP_BEAT_RAMP), 1);
    EXPECT_STREQ(text.buffer(), "45.6%");
}

} // namespace
