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

class CH_EvalContextTest : public ChTestFixture {
protected:
    static void SetUpTestSuite() { EXPRaddFunction(&theSee); }
    static void TearDownTestSuite() { EXPRremoveFunction(&theSee); }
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

}  // namespace
