// The Interpolate and Cycle operators in projects built by commands:
// layouts, gaps filled by the shapes against numpy.linspace, the three
// overlap rules, a gap at the span's end holding the last value, matching
// by name; Cycle's copies against numpy.tile and numpy.flip, fractional
// copy counts, the start offset, and a copy count past the budget.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_Cycle.h"
#include "chop/CHOP_Interpolate.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_Interrupt.h"

namespace {

class CHOP_InterpolateTest : public kvtest::ChopOpFixture {};

const unsigned IM = PRM_WORD_MENU;
const char *const theShapes = "lin;ei;eo;cos;cub;add";

TEST(CHOP_InterpolateLayout, InterpolateAndCycleMatchTheirTables)
{
    kvtest::expectChopLayout(
        CHOPgetInterpolateTemplates(),
        {3},
        {{"blendfunc", IM, 1, "3", theShapes},
         {"overlap", IM, 1, "1", "avg;first;last"},
         {"match", IM, 1, "0", "index;name"}});
    const unsigned F = PRM_WORD_FLOAT, T = PRM_WORD_TOGGLE;
    const PRM_Template *t = CHOPgetCycleTemplates();
    kvtest::expectChopLayout(
        t,
        {4, 6},
        {{"before", F, 1, "0", nullptr},
         {"after", F, 1, "0", nullptr},
         {"mirror", T, 1, "0", nullptr},
         {"extremes", T, 1, "1", nullptr},
         {"blendmethod", IM, 1, "0", "pre;ovl;ins"},
         {"blendfunc", IM, 1, "3", theShapes},
         {"blendregion", F, 1, "1", nullptr},
         {"blendbias", F, 1, "0", nullptr},
         {"step", F, 1, "0", nullptr},
         {"stepscope", PRM_WORD_STRING, 1, "*", nullptr}});
    EXPECT_FLOAT_EQ(t[1].getRangePtr()->getMaxValue(), 20);
    EXPECT_TRUE(t[1].getRangePtr()->isMaxRestricted());
    EXPECT_TRUE(t[8].getRangePtr()->isMinRestricted() && t[8].getRangePtr()->isMaxRestricted());
}

TEST_F(CHOP_InterpolateTest, GapsAndOverlapsMatchNumpy)
{
    kvtest::ChopRefCases ref;
    auto segment = [](int n, float base, float slope) {
        std::vector<float> v;
        for (int i = 0; i < n; i++)
            v.push_back(base + slope * (float)i);
        return v;
    };
    struct Case {
        const char *what;
        std::vector<float> a, b;
        int startb;
        const char *shape, *overlap;
        int shapeIndex, overlapIndex;
    } cases[] = {
        {"linear gap 30..59", segment(30, 0, 0), segment(30, 1, 0), 60, "lin", "first", 0, 1},
        {"add holds the sum", segment(30, 0, 0), segment(30, 1, 0), 60, "add", "first", 5, 1},
        {"linear gap between slopes", segment(30, 0, 0.1f), segment(20, -2, 0.3f), 45, "lin",
         "first", 0, 1},
        {"average overlaps", segment(30, 0, 0), segment(30, 1, 0), 20, "lin", "avg", 0, 0},
        {"first has priority", segment(30, 0, 0), segment(30, 1, 0), 20, "lin", "first", 0, 1},
        {"last has priority", segment(30, 0, 0.5f), segment(30, 1, 0.25f), 20, "lin", "last", 0, 2},
        {"ease in", segment(30, 0, 0.1f), segment(20, -2, 0.3f), 45, "ei", "first", 1, 1},
        {"ease out", segment(30, 0, 0.1f), segment(20, -2, 0.3f), 45, "eo", "first", 2, 1},
        {"ease in ease out", segment(30, 0, 0.1f), segment(20, -2, 0.3f), 45, "cos", "first", 3,
         1},
        {"cubic between slopes", segment(30, 0, 0.1f), segment(20, -2, 0.3f), 45, "cub", "first",
         4, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        source("a", {"x"}, {c.a});
        source("b", {"x"}, {c.b}, 30, (float)c.startb);
        ASSERT_EQ(runErrors("opadd interp ip\nopwire a -0 ip\nopwire b -1 ip\nopparm ip blendfunc " +
                      std::to_string(c.shapeIndex) + " overlap " + std::to_string(c.overlapIndex)),
                  "");
        const CL_Clip *clip = cook("ip");
        ASSERT_NE(clip, nullptr);
        EXPECT_FLOAT_EQ(clip->getStart(), 0);
        ref.add("interp", c.what,
                "\"a\":" + ref.list(c.a) + ",\"b\":" + ref.list(c.b) +
                    ",\"starta\":0,\"startb\":" + std::to_string(c.startb) + ",\"shape\":\"" +
                    c.shape + "\",\"overlap\":\"" + c.overlap + "\"",
                samples(clip, 0));
        ASSERT_EQ(runErrors("oprm ip a b"), "");
    }
    EXPECT_TRUE(ref.check(dir));
}

// Three segments make two gaps in one channel: the cubic's first slope at
// the second gap is the first gap's second slope, not the slope of the
// samples before it.
TEST_F(CHOP_InterpolateTest, SeveralGapsMatchTheTranscription)
{
    kvtest::ChopRefCases ref;
    auto ramp = [](int n, float base, float slope) {
        std::vector<float> v;
        for (int i = 0; i < n; i++)
            v.push_back(base + slope * (float)i + 0.03f * (float)(i * i));
        return v;
    };
    const std::vector<float> a = ramp(10, 0, 0.2f), b = ramp(5, 3, -0.4f), c = ramp(10, -1, 0.1f);
    const int startb = 20, startc = 40;
    struct Case {
        const char *shape;
        int index;
    } cases[] = {{"cub", 4}, {"lin", 0}, {"cos", 3}, {"add", 5}};
    source("a", {"x"}, {a});
    source("b", {"x"}, {b}, 30, (float)startb);
    source("c", {"x"}, {c}, 30, (float)startc);
    ASSERT_EQ(runErrors("opadd interp ip\nopwire a -0 ip\nopwire b -1 ip\nopwire c -2 ip"), "");
    for (const Case &k : cases) {
        SCOPED_TRACE(k.shape);
        ASSERT_EQ(runErrors("opparm ip blendfunc " + std::to_string(k.index)), "");
        const CL_Clip *clip = cook("ip");
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->getTrackLength(), 50);
        ref.add("interpn", k.shape,
                "\"segs\":[[0," + ref.list(a) + "],[" + std::to_string(startb) + "," +
                    ref.list(b) + "],[" + std::to_string(startc) + "," + ref.list(c) +
                    "]],\"shape\":\"" + k.shape + "\"",
                samples(clip, 0));
    }
    EXPECT_TRUE(ref.check(dir));
}

// A channel whose segments all start after the span's start (another
// input, matched by name, has none of it but starts earlier) has a gap
// with no sample before it. Reading "the value before the gap" there
// would read before the channel's first sample, so the gap holds the
// first value after it, as a gap at the span's end holds the last one.
// It is still the channel's first gap: with Cubic the next gap starts
// with its second slope.
TEST_F(CHOP_InterpolateTest, GapAtTheSpanStartHoldsTheFirstValue)
{
    kvtest::ChopRefCases ref;
    std::vector<float> a, c;
    for (int i = 0; i < 10; i++) {
        a.push_back(1.0f + 0.3f * (float)i + 0.04f * (float)(i * i));
        c.push_back(-2.0f + 0.1f * (float)i);
    }
    // b has no "x" but starts the span at 0.
    source("a", {"x"}, {a}, 30, 10);
    source("c", {"x"}, {c}, 30, 40);
    source("b", {"y"}, {std::vector<float>(5, 9.0f)});
    ASSERT_EQ(runErrors("opadd interp ip\nopwire a -0 ip\nopwire c -1 ip\nopwire b -2 ip\n"
                        "opparm ip match 1 blendfunc 4"),
              "");
    const CL_Clip *clip = cook("ip");
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ(clip->getStart(), 0);
    ASSERT_EQ(clip->getNumTracks(), 1);
    ASSERT_EQ(clip->getTrackLength(), 50);
    const std::vector<float> got = samples(clip, 0);
    for (int i = 0; i < 10; i++)
        EXPECT_FLOAT_EQ(got[size_t(i)], a[0]) << i;
    ref.add("interpn", "cubic after a start gap",
            "\"S\":0,\"segs\":[[10," + ref.list(a) + "],[40," + ref.list(c) +
                "]],\"shape\":\"cub\"",
            got);
    EXPECT_TRUE(ref.check(dir));
}

TEST_F(CHOP_InterpolateTest, EndGapHoldsAndNamesMatch)
{
    // Last Segment has Priority shortens a's end to b's start - 1 where b
    // ends first: the span's end after b holds b's last value... unless a
    // segment still covers it. Here c starts inside a and ends before it.
    source("a", {"x", "y"}, {std::vector<float>(40, 2.0f), std::vector<float>(40, 5.0f)});
    source("c", {"y", "z"}, {std::vector<float>(10, 7.0f), std::vector<float>(10, 9.0f)}, 30, 20);
    ASSERT_EQ(runErrors("opadd interp ip\nopwire a -0 ip\nopwire c -1 ip\nopparm ip overlap 2"), "");
    const CL_Clip *clip = cook("ip");
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getTrackLength(), 40);
    std::vector<float> x = samples(clip, 0);
    // a runs to 19, c (its channel 0, "y") 20..29; 30..39 hold c's last.
    EXPECT_FLOAT_EQ(x[19], 2);
    EXPECT_FLOAT_EQ(x[25], 7);
    EXPECT_FLOAT_EQ(x[39], 7);
    // By name: x has no partner in c; y meets c's y.
    ASSERT_EQ(runErrors("opparm ip match 1 overlap 0"), "");
    clip = cook("ip");
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getNumTracks(), 2);
    EXPECT_FLOAT_EQ(samples(clip, 0)[25], 2);
    EXPECT_FLOAT_EQ(samples(clip, 1)[25], 6); // (5 + 7) / 2
}

// The Scope picks the tracks that give segments. By channel number each
// input gives its first scoped track at or after the channel's index
// (modulo its track count); by name the first input's track of the index
// comes whatever its scope and the later inputs' tracks of that name only
// when scoped. Values worked by hand; the span's end past the last segment
// holds its last value (the fill there is the operator's own choice), as
// does a gap with nothing before it.
TEST_F(CHOP_InterpolateTest, ScopeChoosesTheSegments)
{
    auto flat = [&](float v) { return std::vector<float>(10, v); };
    source("a", {"x", "y"}, {flat(1), flat(2)});
    struct Channel {
        const char *name;
        std::vector<float> want; // samples 0..29
    };
    auto run3 = [](float a0, float gap0, float gapSlope, float b0) {
        std::vector<float> v;
        for (int i = 0; i < 10; i++)
            v.push_back(a0);
        for (int k = 1; k <= 10; k++)
            v.push_back(gap0 + gapSlope * (float)k);
        for (int i = 0; i < 10; i++)
            v.push_back(b0);
        return v;
    };
    struct Case {
        const char *what;
        std::vector<std::string> bTracks;
        const char *parms;
        std::vector<Channel> channels;
    } cases[] = {
        // Channel 0: a's x, then b's first scoped track from 0, q (4):
        // a linear gap 1 + 3k/11. Channel 1: a has no scoped track from
        // index 1 on; b's first scoped track from 1 is q again.
        {"by number", {"p", "q", "r"}, "match 0 scope 'x q'",
         {{"x", run3(1, 1, 3.0f / 11, 4)}, {"q", std::vector<float>(30, 4)}}},
        // b's x is out of scope: channel x is a's alone. a's y is out of
        // scope too, yet the first input's track always comes.
        {"by name", {"x", "q", "r"}, "match 1 scope q",
         {{"x", std::vector<float>(30, 1)}, {"y", std::vector<float>(30, 2)}}},
        // With b's x in scope the channel joins a's x to b's x (3).
        {"by name, in scope", {"x", "q", "r"}, "match 1 scope 'x q'",
         {{"x", run3(1, 1, 2.0f / 11, 3)}, {"y", std::vector<float>(30, 2)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        source("b", c.bTracks, {flat(3), flat(4), flat(5)}, 30, 20);
        ASSERT_EQ(runErrors("opadd interp ip\nopwire a -0 ip\nopwire b -1 ip\n"
                            "opparm ip blendfunc 0 " +
                            std::string(c.parms)),
                  "");
        const CL_Clip *clip = cook("ip");
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->getTrackLength(), 30);
        ASSERT_EQ(clip->getNumTracks(), (int)c.channels.size());
        for (size_t t = 0; t < c.channels.size(); t++) {
            SCOPED_TRACE(c.channels[t].name);
            EXPECT_STREQ(clip->getTrack((int)t)->getName(), c.channels[t].name);
            const std::vector<float> got = samples(clip, (int)t);
            ASSERT_EQ(got.size(), 30u);
            for (int i = 0; i < 30; i++)
                EXPECT_NEAR(got[(size_t)i], c.channels[t].want[(size_t)i], 1e-5) << i;
        }
        ASSERT_EQ(runErrors("oprm ip b"), "");
    }
}

// Last Segment has Priority with three segments: a (0..29, value 0) holds
// j (5..9, value 2) and m (20..39, value 1). m starts latest, so a and j
// both end at 19: j is read past its last sample (its track holds its
// value) and averaged with a over 5..19; m alone from 20.
TEST_F(CHOP_InterpolateTest, LastPriorityEndsEveryOtherOverlapAtTheLatestStart)
{
    source("a", {"x"}, {std::vector<float>(30, 0.0f)});
    source("j", {"x"}, {std::vector<float>(5, 2.0f)}, 30, 5);
    source("m", {"x"}, {std::vector<float>(20, 1.0f)}, 30, 20);
    ASSERT_EQ(runErrors("opadd interp ip\nopwire a -0 ip\nopwire j -1 ip\nopwire m -2 ip\n"
                        "opparm ip overlap 2"),
              "");
    const CL_Clip *clip = cook("ip");
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getTrackLength(), 40);
    const std::vector<float> x = samples(clip, 0);
    std::vector<float> want(40, 1.0f);
    for (int i = 0; i < 5; i++)
        want[size_t(i)] = 0.0f;
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(x[i], want[i]);
    }
}

// Average Overlaps with a gap right after an overlap: a (0..29, value 1)
// holds j (20..29, value 3), then a gap to m (60..89, value 1). The
// overlap's sum is divided by its count before the gap reads its
// neighbours: the gap leaves sample 29 from the mean 2 and falls linearly
// to 1 (hand-worked: 2 - k/31 at sample 29 + k). Filling the gap from the
// undivided sum 4 first and dividing afterwards, as the stage order of the
// cook's description reads, would make the gap start at nearly twice the
// value just before it, a jump at the seam no shape asks for.
TEST_F(CHOP_InterpolateTest, GapAfterAnAveragedOverlapStartsFromTheMean)
{
    source("a", {"x"}, {std::vector<float>(30, 1.0f)});
    source("j", {"x"}, {std::vector<float>(10, 3.0f)}, 30, 20);
    source("m", {"x"}, {std::vector<float>(30, 1.0f)}, 30, 60);
    ASSERT_EQ(runErrors("opadd interp ip\nopwire a -0 ip\nopwire j -1 ip\nopwire m -2 ip\n"
                        "opparm ip blendfunc 0 overlap 0"),
              "");
    const CL_Clip *clip = cook("ip");
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getTrackLength(), 90);
    const std::vector<float> x = samples(clip, 0);
    for (int i = 0; i < 90; i++) {
        SCOPED_TRACE(i);
        float want = 1.0f;
        if (i >= 20 && i <= 29)
            want = 2.0f;
        else if (i >= 30 && i <= 59)
            want = 2.0f - float(i - 29) / 31.0f;
        EXPECT_NEAR(x[size_t(i)], want, 1e-5f);
    }
}

// Polls of the process's interrupt while a channel is being interpolated;
// the poll numbered theStopAt (from 1) raises the interrupt.
int thePolls = 0;
int theStopAt = 0;
void countInterpolatePolls(UT_Interrupt *me, int code, const char *)
{
    const char *label = me->getActiveLabel();
    if (code != UT_INTERRUPT_POLL || !label ||
        std::strcmp(label, "Interpolating Between Channels") != 0)
        return;
    if (++thePolls == theStopAt)
        me->interrupt(0);
}

// Gaps longer than the interrupt's stride of 65536 samples. The fill of
// one long gap crosses the stride's multiples: every shape's values still
// match the transcription across them. The interrupt is polled once per
// 65536 samples inside the gap too, and a stop raised in the middle of
// the first channel's gap ends the cook there: the second channel is
// never made.
TEST_F(CHOP_InterpolateTest, LongGapIsPolledAndFilledWhole)
{
    const std::vector<float> ax(10, 0.25f), ay(10, 2.0f), bx(10, -1.5f), by(10, 3.0f);
    int startb = 140000; // the gap 10 .. 139999 crosses 65536 and 131072
    source("a", {"x", "y"}, {ax, ay});
    source("b", {"x", "y"}, {bx, by}, 30, (float)startb);
    ASSERT_EQ(runErrors("opadd interp ip\nopwire a -0 ip\nopwire b -1 ip"), "");
    kvtest::ChopRefCases ref;
    struct Case {
        const char *shape;
        int index;
    } cases[] = {{"lin", 0}, {"ei", 1}, {"cos", 3}, {"cub", 4}, {"add", 5}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.shape);
        ASSERT_EQ(runErrors("opparm ip blendfunc " + std::to_string(k.index)), "");
        const CL_Clip *clip = cook("ip");
        ASSERT_NE(clip, nullptr) << errors("ip");
        ASSERT_EQ(clip->getTrackLength(), startb + 10);
        ref.add("interpn", std::string("long gap, ") + k.shape,
                "\"segs\":[[0," + ref.list(ax) + "],[" + std::to_string(startb) + "," +
                    ref.list(bx) + "]],\"shape\":\"" + k.shape + "\"",
                samples(clip, 0));
    }
    EXPECT_TRUE(ref.check(dir));

    // Ten strides of gap in each channel.
    startb = 10 + 10 * 65536;
    source("b", {"x", "y"}, {bx, by}, 30, (float)startb);
    ASSERT_EQ(runErrors("opparm ip blendfunc 0"), "");
    ASSERT_NE(cook("a"), nullptr);
    ASSERT_NE(cook("b"), nullptr);
    // The process's interrupt counts the polls for the time of one cook.
    auto cookCounting = [this](int stopAt) {
        UT_Interrupt *intr = UTgetInterrupt();
        intr->setEnabled(1, 0);
        intr->setCallback(countInterpolatePolls);
        thePolls = 0;
        theStopAt = stopAt;
        const CL_Clip *got = cook("ip");
        intr->setCallback(nullptr);
        intr->setEnabled(0, 0);
        return got;
    };
    const CL_Clip *clip = cookCounting(0);
    const int whole = thePolls;
    ASSERT_NE(clip, nullptr) << errors("ip");
    EXPECT_EQ(clip->getNumTracks(), 2);
    // Each channel: a poll per 65536 gap samples, besides those after the
    // stages (at least the accumulation and the fill).
    EXPECT_GE(whole, 2 * (10 + 2)) << whole;

    // Stopped at the fifth poll: past the two segments, inside x's gap.
    ASSERT_EQ(runErrors("opparm ip blendfunc 4"), "");
    clip = cookCounting(5);
    EXPECT_EQ(thePolls, 5);
    if (clip) {
        EXPECT_LT(clip->getNumTracks(), 2);
        EXPECT_EQ(clip->getTrack("y"), nullptr);
    }
}

// Starts of the operation each channel is interpolated in.
int theChannelStarts = 0;
void countChannelStarts(UT_Interrupt *, int code, const char *label)
{
    if ((code == UT_INTERRUPT_START || code == UT_INTERRUPT_PUSH) && label &&
        std::strcmp(label, "Interpolating Between Channels") == 0)
        theChannelStarts++;
}

// Every channel is interpolated inside an operation of its own: three
// channels (z from the first input alone) open it three times.
TEST_F(CHOP_InterpolateTest, EachChannelIsAnOperationOfItsOwn)
{
    source("a", {"x", "y", "z"}, {{0, 0}, {1, 1}, {2, 2}});
    source("b", {"x", "y"}, {{4, 4}, {5, 5}}, 30, 6);
    ASSERT_EQ(runErrors("opadd interp ip\nopwire a -0 ip\nopwire b -1 ip\n"
                        "opparm ip match 1"),
              "");
    ASSERT_NE(cook("a"), nullptr);
    ASSERT_NE(cook("b"), nullptr);
    UT_Interrupt *intr = UTgetInterrupt();
    intr->setEnabled(1, 0);
    intr->setCallback(countChannelStarts);
    theChannelStarts = 0;
    const CL_Clip *clip = cook("ip");
    intr->setCallback(nullptr);
    intr->setEnabled(0, 0);
    ASSERT_NE(clip, nullptr) << errors("ip");
    EXPECT_EQ(clip->getNumTracks(), 3);
    EXPECT_EQ(theChannelStarts, 3);
}

TEST_F(CHOP_InterpolateTest, CycleCopiesMatchNumpy)
{
    std::vector<float> x;
    for (int i = 0; i < 12; i++)
        x.push_back((float)(i * i % 7) + 0.5f * (float)i);
    source("in", {"a"}, {x}, 30, 100);
    // Region 0 joins the copies without blending.
    ASSERT_EQ(runErrors("opadd cycle cy\nopwire in -0 cy\nopparm cy extremes 0 blendregion 0"), "");
    kvtest::ChopRefCases ref;
    struct Case {
        const char *what;
        float before, after;
        int mirror;
        int copiesBefore, copiesAfter;
    } cases[] = {
        {"one segment", 0, 0, 0, 0, 0},
        {"two before, one after", 2, 1, 0, 2, 1},
        {"mirrored, one before", 1, 1, 1, 1, 1},
        {"mirrored, two before", 2, 2, 1, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(runErrors("opparm cy before " + std::to_string(c.before) + " after " +
                      std::to_string(c.after) + " mirror " + std::to_string(c.mirror)),
                  "");
        const CL_Clip *clip = cook("cy");
        ASSERT_NE(clip, nullptr);
        // The home copy keeps the input's place.
        EXPECT_FLOAT_EQ(clip->getStart(), 100.0f - 12.0f * (float)c.copiesBefore);
        ref.add("cycle", c.what,
                "\"x\":" + ref.list(x) + ",\"before\":" + std::to_string(c.copiesBefore) +
                    ",\"after\":" + std::to_string(c.copiesAfter) + ",\"mirror\":" +
                    (c.mirror ? "true" : "false"),
                samples(clip, 0));
    }
    EXPECT_TRUE(ref.check(dir));
    // Fractional counts: 1.5 before is two copies (the first half used),
    // 1.0 is one whole copy.
    ASSERT_EQ(runErrors("opparm cy mirror 0 after 0 before 1.5"), "");
    const CL_Clip *clip = cook("cy");
    ASSERT_NE(clip, nullptr);
    const int half = clip->getTrackLength() - 24;
    EXPECT_GT(half, 4);
    EXPECT_LT(half, 8);
    ASSERT_EQ(runErrors("opparm cy before 1"), "");
    clip = cook("cy");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getTrackLength(), 24);
}

TEST_F(CHOP_InterpolateTest, CycleOfAHugeInputIsRefused)
{
    // 41 copies of 2.1 million samples pass the sample budget.
    ASSERT_EQ(runErrors("opadd wave big\nopparm big rate 1000 end 2100\n"
                  "opadd cycle cy\nopwire big -0 cy\nopparm cy before 20 after 20"),
              "");
    ASSERT_NE(cook("big"), nullptr);
    EXPECT_EQ(cook("cy"), nullptr);
    EXPECT_NE(errors("cy").find("more than"), std::string::npos) << errors("cy");

    // 41 copies of a million samples fit, but the start-to-end blend works
    // on three times as many.
    ASSERT_EQ(runErrors("opparm big end 1000"), "");
    ASSERT_NE(cook("big"), nullptr);
    EXPECT_EQ(cook("cy"), nullptr);
    EXPECT_NE(errors("cy").find("more than"), std::string::npos) << errors("cy");
}

} // namespace
