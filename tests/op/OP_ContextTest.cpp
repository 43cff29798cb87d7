// A cook request carries what its evaluations run for: the expressions of
// the cooked node's parameters get the request's data access, the
// interrupt the cook polls, the node's channels and the time, and the
// request is as it was once the cook returns.
#include "ch/CH_EvalContext.h"
#include "expr/EXPR.h"
#include "io/VFS_Open.h"
#include "op/OP_Context.h"
#include "tests/op/OpTestFamily.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

namespace {

struct Seen {
    int calls = 0;
    float time = -1.0f;
    const VFS_Access *access = nullptr;
    UT_Interrupt *interrupt = nullptr;
    CH_Collection *collection = nullptr;
};
Seen theSeen;

void seeCook(EXPR_Function *, EXPR_Value *result, EXPR_Value **,
             const EXPR_Context &ctx)
{
    theSeen.calls++;
    theSeen.time = ctx.time;
    theSeen.access = ctx.access;
    theSeen.interrupt = ctx.interrupt;
    theSeen.collection = CHevalContext(ctx).collection;
    result->data.f = 2.0f;
}

EXPR_Function theSeeCook(EXPR_FLAG_TIME | EXPR_FLAG_UNCACHEABLE, "zz_seecook",
                         0, EXPR_TYPE_FLOAT, nullptr, seeCook);

class OP_ContextTest : public optest::OpFixture {
protected:
    static void SetUpTestSuite() { EXPRaddFunction(&theSeeCook); }
    static void TearDownTestSuite() { EXPRremoveFunction(&theSeeCook); }

    // A constant whose value is the recording expression.
    optest::TestNode *recordingNode()
    {
        optest::TestNode *n = make("const", "rec");
        n->setString(UT_String("zz_seecook()"), "value", 0, 0.0f);
        theSeen = Seen();
        return n;
    }
};

TEST_F(OP_ContextTest, ParametersEvaluatedByACookGetItsRequest)
{
    optest::TestNode *n = recordingNode();
    const VFS_Access synth = VFS_Access::synth("/nowhere");
    OP_Context ctx(0.5f);
    ctx.access = &synth;
    ASSERT_TRUE(n->cook(ctx));
    EXPECT_DOUBLE_EQ(n->result, 2.0);
    ASSERT_GE(theSeen.calls, 1);
    EXPECT_FLOAT_EQ(theSeen.time, 0.5f);
    EXPECT_EQ(theSeen.access, &synth);
    EXPECT_EQ(theSeen.interrupt, UTgetInterrupt());
    EXPECT_EQ(theSeen.collection, n->getChannels());
    // The caller's request names no node or interrupt afterwards.
    EXPECT_EQ(ctx.node, nullptr);
    EXPECT_EQ(ctx.collection, nullptr);
    EXPECT_EQ(ctx.interrupt, nullptr);
    EXPECT_EQ(ctx.access, &synth);
    EXPECT_EQ(n->getCookContext(), nullptr);
    EXPECT_EQ(ctx.dataAccess().trust, VFS_Trust::SYNTH);
}

// What a cook reads at a time other than its own (many cooks read a
// parameter at time 0) still runs with that cook's access and interrupt:
// a synth's expression never reads at the trust of the commands running.
TEST_F(OP_ContextTest, ParametersReadAtAnotherTimeDuringACookGetItsRequest)
{
    optest::TestNode *n = recordingNode();
    const VFS_Access synth = VFS_Access::synth("/nowhere");
    UT_Interrupt interrupt;
    OP_Context ctx(1.5f);
    ctx.access = &synth;
    ctx.interrupt = &interrupt;
    const float times[] = {1.5f, 0.0f, 7.0f};
    n->setCookContext(&ctx);
    for (float t : times) {
        SCOPED_TRACE(t);
        theSeen = Seen();
        EXPECT_FLOAT_EQ(n->evalFloat("value", 0, t), 2.0f);
        ASSERT_GE(theSeen.calls, 1);
        EXPECT_FLOAT_EQ(theSeen.time, t);
        EXPECT_EQ(theSeen.access, &synth);
        EXPECT_EQ(theSeen.interrupt, &interrupt);
    }
    n->setCookContext(nullptr);
}

TEST_F(OP_ContextTest, EvaluationsOutsideACookGetOnlyWhatTheyAreGiven)
{
    optest::TestNode *n = recordingNode();
    const VFS_Access synth = VFS_Access::synth();
    struct Case {
        const char *label;
        bool withRequest;
        const VFS_Access *expected;
    } cases[] = {
        {"a time alone", false, nullptr},
        {"a request", true, &synth},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        theSeen = Seen();
        OP_Context ctx(0.25f);
        ctx.access = &synth;
        float v = c.withRequest ? n->evalFloat("value", 0, ctx)
                                : n->evalFloat("value", 0, 0.25f);
        EXPECT_FLOAT_EQ(v, 2.0f);
        ASSERT_GE(theSeen.calls, 1);
        EXPECT_FLOAT_EQ(theSeen.time, 0.25f);
        EXPECT_EQ(theSeen.access, c.expected);
        EXPECT_EQ(theSeen.collection, n->getChannels());
    }
    // Without an access of its own a request reads at the trust of the
    // commands running.
    OP_Context plain(0.0f);
    EXPECT_EQ(plain.dataAccess().trust, manager->getDataAccess().trust);
}

// A fresh request for a query of the cook's own keeps who asks (the
// interrupt, the data access, the budget and the expression walk) and
// nothing of what it asks: image fields, node, channels and data are those
// of a new request at the time.
TEST_F(OP_ContextTest, FreshRequestKeepsTheCallerAndNothingElse)
{
    UT_Interrupt interrupt;
    UT_FrameBudget budget;
    const VFS_Access synth = VFS_Access::synth();
    int data = 0;
    OP_Context ctx(1.5f);
    ctx.xres = 320;
    ctx.yres = 240;
    ctx.filterX = 3;
    ctx.filterY = 4;
    ctx.filter = 2;
    ctx.imageParm1 = 7;
    ctx.imageParm2 = 8;
    ctx.deep = 1;
    ctx.type = OP_DATA_IMAGE;
    ctx.data = &data;
    ctx.version = 9;
    ctx.flags = OP_CONTEXT_IMAGE | OP_CONTEXT_MATERIAL;
    ctx.node = reinterpret_cast<OP_Node *>(&data);
    ctx.collection = reinterpret_cast<CH_Collection *>(&data);
    ctx.access = &synth;
    ctx.interrupt = &interrupt;
    ctx.budget = &budget;
    ctx.exprFastPath = false;

    const OP_Context fresh = ctx.fresh(0.25f);
    const OP_Context plain(0.25f);
    EXPECT_EQ(fresh.time, 0.25f);
    EXPECT_EQ(fresh.interrupt, &interrupt);
    EXPECT_EQ(fresh.access, &synth);
    EXPECT_EQ(fresh.budget, &budget);
    EXPECT_FALSE(fresh.exprFastPath);
    EXPECT_TRUE(fresh.matches(plain));
    EXPECT_EQ(fresh.xres, plain.xres);
    EXPECT_EQ(fresh.yres, plain.yres);
    EXPECT_EQ(fresh.filter, plain.filter);
    EXPECT_EQ(fresh.deep, plain.deep);
    EXPECT_EQ(fresh.type, plain.type);
    EXPECT_EQ(fresh.data, nullptr);
    EXPECT_EQ(fresh.version, 0);
    EXPECT_EQ(fresh.flags, plain.flags);
    EXPECT_EQ(fresh.node, nullptr);
    EXPECT_EQ(fresh.collection, nullptr);
    // The request asked of is unchanged.
    EXPECT_EQ(ctx.time, 1.5f);
    EXPECT_EQ(ctx.xres, 320);
}

// The global time of the frame a request serves: a request that names
// none serves its own time, and follows it when moved; every request made
// from one (at another time, fresh, copied or assigned, then moved) serves
// the frame that one served.
TEST_F(OP_ContextTest, DerivedRequestsKeepTheGlobalTimeOfTheirFrame)
{
    OP_Context own(1.0f);
    EXPECT_EQ(own.globalTime(), 1.0f);
    own.time = 2.0f;
    EXPECT_EQ(own.globalTime(), 2.0f);
    own.time = 1.0f;
    OP_Context framed(1.0f);
    framed.setGlobalTime(0.5f);
    EXPECT_EQ(framed.time, 1.0f);

    struct Case {
        const char *what;
        OP_Context (*derive)(const OP_Context &);
    } cases[] = {
        {"at", [](const OP_Context &c) { return c.at(3.0f); }},
        {"fresh", [](const OP_Context &c) { return c.fresh(3.0f); }},
        {"copy", [](const OP_Context &c) {
             OP_Context d(c);
             d.time = 3.0f;
             return d;
         }},
        {"assignment", [](const OP_Context &c) {
             OP_Context d(7.0f);
             d = c;
             d.time = 3.0f;
             return d;
         }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const OP_Context a = k.derive(own), b = k.derive(framed);
        EXPECT_EQ(a.time, 3.0f);
        EXPECT_EQ(a.globalTime(), 1.0f);
        EXPECT_EQ(b.time, 3.0f);
        EXPECT_EQ(b.globalTime(), 0.5f);
        // And what is made from those, at yet another time.
        EXPECT_EQ(k.derive(b.at(4.0f)).globalTime(), 0.5f);
    }
}

// Matching, with the receiver as the stored request: times within 1e-4
// count as the same unless either request is not time dependent (then time
// is ignored); a stored image request also needs the same size, band,
// filter, depth, image settings and image mode bit (0x10); other kinds
// compare only the time, whatever their image fields or flags say.
TEST(OP_ContextMatch, TimeToleranceAndImageFields)
{
    struct Case {
        const char *what;
        void (*change)(OP_Context &stored, OP_Context &asked);
        int expected;
    } cases[] = {
        {"same", [](OP_Context &, OP_Context &) {}, 1},
        {"times 0.00009 apart",
         [](OP_Context &, OP_Context &a) { a.time = 1.0f + 0.00009f; }, 1},
        {"times 0.0002 apart",
         [](OP_Context &, OP_Context &a) { a.time = 1.0f + 0.0002f; }, 0},
        {"times 0.0002 apart, other way",
         [](OP_Context &, OP_Context &a) { a.time = 1.0f - 0.0002f; }, 0},
        {"stored not time dependent",
         [](OP_Context &s, OP_Context &a) {
             s.flags &= ~OP_CONTEXT_TIMEDEP;
             a.time = 5.0f;
         },
         1},
        {"asked not time dependent",
         [](OP_Context &, OP_Context &a) {
             a.flags &= ~OP_CONTEXT_TIMEDEP;
             a.time = 5.0f;
         },
         1},
        {"xres", [](OP_Context &, OP_Context &a) { a.xres = 321; }, 0},
        {"yres", [](OP_Context &, OP_Context &a) { a.yres = 241; }, 0},
        {"filter", [](OP_Context &, OP_Context &a) { a.filter = 3; }, 0},
        {"deep", [](OP_Context &, OP_Context &a) { a.deep = 0; }, 0},
        {"filterX", [](OP_Context &, OP_Context &a) { a.filterX = 5; }, 0},
        {"filterY", [](OP_Context &, OP_Context &a) { a.filterY = 5; }, 0},
        {"imageParm1", [](OP_Context &, OP_Context &a) { a.imageParm1 = 1; }, 0},
        {"imageParm2", [](OP_Context &, OP_Context &a) { a.imageParm2 = 1; }, 0},
        {"image mode bit",
         [](OP_Context &, OP_Context &a) { a.flags |= OP_CONTEXT_IMAGE; }, 0},
        {"other flag bits",
         [](OP_Context &, OP_Context &a) { a.flags |= OP_CONTEXT_RENDERING; }, 1},
        {"stored geometry, other size",
         [](OP_Context &s, OP_Context &a) {
             s.type = OP_DATA_GEOMETRY;
             a.xres = 1;
         },
         1},
        {"stored geometry with the image bit, other size",
         [](OP_Context &s, OP_Context &a) {
             s.type = OP_DATA_GEOMETRY;
             s.flags |= OP_CONTEXT_IMAGE;
             a.xres = 1;
         },
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OP_Context stored(1.0f);
        stored.type = OP_DATA_IMAGE;
        stored.xres = 320;
        stored.yres = 240;
        stored.filterX = 3;
        stored.filterY = 4;
        stored.filter = 2;
        stored.deep = 1;
        OP_Context asked(stored);
        c.change(stored, asked);
        EXPECT_EQ(stored.matches(asked), c.expected);
    }
}

} // namespace
