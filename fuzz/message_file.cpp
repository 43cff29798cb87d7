// Message files: the line reader and the formatter that applies a message to
// its argument. Input: four control bytes (code, severity, previous
// severity, style), the argument up to the first NUL, then the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "util/UT_Error.h"
#include "util/UT_String.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    int code = data[0] % 32;
    int severity = data[1] % 6;
    int previous = data[2] % 6;
    int style = data[3] % 2;
    const char *rest = reinterpret_cast<const char *>(data + 4);
    size_t restSize = size - 4;
    const void *nul = std::memchr(rest, 0, restSize);
    size_t argSize = nul ? (size_t)((const char *)nul - rest) : restSize;
    std::string argument(rest, argSize);
    std::string file;
    if (argSize < restSize)
        file.assign(rest + argSize + 1, restSize - argSize - 1);

    std::istringstream is(file);
    UT_String format;
    UTreadErrorMessage(is, format, code, severity, previous, style);
    UT_String text;
    UTformatErrorMessage(text, format.buffer(), argument.c_str());
    if (!text.buffer() || std::strlen(text.buffer()) > 8191)
        __builtin_trap();

    // The file bytes themselves as a format.
    UTformatErrorMessage(text, file.c_str(), argument.c_str());
    if (!text.buffer() || std::strlen(text.buffer()) > 8191)
        __builtin_trap();
    return 0;
}
