// The node base's segment playback and recording, and the recorded data a
// saved node may carry.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ch/CH_Collection.h"
#include "ch/CH_Manager.h"
#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "clip/CL_ClipFile.h"
#include "op/OP_Context.h"
#include "op/OP_Director.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_ErrorManager.h"

namespace {

// Segment playback with one stored clip for every node and a log of what
// was recorded.
class FakeSegments : public CHOP_SegmentPlayback {
public:
    FakeSegments() : stored(2)
    {
        stored.setRate(10);
        stored.setStart(0);
        stored.addTrack("chan1");
        (*stored.getTrack(0))(0) = 0;
        (*stored.getTrack(0))(1) = 100;
    }
    int getMode() const override { return mode; }
    int hasActiveSegment() const override { return active; }
    const CL_Clip *getSegmentClip(CHOP_Node *, float) override
    {
        return active ? &stored : nullptr;
    }
    void recordValues(CHOP_Node *node, const CL_Clip &clip, float time) override
    {
        recorded.push_back({node, clip.getNumTracks(), time});
    }
    struct Entry {
        CHOP_Node *node;
        int tracks;
        float time;
    };
    int mode = NONE;
    int active = 0;
    CL_Clip stored;
    std::vector<Entry> recorded;
};

class CHOP_RecordingTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        node = dynamic_cast<CHOP_Node *>(net->createNode("constant", "c"));
        ASSERT_NE(node, nullptr);
        node->setFloat("value0", 7, 0, 0);
        CHOPsetSegmentPlayback(&segments);
    }
    void TearDown() override
    {
        CHOPsetSegmentPlayback(nullptr);
        kvtest::WiredTree::TearDown();
    }
    CL_Clip *cookAt(float t)
    {
        OPgetRootManager()->setEvaluateTime(t);
        OP_Context ctx(t);
        return node->getCookedClip(&ctx);
    }
    FakeSegments segments;
    OP_Network *net = nullptr;
    CHOP_Node *node = nullptr;
};

TEST_F(CHOP_RecordingTest, SegmentPlaybackReplacesTheCookWhileRecordModeIsOn)
{
    // Auto record mode of an ordinary operator: segments are ignored.
    segments.mode = FakeSegments::ONE_SEGMENT;
    segments.active = 1;
    CL_Clip *clip = cookAt(0.05f);
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ((*clip->getTrack(0))(0), 7);

    // Record mode On: the stored clip's value at the global time, one
    // sample at that time's index; the node follows time.
    node->setInt("recordmode", CHOP_RECORD_ON, 0, 0);
    clip = cookAt(0.05f);
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(node->isSegmentOverride());
    EXPECT_EQ(clip->getTrackLength(), 1);
    EXPECT_NEAR((*clip->getTrack(0))(0), 50, 1e-3);
    clip = cookAt(0.1f);
    ASSERT_NE(clip, nullptr);
    EXPECT_NEAR((*clip->getTrack(0))(0), 100, 1e-3);
    // Asked at 0.1 s for the frame at 0.05 s: the value at the frame's
    // global time, at that time's index of the node's clip (60 a second).
    {
        OP_Context ctx(0.1f);
        ctx.setGlobalTime(0.05f);
        clip = node->getCookedClip(&ctx);
        ASSERT_NE(clip, nullptr);
        EXPECT_NEAR((*clip->getTrack(0))(0), 50, 1e-3);
        EXPECT_NEAR(clip->getStart(), 3, 1e-4);
    }

    // No segment any more: the ordinary cook comes back.
    segments.mode = FakeSegments::NONE;
    segments.active = 0;
    node->setFloat("value0", 8, 0, 0);
    clip = cookAt(0.1f);
    ASSERT_NE(clip, nullptr);
    EXPECT_FALSE(node->isSegmentOverride());
    EXPECT_FLOAT_EQ((*clip->getTrack(0))(0), 8);

    // Recording hands every cooked clip to the segment state.
    segments.mode = FakeSegments::RECORDING;
    node->setFloat("value0", 9, 0, 0);
    clip = cookAt(0.2f);
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(segments.recorded.size(), 1u);
    EXPECT_EQ(segments.recorded[0].node, node);
    EXPECT_EQ(segments.recorded[0].tracks, 1);
}

TEST_F(CHOP_RecordingTest, RecordedDataLoadsAndFollowsTheCook)
{
    CHOPsetSegmentPlayback(nullptr);
    const std::string collection = "{ channel tx { default = 3 } } ";
    const std::string clipText =
        "{ rate = 30 tracklength = 1 tracks = 1 { name = r data = 5 } } ";
    struct Case {
        const char *label;
        std::string body;
        bool ok;
    } cases[] = {
        {"full", "2 1 0 1 0 " + collection + clipText + "2 1 0 0.5 0.25 0.02 \"t*\"", true},
        {"bad settings version", "2 1 0 1 0 " + collection + clipText + "7 1 0 0 0 0", false},
        {"truncated clip", "2 1 0 1 0 " + collection + "{ rate = 30", false},
        {"no record", "2 1 0 0 0", true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        UTgetErrorManager()->clearErrors();
        node->getErrorManager().clearErrors();
        std::istringstream is(k.body);
        const int sev = node->loadEntry(is, 0, "chop", (long long)k.body.size(), "");
        EXPECT_EQ(sev < UT_SEVERITY_ERROR, k.ok);
        if (std::string(k.label) == "full") {
            ASSERT_NE(node->getRecordedChannels(), nullptr);
            EXPECT_NE(node->getRecordedChannels()->getChannel("tx"), nullptr);
            ASSERT_NE(node->getRecordSettings(), nullptr);
            EXPECT_EQ(node->getRecordSettings()->myPattern, "t*");
            EXPECT_STREQ(node->getRecordedClip()->getTrack(0)->getName(), "r");
            // After a cook the recorded clip is a copy of the output.
            node->getErrorManager().clearErrors();
            node->forceCook();
            ASSERT_NE(node->getRecordedClip(), nullptr);
            EXPECT_STREQ(node->getRecordedClip()->getTrack(0)->getName(), "chan1");
            EXPECT_FLOAT_EQ((*node->getRecordedClip()->getTrack(0))(0), 7);
        }
    }
    EXPECT_EQ(node->getRecordedClip(), nullptr);
}

} // namespace
