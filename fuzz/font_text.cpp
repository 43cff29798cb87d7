// Walks arbitrary bytes as a text drawn with the 256-glyph fonts and checks
// that every character step stays inside the text, moves forwards or
// backwards as asked, lands on a character's start, and that the forward
// and backward walks and the count agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "util/UT_FontText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    std::vector<size_t> starts;
    for (size_t i = 0; i < size;) {
        UT_FontChar c = UTfontCharAt(text, size, i);
        if (c.bytes < 1 || c.bytes > 4 || i + c.bytes > size)
            std::abort();
        // Only a well-formed sequence joins bytes into one character.
        if (c.bytes > 1 && UTutf8SequenceAt(text, size, i) != c.bytes)
            std::abort();
        if (UTfontCharStart(text, size, i) != i)
            std::abort();
        for (size_t k = 1; k < c.bytes; ++k)
            if (UTfontCharStart(text, size, i + k) != i)
                std::abort();
        size_t next = UTfontCharNext(text, size, i);
        if (next != i + c.bytes)
            std::abort();
        starts.push_back(i);
        i = next;
    }
    if (UTfontCharCount(text, size) != starts.size())
        std::abort();
    // Backwards from the end visits the same starts in reverse.
    size_t at = size;
    for (size_t n = starts.size(); n > 0; --n) {
        at = UTfontCharPrev(text, size, at);
        if (at != starts[n - 1])
            std::abort();
    }
    if (UTfontCharPrev(text, size, 0) != 0 ||
        UTfontCharNext(text, size, size) != size ||
        UTfontCharStart(text, size, size + 3) != size)
        std::abort();
    return 0;
}
