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

} // namespace
