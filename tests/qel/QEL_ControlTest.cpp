// The control ops on masks: disable depths, counts of inactive elements,
// the mask stack, and the run's ends.
#include "tests/qel/QEL_TestOps.h"

#include "qel/QEL_Code.h"
#include "qel/QEL_CompiledCode.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_State.h"
#include "util/UT_Budget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace qeltest;

namespace {

// Programs over a varying int "C" (the condition) and a float "out".
class QEL_ControlTest : public ::testing::Test {
protected:
    void SetUp() override { ctx.reset(newTestContext()); }

    QEL_Instance *make(const std::string &body)
    {
        QEL_Code *code = loadText(*ctx, "_decl C int Variable\n_decl U int parm 0\n"
                                        "_decl out float Variable\n_decl one float const 1\n"
                                        "_decl two float const 2\n_decl z float local\n" +
                                            body);
        if (!code)
            return nullptr;
        static const char *const writable[] = {"out", nullptr};
        const char *argv[] = {"p"};
        QEL_Instance *inst = code->createInstance(1, argv, nullptr, writable, 256);
        keep.emplace_back(inst);
        return inst;
    }

    // Runs with conditions c and starting depths d; returns out (-1 when
    // not written) and leaves the mask in m.
    std::vector<float> run(QEL_Instance &inst, std::vector<int32_t> c, std::vector<uint8_t> d,
                           QEL_Mask &m, int *ok = nullptr)
    {
        int n = (int)c.size();
        out.assign(n, -1.0f);
        m.setCount(n);
        m.setBytes(d.data());
        QEL_DataSegment *seg = inst.getData();
        seg->beginRun(true);
        seg->allocOutputs();
        if (seg->findSymbol("C") >= 0)
            seg->setValue(seg->findSymbol("C"), c.data());
        if (seg->findSymbol("out") >= 0)
            seg->setValue(seg->findSymbol("out"), out.data());
        int r = inst.execute(m);
        if (ok)
            *ok = r;
        seg->freeOutputs();
        seg->endRun(true);
        return out;
    }

    MessageLog log;
    std::unique_ptr<QEL_Context> ctx;
    std::vector<std::unique_ptr<QEL_Instance>> keep;
    std::vector<float> out;
};

TEST_F(QEL_ControlTest, BranchesChangeDepthsAndComeBack)
{
    QEL_Instance *inst = make("if :e C\nset out one\n:e\nelse :x C\nset out two\n:x\nendel C\n");
    ASSERT_TRUE(inst) << MessageLog::all();
    QEL_Mask m(4);
    struct Case {
        std::vector<int32_t> c;
        std::vector<uint8_t> d;
        std::vector<float> out;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {2, 2, 2, 2}},  // if false everywhere: else-part only
        {{1, 0, 1, 0}, {0, 0, 0, 0}, {1, 2, 1, 2}},
        {{1, 0, 1, 0}, {0, 0, 1, 2}, {1, 2, -1, -1}}, // disabled elements stay so
        {{1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.c) + ::testing::PrintToString(c.d));
        EXPECT_EQ(run(*inst, c.c, c.d, m), c.out);
        EXPECT_EQ(std::vector<uint8_t>(m.bytes.begin(), m.bytes.begin() + 4), c.d);
        int inactive = 0;
        for (uint8_t b : c.d)
            inactive += b != 0;
        EXPECT_EQ(m.inactive, inactive);
    }
}

TEST_F(QEL_ControlTest, ConditionsCountTrueElementsNotRunningOnes)
{
    // The if is true only for a disabled element: the then-part is entered
    // (z is set, uniform) but no running element writes out.
    QEL_Instance *inst = make("set z two\nif :e C\nset z one\nset out z\n:e\nendif C\n");
    ASSERT_TRUE(inst) << MessageLog::all();
    QEL_Mask m(3);
    EXPECT_EQ(run(*inst, {0, 0, 1}, {0, 0, 1}, m), (std::vector<float>{-1, -1, -1}));
    EXPECT_EQ(m.bytes[2], 1);
    EXPECT_EQ(m.inactive, 1);
}

TEST_F(QEL_ControlTest, OpsOnTheMaskDirectly)
{
    // Unoptimised, so that the constant loop and the inline body stay.
    ctx->setOptimizeLevel(0);
    QEL_Instance *inst = make("bwhile\n:t\nwhile :x U\nbreak\njump :t\n:x\n"
                              "pushinline :p\nreturninline\n:p\npopinline\n");
    ctx->setOptimizeLevel(1);
    ASSERT_TRUE(inst) << MessageLog::all();
    ASSERT_EQ(inst->cellCount(), 11);
    // A uniform loop false at once: zero iterations, depths as before.
    QEL_Mask m(4);
    int ok = 0;
    run(*inst, {0, 0, 0, 0}, {0, 2, 0, 1}, m, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(std::vector<uint8_t>(m.bytes.begin(), m.bytes.begin() + 4),
              (std::vector<uint8_t>{0, 2, 0, 1}));
    EXPECT_EQ(m.inactive, 2);
    // pushinline with no running element pushes, jumps and pops.
    int depth = QEL_Mask::stackDepth();
    run(*inst, {0, 0, 0, 0}, {1, 1, 1, 1}, m, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(QEL_Mask::stackDepth(), depth);
    EXPECT_EQ(m.inactive, 4);
}

TEST_F(QEL_ControlTest, MaskStackSavesAndRestores)
{
    QEL_Mask m(3);
    m.clear();
    m.bytes[1] = 1;
    m.recount();
    int depth = QEL_Mask::stackDepth();
    m.push();
    m.bytes[0] = 3;
    m.bytes[1] = 0;
    m.recount();
    EXPECT_TRUE(m.restore());
    EXPECT_EQ(m.inactive, 1);
    m.bytes[2] = 1;
    EXPECT_TRUE(m.restore());
    EXPECT_EQ(m.bytes[2], 0);
    EXPECT_TRUE(m.pop());
    EXPECT_EQ(QEL_Mask::stackDepth(), depth);
    // A mask of 2 holds three samples of the varying size.
    QEL_Mask small(2);
    EXPECT_GE(small.bytes.size(), (size_t)QELgetVaryingSize() * 3);
    small.bytes[0] = 1;
    small.bytes[1] = 2;
    small.triple();
    EXPECT_EQ(small.bytes[4], 1);
    EXPECT_EQ(small.bytes[5], 2);
}

TEST_F(QEL_ControlTest, RunsEndAndStopCleanly)
{
    // return@ ends the run: out is set before it, not after.
    QEL_Instance *ret = make("set out one\nreturn@\nset out two\n");
    ASSERT_TRUE(ret);
    QEL_Mask m(2);
    EXPECT_EQ(run(*ret, {0, 0}, {0, 0}, m), (std::vector<float>{1, 1}));

    // A runaway loop stops at the op budget with an error.
    QEL_Instance *loop = make("_decl t int const 1\nbwhile\n:t\nwhile :x t\nset out one\n"
                              "jump :t\n:x\n");
    ASSERT_TRUE(loop) << MessageLog::all();
    QELstate().runOpBudget = 10000;
    int ok = 1;
    MessageLog::errors().clear();
    int depth = QEL_Mask::stackDepth();
    run(*loop, {0, 0}, {0, 0}, m, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_NE(MessageLog::all().find("too many instructions"), std::string::npos);
    EXPECT_EQ(QEL_Mask::stackDepth(), depth);
    QELstate().runOpBudget = 200000000;

    // sleep@I counts against the time budget and is bounded to 1 s: the
    // player's event loop waits with the pause, so a synth's 100-second
    // count taken as given would freeze the player that long.
    QEL_Instance *sleeper = make("_decl ms int const 100000\nsleep@I ms\n");
    ASSERT_TRUE(sleeper);
    auto t0 = std::chrono::steady_clock::now();
    run(*sleeper, {0}, {0}, m, &ok);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(ok, 1);
    EXPECT_LT(s, 5.0);
    // A loop of pauses stops once the run's time is used up: with 100 ms a
    // run and 10 ms a pause, after at most 11 of them (the budget was only
    // looked at every 1,024 instructions, 256 turns of this loop).
    QEL_Instance *pauses = make("_decl ms int const 1\n_decl t int const 1\nset out one\n"
                                "bwhile\n:t\nwhile :x t\nadd out one\nsleep@I ms\njump :t\n:x\n");
    ASSERT_TRUE(pauses) << MessageLog::all();
    QELstate().runTimeBudgetMs = 100;
    MessageLog::errors().clear();
    std::vector<float> turns = run(*pauses, {0}, {0}, m, &ok);
    QELstate().runTimeBudgetMs = 20000;
    EXPECT_EQ(ok, 0);
    EXPECT_NE(MessageLog::all().find("time budget exceeded"), std::string::npos);
    EXPECT_LE(turns[0], 12.0f);
    // An unloaded instance does nothing.
    ret->unloadCode();
    EXPECT_EQ(ret->execute(m), 1);
    EXPECT_TRUE(ret->getFlags() & QEL_INST_UNLOADED);
}

// A loop over a varying condition: element i counts up to i, except that
// the elements whose C holds break out after their first turn, from inside
// a branch. The break keeps them disabled through the branch's end and the
// later tests until the loop is left; the elements disabled before the
// loop stay disabled after it, and every depth is back where it started.
TEST_F(QEL_ControlTest, VaryingLoopsCountPerElementAndBreakFromBranches)
{
    ctx->setOptimizeLevel(0);
    QEL_Instance *inst = make("_decl zero float const 0\n_decl cnt float local\n"
                              "_decl lim float local\n_decl k int local\n"
                              "elem lim\nset cnt zero\nbwhile\n:t\nlt k cnt lim\nwhile :x k\n"
                              "add cnt one\nif :e C\nbreak\n:e\nendif C\njump :t\n:x\n"
                              "set out cnt\n");
    ctx->setOptimizeLevel(1);
    ASSERT_TRUE(inst) << MessageLog::all();
    QEL_Mask m(6);
    // Worked by hand from the element steps: C = 0 counts i turns; C set
    // gives min(i, 1); depth 1 before the loop leaves out unwritten.
    const std::vector<int32_t> c = {0, 1, 0, 1, 0, 0};
    const std::vector<uint8_t> d = {0, 0, 0, 0, 0, 1};
    EXPECT_EQ(run(*inst, c, d, m), (std::vector<float>{0, 1, 2, 1, 4, -1}));
    EXPECT_EQ(std::vector<uint8_t>(m.bytes.begin(), m.bytes.begin() + 6), d);
    EXPECT_EQ(m.inactive, 1);
}

// Inside a cook the runs of one frame share the frame's budget: a program
// that loops forever over 1,024 points (four runs of 256) stops once, in
// the first run, and the later runs of the frame do not start; the next
// frame runs again.
TEST_F(QEL_ControlTest, RunsOfOneFrameShareTheFrameBudget)
{
    QEL_Instance *loop = make("_decl t int const 1\nbwhile\n:t\nwhile :x t\nset out one\n"
                              "jump :t\n:x\n");
    ASSERT_TRUE(loop) << MessageLog::all();
    UT_FrameBudget frame;
    frame.setLimits(100000, 0.0);
    loop->setFrameBudget(&frame);
    frame.beginCook(0.0);
    MessageLog::errors().clear();
    QEL_Mask m(256);
    int stopped = 0;
    for (int run256 = 0; run256 < 4; run256++) {
        int ok = 1;
        run(*loop, std::vector<int32_t>(256, 0), std::vector<uint8_t>(256, 0), m, &ok);
        stopped += ok == 0;
    }
    EXPECT_EQ(stopped, 4);
    EXPECT_TRUE(frame.isExceeded());
    // The first run used the budget; the others stopped at their start.
    EXPECT_LE(frame.getEvaluations(), 100000 + 1024 + 4);
    EXPECT_NE(MessageLog::all().find("budget of 100000 evaluations"), std::string::npos);

    // The next frame: a program that ends runs.
    frame.start(1.0);
    QEL_Instance *ret = make("set out one\nreturn@\n");
    ASSERT_TRUE(ret);
    ret->setFrameBudget(&frame);
    QEL_Mask two(2);
    EXPECT_EQ(run(*ret, {0, 0}, {0, 0}, two), (std::vector<float>{1, 1}));
    frame.endCook();
}

} // namespace

// The branch ops over whole runs (wide enough for the sixteen-at-a-time
// path and a tail) against the disable and enable steps applied element by
// element: if disables where the condition is 0, else disables where it
// holds and enables elsewhere, endel enables where it holds, endif where it
// is 0; the inactive count follows the depths. Every label is the next
// instruction, so that each op runs whatever it returns; K1 and K0 are
// uniform 1 and 0, with which if and endel leave the mask alone.
TEST_F(QEL_ControlTest, BranchOpsOverWideRunsFollowTheElementSteps)
{
    enum Op { IF, ELSE, ENDEL, ENDIF };
    struct Step {
        Op op;
        int uniform; // -1: the varying condition C
    };
    struct Case {
        const char *body;
        std::vector<Step> steps;
    } cases[] = {
        {"if :e C\n:e\nendif K1\n", {{IF, -1}, {ENDIF, 1}}},
        {"if :e C\n:e\nendif C\n", {{IF, -1}, {ENDIF, -1}}},
        {"if :e K1\n:e\nelse :x C\n:x\nendel K0\n", {{IF, 1}, {ELSE, -1}, {ENDEL, 0}}},
        {"if :e C\n:e\nelse :x C\n:x\nendel C\n", {{IF, -1}, {ELSE, -1}, {ENDEL, -1}}},
    };
    ctx->setOptimizeLevel(0);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.body);
        QEL_Instance *inst = make(std::string("_decl K1 int const 1\n_decl K0 int const 0\n") +
                                  k.body);
        ASSERT_TRUE(inst) << MessageLog::all();
        for (int n : {256, 53}) {
            SCOPED_TRACE(n);
            uint32_t seed = 12345u + unsigned(n) * 7u + unsigned(k.steps.size());
            auto next = [&seed]() {
                seed = seed * 1664525u + 1013904223u;
                return seed >> 16;
            };
            std::vector<int32_t> c(static_cast<size_t>(n));
            std::vector<uint8_t> d(static_cast<size_t>(n));
            for (int i = 0; i < n; i++) {
                c[size_t(i)] = (next() % 3 == 0) ? 0 : int32_t(next() % 5) - 2;
                d[size_t(i)] = uint8_t(next() % 4);
            }
            std::vector<uint8_t> want = d;
            int count = 0;
            for (uint8_t b : d)
                count += b != 0;
            auto disable = [&](int i) {
                if (want[size_t(i)] == 0)
                    count++;
                want[size_t(i)]++;
            };
            // An element at depth 0 has nothing to undo.
            auto enable = [&](int i) {
                if (want[size_t(i)] == 0)
                    return;
                want[size_t(i)]--;
                if (want[size_t(i)] == 0)
                    count--;
            };
            for (const Step &st : k.steps) {
                if (st.uniform >= 0) {
                    // Uniform: if with a true condition, else and endel with
                    // a false one change nothing; the cases use no others.
                    ASSERT_TRUE((st.op == IF && st.uniform) || (st.op == ENDEL && !st.uniform) ||
                                (st.op == ENDIF && st.uniform));
                    continue;
                }
                for (int i = n - 1; i >= 0; i--) {
                    const bool holds = c[size_t(i)] != 0;
                    switch (st.op) {
                    case IF: if (!holds) disable(i); break;
                    case ELSE: if (holds) disable(i); else enable(i); break;
                    case ENDEL: if (holds) enable(i); break;
                    case ENDIF: if (!holds) enable(i); break;
                    }
                }
            }
            QEL_Mask m(n);
            run(*inst, c, d, m);
            EXPECT_EQ(std::vector<uint8_t>(m.bytes.begin(), m.bytes.begin() + n), want);
            EXPECT_EQ(m.inactive, count);
        }
    }
    ctx->setOptimizeLevel(1);
}
