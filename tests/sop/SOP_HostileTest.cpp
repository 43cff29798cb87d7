// Surface operators under a synth's extreme numbers: a loop the numbers
// size stops within the frame's budget with the budget's error (and the
// next frame cooks again), and extreme finite scales and positions are
// refused before they overflow, so that no NaN or infinity leaves a cook.
#include "tests/sop/SopTestFixture.h"

#include <cmath>

#include "ch/CH_Manager.h"
#include "util/UT_Budget.h"

namespace {

using soptest::SopFixture;

// The frame budget of one test: a seconds limit only, restored after.
struct FrameSecondsScope {
    explicit FrameSecondsScope(double seconds)
        : frame(CH_Manager::getCurrent()->getCookBudget()),
          savedEvaluations(frame.getEvaluationLimit()), savedSeconds(frame.getSecondsLimit())
    {
        frame.setLimits(0, seconds);
        frame.start(0.0);
    }
    ~FrameSecondsScope()
    {
        frame.setLimits(savedEvaluations, savedSeconds);
        frame.start(0.0);
    }
    UT_FrameBudget &frame;
    int64_t savedEvaluations;
    double savedSeconds;
};

bool allFinite(const GU_Detail &d)
{
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const UT_Vector4 &p = d.point(i)->getPos();
        for (int c = 0; c < 4; c++)
            if (!std::isfinite(p[c]))
                return false;
    }
    return true;
}

class SOP_HostileTest : public SopFixture {};

} // namespace

// Copies by the hundred thousand would hold the frame for seconds: the
// copy stops at the frame's budget with its error, keeps no geometry, and
// a small count cooks in the next frame.
TEST_F(SOP_HostileTest, CopiesStopAtTheFrameBudget)
{
    FrameSecondsScope budget(0.05);
    SOP_Node *source = geo(10);
    SOP_Node *copy = make("copy");
    copy->setInput(0, source);
    copy->setFloat("ncy", 200000, 0, 0);
    EXPECT_EQ(copy->getCookedGeo(ctx), nullptr);
    EXPECT_NE(errors(copy).find("budget of 0.05 seconds"), std::string::npos) << errors(copy);

    budget.frame.start(0.0);
    copy->setFloat("ncy", 3, 0, 0);
    GU_Detail *d = copy->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(copy);
    EXPECT_EQ(d->numPoints(), 30u);
}

// Extreme finite transforms of the copies: every point is finite or the
// cook is refused with an error.
TEST_F(SOP_HostileTest, ExtremeFiniteCopyTransformsLeaveNoNaN)
{
    struct Case {
        const char *parm;
        int index;
        float value;
    } cases[] = {
        {"s", 0, 3e38f}, {"t", 1, 3e38f}, {"scale", 0, 1e30f}, {"r", 2, 3e38f}, {"s", 2, -3e38f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.parm) + " " + std::to_string(c.value));
        SOP_Node *source = geo(10);
        SOP_Node *copy = make("copy");
        copy->setInput(0, source);
        copy->setFloat("ncy", 4, 0, 0);
        copy->setFloat(c.parm, c.value, c.index, 0);
        if (GU_Detail *d = copy->getCookedGeo(ctx))
            EXPECT_TRUE(allFinite(*d));
        else
            EXPECT_NE(errors(copy), "");
        net->destroyNode(copy);
        net->destroyNode(source);
    }
}
