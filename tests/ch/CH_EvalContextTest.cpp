// A channel's segment expressions evaluate for the channel's context: the
// channel functions get the time, the collection and the channel from
// their argument, also when the manager's own evaluation state names
// another collection.
#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_EvalContext.h"
#include "ch/CH_Manager.h"
#include "ch/CH_Segment.h"
#include "expr/EXPR.h"
#include "tests/ch/ChTestFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct Seen {
    int calls = 0;
    EXPR_Context::Kind kind = EXPR_Context::PLAIN;
    float time = -1.0f;
    CH_Collection *collection = nullptr;
    CH_Channel *channel = nullptr;
};
Seen theSeen;

void
seeContext(EXPR_Function *, EXPR_Value *result, EXPR_Value **,
           const EXPR_Context &ctx)
{
    theSeen.calls++;
    theSeen.kind = ctx.kind;
    CH_EvalContext c = CHevalContext(ctx);
    theSeen.time = c.time;
    theSeen.collection = c.collection;
    theSeen.channel = c.channel;
    result->data.f = 1.0f;
}

EXPR_Function theSee(EXPR_FLAG_TIME | EXPR_FLAG_UNCACHEABLE, "zz_see", 0,
                     EXPR_TYPE_FLOAT, nullptr, seeContext);

// zz_nest(fail) evaluates theInner for the context it is handed, after
// recording error 11 when fail is not 0, and gives its value; what the
// nested evaluation gave and left as the error number is kept.
EXPR_Expression *theInner = nullptr;
float theInnerValue = -1.0f;
int theInnerError = -1;

void
nestContext(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
            const EXPR_Context &ctx)
{
    if (args[0]->data.f != 0.0f)
        EXPRsetError(EXPR_ERR_BAD_OPERATION);
    theInnerValue = EXPRevalFloat(theInner, ctx);
    theInnerError = EXPRerrorNumber;
    result->data.f = theInnerValue;
}

const int theNestArgs[] = {EXPR_TYPE_FLOAT};
EXPR_Function theNest(EXPR_FLAG_UNCACHEABLE, "zz_nest", 1, EXPR_TYPE_FLOAT,
                      theNestArgs, nestContext);

class CH_EvalContextTest : public ChTestFixture {
protected:
    static void SetUpTestSuite()
    {
        EXPRaddFunction(&theSee);
        EXPRaddFunction(&theNest);
    }
    static void TearDownTestSuite()
    {
        EXPRremoveFunction(&theSee);
        EXPRremoveFunction(&theNest);
    }
    void SetUp() override
    {
        ChTestFixture::SetUp();
        theSeen = Seen();
    }
};

TEST_F(CH_EvalContextTest, SegmentExpressionsGetTheChannelsContext)
{
    CH_Collection c(manager()), outer(manager());
    CH_Channel *tx = c.addChannel("tx");
    tx->appendSegment(new CH_Segment("zz_see()", tx, 1.0f));
    CH_Channel *other = outer.addChannel("o");
    manager()->setEvaluateTime(7.0f);
    manager()->setEvalCollection(&outer);
    outer.setCurrentChannel(other);

    for (float t : {0.25f, 0.0f, 0.75f}) {
        SCOPED_TRACE(t);
        theSeen = Seen();
        EXPECT_FLOAT_EQ(c.evalChannel(tx, t), 1.0f);
        EXPECT_EQ(theSeen.calls, 1);
        EXPECT_EQ(theSeen.kind, EXPR_Context::CHANNEL);
        EXPECT_FLOAT_EQ(theSeen.time, t);
        EXPECT_EQ(theSeen.collection, &c);
        EXPECT_EQ(theSeen.channel, tx);
    }
    // The manager's own state is as it was.
    EXPECT_EQ(manager()->getEvaluateTime(), 7.0f);
    EXPECT_EQ(manager()->getEvalCollection(), &outer);
    EXPECT_EQ(EXPRerrorNumber, 0);
}

TEST_F(CH_EvalContextTest, EvaluationsOutsideChannelsGetTheManagersState)
{
    CH_Collection outer(manager());
    CH_Channel *other = outer.addChannel("o");
    outer.setCurrentChannel(other);
    manager()->setEvaluateTime(3.0f);
    manager()->setEvalCollection(&outer);

    int dependent = 0;
    EXPECT_FLOAT_EQ(
        manager()->evaluateFloat("zz_see()", 2.0f, nullptr, &dependent), 1.0f);
    EXPECT_EQ(theSeen.calls, 1);
    EXPECT_FLOAT_EQ(theSeen.time, 2.0f);
    EXPECT_EQ(theSeen.collection, &outer);
    EXPECT_EQ(theSeen.channel, other);
    manager()->setEvalCollection(nullptr);
}

// Two evaluations alive at once, for different collections, channels and
// times, run one after the other several times over while the manager's
// own state names a third time and no collection: each reads its own
// time, frame and channel. The values are worked by hand at 60 fps and
// 600 frames: t = 0.5 is frame 31, t = 1.25 frame 76, t = 7 frame 421.
TEST_F(CH_EvalContextTest, InterleavedContextsReadTheirOwnVariables)
{
    CH_Collection a(manager()), b(manager());
    CH_Channel *ta = a.addChannel("ta");
    CH_Channel *tb = b.addChannel("tb");
    const CH_EvalContext atA(0.5f, manager(), &a, ta);
    const CH_EvalContext atB(1.25f, manager(), &b, tb);

    struct Case {
        const char *source;
        int fast;
        float a, b, manager;
    };
    const Case floats[] = {
        {"$T * 100 + $F", 1, 81.0f, 201.0f, 1121.0f},
        {"$T * 100 + $F", 0, 81.0f, 201.0f, 1121.0f},
        {"$FF * 2 + $NFRAMES", 1, 662.0f, 752.0f, 1442.0f},
        {"$FF * 2 + $NFRAMES", 0, 662.0f, 752.0f, 1442.0f},
        {"$TEND - $T", 1, 9.48333f, 8.73333f, 2.98333f},
    };
    for (const Case &c : floats) {
        SCOPED_TRACE(std::string(c.source) + (c.fast ? " fast" : " general"));
        CH_EvalContext inA(atA), inB(atB);
        EXPR_Context plain;
        inA.fastPath = inB.fastPath = plain.fastPath = c.fast != 0;
        // Compiled while the manager evaluates a's collection, then the
        // manager moves on to a time and a state of its own.
        manager()->setEvaluateTime(0.0f);
        manager()->setEvalCollection(&a);
        EXPR_Expression *expr = EXPRnewExpression();
        EXPRsetSource(expr, c.source);
        EXPRevalFloat(expr, plain);
        manager()->setEvalCollection(nullptr);
        manager()->setEvaluateTime(7.0f);
        for (int round = 0; round < 3; round++) {
            EXPECT_NEAR(EXPRevalFloat(expr, inA), c.a, 1e-3f);
            EXPECT_NEAR(EXPRevalFloat(expr, inB), c.b, 1e-3f);
        }
        // Without a channel context the manager's state applies.
        EXPECT_NEAR(EXPRevalFloat(expr, plain), c.manager, 1e-3f);
        EXPECT_EQ(EXPRerrorNumber, 0);
        EXPRfreeExpression(expr);
    }

    // A channel variable names the context's channel, also for a
    // collection other than the one it was compiled for.
    manager()->setEvalCollection(&a);
    a.setCurrentChannel(ta);
    EXPR_Expression *name = EXPRnewExpression();
    EXPRsetSource(name, "$CH + \"@\" + $F");
    std::free(EXPRevalString(name));
    manager()->setEvalCollection(nullptr);
    for (int round = 0; round < 2; round++) {
        char *x = EXPRevalString(name, atA);
        char *y = EXPRevalString(name, atB);
        EXPECT_STREQ(x, "ta@31");
        EXPECT_STREQ(y, "tb@76");
        std::free(x);
        std::free(y);
    }
    EXPRfreeExpression(name);

    // The channels' own expressions, evaluated for the two contexts by
    // turns.
    ta->appendSegment(new CH_Segment("$T * 100 + $F", ta, 10.0f));
    tb->appendSegment(new CH_Segment("$T * 100 + $F", tb, 10.0f));
    for (int round = 0; round < 2; round++) {
        EXPECT_FLOAT_EQ(ta->evaluate(0.5f, &atA), 81.0f);
        EXPECT_FLOAT_EQ(tb->evaluate(1.25f, &atB), 201.0f);
    }
    EXPECT_EQ(manager()->getEvaluateTime(), 7.0f);
}

// The same on the string path: a string's $ variables and back-quoted
// expressions expand for the context the evaluation runs for (its time,
// collection and channel), by turns for two contexts, while the manager's
// own state names a third time and no collection.
TEST_F(CH_EvalContextTest, InterleavedContextsExpandTheirOwnStrings)
{
    CH_Collection a(manager()), b(manager());
    CH_Channel *ta = a.addChannel("ta");
    CH_Channel *tb = b.addChannel("tb");
    a.setCurrentChannel(ta);
    b.setCurrentChannel(tb);
    const CH_EvalContext atA(0.5f, manager(), &a, ta);
    const CH_EvalContext atB(1.25f, manager(), &b, tb);

    struct Case {
        const char *source;
        const char *a, *b, *manager;
    };
    const Case cases[] = {
        {"\"f$F t$T\"", "f31 t0.5", "f76 t1.25", "f421 t7"},
        {"\"${CH}/$F2\"", "ta/31", "tb/76", "/421"},
        {"\"`$F * 2`:`$T * 100`\"", "62:50", "152:125", "842:700"},
        // The manager's state names no collection, so no channel.
        {"\"`$CH`\"", "ta", "tb", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        manager()->setEvaluateTime(0.0f);
        manager()->setEvalCollection(&a);
        EXPR_Expression *expr = EXPRnewExpression();
        EXPRsetSource(expr, c.source);
        std::free(EXPRevalString(expr));
        manager()->setEvalCollection(nullptr);
        manager()->setEvaluateTime(7.0f);
        for (int round = 0; round < 3; round++) {
            char *x = EXPRevalString(expr, atA);
            char *y = EXPRevalString(expr, atB);
            EXPECT_STREQ(x, c.a);
            EXPECT_STREQ(y, c.b);
            std::free(x);
            std::free(y);
        }
        EXPECT_EQ(EXPRerrorNumber, 0);
        // Without a channel context the manager's state applies.
        if (c.manager) {
            char *m = EXPRevalString(expr);
            EXPECT_STREQ(m, c.manager);
            std::free(m);
            EXPECT_EQ(EXPRerrorNumber, 0);
        }
        EXPRfreeExpression(expr);
    }
    EXPECT_EQ(manager()->getEvaluateTime(), 7.0f);
    EXPECT_EQ(manager()->getEvalCollection(), nullptr);

    // A channel's own segment expression reads a string variable of its
    // context's channel.
    ta->appendSegment(new CH_Segment("strlen(\"$CH$CH\") + $F", ta, 10.0f));
    tb->appendSegment(new CH_Segment("strlen(\"$CH\") + $F", tb, 10.0f));
    for (int round = 0; round < 2; round++) {
        EXPECT_FLOAT_EQ(ta->evaluate(0.5f, &atA), 35.0f);
        EXPECT_FLOAT_EQ(tb->evaluate(1.25f, &atB), 78.0f);
    }
}

// Programs of one step read $T, $F and $FF from the context made for each
// evaluation, at times between frames and at frames that fall on the half
// between two whole frames (the whole frame then rounds up), on both
// sides of zero. The values come from a transcription of the frame rules
// in float arithmetic (Python with numpy): the frame v = t * fps + 1,
// $FF = v rounded to five significant digits (a negative v to a whole
// number, halves up), $F = floor($FF + 0.5). The flat form and the general
// walk give the same bits, the same error and the same flags, and nothing
// of the manager changes.
TEST_F(CH_EvalContextTest, OneStepProgramsReadTheContextsTimeAndFrame)
{
    struct Time {
        float fps, t;
        float frame, fullFrame;  // $F, $FF
    };
    const Time times[] = {
        {60.0f, 0.125f, 9.0f, 8.5f},                    // v = 8.5
        {24.0f, 0.0625f, 3.0f, 2.5f},                   // v = 2.5
        {60.0f, -0.125f, -6.0f, -6.0f},                 // v = -6.5
        {30.0f, 0.51f, 16.0f, 16.299999237060547f},     // between frames
        {60.0f, 1.0f / 3.0f, 21.0f, 21.0f},
        {25.0f, 0.02f, 2.0f, 1.5f},                     // v = 1.5
        {24.0f, 10.0208333f, 242.0f, 241.5f},           // v = 241.5
        {60.0f, -1.2345f, -73.0f, -73.0f},              // v = -73.07
    };
    enum Form { TIME, FRAME, FULL_FRAME, ONE_MINUS_TIME, LOWER, OVERFLOW };
    struct Source {
        const char *text;
        Form form;
    };
    const Source sources[] = {
        {"$T + 0", TIME},      {"$F * 1", FRAME},
        {"$FF - 0", FULL_FRAME}, {"1 - $T", ONE_MINUS_TIME},
        {"min($F, $T)", LOWER}, {"$T * 1e39", OVERFLOW},
    };
    const float *published = CH_Manager::getGlobalValueCell(CH_GLOBAL_F);
    ASSERT_NE(published, nullptr);
    manager()->setEvaluateTime(7.0f);
    const float publishedFrame = *published;
    for (const Time &at : times) {
        manager()->setFramesPerSecondKeepFrames(at.fps);
        manager()->setEvaluateTime(7.0f);
        const float before = *published;
        for (const Source &src : sources) {
            SCOPED_TRACE(std::string(src.text) + " at " +
                         std::to_string(at.t) + " s, " +
                         std::to_string(at.fps) + " fps");
            float want = 0.0f;
            int error = EXPR_ERR_NONE;
            switch (src.form) {
            case TIME: want = at.t; break;
            case FRAME: want = at.frame; break;
            case FULL_FRAME: want = at.fullFrame; break;
            case ONE_MINUS_TIME: want = 1.0f - at.t; break;
            case LOWER: want = at.frame < at.t ? at.frame : at.t; break;
            case OVERFLOW: error = EXPR_ERR_BAD_OPERATION; break;
            }
            std::string seen[2];
            for (int fast = 0; fast < 2; fast++) {
                EXPR_Expression *expr = EXPRnewExpression();
                EXPRsetSource(expr, src.text);
                EXPRevalFloat(expr);
                for (int round = 0; round < 3; round++) {
                    // A context made for each evaluation, as a channel
                    // evaluation makes it.
                    CH_EvalContext ctx(at.t, manager(), nullptr);
                    ctx.fastPath = fast != 0;
                    EXPRclearError();
                    const float got = EXPRevalFloat(expr, ctx);
                    EXPECT_EQ(got, want);
                    EXPECT_EQ(EXPRerrorNumber, error);
                    EXPECT_NE(expr->flags & EXPR_FLAG_TIME, 0u);
                    seen[fast] += std::to_string(got) + " e" +
                                  std::to_string(EXPRerrorNumber) + " x" +
                                  std::to_string(expr->flags) + " ";
                }
                EXPRfreeExpression(expr);
                EXPRclearError();
            }
            EXPECT_EQ(seen[1], seen[0]);
        }
        EXPECT_EQ(manager()->getEvaluateTime(), 7.0f);
        EXPECT_EQ(*published, before);
    }
    manager()->setFramesPerSecondKeepFrames(60.0f);
    manager()->setEvaluateTime(7.0f);
    EXPECT_EQ(*published, publishedFrame);
}

// A nested evaluation of a compiled one-step program, started by a
// function of an evaluation that has already recorded an error, does not
// run as a fresh evaluation: it gives 0 and keeps the error, which fails
// the outer evaluation; the nested expression then compiles afresh and
// reads its context again. Without the error it gives the context's time.
TEST_F(CH_EvalContextTest, ErrorBeforeANestedEvaluationFailsIt)
{
    theInner = EXPRnewExpression();
    EXPRsetSource(theInner, "$T + 0");
    EXPRevalFloat(theInner);
    EXPR_Expression *outer = EXPRnewExpression();
    for (int fast = 0; fast < 2; fast++) {
        SCOPED_TRACE(fast ? "fast" : "general");
        for (const char *source : {"zz_nest(0) + 1", "zz_nest(1) + 1"}) {
            SCOPED_TRACE(source);
            const bool fails = source[8] == '1';
            EXPRsetSource(outer, source);
            for (int round = 0; round < 2; round++) {
                CH_EvalContext ctx(0.75f, manager(), nullptr);
                ctx.fastPath = fast != 0;
                EXPRclearError();
                const float got = EXPRevalFloat(outer, ctx);
                EXPECT_EQ(theInnerValue, fails ? 0.0f : 0.75f);
                EXPECT_EQ(theInnerError,
                          fails ? EXPR_ERR_BAD_OPERATION : EXPR_ERR_NONE);
                EXPECT_EQ(got, fails ? 0.0f : 1.75f);
                EXPECT_EQ(EXPRerrorNumber,
                          fails ? EXPR_ERR_BAD_OPERATION : EXPR_ERR_NONE);
                // On its own the nested expression reads its context.
                CH_EvalContext alone(0.5f, manager(), nullptr);
                alone.fastPath = fast != 0;
                EXPRclearError();
                EXPECT_EQ(EXPRevalFloat(theInner, alone), 0.5f);
                EXPECT_EQ(EXPRerrorNumber, EXPR_ERR_NONE);
            }
        }
    }
    EXPRfreeExpression(outer);
    EXPRfreeExpression(theInner);
    theInner = nullptr;
    EXPRclearError();
}

}  // namespace
