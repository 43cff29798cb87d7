// Runs batch after batch without touching the heap once the first batch
// has taken its buffers.
#include "tests/qel/QEL_TestOps.h"
#include "tests/support/KvAllocCounter.h"

#include "qel/QEL_Code.h"
#include "qel/QEL_Instance.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qeltest;

namespace {

// The program takes both sides of an if and else, an inlined block and a uniform parameter, so the
// buffers and masks for all of these must be in place after the first batch.
TEST(QEL_RunAllocTest, BatchesAfterTheFirstAllocateNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#else
    MessageLog log;
    QELsetVaryingSize(256);
    FamilyContext ctx;
    QEL_Code *code = loadText(ctx, "_decl k float parm 2\n_decl zero float const 0\n"
                                   "_decl c int local\n_decl x float local\n"
                                   "set x P\nlt c zero x\nif :e c\nadd x k\n:e\nelse :f c\n"
                                   "pushinline :p\nset out k\n:p\npopinline\n:f\nendel c\n"
                                   "add out x\n");
    ASSERT_TRUE(code) << MessageLog::all();
    static const char *const writable[] = {"out", nullptr};
    const char *argv[] = {"a"};
    std::unique_ptr<QEL_Instance> inst(code->createInstance(1, argv, nullptr, writable, 256));
    ASSERT_TRUE(inst);
    std::vector<float> in(1024), out(1024);
    // The values run through -2, -1, 0, 1, 2, so in every batch of 256 the test "zero < x" holds
    // for some elements and not for others, and both branches have active elements.
    for (int i = 0; i < 1024; i++)
        in[i] = (float)(i % 5) - 2;
    QEL_Mask mask(256);
    QEL_DataSegment *seg = inst->getData();
    int p = seg->findSymbol("P"), o = seg->findSymbol("out");
    long counted = 0;
    for (int b = 0; b < 4; b++) {
        // Batch 0 may allocate; the count covers batches 1 to 3.
        if (b == 1) {
            kvtest::allocationCount = 0;
            kvtest::allocationCounting = true;
        }
        mask.setCount(256);
        mask.clear();
        seg->beginRun(true);
        seg->allocOutputs();
        seg->setValue(p, in.data() + 256 * b);
        seg->setValue(o, out.data() + 256 * b);
        inst->execute(mask);
        seg->freeOutputs();
        seg->endRun(true);
    }
    // Counting stops before the check, so memory taken by the test framework is not counted.
    kvtest::allocationCounting = false;
    counted = kvtest::allocationCount;
    EXPECT_EQ(counted, 0);
#endif
}

} // namespace
