// The Record operator over a scripted transport: Off, jumps filled
// linearly or held, Add with a trigger falling inside a slice, Auto Range,
// the Segment output's newest samples, budgets, and its saved entries.
#include <climits>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Record.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_Budget.h"
#include "util/UT_Endian.h"

namespace {

using Samples = std::vector<float>;

// The samples of v from first on against want, to float rounding.
void expectSamples(const Samples &v, size_t first, const Samples &want)
{
    ASSERT_GE(v.size(), first + want.size());
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_NEAR(v[first + i], want[i], 1e-4) << "sample " << first + i;
}

class CHOP_RecordTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        Samples square;
        for (int i = 0; i < 400; i++)
            square.push_back((float)(i * i));
        source("in", {"a"}, {square}, 30);
        run("opadd record rec\nopwire in -0 rec");
    }
    // Plays the given frames in order at 30 a second (jumps allowed); the
    // record's track a by absolute sample index after the last, NaN where
    // the clip holds nothing.
    Samples play(const std::vector<int> &frames, float rate = 30)
    {
        CH_Manager *m = OPgetRootManager();
        m->setRange(0, 20);
        m->setFramesPerSecond(30);
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        const CL_Clip *clip = nullptr;
        for (int f : frames) {
            const float t = (f - 1) / 30.0f;
            m->setEvaluateTime(t);
            UTgetPlayState()->setFrame((float)f);
            clip = cook("rec", t);
        }
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
        Samples got;
        const CL_Track *tr = clip ? clip->getTrack("a") : nullptr;
        if (!tr)
            return got;
        (void)rate;
        const int first = (int)std::lround(clip->getStart());
        for (int i = 0; i < tr->getLength(); i++) {
            const int at = first + i;
            if (at < 0)
                continue;
            if ((int)got.size() <= at)
                got.resize((size_t)at + 1, NAN);
            got[(size_t)at] = (*tr)(i);
        }
        return got;
    }
};

TEST_F(CHOP_RecordTest, Layout)
{
    kvtest::expectChopLayout("record", {6},
        {{"record", PRM_WORD_MENU, 1, "1", "off;on;add;auto"},
         {"sample", PRM_WORD_MENU, 1, "1", "scur;sslice"},
         {"interp", PRM_WORD_MENU, 1, "1", "hold;linear;cubic"},
         {"output", PRM_WORD_MENU, 1, "0", "full;curframe;frame1;slice;segment"},
         {"segment", PRM_WORD_FLOAT, 2, "0,1", ""},
         {"reset", PRM_WORD_BUTTON, 1, nullptr, ""}});
}

TEST_F(CHOP_RecordTest, JumpsAreFilledLinearlyOrHeld)
{
    // Input sample i holds i * i; frame f is sample f - 1.
    run("opparm rec sample 0 interp 1");
    Samples v = play({1, 2, 3, 8});
    expectSamples(v, 0, {0, 1, 4});
    // From 4 at sample 2 to 49 at sample 7 in equal steps.
    expectSamples(v, 3, {13, 22, 31, 40, 49});

    run("oprm rec\nopadd record rec\nopwire in -0 rec\nopparm rec sample 0 interp 0");
    v = play({1, 2, 3, 8});
    expectSamples(v, 3, {4, 4, 4, 4, 49});

    // Off: nothing is recorded, the clip never takes the input's values.
    run("oprm rec\nopadd record rec\nopwire in -0 rec\nopparm rec record 0");
    v = play({1, 2, 3, 4, 5});
    for (float x : v)
        EXPECT_TRUE(std::isnan(x) || x == 0.0f);
}

// Cubic fills a gap as Linear does and lays the last gap's curve from the
// new gap's start on; on a tape that grows as it records, that curve must
// stop at the tape's end rather than wrap onto the samples recorded first.
TEST_F(CHOP_RecordTest, CubicKeepsTheSamplesRecordedFirst)
{
    run("opparm rec sample 0 interp 2");
    const Samples v = play({1, 2, 3, 8, 9, 10, 16, 17});
    // Samples 0 .. 2, 7 .. 9 and 15 .. 16 as recorded (i * i); the gaps
    // 3 .. 6 and 10 .. 14 in equal steps to the sample after them.
    const Samples want = {0,  1,   4,   13,  22,  31,  40,  49, 64,
                          81, 105, 129, 153, 177, 201, 225, 256};
    ASSERT_EQ(v.size(), want.size());
    expectSamples(v, 0, want);
}

// On a tape that already holds the samples ahead, Cubic lays the last
// gap's curve from the new gap's start: after frames 1, 2, 3, 10 (the gap
// 3 .. 9 from 4 to 81, slope 80 / 7 at its end) the tape is 0, 1, 4, 15,
// 26, ..., 81; recording sample 1 again (value 1 after 81) lays the
// Hermite curve from (0, 4, slope 80 / 7) to (7, 81, slope (1 - 4) / 8) on
// samples 0 .. 6, then fills 0 .. 1 linearly and copies sample 1 to 2.
// Reference: numpy's solve of the cubic's four conditions.
TEST_F(CHOP_RecordTest, CubicLaysTheLastGapsCurveAheadOfTheNewGap)
{
    run("opparm rec sample 0 interp 2");
    expectSamples(play({1, 2, 3, 10}), 0, {0, 1, 4, 15, 26, 37, 48, 59, 70, 81});
    auto *rec = dynamic_cast<CHOP_Record *>(node("rec"));
    ASSERT_NE(rec, nullptr);
    OP_Context ctx(1 / 30.0f);
    rec->cookMySlice(ctx, 0, 1);
    expectSamples(samples(rec->getOwnClip(), "a"), 0,
                  {41, 1, 1, 45.776968f, 59.457726f, 70.78207f, 78.409621f, 59, 70, 81});
}

// Recording by slices reads every sample only while the slice lies inside
// the input; past its end the cook records as Current Frame: the value at
// the slice's end (the input held past its last sample) and the gap before
// it filled. Input 0, 1, 4, 9; frames 1, 2, 8 are slices 0, 1 and 2 .. 7;
// Linear from 1 at sample 1 to 9 at sample 7 in steps of 8 / 6. Read
// sample by sample the slice would give 4, 9, 9, 9, 9, 9.
TEST_F(CHOP_RecordTest, ASliceOutsideTheInputIsRecordedAsCurrentFrame)
{
    source("in", {"a"}, {{0, 1, 4, 9}}, 30);
    run("opparm rec sample 1 interp 1");
    const Samples v = play({1, 2, 8});
    expectSamples(v, 0, {0, 1});
    Samples want;
    for (int k = 1; k <= 6; k++)
        want.push_back(1 + 8.0f * k / 6);
    expectSamples(v, 2, want);
}

// Reset Channels starts the recording over from the time it is pressed:
// the samples taken before are gone, the next cook records on.
TEST_F(CHOP_RecordTest, ResetChannelsStartsOver)
{
    expectSamples(play({1, 2, 3}), 0, {0, 1, 4});
    OPgetRootManager()->setEvaluateTime(2 / 30.0f);
    run("opparm -c rec reset");
    const Samples v = play({4});
    ASSERT_EQ(v.size(), 4u);
    EXPECT_TRUE(std::isnan(v[0]));
    EXPECT_TRUE(std::isnan(v[1]));
    EXPECT_EQ(v[3], 9.0f);
}

TEST_F(CHOP_RecordTest, AddHoldsOnceTheTriggerFalls)
{
    Samples gate(400, 1.0f);
    gate[5] = gate[6] = 0;
    source("gate", {"g"}, {gate}, 30);
    run("opwire gate -1 rec\nopparm rec record 2");
    // The slice 3 .. 8 cooks with the trigger on at its end; inside it the
    // trigger falls at sample 5, so 6 .. 8 repeat sample 5's value.
    Samples v = play({1, 2, 3, 9});
    ASSERT_GE(v.size(), 9u);
    EXPECT_EQ(Samples(v.begin(), v.begin() + 9), (Samples{0, 1, 4, 9, 16, 25, 25, 25, 25}));
    auto *rec = dynamic_cast<CHOP_Record *>(node("rec"));
    EXPECT_EQ(rec->getTriggerState(), 1);

    // Auto Range records while the trigger is on and stops once it is off.
    Samples on(400, 0.0f);
    for (int i = 0; i < 4; i++)
        on[(size_t)i] = 1;
    source("gate", {"g"}, {on}, 30);
    run("oprm rec\nopadd record rec\nopwire in -0 rec\nopwire gate -1 rec\nopparm rec record 3");
    v = play({1, 2, 3, 4, 5, 6, 7});
    ASSERT_GE(v.size(), 4u);
    EXPECT_EQ(Samples(v.begin(), v.begin() + 4), (Samples{0, 1, 4, 9}));
    EXPECT_EQ(dynamic_cast<CHOP_Record *>(node("rec"))->getRecordingFlag(), 0);
}

TEST_F(CHOP_RecordTest, SegmentKeepsTheNewestSamples)
{
    Samples ramp;
    for (int i = 0; i < 400; i++)
        ramp.push_back((float)i);
    source("in", {"a"}, {ramp}, 60);
    // 0 .. 1 s at 60 a second: 61 samples, oldest first.
    run("opparm rec output 4 units 2 segment 1 0");
    std::vector<int> frames;
    for (int f = 1; f <= 50; f++)
        frames.push_back(f);
    CH_Manager *m = OPgetRootManager();
    m->setFramesPerSecond(30);
    Samples v = play(frames, 60);
    ASSERT_EQ(v.size(), 61u);
    // Frame 50 is sample 98: the newest 61 are 38 .. 98.
    for (int i = 0; i < 61; i++)
        EXPECT_EQ(v[(size_t)i], (float)(38 + i)) << i;

    // Fewer recorded than the segment holds: zeros after them.
    run("oprm rec\nopadd record rec\nopwire in -0 rec\nopparm rec output 4 units 2 segment 0 1");
    v = play({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 60);
    ASSERT_EQ(v.size(), 61u);
    EXPECT_EQ(v[18], 18.0f);
    EXPECT_EQ(v[19], 0.0f);
    EXPECT_EQ(v[60], 0.0f);

    // A segment beyond the budget is refused.
    run("opparm rec segment 0 1e12");
    play({11});
    EXPECT_FALSE(errors("rec").empty());

    // Every channel keeps a history as long as the segment beside its
    // samples: 4 channels of 100000 samples take 3.2 MB, refused with 2.4
    // MB left.
    source("in", {"a", "b", "c", "d"}, {ramp, ramp, ramp, ramp}, 60);
    run("oprm rec\nopadd record rec\nopwire in -0 rec\nopparm rec output 4 units 1 segment 0 9");
    play({1});
    ASSERT_EQ(dynamic_cast<CHOP_Record *>(node("rec"))->getOwnClip()->getNumTracks(), 4);
    run("opparm rec segment 0 99999");
    const int64_t saved = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + (2400 << 10));
    play({2});
    UT_MemoryBudget::setLimit(saved);
    EXPECT_NE(errors("rec").find("budget"), std::string::npos) << errors("rec");
}

// The write position over indices, stepped one at a time as a recording
// steps it: brought down by L (once) when it is L or more, then moved on.
TEST(CHOP_RecordSkipTest, SkippingMatchesSteppingOneByOne)
{
    for (int L : {0, 1, 2, 3, 7})
        for (long long p0 : {-5LL, 0LL, 1LL, 2LL, 6LL, 13LL, 14LL, 15LL, 40LL})
            for (long long steps = 0; steps <= 60; steps++) {
                long long p = p0;
                for (long long k = 0; k < steps; k++) {
                    if (p >= L)
                        p -= L;
                    p++;
                }
                // Positions that behave alike at the next index: L and 0.
                long long got = CHOPrecordSkip(p0, steps, L);
                if (L > 0 && p >= L && p < 2 * L)
                    p -= L;
                if (L > 0 && got >= L && got < 2 * L)
                    got -= L;
                ASSERT_EQ(got, p) << "L " << L << " p " << p0 << " steps " << steps;
            }
}

// A slice at far times ends at the int limit. With the trigger off the
// whole range holds the last value: the cook returns at once with every
// sample the range reaches holding it (all of them, the history too, for
// a range longer than the track).
TEST_F(CHOP_RecordTest, FarRangesReturnAtOnce)
{
    struct Case {
        int output;
        Samples want;
    } cases[] = {
        {0, {4, 4, 4}},
        {3, {4, 4, 4}},
        // Current Frame writes its value into the first sample only.
        {1, {4, 1, 4}},
        // Segment 0 .. 1 s at 30 a second: a history of 31, all the value.
        {4, Samples(31, 4.0f)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output);
        source("gate", {"g"}, {Samples(400, 1.0f)}, 30);
        run("oprm rec\nopadd record rec\nopwire in -0 rec\nopwire gate -1 rec");
        expectSamples(play({1, 2, 3}), 0, {0, 1, 4});
        source("gate", {"g"}, {Samples(400, 0.0f)}, 30);
        run("opparm rec output " + std::to_string(c.output));
        auto *rec = dynamic_cast<CHOP_Record *>(node("rec"));
        OP_Context ctx(0.1f);
        rec->cookMySlice(ctx, 0, INT_MAX);
        EXPECT_EQ(samples(rec->getOwnClip(), "a"), c.want);
    }

    // Through the player: an input at a million samples a second played at
    // frame 100000 puts the slice at the int limit; Current Frame at Frame
    // 1 records the input's last sample (held past its end).
    source("in", {"a"}, {{1, 2, 3}}, 1e6f);
    run("oprm rec\nopadd record rec\nopwire in -0 rec\nopparm rec output 2");
    const Samples v = play({100000});
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v[0], 3.0f);
}

// The slice engine's queries follow the menus: the slice mode by Record
// Output (Full Range grows, looping under Auto Range), the clip resized
// except for Segment; with a trigger wired the reference input and the
// change notices of input 0 follow the trigger state.
TEST_F(CHOP_RecordTest, SliceQueriesFollowTheMenusAndTheTrigger)
{
    auto *rec = dynamic_cast<CHOP_Record *>(node("rec"));
    ASSERT_NE(rec, nullptr);
    struct Mode {
        int output, record, slice, resizes;
    } modes[] = {
        {0, 1, 1, 1}, {0, 3, 2, 1}, {0, 2, 1, 1}, {1, 1, 3, 1},
        {2, 1, 4, 1}, {3, 3, 0, 1}, {4, 1, 0, 0},
    };
    for (const Mode &m : modes) {
        SCOPED_TRACE(::testing::Message() << "output " << m.output << " record " << m.record);
        run("opparm rec output " + std::to_string(m.output) + " record " +
            std::to_string(m.record));
        EXPECT_EQ(rec->getSliceMode(), m.slice);
        EXPECT_EQ(rec->resizesClip(), m.resizes);
    }
    run("opparm rec output 0 record 1");
    // No trigger: input 0 is the reference and its changes always count.
    EXPECT_EQ(rec->getSliceReferenceInput(), 0);
    EXPECT_EQ(rec->acceptsPropagation(node("in")), 1);
    EXPECT_EQ(rec->isSteady(), 1);
    play({1, 2});
    EXPECT_EQ(rec->isSteady(), 0);

    source("gate", {"g"}, {Samples(400, 1.0f)}, 30);
    run("opwire gate -1 rec");
    const std::string clip = "{ rate = 30 start = 0 tracklength = 3 tracks = 1\n"
                             "{ name = a data = 1 2 3 }\n}\n";
    struct Trigger {
        int state, reference, inputCounts;
    } triggers[] = {{1, 0, 1}, {0, -1, 0}};
    for (const Trigger &t : triggers) {
        SCOPED_TRACE(::testing::Message() << "trigger " << t.state);
        const std::string text = "3\n" + clip + std::to_string(t.state) + " 0\n";
        std::istringstream is(text);
        rec->loadEntry(is, 0, "record", (long long)text.size(), "rec");
        ASSERT_EQ(rec->getTriggerState(), t.state);
        EXPECT_EQ(rec->getSliceReferenceInput(), t.reference);
        EXPECT_EQ(rec->acceptsPropagation(node("in")), t.inputCounts);
        EXPECT_EQ(rec->acceptsPropagation(node("gate")), 1);
        EXPECT_EQ(rec->isSteady(), 1);
    }
}

// Input 0 that cannot cook while recording with the trigger on: "CHOP"
// error 2, and the tape keeps what it had.
TEST_F(CHOP_RecordTest, AnInputThatFailsIsReportedAndTheTapeKept)
{
    expectSamples(play({1, 2, 3}), 0, {0, 1, 4});
    run("opparm in file '/nonexistent/none.chan'");
    play({4});
    EXPECT_NE(errors("rec").find("Sample rate is zero."), std::string::npos) << errors("rec");
    auto *rec = dynamic_cast<CHOP_Record *>(node("rec"));
    ASSERT_NE(rec, nullptr);
    expectSamples(samples(rec->getOwnClip(), "a"), 0, {0, 1, 4});
}

TEST_F(CHOP_RecordTest, SavedEntries)
{
    auto *rec = dynamic_cast<CHOP_Record *>(node("rec"));
    ASSERT_NE(rec, nullptr);
    const std::string clip = "{ rate = 30 start = 0 tracklength = 3 tracks = 1\n"
                             "{ name = a data = 1 2 3 }\n}\n";
    auto load = [&](const std::string &text) {
        std::istringstream is(text);
        testing::internal::CaptureStderr();
        rec->loadEntry(is, 0, "record", (long long)text.size(), "rec");
        return testing::internal::GetCapturedStderr();
    };
    struct Case {
        std::string text;
        int trigger, recording;
        const char *err;
    } cases[] = {
        {"1\n" + clip, 1, 0, ""},
        {"2\n" + clip + "0 1\n", 1, 0, ""},
        {"3\n" + clip + "0 1\n", 0, 1, ""},
        {"9\n" + clip + "1 0\n", 1, 0, ""},
        // Version 0 holds no clip: the one loaded before stays.
        {"0\n", 1, 0, ""},
        {"-1\n", 1, 0, "CHOP_Record: Unknown version -1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 2));
        EXPECT_EQ(load(c.text), c.err);
        EXPECT_EQ(rec->getTriggerState(), c.trigger);
        EXPECT_EQ(rec->getRecordingFlag(), c.recording);
        EXPECT_EQ(samples(rec->getOwnClip(), "a"), (Samples{1, 2, 3}));
    }
    // A clip that claims more samples than any load allows.
    load("1\n{ rate = 30 start = 0 tracklength = 2000000000 tracks = 100 }\n");
    EXPECT_LE((long long)rec->getOwnClip()->getTrackLength() * rec->getOwnClip()->getNumTracks(),
              CHOP_SAMPLE_BUDGET);
}

// The binary entry "brecord": a big-endian version, the clip's binary form,
// then (version 3 on) the trigger state and the recording flag. A text
// project's name "record" in a binary project is not this entry.
TEST_F(CHOP_RecordTest, SavedBinaryEntries)
{
    auto *rec = dynamic_cast<CHOP_Record *>(node("rec"));
    ASSERT_NE(rec, nullptr);
    auto be = [](long long v, int width) {
        std::string out;
        for (int i = width - 1; i >= 0; i--)
            out += char((v >> (8 * i)) & 0xff);
        return out;
    };
    auto beFloat = [&](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return be(u, 4);
    };
    // A packet: its length (header included), class, code, body.
    auto packet = [&](int cls, int code, const std::string &body) {
        return be(8 + (long long)body.size(), 4) + be(cls, 2) + be(code, 2) + body;
    };
    const int clipClass = 15, trackClass = 16;
    auto clipOf = [&](float a, float b, float c) {
        const std::string track = packet(trackClass, 1, std::string("\0\1a", 3)) +
                                  packet(trackClass, 2, beFloat(a) + beFloat(b) + beFloat(c)) +
                                  packet(trackClass, 0, "");
        return be(0x62636C70, 4) + packet(clipClass, 1, beFloat(30)) +
               packet(clipClass, 3, be(3, 4)) + packet(clipClass, 5, be(1, 4) + track) +
               packet(clipClass, 0, "");
    };
    struct Case {
        const char *what, *entry;
        std::string bytes;
        int trigger, recording;
        Samples want;
    } cases[] = {
        {"version 1: the clip only", "brecord", be(1, 4) + clipOf(1, 2, 3) + be(0, 4) + be(1, 4),
         1, 0, {1, 2, 3}},
        {"version 3: trigger off, recording", "brecord",
         be(3, 4) + clipOf(4, 5, 6) + be(0, 4) + be(1, 4), 0, 1, {4, 5, 6}},
        {"the text entry's name", "record", be(3, 4) + clipOf(7, 8, 9) + be(1, 4) + be(0, 4),
         0, 1, {4, 5, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream is(c.bytes);
        rec->loadEntry(is, 1, c.entry, (long long)c.bytes.size(), "rec");
        EXPECT_EQ(rec->getTriggerState(), c.trigger);
        EXPECT_EQ(rec->getRecordingFlag(), c.recording);
        EXPECT_EQ(samples(rec->getOwnClip(), "a"), c.want);
    }
}

} // namespace
