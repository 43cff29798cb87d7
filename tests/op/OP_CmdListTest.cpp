// The listing, dependency, flag and cook commands, run as scripts through
// the command manager with their output compared as text.
#include "tests/op/OpCommandFixture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "op/OP_NodeBudget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

using namespace optest;

class OP_CmdListTest : public OpCommandFixture {};

// A "-l" entry: eight flag characters, a blank, the name padded to 30.
static std::string entry(const char *flags, const std::string &name)
{
    std::string s = std::string(flags) + " " + name;
    while (s.size() < 9 + 30)
        s += ' ';
    return s + "\n";
}

TEST_F(OP_CmdListTest, ListingTranscripts)
{
    // The network picks its display and current child itself; the listing
    // shows whatever the flags are, so the fixture sets them outright.
    TestNode *a = make("const", "a");
    TestNode *b = make("add", "b");
    OP_Network *s = static_cast<OP_Network *>(obj->createNode("subnet", "s"));
    make("const", "k", s);
    for (OP_Node *n : {(OP_Node *)a, (OP_Node *)b, (OP_Node *)s}) {
        n->setDisplay(0);
        n->setRender(0);
        n->setCurrent(0);
        n->setPicked(0);
    }
    s->getChild(0)->setDisplay(0);
    s->getChild(0)->setRender(0);
    s->getChild(0)->setCurrent(0);
    a->setDisplay(1);
    b->setLock(OP_SOFT_LOCK);
    b->setExposed(0);
    s->setBypass(1);
    s->setPicked(1);

    struct Case {
        const char *script;
        std::string out;
        std::string err;
    } cases[] = {
        // One word ("." by default): the children without a heading;
        // hidden nodes only with -a.
        {"opls", "a\ns\n", ""},
        {"opls -a", "a\nb\ns\n", ""},
        {"opls -l", entry("d---e---", "a") + entry("-r--ebcs", "s (1)"), ""},
        {"opls -al b", entry("---lh---", "b"), ""},
        // With -d the node's own entry; without children and given as an
        // argument, its entry.
        {"opls -d .", "obj\n", ""},
        {"opls a", "a\n", ""},
        // Two words: each network's children under a heading.
        {"opls s .", "\n/obj/s:\nk\n\n/obj:\na\ns\n", ""},
        // -R: the children, then every child with children under a heading.
        {"opls -R", "\n/obj:\na\ns\n\n/obj/s:\nk\n", ""},
        {"opls zz a", "a\n", "\nError:  Cannot find zz\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(run(c.script), c.out);
        EXPECT_EQ(err, c.err);
    }
}

TEST_F(OP_CmdListTest, EmptyNetworkListsNothing)
{
    OP_Network *e = static_cast<OP_Network *>(obj->createNode("subnet", "e"));
    root->setCurrentNetwork(e);
    EXPECT_EQ(run("opls"), "");
    EXPECT_EQ(run("opls -l"), "");
    EXPECT_EQ(err, "");
}

TEST_F(OP_CmdListTest, DependencyWalks)
{
    // a -> b -> c -> d, and d feeds back into b: a cycle.
    TestNode *a = make("const", "a");
    TestNode *b = make("add", "b");
    TestNode *c = make("add", "c");
    TestNode *d = make("add", "d");
    b->setInput(0, a);
    c->setInput(0, b);
    d->setInput(0, c);
    b->setInput(1, d);
    struct Case {
        const char *script;
        std::string out;
    } cases[] = {
        {"opdepend -i -l 1 c", "/obj/b\n"},
        // A negative limit lies above the start node: nothing is walked.
        {"opdepend -i -l -1 c", ""},
        {"opdepend -i -b c", "b\na\nd\n"},
        // Every node of the cycle once.
        {"opdepend -o d", "/obj/b\n/obj/c\n"},
        {"opdepend -s c", ""},
        {"opdepend a", "/obj/b\n/obj/d\n/obj/c\n"},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.script);
        EXPECT_EQ(run(cs.script), cs.out);
        EXPECT_EQ(err, "");
    }
    // -p picks the walked nodes after clearing the siblings' picks.
    TestNode *x = make("const", "x");
    x->setPicked(1);
    run("opdepend -p -i -l 1 c");
    EXPECT_TRUE(c->getPicked());
    EXPECT_TRUE(b->getPicked());
    EXPECT_FALSE(a->getPicked());
    EXPECT_FALSE(x->getPicked());

    EXPECT_EQ(run("opdepend a b"), "");
    EXPECT_EQ(err, "opdepend:  Invalid usage\n");
    EXPECT_EQ(run("opdepend nothere"), "");
    EXPECT_EQ(err, "\nError:  Cannot find nothere\n");
}

// Inside a subnetwork: -I prints the number of the network input feeding
// an empty slot, and a number that names no node names one of those
// inputs, whose outputs -o walks (the input itself is not printed).
TEST_F(OP_CmdListTest, DependencyWalksThroughNetworkInputs)
{
    OP_Network *s = static_cast<OP_Network *>(obj->createNode("subnet", "s"));
    while (s->nIndirectInputs() < 2)
        s->createIndirectInput(s->nIndirectInputs(), 0, 0);
    TestNode *k = make("add", "k", s);
    TestNode *m = make("add", "m", s);
    TestNode *q = make("add", "q", s);
    k->setInputIndirect(0, s->getIndirectInput(1));
    m->setInputIndirect(0, s->getIndirectInput(1));
    m->setInput(1, k);
    q->setInput(0, m);
    root->setCurrentNetwork(s);
    struct Case {
        const char *script;
        std::string out;
    } cases[] = {
        {"opdepend -I k", "1\n"},
        {"opdepend -I -b m", "1\nk\n1\n"},
        // The slots of the inputs one level down lie past the limit.
        {"opdepend -I -b -l 1 m", "1\nk\n"},
        {"opdepend -I -l 0 k", ""},
        // Outputs of input 1, last to first, each node once.
        {"opdepend -o -b 1", "m\nq\nk\n"},
        {"opdepend -o -s 1", ""},
        // Without -o an input walks nothing.
        {"opdepend -i 1", ""},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.script);
        EXPECT_EQ(run(cs.script), cs.out);
        EXPECT_EQ(err, "");
    }
    EXPECT_EQ(run("opdepend 7"), "");
    EXPECT_EQ(err, "\nError:  Cannot find 7\n");
    root->setCurrentNetwork(obj);
}

TEST_F(OP_CmdListTest, SetFlags)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("const", "b");
    struct Case {
        const char *script;
        int lock;
    } locks[] = {
        {"opset -l soft a", OP_SOFT_LOCK}, {"opset -l on a", OP_HARD_LOCK},
        {"opset -l off a", OP_UNLOCKED},   {"opset -l hard a", OP_HARD_LOCK},
        {"opset -l what a", OP_UNLOCKED},
    };
    for (const Case &c : locks) {
        SCOPED_TRACE(c.script);
        run(c.script);
        EXPECT_EQ(a->getLock(), c.lock);
        EXPECT_EQ(err, "");
    }
    run("opset -d on -t on -b on -p on -e off -C on *");
    // One child holds the display flag: the last one set.
    EXPECT_TRUE(b->getDisplay());
    for (TestNode *n : {a, b}) {
        EXPECT_TRUE(n->getTemplate());
        EXPECT_TRUE(n->getBypass());
        EXPECT_TRUE(n->getPicked());
        EXPECT_FALSE(n->getExposed());
    }
    run("opset -b off -s on -u on -c on a");
    EXPECT_FALSE(a->getBypass());
    EXPECT_TRUE(b->getBypass());
    EXPECT_TRUE(a->getUnload());
    EXPECT_TRUE(a->getCompress());

    EXPECT_EQ(run("opset -d on zz /obj"), "");
    EXPECT_EQ(err, "Can't find zz\nCan't modify /obj\n");
    run("opset -q -d on zz /obj");
    EXPECT_EQ(err, "");
    run("opset -d on");
    EXPECT_EQ(err, "opset:  Invalid usage\n");
}

TEST_F(OP_CmdListTest, CookOverFrames)
{
    TestNode *a = make("const", "a");
    make("const", "t");
    mgr->setFramesPerSecond(24);
    struct Case {
        const char *script;
        int cooks;
        std::string out;
    } cases[] = {
        {"opcook -f 10 1 a", 0, ""},
        {"opcook -F -f 1 3 a", 3, ""},
        {"opcook -F -f 1 5 -i 2 a", 3, ""},
        {"opcook -v -F -f 2 3 a t",
         2, "Cooking frame:  2\n  a\n  t\nCooking frame:  3\n  a\n  t\n"},
        {"opcook -v -F -f 1 1 a", 1, "Cooking frame:  1\n"},
        // A step away from the end is turned towards it.
        {"opcook -F -f 1 3 -i -1 a", 3, ""},
        // A single frame with a step below zero is never passed by
        // stepping: it is cooked once, not without end.
        {"opcook -F -f 5 5 -i -1 a", 1, ""},
        // The frame is a float stepped by the increment while it is at most
        // the end: 1 + 990 steps of 0.1f is 99.999 and still cooks, where a
        // count of (100 - 1) / 0.1f frames would stop one short.
        {"opcook -F -f 1 100 -i 0.1 a", 991, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        int before = a->cookCalls;
        EXPECT_EQ(run(c.script), c.out);
        EXPECT_EQ(a->cookCalls - before, c.cooks);
        EXPECT_EQ(err, "");
    }
    // Frame f cooks at time (f - 1) / fps with the node's data kind as the
    // context type; fractional increments step the frames themselves.
    struct TimeCase {
        const char *script;
        std::vector<float> frames;
    } times[] = {
        {"opcook -F -f 2 4 a", {2, 3, 4}},
        {"opcook -F -f 1 2 -i 0.5 a", {1, 1.5f, 2}},
        // Ten steps of 0.1f pass 2 (2.0000002): frame 2 is not cooked.
        {"opcook -F -f 1 2 -i 0.1 a",
         {1, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f, 1.7f, 1.8f, 1.9f}},
        {"opcook -F -f 3 1 a", {}},
    };
    for (const TimeCase &c : times) {
        SCOPED_TRACE(c.script);
        a->cookTimes.clear();
        a->cookTypes.clear();
        run(c.script);
        ASSERT_EQ(a->cookTimes.size(), c.frames.size());
        for (size_t i = 0; i < c.frames.size(); i++) {
            // Stepped frames gather a few units of float rounding.
            EXPECT_NEAR(a->cookTimes[i], (c.frames[i] - 1.0f) / 24.0f, 1e-6);
            EXPECT_EQ(a->cookTypes[i], a->getDataKind());
        }
    }
    EXPECT_EQ(run("opcook"), "");
    EXPECT_EQ(err, "opcook:  Invalid usage\n");
    run("opcook zz");
    EXPECT_EQ(err, "opcook: can't find zz\nopcook:  Invalid usage\n");
    a->failCooks = true;
    run("opcook -F a");
    EXPECT_EQ(err, "Error cooking a\n");
    // A range beyond a float's whole numbers ends, and at the synth level
    // it stops with the run's time budget.
    a->failCooks = false;
    mgr->setTrustLevel(CMD_SYNTH);
    mgr->setBudget(CMD_SYNTH, {0, 0.05});
    run("opcook -F -f -66666666 6 a");
    EXPECT_NE(err.find("time budget"), std::string::npos);
    EXPECT_GT(a->cookCalls, 1);
    mgr->setTrustLevel(CMD_TRUSTED);
    // Increments too small to move the frame, or even the count, end at
    // the trusted level too (it has no time budget): each float frame of
    // the range is cooked at most once, and the run's iterations bound the
    // frames.
    struct TinyCase {
        const char *script;
        int most;
    } tiny[] = {
        {"opcook -F -f 1 2 -i 1e-30 a", 1},
        {"opcook -F -f 1 1.000001 -i 1e-12 a", 9},
        {"opcook -F -f 16777216 16777300 -i 0.001 a", 43},
    };
    for (const TinyCase &c : tiny) {
        SCOPED_TRACE(c.script);
        const int before = a->cookCalls;
        run(c.script);
        EXPECT_EQ(err, "");
        EXPECT_GE(a->cookCalls - before, 1);
        EXPECT_LE(a->cookCalls - before, c.most);
    }
    mgr->setBudget(CMD_TRUSTED, {1000, 0});
    run("opcook -F -f 1 1e30 a");
    EXPECT_NE(err.find("1000 loop iterations"), std::string::npos) << err;
    mgr->setBudget(CMD_TRUSTED, {100000000LL, 0});
    // An interrupted root is cooked again, even with no node given.
    root->flags().word |= OP_FLAG_INTERRUPTED;
    EXPECT_EQ(run("opcook"), "Re-cooking interrupted OPs\n");
    EXPECT_EQ(err, "");
}

// A synth may set any time or rate; cooking the current frame then still
// cooks once (the frame is clamped before it becomes a whole number).
TEST_F(OP_CmdListTest, CookAtAnyTimeAndRateASynthSets)
{
    TestNode *a = make("const", "a");
    mgr->setTrustLevel(CMD_SYNTH);
    for (const char *setting :
         {"fcur 1e12", "fcur -1e12", "tcur 1e30", "tcur -1e30", "tcur nan",
          "fps 1e39", "fps 1e30; fcur 1e12", "fps 1e-39"}) {
        SCOPED_TRACE(setting);
        mgr->setFramesPerSecond(24);
        root->setTime(0);
        run(setting);
        int before = a->cookCalls;
        run("opcook -F a");
        EXPECT_EQ(err, "");
        EXPECT_EQ(a->cookCalls - before, 1);
    }
    mgr->setTrustLevel(CMD_TRUSTED);
}

TEST_F(OP_CmdListTest, ExpandedWordsPastTheirLimitsAndNestedCommands)
{
    // A pattern whose matches pass the 32,767 bytes of the words' text:
    // the limit message and the usage report.
    OP_Network *big = static_cast<OP_Network *>(obj->createNode("subnet", "big"));
    for (int i = 0; i < 70; i++)
        big->createNode("const",
                        (std::string(500, 'x') + std::to_string(i)).c_str());
    root->setCurrentNetwork(big);
    EXPECT_EQ(run("opls *"), "");
    EXPECT_EQ(err, "Arguments too long\n"
                   "opls:  Invalid usage\n");
    root->setCurrentNetwork(obj);

    // A cook in the middle of opcook runs another node command through an
    // expression; the outer command's words stay its own.
    TestNode *a = make("const", "a");
    TestNode *b = make("const", "b");
    TestNode *c = make("const", "c");
    a->setString(UT_String("strlen(execute(\"opset -t on c\")) + 1"), "value",
                 0, 0.0f);
    run("opcook -F a b");
    EXPECT_EQ(err, "");
    EXPECT_EQ(a->cookCalls, 1);
    EXPECT_EQ(b->cookCalls, 1);
    EXPECT_EQ(c->cookCalls, 0);
    EXPECT_TRUE(c->getTemplate());
    EXPECT_DOUBLE_EQ(a->result, 1.0);
}

// A chain as long as a synth may build walks in time and without running
// out of stack: the walk keeps its own stack and its visited set.
TEST_F(OP_CmdListTest, DependencyWalkOfALongChain)
{
    const int n = OP_DEFAULT_NODE_BUDGET - 10;
    std::vector<TestNode *> chain;
    chain.reserve(size_t(n));
    chain.push_back(make("const", "n0"));
    for (int i = 1; i < n; i++) {
        chain.push_back(make("add", ("n" + std::to_string(i)).c_str()));
        chain.back()->setInput(0, chain[size_t(i - 1)]);
    }
    // Every other node once, nearest first.
    const std::string out = run(("opdepend -i -b n" + std::to_string(n - 1)).c_str());
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), n - 1);
    EXPECT_EQ(out.compare(0, std::to_string(n - 2).size() + 2, "n" + std::to_string(n - 2) + "\n"), 0);
    EXPECT_EQ(out.substr(out.size() - 3), "n0\n");
    EXPECT_EQ(err, "");
}

// Networks nest at most OP_MAX_NETWORK_DEPTH levels below the root: a
// synth that nests them as deep as its node budget allows would run the
// tree's walks (its destruction first) out of stack.
TEST_F(OP_CmdListTest, NetworksNestToALimit)
{
    OP_Network *net = obj;
    int made = 0;
    for (int i = 0; i < OP_MAX_NETWORK_DEPTH + 10; i++) {
        OP_Node *s = net->createNode("subnet", "s");
        if (!s)
            break;
        net = static_cast<OP_Network *>(s);
        made++;
    }
    // The root's "obj" is one level down: the others fill the rest.
    EXPECT_EQ(made, OP_MAX_NETWORK_DEPTH - 1);
    UT_String messages;
    UTgetErrorManager()->getErrorMessages(messages);
    EXPECT_NE(std::string(messages.buffer() ? messages.buffer() : "").find("Networks nest too deep"),
              std::string::npos);
    UT_String path;
    net->getFullPath(path);
    EXPECT_EQ(std::string(path.buffer()).size(), size_t(4 + 2 * made));
    UTgetErrorManager()->clearErrors();
    run("opls -R");
    EXPECT_EQ(err, "");
    EXPECT_EQ(obj->destroyNode(obj->findNode("s")), 1);
}
