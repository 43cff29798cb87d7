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

}  // namespace
