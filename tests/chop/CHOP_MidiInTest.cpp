// The MIDI In operator on MIDI files written by mido (midi_write.py): its
// channels against midiin_ref.py, a transcription of the cook that reads the
// same files with mido; the channel layout, patterns, failures and saved
// sections as tables.
#include <cstring>
#include <sstream>

#include "chop/CHOP_MidiIn.h"
#include "expr/EXPR.h"
#include "input/UT_InputEvents.h"
#include "input/UT_MidiEvent.h"
#include "input/UT_MidiBeatChange.h"
#include "input/UT_MidiBeatState.h"
#include "input/UT_MidiManager.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_ErrorSeverity.h"
#include "util/UT_IntArray.h"

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

class CHOP_MidiInTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        std::string report;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/chop/midi_write.py' '" + dir.path() + "'",
                                     &report),
                  0)
            << report;
    }
    std::string midi(const std::string &name) { return dir.file(name + ".mid"); }

    // A MIDI In node m reading file with the parameters set; the reference
    // script's keys rampperiod/rampstart and barperiod/barstart are the two
    // strings of "rampstats" and "barstats".
    void setup(const std::string &file, const Params &params)
    {
        if (!node("m"))
            run("opadd midiin m");
        run("opparm m source file file '" + midi(file) + "'");
        std::string stats[2][2];
        for (const auto &p : params) {
            if (p.first == "cooks")
                continue;
            if (p.first == "rampperiod" || p.first == "rampstart")
                stats[0][p.first == "rampstart"] = p.second;
            else if (p.first == "barperiod" || p.first == "barstart")
                stats[1][p.first == "barstart"] = p.second;
            else
                run("opparm m " + p.first + " '" + p.second + "'");
        }
        if (!stats[0][0].empty() || !stats[0][1].empty())
            run("opparm m rampstats '" + stats[0][0] + "' '" + stats[0][1] + "'");
        if (!stats[1][0].empty() || !stats[1][1].empty())
            run("opparm m barstats '" + stats[1][0] + "' '" + stats[1][1] + "'");
    }
    CL_Clip *recook()
    {
        node("m")->opChanged(OP_PARM_CHANGED);
        return cook("m");
    }
    // One line of the reference script's input for a cook of file.
    std::string caseLine(const std::string &file, const Params &params, const CL_Clip *clip)
    {
        std::ostringstream os;
        os.precision(9);
        os << midi(file) << "|";
        for (const auto &p : params)
            os << p.first << "=" << p.second << ";";
        os << "|";
        for (int i = 0; clip && i < clip->getNumTracks(); i++) {
            const CL_Track *t = clip->getTrack(i);
            os << t->getName() << "=";
            for (int k = 0; k < t->getLength(); k++)
                os << (*t)(k) << " ";
            os << ";";
        }
        return os.str() + "\n";
    }
};

struct FileCase {
    const char *file;
    Params params;
};

TEST_F(CHOP_MidiInTest, FileCooksMatchTheReferenceSampleBySample)
{
    const std::vector<FileCase> cases = {
        // One multiplexed channel n: the held note, -1 after its off; 61
        // lies outside the scope.
        {"mux", {{"prefix", ""}, {"notemeth", "0"}, {"controlname", ""}}},
        // A controller ramps between messages; pressure, pitch wheel and
        // program change step.
        {"voice",
         {{"prefix", ""}, {"notename", ""}, {"norm", "0"}, {"pressname", "pr"},
          {"pitchname", "pw"}, {"progname", "pc"}}},
        // 14-bit controllers: 7 and 39 give the one channel c7.
        {"wide",
         {{"prefix", ""}, {"notename", ""}, {"format", "1"}, {"controlind", "7 39"},
          {"norm", "0"}}},
        {"wide", {{"prefix", ""}, {"notename", ""}, {"format", "1"}, {"controlind", "7 39"},
                  {"norm", "2"}}},
        // Non-registered and registered parameter numbers in 14-bit
        // format: 99 and 101 are the more significant halves of 98 and 100.
        {"paramnum", {{"prefix", ""}, {"notename", ""}, {"format", "1"}, {"controltype", "23"},
                      {"norm", "0"}}},
        {"paramnum", {{"prefix", ""}, {"notename", ""}, {"format", "1"}, {"controltype", "24"},
                      {"norm", "0"}}},
        // Unwrap follows the file from its first message on, at the first
        // cook of a node and at every cook after it alike.
        {"unwrap", {{"prefix", ""}, {"notename", ""}, {"unwrap", "1"}}},
        {"unwrap", {{"prefix", ""}, {"notename", ""}, {"unwrap", "1"}, {"cooks", "2"}}},
        {"unwrap", {{"prefix", ""}, {"notename", ""}, {"unwrap", "1"}, {"norm", "2"}, {"cooks", "3"}}},
        {"unwrap", {{"prefix", ""}, {"notename", ""}, {"norm", "3"}}},
        // Separate notes, velocity and aftertouch per MIDI channel; the on
        // in the sample of an off moves one sample later.
        {"notes",
         {{"channel", "1-2"}, {"velocity", "2"}, {"velname", "v"}, {"aftername", "a"},
          {"controlname", ""}}},
        {"notes", {{"prefix", ""}, {"velocity", "1"}, {"notenorm", "0"}, {"controlname", ""}}},
        // Clock pulse, ramp and statistics; a third cook measures the beat
        // as the first did. The clock state (ticks, last beat, beat and bar
        // periods) starts over with each file cook, where live reception
        // carries the periods from cook to cook: a file cook rebuilds the
        // clip from the file's first message, and periods carried over from
        // the cook before would snap its first beats elsewhere, so the same
        // file would give other pulse and ramp channels depending on how
        // often the node had cooked.
        {"clock",
         {{"prefix", ""}, {"notename", ""}, {"controlname", ""}, {"pulsename", "pulse"},
          {"rampname", "ramp"}, {"rampperiod", "tp"}, {"rampstart", "ts"}}},
        {"clock",
         {{"prefix", ""}, {"notename", ""}, {"controlname", ""}, {"pulsename", "pulse"},
          {"rampname", "ramp"}, {"rampperiod", "tp"}, {"rampstart", "ts"}, {"cooks", "3"}}},
        // A bar message then a clock: bar ramps of 120 samples.
        {"bar",
         {{"prefix", ""}, {"notename", ""}, {"controlname", ""}, {"pulsename", "pulse"},
          {"barname", "bar"}, {"barperiod", "bp"}, {"barstart", "bs"}}},
        // Exclusive values and the song position.
        {"sysex",
         {{"prefix", ""}, {"notename", ""}, {"controlname", ""}, {"exname1", "ex"},
          {"exmsg1", "f0 43 * V V f7"}, {"songpos", "sp"}}},
    };
    std::string lines;
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.file);
        runErrors("oprm m");
        setup(c.file, c.params);
        int cooks = 1;
        for (const auto &p : c.params)
            if (p.first == "cooks")
                cooks = std::stoi(p.second);
        const CL_Clip *clip = cook("m");
        for (int i = 1; i < cooks; i++)
            clip = recook();
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(errors("m"), "");
        lines += caseLine(c.file, c.params, clip);
    }
    std::string report;
    EXPECT_EQ(reference("midiin_ref.py", lines, &report), 0) << report << lines;
}

// The beat ramp rises from 0 at the sample of the beat's pulse wherever the
// clip starts. Message positions already count from the clip's first
// sample, so the ramp writer does not take the clip's start off them a
// second time: doing so would put the ramp "start" samples before its
// pulse (and the bar ramp likewise). The whole file is read from its first message whatever the
// "start": its first beat (the 24th clock, at 30 samples into the file) lies
// at sample 30 of a clip that starts at "start".
TEST_F(CHOP_MidiInTest, RampsStartAtTheirBeatWhereverTheClipStarts)
{
    for (const char *start : {"0", "10", "25"}) {
        SCOPED_TRACE(start);
        runErrors("oprm m");
        setup("clock", {{"prefix", ""}, {"notename", ""}, {"controlname", ""},
                        {"pulsename", "pulse"}, {"rampname", "ramp"}, {"units", "1"},
                        {"start", start}});
        const CL_Clip *clip = cook("m");
        ASSERT_NE(clip, nullptr);
        EXPECT_FLOAT_EQ(clip->getStart(), std::stof(start));
        const std::vector<float> pulse = samples(clip, "pulse"), ramp = samples(clip, "ramp");
        const size_t beat = 30;
        ASSERT_LT(beat + 1, pulse.size());
        EXPECT_EQ(pulse[beat], 1.0f);
        // 18 samples a beat after the first: 0 at the beat, 1/17 one later.
        EXPECT_EQ(ramp[beat], 0.0f);
        EXPECT_NEAR(ramp[beat + 1], 1.0f / 17.0f, 1e-6);
    }
}

TEST_F(CHOP_MidiInTest, HeadlineValues)
{
    // The values the reference also checks, spelled out.
    setup("voice", {{"prefix", ""}, {"notename", ""}, {"norm", "0"}, {"pitchname", "pw"},
                   {"progname", "pc"}});
    const CL_Clip *clip = cook("m");
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ(samples(clip, "c7")[15], 63.5f);
    EXPECT_FLOAT_EQ(samples(clip, "pw")[12], 0.0f); // 0x2000 at 10
    EXPECT_FLOAT_EQ(samples(clip, "pw")[25], -1.0f);
    EXPECT_FLOAT_EQ(samples(clip, "pc")[20], 1.0f);

    run("oprm m");
    setup("wide", {{"prefix", ""}, {"notename", ""}, {"format", "1"}, {"controlind", "7 39"},
                  {"norm", "0"}});
    clip = cook("m");
    EXPECT_EQ(names(clip), std::vector<std::string>({"c7"}));
    EXPECT_FLOAT_EQ(samples(clip, "c7")[12], 3 * 128 + 5);

    run("oprm m");
    setup("sysex", {{"prefix", ""}, {"notename", ""}, {"controlname", ""}, {"exname1", "ex"},
                   {"exmsg1", "f0 43 * V V f7"}, {"songpos", "sp"}});
    clip = cook("m");
    EXPECT_FLOAT_EQ(samples(clip, "ex")[10], 258.0f / 127.0f);
    EXPECT_FLOAT_EQ(samples(clip, "sp")[15], 144.0f);

    run("oprm m");
    setup("bar", {{"prefix", ""}, {"notename", ""}, {"controlname", ""}, {"barname", "bar"},
                 {"barperiod", "bp"}});
    clip = cook("m");
    // Value byte 56: tempo 120; 120 samples a bar at rate 60, in seconds.
    EXPECT_FLOAT_EQ(samples(clip, "bp")[0], 2.0f);
    EXPECT_FLOAT_EQ(static_cast<CHOP_MidiIn *>(node("m"))->getBarPeriod(), 120.0f);
}


TEST_F(CHOP_MidiInTest, ChannelLayoutFollowsTheNames)
{
    struct Case {
        const char *what;
        Params params;
        std::vector<std::string> names;
    };
    std::vector<std::string> pan16, notes128;
    for (int c = 1; c <= 16; c++)
        pan16.push_back("ch" + std::to_string(c) + "c10");
    for (int n = 0; n < 128; n++)
        notes128.push_back("n" + std::to_string(n));
    const std::vector<Case> cases = {
        {"pan ignores the index", {{"prefix", ""}, {"notename", ""}, {"controltype", "9"},
                                   {"controlind", "1-2"}}, {"c10"}},
        {"pan per MIDI channel", {{"notename", ""}, {"controltype", "9"}}, pan16},
        {"effect 1-2", {{"prefix", ""}, {"notename", ""}, {"controltype", "11"},
                        {"controlind", "1-2"}}, {"c12", "c13"}},
        {"effect 3 is past the type", {{"prefix", ""}, {"notename", ""}, {"controltype", "11"},
                                       {"controlind", "3"}}, {}},
        // Index i stands for first + i - 1, index 0 included; only indices
        // past the count drop.
        {"effect 0-2", {{"prefix", ""}, {"notename", ""}, {"controltype", "11"},
                        {"controlind", "0-2"}}, {"c11", "c12", "c13"}},
        {"14-bit pair", {{"prefix", ""}, {"notename", ""}, {"format", "1"},
                         {"controlind", "7 39"}}, {"c7"}},
        {"14-bit drops the partner", {{"prefix", ""}, {"notename", ""}, {"format", "1"},
                                      {"controlind", "39 7"}}, {"c7"}},
        // A numeric range far past 127 stops at 127.
        {"note scope clamps", {{"prefix", ""}, {"controlname", ""},
                               {"notescope", "0-99999999"}}, notes128},
        {"note scope past 127", {{"prefix", ""}, {"controlname", ""},
                                 {"notescope", "200 60"}}, {"n60"}},
        // A number that names no MIDI channel selects none: a walk that
        // stopped at 16 would turn 17 into channel 16 and take messages
        // the user did not ask for.
        {"channels outside 1-16", {{"channel", "0 17 2"}, {"controlname", ""}}, {"ch2n60"}},
        {"system channels", {{"prefix", ""}, {"notename", ""}, {"controlname", ""},
                             {"pulsename", "p"}, {"rampname", "r"}, {"barname", "b"},
                             {"songpos", "s"}, {"exname1", "x"}, {"rampperiod", "rp"}},
         {"p", "b", "rp", "s", "r", "x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        runErrors("oprm m");
        setup("voice", c.params);
        const CL_Clip *clip = cook("m");
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(names(clip), c.names);
    }
    // Emptying a name removes its channels and their states.
    runErrors("oprm m");
    setup("voice", {{"prefix", ""}, {"notename", ""}, {"pitchname", "pw"}});
    cook("m");
    auto *m = static_cast<CHOP_MidiIn *>(node("m"));
    const int states = m->getNumStates();
    run("opparm m pitchname ''");
    EXPECT_EQ(names(cook("m")), std::vector<std::string>({"c7"}));
    EXPECT_EQ(m->getNumStates(), states - 1);
}

TEST_F(CHOP_MidiInTest, FailuresAreReported)
{
    struct Case {
        const char *what;
        Params params;
        const char *error; // a part of the node's messages
        int channels;
        // A source that cannot be opened warns, a file with a second
        // warning that names it, and the channels are laid out without
        // messages.
        const char *named;
        UT_ErrorSeverity severity;
    } cases[] = {
        {"rate 0", {{"rate", "0"}}, "Sample rate is zero.", 0, "", UT_SEVERITY_ERROR},
        {"missing file", {{"file", "/no/such/file.mid"}}, "Could not open the MIDI interface.", 1,
         "/no/such/file.mid", UT_SEVERITY_WARNING},
        {"empty source", {{"source", ""}}, "Could not open the MIDI interface.", 1, "",
         UT_SEVERITY_WARNING},
        {"mapper without a device", {{"source", "mapper"}}, "Could not open the MIDI interface.",
         1, "", UT_SEVERITY_WARNING},
        {"not a MIDI file", {{"file", "/etc/hostname"}}, "Could not open the MIDI interface.", 1,
         "/etc/hostname", UT_SEVERITY_WARNING},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        runErrors("oprm m");
        setup("voice", {{"notename", ""}, {"prefix", ""}});
        for (const auto &p : c.params)
            run("opparm m " + p.first + " '" + p.second + "'");
        const CL_Clip *clip = cook("m");
        EXPECT_NE(errors("m").find(c.error), std::string::npos) << errors("m");
        EXPECT_NE(errors("m").find(c.named), std::string::npos) << errors("m");
        EXPECT_EQ(node("m")->getErrorManager().getSeverity(), c.severity) << errors("m");
        if (c.severity < UT_SEVERITY_ERROR) {
            ASSERT_NE(clip, nullptr);
            EXPECT_EQ(clip->getNumTracks(), c.channels);
        }
        // Every cook that tries warns again.
        recook();
        EXPECT_NE(errors("m").find(c.error), std::string::npos);
    }
}

TEST_F(CHOP_MidiInTest, FileCooksRepeatAndReadTheirWindow)
{
    // An unpaired half waits once, not once more per cook; the exclusive
    // values start over with each cook.
    setup("wide", {{"prefix", ""}, {"notename", ""}, {"format", "1"}, {"controlind", "7 39"},
                   {"exname1", "x"}, {"exmsg1", "f0"}});
    auto *m = static_cast<CHOP_MidiIn *>(node("m"));
    const std::vector<float> first = samples(cook("m"), "c7");
    const size_t pending = m->getPendingHalves();
    EXPECT_EQ(pending, 1u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(samples(recook(), "c7"), first);
        EXPECT_EQ(m->getPendingHalves(), pending);
    }
    runErrors("oprm m");
    setup("sysex", {{"prefix", ""}, {"notename", ""}, {"controlname", ""}, {"exname1", "ex"},
                    {"exmsg1", "f0 43 * V V f7"}});
    const std::vector<float> ex = samples(cook("m"), "ex");
    EXPECT_EQ(samples(recook(), "ex"), ex);

    // "entire" off: from "start" to "end" in seconds; messages outside the
    // window are not read; positions count from the start.
    runErrors("oprm m");
    setup("voice", {{"prefix", ""}, {"notename", ""}, {"pressname", "pr"}, {"progname", "pc"},
                    {"entire", "0"}, {"start", "0.1"}, {"end", "0.3"}});
    const CL_Clip *clip = cook("m");
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ(clip->getStart(), 6.0f);
    EXPECT_EQ(clip->getTrackLength(), 13);
    const std::vector<float> pr = samples(clip, "pr");
    EXPECT_FLOAT_EQ(pr[3], 0.0f);
    EXPECT_FLOAT_EQ(pr[4], 10.0f / 127.0f);
    EXPECT_FLOAT_EQ(pr[12], 10.0f / 127.0f); // 100 at 0.333 s lies past the window
    EXPECT_FLOAT_EQ(samples(clip, "pc")[9], 1.0f);

    // "entire" on reads to the file's end, however far the window reaches.
    run("opparm m entire 1 start 0");
    clip = cook("m");
    EXPECT_EQ(clip->getTrackLength(), 31);
    EXPECT_FLOAT_EQ(samples(clip, "pr")[20], 100.0f / 127.0f);
}

namespace {
// What the MIDI manager holds each time it delivers an event to its monitor.
struct ManagerSeen {
    std::vector<int> fileCounts;
    std::vector<int> directions;
};
void recordManager(void *data, UT_MidiEvent *, int direction)
{
    auto *seen = static_cast<ManagerSeen *>(data);
    seen->fileCounts.push_back(UTgetMidiManager()->getFileCount());
    seen->directions.push_back(direction);
}
} // namespace

// The file source is a file of the MIDI manager: opened in it for the cook
// (after the files others keep open there, whose handles stay theirs) and
// closed when the cook ends.
TEST_F(CHOP_MidiInTest, FileSourceIsOpenInTheManagerForTheCook)
{
    UT_MidiManager *manager = UTgetMidiManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->getFileCount(), 0);
    const int other = manager->openFile(midi("wide").c_str(), 1, 0.0f, 9.999e9f);
    ASSERT_EQ(other, UT_MIDI_FILE_FIRST);
    const uint64_t otherEnd = manager->getFileEndTime(other);

    ManagerSeen seen;
    manager->setMonitor(recordManager, &seen);
    setup("voice", {{"prefix", ""}, {"notename", ""}, {"pressname", "pr"}});
    const CL_Clip *clip = cook("m");
    manager->setMonitor(nullptr, nullptr);
    ASSERT_NE(clip, nullptr);
    EXPECT_GT(clip->getTrackLength(), 1);

    ASSERT_FALSE(seen.fileCounts.empty());
    for (size_t i = 0; i < seen.fileCounts.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen.fileCounts[i], 2);
        EXPECT_EQ(seen.directions[i], UT_MIDI_DIRECTION_IN);
    }
    EXPECT_EQ(manager->getFileCount(), 1);
    EXPECT_EQ(manager->getFileEndTime(other), otherEnd);
    manager->close(other);
    EXPECT_EQ(manager->getFileCount(), 0);
}

TEST_F(CHOP_MidiInTest, PatternsAndNumberLists)
{
    struct PatternCase {
        const char *text;
        std::vector<int> words;
    } patterns[] = {
        {"f0 43 * V v f7", {0xF0, 0x43, MIDIIN_PATTERN_ANY, MIDIIN_PATTERN_VALUE,
                            MIDIIN_PATTERN_VALUE, 0xF7, MIDIIN_PATTERN_END}},
        {"x1 zz", {1, 0, MIDIIN_PATTERN_END}},
        {"fff 123456789012", {256, 256, MIDIIN_PATTERN_END}},
        {"", {MIDIIN_PATTERN_END}},
    };
    for (const PatternCase &c : patterns) {
        SCOPED_TRACE(c.text);
        int words[CHOP_MidiIn::PATTERN_SIZE];
        std::string cached = "?";
        CHOP_MidiIn::parsePattern(words, c.text, cached);
        EXPECT_EQ(std::vector<int>(words, words + c.words.size()), c.words);
    }
    // At most 127 words, then the end.
    std::string many;
    for (int i = 0; i < 300; i++)
        many += "7f ";
    int words[CHOP_MidiIn::PATTERN_SIZE];
    std::string cached;
    CHOP_MidiIn::parsePattern(words, many.c_str(), cached);
    EXPECT_EQ(words[126], 0x7F);
    EXPECT_EQ(words[127], MIDIIN_PATTERN_END);

    struct MatchCase {
        const char *pattern;
        std::vector<int> bytes;
        int matches;
        float value;
    } matches[] = {
        {"f0 43 * V V f7", {0xF0, 0x43, 0x10, 0x01, 0x02, 0xF7}, 1, 258.0f / 127},
        {"f0 43 * V V f7", {0xF0, 0x44, 0x10, 0x01, 0x02, 0xF7}, 0, 0},
        // A message shorter than its pattern matches on what it has.
        {"f0 43 * V V f7", {0xF0, 0x43, 0x10, 0x05}, 1, 5.0f / 127},
        {"", {0xF0, 1, 2}, 1, 0},
        {"fff", {0xF0}, 0, 0},
    };
    for (const MatchCase &c : matches) {
        SCOPED_TRACE(c.pattern);
        int pattern[CHOP_MidiIn::PATTERN_SIZE];
        std::string text;
        CHOP_MidiIn::parsePattern(pattern, c.pattern, text);
        pattern[0] = c.pattern[0] ? pattern[0] : MIDIIN_PATTERN_END;
        UT_MidiEvent e;
        e.status = 0xF0;
        e.length = (int)c.bytes.size();
        for (size_t i = 0; i < c.bytes.size(); i++)
            e.data[i] = (unsigned char)c.bytes[i];
        float v = -1;
        EXPECT_EQ(CHOP_MidiIn::matchPattern(pattern, e, &v), c.matches);
        if (c.matches) {
            EXPECT_FLOAT_EQ(v, c.value);
        }
    }

    struct NumberCase {
        const char *text;
        std::vector<int> numbers;
    } lists[] = {
        {"60", {60}},
        {"1-3 2 5", {1, 2, 3, 5}},
        // Numbers above 127 are dropped, not brought back to 127.
        {"200", {}},
        {"126-300", {126, 127}},
        {"300-126", {127, 126}},
        // 300-0:100 names 300, 200, 100 and 0.
        {"300-0:100", {100, 0}},
        {"1 1 1 1 1 1 1 1 1 1 5", {1}}, // words past the tenth are not read
    };
    for (const NumberCase &c : lists) {
        SCOPED_TRACE(c.text);
        std::vector<int> got;
        CHOP_MidiIn::numberList(c.text, got);
        EXPECT_EQ(got, c.numbers);
    }
    // MIDI channels 1 to 16 become 0 to 15; a number above 16 names no
    // channel: 131-1:3 names 131, 128, ..., 14, 11, 8, 5, 2.
    std::vector<int> all16;
    for (int i = 0; i < 16; i++)
        all16.push_back(i);
    const NumberCase channelLists[] = {
        {"0-20", all16},
        {"!20", all16},
        {"17 2", {1}},
        {"131-1:3", {13, 10, 7, 4, 1}},
        {"20-1:4", {15, 11, 7, 3}},
    };
    for (const NumberCase &c : channelLists) {
        SCOPED_TRACE(c.text);
        UT_IntArray channels;
        CHOP_MidiIn::midiChannels(c.text, channels);
        std::vector<int> got;
        for (unsigned i = 0; i < channels.count(); i++)
            got.push_back(channels[i]);
        EXPECT_EQ(got, c.numbers);
    }
}

// An exclusive channel's match reads its own message parameter, parsed
// again whenever its text changes: the value bytes as one number over 127
// (worked by hand: F0 43 10 01 02 F7 against f0 43 * V V f7 gives
// (1 x 256 + 2) / 127), the other patterns not consulted.
TEST_F(CHOP_MidiInTest, ExclusiveMatchesFollowTheirOwnMessageParameter)
{
    run("opadd midiin m");
    auto *m = static_cast<CHOP_MidiIn *>(node("m"));
    ASSERT_NE(m, nullptr);
    UT_MidiEvent e;
    e.status = 0xF0;
    const unsigned char bytes[] = {0xF0, 0x43, 0x10, 0x01, 0x02, 0xF7};
    e.length = (int)sizeof(bytes);
    std::memcpy(e.data, bytes, sizeof(bytes));
    const struct {
        const char *exmsg1, *exmsg2;
        int k, matches;
        float value;
    } cases[] = {
        {"f0 43 * V V f7", "f0 44", 0, 1, 258.0f / 127.0f},
        {"f0 43 * V V f7", "f0 44", 1, 0, 0.0f},
        {"f0 43 * * V", "f0 44", 0, 1, 2.0f / 127.0f},
        // x counts as the digit 0: x43 is 0x43.
        {"f0 x43", "f0 * V", 0, 1, 0.0f},
        {"f0 x43", "f0 * V", 1, 1, 0x10 / 127.0f},
        {"f0 fff", "", 0, 0, 0.0f},
        {"f0 43 * V V f7", "", 12, 0, 0.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.exmsg1 << " | " << c.exmsg2 << " k " << c.k);
        run(std::string("opparm m exmsg1 '") + c.exmsg1 + "' exmsg2 '" + c.exmsg2 + "'");
        float v = -1.0f;
        EXPECT_EQ(m->matchExclusive(c.k, e, &v, 0.0f), c.matches);
        if (c.matches) {
            EXPECT_FLOAT_EQ(v, c.value);
        }
    }
}

TEST_F(CHOP_MidiInTest, SavedSections)
{
    run("opadd midiin m");
    auto *m = static_cast<CHOP_MidiIn *>(node("m"));
    const std::string clip =
        "{ rate = 60 start = 0 tracklength = 4 tracks = 1\n{ name = a data = 1 2 3 4 }\n}\n";
    struct Case {
        const char *what;
        std::string body;
        const char *stderrText;
        bool clipLoaded;
        bool failed;
    } cases[] = {
        {"version 1", "1 " + clip, "", true, false},
        {"version 2 without clip", "2 0", "", false, false},
        {"version 3", "3 1 " + clip + " 0 3 1 3 0 4", "", true, false},
        {"version 3, positions past the clip", "3 1 " + clip + " 0 3 1 99 0 4", "", true, true},
        {"version 3, cut short", "3 1 " + clip + " 0 3", "", true, false},
        {"version 4", "4 1", "CHOP_MidiIn: Unknown version 4\n", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m->getOwnClip()->clearAndDestroy();
        m->getErrorManager().clearErrors();
        std::istringstream is(c.body);
        testing::internal::CaptureStderr();
        const int severity = m->loadEntry(is, 0, "midiin", (long long)c.body.size(), "");
        const std::string said = testing::internal::GetCapturedStderr();
        if (*c.stderrText) {
            EXPECT_EQ(said, c.stderrText);
        }
        EXPECT_EQ(m->getOwnClip()->getNumTracks(), c.clipLoaded ? 1 : 0);
        EXPECT_EQ(severity >= 3, c.failed);
    }
    EXPECT_EQ(m->getWriteEnd(), 3);
    EXPECT_EQ(m->getTimeMode(), 4);
}

TEST_F(CHOP_MidiInTest, ParameterLayout)
{
    const char *extend = "hold;slope;cycle;mirror;default";
    std::vector<kvtest::ChopParmRow> rows = {
        {"source", PRM_WORD_STRING, 1, "mapper", nullptr},
        {"file", PRM_WORD_FILE, 1, "untitled.midi", ""},
        {"entire", PRM_WORD_TOGGLE, 1, "1", ""},
        {"channel", PRM_WORD_STRING, 1, "1-16", ""},
        {"prefix", PRM_WORD_STRING, 1, "ch", ""},
        {"golive", PRM_WORD_TOGGLE, 1, "0", ""},
        {"recordtype", PRM_WORD_MENU, 1, "0", "single;current;ind;timeline"},
        {"record", PRM_WORD_TOGGLE, 1, "1", ""},
        {"reset", PRM_WORD_BUTTON, 1, nullptr, ""},
        {"notename", PRM_WORD_STRING, 1, "n", ""},
        {"notescope", PRM_WORD_STRING, 1, "60", ""},
        {"notemeth", PRM_WORD_MENU, 1, "1", "mult;sep"},
        {"velocity", PRM_WORD_MENU, 1, "0", "veloff;velencode;velsep"},
        {"velname", PRM_WORD_STRING, 1, "", ""},
        {"aftername", PRM_WORD_STRING, 1, "", ""},
        {"pressname", PRM_WORD_STRING, 1, "", ""},
        {"notenorm", PRM_WORD_MENU, 1, "1", "off;0to1"},
        {"pitchname", PRM_WORD_STRING, 1, "", ""},
        {"controlname", PRM_WORD_STRING, 1, "c", ""},
        {"controltype", PRM_WORD_MENU, 1, "0", nullptr},
        {"controlind", PRM_WORD_STRING, 1, "7", ""},
        {"format", PRM_WORD_MENU, 1, "0", "7bit;14bit"},
        {"norm", PRM_WORD_MENU, 1, "1", "off;0to1;-1to1;onoff"},
        {"unwrap", PRM_WORD_TOGGLE, 1, "0", ""},
        {"progname", PRM_WORD_STRING, 1, "", ""},
        {"system", PRM_WORD_SWITCHER, 4, "8,8,8,8", ""},
        {"pulsename", PRM_WORD_STRING, 1, "", ""},
        {"rampname", PRM_WORD_STRING, 1, "", ""},
        {"rampstats", PRM_WORD_STRING, 2, ",", ""},
        {"ticks", PRM_WORD_INT, 1, "24", ""},
        {"barname", PRM_WORD_STRING, 1, "", ""},
        {"barstats", PRM_WORD_STRING, 2, ",", ""},
        {"barmsg", PRM_WORD_STRING, 1, "f0 7f * 03 01 * V f7", ""},
        {"songpos", PRM_WORD_STRING, 1, "", ""},
    };
    static std::vector<std::string> exTokens;
    for (int k = 1; k <= 12; k++) {
        exTokens.push_back("exname" + std::to_string(k));
        exTokens.push_back("exmsg" + std::to_string(k));
    }
    for (const std::string &token : exTokens)
        rows.push_back({token.c_str(), PRM_WORD_STRING, 1, "", ""});
    rows.push_back({"start", PRM_WORD_FLOAT, 1, "0", ""});
    rows.push_back({"end", PRM_WORD_FLOAT, 1, "10", ""});
    rows.push_back({"rate", PRM_WORD_FLOAT, 1, "60", ""});
    rows.push_back({"left", PRM_WORD_MENU, 1, "0", extend});
    rows.push_back({"right", PRM_WORD_MENU, 1, "0", extend});
    rows.push_back({"defval", PRM_WORD_FLOAT, 1, "0", ""});
    kvtest::expectChopLayout("midiin", {6, 3, 9, 7, 1, 6},
                             rows);
    // The controller types and the source menu.
    const PRM_Template *t = CHOPgetMidiInTemplates();
    const std::string types = kvtest::chopMenuItems(t[20]);
    EXPECT_EQ(types.substr(0, 9), "index;n0;");
    EXPECT_NE((types + ";").find(";n23;"), std::string::npos);
    PRM_Name items[8];
    CHOP_MidiIn::buildSourceMenu(nullptr, items, 8, 0, 0);
    EXPECT_STREQ(items[0].getToken(), "file");
    EXPECT_STREQ(items[1].getToken(), "mapper");
    EXPECT_EQ(items[2].getToken(), nullptr);
}


// One member of a project archive (odc CPIO).
std::string cpioMember(const std::string &name, const std::string &body)
{
    char head[80];
    std::snprintf(head, sizeof(head), "070707000001000000100666000000000000000001000000%011o%06o%011o",
                  0u, (unsigned)name.size() + 1, (unsigned)body.size());
    return std::string(head) + name + '\0' + body;
}

TEST_F(CHOP_MidiInTest, ProjectLoadsAndCooksThroughTheDirector)
{
    std::string project;
    project += cpioMember("ch/midi.init", "type = ch\n");
    project += cpioMember("ch/midi/in.init", "type = midiin\n");
    project += cpioMember("ch/midi/in.parm", "{\n    source\t( \"file\" )\n    file\t( \"" +
                                                 midi("mux") +
                                                 "\" )\n    prefix\t( \"\" )\n    notemeth\t( 0 )\n"
                                                 "    controlname\t( \"\" )\n}\n");
    project += cpioMember("ch/midi/map.init", "type = midiinmap\n");
    project += cpioMember("ch/midi/map.parm", "{\n    sliders\t( \"s1 s2\" )\n    buttons\t( \"\" )\n}\n");
    project += cpioMember("ch/midi/out.init", "type = midiout\n");
    project += cpioMember("ch/midi/out.def", "inputs\n{\n0\tin\n}\nend\n");
    project += cpioMember("TRAILER!!!", "");
    // The MIDI file is one of the synth's own, in its scratch folder.
    director->getCommandManager()->setSynthScratchDir(dir.path().c_str());
    std::istringstream in(project);
    director->load(in, 0, 0, nullptr, 0);
    struct Case {
        const char *path;
        std::vector<std::string> names;
    } cases[] = {
        {"/ch/midi/in", {"n"}},
        {"/ch/midi/map", {"s1", "s2"}},
        // Kept quirk: MIDI Out makes its channels only in slices.
        {"/ch/midi/out", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        auto *n = dynamic_cast<CHOP_Node *>(director->findNode(c.path, 0));
        ASSERT_NE(n, nullptr);
        OP_Context ctx(0);
        const CL_Clip *clip = n->getCookedClip(&ctx);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(names(clip), c.names);
    }
    auto *in1 = dynamic_cast<CHOP_Node *>(director->findNode("/ch/midi/in", 0));
    OP_Context ctx(0);
    EXPECT_FLOAT_EQ(samples(in1->getCookedClip(&ctx), "n")[6], 60.0f);
}


// One input device whose messages the test gives.
class FakeIn : public UT_MidiManager {
public:
    int getDeviceCount(int kind) override { return kind == 1 ? 1 : 0; }
    const char *getDeviceName(int index, int kind) override
    {
        return kind == 1 && index == 0 ? "Fake In" : nullptr;
    }
    int openDevice(int index, int kind) override { return kind == 1 && index == 0 ? 128 : 0; }
    uint64_t getDeviceTime(int) override { return now; }
    int hasDeviceEvents(int, uint64_t, const UT_IntArray *) override { return waiting.count() > 0; }
    void getDeviceEvents(int, uint64_t, UT_MidiEventList &events, const UT_IntArray *) override
    {
        for (unsigned i = 0; i < waiting.count(); i++)
            events.append(waiting[i]);
        waiting.truncate(0);
    }
    void addTimer(void *data, int ms, TimerFn) override
    {
        timerData = data;
        period = ms;
    }
    void removeTimer(void *, TimerFn) override { timerData = nullptr; }
    // A device's reset drops what waits in its queue.
    void resetDevice(int) override
    {
        resets++;
        waiting.truncate(0);
    }
    void message(int status, int d1, int d2)
    {
        UT_MidiEvent e;
        e.status = (unsigned char)status;
        e.data1 = (unsigned char)d1;
        e.data2 = (unsigned char)d2;
        e.time = now;
        waiting.append(e);
    }
    uint64_t now = 1000000000;
    UT_MidiEventList waiting;
    void *timerData = nullptr;
    int period = 0;
    int resets = 0;
};

void recordNotice(void *listener, const void *event)
{
    static_cast<std::vector<UT_MidiBeatChange> *>(listener)->push_back(
        *static_cast<const UT_MidiBeatChange *>(event));
}

TEST_F(CHOP_MidiInTest, LiveSingleFrameReception)
{
    auto *fake = new FakeIn;
    UTsetMidiManager(fake);
    run("opadd midiin m");
    run("opparm m source 'Fake In' prefix '' notename '' norm 0 pitchname pw golive 1");
    auto *m = static_cast<CHOP_MidiIn *>(node("m"));
    // The first cook starts reception: the manager's timer every 500 / 60
    // ms, at least 5.
    CL_Clip *clip = cook("m");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(errors("m"), "");
    EXPECT_EQ(fake->timerData, (void *)m);
    EXPECT_EQ(fake->period, 8);
    EXPECT_EQ(clip->getTrackLength(), 1);

    // Waiting messages: the timer's look sends the go-live notice and asks
    // for a cook, once until the cook has run.
    std::vector<UT_MidiBeatChange> notices;
    UTgetMidiBeatState()->addListener(&notices, recordNotice);
    fake->message(0xB0, 7, 100);
    fake->message(0xE0, 0, 0x40);
    CHOP_MidiIn::receive(m);
    CHOP_MidiIn::receive(m);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].live, 1);
    EXPECT_EQ(notices[0].slider, -2);
    // Single Frame: every message lands on the one sample.
    clip = cook("m");
    EXPECT_EQ(samples(clip, "c7"), std::vector<float>({100.0f}));
    EXPECT_EQ(samples(clip, "pw"), std::vector<float>({0.0f}));
    // Nothing waiting: no notice.
    CHOP_MidiIn::receive(m);
    EXPECT_EQ(notices.size(), 1u);
    UTgetMidiBeatState()->removeListener(&notices, recordNotice);

    // "record" off stops reception after the next live cook.
    run("opparm m record 0");
    cook("m");
    EXPECT_EQ(fake->timerData, nullptr);
    runErrors("oprm m");
    UTsetMidiManager(new UT_MidiManager);
}

// A device that cannot be opened still starts reception (its cooks write
// channels without messages); the node's end drops the manager's timer.
TEST_F(CHOP_MidiInTest, ReceptionWithoutADeviceEndsWithTheNode)
{
    auto *fake = new FakeIn;
    UTsetMidiManager(fake);
    run("opadd midiin m");
    run("opparm m source 'Gone'");
    auto *m = static_cast<CHOP_MidiIn *>(node("m"));
    ASSERT_NE(cook("m"), nullptr);
    EXPECT_NE(errors("m").find("Could not open the MIDI interface."), std::string::npos);
    EXPECT_EQ(fake->timerData, (void *)m);
    runErrors("oprm m");
    EXPECT_EQ(fake->timerData, nullptr);
    UTsetMidiManager(new UT_MidiManager);
}

int theSysexPatternReads = 0;

void countSysexPatternRead(EXPR_Function *, EXPR_Value *result, EXPR_Value **)
{
    ++theSysexPatternReads;
    result->data.f = 0.0f;
}

EXPR_Function theSysexPatternRead(EXPR_FLAG_TIME, "zz_sysexread", 0, EXPR_TYPE_FLOAT, nullptr,
                                  countSysexPatternRead);

// A flood of exclusive messages reads an exclusive pattern once a cook, not
// once a message: the pattern is an expression as dear as the synth makes
// it. Every one of the 300 messages still matches (F0 43 10 01 02 F7
// against f0 43 10 V V f7: (1 x 256 + 2) / 127).
TEST_F(CHOP_MidiInTest, AFloodOfExclusiveMessagesReadsThePatternOnce)
{
    struct Added {
        Added() { EXPRaddFunction(&theSysexPatternRead); }
        ~Added() { EXPRremoveFunction(&theSysexPatternRead); }
    } added;
    auto *fake = new FakeIn;
    UTsetMidiManager(fake);
    run("opadd midiin m");
    run("opparm m source 'Fake In' prefix '' notename '' controlname '' exname1 ex golive 1");
    run("opparm m exmsg1 'f0 43 `zz_sysexread() + 10` V V f7'");
    auto *m = static_cast<CHOP_MidiIn *>(node("m"));
    ASSERT_NE(cook("m"), nullptr);
    const unsigned char bytes[] = {0xF0, 0x43, 0x10, 0x01, 0x02, 0xF7};
    for (int i = 0; i < 300; i++) {
        UT_MidiEvent e;
        e.status = 0xF0;
        e.length = (int)sizeof(bytes);
        std::memcpy(e.data, bytes, sizeof(bytes));
        e.time = fake->now;
        fake->waiting.append(e);
    }
    CHOP_MidiIn::receive(m);
    theSysexPatternReads = 0;
    CL_Clip *clip = cook("m");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(errors("m"), "");
    EXPECT_LE(theSysexPatternReads, 2);
    EXPECT_EQ(samples(clip, "ex"), std::vector<float>({258.0f / 127.0f}));
    run("opparm m record 0");
    cook("m");
    runErrors("oprm m");
    UTsetMidiManager(new UT_MidiManager);
}

// A note on and its note off in one Single Frame cook: the off lands a
// sample later, past the one sample, and waits. With the player
// stopped the node asks for the cook that plays it, without a new message.
// The reception timer asks for it: a change the cook sent to its own node
// would count as cooked when that cook ends, and no cook would follow.
TEST_F(CHOP_MidiInTest, HeldBackNoteIsPlayedByTheNextCook)
{
    auto *fake = new FakeIn;
    UTsetMidiManager(fake);
    UTgetInputEvents()->setPlaying(0);
    run("opadd midiin m");
    run("opparm m source 'Fake In' prefix '' notemeth 1 controlname ''");
    auto *m = static_cast<CHOP_MidiIn *>(node("m"));
    ASSERT_NE(cook("m"), nullptr);
    fake->message(0x90, 60, 100);
    fake->message(0x80, 60, 0);
    CHOP_MidiIn::receive(m);
    CL_Clip *clip = cook("m");
    EXPECT_EQ(samples(clip, "n60"), std::vector<float>({1.0f}));
    // Nothing new waits at the device; the held-back note off asks for a
    // cook all the same.
    OP_Context now(0);
    CHOP_MidiIn::receive(m);
    EXPECT_TRUE(m->needToCook(now));
    clip = cook("m");
    EXPECT_EQ(samples(clip, "n60"), std::vector<float>({0.0f}));
    // Played: no further cook is asked for.
    CHOP_MidiIn::receive(m);
    EXPECT_FALSE(m->needToCook(now));
    runErrors("oprm m");
    UTsetMidiManager(new UT_MidiManager);
}

// Messages of one cook are put in time order, earliest first, and
// messages of one time keep the order they came in. A selection that swaps
// the earliest message into each place in turn would not keep it: with a
// note off and the note on after it (both at one time) followed by an
// earlier message, the first swap puts the on before the off and the note
// that was played last would end up stopped.
TEST_F(CHOP_MidiInTest, MessagesOfOneTimeKeepTheirOrder)
{
    auto *fake = new FakeIn;
    UTsetMidiManager(fake);
    run("opadd midiin m");
    run("opparm m source 'Fake In' prefix '' notemeth 0 controlname ''");
    auto *m = static_cast<CHOP_MidiIn *>(node("m"));
    ASSERT_NE(cook("m"), nullptr);
    fake->message(0x80, 60, 0);
    fake->message(0x90, 60, 100);
    fake->now -= 1000;
    fake->message(0xE0, 0, 0x40);
    fake->now += 1000;
    CHOP_MidiIn::receive(m);
    CL_Clip *clip = cook("m");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(samples(clip, "n"), std::vector<float>({60.0f}));
    runErrors("oprm m");
    UTsetMidiManager(new UT_MidiManager);
}

// A reset while receiving (the Reset button, a new record method)
// restarts reception once, and reception then goes on: the next cooks
// neither stop it nor start it again (a second start would reset the
// device and drop the messages waiting there).
TEST_F(CHOP_MidiInTest, ResetRestartsReceptionAndItGoesOn)
{
    const struct {
        const char *what;
        bool button;
    } cases[] = {{"Reset button", true}, {"record method", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto *fake = new FakeIn;
        UTsetMidiManager(fake);
        UTgetInputEvents()->setPlaying(0);
        run("opadd midiin m");
        run("opparm m source 'Fake In' prefix '' notename '' norm 0");
        auto *m = static_cast<CHOP_MidiIn *>(node("m"));
        ASSERT_NE(cook("m"), nullptr);
        const int started = fake->resets;
        if (c.button)
            m->reset(0);
        else
            run("opparm m recordtype timeline");
        ASSERT_NE(cook("m"), nullptr);
        const int restarted = fake->resets;
        EXPECT_GT(restarted, started);
        EXPECT_EQ(fake->timerData, (void *)m);
        fake->message(0xB0, 7, 90);
        CHOP_MidiIn::receive(m);
        CL_Clip *clip = cook("m");
        EXPECT_EQ(samples(clip, "c7"), std::vector<float>({90.0f}));
        EXPECT_EQ(fake->resets, restarted);
        EXPECT_EQ(fake->timerData, (void *)m);
        runErrors("oprm m");
        UTsetMidiManager(new UT_MidiManager);
    }
}

// Current Frame and Current Time Slice are time-sliced: with the player
// stopped the time does not move, and the slice engine cooks a slice at an
// unmoved time only when the node asks for it. A message received while
// stopped asks (the receive callback's cook request), so it shows at once
// at the current time; without a request the same time cooks nothing new.
TEST_F(CHOP_MidiInTest, MessagesReceivedWhileStoppedShowAtTheSameTime)
{
    const struct {
        const char *recordtype;
    } cases[] = {{"current"}, {"ind"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.recordtype);
        auto *fake = new FakeIn;
        UTsetMidiManager(fake);
        UTgetInputEvents()->setPlaying(0);
        run("opadd midiin m");
        run(std::string("opparm m source 'Fake In' prefix '' notename '' norm 0 recordtype ") +
            c.recordtype);
        auto *m = static_cast<CHOP_MidiIn *>(node("m"));
        ASSERT_EQ(m->isTimeSliced(), 1);
        const float t = 0.5f;
        CL_Clip *clip = cook("m", t);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(errors("m"), "");
        EXPECT_EQ(samples(clip, "c7"), std::vector<float>({0.0f}));
        // A second cook at the same time without a message: nothing waits.
        clip = cook("m", t);
        EXPECT_EQ(samples(clip, "c7"), std::vector<float>({0.0f}));

        fake->message(0xB0, 7, 100);
        CHOP_MidiIn::receive(m);
        OP_Context now(t);
        EXPECT_TRUE(m->needToCook(now));
        clip = cook("m", t);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(samples(clip, "c7"), std::vector<float>({100.0f}));
        // Taken: the request is cleared and a later message asks again.
        fake->message(0xB0, 7, 50);
        CHOP_MidiIn::receive(m);
        clip = cook("m", t);
        EXPECT_EQ(samples(clip, "c7"), std::vector<float>({50.0f}));
        runErrors("oprm m");
        UTsetMidiManager(new UT_MidiManager);
    }
}

} // namespace
