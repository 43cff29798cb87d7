// Merging tracks over a common time range: the ten alignment rules'
// ranges, resampling onto the range, unique names and the refusals.
#include <gtest/gtest.h>

#include "clip/CL_Clip.h"
#include "clip/CL_ClipMerge.h"

namespace {

// A clip of one track "name" at rate with samples first, first + 1, ...
std::unique_ptr<CL_Clip> ramp(const char *name, float rate, float start,
                              int length, float first)
{
    auto c = std::make_unique<CL_Clip>(length);
    c->setRate(rate);
    c->setStart(start);
    CL_Track *t = c->addTrack(name);
    for (int i = 0; i < length; i++)
        (*t)(i) = first + i;
    return c;
}

TEST(CL_ClipMergeTest, RangesByRule)
{
    auto a = ramp("tx", 10, 0, 11, 0);    // 0 .. 1 s
    auto b = ramp("tx", 10, 5, 16, 100);  // 0.5 .. 2 s
    std::vector<const CL_Track *> list = {a->getTrack(0), b->getTrack(0)};
    struct Case {
        int rule;
        float start, end;
        int length;
    } cases[] = {
        {CL_ALIGN_EXTEND, 0, 2, 21},      {CL_ALIGN_STRETCH, 0, 2, 21},
        {CL_ALIGN_SHIFT_MIN, 0, 1.5f, 16}, {CL_ALIGN_SHIFT_MAX, 0.5f, 2, 16},
        {CL_ALIGN_SHIFT_FIRST, 0, 1, 11}, {CL_ALIGN_TRIM, 0.5f, 1, 6},
        {CL_ALIGN_SQUASH, 0.5f, 1, 6},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.rule);
        CL_Clip out;
        CL_ClipMerge m;
        ASSERT_EQ(m.merge(list, out, k.rule, 10, 0), 1);
        EXPECT_NEAR(m.getStart(), k.start, 1e-5);
        EXPECT_NEAR(m.getEnd(), k.end, 1e-5);
        EXPECT_EQ(out.getTrackLength(), k.length);
        ASSERT_EQ(out.getNumTracks(), 2);
        EXPECT_STREQ(out.getTrack(0)->getName(), "tx");
        EXPECT_STREQ(out.getTrack(1)->getName(), "tx1");
    }
    // Extend: the first input holds its last value past 1 s; the second
    // holds its first before 0.5 s.
    CL_Clip out;
    CL_ClipMerge m;
    ASSERT_EQ(m.merge(list, out, CL_ALIGN_EXTEND, 10, 0), 1);
    for (int k = 0; k < 21; k++) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ((*out.getTrack(0))(k), k <= 10 ? k : 10);
        EXPECT_FLOAT_EQ((*out.getTrack(1))(k), k <= 5 ? 100 : 100 + (k - 5));
    }
    // Trim: samples 5 .. 10 of both.
    ASSERT_EQ(m.merge(list, out, CL_ALIGN_TRIM, 10, 0), 1);
    EXPECT_FLOAT_EQ(out.getStart(), 5);
    EXPECT_FLOAT_EQ((*out.getTrack(0))(0), 5);
    EXPECT_FLOAT_EQ((*out.getTrack(1))(5), 105);
    EXPECT_EQ(m.needsFit(10), 1);
}

TEST(CL_ClipMergeTest, ShiftToMaximumAndRefusals)
{
    auto a = ramp("a", 10, 20, 11, 0); // 2 .. 3 s, 1 s long
    auto b = ramp("b", 10, 0, 21, 0);  // 0 .. 2 s, 2 s long
    std::vector<const CL_Track *> list = {a->getTrack(0), b->getTrack(0)};
    CL_ClipMerge m;
    float s = 0, e = 0;
    ASSERT_EQ(m.computeRange(list, CL_ALIGN_SHIFT_MAX, s, e, 0), 1);
    EXPECT_NEAR(s, 1, 1e-5);
    EXPECT_NEAR(e, 3, 1e-5);

    CL_Clip out;
    out.addTrack("keep");
    EXPECT_EQ(m.merge(list, out, CL_ALIGN_EXTEND, 0, 0), 0);
    EXPECT_EQ(out.getNumTracks(), 1);
    EXPECT_EQ(m.merge({}, out, CL_ALIGN_EXTEND, 10, 0), 0);
    EXPECT_EQ(m.computeRange({}, CL_ALIGN_EXTEND, s, e, 0), 0);
    // A range longer than the sample budget is refused.
    float from = 0, to = 1e9f;
    EXPECT_EQ(m.merge(list, out, CL_ALIGN_EXTEND, 10, 0, &from, &to, 1000), 0);
    // A track already on the range needs no fit.
    std::vector<const CL_Track *> one = {b->getTrack(0)};
    ASSERT_EQ(m.computeRange(one, CL_ALIGN_EXTEND, s, e, 0), 1);
    EXPECT_EQ(m.needsFit(10), 0);
}

// Rules 0, 6, 7 and 9 and how each input fills the output, against values
// worked by hand from the rules' table: a ramp of S samples resampled
// linearly onto D > S values reads position k (S - 1) / (D - 1).
TEST(CL_ClipMergeTest, AutomaticFirstIntervalAndStretchedSamples)
{
    auto a = ramp("a", 10, 0, 11, 0);    // 0 .. 1 s, values 0 .. 10
    auto b = ramp("b", 10, 5, 16, 100);  // 0.5 .. 2 s, values 100 .. 115
    std::vector<const CL_Track *> list = {a->getTrack(0), b->getTrack(0)};
    struct Case {
        const char *what;
        int rule;
        float time;
        float start, end;
        int length;
    } cases[] = {
        // Only a ends within 0.1 s of 1.05 s: its own range.
        {"auto near a", CL_ALIGN_AUTO, 1.05f, 0, 1, 11},
        // b alone ends within 0.1 s of 1.95 s.
        {"auto near b", CL_ALIGN_AUTO, 1.95f, 0.5f, 2, 16},
        // Nobody ends near 5 s: earliest start to latest end.
        {"auto none near", CL_ALIGN_AUTO, 5, 0, 2, 21},
        {"trim1", CL_ALIGN_TRIM_FIRST, 0, 0, 1, 11},
        {"stretch1", CL_ALIGN_STRETCH_FIRST, 0, 0, 1, 11},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        CL_Clip out;
        CL_ClipMerge m;
        ASSERT_EQ(m.merge(list, out, k.rule, 10, k.time), 1);
        EXPECT_NEAR(m.getStart(), k.start, 1e-5);
        EXPECT_NEAR(m.getEnd(), k.end, 1e-5);
        EXPECT_EQ(out.getTrackLength(), k.length);
        EXPECT_NEAR(out.getStart(), k.start * 10, 1e-4);
    }

    struct Fill {
        const char *what;
        int rule;
        int k;
        float a, b; // expected samples k of the two output tracks
    } fills[] = {
        // Stretch to min/max (21 samples): a's 11 over 21 reads k / 2, b's
        // 16 over 21 reads 100 + 0.75 k.
        {"stretch 0", CL_ALIGN_STRETCH, 0, 0, 100},
        {"stretch 7", CL_ALIGN_STRETCH, 7, 3.5f, 105.25f},
        {"stretch 20", CL_ALIGN_STRETCH, 20, 10, 115},
        // Shift to minimum (0 .. 1.5 s, 16 samples): each from its own
        // start; a holds its last value past 1 s.
        {"shift min 3", CL_ALIGN_SHIFT_MIN, 3, 3, 103},
        {"shift min 15", CL_ALIGN_SHIFT_MIN, 15, 10, 115},
        // Shift to maximum (0.5 .. 2 s): each ending at its own end; a
        // holds its first value before 0 s.
        {"shift max 0", CL_ALIGN_SHIFT_MAX, 0, 0, 100},
        {"shift max 15", CL_ALIGN_SHIFT_MAX, 15, 10, 115},
        {"shift max 10", CL_ALIGN_SHIFT_MAX, 10, 5, 110},
        // Stretch to first interval (11 samples): b's 16 over 11 is a
        // reduction, box means of step 1.5; its ends are cut at the data.
        {"stretch1 5", CL_ALIGN_STRETCH_FIRST, 5, 5, 107.5f},
        // Squash (0.5 .. 1 s, 6 samples): a's 11 onto 6 (step 2), b's 16
        // onto 6 (step 3); sample 2 is a's 4 and b's 106.
        {"squash 2", CL_ALIGN_SQUASH, 2, 4, 106},
    };
    for (const Fill &f : fills) {
        SCOPED_TRACE(f.what);
        CL_Clip out;
        CL_ClipMerge m;
        ASSERT_EQ(m.merge(list, out, f.rule, 10, 0), 1);
        ASSERT_EQ(out.getNumTracks(), 2);
        EXPECT_NEAR((*out.getTrack(0))(f.k), f.a, 1e-4);
        EXPECT_NEAR((*out.getTrack(1))(f.k), f.b, 1e-4);
    }
}

// Names are made unique only when the output held no tracks; an output
// that held tracks keeps its own setting, and the setting is restored.
TEST(CL_ClipMergeTest, UniqueNamesFollowTheOutputsOwnSettingWhenItHeldTracks)
{
    auto a = ramp("tx", 10, 0, 11, 0);
    auto b = ramp("tx", 10, 0, 11, 0);
    std::vector<const CL_Track *> list = {a->getTrack(0), b->getTrack(0)};
    CL_Clip out;
    out.setUniqueNames(false);
    out.addTrack("old");
    CL_ClipMerge m;
    ASSERT_EQ(m.merge(list, out, CL_ALIGN_EXTEND, 10, 0), 1);
    ASSERT_EQ(out.getNumTracks(), 2);
    EXPECT_STREQ(out.getTrack(0)->getName(), "tx");
    EXPECT_STREQ(out.getTrack(1)->getName(), "tx");
    EXPECT_FALSE(out.getUniqueNames());

    CL_Clip fresh;
    fresh.setUniqueNames(false);
    ASSERT_EQ(m.merge(list, fresh, CL_ALIGN_EXTEND, 10, 0), 1);
    EXPECT_STREQ(fresh.getTrack(1)->getName(), "tx1");
    EXPECT_FALSE(fresh.getUniqueNames());
}

} // namespace
