// The MIDI Out operator: channel names classified, values turned into
// messages (tables written from the description of each kind), file mode
// through a network cooked slice by slice with "Write MIDI File" read back
// by mido, and device mode on a fake output device with the play state's
// start, stop and continue.
#include <sstream>

#include "chop/CHOP_MidiOut.h"
#include "input/UT_MidiManager.h"
#include "input/UT_PlayState.h"
#include "tests/chop/CHOP_OpFixture.h"

namespace {

// Messages as "status data1 data2" in hexadecimal, one string each.
std::vector<std::string> text(const UT_MidiEventList &list, unsigned from = 0)
{
    std::vector<std::string> out;
    for (unsigned i = from; i < list.count(); i++) {
        char buf[16];
        std::snprintf(buf, sizeof(buf), "%02x %02x %02x", list[i].status, list[i].data1,
                      list[i].data2);
        out.push_back(buf);
    }
    return out;
}

CHOP_MidiOutNames defaultNames()
{
    CHOP_MidiOutNames n;
    n.prefix = "ch";
    n.note = "n";
    n.controller = "c";
    n.aftertouch = "a";
    n.pressure = "pr";
    n.pitch = "pw";
    n.program = "pc";
    n.bar = "bar";
    return n;
}

TEST(CHOP_MidiOutState, ClassifiesChannelNames)
{
    struct Case {
        const char *name;
        int kind, channel, number;
    } cases[] = {
        {"ch1n60", MOUT_NOTE, 0, 60},
        {"ch16c7", MOUT_CONTROLLER, 15, 7},
        {"ch1a60", MOUT_AFTERTOUCH, 0, 60},
        {"ch1n", MOUT_MULTIPLEXED, 0, -1},
        {"ch2pw", MOUT_PITCH, 1, -1},
        {"ch3pr", MOUT_PRESSURE, 2, -1},
        {"ch1pc", MOUT_PROGRAM, 0, -1},
        {"bar", MOUT_BAR, -1, -1},
        {"chan1n60", MOUT_NOTHING, 0, 0},
        // A fifth run ends the split: the first four stand.
        {"ch1n60x", MOUT_NOTE, 0, 60},
        {"ch2c7x9", MOUT_CONTROLLER, 1, 7},
        {"ch1x60", MOUT_NOTHING, 0, 0},
        // Kept departures: a MIDI channel outside 1 to 16 or a note or
        // controller number above 127 sends nothing. Taken as they stand,
        // ch17 and ch0 would land on channels 0 and 15 through the status
        // byte's four bits and n999 would overflow its seven-bit data byte
        // into another note.
        {"ch17n60", MOUT_NOTHING, 0, 0},
        {"ch0n60", MOUT_NOTHING, 0, 0},
        {"ch1n999", MOUT_NOTHING, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CHOP_MidiOutState s(c.name);
        s.classify(c.name, defaultNames());
        EXPECT_EQ(s.kind, c.kind);
        if (c.kind != MOUT_NOTHING) {
            EXPECT_EQ(s.midiChannel, c.channel);
            EXPECT_EQ(s.number, c.number);
        }
    }
}

TEST(CHOP_MidiOutState, ValuesBecomeMessages)
{
    struct Case {
        const char *what;
        const char *name;
        CHOP_MidiOutSettings settings;
        std::vector<float> values;
        std::vector<std::string> messages;
    } cases[] = {
        {"note on and off", "ch1n60", {}, {0, 0.5f, 0.5f, 0},
         {"90 3c 00", "90 3c 7f", "90 3c 00"}},
        {"multiplexed", "ch1n", {96, 0, 1, 0}, {-1, 60, 62, -1},
         {"90 3c 7f", "90 3c 00", "90 3e 7f", "90 3e 00"}},
        // Kept departure: once its note off is sent, the note is no longer
        // the channel's last note. Kept as the last note, moving on to 62
        // would send a second note off for 60, which cuts a note 60 that
        // another channel on the same MIDI channel (ch1n60) may have
        // started in between.
        {"multiplexed rest, then a new note", "ch1n", {96, 0, 1, 0}, {60, -1, -1, 62, -1, 60},
         {"90 3c 7f", "90 3c 00", "90 3e 7f", "90 3e 00", "90 3c 7f"}},
        {"aftertouch 0 to 1", "ch2a61", {}, {0, 1}, {"a1 3d 00", "a1 3d 7f"}},
        {"pressure", "ch1pr", {}, {0, 0.5f}, {"d0 00 00", "d0 40 00"}},
        {"pitch wheel, unscaled", "ch1pw", {}, {0, 8192, 16383},
         {"e0 00 00", "e0 00 40", "e0 7f 7f"}},
        // Kept departure: the pitch value is limited to 0 .. 16383. Its
        // bits taken as they stand, -1 would send the highest bend
        // (7f 7f) and 16384 the lowest (00 00).
        {"pitch wheel, limited", "ch1pw", {}, {8192, -1, 16384, 20000.5f},
         {"e0 00 40", "e0 00 00", "e0 7f 7f"}},
        {"program", "ch1pc", {96, 1, 0, 0}, {0, 5}, {"c0 00 00", "c0 05 00"}},
        {"controller -1 to 1", "ch1c7", {96, 1, 2, 0}, {0, -1, 1},
         {"b0 07 40", "b0 07 00", "b0 07 7f"}},
        {"controller on/off", "ch1c7", {96, 1, 3, 0}, {0, 0.25f, 0},
         {"b0 07 00", "b0 07 7f", "b0 07 00"}},
        {"14-bit controller", "ch1c7", {96, 1, 1, 1}, {0, 1, 0.5f},
         {"b0 07 00", "b0 27 00", "b0 07 7f", "b0 27 7f", "b0 07 40", "b0 27 00"}},
        {"14-bit without partner sends 7 bits", "ch1c70", {96, 1, 1, 1}, {0, 1},
         {"b0 46 00", "b0 46 7f"}},
        {"clamped", "ch1c7", {96, 1, 0, 0}, {0, 300, 400, -5},
         {"b0 07 00", "b0 07 7f", "b0 07 00"}},
        // Bar ramps: a clock whenever the truncated tick count modulo the
        // ticks per bar changes. The remainder keeps the sign of the count:
        // 0.5, -0.5 and 1.5 of a 4-tick bar are ticks 2, -2 and 2.
        {"bar ramp, ticks keep their sign", "bar", {4, 1, 1, 0}, {0.5f, -0.5f, 1.5f},
         {"f8 00 00", "f8 00 00", "f8 00 00"}},
        // Tick -1 equals the starting last bar value -1: no clock for it.
        {"bar ramp from tick -1", "bar", {4, 1, 1, 0}, {-0.25f, 0.25f}, {"f8 00 00"}},
        // One tick or less per bar: a clock each time the ramp falls.
        {"bar ramp of one tick", "bar", {1, 1, 1, 0}, {0.2f, 0.5f, 0.1f, 0.9f, 0.3f},
         {"f8 00 00", "f8 00 00"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CHOP_MidiOutState s(c.name);
        UT_MidiEventList out;
        for (size_t i = 0; i < c.values.size(); i++)
            s.makeMessages(c.name, defaultNames(), c.settings, i == 0, c.values[i], i, out);
        // The first value is sent whatever it is (a new classification).
        EXPECT_EQ(text(out), c.messages);
    }
    // A forced send (the names changed) repeats a multiplexed note that is
    // still held: one note on, no note off.
    {
        CHOP_MidiOutState held("ch1n");
        UT_MidiEventList sent;
        held.makeMessages("ch1n", defaultNames(), {96, 0, 1, 0}, true, 60, 0, sent);
        held.makeMessages("ch1n", defaultNames(), {96, 0, 1, 0}, false, 60, 1, sent);
        held.makeMessages("ch1n", defaultNames(), {96, 0, 1, 0}, true, 60, 2, sent);
        EXPECT_EQ(text(sent), (std::vector<std::string>{"90 3c 7f", "90 3c 7f"}));
    }
    // A controller ramp 0 to 1 in "0 to 1": one message per integer.
    CHOP_MidiOutState s("ch1c7");
    UT_MidiEventList out;
    for (int i = 0; i <= 1000; i++)
        s.makeMessages("ch1c7", defaultNames(), {}, i == 0, i / 1000.0f, (uint64_t)i, out);
    ASSERT_EQ(out.count(), 128u);
    for (unsigned i = 0; i < out.count(); i++)
        EXPECT_EQ(out[i].data2, i);
    // A bar ramp over 300 samples with 96 ticks: at most 96 clocks, at
    // most one a sample.
    CHOP_MidiOutState bar("bar");
    UT_MidiEventList clocks;
    for (int i = 0; i < 300; i++)
        bar.makeMessages("bar", defaultNames(), {}, i == 0, i / 300.0f, (uint64_t)i, clocks);
    EXPECT_LE(clocks.count(), 96u);
    EXPECT_GE(clocks.count(), 95u);
    for (unsigned i = 1; i < clocks.count(); i++)
        EXPECT_GT(clocks[i].time, clocks[i - 1].time);
    for (unsigned i = 0; i < clocks.count(); i++)
        EXPECT_EQ(clocks[i].status, 0xF8);
}

class CHOP_MidiOutTest : public kvtest::ChopOpFixture {
protected:
    void TearDown() override
    {
        // Back to a manager without devices.
        UTsetMidiManager(new UT_MidiManager);
        ChopOpFixture::TearDown();
    }
};

TEST_F(CHOP_MidiOutTest, FileModeCollectsAndWritesAFile)
{
    // A controller ramp and a multiplexed note at 30 samples a second.
    std::vector<float> ramp, notes;
    for (int i = 0; i < 30; i++) {
        ramp.push_back(i / 29.0f);
        notes.push_back(i < 10 ? 60.0f : i < 20 ? 62.0f : -1.0f);
    }
    source("in", {"ch1c7", "ch1n", "chan1n60"}, {ramp, notes, ramp}, 30);
    run("opadd midiout o");
    run("opwire in -0 o");
    run("opparm o notenorm 0 file '" + dir.file("out.mid") + "'");
    auto *o = dynamic_cast<CHOP_MidiOut *>(node("o"));
    ASSERT_NE(o, nullptr);
    // Kept quirk: with "timeslice" off the node makes nothing.
    ASSERT_NE(cook("o"), nullptr);
    EXPECT_EQ(o->getMessages().count(), 0u);

    cookSliced("o", 30);
    EXPECT_TRUE(o->isFileMode());
    const UT_MidiEventList &m = o->getMessages();
    unsigned controls = 0, noteOns = 0;
    for (unsigned i = 0; i < m.count(); i++) {
        controls += m[i].status == 0xB0;
        noteOns += m[i].status == 0x90;
        // chan1n60 sends nothing.
        EXPECT_TRUE(m[i].status == 0xB0 || m[i].status == 0x90) << i;
    }
    EXPECT_GE(controls, 29u);
    // on 60; off 60, on 62; off 62.
    EXPECT_EQ(noteOns, 4u);

    ASSERT_EQ(o->writeFile(), 1);
    std::string report;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/chop/midi_read.py' '" + dir.file("out.mid") + "'",
                                 &report),
              0);
    std::istringstream lines(report);
    std::string head;
    std::getline(lines, head);
    EXPECT_EQ(head, "type 0 tracks 1");
    std::vector<std::pair<long long, std::string>> read;
    long long ns;
    std::string bytes;
    while (lines >> ns >> bytes)
        read.emplace_back(ns, bytes);
    ASSERT_EQ(read.size(), m.count());
    for (unsigned i = 0; i < m.count(); i++) {
        SCOPED_TRACE(i);
        char want[8];
        std::snprintf(want, sizeof(want), "%02x%02x%02x", m[i].status, m[i].data1, m[i].data2);
        EXPECT_EQ(read[i].second, want);
        // Within one tick (1/960 s).
        EXPECT_NEAR((double)read[i].first, (double)m[i].time, 1e9 / 960.0);
    }
}

TEST_F(CHOP_MidiOutTest, FileModeListIsCapped)
{
    // 70 note channels toggling every sample for 1500 samples: 105,000
    // messages, more than a file collects (the list is held for the whole
    // run, so a synth's toggling channels would grow it without end).
    std::vector<std::string> names;
    std::vector<std::vector<float>> data;
    for (int c = 0; c < 70; c++) {
        names.push_back("ch1n" + std::to_string(c));
        std::vector<float> v(1500);
        for (int i = 0; i < 1500; i++)
            v[(size_t)i] = (float)((i + c) & 1);
        data.push_back(v);
    }
    source("in", names, data, 30);
    run("opadd midiout o");
    run("opwire in -0 o");
    auto *o = dynamic_cast<CHOP_MidiOut *>(node("o"));
    cookSliced("o", 1500);
    EXPECT_EQ(o->getMessages().count(), (unsigned)CHOP_MidiOut::MAX_FILE_MESSAGES);
    EXPECT_NE(errors("o").find("later messages are dropped"), std::string::npos) << errors("o");
}

// A steady value is sent once; a changed channel-name setting classifies
// every channel again and sends its current value again in the next slice,
// though the value itself did not change.
TEST_F(CHOP_MidiOutTest, RenamedNamesSendTheCurrentValuesAgain)
{
    source("in", {"ch1c7", "ch2n"}, {{0.5f, 0.5f, 0.5f, 0.5f}, {60, 60, 60, 60}}, 30);
    run("opadd midiout o");
    run("opwire in -0 o");
    run("opparm o notenorm 0");
    auto *o = dynamic_cast<CHOP_MidiOut *>(node("o"));
    ASSERT_NE(o, nullptr);
    cookSliced("o", 3);
    // 0.5 of 0 .. 1 is controller value 64; the note 60 on MIDI channel 1.
    EXPECT_EQ(text(o->getMessages()), (std::vector<std::string>{"b0 07 40", "91 3c 7f"}));
    const unsigned before = o->getMessages().count();
    cookSliced("o", 2);
    EXPECT_EQ(o->getMessages().count(), before);

    // Another controller name leaves ch1c7 unclassified: only the note
    // goes again.
    run("opparm o controlname ctl");
    cookSliced("o", 2);
    EXPECT_EQ(text(o->getMessages(), before), (std::vector<std::string>{"91 3c 7f"}));
    const unsigned renamed = o->getMessages().count();
    // Back to "c": both are sent again.
    run("opparm o controlname c");
    cookSliced("o", 2);
    EXPECT_EQ(text(o->getMessages(), renamed),
              (std::vector<std::string>{"b0 07 40", "91 3c 7f"}));
}

// One output device that keeps what it is sent.
class FakeOut : public UT_MidiManager {
public:
    int getDeviceCount(int kind) override { return kind == 0 ? 1 : 0; }
    const char *getDeviceName(int index, int kind) override
    {
        return kind == 0 && index == 0 ? "Fake Out" : nullptr;
    }
    int openDevice(int index, int kind) override { return kind == 0 && index == 0 ? 256 : 0; }
    int sendDevice(int, const UT_MidiEventList &events, int) override
    {
        for (unsigned i = 0; i < events.count(); i++)
            sent.push_back(events[i].status | events[i].data1 << 8 | events[i].data2 << 16);
        return 1;
    }
    std::vector<int> sent;
};

// Without output devices a device name opens nothing and warns nothing:
// the input's channels still pass through every slice.
TEST_F(CHOP_MidiOutTest, UnknownDeviceWithoutDevicesPassesTheChannels)
{
    source("in", {"ch1c7"}, {{0.25f, 0.5f, 0.75f}}, 30);
    run("opadd midiout o");
    run("opwire in -0 o");
    run("opparm o destination 'Nowhere'");
    auto *o = dynamic_cast<CHOP_MidiOut *>(node("o"));
    ASSERT_NE(o, nullptr);
    const std::vector<float> got = sliced("o", 3);
    EXPECT_EQ(got, (std::vector<float>{0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(o->getHandle(), 0);
    EXPECT_EQ(errors("o").find("Could not open the MIDI interface."), std::string::npos)
        << errors("o");
}

TEST_F(CHOP_MidiOutTest, DeviceModeFollowsThePlayState)
{
    auto *fake = new FakeOut;
    UTsetMidiManager(fake);
    source("in", {"ch1c7"}, {{0, 0.5f, 1}}, 30);
    run("opadd midiout o");
    run("opwire in -0 o");
    // An unknown device name falls back to the last device.
    run("opparm o destination 'Nowhere' startstop 1 cookalways 0");
    auto *o = dynamic_cast<CHOP_MidiOut *>(node("o"));
    cookSliced("o", 3);
    UT_String dest;
    o->evalString(dest, "destination", 0, 0.0f);
    EXPECT_STREQ(dest.buffer(), "Fake Out");
    EXPECT_EQ(o->getHandle(), 256);
    fake->sent.clear();

    auto allOff = [](int first) {
        std::vector<int> v;
        if (first)
            v.push_back(first);
        for (int ch = 0; ch < 16; ch++)
            v.push_back((0xB0 | ch) | 123 << 8);
        return v;
    };
    CH_Manager *ch = OPgetRootManager();
    UT_PlayState *play = UTgetPlayState();
    // What the device is sent, less the controller messages of the cooks
    // the play state's changes run.
    auto system = [&] {
        std::vector<int> v;
        for (int m : fake->sent)
            if ((m & 0xF0) != 0xB0 || ((m >> 8) & 0x7F) != 7)
                v.push_back(m);
        return v;
    };
    std::vector<int> stop = allOff(0);
    stop.push_back(0xFC);
    struct Step {
        const char *what;
        float time;
        int state;
        std::vector<int> sent;
    } steps[] = {
        {"play on from where it stopped: continue", 0.5f, UT_PlayState::PLAY_FORWARD, {0xFB}},
        // All notes off ("At Playback End"), then stop.
        {"stop", 1.0f, UT_PlayState::STOPPED, stop},
        {"play after a rewind: start", 0.0f, UT_PlayState::PLAY_FORWARD, {0xFA}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        fake->sent.clear();
        ch->setEvaluateTime(s.time);
        play->setState(s.state);
        EXPECT_EQ(system(), s.sent);
    }
    play->setState(UT_PlayState::STOPPED);
    // The buttons.
    fake->sent.clear();
    o->setVolume(1);
    ASSERT_EQ(fake->sent.size(), 16u);
    EXPECT_EQ(fake->sent[3], (0xB3 | 7 << 8 | 127 << 16));
}

// Two output devices, the first without a name: the destination "" finds
// it and cannot be opened.
class FakeUnnamedOut : public FakeOut {
public:
    int getDeviceCount(int kind) override { return kind == 0 ? 2 : 0; }
    const char *getDeviceName(int index, int kind) override
    {
        return kind != 0 ? nullptr : index == 0 ? "" : index == 1 ? "Named" : nullptr;
    }
    int openDevice(int index, int kind) override { return kind == 0 && index == 1 ? 257 : 0; }
};

// A start/stop message whose destination cannot be opened leaves the play
// state unstored: the next call at the same state chooses the message again
// and sends it once the destination opens.
TEST_F(CHOP_MidiOutTest, PlayStateMessageWaitsForAnOpenDestination)
{
    source("in", {"ch1c7"}, {{0, 0.5f, 1}}, 30);
    run("opadd midiout o");
    run("opwire in -0 o");
    // Without devices an unknown name is taken as "_file_" outside file
    // mode: no handle.
    run("opparm o destination 'Nowhere' startstop 1 cookalways 0 autonoteoff 0");
    auto *o = dynamic_cast<CHOP_MidiOut *>(node("o"));
    cookSliced("o", 3);
    ASSERT_EQ(o->getHandle(), 0);
    ASSERT_EQ(o->isFileMode(), 0);

    auto *fake = new FakeUnnamedOut;
    UTsetMidiManager(fake);
    run("opparm o destination ''");
    OPgetRootManager()->setEvaluateTime(0.5f);
    // Pressing play: a continue is chosen, the unnamed device fails.
    UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    EXPECT_TRUE(fake->sent.empty());
    EXPECT_EQ(o->getHandle(), 0);

    // The failed open's warning reaches the next command's errors.
    EXPECT_NE(runErrors("opparm o destination 'Named'")
                  .find("Could not open the MIDI interface."),
              std::string::npos);
    CHOP_MidiOut::playStateChanged(o);
    EXPECT_EQ(o->getHandle(), 257);
    EXPECT_EQ(fake->sent, (std::vector<int>{0xFB}));
    // Now stored: the same state again sends nothing.
    fake->sent.clear();
    CHOP_MidiOut::playStateChanged(o);
    EXPECT_TRUE(fake->sent.empty());
    UTgetPlayState()->setState(UT_PlayState::STOPPED);
}

TEST_F(CHOP_MidiOutTest, ParameterLayout)
{
    kvtest::expectChopLayout("midiout", {5, 5, 5, 6},
        {{"destination", PRM_WORD_STRING, 1, "_file_", nullptr},
         {"file", PRM_WORD_FILE, 1, "untitled.midi", ""},
         {"writefile", PRM_WORD_BUTTON, 1, nullptr, ""},
         {"prefix", PRM_WORD_STRING, 1, "ch", ""},
         {"cookalways", PRM_WORD_TOGGLE, 1, "1", ""},
         {"autonoteoff", PRM_WORD_MENU, 1, "2", "none;start;end;both"},
         {"reset", PRM_WORD_BUTTON, 1, nullptr, ""},
         {"volumeoff", PRM_WORD_BUTTON, 1, nullptr, ""},
         {"volumeon", PRM_WORD_BUTTON, 1, nullptr, ""},
         {"startstop", PRM_WORD_TOGGLE, 1, "0", ""},
         {"notename", PRM_WORD_STRING, 1, "n", ""},
         {"aftername", PRM_WORD_STRING, 1, "a", ""},
         {"pressname", PRM_WORD_STRING, 1, "pr", ""},
         {"notenorm", PRM_WORD_MENU, 1, "1", "off;0to1"},
         {"pitchname", PRM_WORD_STRING, 1, "pw", ""},
         {"controlname", PRM_WORD_STRING, 1, "c", ""},
         {"controlformat", PRM_WORD_MENU, 1, "0", "7bit;14bit"},
         {"controlnorm", PRM_WORD_MENU, 1, "1", "off;0to1;-1to1;onoff"},
         {"progname", PRM_WORD_STRING, 1, "pc", ""},
         {"barname", PRM_WORD_STRING, 1, "", nullptr},
         {"barticks", PRM_WORD_INT, 1, "96", ""}});
    // The alternative tokens.
    run("opadd midiout o");
    run("opparm o format 1 norm 3");
    auto *o = node("o");
    EXPECT_EQ(o->evalInt("controlformat", 0, 0.0f), 1);
    EXPECT_EQ(o->evalInt("controlnorm", 0, 0.0f), 3);
}

} // namespace
