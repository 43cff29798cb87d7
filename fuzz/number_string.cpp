// Classifies arbitrary texts as integers and floating-point numbers, and
// checks that every text accepted as an integer is also accepted as a
// floating-point number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "util/UT_NumberString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    // The checks read a NUL-terminated text; cut at the first NUL.
    const char *s = text.c_str();
    bool isInt = UTisIntegerString(s);
    bool isFloat = UTisFloatString(s);
    if (isInt && !isFloat)
        abort();
    return 0;
}
