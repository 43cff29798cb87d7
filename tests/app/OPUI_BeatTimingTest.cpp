// The MIDI mapper's beat timing against a Python transcription
// (tests/app/beat_timing_model.py): tap tempo on an injected clock, tied
// and untied beats, MIDI clock smoothing; and in the mapper, the listen and
// tap keys with the key store.
#include "tests/app/OPUI_MidiMapperFixture.h"

#include "util/UT_ShellIntegration.h"

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

using midimapper_test::MapperFixture;

namespace {

// The model's lines by tag: each a list of numbers.
std::multimap<std::string, std::vector<double>> runModel(std::string &why)
{
    std::multimap<std::string, std::vector<double>> lines;
    std::string out;
    if (kvtest::runCommand("/usr/bin/python3 " + kvtest::sourceDir() +
                               "/tests/app/beat_timing_model.py",
                           &out) != 0) {
        why = "the model did not run";
        return lines;
    }
    std::istringstream is(out);
    std::string line;
    while (std::getline(is, line)) {
        std::istringstream ls(line);
        std::string tag;
        ls >> tag;
        std::vector<double> v;
        double x;
        while (ls >> x)
            v.push_back(x);
        lines.insert({tag, v});
    }
    return lines;
}

std::vector<std::vector<double>> tagged(
    const std::multimap<std::string, std::vector<double>> &lines,
    const char *tag)
{
    std::vector<std::vector<double>> out;
    auto range = lines.equal_range(tag);
    for (auto it = range.first; it != range.second; ++it)
        out.push_back(it->second);
    return out;
}

std::string stored(const char *name)
{
    char buf[64] = {};
    if (UTgetMachineRegistryString("Vostrelian", "common", name, buf,
                                   sizeof(buf), nullptr) <= 0)
        return "";
    return buf;
}

} // namespace

TEST_F(MapperFixture, TapsTiedBeatsAndClockSmoothingFollowTheModel)
{
    std::string why;
    const auto model = runModel(why);
    ASSERT_FALSE(model.empty()) << why;
    UT_MidiBeatState &beat = *UTgetMidiBeatState();

    // Taps with Listen on: the model's tempo after each tap (-1: none yet).
    long long now = 0;
    OPUI_BeatTiming timing;
    timing.setClock([&now] { return now; });
    beat.setListen(1);
    beat.setBeatsTied(1);
    const long long taps[] = {1000, 3000, 4000, 4500, 30000, 30500};
    const auto tempi = tagged(model, "tap");
    ASSERT_EQ(tempi.size(), 6u);
    float bpm = 120.0f;
    for (size_t i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        now = taps[i];
        const float t = timing.tap(1, OPUI_BEAT_LISTEN_TAP, beat, bpm);
        if (t > 0)
            bpm = t;
        const double expected = tempi[i][1] < 0 ? 120.0 : tempi[i][1];
        EXPECT_NEAR(bpm, expected, 1e-3);
    }
    // The golden tempi of the second and third taps.
    EXPECT_NEAR(tempi[1][1], 120.0, 1e-9);
    EXPECT_NEAR(tempi[2][1], 141.1, 1e-9);

    // One bar between two taps: 240 / interval cut to a tenth, a bar of
    // 1.5 s giving 160 and one of 3 s giving 80, not a tenth less.
    const auto bars = tagged(model, "bar");
    ASSERT_EQ(bars.size(), 9u);
    EXPECT_NEAR(bars[0][1], 160.0, 1e-9);
    EXPECT_NEAR(bars[1][1], 80.0, 1e-9);
    for (const auto &b : bars) {
        SCOPED_TRACE(b[0]);
        OPUI_BeatTiming bar;
        bar.setClock([&now] { return now; });
        now = 1000;
        EXPECT_EQ(bar.tap(1, OPUI_BEAT_LISTEN_TAP, beat, 120.0f), -1.0f);
        now = 1000 + (long long)b[0];
        const float t = bar.tap(1, OPUI_BEAT_LISTEN_TAP, beat, 0.0f);
        EXPECT_NEAR(t, b[1], 1e-4);
    }

    // Tied beats depend on the time alone; the frame of the position is
    // the time's frame.
    beat.setBeatsPerMinute(120.0f);
    for (const auto &r : tagged(model, "tied")) {
        SCOPED_TRACE(r[0]);
        timing.frameStep(OPUI_BEAT_LISTEN_TAP, 1, 1, 24, float(r[0]), 30.0f,
                         123.0f, beat);
        EXPECT_NEAR(beat.getBeatPosition(), r[1], 1e-4);
        EXPECT_NEAR(beat.getBeatFrame(), r[0] * 30.0 + 1.0, 1e-4);
    }

    // Untied beats count the play state's frame steps.
    OPUIresetBeatTimingState();
    OPUI_BeatTiming untied;
    beat.setBeatsPerMinute(90.0f);
    const auto steps = tagged(model, "untied");
    ASSERT_EQ(steps.size(), 45u);
    for (const auto &r : steps)
        untied.frameStep(OPUI_BEAT_LISTEN_TAP, 0, 1, 24, 0.0f, 30.0f,
                         float(r[0]), beat);
    EXPECT_NEAR(beat.getBeatPosition(), steps.back()[1], 1e-3);

    // MIDI clock: a steady 48 ticks a second at 30 frames a second.
    OPUIresetBeatTimingState();
    OPUI_BeatTiming clock;
    const auto frames = tagged(model, "clock");
    ASSERT_EQ(frames.size(), 120u);
    for (const auto &r : frames) {
        SCOPED_TRACE(r[0]);
        clock.setTickCount(float(48.0 * r[0] / 30.0));
        clock.frameStep(OPUI_BEAT_MIDI_CLOCK, 1, 1, 24, float(r[0] / 30.0),
                        30.0f, 0.0f, beat);
        ASSERT_NEAR(beat.getBeatPosition(), r[1], 1e-4);
    }
    const double lag =
        (clock.getTickCount() - beat.getBeatPosition() * 24.0) / 1.6;
    const auto lagLine = tagged(model, "lag");
    ASSERT_EQ(lagLine.size(), 1u);
    EXPECT_NEAR(lag, lagLine[0][0], 1e-3);
    EXPECT_NEAR(lag, 15.5, 1e-3);
}

TEST(OPUI_BeatTimingTest, ClockTicksCountOnlyInClockModeWhilePlaying)
{
    OPUI_BeatTiming timing;
    const struct {
        int mode;
        int state;
        float ticks;
    } cases[] = {{OPUI_BEAT_MIDI_CLOCK, 2, 1.0f},
                 {OPUI_BEAT_MIDI_CLOCK, 0, 1.0f},
                 {OPUI_BEAT_MIDI_CLOCK, 1, 0.0f},
                 {OPUI_BEAT_LISTEN_TAP, 2, 0.0f}};
    for (const auto &c : cases) {
        timing.setTickCount(0.0f);
        timing.clockTick(c.mode, c.state);
        EXPECT_EQ(timing.getTickCount(), c.ticks) << c.mode << " " << c.state;
    }
}

// The ticks per beat come from a stored preset and the frame rate from the
// project: with either at 0 (or below) the beat position would be a count
// divided by zero, an infinite or NaN beat in the state every beat panel
// and beat channel reads. The step then leaves the position as it was.
TEST(OPUI_BeatTimingTest, NoTicksPerBeatOrFrameRateLeavesThePosition)
{
    UT_MidiBeatState &beat = *UTgetMidiBeatState();
    beat.setBeatsPerMinute(120.0f);
    const struct {
        const char *what;
        int mode, tied, tpb;
        float fps;
    } cases[] = {
        {"tied, no ticks per beat", OPUI_BEAT_LISTEN_TAP, 1, 0, 30.0f},
        {"untied, negative ticks per beat", OPUI_BEAT_LISTEN_TAP, 0, -24, 30.0f},
        {"clock, no ticks per beat", OPUI_BEAT_MIDI_CLOCK, 1, 0, 30.0f},
        {"tied, no frame rate", OPUI_BEAT_LISTEN_TAP, 1, 24, 0.0f},
        {"untied, no frame rate", OPUI_BEAT_LISTEN_TAP, 0, 24, 0.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        OPUIresetBeatTimingState();
        OPUI_BeatTiming timing;
        timing.setTickCount(30.0f);
        beat.setBeat(2.5f, 10.0f);
        timing.frameStep(c.mode, c.tied, 1, c.tpb, 1.5f, c.fps, 45.0f, beat);
        EXPECT_EQ(beat.getBeatPosition(), 2.5f);
        EXPECT_EQ(beat.getBeatFrame(), 10.0f);
        EXPECT_EQ(timing.getTickCount(), 30.0f);
    }
    OPUIresetBeatTimingState();
}

TEST_F(MapperFixture, ListenAndTapKeysTimeTheTempoOnlyWhileListening)
{
    makeMapper();
    long long now = 10000;
    mapper->beatTiming().setClock([&now] { return now; });
    UT_MidiBeatState &beat = *UTgetMidiBeatState();
    const int listenKey = beat.getListenKey();
    const int tapKey = beat.getTapKey();
    EXPECT_EQ(stored("bpm"), "120");

    // Listen off, beats not tied: taps only reset the beat position.
    announce("mididevice.tiebeats", 0);
    beat.setBeat(7.0f, 50.0f);
    for (int i = 0; i < 3; i++, now += 500) {
        mapper->keyStep(tapKey, 1);
        mapper->keyStep(tapKey, 0);
    }
    deliver();
    EXPECT_FLOAT_EQ(mapper->value("mididevice.beatsperminute")->getFloat(), 120.0f);
    EXPECT_EQ(stored("bpm"), "120");
    EXPECT_FLOAT_EQ(beat.getBeatPosition(), 0.0f);
    EXPECT_FLOAT_EQ(beat.getBeatFrame(), 1.0f);

    // Listen held: 2.0 s then 1.0 s between taps.
    listen();
    mapper->keyStep(listenKey, 1);
    EXPECT_EQ(beat.getListen(), 1);
    EXPECT_EQ(mapper->entry(OPUI_MIDI_LISTEN_ENTRY).level->getInt(), 1);
    const long long gaps[] = {0, 2000, 1000};
    const char *tempi[] = {"120", "120", "141.1"};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        now += gaps[i];
        mapper->keyStep(tapKey, 1);
        mapper->keyStep(tapKey, 0);
        deliver();
        EXPECT_EQ(stored("bpm"), tempi[i]);
    }
    EXPECT_NEAR(beat.getBeatsPerMinute(), 141.1f, 1e-4);
    EXPECT_NEAR(mapper->value("mididevice.beatsperminute")->getFloat(), 141.1f,
                1e-4);
    // Pressing Listen again forgets the taps: the next tap only starts the
    // timing (a remembered 1.7 s mean and last tap would make the 1.0 s gap
    // 240 / 1.49 = 161.0), and the one after it is a first interval of its
    // own (240 / 0.75 = 320).
    mapper->keyStep(listenKey, 0);
    mapper->keyStep(listenKey, 1);
    const long long again[] = {1000, 750};
    const char *fresh[] = {"141.1", "320"};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        now += again[i];
        mapper->keyStep(tapKey, 1);
        mapper->keyStep(tapKey, 0);
        deliver();
        EXPECT_EQ(stored("bpm"), fresh[i]);
    }
    // Every key step told the other listeners which input changed.
    ASSERT_FALSE(spy.records.empty());
    EXPECT_EQ(spy.records[0].listen, 1);
    EXPECT_EQ(spy.records.back().tap, 1);
    EXPECT_EQ(spy.records.back().listen, 0);
}

// A beat panel's listen and tap reach the mapper as change records from the
// beat state (the state already switched): the listen and tap rows follow,
// and taps 2.0 s then 1.0 s apart with listen on time the tempo as the keys
// do (120, then 240 / 1.7 = 141.1), the tap row's gadget and the stored
// tempo with it.
TEST_F(MapperFixture, ABeatPanelsListenAndTapTimeTheTempo)
{
    makeMapper();
    long long now = 10000;
    mapper->beatTiming().setClock([&now] { return now; });
    UT_MidiBeatState &beat = *UTgetMidiBeatState();
    // What the beat panel sends: the state's switch, then the record with
    // the listen (word 4) or tap (word 5) flag, the panel itself excepted.
    int panel = 0;
    auto fromPanel = [&](int word, int on) {
        if (word == 4)
            beat.setListen(on);
        else
            beat.setTap(on);
        int record[10] = {-2, -2, -2, 0, 0, 0, 0, 0, 1, 0};
        record[word] = 1;
        beat.notifyListeners(record, &panel);
        deliver();
    };
    fromPanel(4, 1);
    EXPECT_EQ(mapper->entry(OPUI_MIDI_LISTEN_ENTRY).level->getInt(), 1);
    const long long gaps[] = {0, 2000, 1000};
    const char *tempi[] = {"120", "120", "141.1"};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        now += gaps[i];
        fromPanel(5, 1);
        EXPECT_EQ(mapper->entry(OPUI_MIDI_TAP_ENTRY).level->getInt(), 1);
        fromPanel(5, 0);
        EXPECT_EQ(mapper->entry(OPUI_MIDI_TAP_ENTRY).level->getInt(), 0);
        EXPECT_EQ(stored("bpm"), tempi[i]);
    }
    EXPECT_NEAR(beat.getBeatsPerMinute(), 141.1f, 1e-4);
    EXPECT_NEAR(mapper->value("mididevice.beatsperminute")->getFloat(), 141.1f,
                1e-4);
    // Listen off again: a further tap changes nothing.
    fromPanel(4, 0);
    now += 500;
    fromPanel(5, 1);
    fromPanel(5, 0);
    EXPECT_NEAR(beat.getBeatsPerMinute(), 141.1f, 1e-4);
}

TEST_F(MapperFixture, TheListenKeyReturnsClockModeToListenTap)
{
    makeMapper();
    announce("mididevice.beattiming", OPUI_BEAT_MIDI_CLOCK);
    EXPECT_EQ(stored("beat_timing"), "1");
    auto *clockFeel = dynamic_cast<UI_Feel *>(mapper->getObjectSymbol("clock_feel"));
    auto *manualFeel = dynamic_cast<UI_Feel *>(mapper->getObjectSymbol("manual_feel"));
    ASSERT_TRUE(clockFeel && manualFeel);
    EXPECT_TRUE(clockFeel->isEnabled());
    EXPECT_FALSE(manualFeel->isEnabled());

    // Released as well as pressed, the key switches the mode.
    mapper->keyStep(UTgetMidiBeatState()->getListenKey(), 0);
    deliver();
    EXPECT_EQ(mapper->value("mididevice.beattiming")->getInt(), 0);
    EXPECT_EQ(stored("beat_timing"), "0");
    EXPECT_FALSE(clockFeel->isEnabled());
    EXPECT_TRUE(manualFeel->isEnabled());
    // The pattern fields are never editable.
    EXPECT_FALSE(dynamic_cast<UI_Feel *>(
                     mapper->getObjectSymbol("mididevice.smenu1"))->isEnabled());
}

TEST_F(MapperFixture, StoredBeatSettingsAreReadAtStart)
{
    const struct {
        const char *key;
        const char *text;
    } settings[] = {{"bpm", "97.5"}, {"beats_tied", "0"}, {"reset_frame", "x"}};
    for (const auto &s : settings)
        UTsetMachineRegistryString("Vostrelian", "common", s.key, s.text);
    makeMapper();
    EXPECT_FLOAT_EQ(mapper->value("mididevice.beatsperminute")->getFloat(), 97.5f);
    EXPECT_FLOAT_EQ(UTgetMidiBeatState()->getBeatsPerMinute(), 97.5f);
    EXPECT_EQ(mapper->value("mididevice.tiebeats")->getInt(), 0);
    EXPECT_EQ(UTgetMidiBeatState()->getBeatsTied(), 0);
    // Not a number: 0; missing: the default.
    EXPECT_EQ(mapper->value("mididevice.resetframe")->getInt(), 0);
    EXPECT_EQ(mapper->value("mididevice.beattiming")->getInt(), 0);
    // The UI manager's values of the tie and reset settings (which the beat
    // gadget, the resetframe command and the music list set) and the
    // mapper's follow each other.
    UI_Value *tie = manager->findValue("mididevice.tiebeats", 0);
    ASSERT_NE(tie, nullptr);
    EXPECT_EQ(tie->getInt(), 0);
    tie->setValue(1);
    tie->changed(nullptr);
    deliver();
    EXPECT_EQ(mapper->value("mididevice.tiebeats")->getInt(), 1);
    EXPECT_EQ(UTgetMidiBeatState()->getBeatsTied(), 1);
    EXPECT_EQ(stored("beats_tied"), "1");
    announce("mididevice.resetframe", 9);
    EXPECT_EQ(manager->findValue("mididevice.resetframe", 0)->getInt(), 9);
}

TEST_F(MapperFixture, StoredBeatSettingsReadOnlyTheirLeadingDecimalNumber)
{
    // The key store is outside data: only a leading decimal number counts
    // (no hexadecimal, no "inf" or "nan"), and a number too large for an
    // integer setting stops at the integer range instead of overflowing
    // the conversion.
    const struct {
        const char *key;
        const char *text;
        const char *value;
        double expected;
    } cases[] = {
        {"bpm", "0x10", "mididevice.beatsperminute", 0.0},
        {"bpm", " 97.5bpm", "mididevice.beatsperminute", 97.5},
        {"beats_tied", "inf", "mididevice.tiebeats", 0.0},
        {"beat_timing", "nan", "mididevice.beattiming", 0.0},
        {"reset_frame", "1e10", "mididevice.resetframe", 2147483647.0},
        {"reset_frame", "-1e10", "mididevice.resetframe", -2147483648.0},
        {"reset_frame", "12.9", "mididevice.resetframe", 12.0},
        // An empty value is there and holds no number: 0, not the 120 of
        // a missing one.
        {"bpm", "", "mididevice.beatsperminute", 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        UTsetMachineRegistryString("Vostrelian", "common", c.key, c.text);
        makeMapper();
        UI_Value *v = mapper->value(c.value);
        if (std::strcmp(c.key, "bpm") == 0)
            EXPECT_FLOAT_EQ(v->getFloat(), float(c.expected));
        else
            EXPECT_EQ(double(v->getInt()), c.expected);
        mapper.reset();
        UTsetMachineRegistryString("Vostrelian", "common", c.key, "");
    }
}
