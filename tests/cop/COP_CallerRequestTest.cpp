// The resolution queries a composite operator makes of itself and of its
// inputs, inside a cook or a variable's evaluation, are made for the same
// caller: they carry the request's interrupt, data access and frame budget,
// never a bare request at the time that would fall back on the process's
// interrupt and the commands' trust.
#include "cop/COP_Node.h"

#include <string>
#include <vector>

#include "ch/CH_EvalContext.h"
#include "ch/CH_Manager.h"
#include "cop/COP_Binary.h"
#include "cop/COP_Crop.h"
#include "io/VFS_Open.h"
#include "op/OP_Context.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "tests/cop/CopTestFixture.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

namespace {

using coptest::CopFixture;
using coptest::TestGen;

// Who a resolution query was made for.
struct CallerSeen {
    UT_Interrupt *interrupt;
    const VFS_Access *access;
    UT_FrameBudget *budget;
};

// A generator of a fixed size that records the caller of every resolution
// query it answers.
class CallerGen : public TestGen {
public:
    using TestGen::TestGen;
    void computeResolution(OP_Context &ctx) override
    {
        seen.push_back({ctx.interrupt, ctx.access, ctx.budget});
        TestGen::computeResolution(ctx);
    }
    std::vector<CallerSeen> seen;
};

class COP_CallerRequestTest : public CopFixture {
protected:
    void SetUp() override
    {
        CopFixture::SetUp();
        OP_OperatorTable *t = COPgetOperatorTable();
        if (!t->getOperatorType("callergen"))
            kvtest::addTestType(t, new OP_OperatorType(
                "callergen", "callergen", coptest::make<CallerGen>,
                COP_Node::getBaseTemplateChain(), 0, 0,
                COP_Node::getBaseVariableChain(), 0));
        own.setEnabled(1, 0);
    }
    CallerGen *gen(const char *name, int w, int h)
    {
        auto *g = add<CallerGen>("callergen", name);
        if (g) {
            g->width = w;
            g->height = h;
        }
        return g;
    }
    // Every query the generators answered was made for the caller; a
    // caller of no budget (an evaluation) expects none.
    void expectCaller(const std::vector<CallerGen *> &gens,
                      UT_FrameBudget *budget)
    {
        size_t total = 0;
        for (CallerGen *g : gens) {
            SCOPED_TRACE(g->getName().buffer());
            total += g->seen.size();
            for (size_t i = 0; i < g->seen.size(); i++) {
                SCOPED_TRACE("query " + std::to_string(i));
                EXPECT_EQ(g->seen[i].interrupt, &own);
                EXPECT_EQ(g->seen[i].access, &synth);
                EXPECT_EQ(g->seen[i].budget, budget);
            }
        }
        EXPECT_GT(total, 0u) << "no resolution query reached the inputs";
    }

    UT_Interrupt own;
    const VFS_Access synth = VFS_Access::synth();
};

// Cooks whose own resolution queries (the crop's window and its input's
// size, the mosaic's natural size, the map's full-detail input) are made
// within the cook.
TEST_F(COP_CallerRequestTest, CookQueriesKeepTheCallersRequest)
{
    struct Case {
        const char *type;
        int w, h;  // the request's size
        void (*setUp)(COP_Node *);
    };
    const Case cases[] = {
        {"crop", 32, 24, [](COP_Node *) {}},
        {"mosaic", 32, 24, [](COP_Node *) {}},
        // Filtering reads the input at its own size once the request is
        // larger than an icon.
        {"map", 200, 150, [](COP_Node *n) { n->setInt("filter", 1, 0, 0.0f); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const std::string name = std::string(c.type) + "1";
        const std::string inName = std::string("in_") + c.type;
        CallerGen *in = gen(inName.c_str(), 64, 48);
        ASSERT_NE(in, nullptr);
        COP_Node *node = COPcast(comp->createNode(c.type, name.c_str()));
        ASSERT_NE(node, nullptr);
        node->setInput(0, in);
        c.setUp(node);

        UT_FrameBudget budget;
        OP_Context ctx = request(1, c.w, c.h);
        ctx.interrupt = &own;
        ctx.access = &synth;
        ctx.budget = &budget;
        in->seen.clear();
        ASSERT_NE(cookImage(node, ctx), nullptr);
        expectCaller({in}, &budget);
    }
}

// The variables that read sizes ($W of any node, $IW of the crop, $PW of a
// binary node that keeps A at its own size) query them for the evaluation
// that reads them.
TEST_F(COP_CallerRequestTest, SizeVariablesQueryForTheEvaluation)
{
    CallerGen *a = gen("a", 32, 24);
    CallerGen *b = gen("b", 64, 48);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    auto *crop = COPcast(comp->createNode("crop", "crop1"));
    auto *binary = add<COP_Binary>("testbinary", "bin1");
    ASSERT_NE(crop, nullptr);
    ASSERT_NE(binary, nullptr);
    crop->setInput(0, a);
    binary->setInput(0, a);
    binary->setInput(1, b);
    binary->setInt("noscale", 1, 0, 0.0f);

    struct Case {
        const char *what;
        COP_Node *node;
        int index;
        float value;
        std::vector<CallerGen *> asked;
    };
    const Case cases[] = {
        {"$W of a generator", a, COP_VAR_W, 32.0f, {a}},
        {"$IW of the crop", crop, COP_VAR_IW, 32.0f, {a}},
        {"$PW of a binary node", binary, COP_VAR_PW, 0.5f, {a, b}},
    };
    CH_EvalContext ectx(0.0f, OPgetRootManager(), nullptr);
    ectx.interrupt = &own;
    ectx.access = &synth;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        a->seen.clear();
        b->seen.clear();
        EXPECT_FLOAT_EQ(c.node->evalVariableValue(c.index, ectx), c.value);
        expectCaller(c.asked, nullptr);
    }
}

} // namespace
