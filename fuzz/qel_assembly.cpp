// Reads arbitrary text as QEL assembly on the test op group and, when it
// loads, optimises it into an instance: every input must fail cleanly or
// give a code whose indices and jumps all check, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "qel/QEL_Code.h"
#include "qel/QEL_CompiledCode.h"
#include "qel/QEL_Instance.h"
#include "tests/qel/QEL_TestOps.h"

namespace {
void quiet(const char *) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    static QEL_Context *ctx = [] {
        QELsetErrorHandler(quiet);
        QELsetWarningHandler(quiet);
        return qeltest::newTestContext();
    }();
    std::string text(reinterpret_cast<const char *>(data), size);
    QEL_Code code(*ctx);
    if (!code.loadText(text.c_str()))
        return 0;
    static const char *const writable[] = {"out", "x", nullptr};
    const char *argv[] = {"fuzz"};
    std::unique_ptr<QEL_Instance> inst(code.createInstance(1, argv, nullptr, writable, 256));
    if (inst && inst->getCompiled() && inst->codeStart() &&
        !QELcheckCode(*ctx, inst->getCompiled()->getCells(), *inst->getData(), false))
        __builtin_trap();
    return 0;
}
