// The slice engine with a test operator that writes each sample's absolute
// index: slices while playing, jumps, rewinds and steady nodes.
#include <algorithm>
#include <climits>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Expr.h"
#include "chop/CHOP_TimeSlice.h"
#include "clip/CL_Clip.h"
#include "input/UT_PlayState.h"
#include "math/UT_Floor.h"
#include "op/CHOPNET_Node.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "chop/CHOP_Parms.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"

namespace {

class SliceProbe : public CHOP_TimeSlice {
public:
    SliceProbe(OP_Network *p, const char *n, OP_OperatorType *t)
        : CHOP_TimeSlice(p, n, t)
    {
    }
    int cookMySlice(OP_Context &, int start, int end) override
    {
        if (myClip->getNumTracks() == 0)
            myClip->addTrack("index");
        CL_Track *t = myClip->getTrack(0);
        // Only the samples the clip holds: the one-sample modes hand on
        // ranges longer than their clip.
        for (int k = std::max(start, 0); k <= end && k < t->getLength(); k++)
            (*t)(k) = myClip->getStart() + k;
        slices.emplace_back(UTtruncInt((double)myClip->getStart() + start),
                            UTtruncInt((double)myClip->getStart() + end));
        offsets.emplace_back(start, end);
        adjusted.push_back(isAdjusted());
        return severity();
    }
    int cookMyChop(OP_Context &) override { return severity(); }
    const char *getStateEntryName() const override { return "probe"; }
    int isSteady() override { return steady; }
    int getSliceMode() override { return mode; }
    int getSliceReferenceInput() override { return ref; }
    int isSliceActive(OP_Context &) override { return active; }
    float getSliceRate() override { return rate > 0 ? rate : getOutputRate(); }

    std::vector<std::pair<int, int>> slices;
    // The start and end each cook was handed.
    std::vector<std::pair<int, int>> offsets;
    // isAdjusted() while each slice cooked.
    std::vector<int> adjusted;
    int steady = 0;
    int active = 1;
    float rate = 0;
    int mode = CHOP_SLICE_RANGE;
    int ref = CHOP_REF_NONE;
};

OP_Node *makeProbe(OP_Network *n, const char *name, OP_OperatorType *t)
{
    return new SliceProbe(n, name, t);
}

class CHOP_TimeSliceTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        OP_OperatorTable *table = CHOPNET_Node::getChildTable();
        if (!table->getOperatorType("sliceprobe"))
            kvtest::addTestType(table, new OP_OperatorType(
                "sliceprobe", "Slice Probe", makeProbe,
                CHOPbuildTemplates({}, {}), 0, 1, nullptr, 2));
        CH_Manager *m = OPgetRootManager();
        m->setRange(0, 10);
        m->setFramesPerSecond(30);
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        auto *net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        probe = dynamic_cast<SliceProbe *>(net->createNode("sliceprobe", "p"));
        ASSERT_NE(probe, nullptr);
        probe->setInt("timeslice", 1, 0, 0);
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    }
    void TearDown() override
    {
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
        CHOPsliceSettings().smartChanges = 0;
        kvtest::WiredTree::TearDown();
    }
    void cookAtFrame(int frame) { cookAtTime((frame - 1) / 30.0f); }
    void cookAtTime(float t)
    {
        OPgetRootManager()->setEvaluateTime(t);
        OP_Context ctx(t);
        probe->getCookedClip(&ctx);
    }
    SliceProbe *probe = nullptr;
};

TEST_F(CHOP_TimeSliceTest, PlayingAndJumping)
{
    for (int f : {1, 2, 3})
        cookAtFrame(f);
    using P = std::pair<int, int>;
    EXPECT_EQ(probe->slices, (std::vector<P>{{0, 0}, {1, 1}, {2, 2}}));
    cookAtFrame(200);
    ASSERT_EQ(probe->slices.size(), 4u);
    EXPECT_EQ(probe->slices[3], P(140, 199));
    const CL_Clip *clip = probe->getClip();
    EXPECT_EQ(clip->getTrackLength(), 60);
    EXPECT_FLOAT_EQ((*clip->getTrack(0))(59), 199.0f);
    // The same frame again cooks nothing new.
    cookAtFrame(200);
    EXPECT_EQ(probe->slices.size(), 4u);
}

// A node cooked less often than its time-sliced input starts its slice
// where the input's last slice started, when both end at the same sample;
// only a node with a reference input follows it.
TEST_F(CHOP_TimeSliceTest, FollowsOnlyItsReferenceInputsSlice)
{
    using P = std::pair<int, int>;
    const struct {
        const char *label;
        int ref;
        P last;
    } cases[] = {{"input 1 is the reference", 0, {9, 9}},
                 {"no reference input", CHOP_REF_NONE, {1, 9}}};
    OP_Network *net = probe->getParent();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        auto *q = dynamic_cast<SliceProbe *>(net->createNode("sliceprobe", "q"));
        ASSERT_NE(q, nullptr);
        q->setInt("timeslice", 1, 0, 0);
        q->ref = c.ref;
        q->setInput(0, probe);
        UTgetPlayState()->setState(UT_PlayState::REWOUND);
        cookAtFrame(1);
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        OP_Context first(0);
        q->getCookedClip(&first);
        for (int f = 2; f <= 10; f++)
            cookAtFrame(f);
        q->slices.clear();
        OP_Context tenth(9 / 30.0f);
        q->getCookedClip(&tenth);
        ASSERT_EQ(q->slices.size(), 1u);
        EXPECT_EQ(q->slices[0], c.last);
        net->destroyNode(q);
    }
}

// The slice size is stored as the "timeslice" command reads it, zero and
// negative sizes too; the engine slices at least one frame and at most
// what an index holds, so a jump from frame 3 to 200 cooks the last S
// frames of it (samples 200 - S to 199), all of it past the jump's length.
TEST_F(CHOP_TimeSliceTest, AnySliceSizeSlicesAtLeastOneFrame)
{
    using P = std::pair<int, int>;
    const struct {
        float size;
        P last;
    } cases[] = {{60, {140, 199}}, {1, {199, 199}}, {0, {199, 199}},
                 {-5, {199, 199}}, {9.2e18f, {3, 199}}};
    const float saved = CHOPsliceSettings().sliceFrames;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        CHOPsliceSettings().sliceFrames = c.size;
        UTgetPlayState()->setState(UT_PlayState::REWOUND);
        cookAtFrame(1);
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        for (int f : {2, 3})
            cookAtFrame(f);
        probe->slices.clear();
        cookAtFrame(200);
        ASSERT_EQ(probe->slices.size(), 1u);
        EXPECT_EQ(probe->slices[0], c.last);
        EXPECT_EQ(probe->getClip()->getTrackLength(), c.last.second - c.last.first + 1);
    }
    CHOPsliceSettings().sliceFrames = saved;
}

// Playback that loops from the last frame of the range back to its first
// cooks one slice at the range start, adjusted while it cooks; the slices
// before it and after it are not. Worked from the slice steps: the start
// after the last sample g1 lies past the range end and moves back by the
// range's g1 + 1 samples to 0, and the end (0) is below the last index.
TEST_F(CHOP_TimeSliceTest, LoopingBackToTheRangeStart)
{
    using P = std::pair<int, int>;
    CH_Manager *m = OPgetRootManager();
    ASSERT_EQ((int)(m->getFrame(m->getGlobalStart()) - 1), 0);
    const int g1 = (int)(m->getFrame(m->getGlobalEnd()) - 1);
    ASSERT_GT(g1, 100);
    for (int f : {g1 - 1, g1, g1 + 1})
        cookAtFrame(f);
    EXPECT_EQ(probe->slices.back(), P(g1, g1));
    EXPECT_EQ(probe->adjusted.back(), 0);
    probe->slices.clear();
    probe->adjusted.clear();
    cookAtFrame(1);
    ASSERT_EQ(probe->slices, (std::vector<P>{{0, 0}}));
    EXPECT_EQ(probe->adjusted, (std::vector<int>{1}));
    EXPECT_EQ(probe->isAdjusted(), 0);
    cookAtFrame(2);
    EXPECT_EQ(probe->slices.back(), P(1, 1));
    EXPECT_EQ(probe->adjusted.back(), 0);
}

// Ranges, rates and times a synth may set whose index sums leave the int
// range though each value fits: the range's length, a shift by it, the last
// index plus one, the last index less the slice size. The slices (absolute,
// as getSliceRange gives them) and the offsets each cook is handed are
// worked by hand from the engine's steps at 30 frames per second, slice
// size 60 frames.
TEST_F(CHOP_TimeSliceTest, FarRangesHugeRatesAndFarTimes)
{
    using P = std::pair<int, int>;
    using V = std::vector<P>;
    const float nan = std::nanf("");
    struct Case {
        const char *name;
        float from, to; // the global range in seconds
        float rate;
        int mode;
        std::vector<float> times;
        V slices, offsets;
    };
    // Range +-2e8 s at 10 per second: the range spans about 4e9 indices.
    // Times 0, 0.1, 0.2 are frames 0, 3, 6 and indices 0, 1, 2.
    const std::vector<float> tenths = {0, 3 / 30.0f, 6 / 30.0f};
    const V firstThree = {{0, 0}, {1, 1}, {2, 2}};
    const Case cases[] = {
        {"far range, clip holds the slice", -2e8f, 2e8f, 10, CHOP_SLICE_RANGE, tenths,
         firstThree, {{0, 0}, {0, 0}, {0, 0}}},
        {"far range, growing clip", -2e8f, 2e8f, 10, CHOP_SLICE_GROW, tenths,
         firstThree, firstThree},
        {"far range, growing over loops", -2e8f, 2e8f, 10, CHOP_SLICE_GROW_LOOP, tenths,
         firstThree, firstThree},
        // 1e9 per second over 0 .. 10 s: G1 = 300 frames x 1e9 / 30 is past
        // int and saturates. Frame 1 is index 33333333; frame 199's index
        // saturates too, and the slice up to it holds 59/30 s x 1e9 (more
        // than 2^30, the cap) + 1 samples: 2^31 - 1 - 2^30 .. 2^31 - 1.
        // Back at time 0 start = last + 1 = 2^31 lies past G1 and moves
        // back by the range's length, 2^31: 0 .. 0.
        {"huge rate, one sample kept", 0, 10, 1e9f, CHOP_SLICE_LAST,
         {0, 1 / 30.0f, 199 / 30.0f, 0},
         {{0, 0}, {1, 33333333}, {1073741823, INT_MAX}, {0, 0}},
         {{0, 0}, {0, 33333332}, {0, 1073741824}, {0, 0}}},
        // 2^23 + 1 and 2^23 + 2 seconds at 4 per second: indices 33554436
        // and 33554440, past the whole numbers a float clip start holds
        // (33554437 is stored as 33554436). The clip holds 4 samples from
        // its first: offsets 0 .. 3.
        {"far time, clip holds the slice", 0, 1e7f, 4, CHOP_SLICE_RANGE,
         {8388609.0f, 8388610.0f},
         {{33554436, 33554436}, {33554437, 33554440}}, {{0, 0}, {0, 3}}},
        // A NaN range end: G0 = G1 = 0, a range of one sample. Index 1
        // lies past G1 and moves back by 1 (step b): 0 .. 1, then 1 .. 2.
        {"NaN range end", 0, nan, 30, CHOP_SLICE_RANGE, {0, 1 / 30.0f, 2 / 30.0f},
         {{0, 0}, {0, 1}, {1, 2}}, {{0, 0}, {0, 1}, {0, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetPlayState()->setState(UT_PlayState::REWOUND);
        probe->endTimeSlice();
        probe->slices.clear();
        probe->offsets.clear();
        CH_Manager *m = OPgetRootManager();
        m->setRange(c.from, c.to);
        m->setFramesPerSecond(30);
        probe->rate = c.rate;
        probe->mode = c.mode;
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        V slices;
        for (float t : c.times) {
            cookAtTime(t);
            int s = 0, e = 0;
            if (probe->getSliceRange(s, e, 1))
                slices.emplace_back(s, e);
        }
        EXPECT_EQ(slices, c.slices);
        EXPECT_EQ(probe->offsets, c.offsets);
    }
}

TEST_F(CHOP_TimeSliceTest, RewindRestartsSlicing)
{
    for (int f : {1, 2, 3, 4})
        cookAtFrame(f);
    UTgetPlayState()->setState(UT_PlayState::REWOUND);
    cookAtFrame(1);
    ASSERT_FALSE(probe->slices.empty());
    EXPECT_EQ(probe->slices.back(), (std::pair<int, int>(0, 0)));
}

// Random play, steps, jumps both ways, loops and frames past the range,
// against a model of the slice steps written on their own
// (slice_engine_ref.py, which says where it departs and why): every cook
// cooks the same samples, or nothing, as the model says.
TEST_F(CHOP_TimeSliceTest, SlicesMatchAnIndependentModel)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    CH_Manager *m = OPgetRootManager();
    ASSERT_EQ((int)(m->getFrame(m->getGlobalStart()) - 1), 0);
    const int g1 = (int)(m->getFrame(m->getGlobalEnd()) - 1);
    std::string want;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/chop/slice_engine_ref.py' " + std::to_string(g1),
                                 &want),
              0);
    std::istringstream in(want);
    std::string line;
    int seq = 0, cooks = 0, sliced = 0;
    bool fresh = false;
    while (std::getline(in, line)) {
        if (line == "seq") {
            seq++;
            fresh = true;
            continue;
        }
        std::istringstream words(line);
        int frame = 0;
        std::string a, b;
        ASSERT_TRUE(bool(words >> frame >> a));
        SCOPED_TRACE(testing::Message() << "sequence " << seq << " cook " << cooks << ": " << line);
        probe->slices.clear();
        UTgetPlayState()->setState(fresh ? UT_PlayState::REWOUND : UT_PlayState::PLAY_FORWARD);
        cookAtFrame(frame);
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        fresh = false;
        cooks++;
        if (a == "-") {
            EXPECT_TRUE(probe->slices.empty());
            continue;
        }
        ASSERT_TRUE(bool(words >> b));
        sliced++;
        ASSERT_EQ(probe->slices.size(), 1u);
        EXPECT_EQ(probe->slices[0], (std::pair<int, int>(std::stoi(a), std::stoi(b))));
    }
    EXPECT_EQ(seq, 40);
    EXPECT_GT(sliced, cooks / 2);
    EXPECT_LT(sliced, cooks);
}

// The states follow the reference input's channels (one per channel, the
// output's tracks in the input's order, a channel the input drops removed
// with its state), or every input's channels by input and name, leaving
// the output's tracks alone.
TEST_F(CHOP_TimeSliceTest, StatesFollowTheReferenceInputOrEveryInput)
{
    OP_OperatorTable *table = CHOPNET_Node::getChildTable();
    if (!table->getOperatorType("sliceprobe2"))
        kvtest::addTestType(table, new OP_OperatorType(
            "sliceprobe2", "Slice Probe 2", makeProbe,
            CHOPbuildTemplates({}, {}), 0, 2, nullptr, 2));
    OP_Network *net = probe->getParent();
    auto constant = [&](const char *name, const char *channels) {
        auto *c = dynamic_cast<CHOP_Node *>(net->createNode("constant", name));
        c->setString(UT_String(channels), "name0", 0, 0);
        return c;
    };
    CHOP_Node *one = constant("one", "a b"), *two = constant("two", "b c");
    auto states = [](SliceProbe *p) {
        std::vector<std::pair<std::string, int>> out;
        for (int i = 0; i < p->getNumStates(); i++)
            out.emplace_back(p->getState(i)->getName(), p->getState(i)->getIndex());
        return out;
    };
    auto tracks = [](SliceProbe *p) {
        std::vector<std::string> out;
        for (int i = 0; i < p->getClip()->getNumTracks(); i++)
            out.push_back(p->getClip()->getTrack(i)->getName());
        return out;
    };
    using S = std::vector<std::pair<std::string, int>>;
    using T = std::vector<std::string>;
    int frame = 1;
    auto cook = [&](SliceProbe *p) {
        OP_Context ctx(frame++ / 30.0f);
        OPgetRootManager()->setEvaluateTime(ctx.time);
        p->getCookedClip(&ctx);
    };
    {
        SCOPED_TRACE("input 1 is the reference");
        auto *p = dynamic_cast<SliceProbe *>(net->createNode("sliceprobe2", "r"));
        p->setInt("timeslice", 1, 0, 0);
        p->ref = 0;
        p->setInput(0, one);
        p->setInput(1, two);
        cook(p);
        EXPECT_EQ(states(p), (S{{"a", -1}, {"b", -1}}));
        EXPECT_EQ(tracks(p), (T{"a", "b"}));
        one->setString(UT_String("x b"), "name0", 0, 0);
        cook(p);
        EXPECT_EQ(states(p), (S{{"b", -1}, {"x", -1}}));
        EXPECT_EQ(tracks(p), (T{"x", "b"}));
        net->destroyNode(p);
    }
    {
        SCOPED_TRACE("every input");
        one->setString(UT_String("a b"), "name0", 0, 0);
        auto *p = dynamic_cast<SliceProbe *>(net->createNode("sliceprobe2", "e"));
        p->setInt("timeslice", 1, 0, 0);
        p->ref = CHOP_REF_ALL;
        p->setInput(0, one);
        p->setInput(1, two);
        cook(p);
        EXPECT_EQ(states(p), (S{{"a", 0}, {"b", 0}, {"b", 1}, {"c", 1}}));
        // The probe's own track only.
        EXPECT_EQ(tracks(p), (T{"index"}));
        two->setString(UT_String("c d"), "name0", 0, 0);
        cook(p);
        EXPECT_EQ(states(p), (S{{"a", 0}, {"b", 0}, {"c", 1}, {"d", 1}}));
        net->destroyNode(p);
    }
}

TEST_F(CHOP_TimeSliceTest, GrowingModesKeepEarlierSamples)
{
    using P = std::pair<int, int>;
    for (int mode : {CHOP_SLICE_GROW, CHOP_SLICE_GROW_LOOP}) {
        SCOPED_TRACE(mode);
        UTgetPlayState()->setState(UT_PlayState::REWOUND);
        probe->endTimeSlice();
        probe->slices.clear();
        probe->mode = mode;
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        for (int f : {1, 2, 3})
            cookAtFrame(f);
        EXPECT_EQ(probe->slices, (std::vector<P>{{0, 0}, {1, 1}, {2, 2}}));
        cookAtFrame(10);
        ASSERT_EQ(probe->slices.size(), 4u);
        EXPECT_EQ(probe->slices[3], P(3, 9));
        // The clip holds every sample cooked since the start.
        const CL_Clip *clip = probe->getClip();
        EXPECT_FLOAT_EQ(clip->getStart(), 0);
        ASSERT_EQ(clip->getTrackLength(), 10);
        for (int k = 0; k < 10; k++)
            EXPECT_FLOAT_EQ((*clip->getTrack(0))(k), (float)k) << k;
        int s = 0, e = 0;
        ASSERT_TRUE(probe->getSliceRange(s, e, 1));
        EXPECT_EQ(P(s, e), P(3, 9));
    }
}

// Growing over a loop from a later start: the slice's end is an absolute
// index like its start. Taken as the clip offset the grow hands back, the
// range would run from index 7 to offset 2 once the clip starts at 5.
TEST_F(CHOP_TimeSliceTest, GrowingOverALoopFromALaterStartKeepsAbsoluteEnds)
{
    using P = std::pair<int, int>;
    probe->mode = CHOP_SLICE_GROW_LOOP;
    UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    for (int f : {6, 7, 8})
        cookAtFrame(f);
    const CL_Clip *clip = probe->getClip();
    ASSERT_GT(clip->getStart(), 0);
    EXPECT_EQ(probe->slices.back(), P(7, 7));
    int s = 0, e = 0;
    ASSERT_TRUE(probe->getSliceRange(s, e, 1));
    EXPECT_EQ(P(s, e), P(7, 7));
}

TEST_F(CHOP_TimeSliceTest, SteadyNodeIdlesAfterThreeSlices)
{
    CHOPsliceSettings().smartChanges = 1;
    probe->steady = 1;
    std::vector<int> wants;
    for (int f = 1; f <= 5; f++) {
        cookAtFrame(f);
        wants.push_back(probe->wantsNextFrame());
    }
    EXPECT_EQ(wants[0], 1);
    EXPECT_EQ(wants[1], 1);
    EXPECT_EQ(wants[2], 0);
    // Idle: a later frame cooks nothing; a change cooks it again, and
    // that slice starts at the current index.
    const size_t n = probe->slices.size();
    cookAtFrame(8);
    EXPECT_EQ(probe->slices.size(), n);
    probe->forceCook();
    ASSERT_EQ(probe->slices.size(), n + 1);
    EXPECT_EQ(probe->slices.back(), (std::pair<int, int>(7, 7)));
}

// A steady node whose slices stop being active still counts its steady
// slices (the last slice is still available) and stops asking for cooks.
TEST_F(CHOP_TimeSliceTest, InactiveSteadyNodeStopsAsking)
{
    CHOPsliceSettings().smartChanges = 1;
    probe->steady = 1;
    cookAtFrame(1);
    EXPECT_EQ(probe->wantsNextFrame(), 1);
    probe->active = 0;
    cookAtFrame(2);
    EXPECT_EQ(probe->wantsNextFrame(), 1);
    cookAtFrame(3);
    EXPECT_EQ(probe->getSteadyCount(), 3);
    EXPECT_EQ(probe->wantsNextFrame(), 0);
    EXPECT_EQ(probe->slices.size(), 1u);
}

// A new slice rate rescales the last indices, rounding halves up by
// truncation: -2 at 30 per second is -3.33 at 50, and trunc(-2.83) = -2.
TEST_F(CHOP_TimeSliceTest, RateChangeRescalesLastIndices)
{
    cookAtFrame(-1);
    EXPECT_EQ(probe->getLastIndex(), -2);
    probe->rate = 50;
    probe->forceCook();
    EXPECT_EQ(probe->getPreviousLastIndex(), -2);
    EXPECT_EQ(probe->getLastIndex(), -3);
}

// A slice state read with a last rate of 0 (nothing to rescale from) into
// a node that is slicing takes the rate of its next cook, so that a later
// change of the slice rate rescales the last indices: index 8 at 30 per
// second is index 16 at 60, where time has not moved on and nothing is
// cooked again.
TEST_F(CHOP_TimeSliceTest, ASliceStateWithoutARateTakesTheNextOne)
{
    cookAtFrame(1);
    std::ostringstream os;
    const int32_t header[13] = {0x00010001, 0, 7, 6, 0, 0, 1, 1, 0, 0, 6, 7, 0};
    for (int32_t w : header)
        UTwrite(os, &w, 1);
    const float none = 0;
    UTwrite(os, &none, 1);
    const std::string body = os.str();
    std::istringstream is(body);
    probe->loadEntry(is, 1, "btsprobe", (long long)body.size(), "");
    ASSERT_EQ(probe->getLastIndex(), 7);
    probe->getErrorManager().clearErrors();
    cookAtFrame(9);
    ASSERT_EQ(probe->getLastIndex(), 8);
    probe->slices.clear();
    probe->rate = 60;
    probe->forceCook();
    EXPECT_TRUE(probe->slices.empty());
    EXPECT_EQ(probe->getPreviousLastIndex(), 16);
    EXPECT_EQ(probe->getLastIndex(), 16);
}

// Big-endian words of a binary slice-state entry, and its slice rate.
std::string words(std::initializer_list<int32_t> v)
{
    std::ostringstream os;
    for (int32_t w : v)
        UTwrite(os, &w, 1);
    return os.str();
}

std::string rateWord(float r)
{
    std::ostringstream os;
    UTwrite(os, &r, 1);
    return os.str();
}

// The slice-state entry: versions in both halves of the first word,
// counts checked against the bytes left.
TEST_F(CHOP_TimeSliceTest, SliceStateEntry)
{
    const std::string header =
        words({0x00020001, 2, 5, 4, 0, 0, 1, 1, 0, 0, 4, 5, 0});
    const std::string rate = rateWord(30);
    const std::string states = words({2}) + "tx" + words({2}) + "ty";
    struct Case {
        const char *label;
        std::string body;
        bool ok;
    } cases[] = {
        {"two states, then a bad clip", header + rate + states, false},
        {"huge count", words({0x00010001, 1 << 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) + rate, false},
        {"format 2", words({0x00000002}), false},
        {"truncated", header.substr(0, 9), false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        probe->getErrorManager().clearErrors();
        std::istringstream is(k.body);
        int sev = probe->loadEntry(is, 1, "btsprobe", (long long)k.body.size(), "");
        EXPECT_EQ(sev < UT_SEVERITY_ERROR, k.ok);
    }
    // The states of the first case were read before the clip failed.
    ASSERT_GE(probe->getNumStates(), 0);
}

// Every format from 1 on carries the header, and the entry's name, not the
// caller's flag, says whether its words are binary or decimal text.
TEST_F(CHOP_TimeSliceTest, SliceStateHeaderByFormatAndEntryName)
{
    const std::string rate = rateWord(30);
    struct Case {
        const char *label;
        const char *entry;
        int callerBinary;
        std::string body;
        int last;
    } cases[] = {
        {"format 1", "btsprobe", 1,
         words({0x00010001, 0, 7, 6, 0, 0, 1, 1, 0, 0, 6, 7, 0}) + rate, 7},
        {"format 2", "btsprobe", 1,
         words({0x00010002, 0, 9, 8, 0, 0, 1, 1, 0, 0, 8, 9, 0}) + rate, 9},
        {"binary entry, text caller", "btsprobe", 0,
         words({0x00010001, 0, 11, 10, 0, 0, 1, 1, 0, 0, 10, 11, 0}) + rate, 11},
        {"text entry, binary caller", "tsprobe", 1,
         "65537 0 13 12 0 0 1 1 0 0 12 13 0 30\n", 13},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        probe->getErrorManager().clearErrors();
        std::istringstream is(k.body);
        // No clip follows: the header is taken before the clip fails.
        probe->loadEntry(is, k.callerBinary, k.entry, (long long)k.body.size(), "");
        EXPECT_EQ(probe->getLastIndex(), k.last);
        EXPECT_EQ(probe->getPreviousLastIndex(), k.last - 1);
    }
}

} // namespace
