// The generators' report of a build that made nothing: a build stopped by
// the frame's budget names that budget, never parameters asking for too
// many points.
#include "tests/sop/SopTestFixture.h"

#include <string>

#include "op/OP_Context.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"

namespace {

using soptest::SopFixture;

class SOP_GeneratorTest : public SopFixture {};

// Every generator of small default size, cooked once the frame's budget is
// used up, fails with the budget's message; cooked in a fresh frame it
// builds.
TEST_F(SOP_GeneratorTest, BuildStoppedByTheFrameBudgetNamesTheBudget)
{
    struct Case {
        const char *type;
        const char *parm;
        int value;
    } cases[] = {{"sphere", "type", 1}, {"sphere", "type", 2}, {"sphere", "type", 3},
                 {"tube", "type", 1},   {"tube", "type", 2},   {"torus", "type", 0},
                 {"torus", "type", 1},  {"torus", "type", 2},  {"circle", "type", 1},
                 {"circle", "type", 2}, {"superquad", "type", 1}, {"superquad", "type", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.parm + " " + std::to_string(c.value));
        SOP_Node *n = make(c.type);
        ASSERT_NE(n, nullptr);
        n->setInt(c.parm, c.value, 0, 0);
        UT_FrameBudget budget;
        budget.setLimits(1, 0);
        budget.start(0.0);
        budget.charge(2);
        ASSERT_TRUE(budget.isExceeded());
        OP_Context used(0.0f);
        used.budget = &budget;
        n->getCookedGeo(used);
        const std::string text = errors(n);
        EXPECT_GE(n->getErrorManager().getSeverity(), UT_SEVERITY_ERROR) << text;
        EXPECT_NE(text.find("Stopped: the frame's cooks used up their budget"), std::string::npos)
            << text;
        EXPECT_EQ(text.find("too many points"), std::string::npos) << text;

        UT_FrameBudget fresh;
        OP_Context next(0.0f);
        next.budget = &fresh;
        n->opChanged(OP_PARM_CHANGED, 0);
        GU_Detail *d = n->getCookedGeo(next);
        ASSERT_NE(d, nullptr) << errors(n);
        EXPECT_GT(d->numPrimitives(), 0u);
        EXPECT_LT(n->getErrorManager().getSeverity(), UT_SEVERITY_ERROR) << errors(n);
    }
}

} // namespace
