// The MIDI In operator on MIDI files written by mido (midi_write.py): its
// channels against midiin_ref.py, a transcription of the cook that reads the
// same files with mido; the channel layout, patterns, failures and saved
// sections as tables.
#include <sstream>

#include "chop/CHOP_MidiIn.h"
#include "input/UT_MidiEvent.h"
#include "input/UT_MidiManager.h"
#include "tests/chop/CHOP_OpFixture.h"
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
        // Unwrap applies from the cook after it was turned on.
        {"unwrap", {{"prefix", ""}, {"notename", ""}, {"unwrap", "1"}, {"cooks", "2"}}},
        {"unwrap", {{"prefix", ""}, {"notename", ""}, {"norm", "3"}}},
        // Separate notes, velocity and aftertouch per MIDI channel; the on
        // in the sample of an off moves one sample later.
        {"notes",
         {{"channel", "1-2"}, {"velocity", "2"}, {"velname", "v"}, {"aftername", "a"},
          {"controlname", ""}}},
        {"notes", {{"prefix", ""}, {"velocity", "1"}, {"notenorm", "0"}, {"controlname", ""}}},
        // Clock pulse, ramp and statistics.
        {"clock",
         {{"prefix", ""}, {"notename", ""}, {"controlname", ""}, {"pulsename", "pulse"},
          {"rampname", "ramp"}, {"rampperiod", "tp"}, {"rampstart", "ts"}}},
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

} // namespace
