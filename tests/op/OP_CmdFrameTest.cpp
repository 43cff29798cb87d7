// Frame and group commands: golden transcripts of the time base, channel
// groups, node groups, references, statistics and files.
#include "tests/op/OpCmdFixture.h"

#include <fstream>
#include <vector>

#include "ch/CH_Collection.h"
#include "op/OP_OperatorType.h"
#include "tests/support/KvWiredTree.h"

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class OP_CmdFrameTest : public OpCmdFixture {};

// An entry holds a name, a script, the expected output and the expected error text. Entries do not
// inherit state: one sets fps 30 and the next counts at 60 again. Frame f lies at (f - 1) / fps
// seconds, so at 60 frames a second frame 4 is 3 / 60 = 0.05. The code 00:00:01:30 is frame 1 * 60
// + 30 = 90, hence 89 / 60 = 1.48333 seconds. A new rate keeps the frame count (600 / 30 = 20
// seconds), while tset keeps the rate (5 * 60 = 300 frames).
const OpTranscript theTimeCommands[] = {
    {"frame report at the start", "fcur\ntcur", "Frame 1 (0 sec.)\n"
                                                "Frame 1 (0 sec.)\n",
     ""},
    {"fcur sets a frame, two words only report",
     "fcur 4\nfcur\nfcur 0\ntcur\nfcur 7 8", 
     "Frame 4 (0.05 sec.)\nFrame 0 (-0.0166667 sec.)\nFrame 0 (-0.0166667 sec.)\n",
     ""},
    {"time and time code at 30 frames per second",
     "fps 30\ntcur 0.1\nfcur\nftimecode",
     "Frame 4 (0.1 sec.)\nFrame 4 (00:00:00:04)\n", ""},
    {"ftimecode sets the time (frames of a code count from 1), a bad code "
     "keeps it",
     "ftimecode 00:00:01:30\nftimecode 1:2\ntcur",
     "Frame 90 (00:00:01:30)\nFrame 90 (1.48333 sec.)\n",
     "Error in time code format\n"},
    {"time base report", "fps",
     " Number of Frames: 600\nFrames Per Second: 60\n"
     "       Start Time: 0 sec.\n       Total Time: 10 sec.\n",
     ""},
    {"fps keeps the number of frames", "fps 30\nfset",
     " Number of Frames: 600\nFrames Per Second: 30\n"
     "       Start Time: 0 sec.\n       Total Time: 20 sec.\n",
     ""},
    {"fset sets the number of frames", "fset 120\nfset 1 2\ntset",
     " Number of Frames: 120\nFrames Per Second: 60\n"
     "       Start Time: 0 sec.\n       Total Time: 2 sec.\n",
     "Error on number of options.\n"},
    {"tset sets a range in seconds and keeps the rate", "tset 0 5\nfps",
     " Number of Frames: 300\nFrames Per Second: 60\n"
     "       Start Time: 0 sec.\n       Total Time: 5 sec.\n",
     ""},
    {"frange stores the smaller first", "frange 240 1\nfrange",
     "Frame range: 1 to 240\n", ""},
    {"playback settings", "fplayback\nfplayback -r on -f 2 -s 3\nfplayback\n"
                          "fplayback -i off -r off\nfplayback",
     "Integer frame values\nPlayback every 1 frames\n"
     "Integer frame values\nReal-time playback (2 factor)\n"
     "Floating point frame values\nPlayback every 3 frames\n",
     ""},
    {"a bad -i still lets -r take effect", "fplayback -r on\n"
                                          "fplayback -i yes -r off\n"
                                          "fplayback\nfplayback -i x -r y",
     "Integer frame values\nPlayback every 1 frames\n",
     "fplayback:  Invalid usage\nError on option i\n"
     "fplayback:  Invalid usage\nError on option r\n"},
};

TEST_F(OP_CmdFrameTest, TimeTranscripts) { OP_RUN_TRANSCRIPTS(theTimeCommands); }

#define NODES "opcf /obj\nopadd const a b\nchadd a k m\nchadd b k\n"

const OpTranscript theGroupCommands[] = {
    {"channel groups are sorted by name", "chgadd g2 g1\nchgls\nchgls g2",
     "g1\ng2\ng2\n", ""},
    {"chgadd skips a taken name unless forced",
     "chgadd g1\nchgadd g1 g3\nchgadd -f g1\nchgls", "g1\ng3\ng11\n",
     "Warning: group g1 already exists - skipping\n"
     "Warning: group g1 already existed.  Created group g11\n"},
    {"chgls and chgrm without groups", "chgls\nchgrm zz\nchgadd\nchgrm", "",
     "No channel groups to list\nGroup zz not found\n"
     "chgadd:  Invalid usage\nchgrm:  Invalid usage\n"},
    {"chgop sets, adds and removes channels by pattern",
     NODES "chgadd g\nchgop g set a/k\nchgop g add b/*\nchgls -l g\n"
           "chgop g remove a/*\nchgls -l\nchgop g r b/k\nchgls -l",
     "g\n  /obj/b/k\n  /obj/a/k\ng\n  /obj/b/k\ng\n  (empty)\n", ""},
    {"chgop refusals", NODES "chgadd g\nchgop zz s a/k\nchgop g x a/k\n"
                             "chgop g s zz/k\nchgop g s",
     "",
     "Group zz not found\nInvalid group operation x\nNo channels found\n"
     "chgop:  Invalid usage\n"},
    {"chgrm removes every match", "chgadd g1 g2 h\nchgrm g*\nchgls", "h\n",
     ""},
    // chgop takes the group of exactly the name given: g01 is not g1.
    {"chgop finds its group by the exact name",
     NODES "chgadd g1\nchgop g01 set a/k\nchgop g1 set a/k\nchgls -l g1",
     "g1\n  /obj/a/k\n", "Group g01 not found\n"},
    {"chgls script form",
     NODES "chgadd g e\nchgop g set a/k\nchgls -G",
     "# Automatically generated script for channel group e\nchgadd e\n"
     "# Automatically generated script for channel group g\nchgadd g\n"
     "chgop g set /obj/a/k\n",
     ""},
    // An operation word of another letter (x) changes nothing and gives
    // no error, but -v still counts it as a removal of 0 nodes.
    {"node groups", "opcf /obj\nopadd const a b c\nopgadd -v grp\n"
                    "opgop -v grp set a b\nopgls -l\nopgls -g\nopgop -v grp r a\n"
                    "opgop -v grp x b\nopgop -v grp a c\nopgls -l grp",
     "grp\n2 nodes placed in grp\ngrp\n  b\n  a\n"
     "# Group commands for /obj\nset save_path = `oppwf()`\nopcf /obj\n"
     "opgadd grp\nopgop grp set b a\nopcf $save_path\nset -u save_path\n"
     "1 nodes removed from grp\n0 nodes removed from grp\n"
     "1 nodes placed in grp\ngrp\n  c\n  b\n",
     ""},
    {"opgrm removes each group once", "opcf /obj\nopgadd g1 g2 h\n"
                                      "opgrm -v g* g1\nopgls -l",
     "removing g1\nremoving g2\nh\n  (empty)\n", ""},
    {"node groups need a network", "opcf /obj\nopadd const a\nopcf a\n"
                                   "opgadd g\nopgls\nopgrm g\nopgop g\n"
                                   "opgop g s a",
     "",
     "Can't add groups to a node that is not a network: /obj/a\n"
     "/obj/a is not a network operator.\n/obj/a is not a network operator.\n"
     "opgop:  Invalid usage\n/obj/a is not a network operator.\n"},
    {"opgop of a missing group", "opcf /obj\nopgop zz s a", "",
     "Group zz not found\n"},
};

TEST_F(OP_CmdFrameTest, GroupTranscripts)
{
    OP_RUN_TRANSCRIPTS(theGroupCommands);
}

// The script form of a channel group: the first line holds at most 14
// paths, each further one 15, and a tail of up to three stays on the line
// before.
TEST_F(OP_CmdFrameTest, ChannelGroupScriptLines)
{
    // Worked through the rule above: 20 channels leave 6 after the first 14, too many for a tail,
    // so they get their own line. 16 leave 2, which join the first line. 35 split as 14 + 15 + 6.
    // 32 split as 14 + 15 with 3 over, and those 3 lengthen the second line to 18.
    struct Case {
        int channels;
        std::vector<int> perLine;
    } cases[] = {{20, {14, 6}}, {16, {16}}, {14, {14}}, {35, {14, 15, 6}},
                 {32, {14, 18}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channels);
        // Rebuilds the fixture so that node a and group g do not exist yet when the next case
        // creates them. Tearing down first keeps the calls paired with the SetUp and TearDown that
        // the test framework makes around the whole test.
        TearDown();
        SetUp();
        std::string names;
        // The first letter runs fastest and the second advances every 26 names: 0 gives caa, 25
        // gives cza and 26 gives cab. The names stay distinct for the largest case of 35; a
        // repeated name would lower the number of paths listed.
        for (int i = 0; i < c.channels; i++)
            names += " c" + std::string(1, 'a' + i % 26) +
                     std::string(1, 'a' + i / 26);
        run("opcf /obj\nopadd const a\nchadd a" + names +
            "\nchgadd g\nchgop g set a/*\nchgls -g g");
        std::istringstream lines(out());
        std::string line;
        std::vector<int> perLine;
        while (std::getline(lines, line)) {
            // Keeps the lines that start with the group operation; the script's comment and chgadd
            // lines carry no members.
            if (line.rfind("chgop g ", 0) != 0)
                continue;
            // A path such as /obj/a/caa has three slashes and the rest of the line has none, so
            // the slash count divided by 3 is the number of paths.
            int paths = 0;
            for (char ch : line)
                paths += ch == '/';
            perLine.push_back(paths / 3);
        }
        EXPECT_EQ(perLine, c.perLine);
        EXPECT_EQ(err(), "");
    }
}

// Looks up the inputs of a two-input node by index and by node, where c stays unconnected to give
// the lookup a miss.
TEST_F(OP_CmdFrameTest, Inputs)
{
    run("opcf /obj\nopadd const a b c\nopadd add s");
    node("/obj/s")->setInput(0, node("/obj/a"));
    node("/obj/s")->setInput(1, node("/obj/b"));
    // opgetinput prints no newline, so results of consecutive commands run together: "1-1" is
    // index 1 for b followed by -1 for c. An index without an input, such as 5, prints nothing and
    // is not an error.
    const OpTranscript cases[] = {
        {"by index", "opgetinput -n 1 s\nopgetinput -n 5 s", "b", ""},
        {"by node", "opgetinput -o b s\nopgetinput -o c s", "1-1", ""},
        {"errors", "opgetinput s\nopgetinput -n 0 zz\nopgetinput -n 0 -o a s\n"
                   "opgetinput -o zz s\nopgetinput",
         "",
         "Must specify -n or -o option.\nopgetinput:  Invalid usage\n"
         "Can't find node zz.\nopgetinput:  Invalid usage\n"
         "Can't specify both -n and -o options.\nopgetinput:  Invalid usage\n"
         "Can't find node zz.\nopgetinput:  Invalid usage\n"
         "Invalid number of arguments.\nopgetinput:  Invalid usage\n"},
    };
    for (const OpTranscript &c : cases) {
        SCOPED_TRACE(c.name);
        run(c.script);
        EXPECT_EQ(out(), c.out);
        EXPECT_EQ(err(), c.err);
    }
}

// The labels differ in how they hold the searched words: b has "helloworld", which neither "hello"
// nor "world" may match, since references are found as whole words.
TEST_F(OP_CmdFrameTest, References)
{
    run("opcf /obj\nopadd const a b c");
    node("/obj/a")->setString(UT_String("hello world"), "label", 0, 0.0f);
    node("/obj/c")->setString(UT_String("say hello"), "label", 0, 0.0f);
    node("/obj/b")->setString(UT_String("helloworld"), "label", 0, 0.0f);
    // The cases share one tree and build on each other, so their order matters. The label of c
    // goes from "say hello" to "tell hello" to "tell bye", and that of a from "hello world" to
    // "bye world" to "bye globe". The failed change of zz and the usage error leave both alone.
    const OpTranscript cases[] = {
        {"opfind, last child first", "opfind hello", "    /obj/c\n    /obj/a\n",
         ""},
        {"opfind joins its words", "opfind hello world", "    /obj/a\n", ""},
        {"opchange -s is quiet", "opchange -s say tell\nopfind tell",
         "    /obj/c\n", ""},
        {"opchange reports", "opchange hello bye\nopchange zz yy\nopchange a",
         "Changing hello to bye\n    /obj/c\n    /obj/a\n"
         "Changed 2 references\nChanging zz to yy\nNo references to zz found.\n",
         "opchange:  Invalid usage\n"},
        {"opchange of one", "opchange world globe",
         "Changing world to globe\n    /obj/a\nChanged one reference\n", ""},
    };
    for (const OpTranscript &c : cases) {
        SCOPED_TRACE(c.name);
        run(c.script);
        EXPECT_EQ(out(), c.out);
        EXPECT_EQ(err(), c.err);
    }
    // Reads the label itself, since the transcripts show which nodes were reported but not the
    // resulting text.
    UT_String label;
    node("/obj/a")->evalString(label, "label", 0, 0.0f, 0);
    EXPECT_STREQ(label.buffer(), "bye globe");
}

// Node a spells the variable $FOO and node b ${FOO}; the expected listing names a alone.
TEST_F(OP_CmdFrameTest, VariableChanges)
{
    run("opcf /obj\nopadd const a b");
    node("/obj/a")->setString(UT_String("$FOO"), "label", 0, 0.0f);
    node("/obj/b")->setString(UT_String("${FOO}"), "label", 0, 0.0f);
    mgr().countChangedVariables();
    run("varchange -V");
    EXPECT_EQ(out(), "");
    // The first varchange reports both variables, BAR with no node below it because no label uses
    // it. The second adds nothing, since reporting a change also uses it up.
    run("set -g FOO = 1\nset -g BAR = 2\nvarchange -V\nvarchange -V");
    EXPECT_EQ(out(), "Variable: FOO\n    /obj/a\nVariable: BAR\n");
    EXPECT_EQ(err(), "");
}

// opstats counts the types of the nodes below the root in every operator
// table; the test family's table lives outside that list.
TEST_F(OP_CmdFrameTest, OperatorStatistics)
{
    // Needs a table that opstats does visit; the mixed-case name lets "zed" and "zED" below show
    // that the lookup ignores case.
    OP_OperatorTable *zed = OPgetOperatorTable("Zed", "zed");
    kvtest::addTestType(zed, new OP_OperatorType("leaf", "Leaf", optest::makeTestNode,
                                                 optest::constTemplates(), 0, 0));
    // No node of this type is created, which makes it the one entry that the unused listing must
    // give.
    kvtest::addTestType(zed, new OP_OperatorType("spare", "Spare", optest::makeTestNode,
                                                 optest::constTemplates(), 0, 0));
    // The network gets a null type, so it adds nothing to the counts; the two leaf nodes below it
    // make up the expected 2.
    auto *net = new optest::TestNetwork(root.get(), "zednet", nullptr, zed);
    root->addNode(net);
    net->createNode("leaf", "x");
    net->createNode("leaf", "y");
    const OpTranscript cases[] = {
        {"used with counts", "opstats -l -c", "Zed/leaf 2\n", ""},
        {"unused", "opstats -n zed", "Zed/spare\n", ""},
        {"all of a table named without case", "opstats -a zED\nopstats -a other",
         "Zed/leaf\nZed/spare\n", ""},
        {"counts alone are a usage error", "opstats -c", "",
         "opstats:  Invalid usage\n"},
    };
    for (const OpTranscript &c : cases) {
        SCOPED_TRACE(c.name);
        run(c.script);
        EXPECT_EQ(out(), c.out);
        EXPECT_EQ(err(), c.err);
    }
}

TEST_F(OP_CmdFrameTest, RecookErrorsAndUpdates)
{
    run("opcf /obj\nopadd const a b");
    // Static because the handler is a lambda without captures, which cannot reach ordinary locals.
    static int flushes = 0;
    static int lastMode = -1;
    OPsetTextureFlushHandler([](int mode) {
        flushes++;
        lastMode = mode;
    });
    run("opupdate");
    // Removes the handler before the second opupdate below, so the counters describe just the
    // first one.
    OPsetTextureFlushHandler(nullptr);
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(lastMode, 1);

    optest::TestNode *a = node("/obj/a"), *b = node("/obj/b");
    // opupdate: only a node whose file changed on disk drops its data and
    // is told to cook again.
    OP_Context ctx(0.0f);
    // Cooks both nodes first, so that needToCook turning true for a afterwards can come from
    // opupdate alone, with b as the control.
    a->cook(ctx);
    b->cook(ctx);
    a->fileIsNewer = 1;
    run("opupdate");
    EXPECT_EQ(a->destroyed, 1);
    EXPECT_EQ(b->destroyed, 0);
    EXPECT_TRUE(a->needToCook(ctx));
    EXPECT_FALSE(b->needToCook(ctx));
    a->fileIsNewer = 0;
    // Clears the counts left by the cooks above. oprecook must then cook b as well, although b was
    // still up to date a moment ago: it does not wait for a node to need it.
    a->cookCalls = b->cookCalls = 0;
    run("oprecook");
    EXPECT_EQ(a->cookCalls, 1);
    EXPECT_EQ(b->cookCalls, 1);
    EXPECT_EQ(out(), "");

    // operror: the first node visited (children first, last child first)
    // takes the global records.
    UTgetErrorManager()->addError("OP", 2);
    run("operror");
    std::string text = out();
    EXPECT_EQ(text.rfind("/obj/b:", 0), 0u) << text;
    // The report closes with an empty line.
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
    EXPECT_EQ(text.find("/obj/a"), std::string::npos);
    // The same text a second time shows that printing the records does not clear them.
    run("operror");
    EXPECT_EQ(out(), text);
}

TEST_F(OP_CmdFrameTest, Files)
{
    kvtest::ScratchDir dir;
    std::string full = dir.path() + "/full.txt", empty = dir.path() + "/e.txt";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the command reads it.
    std::ofstream(full, std::ios::binary) << "one\ntwo";
    std::ofstream(empty, std::ios::binary);
    run("type " + full + " " + dir.path() + "/missing " + empty);
    // A newline follows the contents of each file that opens, so "one\ntwo" gains one and the
    // empty file contributes just its own. The missing file between them goes to the error text
    // and does not stop the files after it.
    EXPECT_EQ(out(), "one\ntwo\n\n");
    EXPECT_EQ(err(), "Cannot open " + dir.path() + "/missing\n");

    static std::string viewed;
    OPsetViewFileHandler([](const char *p) { viewed = p; });
    run("viewfile " + full + "\nviewfile");
    EXPECT_EQ(viewed, full);
    EXPECT_EQ(err(), "viewfile:  Invalid usage\n");
    // Emptied so that a handler call made under the synth scope would show up in the check below.
    viewed.clear();
    {
        // Synth content neither opens the desktop nor reads the user's
        // files.
        CMD_TrustScope synth(mgr(), CMD_SYNTH);
        run("viewfile " + full + "\ntype " + full);
    }
    EXPECT_EQ(viewed, "");
    EXPECT_EQ(out(), "");
    // The refused type command gives the same message as a file that does not exist.
    EXPECT_EQ(err(), "viewfile:  opening files on the desktop is not allowed "
                     "for a synth\nCannot open " + full + "\n");
    OPsetViewFileHandler(nullptr);
}

// A group pattern's wildcard compares up to its length times a name's: a
// line of 2002 characters against 20 group names of 4001 compared 4
// million characters a group, while the run counted nothing. Every
// million characters compared now counts as a loop iteration, so the
// listing stops with the run's budget and its message.
TEST_F(OP_CmdFrameTest, GroupPatternsCountWhatTheyCompareAgainstTheRunsBudget)
{
    run("opcf /obj");
    for (int i = 0; i < 20; i++)
        run("opgadd " + std::string(4000, 'a') + std::to_string(i));
    // The names hold no b, so the pattern cannot match, yet it is compared at length from one
    // start position after another. At about 4 iterations a group, 20 groups would need some 80,
    // well over the budget of 50 set below.
    const std::string wild = "*" + std::string(2000, 'a') + "b";
    // The budget belongs to the trust level in the manager, not to the scope object, so it has to
    // be put back by hand.
    const CMD_Budget saved = mgr().getBudget(CMD_SYNTH);
    mgr().setBudget(CMD_SYNTH, CMD_Budget{50, 0.0});
    {
        CMD_TrustScope synth(mgr(), CMD_SYNTH);
        run("opgls " + wild);
    }
    mgr().setBudget(CMD_SYNTH, saved);
    EXPECT_NE(err().find("budget of 50 loop iterations"), std::string::npos) << err();
    EXPECT_EQ(out(), "");
    // A short pattern over the same names counts nothing.
    {
        CMD_TrustScope synth(mgr(), CMD_SYNTH);
        mgr().setBudget(CMD_SYNTH, CMD_Budget{50, 0.0});
        run("opgls a*");
        mgr().setBudget(CMD_SYNTH, saved);
    }
    EXPECT_EQ(err(), "");
    // The name ending in 19 was created last; finding it shows that the listing was not cut short.
    EXPECT_TRUE(out().find(std::string(4000, 'a') + "19") != std::string::npos);
}

// Placing nodes in a group by pattern: a long wildcard over long node
// names counts what it compares against the run's loop budget.
TEST_F(OP_CmdFrameTest, GroupMembershipPatternsCountWhatTheyCompare)
{
    run("opcf /obj");
    // The same sizes as in the group name test, now on node names, so the pattern again passes 50
    // iterations before it has gone through all 20.
    for (int i = 0; i < 20; i++)
        run("opadd const " + std::string(4000, 'a') + std::to_string(i));
    run("opgadd grp");
    ASSERT_EQ(err(), "");
    const std::string wild = "*" + std::string(2000, 'a') + "b";
    const CMD_Budget saved = mgr().getBudget(CMD_SYNTH);
    mgr().setBudget(CMD_SYNTH, CMD_Budget{50, 0.0});
    {
        CMD_TrustScope synth(mgr(), CMD_SYNTH);
        run("opgop -v grp set " + wild);
    }
    EXPECT_NE(err().find("budget of 50 loop iterations"), std::string::npos) << err();
    {
        CMD_TrustScope synth(mgr(), CMD_SYNTH);
        // The budget of 50 is still in force and the run before used it up, so this success also
        // shows that the count starts afresh with each run.
        run("opgop -v grp set a*");
    }
    mgr().setBudget(CMD_SYNTH, saved);
    EXPECT_EQ(err(), "");
    EXPECT_NE(out().find("20 nodes placed in grp"), std::string::npos) << out();
}

// A synth typing a scratch file onto its own end: the file grows as it is
// read, so the copy ends only at the scratch quota, with the file kept
// within it.
TEST_F(OP_CmdFrameTest, TypingAFileIntoItselfStopsAtTheScratchQuota)
{
    kvtest::ScratchDir scratch;
    // The relative name grow.txt in the synth's command resolves inside this directory.
    mgr().setSynthScratchDir(scratch.path().c_str());
    // 1 << 20 is 1048576 bytes, about a hundred times the 10000 bytes the file starts with, which
    // leaves room for growth before the limit ends the copy.
    mgr().setSynthScratchQuota(1 << 20);
    ASSERT_TRUE(kvtest::writeFile(scratch.file("grow.txt"),
                                  std::string(10000, 'x')));
    {
        CMD_TrustScope synth(mgr(), CMD_SYNTH);
        run("type grow.txt >> grow.txt");
    }
    std::string grown;
    ASSERT_TRUE(kvtest::readFile(scratch.file("grow.txt"), grown));
    // Growth beyond the starting size proves that the append ran at all; without this check a
    // refused command would pass the limit check below.
    EXPECT_GT(grown.size(), 10000u);
    EXPECT_LE(grown.size(), size_t(1 << 20));
    mgr().setSynthScratchQuota(VFS_Access::DEFAULT_SCRATCH_QUOTA);
    mgr().setSynthScratchDir("");
}

} // namespace
