#include "tests/qel/QEL_TestOps.h"

#include "qel/QEL_Code.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Instance.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qeltest;

namespace {

// A context with Variable globals "P" (float, read) and "out" (float,
// written) that runs programs over n elements.
class ExecFixture : public ::testing::Test {
protected:
    void SetUp() override { ctx.reset(newTestContext()); }

    QEL_Instance *make(const std::string &body, std::vector<const char *> args = {"t"})
    {
        std::string text = "_decl P float Variable\n_decl out float Variable\n" + body;
        QEL_Code *code = loadText(*ctx, text);
        if (!code)
            return nullptr;
        code->setName("t");
        QEL_Instance *inst = code->createInstance((int)args.size(), args.data(), nullptr,
                                                  writable, 256);
        instances.emplace_back(inst);
        return inst;
    }

    // Runs over the inputs; returns "out".
    std::vector<float> run(QEL_Instance &inst, std::vector<float> in,
                           std::vector<uint8_t> maskBytes = {})
    {
        int n = (int)in.size();
        std::vector<float> out(n, -1.0f);
        QEL_DataSegment *seg = inst.getData();
        QEL_Mask mask(n);
        mask.clear();
        if (!maskBytes.empty())
            mask.setBytes(maskBytes.data());
        seg->beginRun(true);
        seg->allocOutputs();
        int p = seg->findSymbol("P"), o = seg->findSymbol("out");
        if (p >= 0)
            seg->setValue(p, in.data());
        if (o >= 0)
            seg->setValue(o, out.data());
        inst.execute(mask);
        seg->freeOutputs();
        seg->endRun(true);
        return out;
    }

    MessageLog log;
    std::unique_ptr<QEL_Context> ctx;
    std::vector<std::unique_ptr<QEL_Instance>> instances;
    const char *writable[2] = {"out", nullptr};
};

TEST_F(ExecFixture, StraightLineAndBranch)
{
    QEL_Instance *inst = make("_decl c int local\n_decl two float const 2\n"
                              "_decl x float local\n"
                              "set x P\nadd x two\n"
                              "lt c P two\n"
                              "if :else c\nset out x\n"
                              ":else\nelse :end c\nset out P\n:end\nendel c\n");
    ASSERT_TRUE(inst) << MessageLog::all();
    std::vector<float> out = run(*inst, {0, 1, 2, 3});
    EXPECT_EQ(out, (std::vector<float>{2, 3, 2, 3}));
}

} // namespace
