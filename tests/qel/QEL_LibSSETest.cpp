// The 4-wide routines of the fully active runs equal their plain ops bit
// for bit, on aligned and unaligned data, for uniform and varying sources
// and every run length.
#include "tests/qel/QEL_LibHarness.h"

#include <gtest/gtest.h>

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

} // namespace
