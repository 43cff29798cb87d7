/*
 * Exercises the MIDI manager through small files written to a scratch directory and through a
 * subclass that logs device calls, so no MIDI hardware is needed. A handle number decides whether
 * a call goes to a device or to an open file, and events read or sent on the way are shown to one
 * optional monitor. Message description, sysex matching and channel message decoding are checked
 * on hand-made bytes. The last tests replace process-wide objects and factories, so what they
 * leave installed is seen by later code in the same process.
 */
#include "input/UT_AudioDevice.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_EventLink.h"
#include "util/UT_IntArray.h"
#include "input/UT_MidiFile.h"
#include "input/UT_MidiManager.h"

#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a 30-byte file: a 14-byte header, 8 bytes of track header and 8 bytes of track data. The
// delta is stored as a single byte, so deltaTicks must stay below 128; a larger one would need a
// multi-byte length.
std::string
midiFile(int note, int deltaTicks)
{
    // Format 0, division 2 without a Set Tempo: a tick is half a second.
    std::string body;
    body += char(deltaTicks);
    body += "\x90";
    body += char(note);
    body += "\x40";
    // End of track at delta 0. The explicit length is needed because the bytes start with a NUL,
    // which would otherwise end the string at once.
    body += std::string("\x00\xFF\x2F\x00", 4);
    std::string file("MThd\0\0\0\x06\0\0\0\x01\0\x02", 14);
    file += "MTrk";
    file += std::string("\0\0\0", 3) + char(body.size());
    return file + body;
}

// Records which device operation a handle reached.
class RecordingManager : public UT_MidiManager {
public:
    // Filled in call order by the overrides below, which stand in for the device layer while the
    // routing of the base class stays in use.
    std::vector<std::string> calls;
    int hasDeviceEvents(int, uint64_t, const UT_IntArray *) override
    {
        calls.push_back("has");
        return 1;
    }
    void getDeviceEvents(int, uint64_t, UT_MidiEventList &, const UT_IntArray *) override
    {
        calls.push_back("get");
    }
    int sendDevice(int, const UT_MidiEventList &, int) override
    {
        calls.push_back("send");
        return 1;
    }
    void resetDevice(int) override { calls.push_back("reset"); }
    void closeDevice(int) override { calls.push_back("close"); }
};

} // namespace

TEST(UT_MidiManagerTest, BaseHasNoDevices)
{
    UT_MidiManager m;
    EXPECT_EQ(0, m.getDeviceCount(0));
    EXPECT_EQ(0, m.getDeviceCount(1));
    EXPECT_EQ(nullptr, m.getDeviceName(0, 1));
    EXPECT_EQ(0, m.openDevice(0, 1));
    EXPECT_EQ(0u, m.getDeviceTime(128));
}

TEST(UT_MidiManagerTest, RoutesHandlesByRange)
{
    // The handles sit on both sides of each boundary. Reading calls reach a device at 128 and 4222
    // but not at 127 or 4223; send does at 256 and 4350 but not at 255 or 4351. 12288 would be the
    // first file handle, but no file is open here.
    struct Case {
        int handle;
        const char *expected; // device calls made by has, get, reset, send, close
    } cases[] = {
        {127, ""},
        {128, "has get reset close"},
        {255, "has get reset close"},
        {256, "has get reset send close"},
        {4222, "has get reset send close"},
        {4223, "send close"},
        {4350, "send"},
        {4351, ""},
        {12288, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.handle);
        // A new manager for each handle keeps the log of one case out of the next.
        RecordingManager m;
        UT_MidiEventList list;
        m.hasEvents(c.handle, 0, nullptr);
        m.getEvents(c.handle, 0, list, nullptr);
        m.reset(c.handle);
        m.send(c.handle, list, 0);
        m.close(c.handle);
        std::string got;
        for (const std::string &s : m.calls)
            got += (got.empty() ? "" : " ") + s;
        EXPECT_EQ(c.expected, got);
    }
}

TEST(UT_MidiManagerTest, FileHandlesRenumberOnClose)
{
    kvtest::ScratchDir dir;
    std::string a = dir.file("a.mid"), b = dir.file("b.mid");
    ASSERT_TRUE(kvtest::writeFile(a, midiFile(60, 2)));
    ASSERT_TRUE(kvtest::writeFile(b, midiFile(61, 4)));

    UT_MidiManager m;
    // Neither this call nor the one for a missing file uses up a handle: the first successful open
    // below still gets 12288.
    EXPECT_EQ(0, m.openFile(a.c_str(), 0, 0.0f, 9.999e9f));
    EXPECT_EQ(0, m.openFile(dir.file("none.mid").c_str(), 1, 0.0f, 9.999e9f));
    ASSERT_EQ(12288, m.openFile(a.c_str(), 1, 0.0f, 9.999e9f));
    ASSERT_EQ(12289, m.openFile(b.c_str(), 1, 0.0f, 9.999e9f));
    // Times are in nanoseconds: 2 ticks of half a second make 1000000000, and the 4 ticks of the
    // other file make 2000000000.
    EXPECT_EQ(1000000000u, m.getFileEndTime(12288));
    EXPECT_EQ(2000000000u, m.getFileEndTime(12289));
    EXPECT_EQ(0, m.hasEvents(12290, ~uint64_t(0), nullptr));
    EXPECT_EQ(0u, m.getFileEndTime(12290));

    UT_MidiEventList list;
    m.getEvents(12289, 0, list, nullptr);
    ASSERT_EQ(1u, list.count());
    EXPECT_EQ(61, list[0].data1);
    // The only event has been delivered, so even the largest possible time finds nothing more
    // until reset rewinds the file.
    EXPECT_EQ(0, m.hasEvents(12289, ~uint64_t(0), nullptr));
    m.reset(12289);
    EXPECT_EQ(1, m.hasEvents(12289, ~uint64_t(0), nullptr));

    // Closing a file moves later ones down by one: b was 12289 and now answers to 12288, as its
    // end time of 2000000000 shows. Code that keeps file handles must adjust them after a close.
    m.close(12288);
    EXPECT_EQ(1, m.getFileCount());
    EXPECT_EQ(2000000000u, m.getFileEndTime(12288));
    EXPECT_EQ(0, m.hasEvents(12289, ~uint64_t(0), nullptr));
    m.close(12289); // no such file: ignored
    EXPECT_EQ(1, m.getFileCount());
}

TEST(UT_MidiManagerTest, DamagedFileIsReported)
{
    kvtest::ScratchDir dir;
    std::string path = dir.file("bad.mid");
    std::string bytes = midiFile(60, 4);
    // Cut before its first event: refused with an error.
    UTgetErrorManager()->clearErrors();
    // 20 bytes end inside the track's length field, two bytes after the MTrk tag.
    ASSERT_TRUE(kvtest::writeFile(path, bytes.substr(0, 20)));
    UT_MidiManager m;
    EXPECT_EQ(0, m.openFile(path.c_str(), 1, 0.0f, 9.999e9f));
    EXPECT_EQ(0, m.getFileCount());
    EXPECT_GE(UTfindError("Common", 5), 0);
    // Cut inside its last event: what comes before plays, with a warning.
    UTgetErrorManager()->clearErrors();
    // Leaves 27 of 30 bytes: the note is whole, but of the end-of-track event only its delta byte
    // remains.
    ASSERT_TRUE(kvtest::writeFile(path, bytes.substr(0, bytes.size() - 3)));
    EXPECT_NE(0, m.openFile(path.c_str(), 1, 0.0f, 9.999e9f));
    EXPECT_EQ(1, m.getFileCount());
    EXPECT_GE(UTfindError("Common", 14), 0);
    // A negative result means that no such error is recorded, so this damage must give the warning
    // without the error of the first case.
    EXPECT_LT(UTfindError("Common", 5), 0);
    UTgetErrorManager()->clearErrors();
}

namespace {
struct Monitored {
    std::vector<int> statuses;
    std::vector<int> directions;
};
// The data pointer must be the Monitored object given to setMonitor, and that object must live as
// long as the monitor is set.
void
monitor(void *data, UT_MidiEvent *event, int direction)
{
    Monitored *m = static_cast<Monitored *>(data);
    m->statuses.push_back(event->status);
    m->directions.push_back(direction);
}
} // namespace

TEST(UT_MidiManagerTest, MonitorSeesDeliveredFileEvents)
{
    kvtest::ScratchDir dir;
    std::string path = dir.file("a.mid");
    ASSERT_TRUE(kvtest::writeFile(path, midiFile(60, 4)));
    UT_MidiManager m;
    Monitored seen;
    m.setMonitor(monitor, &seen);
    int h = m.openFile(path.c_str(), 1, 0.0f, 9.999e9f);
    UT_MidiEventList list;
    m.getEvents(h, 0, list, nullptr);
    // Exactly one status is expected: the note is shown, the end-of-track event is not.
    EXPECT_EQ(std::vector<int>{0x90}, seen.statuses);
    EXPECT_EQ(std::vector<int>{UT_MIDI_DIRECTION_IN}, seen.directions);
    m.setMonitor(nullptr, nullptr);
    m.getEvents(h, 0, list, nullptr);
    EXPECT_EQ(1u, seen.statuses.size());
}

// The one monitor also sees what is sent to an output, in order and told
// apart by its direction; a send outside the output range sends nothing
// and shows nothing.
TEST(UT_MidiManagerTest, MonitorSeesSentEvents)
{
    RecordingManager m;
    Monitored seen;
    m.setMonitor(monitor, &seen);
    UT_MidiEventList list;
    UT_MidiEvent e;
    e.status = 0xB0;
    // The same event object is changed and appended again. The two different statuses expected
    // below rely on append storing a copy.
    list.append(e);
    e.status = 0x9F;
    list.append(e);
    // The 1 comes from sendDevice of the recording class; the out-of-range send below gives 0
    // instead.
    EXPECT_EQ(1, m.send(UT_MIDI_SEND_FIRST, list, -1));
    EXPECT_EQ(0, m.send(UT_MIDI_SEND_LAST + 1, list, -1));
    EXPECT_EQ((std::vector<int>{0xB0, 0x9F}), seen.statuses);
    EXPECT_EQ((std::vector<int>{UT_MIDI_DIRECTION_OUT, UT_MIDI_DIRECTION_OUT}),
              seen.directions);
    m.setMonitor(nullptr, nullptr);
    m.send(UT_MIDI_SEND_FIRST, list, -1);
    EXPECT_EQ(2u, seen.statuses.size());
}

TEST(UT_MidiManagerTest, DescribesEvents)
{
    UT_MidiManager m;
    UT_MidiEvent e;
    for (int i = 0; i < UT_MidiEvent::MAX_DATA; ++i)
        e.data[i] = 0;
    e.status = 0x90;
    e.data1 = 60;
    e.data2 = 100;
    e.time = 5000000;
    // Called only to set the reference time: each description gives the gap since the event
    // described before it. The next one is (7000000 - 5000000) / 1000 = 2000, so the gap is in
    // microseconds.
    m.describeEvent(e); // gap from 0
    e.time = 7000000;
    EXPECT_STREQ("\rMIDI Event: 2000 : Note On : channel 1 : 60 : 100", m.describeEvent(e));

    e.time = 1000000; // earlier: gap 0, and the reference moves back
    // The low four bits hold the channel counted from 0, and the text counts from 1: 0xEF gives 15
    // + 1 = 16.
    e.status = 0xEF;
    e.data1 = 1;
    e.data2 = 2;
    EXPECT_STREQ("\rMIDI Event: 0 : Pitch Bend Change : channel 16 : 1 : 2", m.describeEvent(e));
    // 999 nanoseconds after the last event: the gap is cut down to 0, not rounded up to 1.
    e.time = 1000999;
    e.status = 0xF8;
    EXPECT_STREQ("\rMIDI Event: 0 : Timing Clock \n\r", m.describeEvent(e));

    e.status = 0xF0;
    e.length = 3;
    e.data[0] = 0xF0;
    e.data[1] = 0x7F;
    e.data[2] = 0x05;
    EXPECT_STREQ("\rMIDI Event: 0 : System Exclusive : f0 7f 05", m.describeEvent(e));
    // 128 bytes in hex would need far more room, so the text is cut at 127 characters.
    e.length = 128;
    EXPECT_EQ(127u, std::string(m.describeEvent(e)).size());

    // A status without a name of its own still prints a channel, 5 + 1 = 6, and data1 and data2,
    // which the sysex bytes did not change.
    e.status = 0xF5;
    EXPECT_STREQ("\rMIDI Event: 0 : Other : channel 6 : 1 : 2", m.describeEvent(e));
}

TEST(UT_MidiManagerTest, MatchesSysexPatterns)
{
    // The pattern elements are a literal byte, a wildcard, or a place whose byte becomes the
    // value: 0x40 gives 64/127, about 0.504, with the scaled kind, and 0x99 gives 153 with the raw
    // kind. Message bytes after the pattern are ignored, and a message that ends before the
    // pattern matches if its own bytes do.
    const int valued[] = {240, 127, UT_SYSEX_VALUE127, UT_SYSEX_END};
    const int raw[] = {240, UT_SYSEX_ANY, UT_SYSEX_VALUE, UT_SYSEX_END};
    const int prefix[] = {UT_SYSEX_ANY, 127, UT_SYSEX_END};
    struct Case {
        const int *pattern;
        std::vector<unsigned char> bytes;
        int result;
        float value;
    } cases[] = {
        {valued, {0xF0, 0x7F, 0x40}, 1, 64 * 0.007874016f},
        {valued, {0xF0, 0x7E, 0x40}, 0, 0.0f},
        {valued, {0xF0, 0x7F, 0x40, 0x11, 0x22}, 1, 64 * 0.007874016f},
        {raw, {0xF0, 0x00, 0x99}, 1, 153.0f},
        {prefix, {0xF0, 0x7F, 1, 2, 3}, 1, 0.0f},
        {prefix, {0xF0}, 1, 0.0f},
        {prefix, {0xF0, 0x7E}, 0, 0.0f},
    };
    UT_MidiManager m;
    float v = -1.0f;
    EXPECT_EQ(0, m.matchSysex(cases[0].bytes.data(), 3, &v)); // no pattern
    EXPECT_EQ(0.0f, v);
    for (const Case &c : cases) {
        m.setSysexPattern(c.pattern);
        // The -1 shows that the value is written in every case, 0 on a mismatch included.
        v = -1.0f;
        EXPECT_EQ(c.result, m.matchSysex(c.bytes.data(), int(c.bytes.size()), &v));
        EXPECT_FLOAT_EQ(c.value, v);
    }
    EXPECT_EQ(0, m.matchSysex(nullptr, 3, &v));
    // A pattern of known length ends after its last element, so a pattern
    // that lacks its end mark is never read past its size.
    const int shortPattern[] = {240, 1};
    m.setSysexPattern(shortPattern, 2);
    const unsigned char longer[] = {0xF0, 1, 2, 3};
    EXPECT_EQ(1, m.matchSysex(longer, 4, nullptr));
}

TEST(UT_MidiManagerTest, DecodesChannelMessages)
{
    struct Case {
        unsigned char msg[3];
        int result;
        int fields[5]; // channel, note, controller, program, value
    } cases[] = {
        {{0x83, 60, 99}, 1, {3, 60, -1, -1, 0}},
        {{0x9F, 61, 98}, 1, {15, 61, -1, -1, 98}},
        {{0xB2, 7, 127}, 1, {2, -1, 7, -1, 127}},
        {{0xC1, 5, 9}, 1, {1, -1, -1, 5, 9}},
        {{0xE4, 1, 2}, 0, {4, -1, -1, -1, -1}},
        {{0xF8, 0, 0}, 0, {8, -1, -1, -1, -1}},
    };
    for (const Case &c : cases) {
        // Left unset on purpose: the decoder must fill all five fields, even when it returns 0.
        // Channels count from 0 here, a note off has value 0 whatever its velocity, and a program
        // number is also given as the value.
        int fields[5];
        EXPECT_EQ(c.result, UTdecodeMidiMessage(c.msg, fields));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(c.fields[i], fields[i]) << int(c.msg[0]) << " field " << i;
    }
}

TEST(UT_MidiManagerTest, ProcessWideManagerAndDevices)
{
    UT_MidiManager *first = UTgetMidiManager();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, UTgetMidiManager());
    UT_MidiManager *mine = new UT_MidiManager;
    // The test never deletes mine, nor the audio device set below: both are left to the setters.
    UTsetMidiManager(mine);
    EXPECT_EQ(mine, UTgetMidiManager());
    UTsetMidiManager(mine); // the same one again stays alive
    EXPECT_EQ(0, UTgetMidiManager()->getDeviceCount(0));

    // Holds only while nothing earlier in the process has set an audio device.
    EXPECT_EQ(nullptr, UTgetAudioDevice());
    UT_AudioDevice *d = new UT_AudioDevice;
    UTsetAudioDevice(d);
    UTsetAudioDevice(d);
    ASSERT_EQ(d, UTgetAudioDevice());
    EXPECT_EQ(0, d->getSampleRate());
    UT_AudioDevice *made = d->create(0, 0);
    ASSERT_NE(nullptr, made);
    delete made;
}

namespace {
UT_EventLink *theHookLink = nullptr;
UT_EventLink *
pipeHook(UT_EventLinkCallback callback, void *data)
{
    // Answers only for the exact arguments used by the test, so getting the link back proves that
    // the factory received both unchanged.
    return !callback && data == &theHookLink ? theHookLink : nullptr;
}
} // namespace

TEST(UT_MidiManagerTest, EventLinkFactories)
{
    UT_EventLink *plain = UTnewPipeLink(nullptr, &theHookLink);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(0, plain->connect());
    EXPECT_EQ(0, plain->open("p"));
    theHookLink = plain;
    UTsetPipeLinkFactory(pipeHook);
    EXPECT_EQ(plain, UTnewPipeLink(nullptr, &theHookLink));
    // Must come before plain is deleted, or the hook could still hand out the deleted link.
    UTsetPipeLinkFactory(nullptr);
    UT_EventLink *sock = UTnewSocketLink(UT_String("host"), 80, nullptr, nullptr);
    ASSERT_NE(nullptr, sock);
    delete sock;
    delete plain;
}
