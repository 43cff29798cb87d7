// The Fetch operator: parameter values and animation channels of objects
// by path and pattern (with caret exclusions), the three range kinds, name
// formats for several sources, and the tracks of other channel operators.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ch/CH_Channel.h"
#include "ch/CH_Manager.h"
#include "ch/CH_Segment.h"
#include "chop/CHOP_Node.h"
#include "chop/CHOP_Paths.h"
#include "clip/CL_Clip.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"
#include "util/UT_ErrorSeverity.h"
#include "tests/support/KvWiredTree.h"

namespace {

class CHOP_FetchTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        OP_Network *objects = director->getManager(OP_MANAGER_OBJECTS);
        geo1 = objects->createNode("geo", "geo1");
        geo2 = objects->createNode("geo", "geo2");
        ASSERT_NE(geo1, nullptr);
        ASSERT_NE(geo2, nullptr);
        geo1->setFloat("t", 1, 0, 0);
        geo1->setFloat("t", 2, 1, 0);
        geo1->setFloat("t", 3, 2, 0);
        geo2->setFloat("t", 5, 0, 0);
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        fetch = dynamic_cast<CHOP_Node *>(net->createNode("fetch", "fetch1"));
        ASSERT_NE(fetch, nullptr);
        fetch->setString(UT_String("geo1"), "net", 0, 0);
    }
    CL_Clip *cook(float t = 0)
    {
        OPgetRootManager()->setEvaluateTime(t);
        OP_Context ctx(t);
        return fetch->getCookedClip(&ctx);
    }
    std::vector<std::string> names(const CL_Clip *clip)
    {
        std::vector<std::string> out;
        for (int i = 0; clip && i < clip->getNumTracks(); i++)
            out.push_back(clip->getTrack(i)->getName());
        return out;
    }
    void run(const char *line)
    {
        std::ostringstream out, err;
        director->getCommandManager()->execute(line, 0, &out, &err, 1);
        EXPECT_EQ(err.str(), "") << line;
    }
    OP_Node *geo1 = nullptr, *geo2 = nullptr;
    OP_Network *net = nullptr;
    CHOP_Node *fetch = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(CHOP_FetchTest, PatternsAndExclusions)
{
    struct Case {
        const char *path;
        Names want;
    } cases[] = {
        {"t?", {"tx", "ty", "tz"}},
        {"ty ^t?", {}},
        {"^tx tx", {"tx"}},
        {"t? ^ty", {"tx", "tz"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.path);
        fetch->setString(UT_String(k.path), "path", 0, 0);
        CL_Clip *clip = cook();
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(names(clip), k.want);
    }
    fetch->setString(UT_String("t?"), "path", 0, 0);
    CL_Clip *clip = cook();
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getNumTracks(), 3);
    EXPECT_EQ(clip->getTrackLength(), 1);
    EXPECT_FLOAT_EQ((*clip->getTrack(1))(0), 2);
    EXPECT_FLOAT_EQ((*clip->getTrack(2))(0), 3);
    // The one parameter matched (t) is a reference of the fetch.
    EXPECT_EQ(fetch->getActiveRefCount(), 1);

    // Nothing matched: a warning naming the Channels text, no tracks.
    fetch->setString(UT_String("nosuch"), "path", 0, 0);
    clip = cook();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getNumTracks(), 0);
    UT_String text;
    fetch->getErrorManager().getErrorMessages(text);
    EXPECT_NE(std::string(text.buffer() ? text.buffer() : "").find("nosuch"),
              std::string::npos);
}

TEST_F(CHOP_FetchTest, RangesAndAnimation)
{
    fetch->setString(UT_String("tx"), "path", 0, 0);
    // Use Start/End with Start above End behaves as the two swapped.
    fetch->setInt("range", 2, 0, 0);
    fetch->setFloat("start", 2, 0, 0);
    fetch->setFloat("end", 1, 0, 0);
    fetch->setInt("sample", 0, 0, 0);
    fetch->setFloat("rate", 10, 0, 0);
    CL_Clip *clip = cook();
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ(clip->getStart(), 9);
    EXPECT_EQ(clip->getTrackLength(), 12);

    // Use Current Frame: one sample at the current time's index.
    fetch->setInt("range", 1, 0, 0);
    clip = cook(1.5f);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getTrackLength(), 1);
    EXPECT_FLOAT_EQ(clip->getStart(), 15);
    // Nothing changed but the time: the node depends on time and cooks anew.
    clip = cook(2.0f);
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ(clip->getStart(), 20);

    // An animated tx is sampled from its channel, from its start.
    run("chadd /obj/geo1 tx");
    run("chkey -t 0 -v 0 /obj/geo1/tx");
    run("chkey -t 1 -v 10 /obj/geo1/tx");
    fetch->setInt("range", 0, 0, 0);
    clip = cook();
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(names(clip), Names{"tx"});
    EXPECT_FLOAT_EQ(clip->getStart(), 0);
    ASSERT_GE(clip->getTrackLength(), 11);
    const CL_Track *t = clip->getTrack(0);
    EXPECT_NEAR((*t)(0), 0, 1e-3);
    EXPECT_NEAR((*t)(10), 10, 1e-3);
}

TEST_F(CHOP_FetchTest, SeveralSourcesAndChannelOperatorData)
{
    fetch->setString(UT_String("geo*"), "net", 0, 0);
    fetch->setString(UT_String("tx"), "path", 0, 0);
    CL_Clip *clip = cook();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(names(clip), (Names{"geo1:tx", "geo2:tx"}));
    fetch->setInt("nameformat", 2, 0, 0);
    clip = cook();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(names(clip), (Names{"obj:geo1:tx", "obj:geo2:tx"}));

    auto *wave = dynamic_cast<CHOP_Node *>(net->createNode("wave", "wave1"));
    ASSERT_NE(wave, nullptr);
    wave->setFloat("end", 1, 0, 0);
    fetch->setString(UT_String("ch"), "editor", 0, 0);
    fetch->setString(UT_String("ch1"), "net", 0, 0);
    fetch->setString(UT_String("wave1"), "node", 0, 0);
    fetch->setString(UT_String("chan1"), "path", 0, 0);
    fetch->setInt("nameformat", 0, 0, 0);
    fetch->setInt("data", 1, 0, 0);
    fetch->setInt("sample", 1, 0, 0);
    clip = cook();
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(names(clip), Names{"chan1"});
    EXPECT_FLOAT_EQ(clip->getRate(), 60);
    EXPECT_EQ(clip->getTrackLength(), 60);
    EXPECT_NEAR((*clip->getTrack(0))(15), 1.0, 1e-5);
    // A change of the source recooks the fetch.
    wave->setFloat("amp", 2, 0, 0);
    clip = cook();
    ASSERT_NE(clip, nullptr);
    EXPECT_NEAR((*clip->getTrack(0))(15), 2.0, 1e-5);
}

TEST_F(CHOP_FetchTest, SampledSegmentsOfferTheirRates)
{
    // tx and ty keyed over one second; their segments then hold 31 and 11
    // samples: 30 and 10 samples per second.
    run("chadd /obj/geo1 tx ty");
    for (const char *c : {"tx", "ty"}) {
        run((std::string("chkey -t 0 -v 0 /obj/geo1/") + c).c_str());
        run((std::string("chkey -t 1 -v 10 /obj/geo1/") + c).c_str());
    }
    const struct {
        const char *name;
        int samples;
    } raw[] = {{"tx", 31}, {"ty", 11}};
    for (const auto &r : raw) {
        UT_PtrArray found;
        geo1->findChannels(r.name, found, geo1);
        ASSERT_EQ(found.count(), 1u) << r.name;
        CH_Channel *ch = static_cast<CH_Channel *>(found[0]);
        ASSERT_GE(ch->getNSegments(), 1u);
        ch->getSegment(0)->makeRaw(r.samples);
        ASSERT_TRUE(ch->getSegment(0)->isRaw());
    }
    fetch->setString(UT_String("t?"), "path", 0, 0);
    fetch->setFloat("rate", 24, 0, 0);
    const struct {
        int sample;
        float rate;
    } cases[] = {{0, 24}, {1, 30}, {2, 10}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sample);
        fetch->setInt("sample", c.sample, 0, 0);
        CL_Clip *clip = cook();
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->getNumTracks(), 3); // tz is a plain parameter value
        EXPECT_FLOAT_EQ(clip->getRate(), c.rate);
    }
}

} // namespace

TEST_F(CHOP_FetchTest, NonConstantSelection)
{
    // tx keyed from 0 to 10 over a second; ty and tz are plain values.
    run("chadd /obj/geo1 tx");
    run("chkey -t 0 -v 0 /obj/geo1/tx");
    run("chkey -t 1 -v 10 /obj/geo1/tx");
    fetch->setString(UT_String("t?"), "path", 0, 0);
    fetch->setInt("select", 2, 0, 0);
    fetch->setInt("sample", 0, 0, 0);
    fetch->setFloat("rate", 10, 0, 0);
    const struct {
        const char *what;
        int range;
        Names want;
    } cases[] = {
        // Over the animation range only the keyed channel changes.
        {"full range", 0, {"tx"}},
        // One sample never changes: every track is kept.
        {"current frame", 1, {"tx", "ty", "tz"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fetch->setInt("range", c.range, 0, 0);
        CL_Clip *clip = cook(0.5f);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(names(clip), c.want);
    }
    // A zero rate stops the cook whatever the sampling method.
    fetch->setInt("sample", 1, 0, 0);
    fetch->setFloat("rate", 0, 0, 0);
    EXPECT_EQ(cook(), nullptr);
    UT_String text;
    fetch->getErrorManager().getErrorMessages(text);
    EXPECT_NE(std::string(text.buffer() ? text.buffer() : "")
                  .find("Sample rate is zero."),
              std::string::npos);
}

// The source path from the OP, Net and Node words: "/" + OP + "/" + Net +
// "/" + Node + "/", stopping at the first empty or "none" word (any case),
// and a "*" Net takes no Node. The network and the node that exist under
// those names become name dependencies of the node that asks.
//
// An empty or "none" OP gives an empty path even where the text held an
// earlier one: Fetch keeps its source text from cook to cook, so keeping
// the old path would go on fetching from a network no word names any more.
TEST_F(CHOP_FetchTest, SourcePathFromThreeWords)
{
    OP_Network *objects = director->getManager(OP_MANAGER_OBJECTS);
    ASSERT_NE(objects, nullptr);
    ASSERT_STREQ(objects->getName().buffer(), "obj");
    struct Case {
        const char *op, *net, *node, *want;
        bool dependsOnGeo1;
    } cases[] = {
        {"obj", "geo1", "", "/obj/geo1/", true},
        {"obj", "geo1", "None", "/obj/geo1/", true},
        {"obj", "NONE", "geo1", "/obj/", false},
        {"obj", "", "geo1", "/obj/", false},
        {"obj", "*", "geo1", "/obj/*/", false},
        {"obj", "nosuch", "x", "/obj/nosuch/x/", false},
        {"none", "geo1", "x", "", false},
        {"", "geo1", "x", "", false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.op) + " " + k.net + " " + k.node);
        fetch->deleteExtraInputs();
        std::string target = "/obj/geo2/";
        CHOPbuildNodePath(target, fetch, k.op, k.net, k.node);
        EXPECT_EQ(target, k.want);
        EXPECT_EQ(fetch->hasExtraInput(geo1, OP_DEP_NAME, nullptr) != 0, k.dependsOnGeo1);
        EXPECT_FALSE(fetch->hasExtraInput(geo2, OP_DEP_NAME, nullptr));
    }
}

// Channels may expand to 2^18 words, each walking every object the source
// reaches: "q[1-262144]" over the objects (Net "*") walked them all once a
// word. The walks of one cook share one bound of steps; past it the later
// words are left out with a warning. A few words fetch as before.
TEST_F(CHOP_FetchTest, WordsShareOneBoundOfSteps)
{
    OP_Network *objects = director->getManager(OP_MANAGER_OBJECTS);
    for (int i = 0; i < 200; i++)
        ASSERT_NE(objects->createNode("geo", ("g" + std::to_string(i)).c_str()), nullptr);
    fetch->setString(UT_String("geo*"), "net", 0, 0);
    const struct {
        const char *path;
        UT_ErrorSeverity severity;
    } cases[] = {
        {"q[1-262144]", UT_SEVERITY_WARNING},
        {"tx", UT_SEVERITY_NONE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        fetch->setString(UT_String("*"), "net", 0, 0);
        fetch->setString(UT_String(c.path), "path", 0, 0);
        cook();
        EXPECT_EQ(fetch->getErrorManager().getSeverity(), c.severity);
    }
    fetch->setString(UT_String("geo*"), "net", 0, 0);
    EXPECT_EQ(names(cook()), (Names{"geo1:tx", "geo2:tx"}));
}

// The other roads of a word share the bound too: a caret word compares
// everything gathered so far ("tx" over 202 objects, then 2^18 caret words
// made 5 * 10^7 comparisons), and a word of channel operator data reaches
// every operator its node part matches and compares each of their tracks
// (2^18 words over 200 operators). Both end with the warning; a few words
// of each kind fetch as before.
TEST_F(CHOP_FetchTest, ExclusionsAndOperatorDataShareTheBound)
{
    OP_Network *objects = director->getManager(OP_MANAGER_OBJECTS);
    for (int i = 0; i < 200; i++) {
        const std::string name = "g" + std::to_string(i);
        ASSERT_NE(objects->createNode("geo", name.c_str()), nullptr);
        ASSERT_NE(net->createNode("wave", ("w" + std::to_string(i)).c_str()), nullptr);
    }
    const struct {
        const char *what;
        int data;
        const char *net, *node, *path;
        UT_ErrorSeverity severity;
        int tracks;
    } cases[] = {
        {"caret words over a large gathering", 0, "*", "", "tx ^q[1-262144]",
         UT_SEVERITY_WARNING, 0},
        {"a caret word", 0, "geo*", "", "t? ^t[yz]", UT_SEVERITY_NONE, 2},
        {"operator data of many words", 1, "ch1", "*", "q[1-262144]",
         UT_SEVERITY_WARNING, 0},
        {"operator data of one word", 1, "ch1", "w1", "chan1",
         UT_SEVERITY_NONE, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fetch->setInt("data", c.data, 0, 0);
        fetch->setString(UT_String(c.data ? "ch" : "obj"), "editor", 0, 0);
        fetch->setString(UT_String(c.net), "net", 0, 0);
        fetch->setString(UT_String(c.node), "node", 0, 0);
        fetch->setString(UT_String(c.path), "path", 0, 0);
        const CL_Clip *clip = cook();
        EXPECT_EQ(fetch->getErrorManager().getSeverity(), c.severity);
        UT_String text;
        fetch->getErrorManager().getErrorMessages(text);
        const std::string said = text.buffer() ? text.buffer() : "";
        EXPECT_EQ(c.severity == UT_SEVERITY_WARNING,
                  said.find("search's end") != std::string::npos)
            << said;
        if (c.severity == UT_SEVERITY_NONE) {
            ASSERT_NE(clip, nullptr);
            EXPECT_EQ(clip->getNumTracks(), c.tracks);
        }
    }
}
