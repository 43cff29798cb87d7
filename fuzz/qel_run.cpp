// Loads arbitrary text as a QEL program on the test op group and runs it
// over 300 elements under a small budget, with a varying input "P" and
// output "out" and a mask taken from the input: every program must end
// with the mask stack balanced, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qel/QEL_Code.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_State.h"
#include "tests/qel/QEL_TestOps.h"

namespace {
void quiet(const char *) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    static qeltest::FamilyContext *ctx = [] {
        QELsetErrorHandler(quiet);
        QELsetWarningHandler(quiet);
        QELsetVaryingSize(300);
        QELstate().runOpBudget = 200000;
        QELstate().runTimeBudgetMs = 500;
        return new qeltest::FamilyContext;
    }();
    std::string text(reinterpret_cast<const char *>(data), size);
    QEL_Code code(*ctx);
    if (!code.loadText(text.c_str()))
        return 0;
    static const char *const writable[] = {"out", nullptr};
    const char *argv[] = {"fuzz"};
    std::unique_ptr<QEL_Instance> inst(code.createInstance(1, argv, nullptr, writable, 300));
    if (!inst)
        return 0;
    const int n = 300;
    std::vector<float> in(n), out(n);
    std::vector<uint8_t> mask(n);
    for (int i = 0; i < n; i++) {
        in[i] = (float)(i % 7) - 2.0f;
        mask[i] = size ? data[i % size] % 3 == 0 : 0;
    }
    QEL_Mask m(n);
    m.setBytes(mask.data());
    QEL_DataSegment *seg = inst->getData();
    int depth = QEL_Mask::stackDepth();
    seg->beginRun(true);
    seg->allocOutputs();
    if (seg->findSymbol("P") >= 0)
        seg->setValue(seg->findSymbol("P"), in.data());
    if (seg->findSymbol("out") >= 0)
        seg->setValue(seg->findSymbol("out"), out.data());
    inst->execute(m);
    seg->freeOutputs();
    seg->endRun(true);
    if (QEL_Mask::stackDepth() != depth)
        __builtin_trap();
    return 0;
}
