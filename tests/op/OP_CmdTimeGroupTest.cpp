// Time-group commands: golden transcripts and the keys they move.
#include "tests/op/OpCmdFixture.h"

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Segment.h"
#include "ch/CH_TimeGroup.h"

namespace {

class OP_CmdTimeGroupTest : public OpCmdFixture {};

// A node with a free channel keyed at 0, 0.5 and 1 seconds.
#define KEYS "opcf /obj\nopadd const a\nchadd -t 0 1 a k\nchkey -t 0.5 a/k\n"

const OpTranscript theTimeGroupCommands[] = {
    {"tmgadd creates from the last name to the first",
     "tmgadd -t 1 g2 g1\ntmgadd -f 31 h\ntmgls",
     "g1 1\t0 entries\ng2 1\t0 entries\nh 0.5\t0 entries\n", ""},
    {"tmgadd needs a time and a name", "tmgadd g\ntmgadd -t 1", "",
     "Either the -t or -f option must be specified.\ntmgadd:  Invalid usage\n"},
    {"tmgadd skips a taken name, -o makes a new one",
     "tmgadd -t 1 g\ntmgadd -t 2 g\ntmgadd -o -t 2 g\ntmgls",
     "g 1\t0 entries\ng1 2\t0 entries\n",
     "Warning: time group g already exists - skipping\n"
     "Warning: time group g already existed.  Created group g1\n"},
    // A free name is appended where it stands (the list keeps the order
    // of making); only a numbered second group of a taken name sorts the
    // list by name.
    {"tmgadd appends free names, a numbered one sorts the list",
     "tmgadd -t 1 b\ntmgadd -t 2 a\ntmgls\ntmgadd -o -t 3 b\ntmgls",
     "b 1\t0 entries\na 2\t0 entries\n"
     "a 2\t0 entries\nb 1\t0 entries\nb1 3\t0 entries\n",
     "Warning: time group b already existed.  Created group b1\n"},
    {"tmgls without groups", "tmgls x", "", "No time groups to list\n"},
    {"tmgls patterns, once per pattern", "tmgadd -t 1 a b c\ntmgls *,^b c",
     // Made c, b, a: the list keeps that order.
     "c 1\t0 entries\na 1\t0 entries\nc 1\t0 entries\n", ""},
    {"tmgname", "tmgadd -t 1 a\ntmgname a b\ntmgname zz q\ntmgname a\ntmgls",
     "b 1\t0 entries\n",
     "Can't find zz for renaming\ntmgname:  Invalid usage\n"},
    {"tmgrm", "tmgadd -t 1 g1 g2 h\ntmgrm g*\ntmgrm zz\ntmgrm\ntmgls",
     "h 1\t0 entries\n",
     "Time Group zz not found\ntmgrm:  Invalid usage\n"},
    {"tmgop attaches and detaches keys in a range",
     KEYS "tmgadd -t 0 g\ntmgop -t 0 0.5 g add a/k\ntmgls\n"
          "tmgop -f 25 37 g remove a/k\ntmgls\ntmgop -t 0 1 g set a/k\ntmgls",
     "g 0\t2 entries\ng 0\t1 entries\ng 0\t3 entries\n", ""},
    {"tmgop set keeps only the keys of its last pattern",
     KEYS "chadd -t 0 1 a j\ntmgadd -t 0 g\ntmgop -t 0 1 g set a/k a/j\ntmgls\n"
          "tmgop -t 0 1 g add a/k a/j\ntmgls",
     "g 0\t2 entries\ng 0\t5 entries\n", ""},
    {"tmgop reads key times from the channel's start",
     "opcf /obj\nopadd const a\nchadd -t 1 2 a k\nchkey -t 1.5 a/k\ntmgadd -t 0 g h\n"
     "tmgop -t 1 1.5 g add a/k\ntmgop -t 0 0.5 h add a/k\ntmgls",
     "h 0\t0 entries\ng 0\t2 entries\n", ""},
    {"tmgop refusals",
     KEYS "tmgadd -t 0 g\ntmgop zz a a/k\ntmgop g x a/k\ntmgop g a a/k\n"
          "tmgop g a\ntmgls",
     "g 0\t0 entries\n",
     "Warning: could not find time group zz\nInvalid group operation x\n"
     "Either the -t or -f option must be specified.\n"
     "tmgop:  Invalid usage\n"},
    {"tmgshift of group times",
     "tmgadd -t 1 g1 g2\ntmgshift -g -a -t 3 g*\ntmgls\ntmgshift -g -f 30 g1\n"
     "tmgls g1\ntmgshift -g -a -f 31 g2\ntmgls g2",
     "g2 3\t0 entries\ng1 3\t0 entries\ng1 3.5\t0 entries\n"
     "g2 0.5\t0 entries\n",
     ""},
    {"tmgshift refusals", "tmgadd -t 1 g\ntmgshift g\ntmgshift -t 1 zz\n"
                          "tmgshift -t 1",
     "",
     "Either the -t or -f option must be specified.\n"
     "Warning: could not find time group matching zz\n"
     "tmgshift:  Invalid usage\n"},
};

TEST_F(OP_CmdTimeGroupTest, Transcripts)
{
    OP_RUN_TRANSCRIPTS(theTimeGroupCommands);
}

// Shifting a group moves its keys and its time; -a aims at an absolute
// time; -r keeps the keys within the room they have.
TEST_F(OP_CmdTimeGroupTest, ShiftMovesKeys)
{
    run(KEYS "tmgadd -t 0.5 g\ntmgop -t 0.4 0.6 g add a/k");
    CH_Channel *k = node("/obj/a")->getChannels()->getChannel("k");
    CH_TimeGroup *g = mgr().findTimeGroup("g");
    ASSERT_NE(k, nullptr);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(k->getNSegments(), 2u);
    run("tmgshift -f 6 g");
    EXPECT_NEAR(k->getSegment(0)->getEnd(), 0.6f, 1e-5);
    EXPECT_NEAR(g->getOffset(), 0.6f, 1e-5);
    run("tmgshift -a -t 0.7 g");
    EXPECT_NEAR(k->getSegment(0)->getEnd(), 0.7f, 1e-5);
    EXPECT_NEAR(g->getOffset(), 0.7f, 1e-5);
    // The neighbour key at 1 bounds a clamped move.
    run("tmgshift -r -t 5 g");
    EXPECT_LE(k->getSegment(0)->getEnd(), 1.0f);
    EXPECT_NEAR(k->getEnd(), 1.0f, 1e-5);
    EXPECT_EQ(err(), "");
}

} // namespace
