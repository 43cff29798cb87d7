// Random instructions over every library op: the input picks the op, the
// run length, the kind and value of every argument and the mask. No op may
// crash, overrun its arguments or hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>

#include "qel/QEL_State.h"
#include "tests/qel/QEL_LibRandomOps.h"

namespace {
void quiet(const char *) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3 || size > 4096)
        return 0;
    static std::ostringstream sink;
    static QEL_Context *ctx = [] {
        QELsetErrorHandler(quiet);
        QELsetWarningHandler(quiet);
        return qellibtest::newFunctionContext().release();
    }();
    sink.str("");
    QEL_Op &op = *ctx->getOp((data[0] | data[1] << 8) % ctx->getNumOps());
    const int n = 1 + data[2] % 32;
    qellibtest::ByteSource src(data + 3, size - 3);
    const std::string letters = qellibtest::randomLetters(op, src);
    std::vector<qellibtest::Arg> args = qellibtest::randomArgs(letters, n, src);
    std::vector<uint8_t> mask(n);
    for (uint8_t &m : mask)
        m = src.next() % 3 == 0;
    qellibtest::OpCall call(*ctx, op.getText(), args, n, mask);
    call.instance().setPrintStream(&sink);
    call.hook(0);
    call.run(src.next() & 1);
    call.hook(1);
    return 0;
}
