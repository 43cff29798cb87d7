// Hostile sizes and widths of the edge, glow and stamp operators stop at
// the frame's budget of work with a clear error instead of running for
// seconds or minutes.
#include "tests/cop/CopEdgeFixture.h"

#include "ch/CH_Manager.h"
#include "util/UT_Budget.h"

namespace copedgebudgettest {

using copedgetest::EdgeFixture;
using copedgetest::Px;

// A frame budget of a few evaluations for one test.
struct FrameScope {
    explicit FrameScope(int64_t evaluations)
        : frame(CH_Manager::getCurrent()->getCookBudget()),
          savedEvaluations(frame.getEvaluationLimit()),
          savedSeconds(frame.getSecondsLimit())
    {
        frame.setLimits(evaluations, 0.0);
        frame.start(0.0);
    }
    ~FrameScope()
    {
        frame.setLimits(savedEvaluations, savedSeconds);
        frame.start(0.0);
    }
    UT_FrameBudget &frame;
    int64_t savedEvaluations;
    double savedSeconds;
};

class COP_EdgeBudgetTest : public EdgeFixture {};

TEST_F(COP_EdgeBudgetTest, HostileWorkStopsAtTheFrameBudget)
{
    struct Case {
        const char *type;
        int inputs;
        const char *parms;
    } cases[] = {
        // 64 x 64 brushes of 64 x 64 pixels each: 16 million pixels.
        {"stamp", 3, "weight 1"},
        // A table of 2 x 3000 + 1 squared entries needs 4.5 million
        // evaluations of the rolloff.
        {"glowedge", 3, "width 3000"},
        {"softEdge", 1, "width 3000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        FrameScope scope(100000);
        for (int i = 0; i < c.inputs; i++) {
            const std::string name = "in" + std::to_string(i);
            source(name.c_str(), 64, 64,
                   std::vector<Px>(64 * 64, Px{100, 100, 100, i ? 255 : 0}));
        }
        run(std::string("opadd ") + c.type + " n1");
        for (int i = 0; i < c.inputs; i++)
            run("opwire in" + std::to_string(i) + " -" + std::to_string(i) +
                " n1");
        run(std::string("opparm n1 ") + c.parms);
        COP_Node *n = node("n1");
        ASSERT_NE(n, nullptr);
        const int64_t held = UT_MemoryBudget::getHeld();
        UT_MemoryBudget::resetPeakHeld();
        EXPECT_EQ(cookFull(n, 64, 64), nullptr);
        // Refused before a table of 144 MB was made.
        EXPECT_LT(UT_MemoryBudget::getPeakHeld() - held, 1 << 20);
        EXPECT_NE(errorsOf(n).find("used up their budget"), std::string::npos)
            << errorsOf(n);
        run("oprm n1");
        for (int i = 0; i < c.inputs; i++)
            run("oprm in" + std::to_string(i));
    }
}

} // namespace copedgebudgettest
