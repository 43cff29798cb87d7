// Feeds arbitrary bytes to the readers of the stored string forms (binary
// and ASCII) and to the stream-format parser.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the form and whether the end of stream is fine.
    const int mode = data[0];
    const std::string bytes(reinterpret_cast<const char *>(data) + 1,
                            size - 1);
    const int binary = mode & 1;
    const int eofIsOk = (mode >> 1) & 1;

    std::istringstream is(bytes);
    for (int i = 0; i < 64 && is.good(); ++i) {
        UT_String s("previous", 1);
        const int ok = s.load(is, binary, eofIsOk);
        if (ok && s.buffer()) {
            // A loaded text saves and loads back to the same text.
            std::stringstream ss;
            if (s.save(ss, binary) == 1) {
                UT_String back;
                if (back.load(ss, binary, 1) != 1 || !back.buffer() ||
                    std::strcmp(back.buffer(), s.buffer()) != 0)
                    __builtin_trap();
            }
        }
        UTgetErrorManager()->clearErrors();
    }

    if (mode & 4) {
        std::ostringstream os;
        UTsetStreamFormat(os, bytes.c_str());
        os << 1.5 << 42;
    }
    UTgetErrorManager()->clearErrors();
    return 0;
}
