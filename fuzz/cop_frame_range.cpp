// Feeds arbitrary texts to the parser of typed range suffixes of image
// sources ("name (a-b by c)") and checks what it accepts: the kept length
// lies within the text, an accepted range runs upwards (or is the plain
// "(a-b)" form), and a by-form increment fits the range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cop/COP_File.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    int start = 0, end = 0, incr = 0;
    size_t cut = 0;
    const int ok = COPparseFrameRange(text.c_str(), start, end, incr, cut);
    const size_t length = std::strlen(text.c_str());
    if (cut > length)
        std::abort();
    if (ok) {
        if (length < 9 || text.c_str()[length - 1] != ')' || cut >= length)
            std::abort();
        if (incr != 1 && (start >= end ||
                          (long long)incr >= (long long)end - start + 1))
            std::abort();
    } else if (cut != length &&
               (length < 9 || text.c_str()[length - 1] != ')')) {
        std::abort();
    }
    return 0;
}
