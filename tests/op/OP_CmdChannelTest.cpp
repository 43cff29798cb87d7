// Channel commands: golden transcripts, and the channels they leave.
#include "tests/op/OpCmdFixture.h"

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Segment.h"
#include "cmd/CMD_Manager.h"
#include "util/UT_Budget.h"

namespace {

class OP_CmdChannelTest : public OpCmdFixture {};

#define SETUP "opcf /obj\nopadd const a\n"

const OpTranscript theChannelCommands[] = {
    {"chadd splits at blanks and commas and counts existing channels",
     SETUP "chadd -v a 'tx, ty' tz foo 22 2x\nchadd -v a tx\nchls a",
     "Added 5 channels\nAdded 1 channels\n/obj/a/2x\n/obj/a/foo\n/obj/a/tz\n"
     "/obj/a/ty\n/obj/a/tx\n",
     "Invalid channel name: 22\n"},
    {"chadd needs a node and a name", SETUP "chadd zz tx\nchadd a", "",
     "Object(s) zz not found\nchadd:  Invalid usage\n"},
    {"keys of a new channel",
     SETUP "chadd -t 0 1 a k\nchls -l a/k",
     "/obj/a/k\n  Keys:\t    Time    Value    Slope    Accel Function\n"
     "\t       0        0        0        1 cubic()\n"
     "\t       1        0        0        1 \n",
     ""},
    {"frames are the default range's unit with -f",
     SETUP "chadd -f 1 61 a k\nchls -l a/k",
     "/obj/a/k\n  Keys:\t    Time    Value    Slope    Accel Function\n"
     "\t       0        0        0        1 cubic()\n"
     "\t       1        0        0        1 \n",
     ""},
    {"animatable names, last parameter first", SETUP "chls -a a",
     "/obj/a: tx ty tz value \n", ""},
    {"chrm", SETUP "chadd a tx ty foo\nchrm -v a/t*\nchls a",
     "Deleted 2 channels\n/obj/a/foo\n", ""},
    {"chrename", SETUP "chadd a foo foo2\nchrename a/foo bar\n"
                       "chrename a/zz q\nchrename a/bar 9\n"
                       "chrename a/bar foo2\nchrename a\nchls a",
     "/obj/a/foo2\n/obj/a/bar\n",
     "Can't find channel a/zz for renaming\n"
     "Invalid name for a channel '9'\nUnable to rename /obj/a/bar\n"
     "chrename:  Invalid usage\n"},
    {"chkey between keys inserts one, at a key sets it",
     SETUP "chadd -t 0 1 a k\nchkey -t 0.5 -v 3 a/k\n"
           "chkey -f 1 -v 2 -m 1 -a 4 -F 'linear()' a/k\n"
           "chkey -t 1 -v 5 a/k\nchls -l a/k",
     "/obj/a/k\n  Keys:\t    Time    Value    Slope    Accel Function\n"
     "\t       0        2        1        4 linear()\n"
     "\t     0.5        3        0        1 cubic()\n"
     "\t       1        5        0        1 \n",
     ""},
    {"key commands need a time",
     SETUP "chadd a tx\nchkey -v 1 a/tx\nchrmkey a/tx", "",
     "Either the -t or -f option must be specified.\n"
     "Either the -t or -f option must be specified.\n"},
    {"chrmkey", SETUP "chadd -t 0 1 a k\nchkey -t 0.5 a/k\n"
                      "chrmkey -t 0.5 a/k\nchls -l a/k",
     "/obj/a/k\n  Keys:\t    Time    Value    Slope    Accel Function\n"
     "\t       0        0        0        1 cubic()\n"
     "\t       1        0        0        1 \n",
     ""},
    {"chstretch refusals", SETUP "chadd a tx\nchstretch a/tx\n"
                                 "chstretch -F 0 a/tx\nchstretch -p 1 a/tx",
     "",
     "chstretch:  Invalid usage\n"
     "You must specify the number of frames or the amount\n"
     "of time to add or subtract from the channel\n"
     "chstretch:  Invalid usage\n"
     "You must specify the number of frames or the amount\n"
     "of time to add or subtract from the channel\n"
     "chstretch:  Invalid usage\n"
     "Sorry, the -p option is currently not supported\nAborting...\n"},
    {"chstretch of a range", SETUP "chadd -t 0 1 a k\nchkey -t 0.5 a/k\n"
                                   "chstretch -v -t 0 0.5 -T 0.5 a/k\n"
                                   "chstretch -v -t 2 2 -T 1 a/k\n"
                                   "chls -l a/k",
     "  a/k\n/obj/a/k\n  Keys:\t    Time    Value    Slope    Accel Function\n"
     "\t       0        0        0        1 cubic()\n"
     "\t       1        0        0        1 cubic()\n"
     "\t     1.5        0        0        1 \n",
     "Warning: k zero length\n"},
    {"chstretch of a whole channel", SETUP "chadd -t 0 1 a k\n"
                                           "chstretch -F 60 a/k\nchls -l a/k",
     "/obj/a/k\n  Keys:\t    Time    Value    Slope    Accel Function\n"
     "\t       0        0        0      0.5 cubic()\n"
     "\t       2        0        0      0.5 \n",
     ""},
    {"chround moves a start onto a whole frame and keeps the end key",
     SETUP "chadd -t 0.01 1 a k\nchround -v a/k\nchround -v a/k",
     "/obj/a/k:\n\t1.6 -> 2\n", ""},
    // 0.5055 s is frame 31.33 at 60 frames a second: the key goes to
    // frame 31 (0.5 s) and the next segment takes the change back, so the
    // end key stays at 1 s.
    {"chround moves a segment end onto a whole frame and keeps later keys",
     SETUP "chadd -t 0 1 a k\nchkey -t 0.5055 a/k\nchround -v a/k\n"
           "chls -l a/k",
     "/obj/a/k:\n\t31.33 -> 31\n"
     "/obj/a/k\n  Keys:\t    Time    Value    Slope    Accel Function\n"
     "\t       0        0        0        1 cubic()\n"
     "\t     0.5        0        0        1 cubic()\n"
     "\t       1        0        0        1 \n",
     ""},
    {"chround -a takes no argument", "chround -a a", "",
     "chround:  Invalid usage\n"},
    {"chreverse", SETUP "chadd a tx ty\nchreverse -v a/t*",
     "Reversed 2 channels\n", ""},
};

TEST_F(OP_CmdChannelTest, Transcripts)
{
    OP_RUN_TRANSCRIPTS(theChannelCommands);
}

// chreverse is registered with the range options of the other range
// commands ("t::f::v", where the installer's table gives "v" alone): its
// ranges are given as -t start end and -f start end, and with "v" alone
// the option parsing would stop at -t, take the range's words for channel
// patterns and reverse the whole channel. Keys 0, 10 and 30 at 0, 1 and 3
// seconds: reversing 0 .. 1 brings the value 10 to the start and leaves
// the key at 3 seconds, outside the range, as it was.
TEST_F(OP_CmdChannelTest, ChreverseTakesARange)
{
    struct Case {
        const char *name, *commands;
    } cases[] = {
        {"r0", "chreverse -t 0 1 r0/k"},
        {"r1", "chreverse -v -t 0 1 r1/k"},
        // Frame f is the time (f - 1) / fps.
        {"r2", "fps 10\nchreverse -f 1 11 r2/k"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.commands);
        const std::string n = c.name;
        run("opcf /obj\nopadd const " + n + "\nchadd " + n + " k\nchkey -t 0 -v 0 " + n +
            "/k\nchkey -t 1 -v 10 " + n + "/k\nchkey -t 3 -v 30 " + n + "/k\n" + c.commands);
        EXPECT_EQ(err(), "");
        CH_Channel *k = node(("/obj/" + n).c_str())->getChannels()->getChannel("k");
        ASSERT_NE(k, nullptr);
        EXPECT_NEAR(k->evaluate(0), 10, 1e-4);
        EXPECT_NEAR(k->evaluate(3), 30, 1e-4);
    }
}

TEST_F(OP_CmdChannelTest, ChannelsLeftBehind)
{
    run(SETUP "chadd -t 0.01 1 a k\nchround a/k");
    CH_Channel *tx = node("/obj/a")->getChannels()->getChannel("k");
    ASSERT_NE(tx, nullptr);
    EXPECT_NEAR(tx->getStart(), 1.0f / 60, 1e-6);
    EXPECT_NEAR(tx->getEnd(), 1.0f, 1e-5);
    // A channel without segments lists as such; chadd of an existing
    // channel with keys leaves its keys alone.
    node("/obj/a")->getChannels()->addChannel("bare");
    run("chls -l a/bare\nchadd -t 5 9 a k");
    EXPECT_EQ(out(), "/obj/a/bare\n  Keys:\t# No segments defined #\n");
    EXPECT_EQ(tx->getNSegments(), 1u);
    EXPECT_NEAR(tx->getEnd(), 1.0f, 1e-5);
    // chadd on a parameter animates it.
    run("chadd a value\nchkey -t 0 -v 7 a/value");
    EXPECT_FLOAT_EQ(node("/obj/a")->evalFloat("value", 0, 0.0f), 7.0f);
}

// A synth's script that makes channels and keys in a loop is stopped by the
// memory budget it shares with the nodes' data, told once; trusted commands
// go on. Without it such a loop could take all the machine's memory.
TEST_F(OP_CmdChannelTest, SynthChannelsStopAtTheMemoryBudget)
{
    run(SETUP);
    CH_Collection *channels = node("/obj/a")->getChannels();
    const int before = channels->getNumChannels(0);
    const int64_t room = 256 << 10;
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() +
                              CHchannelDataBytes() + room);
    {
        CMD_TrustScope synth(mgr(), CMD_SYNTH);
        run("for i = 1 to 20000\nchadd a c$i\nchkey -t 0.5 a/c$i\nend");
    }
    const int made = channels->getNumChannels(0) - before;
    UT_MemoryBudget::setLimit(0);
    EXPECT_GT(made, 0);
    EXPECT_LT(made, 20000);
    const std::string e = err();
    const std::string told = ":  Not enough memory budget";
    const size_t at = e.find(told);
    EXPECT_NE(at, std::string::npos) << e;
    EXPECT_EQ(e.find(told, at + 1), std::string::npos) << e;
    out();
    run("chadd -v a trusted1");
    EXPECT_EQ(out(), "Added 1 channels\n");
}

} // namespace
