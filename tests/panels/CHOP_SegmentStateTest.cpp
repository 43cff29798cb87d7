// The segment state and segment lists: recording passes (sample positions,
// ramps for sliders, copies for other nodes, the restart after a new
// segment, the last sample outside the segment), playback choice by mode, sequence
// lookup, entry names and ranges, the colour sequence (against Python's
// colorsys), and the saved list's reader in text and binary form.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "op/OP_Director.h"
#include "panels/chop/CHOP_Panel.h"
#include "panels/chop/CHOP_SegmentState.h"
#include "panels/GAD_Panel.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"

namespace {

class CHOP_SegmentStateTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        ASSERT_NE(net, nullptr);
        constant = dynamic_cast<CHOP_Node *>(net->createNode("constant", "c"));
        knob = dynamic_cast<CHOP_Node *>(net->createNode("knob", "k"));
        ASSERT_NE(constant, nullptr);
        ASSERT_NE(knob, nullptr);
    }
    void TearDown() override
    {
        CHOP_SegmentState::getInstance().setSegment(nullptr);
        list.reset();
        kvtest::WiredTree::TearDown();
    }
    // A segment of the list from in over length seconds, made current.
    CHOP_Segment *segmentAt(float in, float length)
    {
        list.reset(new CHOP_SegmentList);
        CHOP_Segment *s = list->addEntry();
        s->inTime = s->homeTime = in;
        s->length = length;
        CHOP_SegmentState::getInstance().setSegment(s);
        return s;
    }
    // A one-channel clip at 30 samples/s whose sample i holds 100 + i.
    static CL_Clip ramp(int length)
    {
        CL_Clip c(length);
        c.setRate(30);
        CL_Track *t = c.addTrack("v");
        for (int i = 0; i < length; i++)
            (*t)(i) = 100.0f + float(i);
        return c;
    }
    // A one-sample clip at 30 samples/s holding v.
    static CL_Clip single(float v)
    {
        CL_Clip c(1);
        c.setRate(30);
        (*c.addTrack("v"))(0) = v;
        return c;
    }
    static std::vector<float> samples(const CHOP_Segment &s, int first, int n)
    {
        std::vector<float> out;
        const CL_Track &t = *s.records[0]->clip->getTrack(0);
        for (int i = first; i < first + n; i++)
            out.push_back(t(i));
        return out;
    }

    OP_Network *net = nullptr;
    CHOP_Node *constant = nullptr;
    CHOP_Node *knob = nullptr;
    std::unique_ptr<CHOP_SegmentList> list;
};

} // namespace

TEST_F(CHOP_SegmentStateTest, RecordingWritesTheSampleOfTheTimeOrTheLast)
{
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    EXPECT_EQ(state.record(constant, single(1), 11.0f), 0) << "no segment";
    const struct {
        float time;
        int answer;
        int sample; // -1: nothing written
    } cases[] = {
        {11.0f, 1, 30}, // (11 - 10) x 30 + 0.5 cut to 30
        // A sample index below 0 or past the clip's end is taken as the
        // last sample (60): before the segment as after it.
        {9.0f, 1, 60},
        {20.0f, 1, 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.time);
        CHOP_Segment *s = segmentAt(10.0f, 2.0f);
        EXPECT_EQ(state.record(constant, single(7), c.time), c.answer);
        ASSERT_EQ(s->records.size(), 1u);
        const CL_Clip &clip = *s->records[0]->clip;
        ASSERT_EQ(clip.getTrackLength(), 61); // 30 x 2 + 1.5
        // Sample 0 holds the node's clip that the new record copied.
        int written = -1, count = 0;
        for (int i = 1; i < 61; i++)
            if ((*clip.getTrack(0))(i) == 7.0f)
                written = i, count++;
        EXPECT_EQ(written, c.sample);
        EXPECT_LE(count, 1);
    }
}

// The sample of a time is the integer part of (time - in time) x rate +
// 0.5, cut toward zero: a cook up to a sample and a half before the
// segment still writes its first sample; one further out lies before it
// and writes the last sample instead.
TEST_F(CHOP_SegmentStateTest, TheFirstSampleTakesCooksJustBeforeTheSegment)
{
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    const struct {
        float samplesBefore;
        int answer;
        float first; // sample 0 after the cook
        bool last;   // the cook wrote sample 60
    } cases[] = {{0.0f, 1, 8.0f, false},
                 {0.6f, 1, 8.0f, false},
                 {1.4f, 1, 8.0f, false},
                 {1.6f, 1, 7.0f, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.samplesBefore);
        CHOP_Segment *s = segmentAt(10.0f, 2.0f);
        // The record is made from the node's clip: its sample 0 holds 7.
        ASSERT_EQ(state.record(constant, single(7), 11.0f), 1);
        state.setSegment(s);
        EXPECT_EQ(state.record(constant, single(8), 10.0f - c.samplesBefore / 30.0f), c.answer);
        EXPECT_EQ(samples(*s, 0, 1), std::vector<float>{c.first});
        EXPECT_EQ(samples(*s, 60, 1) == std::vector<float>{8.0f}, c.last);
    }
}

TEST_F(CHOP_SegmentStateTest, CooksApartRampForSlidersAndCopyForOthers)
{
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    // A knob (slide-bar) ramps from the last written value to the new one;
    // any other node copies its own samples for the times in between.
    CHOP_Segment *s = segmentAt(10.0f, 2.0f);
    state.record(knob, single(0.0f), 10.0f + 10.0f / 30.0f);
    state.record(knob, single(5.0f), 10.0f + 15.0f / 30.0f);
    EXPECT_EQ(samples(*s, 10, 6),
              (std::vector<float>{0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f}));

    s = segmentAt(10.0f, 2.0f);
    const CL_Clip source = ramp(1000); // sample i at time i / 30 is 100 + i
    state.record(constant, source, 10.0f + 10.0f / 30.0f);
    state.record(constant, source, 10.0f + 15.0f / 30.0f);
    // Times 310 ... 315 of the node's own clip; the first pass writes the
    // last sample of the clip (1099).
    EXPECT_EQ(samples(*s, 10, 6), (std::vector<float>{1099.0f, 411.0f, 412.0f,
                                                      413.0f, 414.0f, 415.0f}));
}

// A node clip whose time is no number (a rate that is not one, as a
// synth's clip file can say, or an infinite rate at time 0) has no times
// for the samples in between: the record holds the clip's newest sample
// there. (An infinite or huge rate elsewhere reads the clip's held end.)
TEST_F(CHOP_SegmentStateTest, AClipTimeThatIsNoNumberHoldsTheNewestSample)
{
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    const struct {
        float rate, in, time; // the segment starts at in; the second cook at time
    } cases[] = {{std::nanf(""), 10.0f, 10.0f + 15.0f / 30.0f},
                 {INFINITY, -0.5f, 0.0f},
                 {-INFINITY, -0.5f, 0.0f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        CHOP_Segment *s = segmentAt(c.in, 2.0f);
        // Sample 10 of the segment first, then sample 15.
        state.record(constant, ramp(1000), c.in + 10.0f / 30.0f);
        CL_Clip odd = ramp(1000);
        odd.setRate(c.rate);
        EXPECT_EQ(state.record(constant, odd, c.time), 1);
        EXPECT_EQ(samples(*s, 11, 5), std::vector<float>(5, 1099.0f));
    }
}

// A node whose channels change while it records: the record takes the
// node's channels and keeps its own length (one sample per frame of the
// segment), so the samples written lie inside it. Two cooks 5 samples
// apart copy the node's own samples 6 ... 10 into both channels.
TEST_F(CHOP_SegmentStateTest, ARecordTakesTheChannelsOfTheNodeItRecords)
{
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    CHOP_Segment *s = segmentAt(0.0f, 1.0f);
    EXPECT_EQ(state.record(constant, single(1.0f), 5.0f / 30.0f), 1);
    CL_Clip two = ramp(1000); // channel v: 100 + i, channel w: 200 + i
    CL_Track *w = two.addTrack("w");
    for (int i = 0; i < 1000; i++)
        (*w)(i) = 200.0f + float(i);
    EXPECT_EQ(state.record(constant, two, 10.0f / 30.0f), 1);
    ASSERT_EQ(s->records.size(), 1u);
    const CL_Clip &c = *s->records[0]->clip;
    ASSERT_EQ(c.getNumTracks(), 2);
    EXPECT_EQ(c.getTrackLength(), 31); // 30 x 1 + 1.5
    for (int j = 0; j < 2; j++) {
        SCOPED_TRACE(j);
        std::vector<float> got, want;
        for (int i = 6; i <= 10; i++) {
            got.push_back((*c.getTrack(j))(i));
            want.push_back(100.0f * float(j + 1) + float(i));
        }
        EXPECT_EQ(got, want);
    }
}

TEST_F(CHOP_SegmentStateTest, ANewSegmentRestartsTheWritePosition)
{
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    CHOP_Segment *s = segmentAt(0.0f, 1.0f);
    state.record(knob, single(1.0f), 5.0f / 30.0f);
    state.setSegment(s);
    state.record(knob, single(9.0f), 10.0f / 30.0f);
    // No ramp from sample 5: only sample 10 is written.
    EXPECT_EQ(samples(*s, 5, 6),
              (std::vector<float>{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 9.0f}));
}

TEST_F(CHOP_SegmentStateTest, PlaybackChoosesBySegmentModeAndMargin)
{
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    segmentAt(10.0f, 2.0f);
    state.record(constant, single(3.0f), 10.5f);
    state.setMode(CHOP_SegmentState::MODE_PLAY);
    EXPECT_NE(state.getPlaybackClip(constant, 9.95f), nullptr);
    EXPECT_EQ(state.getPlaybackClip(constant, 9.8f), nullptr);
    EXPECT_EQ(state.getPlaybackClip(knob, 10.5f), nullptr) << "no record";
    const CL_Clip *c = state.getPlaybackClip(constant, 10.5f);
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->getStart(), 300.0f);
    EXPECT_EQ(state.getApplied(), 1);
    EXPECT_EQ(state.isTimeInSegment(12.01f), 1);
    EXPECT_EQ(state.isTimeInSegment(12.05f), 0);
    state.setMode(CHOP_SegmentState::MODE_OFF);
    EXPECT_EQ(state.getPlaybackClip(constant, 10.5f), nullptr);
}

// A channel operator that goes takes its records out of the registered
// list's entries; without a registered list they stay, so a node made
// again under the same path finds them.
TEST_F(CHOP_SegmentStateTest, ADeletedNodeLeavesTheRegisteredList)
{
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    for (const bool registered : {true, false}) {
        SCOPED_TRACE(registered ? "registered list" : "no list");
        CHOP_Segment *s = segmentAt(0.0f, 1.0f);
        state.setList(registered ? list.get() : nullptr);
        auto *gone = dynamic_cast<CHOP_Node *>(net->createNode("constant", "gone"));
        ASSERT_NE(gone, nullptr);
        EXPECT_EQ(state.record(gone, single(4.0f), 0.5f), 1);
        EXPECT_EQ(state.record(constant, single(5.0f), 0.5f), 1);
        ASSERT_EQ(s->records.size(), 2u);
        net->destroyNode(gone);
        ASSERT_EQ(s->records.size(), registered ? 1u : 2u);
        EXPECT_EQ(s->records.front()->path, registered ? "/ch/ch1/c" : "/ch/ch1/gone");
        state.setList(nullptr);
    }
}

TEST_F(CHOP_SegmentStateTest, ListLookupsNamesRangesAndRemovedEntries)
{
    CHOP_SegmentList l;
    CHOP_Segment *a = l.addEntry();
    CHOP_Segment *b = l.addEntry();
    a->sequence = b->sequence = 1;
    a->inTime = 0, a->length = 10;
    b->inTime = 5, b->length = 10;
    EXPECT_EQ(l.findAt(7.0f), b);
    EXPECT_EQ(l.findAt(2.0f), a);
    b->sequence = 0;
    EXPECT_EQ(l.findAt(7.0f), a);
    EXPECT_EQ(l.findAt(11.0f), nullptr);

    const struct {
        const char *in, *out;
    } names[] = {{"x9", "x10"}, {"x", "x1"}, {"seg", "seg1"},
                 {"a12b", "a13b"}};
    for (const auto &n : names)
        EXPECT_EQ(CHOP_SegmentList::nextNumberedName(n.in), n.out) << n.in;
    a->name = "x";
    b->name = "x1";
    EXPECT_EQ(l.makeUniqueName("x"), "x2");
    EXPECT_EQ(l.makeUniqueName("y"), "y");
    EXPECT_EQ(l.duplicateEntry(0), 1);
    EXPECT_EQ(l.getEntry(1)->name, "x2");
    EXPECT_EQ(l.duplicateEntry(7), 7);

    a->setRange(8.0f, 3.0f);
    EXPECT_EQ(a->inTime, 3.0f);
    EXPECT_EQ(a->homeTime, 3.0f);
    EXPECT_EQ(a->length, 5.0f);

    // An entry that goes takes itself out of the state.
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    state.setSegment(a);
    state.setPlayingSegment(a);
    l.removeEntry(0);
    EXPECT_EQ(state.getSegment(), nullptr);
    EXPECT_EQ(state.getPlayingSegment(), nullptr);
    l.moveUp(0); // nothing for the first
    EXPECT_EQ(l.getEntry(0)->name, "x2");

    // swap exchanges two entries and answers the one now at i; with j no
    // entry nothing moves and the answer is still the entry at i.
    CHOP_Segment *first = l.getEntry(0), *second = l.getEntry(1);
    EXPECT_EQ(l.swap(0, 1), second);
    EXPECT_EQ(l.getEntry(1), first);
    EXPECT_EQ(l.swap(1, 5), first);
    EXPECT_EQ(l.getEntry(0), second);
    EXPECT_EQ(l.swap(5, 0), nullptr);
}

TEST_F(CHOP_SegmentStateTest, ThirteenColoursDifferAndTheFourteenthRepeats)
{
    // colorsys.hsv_to_rgb(((2 k) % 13) / 13, 0.3, 0.5) for k = 0 ... 13.
    const float expected[14][3] = {
        {0.500000f, 0.350000f, 0.350000f}, {0.500000f, 0.488462f, 0.350000f},
        {0.373077f, 0.500000f, 0.350000f}, {0.350000f, 0.500000f, 0.465385f},
        {0.350000f, 0.396154f, 0.500000f}, {0.442308f, 0.350000f, 0.500000f},
        {0.500000f, 0.350000f, 0.419231f}, {0.500000f, 0.419231f, 0.350000f},
        {0.442308f, 0.500000f, 0.350000f}, {0.350000f, 0.500000f, 0.396154f},
        {0.350000f, 0.465385f, 0.500000f}, {0.373077f, 0.350000f, 0.500000f},
        {0.500000f, 0.350000f, 0.488462f}, {0.500000f, 0.350000f, 0.350000f},
    };
    CHOP_SegmentList l;
    for (int k = 0; k < 14; k++) {
        SCOPED_TRACE(k);
        const UT_Color c = l.addEntry()->color;
        float rgb[3];
        c.getRGB(&rgb[0], &rgb[1], &rgb[2]);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(rgb[i], expected[k][i], 1e-5f);
    }
}

// The playing segment wins over every mode and has no margin; without it
// mode 3 plays the list's sequence entry at the time (none without a
// list), and setting the playing segment clears the applied flag.
TEST_F(CHOP_SegmentStateTest, PlayingSegmentAndSequenceChooseThePlayback)
{
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    CHOP_Segment *a = segmentAt(0.0f, 1.0f);
    CHOP_Segment *b = list->addEntry();
    b->inTime = b->homeTime = 5.0f;
    b->length = 1.0f;
    b->sequence = 1;
    ASSERT_EQ(state.record(constant, single(1.0f), 0.5f), 1);
    state.setSegment(b);
    ASSERT_EQ(state.record(constant, single(2.0f), 5.5f), 1);
    state.setSegment(a);

    state.setMode(CHOP_SegmentState::MODE_OFF);
    EXPECT_EQ(state.getPlaybackClip(constant, 5.5f), nullptr);
    state.setPlayingSegment(b);
    EXPECT_EQ(state.getApplied(), 0);
    // Far outside b: the playing segment still plays, started at its in
    // time (5 s x 30 samples/s).
    const CL_Clip *c = state.getPlaybackClip(constant, 50.0f);
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->getStart(), 150.0f);
    EXPECT_EQ(state.getApplied(), 1);
    state.setPlayingSegment(nullptr);
    EXPECT_EQ(state.getApplied(), 0);

    state.setMode(CHOP_SegmentState::MODE_SEQUENCE);
    EXPECT_EQ(state.getPlaybackClip(constant, 5.5f), nullptr) << "no list";
    EXPECT_EQ(state.isTimeInSegment(5.5f), 0);
    state.setList(list.get());
    c = state.getPlaybackClip(constant, 5.5f);
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->getStart(), 150.0f);
    EXPECT_EQ(state.isTimeInSegment(5.5f), 1);
    // a is no sequence entry: nothing plays over it.
    EXPECT_EQ(state.getPlaybackClip(constant, 0.5f), nullptr);
    state.setList(nullptr);
    state.setMode(CHOP_SegmentState::MODE_OFF);
}

// Registering a list collects the nodes its records name, once each,
// skipping a path that names no node.
TEST_F(CHOP_SegmentStateTest, RegisteringAListCollectsItsRecordedNodes)
{
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    CHOP_Segment *a = segmentAt(0.0f, 1.0f);
    CHOP_Segment *b = list->addEntry();
    b->length = 1.0f;
    ASSERT_EQ(state.record(knob, single(1.0f), 0.5f), 1);
    state.setSegment(b);
    ASSERT_EQ(state.record(knob, single(1.0f), 0.5f), 1);
    ASSERT_EQ(state.record(constant, single(1.0f), 0.5f), 1);
    b->records.emplace_back(
        new CHOP_SegmentData(nullptr, single(0.0f), "/ch/ch1/none", 31));
    ASSERT_EQ(a->records.size(), 1u);
    state.setList(list.get());
    const std::vector<int> want = {knob->getUniqueId(), constant->getUniqueId()};
    EXPECT_EQ(state.getRecordedNodes(), want);
    state.setList(nullptr);
}

// setRange orders its ends and re-cuts every record to the new range, read
// with the entry at its old in time: a record of samples 100 + i from in
// time 10 (30 samples/s) cut to 10.5 ... 11.5 holds 115 ... 145.
TEST_F(CHOP_SegmentStateTest, SetRangeRecutsTheRecords)
{
    CHOP_Segment *s = segmentAt(10.0f, 2.0f);
    CL_Clip source = ramp(61);
    s->records.emplace_back(new CHOP_SegmentData(constant, source, "/ch/ch1/c", 61));
    s->setRange(11.5f, 10.5f);
    EXPECT_FLOAT_EQ(s->inTime, 10.5f);
    EXPECT_FLOAT_EQ(s->homeTime, 10.5f);
    EXPECT_FLOAT_EQ(s->length, 1.0f);
    const CL_Clip &c = *s->records[0]->clip;
    EXPECT_FLOAT_EQ(c.getStart(), 0.0f);
    ASSERT_EQ(c.getTrackLength(), 31);
    for (int k = 0; k < 31; k++) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ((*c.getTrack(0))(k), 115.0f + float(k));
    }
}

TEST_F(CHOP_SegmentStateTest, PanelsTakeTheirValuesFromThePlayedSegment)
{
    auto *panel = CHOP_Panel::cast(knob);
    ASSERT_NE(panel, nullptr);
    auto d = panel->getGadgetList()->newDesc();
    d->name = "k1";
    panel->getGadgetList()->append(std::move(d));
    OP_Context ctx(0);
    panel->getCookedClip(&ctx);
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    segmentAt(0.0f, 1.0f);
    state.record(knob, single(0.25f), 0.0f);
    state.record(knob, single(0.75f), 10.0f / 30.0f);
    state.setMode(CHOP_SegmentState::MODE_PLAY);
    GAD_SegmentState *seam = GADgetLaterParts().segments;
    ASSERT_EQ(seam, &state);
    EXPECT_EQ(seam->isPlaying(), 1);
    seam->applyTo(knob, 5.0f / 30.0f);
    EXPECT_FLOAT_EQ(panel->getChannelValue(0), 0.5f);
    EXPECT_EQ(CHOPgetSegmentPlayback(), &state);
}

namespace {

// The binary form of a list: big-endian words, strings with a 16-bit
// length.
struct Binary {
    std::string bytes;
    Binary &i(int32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            bytes += char((uint32_t(v) >> s) & 0xff);
        return *this;
    }
    Binary &f(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return i(int32_t(u));
    }
    Binary &s(const std::string &t)
    {
        bytes += char(t.size() >> 8);
        bytes += char(t.size() & 0xff);
        bytes += t;
        return *this;
    }
};

} // namespace

TEST_F(CHOP_SegmentStateTest, SavedListsReadInTextAndBinaryForm)
{
    const std::string clip =
        "{ rate = 30 start = 0 tracklength = 2 tracks = 1 "
        "{ name = s1 data = 0.5 0.75 } } ";
    const std::string text =
        "2 3 "
        "1 \"a \\\"b\\\"\" 1 4 1 UT_Color RGB 1 0 0 1 1 /ch/ch1/k 1 " + clip +
        "3 p 2 0 0 1 5 UT_Color HSV 0 0 1 1 2 "
        "4 z UT_Color RGB 0 0 1 0 "
        "1 ";
    CHOP_SegmentList l;
    std::istringstream in(text);
    ASSERT_EQ(l.load(in, 0, 0), 0);
    ASSERT_EQ(l.entries(), 3);
    EXPECT_EQ(l.getCurrent(), 1);
    const CHOP_Segment &a = *l.getEntry(0);
    EXPECT_EQ(a.name, "a \"b\"");
    EXPECT_EQ(a.inTime, 1.0f);
    EXPECT_EQ(a.homeTime, 1.0f);
    EXPECT_EQ(a.length, 3.0f);
    EXPECT_EQ(a.sequence, 1);
    ASSERT_EQ(a.records.size(), 1u);
    EXPECT_EQ(a.records[0]->path, "/ch/ch1/k");
    ASSERT_NE(a.records[0]->clip, nullptr);
    EXPECT_EQ(a.records[0]->clip->getTrackLength(), 2);
    const CHOP_Segment &p = *l.getEntry(1);
    EXPECT_EQ(p.inTime, 2.0f);
    EXPECT_EQ(p.homeTime, 0.0f);
    EXPECT_EQ(p.preset, 1);
    EXPECT_EQ(p.length, 5.0f);
    ASSERT_EQ(p.records.size(), 1u); // version 2: skipped, left empty
    EXPECT_TRUE(p.records[0]->path.empty());
    EXPECT_EQ(l.getEntry(2)->length, 0.0f);

    Binary b;
    b.i(1).i(1).i(2).s("seg").f(1).f(0).i(1).f(2);
    b.bytes += "UT_Color";
    b.i(2).f(0.1f).f(0.2f).f(0.3f).i(0);
    std::istringstream bin(b.bytes);
    ASSERT_EQ(l.load(bin, 1, 1), 0); // merged: appended, current kept
    ASSERT_EQ(l.entries(), 4);
    EXPECT_EQ(l.getCurrent(), 1);
    EXPECT_EQ(l.getEntry(3)->name, "seg");
    EXPECT_EQ(l.getEntry(3)->length, 2.0f);
}

// The current index of a saved list counts the file's entries: merged
// after entries already there, it names the same entry of the file, and an
// index that names none leaves no current entry. Stored as it stands, it
// would pick an entry the file never held, or one past the end that every
// reader of the current index would have to guard.
TEST_F(CHOP_SegmentStateTest, TheSavedCurrentIndexCountsTheFilesEntries)
{
    const struct {
        int current, want;
    } cases[] = {{1, 3}, {0, 2}, {2, -1}, {-1, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.current);
        CHOP_SegmentList l;
        l.addEntry()->name = "old0";
        l.addEntry()->name = "old1";
        l.setCurrent(0);
        std::istringstream in("2 2 4 f0 UT_Color RGB 0 0 0 0 4 f1 UT_Color RGB 0 0 0 0 " +
                              std::to_string(c.current));
        ASSERT_EQ(l.load(in, 0, 1), 0);
        ASSERT_EQ(l.entries(), 4);
        EXPECT_EQ(l.getCurrent(), c.want);
    }
}

// A damaged list answers -1 where a whole one answers 0: the panel that
// loads it then reports the file as damaged instead of taking the entries
// read so far for the whole list.
TEST_F(CHOP_SegmentStateTest, DamagedListsKeepWhatWasReadAndAllocateLittle)
{
    const struct {
        const char *text;
        int answer;
        int entries;
    } cases[] = {
        {"0 5", 0, 0},
        {"", -1, 0},
        {"1 2 1 a 0 1 0 UT_Color RGB 0 0 0 0 1 b zz", -1, 2},
        {"1 2000000000 0 0", -1, 0},       // more entries than bytes
        {"1 1 1 a 0 1 0 UT_Color XYZ 0 0 0 0", -1, 1},
        {"1 1 4 a UT_Color RGB 0 0 0 99999999 1", -1, 1},
        // A clip larger than the sample budget is refused.
        {"1 1 4 a UT_Color RGB 0 0 0 1 1 p 1 "
         "{ rate = 30 tracklength = 2000000000 tracks = 1 { name = s } }",
         -1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        CHOP_SegmentList l;
        std::istringstream in(c.text);
        EXPECT_EQ(l.load(in, 0, 0), c.answer);
        EXPECT_EQ(l.entries(), c.entries);
    }
}

namespace {

// The list as the Python reader of the grammar prints it.
std::string describe(const CHOP_SegmentList &l, int answer)
{
    static const char *const spaces[] = {"HSL", "HSV", "RGB"};
    std::string s;
    char line[512];
    std::snprintf(line, sizeof(line), "list current %d entries %d\n",
                  l.getCurrent(), l.entries());
    s += line;
    for (int i = 0; i < l.entries(); i++) {
        const CHOP_Segment &e = *l.getEntry(i);
        std::snprintf(line, sizeof(line),
                      "entry %s in %.6g home %.6g length %.6g seq %d preset %d "
                      "colour %s %.4f %.4f %.4f records %d\n",
                      e.name.c_str(), double(e.inTime), double(e.homeTime),
                      double(e.length), e.sequence, e.preset,
                      spaces[e.color.getSpace()], double(e.color.getValue(0)),
                      double(e.color.getValue(1)), double(e.color.getValue(2)),
                      int(e.records.size()));
        s += line;
        for (const auto &r : e.records) {
            std::string clip = "none";
            if (r->clip)
                clip = std::to_string(r->clip->getNumTracks()) + "x" +
                       std::to_string(r->clip->getTrackLength());
            s += "record " + r->path + " clip " + clip + "\n";
        }
    }
    return s + "answer " + std::to_string(answer) + "\n";
}

} // namespace

TEST_F(CHOP_SegmentStateTest, PresetFilesReadAsThePythonReaderOfTheGrammar)
{
    if (!kvtest::haveProgram("python3"))
        GTEST_SKIP() << "no python3";
    const std::string dir = kvtest::sourceDir() + "/tests/panels/presets/";
    for (const char *name : {"version0", "version1", "entry_versions",
                             "damaged", "bad_word"}) {
        SCOPED_TRACE(name);
        const std::string file = dir + name + ".presets";
        std::string expected, text;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/panels/preset_list_ref.py' '" +
                                         file + "'",
                                     &expected),
                  0);
        ASSERT_TRUE(kvtest::readFile(file, text));
        // New entries take the colours from the first.
        CHOP_SegmentState::getInstance().resetState();
        CHOP_SegmentList l;
        std::istringstream in(text);
        const int answer = l.load(in, 0, 0);
        EXPECT_EQ(describe(l, answer < 0 ? -1 : 0), expected);
    }
    // Version 1 keeps the current entry of a merge.
    CHOP_SegmentList l;
    l.addEntry();
    l.setCurrent(0);
    std::string text;
    ASSERT_TRUE(kvtest::readFile(dir + "version1.presets", text));
    std::istringstream in(text);
    EXPECT_EQ(l.load(in, 0, 1), 0);
    EXPECT_EQ(l.entries(), 3);
    EXPECT_EQ(l.getCurrent(), 0);
}
