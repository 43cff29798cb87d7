// Tearing down networks and projects that hold Export operators: nothing
// is cooked or exported while nodes go, whichever node goes first.
#include <string>

#include <gtest/gtest.h>

#include "chop/CHOP_Export.h"
#include "op/OP_Director.h"
#include "op/OP_ExportTable.h"
#include "util/UT_ErrorSeverity.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/support/KvWiredTree.h"

namespace {

class CHOP_ExportTest : public kvtest::WiredTree {
protected:
    // An exporter binding the parameter "amp" of a Wave operator, the
    // target made after the exporter (in its network or in another one) so
    // that networks, which free their children last first, free the target
    // before the exporter.
    void build(bool targetInOtherNetwork)
    {
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        ASSERT_NE(net, nullptr);
        source = net->createNode("constant", "constant1");
        exporter = dynamic_cast<CHOP_Export *>(net->createNode("export", "export1"));
        ASSERT_NE(exporter, nullptr);
        OP_Network *targetNet = net;
        if (targetInOtherNetwork)
            targetNet = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch2"));
        ASSERT_NE(targetNet, nullptr);
        target = targetNet->createNode("wave", "wave1");
        ASSERT_NE(target, nullptr);
        source->setString(UT_String("amp"), "name0", 0, 0);
        source->setFloat("value0", 3.0f, 0, 0);
        exporter->setInput(0, source);
        exporter->setString(UT_String("ch"), "editor", 0, 0);
        exporter->setString(UT_String(targetNet->getName().buffer()), "net", 0, 0);
        exporter->setString(UT_String("wave1"), "node", 0, 0);
        exporter->setString(UT_String("amp"), "path", 0, 0);
        exporter->setExportFlag(1);
        ASSERT_FLOAT_EQ(target->evalFloat("amp", 0, 0), 3.0f);
        ASSERT_EQ(exporter->getBindings().size(), 1u);
        // The last cook is the source's: a teardown that cooks the
        // exporter leaves the exporter's label.
        source->setFloat("value0", 4.0f, 0, 0);
        OP_Context ctx(0);
        source->cook(ctx);
        ASSERT_STREQ(OP_Node::getLastCookLabel(), "Cooking OP: constant1");
    }

    // Objects g0, g1, ... and an exporter in a channel network fed by a
    // constant whose tracks are named trackNames.
    void buildObjectsAndExporter(int objectCount, const char *trackNames)
    {
        for (int i = 0; i < objectCount; i++)
            ASSERT_NE(objects->createNode("geo", ("g" + std::to_string(i)).c_str()), nullptr);
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        ASSERT_NE(net, nullptr);
        source = net->createNode("constant", "constant1");
        source->setString(UT_String(trackNames), "name0", 0, 0);
        exporter = dynamic_cast<CHOP_Export *>(net->createNode("export", "export1"));
        ASSERT_NE(exporter, nullptr);
        exporter->setInput(0, source);
    }

    OP_Network *net = nullptr;
    OP_Node *source = nullptr;
    CHOP_Export *exporter = nullptr;
    OP_Node *target = nullptr;
};

TEST_F(CHOP_ExportTest, DestroyingTheProjectCooksAndExportsNothing)
{
    for (bool otherNetwork : {false, true}) {
        SCOPED_TRACE(otherNetwork);
        build(otherNetwork);
        OPsetRootNetwork(nullptr);
        director.reset();
        EXPECT_STREQ(OP_Node::getLastCookLabel(), "Cooking OP: constant1");
        director = std::make_unique<OP_Director>("director");
        OPsetRootNetwork(director.get());
    }
}

TEST_F(CHOP_ExportTest, DestroyingANetworkCooksNothingAndReleasesTheTarget)
{
    build(false);
    OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
    ASSERT_TRUE(ch->destroyNode(net));
    EXPECT_STREQ(OP_Node::getLastCookLabel(), "Cooking OP: constant1");

    // The target outlives the exporter's network: it reads its own value
    // again.
    build(true);
    OP_Node *wave = target;
    ASSERT_TRUE(ch->destroyNode(net));
    EXPECT_STREQ(OP_Node::getLastCookLabel(), "Cooking OP: constant1");
    EXPECT_FLOAT_EQ(wave->evalFloat("amp", 0, 0), 1.0f);
}

// The enable track of the second input is read at its own clip's sample
// positions (time x its rate - its start), not at those of the exported
// channels: the inputs may differ in rate and start.
class CHOP_ExportEnableTest : public kvtest::ChopOpFixture {
};

TEST_F(CHOP_ExportEnableTest, EnableTrackIsReadOnItsOwnClip)
{
    // The channel: 3 at 30 per second from 0 s. Switches at 10 per second
    // from sample 10 (1 s), held beyond their samples: "rising" is 0 until
    // 1.5 s and 1 from then on, "falling" the opposite.
    source("in", {"amp"}, {std::vector<float>(30, 3.0f)}, 30, 0);
    source("rising", {"on"}, {{0, 0, 0, 0, 0, 1, 1, 1, 1, 1}}, 10, 10);
    source("falling", {"on"}, {{1, 1, 1, 1, 1, 0, 0, 0, 0, 0}}, 10, 10);
    run("opadd wave wave1\nopadd export ex\nopwire in -0 ex\n"
        "opparm ex editor ch net ch1 node wave1 path amp");
    CHOP_Node *ex = node("ex");
    OP_Node *wave = net->findChild("wave1");
    ASSERT_NE(ex, nullptr);
    ASSERT_NE(wave, nullptr);
    // Enabled: the channel's 3; disabled: the wave's own amplitude, 1.
    const struct {
        const char *enable;
        float time, amp;
    } cases[] = {
        {"rising", 1.2f, 1.0f}, // its sample 2: 0
        {"rising", 1.7f, 3.0f}, // its sample 7: 1
        {"rising", 0.3f, 1.0f}, // before its first sample: held 0
        {"falling", 0.2f, 3.0f}, // before its first sample: held 1
        {"falling", 1.7f, 1.0f}, // its sample 7: 0
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.enable) + " at " + std::to_string(c.time));
        run(std::string("opwire ") + c.enable + " -1 ex");
        ex->setExportFlag(1);
        ASSERT_NE(cook("ex", c.time), nullptr);
        ASSERT_EQ(dynamic_cast<CHOP_Export *>(ex)->getBindings().size(), 1u);
        EXPECT_FLOAT_EQ(wave->evalFloat("amp", 0, c.time), c.amp);
    }
}

} // namespace

// A synth's Path "*" over Net "*" binds every float component of every
// object: 2000 objects give 44000 bindings. Each binding is looked up once
// by its track and once in the export table (walking every binding, or
// every table entry, for each one took over 7 s here); every one of them
// must still reach its parameter, the last object's as well as the first's.
TEST_F(CHOP_ExportTest, EveryOneOfManyBindingsExports)
{
    const int objectCount = 2000;
    buildObjectsAndExporter(objectCount, "a");
    if (HasFatalFailure())
        return;
    source->setFloat("value0", 0.25f, 0, 0);
    exporter->setString(UT_String("*"), "net", 0, 0);
    exporter->setString(UT_String("*"), "path", 0, 0);
    exporter->setExportFlag(1);
    ASSERT_GE(exporter->getBindings().size(), size_t(10 * objectCount));
    // Every object reads the channel (the last object as well as the first).
    for (const char *name : {"g0", "g1999"}) {
        SCOPED_TRACE(name);
        OP_Node *geo = objects->findChild(name);
        ASSERT_NE(geo, nullptr);
        EXPECT_FLOAT_EQ(geo->evalFloat("t", 2, 0), 0.25f);
    }
}

// Channels may expand to 2^18 words, each matched against every track:
// "*[1-262144]*" over the tracks c1 .. c1000 took over 6 s a cook. The
// words past a bound of comparisons are left out with a warning; the first
// word, "*1*", still picks c1, c10, c11 (indices 0, 9, 10, by hand) for the
// components tx, ty, tz.
TEST_F(CHOP_ExportTest, ChannelsWordsPastTheMatchBoundAreLeftOut)
{
    buildObjectsAndExporter(1, "c[1-1000]");
    if (HasFatalFailure())
        return;
    exporter->setString(UT_String("g0"), "net", 0, 0);
    exporter->setString(UT_String("t?"), "path", 0, 0);
    struct Case {
        const char *channels;
        UT_ErrorSeverity severity;
    } cases[] = {
        {"*[1-262144]*", UT_SEVERITY_WARNING},
        {"*1* *[2-9]*", UT_SEVERITY_NONE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channels);
        exporter->setString(UT_String(c.channels), "channels", 0, 0);
        OP_Context ctx(0);
        ASSERT_NE(exporter->getCookedClip(&ctx), nullptr);
        EXPECT_EQ(exporter->getErrorManager().getSeverity(), c.severity);
        const std::vector<CHOP_Export::Binding> &b = exporter->getBindings();
        ASSERT_EQ(b.size(), 3u);
        const int want[] = {0, 9, 10};
        for (size_t k = 0; k < 3; k++)
            EXPECT_EQ(b[k].track, want[k]) << k;
    }
}

// Path may expand to 2^18 words, each walking every node the target path
// reaches: "q[1-262144]" over 200 objects (Net "*") made 262144 walks of
// 200 nodes, some 40 s a cook. The walks of one cook share one bound of
// steps; past it the later words are left out with a warning. A Path of
// a few words binds as before: "tx ty" gives 2 bindings on each object.
TEST_F(CHOP_ExportTest, PathWordsShareOneBoundOfSteps)
{
    const int objectCount = 200;
    buildObjectsAndExporter(objectCount, "a");
    if (HasFatalFailure())
        return;
    exporter->setString(UT_String("*"), "net", 0, 0);
    struct Case {
        const char *path;
        UT_ErrorSeverity severity;
        size_t bindings;
    } cases[] = {
        {"q[1-262144]", UT_SEVERITY_WARNING, 0},
        {"tx ty", UT_SEVERITY_NONE, 2 * objectCount},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        exporter->setString(UT_String(c.path), "path", 0, 0);
        OP_Context ctx(0);
        ASSERT_NE(exporter->getCookedClip(&ctx), nullptr);
        EXPECT_EQ(exporter->getErrorManager().getSeverity(), c.severity);
        EXPECT_EQ(exporter->getBindings().size(), c.bindings);
    }
}

// A Channels wildcard compares up to the product of its length and each
// track's name: "*", 4000 a's and "b" over 100 tracks whose names are 8001
// characters long compared 1.6 billion characters, 1.2 s a cook, as one
// comparison a track. The characters compared share one bound; past it the
// later tracks and words are left out with a warning.
TEST_F(CHOP_ExportTest, ChannelsWildcardsStopAtABoundOfCharactersCompared)
{
    buildObjectsAndExporter(1, (std::string(8000, 'a') + "[1-100]").c_str());
    if (HasFatalFailure())
        return;
    exporter->setString(UT_String("g0"), "net", 0, 0);
    exporter->setString(UT_String("t?"), "path", 0, 0);
    exporter->setString(UT_String(("*" + std::string(4000, 'a') + "b").c_str()), "channels",
                        0, 0);
    OP_Context ctx(0);
    ASSERT_NE(exporter->getCookedClip(&ctx), nullptr);
    EXPECT_EQ(exporter->getErrorManager().getSeverity(), UT_SEVERITY_WARNING);
    UT_String text;
    exporter->getErrorManager().getErrorMessages(text);
    EXPECT_NE(std::string(text.buffer() ? text.buffer() : "").find("compares more"),
              std::string::npos);
    EXPECT_TRUE(exporter->getBindings().empty());
}

// The walks of the Path words take steps by what they read, not only by
// the nodes they reach. A Net of 16384 characters naming no network, with
// "q[1-262144]", took two steps a word and read the 16 KB target for each:
// 4 GB, two seconds a cook, far under the bound. A Net wildcard of 4002
// characters against objects whose names are 8001 characters long took a
// step an object and compared 30 million characters for each: 40 words
// over 4 objects took 2.5 s, and 200 words 13 s. Both now reach the bound,
// and the words past it are left out with the warning.
TEST_F(CHOP_ExportTest, PathWalksTakeStepsByWhatTheyRead)
{
    buildObjectsAndExporter(0, "a");
    if (HasFatalFailure())
        return;
    for (int i = 0; i < 4; i++)
        ASSERT_NE(objects->createNode("geo", (std::string(8000, 'a') + std::to_string(i)).c_str()),
                  nullptr);
    exporter->setString(UT_String("a"), "channels", 0, 0);
    exporter->setString(UT_String("obj"), "editor", 0, 0);
    exporter->setString(UT_String("g0"), "node", 0, 0);
    const struct {
        const char *label;
        std::string net;
        const char *path;
    } cases[] = {
        {"long target", std::string(16384, 'x'), "q[1-262144]"},
        {"long wildcard", "*" + std::string(4000, 'a') + "b", "q[1-40]"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.label);
        exporter->setString(UT_String(k.net.c_str()), "net", 0, 0);
        exporter->setString(UT_String(k.path), "path", 0, 0);
        OP_Context ctx(0);
        ASSERT_NE(exporter->getCookedClip(&ctx), nullptr);
        EXPECT_EQ(exporter->getErrorManager().getSeverity(), UT_SEVERITY_WARNING);
        UT_String text;
        exporter->getErrorManager().getErrorMessages(text);
        EXPECT_NE(std::string(text.buffer() ? text.buffer() : "").find("search's end"),
                  std::string::npos);
        EXPECT_TRUE(exporter->getBindings().empty());
    }
}

// A node exporting by its tracks' names looks each track up in every
// network of its export prefix: 11000 tracks over "/obj /obj/*" (1001
// networks) made 11 million lookups at every cook. A pass stops at a bound
// of lookups with a warning, and the tracks past it are not exported; a
// prefix of one network exports every track as before.
TEST_F(CHOP_ExportTest, NameLookupsPastTheBoundAreLeftOutWithAWarning)
{
    buildObjectsAndExporter(1000, "x[0-9999]:tx g[0-999]:tx");
    if (HasFatalFailure())
        return;
    auto *c = dynamic_cast<CHOP_Node *>(source);
    ASSERT_NE(c, nullptr);
    c->setFloat("value0", 2.0f, 0, 0);
    struct Case {
        const char *prefix;
        UT_ErrorSeverity severity;
        float g7;
    } cases[] = {
        {"/obj /obj/*", UT_SEVERITY_WARNING, 0.0f},
        {"/obj", UT_SEVERITY_NONE, 2.0f},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.prefix);
        c->setString(UT_String(k.prefix), "export", 0, 0);
        c->setExportFlag(0);
        c->setExportFlag(1);
        OP_Context ctx(0);
        c->forceCook();
        ASSERT_NE(c->getCookedClip(&ctx), nullptr);
        EXPECT_EQ(c->getErrorManager().getSeverity(), k.severity);
        if (k.severity == UT_SEVERITY_WARNING) {
            UT_String text;
            c->getErrorManager().getErrorMessages(text);
            EXPECT_NE(std::string(text.buffer() ? text.buffer() : "").find("not exported"),
                      std::string::npos);
            EXPECT_TRUE(OP_ExportTable::get().lastPassCut());
        }
        EXPECT_FLOAT_EQ(objects->findChild("g7")->evalFloat("t", 0, 0), k.g7);
    }
}

// A name that reaches a node but none of its parameters compared every
// component of the node: 1000 such names over "/obj" written 4000 times
// were 4 million lookups, under the bound, and 160 million comparisons,
// a second a cook. The pass now shares one bound of steps (networks,
// nodes, components), and a name no component has costs one step (the
// parameter list's own lookup): 200 of them over 1000 networks, 5.4
// million steps when every component was compared, leave room for the
// track after them. A name found at once over many networks still
// exports. And a prefix of 5000 words each matching 1000 objects made a
// list of 5 million networks every cook: the matching takes its steps
// from the same bound, so the list stays within it.
TEST_F(CHOP_ExportTest, NameLookupsShareOneBoundOfSteps)
{
    buildObjectsAndExporter(1000, "g0:tx");
    if (HasFatalFailure())
        return;
    auto *c = dynamic_cast<CHOP_Node *>(source);
    ASSERT_NE(c, nullptr);
    c->setFloat("value0", 2.0f, 0, 0);
    struct Case {
        int networks;
        const char *names;
        UT_ErrorSeverity severity;
        float tx;
    } cases[] = {
        {4000, "g0:nosuch[0-999]", UT_SEVERITY_WARNING, 0.0f},
        {4000, "g0:tx", UT_SEVERITY_NONE, 2.0f},
        {1000, "g0:nosuch[0-199] g0:tx", UT_SEVERITY_NONE, 2.0f},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.networks) + " " + k.names);
        std::string repeated;
        for (int i = 0; i < k.networks; i++)
            repeated += "/obj ";
        c->setString(UT_String(repeated.c_str()), "export", 0, 0);
        c->setString(UT_String(k.names), "name0", 0, 0);
        c->setExportFlag(0);
        c->setExportFlag(1);
        OP_Context ctx(0);
        c->forceCook();
        ASSERT_NE(c->getCookedClip(&ctx), nullptr);
        EXPECT_EQ(c->getErrorManager().getSeverity(), k.severity);
        EXPECT_EQ(OP_ExportTable::get().lastPassCut(), k.severity == UT_SEVERITY_WARNING);
        EXPECT_FLOAT_EQ(objects->findChild("g0")->evalFloat("t", 0, 0), k.tx);
    }

    std::string wide;
    for (int i = 0; i < 5000; i++)
        wide += "/obj/* ";
    OP_ExportPattern pattern(source);
    pattern.setPattern(wide.c_str());
    size_t steps = OP_ExportTable::MAX_LOOKUP_STEPS;
    const std::vector<OP_Node *> &networks = pattern.resolveKept(steps);
    EXPECT_EQ(steps, 0u);
    EXPECT_GT(networks.size(), 1000u);
    EXPECT_LE(networks.size(), size_t(OP_ExportTable::MAX_LOOKUP_STEPS));
}
