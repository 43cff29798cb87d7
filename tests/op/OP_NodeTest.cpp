/*
 * Runs nodes, contexts, references, menus and transform builders against a small network tree and
 * compares exact results. The tests work through net, root, manager and out, which come from
 * OpFixture, and make() adds nodes to net unless another network is given. Node ids, the root
 * pointer, the expression function table and the current directory belong to the whole process.
 * Tests that change these either run in a fresh program or put the old state back before they end.
 */
#include "tests/op/OpTestFamily.h"

#include <cmath>
#include <cstdio>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "op/OP_Commands.h"
#include "op/OP_Context.h"
#include "op/OP_MovieSource.h"
#include "op/OP_NodeMenus.h"
#include "op/OP_Xform.h"
#include "prm/PRM_ParmList.h"
#include "util/UT_Interrupt.h"
#include "sys/SYS_Session.h"

using namespace optest;

// Adds nothing to OpFixture; the separate name groups these tests.
class OP_NodeTest : public OpFixture {};

TEST_F(OP_NodeTest, IdentifiersAreNeverReused)
{
    TestNode *a = make("const");
    int id = a->getUniqueId();
    EXPECT_EQ(OP_Node::lookupNode(id), a);
    // The serial is read before the destroy so that the change can be seen: removing a node must
    // alter the serial as well as empty the id's place in the table.
    unsigned serial = OP_Node::getNodeTableSerial();
    net->destroyNode(a);
    EXPECT_NE(OP_Node::getNodeTableSerial(), serial);
    EXPECT_EQ(OP_Node::lookupNode(id), nullptr);
    TestNode *b = make("const");
    // The id of the destroyed node is free by now, yet the new node must get a higher one.
    // Otherwise an id kept by a caller could find a different node.
    EXPECT_GT(b->getUniqueId(), id);
    // One past the newest id and a negative id are both outside the table and must give null
    // rather than read out of bounds.
    EXPECT_EQ(OP_Node::lookupNode(b->getUniqueId() + 1), nullptr);
    EXPECT_EQ(OP_Node::lookupNode(-1), nullptr);
}

// The first node of a run registers the node expression functions; later
// nodes do not register them again.
TEST(OP_NodeFirst, FirstNodeRegistersTheNodeExpressionFunctions)
{
    // Registration and the first id of 0 can be seen once in a process, so the test needs a
    // program in which no other test has made a node.
    kvtest::inFreshProgram([] {
        ASSERT_EQ(OP_Node::getHighestId(), -1) << "a node was made before";
        // Removes a function that may already be registered, so that finding opname later can be
        // credited to the construction of the first node.
        if (EXPR_Function *f = EXPRfindFunction("opname"))
            EXPRremoveFunction(f);
        ASSERT_EQ(EXPRfindFunction("opname"), nullptr);
        auto first = std::make_unique<TestNetwork>(nullptr, "r", nullptr, testTable());
        EXPECT_EQ(first->getUniqueId(), 0);
        EXPR_Function *opname = EXPRfindFunction("opname");
        ASSERT_NE(opname, nullptr);
        EXPECT_NE(EXPRfindFunction("opfullpath"), nullptr);
        // With opname taken out again, a second registration would show: the lookup after the
        // second node must still give null.
        EXPRremoveFunction(opname);
        auto second = std::make_unique<TestNetwork>(nullptr, "s", nullptr, testTable());
        EXPECT_EQ(second->getUniqueId(), 1);
        EXPECT_EQ(EXPRfindFunction("opname"), nullptr);
        // Put back for whatever runs after.
        OPinitExpressionFunctions();
    });
}

// A cook leaves the interrupt at the depth it found, also when the node's
// own cook started an operation it did not end: left open, it would keep
// every later long operation of the request stopped.
TEST_F(OP_NodeTest, ACookLeavesTheInterruptAtTheDepthItFound)
{
    UT_Interrupt interrupt;
    interrupt.setEnabled(1, 0);
    TestNode *a = make("const");
    // Makes the node's own cook start an operation and not end it, so the caller has a surplus
    // level to undo.
    a->leavesScopeOpen = true;
    for (bool raised : {false, true}) {
        SCOPED_TRACE(raised ? "interrupt raised" : "interrupt quiet");
        ASSERT_EQ(interrupt.opStart("outer"), 1);
        // Read after the outer operation has started, so the expected depth includes that level,
        // which the cook must not close either.
        const int depth = interrupt.getDepth();
        if (raised)
            interrupt.interrupt(0);
        // The two passes cook at different times, so the refusal in the raised pass does not rest
        // on a context equal to the one already cooked.
        OP_Context ctx(raised ? 1.0f : 0.0f);
        ctx.interrupt = &interrupt;
        a->cook(ctx);
        EXPECT_EQ(interrupt.getDepth(), depth);
        // The count stays at 1 over both passes: the first cook raises it from 0 to 1 and the
        // second does not reach the node's own cook.
        EXPECT_EQ(a->cookCalls, 1) << "the quiet cook runs, the raised one is refused";
        interrupt.opEnd();
        EXPECT_EQ(interrupt.getDepth(), 0);
    }
}

TEST_F(OP_NodeTest, ConstructionDefaults)
{
    TestNode *n = make("const");
    // A change version of 1 against a cooked version of 0 leaves a new node out of date, so it
    // differs from its last cook before anything has been set.
    EXPECT_EQ(n->getChangeVersion(), 1u);
    EXPECT_EQ(n->getCookedVersion(), 0u);
    EXPECT_TRUE(n->getExposed());
    EXPECT_EQ(n->flags().useDataCache, 1);
    EXPECT_FLOAT_EQ(n->getColor().getValue(0), 0.7f);
    EXPECT_EQ(n->getParent(), net);
    EXPECT_EQ(n->getMinInputs(), 0);
    EXPECT_EQ(make("add")->getMaxInputs(), 9999);
    UT_String path;
    n->getFullPath(path);
    // The root's own name does not appear in the path; it contributes just the leading slash.
    EXPECT_STREQ(path.buffer(), "/obj/const1");
    EXPECT_EQ(n->getParentTableId(), testTable()->getSerial());
    EXPECT_STREQ(n->getParentName(), "obj");
    EXPECT_STREQ(root->getParentChildLabel(), "DIR");
}

TEST_F(OP_NodeTest, ContextDefaultsCopiesAndFrames)
{
    OP_Context c;
    EXPECT_EQ(c.time, 0.0f);
    EXPECT_EQ(c.filter, 1);
    EXPECT_EQ(c.imageParm2, -1);
    EXPECT_EQ(c.deep, -1);
    EXPECT_EQ(c.flags, (uint32_t)OP_CONTEXT_TIMEDEP);
    int payload = 0;
    c.data = &payload;
    c.version = 7;
    // Copying a context drops the payload pointer and the version, so both come back as null and
    // 0. Code that wants the payload has to ask for it with copyDataFrom.
    OP_Context copy(c);
    EXPECT_EQ(copy.data, nullptr);
    EXPECT_EQ(copy.version, 0);
    copy.copyDataFrom(c);
    EXPECT_EQ(copy.data, &payload);

    // Frames count from 1, so the float frame is time * 24 + 1: 1/48 s gives 1.5 and 1 s gives 25.
    // The whole frame rounds to nearest with halves going up, hence 1.5 gives 2 and 0.5 gives 1.
    manager->setFramesPerSecond(24.0f);
    struct Case {
        float time;
        int frame;
        float floatFrame;
    } cases[] = {{0.0f, 1, 1.0f}, {1.0f / 48.0f, 2, 1.5f},
                 {1.0f, 25, 25.0f}, {-1.0f / 48.0f, 1, 0.5f}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.time);
        OP_Context t(k.time);
        EXPECT_EQ(t.getFrame(), k.frame);
        EXPECT_FLOAT_EQ(t.getFloatFrame(), k.floatFrame);
    }
    OP_Context f;
    // The way back is (frame - 1) / 24: frame 25 gives 1 s and frame 13 gives 0.5 s.
    f.setFrame(25);
    EXPECT_FLOAT_EQ(f.time, 1.0f);
    f.setFloatFrame(13.0f);
    EXPECT_FLOAT_EQ(f.time, 0.5f);

    // The dump names the filter from the whole filter table.
    OP_Context d(1.0f);
    d.xres = 640;
    d.yres = 480;
    // A deep of 0 is printed as 8 in the size part of the dump.
    d.deep = 0;
    d.filter = 4;
    d.filterX = 2;
    d.filterY = 3;
    d.version = 5;
    // Or-ed in, so the time-dependent flag set by default stays and the dump prints both words.
    d.flags |= OP_CONTEXT_RENDERING;
    // The data word in eight upper-case hex digits at least: a pointer is
    // 64 bits here, and a fixed eight-digit field would cut its top half.
    d.data = reinterpret_cast<void *>(uintptr_t(0xABCDE));
    char text[256] = {};
    FILE *mem = tmpfile();
    ASSERT_NE(mem, nullptr);
    d.dump(mem);
    rewind(mem);
    // One byte less than the buffer is read, which leaves room for the terminator written at
    // text[got].
    size_t got = fread(text, 1, sizeof text - 1, mem);
    fclose(mem);
    text[got] = 0;
    EXPECT_STREQ(text, "type=0 time=1 (25) [640x480x8]  Sinc(4), 2, 3 "
                       "Data=0x000ABCDE Version=5 timedep rendering\n");
}

TEST_F(OP_NodeTest, NodeReferencesCompareThePathText)
{
    TestNode *a = make("const", "ab");
    TestNode *b = make("const", "ba");
    // Stand-in for path lookup: the network finds children by name.
    struct Finder : TestNode {
        using TestNode::TestNode;
        // The second argument is ignored, and names are looked up among the siblings of this node,
        // so a plain child name serves as a path.
        OP_Node *findNode(const char *path, OP_Node *) override
        {
            return getParent()->findChild(path);
        }
    };
    Finder *from = new Finder(net, "from", testTable()->getOperatorType("const"));
    // A node built with new is not among the network's children until it is added.
    net->addNode(from);
    // "ab" and "ba" differ, but a sum weighted by position may collide for
    // other pairs; the reference must keep the text.
    OP_NodeRef ref;
    EXPECT_EQ(ref.resolve("ab", from), a);
    EXPECT_EQ(ref.resolve("ba", from), b);
    EXPECT_EQ(ref.resolve("ab", from), a);
    // Two texts with equal weighted hashes are told apart.
    EXPECT_EQ(OPpathHash("ad"), OPpathHash("cc"));
    TestNode *ad = make("const", "ad");
    TestNode *cc = make("const", "cc");
    EXPECT_EQ(ref.resolve("ad", from), ad);
    EXPECT_EQ(ref.resolve("cc", from), cc);
    // The reference has just resolved to this node. Resolving the same text again must notice the
    // destroy and give null, not the old pointer.
    net->destroyNode(cc);
    EXPECT_EQ(ref.resolve("cc", from), nullptr);

    OP_NodeParmRef pref;
    // The parameter index is remembered for one path: resolving the same text keeps the 3, while a
    // new text resets it to -2. That value differs from the -1 that a failed lookup gives.
    pref.resolve("ab", from);
    pref.parmIndex = 3;
    pref.resolve("ab", from);
    EXPECT_EQ(pref.parmIndex, 3);
    pref.resolve("ad", from);
    EXPECT_EQ(pref.parmIndex, -2);

    // One cache is asked for three names in a row, so it has to notice a changed name instead of
    // handing back the previous index.
    OP_ParmIndexCache cache;
    EXPECT_EQ(cache.lookup(a, "label"), 2);
    EXPECT_EQ(cache.lookup(a, "value"), 0);
    EXPECT_EQ(cache.lookup(a, "nope"), -1);
}

TEST_F(OP_NodeTest, FindChildMatchingWrapsAfterTheGivenNode)
{
    TestNode *b1 = make("const", "box1");
    TestNode *b2 = make("add", "box2");
    TestNode *b3 = make("const", "box3");
    make("const", "sphere1");
    EXPECT_EQ(net->findChildMatching("box*", nullptr, nullptr, 1), b1);
    // The search starts behind the given node, so b1 itself is passed over. After b3 the rest of
    // the list has no match and the search goes on from the front to b1.
    EXPECT_EQ(net->findChildMatching("box*", b1, nullptr, 1), b2);
    EXPECT_EQ(net->findChildMatching("box*", b3, nullptr, 1), b1);
    // The type name filters as well: b2 matches the pattern but is an "add", so the result is b3.
    EXPECT_EQ(net->findChildMatching("box*", b1, "const", 1), b3);
    EXPECT_EQ(net->findChildMatching("BOX*", nullptr, nullptr, 1), nullptr);
    // The last argument of 0 ignores letter case; with 1 the same pattern finds nothing.
    EXPECT_EQ(net->findChildMatching("BOX*", nullptr, nullptr, 0), b1);
    EXPECT_EQ(net->findChildMatching("cone*, sph*", nullptr, nullptr, 1)
                  ->getName()
                  .buffer(),
              std::string("sphere1"));
}

// A node pattern as words: the paths of the matches from the network,
// split into a null-ended word table, or a refusal when more nodes match
// than the words allowed or their text (each path after a blank) would
// pass the room. Worked by hand: " geo1 geo2" is 10 bytes, " geo1" 5.
TEST_F(OP_NodeTest, NodePatternArgsAreThePathsAsWords)
{
    make("const", "geo1");
    make("const", "geo2");
    make("const", "box1");
    // Room 7 holds " geo1" but not the 10 bytes for both, so the whole answer is refused instead
    // of shortened. The last case meets both limits exactly, 10 bytes and 2 words, and passes.
    struct Case {
        const char *pattern;
        size_t room, maxWords;
        int answer;
        std::vector<std::string> words;
    } cases[] = {
        {"geo*", 100, 10, 2, {"geo1", "geo2"}},
        {"box1", 100, 10, 1, {"box1"}},
        {"nothing*", 100, 10, 0, {}},
        {"geo*", 100, 1, OP_Node::OP_PATTERN_ARGS_TOO_MANY, {}},
        {"geo*", 7, 10, OP_Node::OP_PATTERN_ARGS_TOO_LONG, {}},
        {"geo*", 10, 2, 2, {"geo1", "geo2"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.pattern) + " " + std::to_string(k.room) +
                     " " + std::to_string(k.maxWords));
        std::vector<char *> args;
        UT_String text;
        EXPECT_EQ(net->expandNodePatternArgs(args, text, k.pattern, k.room,
                                             k.maxWords),
                  k.answer);
        // The table has the words plus the ending null, even when nothing matched or the pattern
        // was refused. ASSERT stops here on a wrong size, because the loop below indexes args.
        ASSERT_EQ(args.size(), k.words.size() + 1);
        for (size_t i = 0; i < k.words.size(); i++)
            EXPECT_STREQ(args[i], k.words[i].c_str());
        EXPECT_EQ(args.back(), nullptr);
    }
}

TEST_F(OP_NodeTest, FamilyRootAndSubnets)
{
    OP_Network *sub = static_cast<OP_Network *>(net->createNode("subnet"));
    TestNode *inner = make("const", "in", sub);
    // The climb goes past both sub and net up to root, and root itself has no family root.
    EXPECT_EQ(inner->getFamilyRoot(), root.get());
    EXPECT_TRUE(inner->isInsideSubnet());
    EXPECT_TRUE(sub->isSubnetOfFamily());
    EXPECT_EQ(root->getFamilyRoot(), nullptr);
}

TEST_F(OP_NodeTest, InputLabelsStayValidWhileMoreAreMade)
{
    // Callers keep the label they were handed while others are asked for.
    const char *first = OP_Node::getInputLabel(0);
    const char *second = OP_Node::getInputLabel(1);
    // Asking for a far higher index makes the label storage grow; the two pointers fetched earlier
    // must still read the same text. Labels count from 1, so index 4096 reads 4097, and a negative
    // index is treated as 0.
    EXPECT_STREQ(OP_Node::getInputLabel(4096), "Source 4097");
    EXPECT_STREQ(first, "Source 1");
    EXPECT_STREQ(second, "Source 2");
    EXPECT_STREQ(OP_Node::getInputLabel(-3), "Source 1");
}

TEST_F(OP_NodeTest, RootPointerIsClearedWhenTheRootDies)
{
    auto other = std::make_unique<TestNetwork>(nullptr, "r2", nullptr,
                                               testTable());
    OPsetRootNode(other.get());
    // Destroying the network must clear the global pointer itself; otherwise OPgetRootNode would
    // return a dead node. The fixture's root and manager are then put back.
    other.reset();
    EXPECT_EQ(OPgetRootNode(), nullptr);
    OPsetRootNode(root.get());
    OPsetRootManager(manager.get());
}

namespace {
// Menu filter: a non-zero answer keeps the node.
int notNamedSkip(OP_Node *n) { return !(n->getName() == "skip"); }

std::vector<std::string> menuTokens(PRM_Name *items, int n)
{
    std::vector<std::string> v;
    // A null token becomes "(null)", since a std::string cannot be built from a null pointer.
    for (int i = 0; i < n; i++)
        v.push_back(items[i].getToken() ? items[i].getToken() : "(null)");
    return v;
}

// A node that offers one movie source.
class MovieNode : public TestNode {
public:
    using TestNode::TestNode;
    int getMovieInfo(OP_MovieSource *src, int index) override
    {
        // A null source is just a question whether the node has a movie. Otherwise index -1 or 0
        // selects the single source, and a different index returns 0 with src untouched.
        if (!src)
            return 1;
        if (index != -1 && index != 0)
            return 0;
        src->fileName = "clip.mov";
        return 1;
    }
};
} // namespace

TEST_F(OP_NodeTest, ChildMenusListExposedChildrenAndAHiddenCurrentValue)
{
    TestNode *a = make("const", "a");
    make("const", "skip");
    TestNode *h = make("const", "hidden");
    make("const", "b");
    h->setExposed(0);
    PRM_Parm *parm = a->getParmList()->getParmPtr(2);  // the label string
    struct Case {
        const char *value;
        int max;
        std::vector<std::string> tokens;
    } cases[] = {
        {"", 10, {"a", "b"}},
        {"hidden", 10, {"a", "b", "hidden"}},
        {"b", 10, {"a", "b"}},
        {"nothing", 10, {"a", "b"}},
        {"", 2, {"a"}},  // the end item takes the last place
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.value);
        // The menu reads its current value from this parameter. "hidden" names an unexposed child
        // and is appended after "b", though that child was made earlier; "nothing" names no child
        // and adds no item.
        a->setString(UT_String(k.value, 1), 2, 0, 0.0f);
        PRM_Name items[10];
        int n = OPbuildChildMenu(net, items, k.max, notNamedSkip, 0, parm);
        EXPECT_EQ(menuTokens(items, n), k.tokens);
        // The count leaves out the end item, which has a null token and sits at items[n]. It uses
        // up one of the max places.
        EXPECT_EQ(items[n].getToken(), nullptr);
    }
}

TEST_F(OP_NodeTest, ReferenceMenuListsMovieSourcesBelowCh)
{
    OP_Network *ch = static_cast<OP_Network *>(root->createNode("subnet", "ch"));
    // Static, because the nodes that point to this type live on until the fixture deletes them,
    // after the test body has returned.
    static OP_OperatorType movieType("movie", "Movie", makeTestNode,
                                     constTemplates(), 0, 0);
    MovieNode *m1 = new MovieNode(ch, "m1", &movieType);
    ch->addNode(m1);
    make("const", "plain", ch);
    MovieNode *m2 = new MovieNode(ch, "m2", &movieType);
    ch->addNode(m2);
    // Offers a movie too but lies under net instead of /ch, so it must not show up in the menu.
    MovieNode *elsewhere = new MovieNode(net, "m3", &movieType);
    net->addNode(elsewhere);
    PRM_Name items[8];
    int n = OPbuildReferenceMenu(items, 8);
    // Last child first, depth first.
    EXPECT_EQ(menuTokens(items, n),
              (std::vector<std::string>{"", "/ch/m2", "/ch/m1"}));
    EXPECT_STREQ(items[0].getLabel(), "None");
    EXPECT_STREQ(items[1].getLabel(), "m2");
    EXPECT_EQ(items[n].getToken(), nullptr);
    // Three places hold "None", one node and the end item, so m1 is dropped.
    n = OPbuildReferenceMenu(items, 3);  // room for one node
    EXPECT_EQ(menuTokens(items, n), (std::vector<std::string>{"", "/ch/m2"}));
    OP_MovieSource src;
    EXPECT_EQ(src.extendMode, 1);
    EXPECT_EQ(src.width, 128);
    EXPECT_EQ(net->findChild("plain") ? 1 : 0, 0);
    EXPECT_EQ(ch->findChild("plain")->getMovieInfo(nullptr, -1), 0);
    EXPECT_EQ(m1->getMovieInfo(&src, 3), 0);
    EXPECT_EQ(m1->getMovieInfo(&src, -1), 1);
    EXPECT_STREQ(src.fileName, "clip.mov");
}

TEST_F(OP_NodeTest, CreationScriptRunsInTheParentNetwork)
{
    kvtest::ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("test").c_str(), 0755), 0);
    ASSERT_TRUE(kvtest::writeFile(dir.file("test/const.cmd"),
                                  "echo made $arg1\n"));
    // The script is found as test/const.cmd relative to the current directory, which belongs to
    // the whole process. The old directory is saved here and restored straight after the run, with
    // no ASSERT in between that could leave the test early.
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(SYSchangeDir(dir.path().c_str()), 0);
    TestNode *n = make("const", "geo7");
    n->runCreationScript();
    EXPECT_EQ(SYSchangeDir(old), 0);
    EXPECT_EQ(out.str(), "made geo7\n");
    // The script line is not added to the history.
    const char *last = manager->getHistoryLine(0);
    EXPECT_TRUE(!last || !strstr(last, "cmdread"));
}

TEST_F(OP_NodeTest, TransformBuilders)
{
    // Row vectors: p' = p M.
    auto apply = [](const UT_Matrix4 &m, float x, float y, float z) {
        float p[3];
        for (int c = 0; c < 3; c++)
            p[c] = x * m(0, c) + y * m(1, c) + z * m(2, c) + m(3, c);
        return std::vector<float>{p[0], p[1], p[2]};
    };
    struct Case {
        int trsMenu;
        std::vector<float> origin;
    } cases[] = {
        {0, {1, 2, 3}},  // menu 0: scale, rotate, then translate
        {5, {2, 4, 6}},  // menu 5: translate first, then scale
    };
    // The origin shows the order: scaling it first leaves it at 0, so menu 0 gives the translation
    // (1, 2, 3), while menu 5 doubles that translation to (2, 4, 6).
    for (const Case &k : cases) {
        SCOPED_TRACE(k.trsMenu);
        UT_Matrix4 m;
        OPbuildXform(k.trsMenu, 0, 1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 2.0f,
                     2.0f, 2.0f, 0.0f, 0.0f, 0.0f, m);
        std::vector<float> p = apply(m, 0, 0, 0);
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(p[c], k.origin[c], 1e-6);
        UT_DMatrix4 d;
        // Runs the double overload on the same values with a much tighter tolerance, which a
        // result computed in float could miss in general.
        OPbuildXform(k.trsMenu, 0, 1.0, 2.0, 3.0, 0.0, 0.0, 0.0, 2.0, 2.0,
                     2.0, 0.0, 0.0, 0.0, d);
        EXPECT_NEAR(d(3, 0), k.origin[0], 1e-12);
    }
    UT_Matrix4 flat;
    OPbuildXform(0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f,
                 0.0f, 0.0f, 0.0f, flat);
    EXPECT_FLOAT_EQ(flat(0, 0), 1e-5f);  // a zero scale stays invertible
    UT_Matrix3 m2;
    OPbuildXform2D(0, 0, 5.0f, 7.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, m2);
    // In the 3x3 form the translation sits in row 2, again for row vectors.
    EXPECT_FLOAT_EQ(m2(2, 0), 5.0f);
    EXPECT_FLOAT_EQ(m2(2, 1), 7.0f);
    // A quarter turn about z, then the scale and translation in the plane.
    UT_Matrix4 plane;
    OPbuildPlaneXform('z', 2.0f, 3.0f, 5.0f, 7.0f, plane);
    std::vector<float> p = apply(plane, 1, 0, 0);
    // The point (1, 0, 0) turns to (0, 1, 0), scales by (2, 3) to (0, 3, 0) and moves by (5, 7) to
    // (5, 10, 0).
    EXPECT_NEAR(p[0], 5.0f, 1e-6);
    EXPECT_NEAR(p[1], 10.0f, 1e-6);
    EXPECT_NEAR(p[2], 0.0f, 1e-6);
    // An unknown axis letter applies no turn: (1, 0, 0) stays on x and is scaled by 2.
    OPbuildPlaneXform('q', 2.0f, 3.0f, 0.0f, 0.0f, plane);
    p = apply(plane, 1, 0, 0);
    EXPECT_NEAR(p[0], 2.0f, 1e-6);
}
