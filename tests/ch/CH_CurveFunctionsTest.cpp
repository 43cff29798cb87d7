// Tests of the channel curve functions, the define and context-variable
// types, the string expander and the spline's kept fit.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_CurveFunctions.h"
#include "ch/CH_Expression.h"
#include "ch/CH_Segment.h"
#include "ch/CH_TensionSpline.h"
#include "tests/ch/ChTestFixture.h"
#include "expr/EXPR.h"
#include "tests/support/KvTestSupport.h"
#include "math/UT_Noise.h"
#include "math/UT_Vector3.h"
#include "tests/support/KvAllocCounter.h"

namespace {

CH_CurveContext
context(float start, float end, float in, float out, float t, float s0 = 0,
        float s1 = 0, float a0 = 0, float a1 = 0)
{
    CH_CurveContext c;
    c.t = t;
    c.start = start;
    c.end = end;
    c.in = in;
    c.out = out;
    c.s0 = s0;
    c.s1 = s1;
    c.a0 = a0;
    c.a1 = a1;
    return c;
}

// ---------------------------------------------------------------------
// Curve shapes against the independent reference table.

float
shapeValue(const std::string &tag, const CH_CurveContext &c, float power)
{
    if (tag == "linear")
        return CHcurveLinear(c);
    if (tag == "cubic")
        return CHcurveCubic(c);
    if (tag == "quintic")
        return CHcurveQuintic(c);
    if (tag == "bezier")
        return CHcurveBezier(c);
    if (tag == "ease")
        return CHcurveEase(c, CH_EASE_INOUT);
    if (tag == "easein")
        return CHcurveEase(c, CH_EASE_IN);
    if (tag == "easeout")
        return CHcurveEase(c, CH_EASE_OUT);
    if (tag == "easep")
        return CHcurveEasePower(c, CH_EASE_INOUT, power);
    if (tag == "easeinp")
        return CHcurveEasePower(c, CH_EASE_IN, power);
    if (tag == "easeoutp")
        return CHcurveEasePower(c, CH_EASE_OUT, power);
    ADD_FAILURE() << "unknown shape " << tag;
    return 0;
}

TEST(CurveShapesTest, MatchReferenceTable)
{
    const char *tags[] = {"linear", "cubic",  "quintic",  "bezier",
                          "ease",   "easein", "easeout",  "easep",
                          "easeinp", "easeoutp"};
    for (const char *tag : tags) {
        auto rows = kvtest::loadTaggedRecords(
            "tests/ch/data/curves_golden.txt", tag);
        ASSERT_FALSE(rows.empty()) << tag;
        // The bezier's time parameter is found to within 0.00001 in time.
        double rel = std::strcmp(tag, "bezier") == 0 ? 2e-3 : 2e-5;
        for (const auto &r : rows) {
            ASSERT_EQ(r.size(), 11u);
            CH_CurveContext c = context((float)r[0], (float)r[1], (float)r[2],
                                        (float)r[3], (float)r[9], (float)r[4],
                                        (float)r[5], (float)r[6], (float)r[7]);
            float got = shapeValue(tag, c, (float)r[8]);
            double want = r[10];
            EXPECT_NEAR(got, want, rel * std::max(1.0, std::fabs(want)) * 10)
                << tag << " set " << r[0] << ".." << r[1] << " t=" << r[9]
                << " p=" << r[8];
        }
    }
}

TEST(CurveShapesTest, LinearAndDegenerateSegments)
{
    EXPECT_FLOAT_EQ(CHcurveLinear(context(0, 1, 0, 10, 0.25f)), 2.5f);
    EXPECT_FLOAT_EQ(CHcurveLinear(context(0, 1, 0, 10, 1.5f)), 15.0f);
    // Degenerate (length 0.000005): midpoints, whatever t is.
    struct {
        const char *name;
        float value;
    } cases[] = {
        {"linear", CHcurveLinear(context(0, 0.000005f, 0, 10, 7))},
        {"cubic", CHcurveCubic(context(0, 0.000005f, 0, 10, 7, 3, 4))},
        {"quintic", CHcurveQuintic(context(0, 0.000005f, 0, 10, 7, 3, 4, 1, 1))},
        {"ease", CHcurveEase(context(0, 0.000005f, 0, 10, 0.000001f),
                             CH_EASE_INOUT)},
        {"easep", CHcurveEasePower(context(0, 0.000005f, 0, 10, 0.000001f),
                                   CH_EASE_INOUT, 1.0f)},
        {"bezier", CHcurveBezier(context(0, 0.000005f, 0, 10, 0.000001f, 1,
                                         1, 1, 1))},
    };
    for (auto &c : cases)
        EXPECT_FLOAT_EQ(c.value, 5.0f) << c.name;
}

TEST(CurveShapesTest, HermiteMidpointsAndQuinticAcceleration)
{
    EXPECT_FLOAT_EQ(CHcurveCubic(context(2, 4, 1, 3, 3)), 2.0f);
    EXPECT_FLOAT_EQ(CHcurveQuintic(context(2, 4, 1, 3, 3)), 2.0f);
    // a0 = 2 over L = 2: the second derivative in x at the start is 4.
    CH_CurveContext c = context(0, 2, 0, 0, 0, 0, 0, 2, 0);
    const float h = 1.0f / 64;
    c.t = -2 * h;
    float pm = CHcurveQuintic(c);
    c.t = 0;
    float p0 = CHcurveQuintic(c);
    c.t = 2 * h;
    float pp = CHcurveQuintic(c);
    // Steps of h in x (t = 2 x); central difference of the second order.
    float second = (pm - 2 * p0 + pp) / (h * h);
    EXPECT_NEAR(second, 4.0f, 0.1f);
}

TEST(CurveShapesTest, EaseEndsAndPowers)
{
    const int kinds[] = {CH_EASE_INOUT, CH_EASE_IN, CH_EASE_OUT};
    for (int k : kinds) {
        EXPECT_EQ(CHcurveEase(context(1, 3, -2, 7, 1), k), -2.0f);
        EXPECT_EQ(CHcurveEase(context(1, 3, -2, 7, 3), k), 7.0f);
        EXPECT_EQ(CHcurveEasePower(context(1, 3, -2, 7, 1), k, 3), -2.0f);
        EXPECT_EQ(CHcurveEasePower(context(1, 3, -2, 7, 3), k, 3), 7.0f);
    }
    EXPECT_FLOAT_EQ(CHcurveEasePower(context(0, 1, 0, 8, 0.5f),
                                     CH_EASE_INOUT, 2),
                    2.0f);
    EXPECT_NEAR(CHcurveEasePower(context(0, 1, 0, 1, 0.5f), CH_EASE_OUT, 2),
                std::sqrt(std::sin(M_PI / 4)), 1e-6);
    // Powers below 0.00001 (and NaN) shape like 0.00001: a blend that stays
    // between in and out.
    for (int k : kinds) {
        for (float p : {0.0f, -3.0f, 1e-7f, NAN}) {
            float v = CHcurveEasePower(context(0, 1, 10, 20, 0.3f), k, p);
            EXPECT_EQ(v, CHcurveEasePower(context(0, 1, 10, 20, 0.3f), k,
                                          0.00001f));
            EXPECT_GE(v, 10.0f);
            EXPECT_LE(v, 20.0f);
        }
    }
}

TEST(CurveShapesTest, BezierHandles)
{
    // Zero accelerations: handles of length 0, still reaching the keys.
    CH_CurveContext c = context(0, 2, 1, 5, 0, 3, -2, 0, 0);
    EXPECT_EQ(CHcurveBezier(c), 1.0f);
    c.t = 2;
    EXPECT_EQ(CHcurveBezier(c), 5.0f);
    c.t = 1.99999f;
    EXPECT_NEAR(CHcurveBezier(c), 5.0f, 1e-3);
    // With flat slopes a handle longer than the segment is cut at the other
    // key's time: it equals the handle of exactly the segment's length.
    for (float t : {0.2f, 0.9f, 1.5f}) {
        CH_CurveContext longer = context(0, 2, 0, 4, t, 0, 0, 50, 50);
        CH_CurveContext exact = context(0, 2, 0, 4, t, 0, 0, 2, 2);
        EXPECT_FLOAT_EQ(CHcurveBezier(longer), CHcurveBezier(exact)) << t;
    }
    // Steep slopes (|s| > 1) with handles: the curve stays monotone.
    float prev = -1e9f;
    for (int i = 0; i <= 40; i++) {
        CH_CurveContext s = context(0, 1, 0, 1, i / 40.0f, 8, 8, 0.3f, 0.3f);
        float v = CHcurveBezier(s);
        EXPECT_GE(v, prev - 1e-4f) << i;
        prev = v;
    }
}

TEST(CurveShapesTest, Wrap)
{
    struct {
        float q, s, e, want;
    } cases[] = {
        {0.25f, 0, 1, 0.25f},  {1.25f, 0, 1, 0.25f}, {-0.25f, 0, 1, 0.75f},
        {2.0f, 0, 1, 0.0f},    {0.5f, 2, 2, 2.0f},   {0.5f, 3, 1, 3.0f},
        {0.99995f, 0, 1, 0.0f}, {0.5f, 1, 3, 1.5f},
    };
    for (auto &c : cases)
        EXPECT_NEAR(CHcurveWrap(c.q, c.s, c.e), c.want, 1e-5)
            << c.q << " " << c.s << " " << c.e;
}

// ---------------------------------------------------------------------
// Functions evaluated inside channels.

class CH_CurveFunctionsTest : public ChTestFixture {
protected:
    void SetUp() override
    {
        ChTestFixture::SetUp();
        myCollection = new CH_Collection(manager());
        myCollection->setName("obj");
        myCollection->setFullPath("/obj");
        myChannel = myCollection->addChannel("tx");
        CHinvalidateSplineFit();
    }
    void TearDown() override
    {
        delete myCollection;
        myCollection = nullptr;
        ChTestFixture::TearDown();
    }

    // Appends a segment with its key values.
    CH_Segment *add(const char *expr, float length, float in, float out,
                    float s0 = 0, float s1 = 0, float a0 = 0, float a1 = 0)
    {
        CH_Segment *seg = new CH_Segment(expr, myChannel, length);
        myChannel->appendSegment(seg);
        seg->setInValue(in, 0);
        seg->setOutValue(out, 0);
        seg->setInSlope(s0, 0);
        seg->setOutSlope(s1, 0);
        seg->setInAcceleration(a0, 0);
        seg->setOutAcceleration(a1, 0);
        return seg;
    }

    float eval(float t) { return myCollection->evalChannel(myChannel, t); }

    CH_Collection *myCollection = nullptr;
    CH_Channel *myChannel = nullptr;
};

TEST_F(CH_CurveFunctionsTest, ShapesReadTheSegment)
{
    struct {
        const char *expr;
        float want;
    } cases[] = {
        {"constant()", 2.0f},
        {"linear()", CHcurveLinear(context(1, 3, 2, 6, 1.5f))},
        {"cubic()", CHcurveCubic(context(1, 3, 2, 6, 1.5f, 1, -1, 0.5f, 2))},
        {"quintic()",
         CHcurveQuintic(context(1, 3, 2, 6, 1.5f, 1, -1, 0.5f, 2))},
        {"bezier()", CHcurveBezier(context(1, 3, 2, 6, 1.5f, 1, -1, 0.5f, 2))},
        {"ease()", CHcurveEase(context(1, 3, 2, 6, 1.5f), CH_EASE_INOUT)},
        {"easein()", CHcurveEase(context(1, 3, 2, 6, 1.5f), CH_EASE_IN)},
        {"easeout()", CHcurveEase(context(1, 3, 2, 6, 1.5f), CH_EASE_OUT)},
        {"easep(2)",
         CHcurveEasePower(context(1, 3, 2, 6, 1.5f), CH_EASE_INOUT, 2)},
        {"easeinp(0.5)",
         CHcurveEasePower(context(1, 3, 2, 6, 1.5f), CH_EASE_IN, 0.5f)},
        {"easeoutp(3)",
         CHcurveEasePower(context(1, 3, 2, 6, 1.5f), CH_EASE_OUT, 3)},
        {"vmatch()", CHcurveCubic(context(1, 3, 2, 6, 1.5f))},
        {"raw() + 4", 4.0f},
        {"$IV * 10 + $OV", 26.0f},
        {"$LT", 1.5f},
    };
    add("constant()", 1, 0, 0);
    CH_Segment *seg = add("linear()", 2, 2, 6, 1, -1, 0.5f, 2);
    for (auto &c : cases) {
        seg->setExpression(c.expr);
        EXPECT_NEAR(eval(1.5f), c.want, 1e-5) << c.expr;
        EXPECT_EQ(EXPRerrorNumber, 0) << c.expr;
    }
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
}

TEST_F(CH_CurveFunctionsTest, ContextVariablesConvert)
{
    CH_Segment *seg = add("constant()", 1, 2, 2);
    struct {
        const char *expr;
        float want;
        int error;
    } cases[] = {
        {"strlen($CH) * 10 + strlen($OS)", 23, 0},  // "tx", "obj"
        {"vsize($T) + $T", 1.5f, 0},                // manager variable
        {"vsize($IV)", 0, EXPR_ERR_BAD_TYPE},       // local: float, string
    };
    for (auto &c : cases) {
        seg->setExpression(c.expr);
        EXPRerrorNumber = 0;
        UTgetErrorManager()->clearErrors();
        float v = eval(0.5f);
        if (c.error == 0) {
            EXPECT_FLOAT_EQ(v, c.want) << c.expr;
            EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0) << c.expr;
        } else {
            EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 1) << c.expr;
        }
    }
}

TEST_F(CH_CurveFunctionsTest, SegmentFunctionsWithoutAChannelGiveZero)
{
    const char *names[] = {"constant()", "linear()",   "cubic()",
                           "spline()",   "quintic()",  "ease()",
                           "easep(2)",   "easein()",   "easeinp(2)",
                           "easeout()",  "easeoutp(2)", "bezier()",
                           "matchin()",  "matchout()", "match()",
                           "vmatchin()", "vmatchout()", "vmatch()",
                           "repeat(1, 5)", "repeatt(0, 1)", "raw()"};
    for (const char *n : names) {
        CH_Expression e(n);
        EXPRerrorNumber = 0;
        EXPECT_EQ(e.evaluate(), 0.0f) << n;
        EXPECT_EQ(EXPRerrorNumber, 0) << n;
    }
}

TEST_F(CH_CurveFunctionsTest, MatchSamplesUsableNeighboursOnly)
{
    // A linear ramp of slope 4 before the match segment, 0.01 s of
    // constant after it (too short to sample).
    add("linear()", 1, 0, 4);
    CH_Segment *m = add("match()", 1, 7, 9);
    add("constant()", 0.01f, 9, 9);
    // Previous side: slope 4, base value 4 - 4/600; next side: slope 0,
    // base value out.
    float sp = (4 * (1 - 0.0016666667f) - 4 * (1 - 0.0165f)) * 67.415726f;
    float vp = 4 * (1 - 0.0016666667f);
    EXPECT_NEAR(eval(1.5f), CHcurveHermite(1.5f, 1, 2, vp, 9, sp, 0), 1e-4);

    m->setExpression("matchin()");
    EXPECT_NEAR(eval(1.25f), vp + sp * 0.25f, 1e-4);
    m->setExpression("vmatchin()");
    EXPECT_NEAR(eval(1.25f), 7 + sp * 0.25f, 1e-4);
    m->setExpression("matchout()");
    EXPECT_NEAR(eval(1.25f), 9.0f, 1e-5);
    m->setExpression("vmatchout()");
    EXPECT_NEAR(eval(1.25f), 9.0f, 1e-5);
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
}

TEST_F(CH_CurveFunctionsTest, MatchNeverSamplesAMatchNeighbour)
{
    // Two match segments side by side, neither evaluated before: each sees
    // the other as curve dependent, so neither samples across their key.
    add("match()", 1, 0, 2);
    add("match()", 1, 5, 8);
    float first = eval(0.5f);
    float second = eval(1.5f);
    EXPECT_NEAR(first, CHcurveHermite(0.5f, 0, 1, 0, 2, 0, 0), 1e-5);
    EXPECT_NEAR(second, CHcurveHermite(1.5f, 1, 2, 5, 8, 0, 0), 1e-5);
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
    // The same values once both are evaluated.
    EXPECT_EQ(eval(0.5f), first);
    EXPECT_EQ(eval(1.5f), second);
}

TEST_F(CH_CurveFunctionsTest, MatchOnAChannelThatDoesNotStartAtZero)
{
    myChannel->setStart(10, 0);
    add("linear()", 1, 0, 4);
    add("matchin()", 1, 7, 9);
    float vp = 4 * (1 - 0.0016666667f);
    // Samples are taken at the channel's own times, moved by its start.
    EXPECT_NEAR(eval(11.0f + 0.25f),
                vp + (4 * (1 - 0.0016666667f) - 4 * (1 - 0.0165f)) *
                             67.415726f * 0.25f,
                1e-3);
}

TEST_F(CH_CurveFunctionsTest, RepeatFramesAt24Fps)
{
    manager()->setFramesPerSecond(24);
    // A ramp over [0, 1) that the second segment repeats.
    add("linear()", 1, 0, 24);
    CH_Segment *rep = add("repeat(1, 25)", 2, 0, 0);
    EXPECT_NEAR(eval(1.5f), 12.0f, 1e-4);
    EXPECT_NEAR(eval(2.25f), 6.0f, 1e-4);
    // In phase with the segment's start.
    (void)rep;
    CH_Segment *pad = myChannel->getSegment(0);
    myChannel->changeSegmentLength(pad, 1.1f, 2, 0);
    pad->setOutValue(26.4f, 0);
    EXPECT_NEAR(eval(1.5f), 0.4f * 24, 1e-3);

    // Inside the repeated range the function itself gives 0.
    myChannel->destroySegmentIndex(0);
    myChannel->getSegment(0)->setExpression("repeat(1, 25)");
    for (float t : {0.0f, 0.5f, 0.99998f})
        EXPECT_EQ(eval(t), 0.0f) << t;
}

TEST_F(CH_CurveFunctionsTest, RepeatOfItsOwnPointStops)
{
    // The range is one point inside the repeat segment itself: each level
    // evaluates the same segment again until the recursion limit stops it.
    CH_Segment *seg = add("repeatt(0.5, 0.5)", 1, 0, 0);
    eval(0.25f);
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 1);
    seg->setExpression("repeatt(0.7, 0.2)");  // a backwards range
    eval(0.25f);
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 2);
}

TEST_F(CH_CurveFunctionsTest, TwoKeySplineIsAStraightLine)
{
    add("spline()", 1, 0, 2);
    EXPECT_NEAR(eval(0.5f), 1.0f, 1e-5);
}

TEST_F(CH_CurveFunctionsTest, SplineKeepsItsFitUntilTheRunChanges)
{
    const float values[] = {0, 3, 1, 4, 1, 5, 9};
    std::vector<CH_Segment *> segs;
    for (int i = 0; i < 6; i++)
        segs.push_back(add("spline()", 0.5f, values[i], values[i + 1]));

    unsigned fits = CHgetSplineFitCount();
    std::vector<float> cached;
    for (int i = 0; i <= 30; i++)
        cached.push_back(eval(i * 0.1f));
    EXPECT_EQ(CHgetSplineFitCount(), fits + 1);

    // A fresh fit at every time gives the same values bit for bit.
    for (int i = 0; i <= 30; i++) {
        CHinvalidateSplineFit();
        float fresh = eval(i * 0.1f);
        EXPECT_EQ(std::memcmp(&fresh, &cached[i], sizeof(float)), 0) << i;
    }

    // A changed key refits; its neighbourhood changes.
    fits = CHgetSplineFitCount();
    segs[3]->setOutValue(7, 1);
    float moved = eval(1.9f);
    EXPECT_EQ(CHgetSplineFitCount(), fits + 1);
    EXPECT_NE(moved, cached[19]);
    CHinvalidateSplineFit();
    EXPECT_EQ(eval(1.9f), moved);

    // A run broken by another shape fits only its own keys.
    segs[2]->setExpression("linear()");
    eval(2.6f);
    EXPECT_EQ(CHgetSplinePoints()->myCount, 4);
    EXPECT_FLOAT_EQ(CHgetSplinePoints()->myPoints[0].x, 1.5f);
}

TEST_F(CH_CurveFunctionsTest, SplineRunsOfManyChannelsKeepTheirOwnFits)
{
    // Two channels with different runs, evaluated in turn as a frame of
    // many animated parameters would: each run fits once, then reuses it.
    CH_Channel *other = myCollection->addChannel("ty");
    const float values[] = {0, 3, 1, 4, 1};
    for (int i = 0; i < 4; i++) {
        add("spline()", 0.5f, values[i], values[i + 1]);
        CH_Segment *seg = new CH_Segment("spline()", other, 0.25f);
        other->appendSegment(seg);
        seg->setInValue(values[4 - i], 0);
        seg->setOutValue(values[3 - i], 0);
    }
    unsigned fits = CHgetSplineFitCount();
    std::vector<float> first;
    for (int frame = 0; frame < 20; frame++) {
        float t = frame * 0.05f;
        first.push_back(eval(t));
        first.push_back(myCollection->evalChannel(other, t));
    }
    EXPECT_EQ(CHgetSplineFitCount(), fits + 2);
    // Same values as fitting afresh every time.
    for (int frame = 0; frame < 20; frame++) {
        float t = frame * 0.05f;
        CHinvalidateSplineFit();
        EXPECT_EQ(eval(t), first[2 * frame]) << frame;
        CHinvalidateSplineFit();
        EXPECT_EQ(myCollection->evalChannel(other, t), first[2 * frame + 1])
            << frame;
    }
}

TEST_F(CH_CurveFunctionsTest, SplineRunHoldsAtMost500Points)
{
    for (int i = 0; i < 600; i++)
        add("spline()", 0.01f, (float)(i % 7), (float)((i + 1) % 7));
    eval(0.005f);
    CH_TensionSpline *sp = CHgetSplinePoints();
    ASSERT_EQ(sp->myCount, 500);
    EXPECT_EQ(sp->myPoints[499].x, myChannel->getSegment(499)->getStart());
    EXPECT_EQ(sp->myPoints[0].x, 0.0f);
}

// A key held for no time (a segment of length 0) is no wrap: the run's
// keys are the segments' own starts, followed by the last one's end.
TEST_F(CH_CurveFunctionsTest, SplineRunThroughAZeroLengthSegment)
{
    add("spline()", 1, 0, 2);
    add("spline()", 0, 2, 5);
    add("spline()", 1, 5, 6);
    eval(0.5f);
    CH_TensionSpline *sp = CHgetSplinePoints();
    ASSERT_EQ(sp->myCount, 4);
    const float want[4][2] = {{0, 0}, {1, 2}, {1, 5}, {2, 6}};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sp->myPoints[i].x, want[i][0]);
        EXPECT_EQ(sp->myPoints[i].y, want[i][1]);
    }
    // Walking back over the held key from the segment after it.
    eval(1.5f);
    ASSERT_EQ(sp->myCount, 4);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sp->myPoints[i].x, want[i][0]);
    }
}

// A cycling channel's spline ring moves the wrapped keys' times by the
// channel length so that they increase. Taken as they stand (2, 0, 1, 2)
// the fit would see time run backwards and give a wrong curve.
TEST_F(CH_CurveFunctionsTest, CyclingSplineRingHasIncreasingKeys)
{
    add("spline()", 1, 0, 2);
    add("spline()", 1, 2, 1);
    add("spline()", 1, 1, 0);
    myChannel->setLeftType(CH_EXTEND_CYCLE);
    myChannel->setRightType(CH_EXTEND_CYCLE);
    float v = eval(1.5f);
    CH_TensionSpline *sp = CHgetSplinePoints();
    ASSERT_EQ(sp->myCount, 4);
    for (int i = 1; i < sp->myCount; i++)
        EXPECT_GT(sp->myPoints[i].x, sp->myPoints[i - 1].x) << i;
    EXPECT_GE(v, 0.5f);
    EXPECT_LE(v, 2.5f);
    // Each key is met again at its own time.
    EXPECT_NEAR(eval(1.0f), 2.0f, 1e-4);
    EXPECT_NEAR(eval(2.0f), 1.0f, 1e-4);
}

// ---------------------------------------------------------------------
// Functions that do not need a segment.

class CH_CurveFunctionsDirectTest : public ChTestFixture {
protected:
    float value(const char *text, uint32_t *flags = nullptr)
    {
        CH_Expression e(text);
        EXPRerrorNumber = 0;
        float v = e.evaluate();
        EXPECT_EQ(EXPRerrorNumber, 0) << text;
        if (flags)
            *flags = e.getFlags();
        return v;
    }
};

TEST_F(CH_CurveFunctionsDirectTest, TableIsRegistered)
{
    int n = 0;
    for (EXPR_Function *fn = CHgetCurveFunctionTable(); fn->name; fn++, n++)
        EXPECT_EQ(EXPRfindFunction(fn->name), fn) << fn->name;
    EXPECT_EQ(n, 28);
}

TEST_F(CH_CurveFunctionsDirectTest, TurbulenceDepthIsRoundedAndClamped)
{
    UT_Noise ref(0);
    ref.setType(0);
    UT_Noise sref(0);
    sref.setType(1);
    UT_Vector3 p(0.3f, 1.7f, -2.2f);
    struct {
        const char *text;
        UT_Noise *gen;
        unsigned octaves;
    } cases[] = {
        {"noise(0.3, 1.7, -2.2)", &ref, 0},
        {"turb(0.3, 1.7, -2.2, 12)", &ref, 10},
        {"turb(0.3, 1.7, -2.2, -3)", &ref, 0},
        {"turb(0.3, 1.7, -2.2, 2.5)", &ref, 3},
        {"turb(0.3, 1.7, -2.2, 2.49)", &ref, 2},
        {"snoise(0.3, 1.7, -2.2)", &sref, 0},
        {"sturb(0.3, 1.7, -2.2, 4)", &sref, 4},
    };
    for (auto &c : cases)
        EXPECT_EQ(value(c.text), c.gen->turbulence(p, c.octaves, 0.5f, 1.0f))
            << c.text;
    EXPECT_NE(value("turb(0.3, 1.7, -2.2, 3)"), value("turb(0.3, 1.7, -2.2, 2)"));
}

TEST_F(CH_CurveFunctionsDirectTest, DefinesKeepTheFirstValue)
{
    static CH_Define first = {"KVCURVE_SEL", 4.0f};
    static CH_Define same = {"KVCURVE_SEL", 4.0f};
    static CH_Define other = {"KVCURVE_SEL", 9.0f};
    testing::internal::CaptureStderr();
    CHaddDefine(&first);
    CHaddDefine(&same);
    CHaddDefine(&other);
    CHaddDefine(&other);
    std::string err = testing::internal::GetCapturedStderr();
    const std::string line =
        "WARNING: Symbol conflict for define KVCURVE_SEL\n";
    EXPECT_EQ(err, line + line);
    EXPECT_EQ(CHfindDefine("KVCURVE_SEL"), &first);
    EXPECT_EQ(value("KVCURVE_SEL + 1"), 5.0f);
    CH_Expression s("strcat(KVCURVE_SEL, \"x\")");
    char *text = s.evaluateString();
    EXPECT_STREQ(text, "4x");
    std::free(text);
}

TEST_F(CH_CurveFunctionsDirectTest, EvalPassesOnTimeDependence)
{
    uint32_t flags = 0;
    manager()->setEvaluateTime(1.0f);
    EXPECT_EQ(value("eval('$F') + 0", &flags), 61.0f);
    EXPECT_TRUE(flags & EXPR_FLAG_TIME);
    EXPECT_EQ(value("eval('3 * 2')", &flags), 6.0f);
    EXPECT_FALSE(flags & EXPR_FLAG_TIME);
    CH_Expression s("evals('$T')");
    char *text = s.evaluateString();
    EXPECT_STREQ(text, "1");
    std::free(text);
}

TEST_F(CH_CurveFunctionsDirectTest, GlobalVariablesAndExpansion)
{
    manager()->setEvaluateTime(0.5f);
    uint32_t flags = 0;
    EXPECT_EQ(value("$F", &flags), 31.0f);
    EXPECT_TRUE(flags & EXPR_FLAG_TIME);
    EXPECT_EQ(value("$FPS", &flags), 60.0f);
    EXPECT_FALSE(flags & EXPR_FLAG_TIME);

    char *s = CHexpandExpressionString("frame $F of $NFRAMES");
    EXPECT_STREQ(s, "frame 31 of 600");
    std::free(s);
    s = CHexpandExpressionString(nullptr);
    EXPECT_STREQ(s, "");
    std::free(s);
}

// A string with a variable is expanded when the expression runs; a
// variable that follows the time makes the expression time dependent, a
// constant one does not.
TEST_F(CH_CurveFunctionsDirectTest, ExpandedStringsPassOnTimeDependence)
{
    manager()->setEvaluateTime(0.5f);
    const struct {
        const char *text;
        const char *want;
        bool time;
    } cases[] = {
        {"strcat(\"f\", \"$F\")", "f31", true},
        {"strcat(\"n\", \"$NFRAMES\")", "n600", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        CH_Expression e(c.text);
        EXPRerrorNumber = 0;
        char *text = e.evaluateString();
        EXPECT_EQ(EXPRerrorNumber, 0);
        EXPECT_STREQ(text, c.want);
        std::free(text);
        EXPECT_EQ((e.getFlags() & EXPR_FLAG_TIME) != 0, c.time);
    }
}

TEST_F(CH_CurveFunctionsDirectTest, ParamReadsNamedVariables)
{
    EXPECT_EQ(value("param('kvcurve_x', 3)"), 3.0f);
    int owner = 0;
    void *who = &owner;
    manager()->setVariable("kvcurve_x", 5, &who);
    EXPECT_EQ(value("param('kvcurve_x', 3)"), 5.0f);
    manager()->releaseVariables(&owner);
    EXPECT_EQ(value("param('kvcurve_x', 3)"), 3.0f);
}

} // namespace

// ---------------------------------------------------------------------
// Allocation count of the evaluation path: the heap functions of this test
// program count their calls while counting is switched on (not under the
// sanitizers, which bring their own heap functions).

namespace {
volatile bool &theCounting = kvtest::allocationCounting;
volatile long &theAllocations = kvtest::allocationCount;
} // namespace

namespace {

TEST_F(CH_CurveFunctionsTest, EvaluationAllocatesNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns the heap functions";
#endif
    // The counter sees allocations at all.
    ASSERT_TRUE(kvtest::allocationCounterWorks());

    add("linear()", 0.5f, 0, 2);
    add("cubic()", 0.5f, 2, 1, 1, -1);
    add("bezier()", 0.5f, 1, 3, 0.5f, 0.5f, 0.2f, 0.2f);
    add("spline()", 0.5f, 3, 0);
    add("spline()", 0.5f, 0, 2);
    add("ease()", 0.5f, 2, 4);
    add("easeoutp(2)", 0.5f, 4, 1);
    add("quintic()", 0.5f, 1, 1, 2, 2, 1, 1);
    add("match()", 0.5f, 1, 0);
    add("linear()", 0.5f, 0, 2);
    add("repeatt(0, 1)", 0.5f, 0, 0);
    add("sin($T * 90) * $IV + turb($T, 0, 0, 3)", 0.5f, 5, 5);
    const int n = 130;
    float warm = 0;
    for (int i = 0; i < n; i++)
        warm += eval(i * 0.05f);
    theAllocations = 0;
    theCounting = true;
    float sum = 0;
    for (int i = 0; i < n; i++)
        sum += eval(i * 0.05f);
    theCounting = false;
    EXPECT_EQ(theAllocations, 0);
    EXPECT_EQ(sum, warm);
}

} // namespace

TEST_F(CH_CurveFunctionsTest, SplineChannelsOfTwoThreadsKeepTheirOwnPoints)
{
    // Threads cooking networks of their own evaluate spline channels at
    // the same time: each run's points are collected and fitted apart.
    // Each thread refits at every time, so the collected points are used
    // while the other thread collects its own.
    const float keys[2][6] = {{0, 3, 1, 4, 1, 5}, {9, -2, 6, -5, 3, 0}};
    CH_Collection *own[2];
    CH_Channel *channel[2];
    for (int k = 0; k < 2; k++) {
        own[k] = new CH_Collection(manager());
        own[k]->setName(k ? "b" : "a");
        own[k]->setFullPath(k ? "/b" : "/a");
        channel[k] = own[k]->addChannel("tx");
        for (int i = 0; i < 5; i++) {
            CH_Segment *seg = new CH_Segment("spline()", channel[k], 0.5f);
            channel[k]->appendSegment(seg);
            seg->setInValue(keys[k][i], 0);
            seg->setOutValue(keys[k][i + 1], 0);
        }
    }
    const int frames = 4000;
    std::vector<float> alone[2], together[2];
    for (int k = 0; k < 2; k++)
        for (int f = 0; f < frames; f++) {
            CHinvalidateSplineFit();
            alone[k].push_back(own[k]->evalChannel(channel[k], f * 2.5f / frames));
        }
    std::atomic<int> ready{0};
    std::thread threads[2];
    for (int k = 0; k < 2; k++)
        threads[k] = std::thread([&, k]() {
            // Both start together.
            ready++;
            while (ready.load() < 2) {
            }
            for (int f = 0; f < frames; f++) {
                CHinvalidateSplineFit();
                together[k].push_back(own[k]->evalChannel(channel[k], f * 2.5f / frames));
            }
        });
    for (std::thread &t : threads)
        t.join();
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(together[k], alone[k]);
        delete own[k];
    }
}
