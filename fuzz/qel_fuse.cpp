// Loads arbitrary text as a QEL program over the function library with
// varying vector, point and float globals, makes it ready with and without
// the fusion of op chains, and runs both over the same values and a mask
// taken from the input: runs that end normally must end with the same bits
// in every global, and none may crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qel/QEL_Code.h"
#include "qel/QEL_Context.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_Library.h"
#include "qel/QEL_State.h"

namespace {

void quiet(const char *) {}

class FuseContext : public QEL_Context {
public:
    FuseContext() : QEL_Context("Sop") { addOpGroups(QEL_GROUP_ALL); }
    void declareGlobals(QEL_Code &code) override
    {
        code.getData().addSymbol("P", QEL_TYPE_VECTOR, QEL_STORE_GVARIABLE, nullptr, false);
        code.getData().addSymbol("N", QEL_TYPE_VECTOR, QEL_STORE_GVARIABLE, nullptr, false);
        code.getData().addSymbol("Q", QEL_TYPE_VECTOR4, QEL_STORE_GVARIABLE, nullptr, false);
        code.getData().addSymbol("f", QEL_TYPE_FLOAT, QEL_STORE_GVARIABLE, nullptr, false);
    }
};

const int kN = 61;
const char *const kNames[] = {"P", "N", "Q", "f", nullptr};
const int kWords[] = {3, 3, 4, 1};

// Runs the program made ready at the level twice over the values; false
// when it does not load or a run stops early (on the instruction budget,
// which fused chains spend more slowly).
bool runAt(FuseContext &ctx, const std::string &text, int level, const uint8_t *mask,
           std::vector<float> *values)
{
    ctx.setOptimizeLevel(level);
    QEL_Code code(ctx);
    if (!code.loadText(text.c_str()))
        return false;
    const char *argv[] = {"fuzz"};
    std::unique_ptr<QEL_Instance> inst(code.createInstance(1, argv, nullptr, kNames, kN));
    if (!inst)
        return false;
    QEL_Mask m(kN);
    m.setBytes(mask);
    QEL_DataSegment *seg = inst->getData();
    bool ran = true;
    for (int pass = 0; pass < 2; pass++) {
        seg->beginRun(true);
        seg->allocOutputs();
        for (int k = 0; k < 4; k++)
            if (seg->findSymbol(kNames[k]) >= 0)
                seg->setValue(seg->findSymbol(kNames[k]), values[k].data());
        ran &= inst->execute(m) != 0;
        seg->freeOutputs();
        seg->endRun(true);
    }
    return ran;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 16384)
        return 0;
    static FuseContext *ctx = [] {
        QELsetErrorHandler(quiet);
        QELsetWarningHandler(quiet);
        QELsetVaryingSize(kN);
        QELinstallLibrary();
        QELstate().runOpBudget = 100000;
        QELstate().runTimeBudgetMs = 500;
        return new FuseContext;
    }();
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<float> fused[4], plain[4];
    uint8_t mask[kN];
    for (int i = 0; i < kN; i++)
        mask[i] = size ? data[i % size] % 3 == 0 : 0;
    for (int k = 0; k < 4; k++) {
        fused[k].resize((size_t)kWords[k] * kN);
        for (size_t i = 0; i < fused[k].size(); i++)
            fused[k][i] = (float)((int)((i * 7 + k * 3) % 11) - 5) * 0.75f;
        plain[k] = fused[k];
    }
    if (!runAt(*ctx, text, 2, mask, fused) || !runAt(*ctx, text, 1, mask, plain))
        return 0;
    for (int k = 0; k < 4; k++)
        if (std::memcmp(fused[k].data(), plain[k].data(), fused[k].size() * sizeof(float)))
            __builtin_trap();
    return 0;
}
