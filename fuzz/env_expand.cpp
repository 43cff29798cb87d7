// Variable expansion and word splitting of texts taken from project files.
#include "util/UT_Env.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Known names give literals, which stay valid after the call; other names, the empty one included,
// give null.
const char *
lookup(const char *name)
{
    if (strcmp(name, "F") == 0)
        return "7";
    if (strcmp(name, "HOME") == 0)
        return "/home/u";
    if (strcmp(name, "LONG") == 0)
        return "0123456789012345678901234567890123456789";
    return name[0] == 'V' ? "value" : nullptr;
}

// Empty text counts as a failed evaluation and gives null.
const char *
evaluate(const char *text)
{
    return text[0] ? "result" : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the destination size.
    int destSize = data[0];
    std::string text((const char *)data + 1, size - 1);
    text = text.c_str(); // up to the first NUL

    // Size 0 passes a null destination; the vector still holds one byte.
    std::vector<char> dest(destSize ? destSize : 1);
    int n = UTexpandStringEval(destSize ? dest.data() : nullptr, text.c_str(),
                               destSize, lookup, evaluate);
    // A length equal to the size means no terminator was written inside the buffer.
    if (destSize > 0 && strnlen(dest.data(), destSize) >= (size_t)destSize)
        __builtin_trap();
    if (n < -1)
        __builtin_trap();

    // The splitter takes a writable buffer, so it gets its own terminated copy.
    std::vector<char> words(text.begin(), text.end());
    words.push_back('\0');
    char *argv[16];
    int count = UTsplitArgs(words.data(), argv, 16);
    // At most 15 words leaves one of the 16 slots free.
    if (count > 15)
        __builtin_trap();
    return 0;
}
