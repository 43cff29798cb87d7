// The MIDI Device Mapper's surface: its rows, the shared state a row's
// level writes (a button row as the MIDI In Map sees it) and the change
// records it sends, Learn and Next Learn, the device menus over the MIDI
// manager and the log of outgoing events.
#include "tests/app/OPUI_MidiMapperFixture.h"

#include "chop/CHOP_MidiInMap.h"
#include "clip/CL_Clip.h"
#include "cmd/CMD_Manager.h"
#include "input/UT_MidiEvent.h"
#include "op/OP_Director.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "op/OP_RootNetwork.h"
#include "tests/render/RE_TestContext.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

using midimapper_test::MapperFixture;

namespace {

// A MIDI manager with named devices that counts what is opened and sent.
class FakeMidiManager : public UT_MidiManager
{
public:
    // Kind 1 has two devices and any other kind has one. These counts must agree with the names
    // below, because a menu adds its "Off" entry to them: 2 + 1 gives three input entries, 1 + 1
    // gives two output entries.
    int getDeviceCount(int kind) override { return kind == 1 ? 2 : 1; }
    const char *getDeviceName(int index, int kind) override
    {
        static const char *const inputs[] = {"Keystation", "Fader Box"};
        if (kind == 1)
            return index >= 0 && index < 2 ? inputs[index] : nullptr;
        return index == 0 ? "Synth Out" : nullptr;
    }
    // Returns the running count, so the first call yields 1 and a zero count shows that no device
    // was opened.
    int openDevice(int, int) override { return ++opened; }
    int sendDevice(int, const UT_MidiEventList &events, int) override
    {
        // Counts events rather than calls: one list of three events adds 3.
        sent += int(events.count());
        return 1;
    }
    int opened = 0;
    int sent = 0;
};

// Reads a record as ten 32-bit words beginning at slider, so that one comparison covers them all.
// It relies on those members lying next to each other in that order; a change to the record's
// layout needs the count here and the expected words changed with it.
std::vector<int32_t> words(const UT_MidiBeatChange &r)
{
    const int32_t *w = &r.slider;
    return std::vector<int32_t>(w, w + 10);
}

// A missing symbol, or one that is not a UI_Feel, gives -1, which cannot be mistaken for a list
// with no rows.
int childCount(OPUI_MidiDeviceMapper &m, const char *name)
{
    auto *f = dynamic_cast<UI_Feel *>(m.getObjectSymbol(name));
    return f ? f->getChildCount() : -1;
}

} // namespace

TEST_F(MapperFixture, RowsAreBuiltOnceAndOnlyTheFirstOpeningMovesTheWindow)
{
    makeMapper();
    auto *win = dynamic_cast<UI_Feel *>(mapper->getObjectSymbol("mididevice.win"));
    ASSERT_NE(win, nullptr) << "the dialog was not read";
    // The rows add up to the entry count checked below: 96 + 96 + 8 + 1 + 1 + 1 = 203.
    const struct {
        const char *list;
        int rows;
    } lists[] = {{"mididevice.slider_list", 96}, {"mididevice.button_list", 96},
                 {"mididevice.bank_list", 8},    {"mididevice.tap_input", 1},
                 {"mididevice.listen_input", 1}, {"mididevice.timing_list", 1}};
    // The counts are taken again before each opening, so rows added a second time by an earlier
    // open() would show up here.
    for (int opening = 0; opening < 3; opening++) {
        SCOPED_TRACE(opening);
        ASSERT_EQ(mapper->getEntryCount(), 203);
        for (const auto &l : lists)
            EXPECT_EQ(childCount(*mapper, l.list), l.rows) << l.list;
        mapper->open(1);
        EXPECT_EQ(mapper->value("mididevice.open")->getInt(), 1);
        // The first opening places the window at (1, 1). The test then moves it to (3, 2), and the
        // later openings must leave it there.
        if (opening == 0) {
            EXPECT_FLOAT_EQ(win->getUnitX(), 1.0f);
            EXPECT_FLOAT_EQ(win->getUnitY(), 1.0f);
            win->setPosition(3.0f, 2.0f);
        } else {
            EXPECT_FLOAT_EQ(win->getUnitX(), 3.0f);
        }
        mapper->open(0);
        EXPECT_EQ(mapper->value("mididevice.open")->getInt(), 0);
    }
    // Labels, kinds and which rows have an Off pattern.
    const struct {
        int entry;
        const char *label;
        int kind;
        bool off;
    } rows[] = {{0, "Slider 1", OPUI_MIDI_SLIDER, false},
                {95, "Slider 96", OPUI_MIDI_SLIDER, false},
                {96, "Button 1", OPUI_MIDI_BUTTON, true},
                {199, "Bank 8", OPUI_MIDI_BANK, true},
                {200, "Tap", OPUI_MIDI_TAP, true},
                {201, "Listen", OPUI_MIDI_LISTEN, true},
                {202, "MIDI Clk", OPUI_MIDI_CLOCK, false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(mapper->entry(r.entry).label, r.label);
        EXPECT_EQ(mapper->entry(r.entry).kind, r.kind);
        // Compares whether the off value exists, not what text it holds.
        EXPECT_EQ(mapper->entry(r.entry).off != nullptr, r.off);
    }
}

TEST_F(MapperFixture, TheThirdSliderAtBankTwoWritesSlotEighteenInOneRecord)
{
    makeMapper();
    listen();
    // The third bank row, pressed and released, as its button does.
    UI_Value *bank = mapper->entry(OPUI_MIDI_FIRST_BANK + 2).level.get();
    // setValue() stores the level, changed() announces it and deliver() runs the queue. The beat
    // state is read after all three, since the handlers run from the queue.
    bank->setValue(1.0f);
    bank->changed(nullptr);
    deliver();
    bank->setValue(0.0f);
    bank->changed(nullptr);
    deliver();
    // The bank is still 2 after the release: letting go of a bank button does not return to bank
    // 0.
    EXPECT_EQ(UTgetMidiBeatState()->getBank(), 2);
    // The spy has been listening since before the bank was pressed, so its records are dropped
    // here to let the slider's record be counted alone.
    spy.records.clear();

    // The third slider row moved to 0.25 by its gadget.
    UI_Value *slider = mapper->entry(2).level.get();
    slider->setValue(0.25f);
    slider->changed(nullptr);
    deliver();
    // Starts at a value the slider is not given, so an output left unwritten cannot pass for 0.25.
    float v = -1.0f;
    // Both indices count from 0: bank 2 and slider 2 give slot 2 * 8 + 2 = 18.
    EXPECT_EQ(UTgetMidiBeatState()->getOutputValue(18, &v), 1);
    EXPECT_FLOAT_EQ(v, 0.25f);
    ASSERT_EQ(spy.records.size(), 1u);
    // The first word is the slider's slot. The other nine are compared too, so a record that also
    // reported some other change would fail.
    const std::vector<int32_t> golden = {18, -2, -2, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(words(spy.records[0]), golden);

    // A change that leaves the shared state as it was sends nothing.
    spy.records.clear();
    mapper->setLevel(OPUI_MIDI_LISTEN_ENTRY, 1.0f);
    // The record is there without a deliver(): listeners are called from within setLevel(), not
    // from the queue.
    ASSERT_EQ(spy.records.size(), 1u);
    EXPECT_EQ(spy.records[0].listen, 1);
    mapper->setLevel(OPUI_MIDI_LISTEN_ENTRY, 1.0f);
    EXPECT_EQ(spy.records.size(), 1u);
}

TEST_F(MapperFixture, AButtonRowReachesTheMidiInMap)
{
    makeMapper();
    auto director = std::make_unique<OP_Director>("director");
    // The roots are process-wide and are set before the first node is created below.
    OPsetRootNetwork(director.get());
    OPsetRootNode(director.get());
    OPsetRootManager(director->getCommandManager());
    auto *net = dynamic_cast<OP_Network *>(
        director->getManager(OP_MANAGER_CHANNELS)->createNode("ch", "ch1"));
    ASSERT_NE(net, nullptr);
    auto *map = dynamic_cast<CHOP_MidiInMap *>(net->createNode("midiinmap", "map"));
    ASSERT_NE(map, nullptr);
    map->setString(UT_String(""), "sliders", 0, 0.0f);
    // The name counts from 1 while entries count from 0, so b3 belongs to entry
    // OPUI_MIDI_FIRST_BUTTON + 2. The track read below carries the same name.
    map->setString(UT_String("b3"), "buttons", 0, 0.0f);
    OP_Context ctx(0);
    ASSERT_NE(map->getCookedClip(&ctx), nullptr);
    // Cooking once before any press gives a baseline of 0, so a later 1 has to come from the
    // button.
    EXPECT_EQ((*map->getCookedClip(&ctx)->getTrack("b3"))(0), 0.0f);
    // The third button row pressed and released by its gadget: button 2
    // of the beat state follows, and the map cooks again on each record.
    UI_Value *button = mapper->entry(OPUI_MIDI_FIRST_BUTTON + 2).level.get();
    // Press, release and press again: a map that cooked once, or held on to the first press, would
    // fail at the second or third step. The context stays the same throughout, so a new value
    // cannot come from asking with another one.
    for (float v : {1.0f, 0.0f, 1.0f}) {
        SCOPED_TRACE(v);
        button->setValue(v);
        button->changed(nullptr);
        deliver();
        EXPECT_EQ((*map->getCookedClip(&ctx)->getTrack("b3"))(0), v);
    }
    // The process-wide network pointer is cleared before the director it points at is destroyed.
    OPsetRootNetwork(nullptr);
    director.reset();
}

TEST_F(MapperFixture, TwoSlidersOrButtonsInOneRecordGiveSeveral)
{
    makeMapper();
    const struct {
        int first, second;
        // A pointer to member lets the same loop check the slider word and the button word.
        int32_t UT_MidiBeatChange::*word;
        int32_t one;
    } cases[] = {{0, 5, &UT_MidiBeatChange::slider, 0},
                 {96, 100, &UT_MidiBeatChange::button, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        UT_MidiBeatChange record = UT_MidiBeatChange::goLive();
        record.live = 0;
        // Called directly on a local record, with no queue involved. The level 0.5 differs from
        // the 0 that the fixture puts in every slot.
        mapper->applyValue(mapper->entry(c.first), 0.5f, record);
        EXPECT_EQ(record.*c.word, c.one);
        mapper->applyValue(mapper->entry(c.second), 0.5f, record);
        // The second row does not overwrite the first one's index: after sliders 0 and 5 the word
        // holds neither 0 nor 5 but the mark for several.
        EXPECT_EQ(record.*c.word, UT_MIDIBEAT_SEVERAL);
    }
}

TEST_F(MapperFixture, LearnClearsTheOtherRowsAndNextLearnStaysWithinItsKind)
{
    makeMapper();
    // The default preset gave the fifth button row its patterns.
    OPUI_MidiMapEntry &fifth = mapper->entry(OPUI_MIDI_FIRST_BUTTON + 4);
    EXPECT_STRNE(fifth.on->getString(), "");
    // Two rows of other kinds are armed by storing the flag without announcing it, so that both
    // are on at once when the fifth button row starts to learn.
    mapper->entry(0).learn->setValue(1);
    mapper->entry(OPUI_MIDI_TAP_ENTRY).learn->setValue(1);

    fifth.learn->setValue(1);
    fifth.learn->changed(nullptr);
    deliver();
    EXPECT_STREQ(fifth.on->getString(), "");
    EXPECT_STREQ(fifth.off->getString(), "");
    // The comparison gives 1 at entry 96 + 4 = 100 and 0 elsewhere, so this checks every row,
    // whatever its kind.
    for (int i = 0; i < mapper->getEntryCount(); i++)
        EXPECT_EQ(mapper->entry(i).learn->getInt(),
                  i == OPUI_MIDI_FIRST_BUTTON + 4)
            << i;
    // The sixth row's texts stay until it learns in turn.
    EXPECT_STRNE(mapper->entry(OPUI_MIDI_FIRST_BUTTON + 5).on->getString(), "");

    // The learn flag moves from entry 100 to 101, and the newly armed row loses its pattern just
    // as if its own Learn had been pressed.
    announce("mididevice.nextlearn", 1);
    EXPECT_EQ(fifth.learn->getInt(), 0);
    EXPECT_EQ(mapper->entry(OPUI_MIDI_FIRST_BUTTON + 5).learn->getInt(), 1);
    EXPECT_STREQ(mapper->entry(OPUI_MIDI_FIRST_BUTTON + 5).on->getString(), "");

    // From the last button row Next Learn goes nowhere.
    OPUI_MidiMapEntry &last = mapper->entry(OPUI_MIDI_FIRST_BANK - 1);
    last.learn->setValue(1);
    last.learn->changed(nullptr);
    deliver();
    announce("mididevice.nextlearn", 1);
    EXPECT_EQ(last.learn->getInt(), 1);
    EXPECT_EQ(mapper->entry(OPUI_MIDI_FIRST_BANK).learn->getInt(), 0);
}

TEST_F(MapperFixture, DeviceMenusListTheManagersDevicesAndOpenNothing)
{
    auto *fake = new FakeMidiManager;
    // Installed before makeMapper(), because the menus are checked right after it. The test keeps
    // the pointer to read the counters and does not delete it; TearDown() puts another manager in
    // its place.
    UTsetMidiManager(fake);
    makeMapper();
    auto *in = dynamic_cast<UI_MenuValue *>(mapper->value("mididevice.source1"));
    auto *out = dynamic_cast<UI_MenuValue *>(mapper->value("mididevice.dest"));
    ASSERT_TRUE(in && out);
    // "Off" takes index 0, so device n is found at entry n + 1: "Fader Box", device 1, is entry 2.
    ASSERT_EQ(in->getEntryCount(), 3);
    EXPECT_STREQ(in->getEntryLabel(0), "Off");
    EXPECT_STREQ(in->getEntryLabel(2), "Fader Box");
    ASSERT_EQ(out->getEntryCount(), 2);
    EXPECT_STREQ(out->getEntryLabel(1), "Synth Out");

    announce("mididevice.source1", 2);
    EXPECT_EQ(fake->opened, 0);
    EXPECT_EQ(fake->sent, 0);
    // The name has to be in place before Save is announced, as the preset is looked up under it
    // afterwards.
    mapper->value("mididevice.name")->setValue("choice");
    announce("mididevice.save", 1);
    std::string body;
    ASSERT_EQ(mapper->presetFile().find("choice", body), 1);
    // The preset holds the device's label, not its menu index. The line breaks on both sides make
    // the whole line match, not a part of a longer one.
    EXPECT_NE(body.find("\nSource1:Fader Box\n"), std::string::npos) << body;
    EXPECT_NE(body.find("\nDestination:Off\n"), std::string::npos);
}

TEST_F(MapperFixture, OutgoingEventsAreLoggedWhileOutEventsIsOn)
{
    makeMapper();
    ASSERT_NE(mapper->getLogGadget(), nullptr);
    // The bytes of the messages as python3-mido builds them.
    std::string ref;
    // Needs python3 with the mido module on the machine; a nonzero exit status ends the test here.
    ASSERT_EQ(kvtest::runCommand(
                  "/usr/bin/python3 -c \"import mido; "
                  "print(mido.Message('control_change', channel=0, control=7, "
                  "value=64).hex().lower()); "
                  "print(mido.Message('note_on', channel=15, note=60, "
                  "velocity=127).hex().lower())\"",
                  &ref),
              0);
    const size_t nl = ref.find('\n');
    ASSERT_NE(nl, std::string::npos);
    const std::string cc = ref.substr(0, nl);
    // Takes the text between the first and second line breaks. Should the second be missing, the
    // length becomes very large and substr() stops at the end of the text.
    const std::string note = ref.substr(nl + 1, ref.find('\n', nl + 1) - nl - 1);

    UT_MidiEventList events;
    UT_MidiEvent e;
    // The upper four bits are the message kind and the lower four the channel from 0. So 0xb0 is
    // logged as channel 1, and 0x9f below, with channel 15, as channel 16.
    e.status = 0xb0;
    e.data1 = 7;
    e.data2 = 64;
    events.append(e);
    e.status = 0x9f;
    e.data1 = 60;
    e.data2 = 127;
    events.append(e);

    // Messages off: preset texts stay out, outgoing events still come in.
    mapper->value("mididevice.log.messages")->setValue(0);
    // Empties the log of what start-up wrote, so that the exact line count below holds.
    announce("mididevice.log.clear", 1);
    announce("mididevice.log.outevents", 1);
    UTgetMidiManager()->send(UT_MIDI_SEND_FIRST, events, -1);
    announce("mididevice.restore", 1);
    std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Out: " + cc + ": Control Change : channel 1 : 7 : 64");
    EXPECT_EQ(lines[1], "Out: " + note + ": Note On : channel 16 : 60 : 127");

    announce("mididevice.log.outevents", 0);
    UTgetMidiManager()->send(UT_MIDI_SEND_FIRST, events, -1);
    EXPECT_EQ(logLines().size(), 2u);
}

TEST_F(MapperFixture, KeyboardShortcutsFollowTheirMenus)
{
    makeMapper();
    // A shortcut is kept as its index in the menu: 37 is the entry labelled "comma", and choosing
    // entry 11 below makes the tap key 11.
    EXPECT_EQ(UTgetMidiBeatState()->getListenKey(), 37);
    EXPECT_EQ(UTgetMidiBeatState()->getTapKey(), 38);
    auto *menu = dynamic_cast<UI_MenuValue *>(mapper->value("mididevice.tap"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getEntryCount(), 50);
    EXPECT_STREQ(menu->getEntryLabel(0), "None");
    EXPECT_STREQ(menu->getEntryLabel(37), "comma");
    announce("mididevice.tap", 11);
    EXPECT_EQ(UTgetMidiBeatState()->getTapKey(), 11);
}

// The level bar of a row, drawn into a window and read back: its colours
// are the ones the window's description of the bar gives, worked by hand
// (0.4 0.6 0.4 filled, 0.7 grey beyond, 0.1 0.6 0.2 in a black frame while
// the gadget is armed).
class OPUI_MidiLevelLookTest : public kvtest::RenderContextTest
{
};

TEST_F(OPUI_MidiLevelLookTest, BarFillsByTheLevelAndIsFramedWhileArmed)
{
    typedef std::vector<int> RGB;
    // Each colour is its fraction of 255, rounded: 0.4 gives 102, 0.6 gives 153, 0.1 gives 25.5
    // and so 26, 0.7 gives 178.5 and so 179.
    const RGB light = {102, 153, 102}, dark = {26, 153, 51},
              grey = {179, 179, 179}, black = {0, 0, 0};
    // The bar is 50 x 10 pixels at (10, 20); filled = trunc(level * 50).
    const struct {
        float level;
        uint32_t bits;
        RGB inside;     // at (12, 25), within the filled part
        RGB beyond;     // at (45, 25)
        RGB lastColumn; // at (59, 25)
        RGB corner;     // at (10, 20)
    } cases[] = {
        {0.5f, 0x1, light, grey, grey, light},
        {0.5f, 0x5, dark, grey, black, black},
        // 49 filled of 50: the one pixel left is not painted grey.
        {0.99f, 0x1, light, light, black, light},
        {1.7f, 0x1, light, light, light, light},
        {-1.0f, 0x1, grey, grey, grey, grey},
    };
    auto at = [](int x, int y) {
        std::vector<unsigned char> p = pixel(x, y);
        return RGB{p[0], p[1], p[2]};
    };
    // One step of difference per channel is allowed, since values such as 25.5 may be rounded
    // either way.
    auto near = [](const RGB &a, const RGB &b) {
        for (size_t i = 0; i < 3; i++)
            if (std::abs(a[i] - b[i]) > 1)
                return false;
        return true;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " bits " +
                     std::to_string(c.bits));
        // Without this, pixels of the previous case would remain where the bar paints nothing,
        // such as the last column at 0.99.
        glClear(GL_COLOR_BUFFER_BIT);
        UI_Value level(c.level);
        OPUI_MidiLevelLook look(&level);
        look.state.setBits(c.bits);
        look.render(theRender, 10, 20, 50, 10, nullptr);
        EXPECT_TRUE(near(at(12, 25), c.inside));
        EXPECT_TRUE(near(at(45, 25), c.beyond));
        EXPECT_TRUE(near(at(59, 25), c.lastColumn));
        EXPECT_TRUE(near(at(10, 20), c.corner));
        // The bar begins at x = 10, so x = 5 shows whether drawing spills over its left edge.
        EXPECT_TRUE(near(at(5, 25), black)) << "nothing outside the bar";
    }
}
