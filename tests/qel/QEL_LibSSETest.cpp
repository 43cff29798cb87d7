// The 4-wide routines of the fully active runs equal their plain ops bit
// for bit, on aligned and unaligned data, for uniform and varying sources
// and every run length. The point-by-matrix routine departs from a plain
// float grouping (x * row0 + y * row1) + (z * row2 + w * row3): the plain
// op sums in double and rounds once, and the unaligned fallback hands the
// instruction to that op; summing in float on the aligned path would make
// a cook's result depend on where its buffers happen to lie in memory, so
// the routine sums as the plain op does.
#include "tests/qel/QEL_LibHarness.h"

#include <gtest/gtest.h>

#include "util/UT_Env.h"

#include <random>

using namespace qellibtest;

namespace {

// Runs op over n elements with r and s at the given float offsets into
// 16-byte aligned storage; sse picks the op's unmasked dispatch (the 4-wide
// routine) or its plain unmasked function. Returns r's words.
std::vector<uint32_t> runOn(QEL_Op &op, bool sse, int n, int rWords, int sWords, bool rVarying,
                            bool sVarying, int rOffset, int sOffset, const std::vector<float> &r0,
                            const std::vector<float> &s0)
{
    alignas(16) static float rBuf[256 * 16 + 8];
    alignas(16) static float sBuf[256 * 16 + 8];
    float *r = rBuf + rOffset, *s = sBuf + sOffset;
    const int rCount = rWords * (rVarying ? n : 1), sCount = sWords * (sVarying ? n : 1);
    std::copy(r0.begin(), r0.begin() + rCount, r);
    std::copy(s0.begin(), s0.begin() + sCount, s);
    QEL_DataSegment seg;
    const char *at = strchr(op.getText(), '@');
    int rs = seg.appendSymbol("r", QELtypeFromLetter(at[1]), QEL_STORE_LOCAL, nullptr, 0);
    int ss = seg.appendSymbol("s", QELtypeFromLetter(at[2]), QEL_STORE_LOCAL, nullptr, 0);
    seg.setValue(rs, r);
    seg.setValue(ss, s);
    QEL_Cell cells[3];
    cells[0].op = &op;
    cells[0].count = 2;
    cells[1].value = rs;
    cells[1].flags = rVarying ? QEL_CELL_VARYING : 0;
    cells[2].value = ss;
    cells[2].flags = sVarying ? QEL_CELL_VARYING : 0;
    QEL_Instance inst(nullptr, nullptr);
    inst.setData(&seg);
    inst.current = cells;
    QEL_Mask mask(n);
    mask.clear();
    EXPECT_EQ(sse ? op.unmaskedDispatch(inst, mask, op) : op.getUnmasked()(inst, mask), 3);
    std::vector<uint32_t> out(rCount);
    std::memcpy(out.data(), r, sizeof(float) * rCount);
    seg.setValue(rs, nullptr);
    seg.setValue(ss, nullptr);
    return out;
}

TEST(QEL_LibSSETest, RoutinesEqualThePlainOps)
{
    std::unique_ptr<QEL_Context> ctx = newLibContext();
    if (ctx->getProcessorLevel() != 2)
        GTEST_SKIP() << "no 4-wide level on this build";
    std::mt19937 rng(1964);
    std::uniform_real_distribution<float> val(-100.0f, 100.0f);
    struct Op {
        const char *text;
        int rWords, sWords;
    };
    const Op ops[] = {{"set@FF", 1, 1}, {"sub@FF", 1, 1}, {"set@PP", 4, 4},
                      {"add@PP", 4, 4}, {"mul@PF", 4, 1}, {"mul@P4", 4, 16}};
    for (const Op &o : ops) {
        QEL_Op *op = ctx->findOp(o.text);
        ASSERT_TRUE(op);
        EXPECT_NE(op->unmaskedDispatch, ctx->findOp("add@FF")->unmaskedDispatch) << o.text;
        for (int trial = 0; trial < 60; trial++) {
            const int n = trial < 8 ? trial + 1 : 1 + (int)(rng() % 256);
            std::vector<float> r0(256 * 16), s0(256 * 16);
            for (float &f : r0)
                f = val(rng);
            for (float &f : s0)
                f = val(rng);
            const bool rVarying = trial % 5 != 0, sVarying = trial % 3 != 0;
            const int rOff = trial % 4 == 1 ? 1 : 0, sOff = trial % 4 == 2 ? 3 : 0;
            SCOPED_TRACE(std::string(o.text) + " n " + std::to_string(n) + " offsets " +
                         std::to_string(rOff) + "," + std::to_string(sOff) + " kinds " +
                         std::to_string(rVarying) + std::to_string(sVarying));
            std::vector<uint32_t> plain =
                runOn(*op, false, n, o.rWords, o.sWords, rVarying, sVarying, rOff, sOff, r0, s0);
            std::vector<uint32_t> wide =
                runOn(*op, true, n, o.rWords, o.sWords, rVarying, sVarying, rOff, sOff, r0, s0);
            ASSERT_EQ(wide, plain);
        }
    }
}

// Values worked by hand: sub@FF over seven elements (one group of four and
// a tail of three) and mul@P4 with a uniform matrix whose last row is a
// translation, both with numbers whose sums are exact in float.
TEST(QEL_LibSSETest, HandWorkedResults)
{
    std::unique_ptr<QEL_Context> ctx = newLibContext();
    if (ctx->getProcessorLevel() != 2)
        GTEST_SKIP() << "no 4-wide level on this build";
    std::vector<float> r0(256 * 16, 0.0f), s0(256 * 16, 0.0f);
    {
        SCOPED_TRACE("sub@FF n 7, s uniform");
        for (int i = 0; i < 7; i++)
            r0[i] = 10.0f * (float)(i + 1);
        s0[0] = 2.5f;
        std::vector<uint32_t> got = runOn(*ctx->findOp("sub@FF"), true, 7, 1, 1, true, false, 0,
                                          0, r0, s0);
        for (int i = 0; i < 7; i++) {
            float f;
            std::memcpy(&f, &got[i], 4);
            EXPECT_EQ(f, 10.0f * (float)(i + 1) - 2.5f) << i;
        }
    }
    {
        SCOPED_TRACE("mul@P4 n 3, matrix uniform");
        // rows: row0 = (2,0,0,0), row1 = (0,3,0,0), row2 = (0,0,4,0),
        // row3 = (5,6,7,1) (a translation).
        const float m[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1};
        std::copy(m, m + 16, s0.begin());
        const float pts[3][4] = {{1, 1, 1, 1}, {0.5f, -2, 3, 1}, {1, 2, 3, 0}};
        for (int i = 0; i < 3; i++)
            std::copy(pts[i], pts[i] + 4, r0.begin() + 4 * i);
        std::vector<uint32_t> got = runOn(*ctx->findOp("mul@P4"), true, 3, 4, 16, true, false, 0,
                                          0, r0, s0);
        const float want[3][4] = {{7, 9, 11, 1}, {6, 0, 19, 1}, {2, 6, 12, 0}};
        for (int i = 0; i < 3; i++)
            for (int c = 0; c < 4; c++) {
                float f;
                std::memcpy(&f, &got[4 * i + c], 4);
                EXPECT_EQ(f, want[i][c]) << i << "," << c;
            }
    }
}

// With KELVO_DISABLE_XMMX set the context stays at level 1 and the six ops
// keep the generic unmasked dispatch that every other op has.
TEST(QEL_LibSSETest, LevelOneKeepsThePlainDispatch)
{
    UTsetEnv("KELVO_DISABLE_XMMX", "1");
    std::unique_ptr<QEL_Context> ctx = newLibContext();
    UTunsetEnv("KELVO_DISABLE_XMMX");
    EXPECT_EQ(ctx->getProcessorLevel(), 1);
    const QEL_DispatchFn generic = ctx->findOp("add@FF")->unmaskedDispatch;
    for (const char *text : {"set@FF", "sub@FF", "set@PP", "add@PP", "mul@PF", "mul@P4"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(ctx->findOp(text));
        EXPECT_EQ(ctx->findOp(text)->unmaskedDispatch, generic);
    }
}

} // namespace
