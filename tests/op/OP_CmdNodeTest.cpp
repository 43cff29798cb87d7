// Node commands: golden transcripts of small scripts, the argument
// expansion's limits and the operator listing.
#include "tests/op/OpCmdFixture.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cmd/CMD_Args.h"
#include "op/OP_CommandArgs.h"
#include "op/OP_CommandsB.h"
#include "op/OP_OperatorType.h"

#include "sys/SYS_File.h"
#include "sys/SYS_Session.h"
#include "tests/op/OpProjectWriter.h"
#include "util/UT_InUse.h"

namespace {

class OP_CmdNodeTest : public OpCmdFixture {};

const OpTranscript theNodeCommands[] = {
    {"create, name chosen by the network, current network",
     "opcf /obj\nopadd const a\nopadd -v add\nopadd -v const\noppwf\nopcf\n"
     "opglob *",
     "add1\nconst1\n/obj\n/obj\na add1 const1", ""},
    {"invalid node names are skipped",
     "opcf /obj\nopadd const 22 _9 x-y 2x\nopglob *", "_9 2x",
     "Invalid operator name: 22\nInvalid operator name: x-y\n"},
    {"unknown type lists what can be made",
     "opcf /obj\nopadd nosuch a", "",
     "Unable to create node type nosuch\nAvailable operators\n"
     "   add       Add\n   const     Constant\n   subnet    Subnet\n"
     "   time      Time\n"},
    {"listing without a type", "opcf /obj\nopadd",
     "Available operators\n   add       Add\n   const     Constant\n"
     "   subnet    Subnet\n   time      Time\n",
     ""},
    {"a node that is not a network takes no children",
     "opcf /obj\nopadd const a\nopcf a\nopadd const b", "",
     "Can't add operators for /obj/a\n"},
    {"opcf errors", "opcf /nope\nopcf /obj /obj\nopcf /obj\nopcf ..\noppwf",
     "/\n", "Path /nope not found\nopcf:  Invalid usage\n"},
    {"oporder moves the named children before the anchor",
     "opcf /obj\nopadd const a b c d\noporder d b a\nopglob *\n"
     "oporder c zz\noporder zz a\noporder a",
     "d b a c",
     "Error: cannot find zz for reordering\n"
     "Error reordering zz\noporder:  Invalid usage\n"},
    {"oporder outside a network", "opcf /obj\nopadd const a\nopcf a\n"
                                  "oporder a b",
     "", "Error: cannot reorder here\n"},
    {"opname renames, refuses a taken name, reports a missing node",
     "opcf /obj\nopadd const a b\nopname a c\nopname c b\nopname c c\n"
     "opname zz q\nopname c\nopglob *",
     "c b",
     "Unable to rename c\nUnable to rename c\nCan't find zz for renaming\n"
     "opname:  Invalid usage\n"},
    {"the root's own children keep their names", "opname obj x", "",
     "Unable to rename obj\n"},
    {"oprm deletes, -f keeps quiet", "opcf /obj\nopadd const a b\noprm a zz\n"
                                     "oprm -f zz\nopglob *",
     "b", "Error: zz not found\n"},
    {"comments decode escapes, several nodes carry their names",
     "opcf /obj\nopadd const a b\nopcomment -c 'one\\ntwo\\q' a\n"
     "opcomment a\nopcomment a b\nopcomment -c x zz\nopcomment",
     "one\ntwo\\q\na: one\ntwo\\q\nb: No comment\n",
     "opcomment:  Can't find node zz\nopcomment:  Invalid usage\n"},
    {"colours are clamped", "opcf /obj\nopadd const a b\n"
                            "opcolor -c 2 -1 0.5 a\nopcolor a\nopcolor a b\n"
                            "opcolor -c 1 1 1 zz",
     "1 0 0.5\na: 1 0 0.5\nb: 0.7 0.7 0.7\n", "opcolor:  Can't find node zz\n"},
    {"locating", "opcf /obj\nopadd const a\noplocate -x 2 -y 3 a\n"
                 "oplocate -d -x 1.5 a\noplocate a zz\noplocate -y 1 zz",
     "a: 3.5 3\n", "zz not found\nCan't find zz for locating\n"},
    {"scale of networks from the root",
     "opscale -s 2 /obj\nopscale /obj\nopscale -g /obj\nopscale /zz\nopscale",
     "Current scale for /obj is 2\n2\n",
     "/zz not found\nopscale:  Invalid usage\n"},
    {"opinfo", "opcf /obj\nopadd const a\nopinfo a zz",
     "a:\n   no information\n", ""},
};

TEST_F(OP_CmdNodeTest, Transcripts) { OP_RUN_TRANSCRIPTS(theNodeCommands); }

TEST_F(OP_CmdNodeTest, NodeCommandsChangeTheTree)
{
    run("opcf /obj\nopadd const a\nopcolor -c 0.25 0.5 1 a\n"
        "oplocate -x 4 -y 5 a\nopcomment -c hello a");
    optest::TestNode *a = node("/obj/a");
    ASSERT_NE(a, nullptr);
    float r, g, b;
    a->getColor().getRGB(&r, &g, &b);
    EXPECT_FLOAT_EQ(r, 0.25f);
    EXPECT_FLOAT_EQ(g, 0.5f);
    EXPECT_FLOAT_EQ(b, 1.0f);
    EXPECT_FLOAT_EQ(a->getX(), 4.0f);
    EXPECT_FLOAT_EQ(a->getY(), 5.0f);
    EXPECT_STREQ(a->getComment().buffer(), "hello");
    EXPECT_NE(a->flags().word & OP_MARK_COMMENT, 0u);
    // The current network falls back to the root when it goes away.
    run("opcf /obj/a\noprm /obj/a\noppwf");
    EXPECT_EQ(out(), "/\n");
}

// A command run by an expression removes a node whose cook or evaluation
// is still on the stack: the node, its parameters and the expression stay
// alive until the outermost cook returns, the node is unreachable at once,
// and what survives is left unlocked.
TEST_F(OP_CmdNodeTest, NodesRemovedWhileTheyRunAreFreedAfterward)
{
    struct Case {
        const char *removed;  // what b's value expression removes
        bool cookC;           // cook c (else evaluate b's value only)
        const char *gone;     // nodes missing afterwards
        const char *kept;     // nodes still there
    } cases[] = {
        {"/obj/n/b", true, "b", "a c"},
        {"/obj/n/a", true, "a", "b c"},
        {"/obj/n/c", true, "c", "a b"},
        {"/obj/n", true, "a b c", ""},
        {"/obj/n/b", false, "b", "a c"},
        {"/obj/n", false, "a b c", ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.removed) + (k.cookC ? " cook" : " eval"));
        TearDown();
        SetUp();
        run("opcf /obj\nopadd subnet n\nopcf n\nopadd const a\n"
            "opadd add b c\nopwire a -0 b\nopwire b -0 c");
        optest::TestNode *b = node("/obj/n/b"), *c = node("/obj/n/c");
        ASSERT_TRUE(b && c);
        // Setting the expression evaluates it: the command is armed after.
        run("set -g CMD = echo");
        b->setString(UT_String("strlen(execute($CMD)) + 1"), "value", 0,
                     0.0f);
        run(std::string("set -g CMD = 'oprm ") + k.removed + "'");
        const int id = b->getUniqueId();
        if (k.cookC) {
            OP_Context ctx(0.5f);
            c->cook(ctx);
        } else {
            b->evalFloat("value", 0, 0.5f);
        }
        EXPECT_EQ(UTgetPendingFrees(), 0u);
        std::istringstream gone(k.gone), kept(k.kept);
        std::string name;
        while (gone >> name)
            EXPECT_EQ(node(("/obj/n/" + name).c_str()), nullptr) << name;
        while (kept >> name) {
            optest::TestNode *n = node(("/obj/n/" + name).c_str());
            ASSERT_NE(n, nullptr) << name;
            EXPECT_EQ(n->getLockCount(), 0) << name;
        }
        if (std::string(k.gone).find('b') != std::string::npos) {
            EXPECT_EQ(OP_Node::lookupNode(id), nullptr);
        }
        err();
    }
}

// The words of a command, split at blanks.
std::vector<std::string> wordsOf(const std::string &text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The expanded words of a command hold at most 2047 words, word 0 (the
// command name) included. The loop over the arguments stops once the table
// is full; an argument whose matches would make it reach 2048 words is
// dropped with "Arguments too long", and the command goes on with the rest.
// So is one with more than 2047 matches, which the splitter refuses: the
// refusal is written there too, so that a command that does nothing for
// the pattern never passes as done.
TEST_F(OP_CmdNodeTest, ExpansionStopsAtItsWordLimit)
{
    // 2046 names under w, 2047 under x, 2048 under y, and v0.
    for (auto [set, count] : {std::pair<char, int>{'w', 2046},
                              {'x', 2047}, {'y', 2048}, {'v', 1}})
        for (int i = 0; i < count; i++)
            obj->createNode("const",
                            (std::string(1, set) + std::to_string(i)).c_str());
    run("opcf /obj");
    const std::string tooLong = "Arguments too long\n";
    struct Case {
        const char *script;
        size_t words;  // of the output of opglob
        const char *first, *last;
        std::string err;
    } cases[] = {
        // 1 + 2046: the table is full and no more arguments are taken.
        {"opglob w*", 2046, "w0", "w2045", ""},
        {"opglob w* v0 x*", 2046, "w0", "w2045", ""},
        // 2 + 2046 would reach 2048: w* is dropped, v0 after it kept.
        {"opglob v0 w* v0", 2, "v0", "v0", tooLong},
        // 1 + 2047, and more than the splitter takes.
        {"opglob x* v0", 1, "v0", "v0", tooLong},
        {"opglob y* v0", 1, "v0", "v0", tooLong},
        {"opglob x* y*", 0, "", "", tooLong + tooLong},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        run(c.script);
        const std::vector<std::string> words = wordsOf(out());
        ASSERT_EQ(words.size(), c.words);
        if (c.words) {
            EXPECT_EQ(words.front(), c.first);
            EXPECT_EQ(words.back(), c.last);
        }
        EXPECT_EQ(err(), c.err);
    }

    // A refused pattern changes nothing. oprm keeps every node of x*;
    // opparm splits the names of its one pattern itself, with no command
    // name before them, so it takes the 2047 of x* and refuses the 2048 of
    // y*. Within the limit both do their work.
    run("oprm x*");
    EXPECT_EQ(err(), tooLong);
    run("opparm y* value 4");
    EXPECT_EQ(err(), tooLong);
    EXPECT_EQ(obj->nChildren(), 2046 + 2047 + 2048 + 1);
    EXPECT_FLOAT_EQ(node("/obj/y0")->evalFloat("value", 0, 0.0f), 1.0f);
    run("opparm x* value 4");
    EXPECT_EQ(err(), "");
    EXPECT_FLOAT_EQ(node("/obj/x0")->evalFloat("value", 0, 0.0f), 4.0f);
    EXPECT_FLOAT_EQ(node("/obj/x2046")->evalFloat("value", 0, 0.0f), 4.0f);
    run("oprm w*");
    EXPECT_EQ(err(), "");
    EXPECT_EQ(obj->nChildren(), 2047 + 2048 + 1);
}

// The text of the words, each word's terminator counted, holds at most
// 32,767 bytes; a word that would pass that refuses the whole command
// (the answer 0, which commands report as a usage error).
TEST_F(OP_CmdNodeTest, ExpansionRefusesTextPastItsLimit)
{
    // Word 0, "opglob", takes 7 bytes.
    struct Case {
        std::vector<size_t> lengths;  // of the literal arguments
        int answer;
    } cases[] = {
        {{32759}, 2},
        {{32760}, 0},
        {{16000, 16758}, 3},
        {{16000, 16759}, 0},
        {{32767}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.lengths));
        std::vector<std::string> text{"opglob"};
        for (size_t n : c.lengths)
            text.push_back(std::string(n, 'q'));
        std::vector<char *> argv;
        for (std::string &w : text)
            argv.push_back(&w[0]);
        argv.push_back(nullptr);
        CMD_Args args;
        args.setArgs((int)text.size(), argv.data());
        args.initialize(&myOut, &myErr, nullptr);
        OP_ExpandedArgs words;
        EXPECT_EQ(OPexpandCommandArgs(obj, args, words), c.answer);
        EXPECT_EQ(err(), c.answer ? "" : "Arguments too long\n");
        if (c.answer) {
            EXPECT_EQ(std::strlen(words.argv(c.answer - 1)),
                      c.lengths.back());
        }
    }

    // Through a pattern: 65 names of 500 characters fit (7 + 65 * 501 =
    // 32,572 bytes), 66 do not, and every command that expands patterns
    // refuses with its usage report.
    const std::string stem(497, 'n');
    for (int i = 0; i < 66; i++) {
        char number[4];
        std::snprintf(number, sizeof(number), "%03d", i);
        obj->createNode("const", (stem + number).c_str());
    }
    run("opcf /obj");
    const std::string refused = "Arguments too long\n";
    struct Refused {
        const char *script;
        std::string err;
    } refusals[] = {
        {"opglob *", refused + "opglob:  Invalid usage\n"},
        {"opinfo *", refused + "opinfo:  Invalid usage\n"},
        {"oprm *", refused + "oprm:  Invalid usage\n"},
    };
    for (const Refused &c : refusals) {
        SCOPED_TRACE(c.script);
        run(c.script);
        EXPECT_EQ(out(), "");
        EXPECT_EQ(err(), c.err);
    }
    EXPECT_EQ(obj->nChildren(), 66);
    // 65 of them are expanded whole.
    run(("oprm " + stem + "065").c_str());
    run("opglob *");
    EXPECT_EQ(wordsOf(out()).size(), 65u);
    EXPECT_EQ(err(), "");
}

// A command that runs commands while it holds its words keeps them: the
// creation script of opadd expands its own arguments in between.
TEST_F(OP_CmdNodeTest, NestedCommandsKeepTheirWords)
{
    OP_ExpandedArgs outer;
    CMD_Args args;
    char name[] = "opglob", star[] = "*";
    char *argv[] = {name, star, nullptr};
    args.setArgs(2, argv);
    args.initialize(&myOut, &myErr, nullptr);
    obj->createNode("const", "a");
    obj->createNode("const", "b");
    ASSERT_EQ(OPexpandCommandArgs(obj, args, outer), 3);
    run("opcf /obj\nopglob a");
    EXPECT_EQ(out(), "a");
    EXPECT_STREQ(outer.argv(1), "a");
    EXPECT_STREQ(outer.argv(2), "b");
    EXPECT_EQ(outer.argv()[3], nullptr);
}

// The creation script of a node runs with the node's network current; the
// current network comes back afterwards; -n skips it.
// The listing of what a network can make: generator types first, marked
// with ">", then the others; names left-justified to the longest plus 3,
// then the label. Worked by hand: the longest name "planet" is 6, so each
// name takes 9 columns.
TEST_F(OP_CmdNodeTest, OperatorListingPutsGeneratorsFirst)
{
    std::unique_ptr<OP_OperatorType> types[] = {
        std::unique_ptr<OP_OperatorType>(new OP_OperatorType(
            "planet", "Planet", optest::makeTestNode, optest::constTemplates(), 1, 1)),
        std::unique_ptr<OP_OperatorType>(new OP_OperatorType(
            "zed", "Zed", optest::makeTestNode, optest::constTemplates(), 0, 0, nullptr,
            OP_TYPE_SORT_FIRST)),
        std::unique_ptr<OP_OperatorType>(new OP_OperatorType(
            "ab", "A B", optest::makeTestNode, optest::constTemplates(), 1, 1)),
        std::unique_ptr<OP_OperatorType>(new OP_OperatorType(
            "gen", "Gen", optest::makeTestNode, optest::constTemplates(), 0, 0, nullptr,
            OP_TYPE_SORT_FIRST)),
    };
    OP_OperatorTable table("ListTest", "listtest");
    for (auto &t : types)
        table.addOperator(t.get());
    optest::TestNetwork net(nullptr, "listnet", nullptr, &table);
    std::ostringstream os;
    OPlistOperatorTypes(&net, os);
    EXPECT_EQ(os.str(), "Available operators\n"
                        "  >gen       Gen\n"
                        "  >zed       Zed\n"
                        "   ab        A B\n"
                        "   planet    Planet\n");
    optest::TestNode leaf(nullptr, "leaf", nullptr);
    std::ostringstream leafOut;
    OPlistOperatorTypes(&leaf, leafOut);
    EXPECT_EQ(leafOut.str(), "No operators available at this level\n");
}

TEST_F(OP_CmdNodeTest, CreationScript)
{
    kvtest::ScratchDir dir;
    char cwd[4096];
    ASSERT_EQ(SYSgetCwd(cwd, sizeof(cwd)), 0);
    ASSERT_EQ(SYSchangeDir(dir.path().c_str()), 0);
    SYSmkdir("test");
    std::ofstream("test/const.cmd") << "oppwf\nopcf /\n";
    run("opcf /obj\nopadd const a\noppwf\nopadd -n const b\noppwf");
    EXPECT_EQ(out(), "/obj\n/obj\n/obj\n");
    // Typed at the console, the command goes into the history and the
    // script line it runs does not.
    mgr().setInteractive(1);
    run("opadd const c");
    mgr().setInteractive(0);
    SYSchangeDir(cwd);
    EXPECT_EQ(out(), "/obj\n");
    EXPECT_STREQ(mgr().getHistoryLine(0), "opadd const c");
    EXPECT_EQ(err(), "");

    // -v names the node after its creation script ran: a script that
    // renames it shows the new name; one that deletes it, the name it was
    // made with.
    ASSERT_EQ(SYSchangeDir(dir.path().c_str()), 0);
    std::ofstream("test/const.cmd") << "opname $arg1 ${arg1}r\n";
    run("opcf /obj\nopadd -v const q");
    std::ofstream("test/const.cmd") << "oprm $arg1\n";
    run("opadd -v const gone\nopglob g*");
    SYSchangeDir(cwd);
    EXPECT_EQ(out(), "qr\ngone\ng*");
    EXPECT_EQ(err(), "");
}

TEST_F(OP_CmdNodeTest, ReadAndLoad)
{
    kvtest::ScratchDir dir;
    std::string file = dir.path() + "/part.kvn";
    std::ofstream(file, std::ios::binary)
        << optest::writeArchive({{"n1.init", "type = const\n"},
                                 {"n2.init", "type = const\n"}});
    run("opcf /obj\nopread " + file + "\nopglob *\nopread\n");
    EXPECT_EQ(out(), "Loaded 2 operators\nn1 n2");
    EXPECT_EQ(err(), "opread:  Invalid usage\n");
    run("opcf n1\nopread " + file);
    EXPECT_EQ(err(), "Cannot read into this network\n");

    // The test family keeps no cooked data of its own.
    run("opcf /obj\nopload -v n1 " + file + "\nopload n1 " + dir.path() +
        "/none\nopload zz " + file + "\nopload");
    EXPECT_EQ(out(), "Loading data from " + file + "\n");
    EXPECT_EQ(err(), "Unable to load " + file + "\nCannot acces file " +
                         dir.path() + "/none\nCan't find node zz\n"
                         "opload:  Invalid usage\n");

    // Synth content reads members of its own synth only.
    {
        CMD_TrustScope synth(mgr(), CMD_SYNTH);
        run("opread " + file + "\nopload n1 " + file);
    }
    // A file that cannot be opened (here: outside the synth) is a failed
    // read, reported by the command and again by the interpreter after it.
    const std::string unread = "  Error: Unable to read file (" + file + ")\n";
    EXPECT_EQ(out(), "Loaded 0 operators\n");
    EXPECT_EQ(err(), unread + unread + "Cannot acces file " + file + "\n");
    EXPECT_EQ(obj->nChildren(), 2);

    run("opread " + dir.path() + "/none.kvn");
    EXPECT_EQ(out(), "Loaded 0 operators\n");
    EXPECT_NE(err().find("Unable to read file (" + dir.path() + "/none.kvn)"),
              std::string::npos) << err();
}

} // namespace

// A script of the file that deletes the network being read into, or one
// above it, stops the read: nothing more is made in the deleted network,
// and the reader says why instead of counting operators loaded.
TEST_F(OP_CmdNodeTest, ReadStopsWhenItsScriptDeletesTheNetwork)
{
    kvtest::ScratchDir dir;
    const std::string file = dir.path() + "/gone.kvn";
    struct Case {
        const char *what;
        const char *script;
    } cases[] = {
        {"the network itself", "oprm /obj/mid/sub\n"},
        {"a network above it", "opcf /obj\noprm mid\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        auto *mid = static_cast<OP_Network *>(obj->createNode("subnet", "mid"));
        ASSERT_NE(mid->createNode("subnet", "sub"), nullptr);
        std::ofstream(file, std::ios::binary) << optest::writeArchive(
            {{"n1.init", "type = const\n"},
             {".kill", c.script},
             {"n2.init", "type = const\n"},
             {"n2.def", "comment x\nend\n"},
             {"n3.init", "type = const\n"}});
        const int held = OP_Node::getHeldNodeCount();
        // Script members run only when the patterns name them.
        run("opcf /obj/mid/sub\nopread -m \"* .kill\" " + file);
        EXPECT_EQ(root->findNode("/obj/mid/sub"), nullptr);
        // What the script deleted is freed with the one node made before
        // it; none was made after it.
        const int gone = std::string(c.what) == "the network itself" ? 1 : 2;
        EXPECT_EQ(OP_Node::getHeldNodeCount(), held - gone);
        const std::string e = err(), o = out();
        EXPECT_NE(e.find("deleted the network being loaded"), std::string::npos) << e;
        EXPECT_EQ(o.find("Loaded"), std::string::npos) << o;
    }
}
